/*
 * Lays out one line of music as columns of stamps, one slot per row with the analysis row last,
 * and paints it. Column::ofInstant collects the stamps of one instant and caches their ink and
 * token kinds; measureSystem turns that ink into row heights and column positions and writes them
 * into each stamp's transform. Painting relies on those transforms and on rowY and rowHasChord, so
 * a system has to be measured before it is painted. Whoever changes a stamp's graphics must
 * refresh its column, or the layout uses old ink.
 */
#include "engraving/System.h"

#include "engraving/Piece.h"
#include "primitives/Painter.h"
#include "primitives/Shapes.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <typeinfo>

namespace modern
{
// ---- Column -----------------------------------------------------------------------------

graph::Island* owningIsland (const Stamp* s) noexcept
{
    return s != nullptr && s->owner != nullptr ? graph::nodeAs<graph::Island> (s->owner) : nullptr;
}

graph::Token* firstToken (const graph::Island* island)
{
    return island != nullptr ? dynamic_cast<graph::Token*> (island->next (graph::TokenLink, graph::forward)) : nullptr;
}

Column Column::ofInstant (graph::Node* first, int rows)
{
    Column column;
    if (first == nullptr || rows <= 0)
        return column;
    column.slots.resize (std::size_t (rows));

    graph::Node* top = first;
    // The properties hang on the top node of the instant, so a separate pointer is rewound to it
    // and first is left for the walk below.
    if (graph::rewindInstantWise (top) && top != nullptr)
    {
        std::vector<graph::Property*> properties;
        top->findAll (properties, graph::PropertyLink, graph::forward, false);
        for (const graph::Property* p : properties)
            column.contextKinds.push_back (p->value);
    }

    // The walk starts at first and goes down only, so islands above it are not collected. The
    // visited set ends the loop if the links form a ring.
    graph::VisitedNodes seen;
    for (graph::Node* node = first; node != nullptr && seen.firstVisit (node);
         node = node->next (graph::InstantWiseLink, graph::forward))
    {
        auto* island = graph::nodeAs<graph::Island> (node);
        if (island == nullptr || stamp (*island) == nullptr)
            continue;
        // A row outside the column is left out silently, and when two islands claim the same row
        // the later one wins.
        const int row = island->typesettingInfo->part;
        if (row >= 0 && row < rows)
            column.slots[std::size_t (row)] = island->typesettingInfo;
    }
    column.refresh();
    return column;
}

// Ink is measured under the identity transform, relative to the stamp's own origin, so it stays
// valid when the column is moved; only a change to the graphics or tokens makes it stale.
void Column::refresh()
{
    inks.assign (slots.size(), Box2());
    tokenFlags.assign (slots.size(), 0);
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        const Stamp* s = stampAt (int (i));
        if (s == nullptr)
            continue;
        inks[i] = s->boundsUnder (Affine());
        if (const graph::Island* island = owningIsland (s))
            for (const graph::Link* link : island->links)
                if (const graph::Node* token = graph::Link::follow (island, link, graph::TokenLink, graph::forward))
                {
                    if (token->getKind() == graph::NodeKind::ChordToken)
                        tokenFlags[i] |= chordFlag;
                    else if (token->getKind() == graph::NodeKind::ClefToken)
                        tokenFlags[i] |= clefFlag;
                }
    }
}

Box2 Column::inkAt (int row) const
{
    if (row < 0 || row >= rowCount())
        return Box2();
    // Falls back to measuring the stamp when the cache does not match the slots, as in a column
    // whose slots were filled without a refresh.
    if (inks.size() == slots.size())
        return inks[std::size_t (row)];
    const Stamp* s = stampAt (row);
    return s != nullptr ? s->boundsUnder (Affine()) : Box2();
}

// Gives the copy stamps of its own, so that it can be placed elsewhere without moving the
// originals. The clones keep their owner, so token lookups still work, and the caches can be taken
// over because the graphics are equal.
Column Column::copyWithNewStamps() const
{
    Column copy;
    copy.contextKinds = contextKinds;
    copy.slots.resize (slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (const Stamp* s = stampAt (int (i)))
            copy.slots[i].reset (new Stamp (*s));
    copy.inks = inks;
    copy.tokenFlags = tokenFlags;
    return copy;
}

Stamp* Column::stampAt (int row) const noexcept
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    graph::MusicNode::TypesettingInfo* info = slots[std::size_t (row)].get();
    // Engraving's own records are Stamps; another kind of record is told apart by the cast.
    if (info != nullptr && typeid (*info) == typeid (Stamp))
        return static_cast<Stamp*> (info);
    return dynamic_cast<Stamp*> (info);
}

Ratio Column::shortestDuration() const
{
    // The search starts at 1, so a column holding only longer chords answers 1, and one without
    // chords answers 0.
    Ratio shortest (1, 1);
    bool any = false;
    for (int row = 0; row < rowCount(); ++row)
    {
        std::vector<graph::ChordToken*> chords;
        if (graph::Island* island = owningIsland (stampAt (row)))
            island->findAll (chords, graph::TokenLink, graph::forward, false);
        for (const graph::ChordToken* chord : chords)
        {
            any = true;
            if (chord->duration < shortest)
                shortest = chord->duration;
        }
    }
    return any ? shortest : Ratio (0, 1);
}

bool Column::holdsTokenOfKind (int row, std::int32_t kind) const
{
    // Only chords and clefs have a cached flag; other kinds, or a cache of the wrong size, go
    // through the graph.
    if (tokenFlags.size() == slots.size() && row >= 0 && row < rowCount())
    {
        if (kind == graph::NodeKind::ChordToken)
            return (tokenFlags[std::size_t (row)] & chordFlag) != 0;
        if (kind == graph::NodeKind::ClefToken)
            return (tokenFlags[std::size_t (row)] & clefFlag) != 0;
    }
    graph::Island* island = owningIsland (stampAt (row));
    return island != nullptr && island->nextOfKind (graph::TokenLink, graph::forward, kind) != nullptr;
}

bool Column::holdsTokenOfKind (std::int32_t kind) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (holdsTokenOfKind (row, kind))
            return true;
    return false;
}

bool Column::hasContextKind (std::int32_t kind) const
{
    return std::find (contextKinds.begin(), contextKinds.end(), kind) != contextKinds.end();
}

// ---- System -----------------------------------------------------------------------------

float System::firstX() const noexcept
{
    return xPositions.empty() ? 0.0f : xPositions.front();
}

// Works in a fixed order: stack the rows, measure the ink at the natural positions, spread the
// columns, shift the lowest ink to y = 0, then write the transforms. Calling it again without
// keepJustifiedPositions starts from the positions already widened.
void System::measureSystem (float staffDistance, float analysisDistance, float width, bool keepJustifiedPositions)
{
    if (columns.empty())
    {
        std::cout << "Error: No instants in this system." << std::endl;
        return;
    }
    // Columns without a position yet are put at the first column's x.
    xPositions.resize (columns.size(), firstX());

    const int rows = columns.front().rowCount();
    std::vector<float> ys (std::size_t (std::max (rows, 0)), 0.0f);
    // Row 0 is the top one and y points up. Three rows with distances 10 and 8 give 20, 10 and 2.
    if (rows > 0)
        ys[0] = float (rows - 1) * staffDistance;
    for (int k = 1; k < rows; ++k)
        ys[std::size_t (k)] = ys[std::size_t (k - 1)] - (k == rows - 1 ? analysisDistance : staffDistance);
    // The minimum can only lower the analysis row, when low notes or tall labels need more room
    // than the fixed distance.
    if (rows > 1)
        ys.back() = std::min (ys.back(), analysisRowBelowStaves (ys));

    Box2 measured;
    for (std::size_t j = 0; j < columns.size(); ++j)
        for (int k = 0; k < rows; ++k)
        {
            const Box2 ink = columns[j].inkAt (k);
            if (! ink.isEmpty())
                measured.unionWith (Box2 (ink.a + Vec2 (xPositions[j], ys[std::size_t (k)]),
                                          ink.b + Vec2 (xPositions[j], ys[std::size_t (k)])));
        }
    // Leaves before rowY, the sizes or any transform are changed, so an earlier placement stays in
    // force.
    if (measured.isEmpty())
    {
        std::cout << "Error: System bound is empty." << std::endl;
        return;
    }

    rowY = ys;
    // The right edge counted from x = 0, not the width of the ink box, since column positions
    // count from 0 too.
    naturalWidth = measured.right();
    height = measured.height();

    const std::size_t n = columns.size();
    // Earlier justified positions are reused only while the number of columns is the same;
    // otherwise the line is spread anew.
    if (keepJustifiedPositions && justifiedX.size() == n)
        xPositions = justifiedX;
    else if (width > 0.0f && n > 1)
    {
        // Only ever widen: a bar wider than the line overflows instead of being squeezed
        // onto itself.
        const float extra = std::max (0.0f, width - naturalWidth);
        // Column i gets the share i / (n - 1) of the extra room: with 6 columns and 10 to spare
        // they move by 0, 2, 4, 6, 8 and 10. The test for more than one column also keeps the
        // divisor above 0.
        for (std::size_t i = 0; i < n; ++i)
            xPositions[i] += float (i) * extra / float (n - 1);
        justifiedX = xPositions;
    }

    // The ink was measured with the unshifted rows, so subtracting its bottom puts the lowest ink
    // at y = 0.
    for (float& y : rowY)
        y -= measured.bottom();

    for (std::size_t j = 0; j < n; ++j)
        for (int k = 0; k < rows; ++k)
            if (Stamp* s = columns[j].stampAt (k))
                s->transform = Affine::translation (xPositions[j], rowY[std::size_t (k)]);

    // Runs after the measuring, so the first call takes its width and height from full-size clefs;
    // the bounds taken below see the reduced ones.
    reduceClefs();

    // Tells paint which rows get staff lines; a row without any chord gets none.
    rowHasChord.assign (std::size_t (std::max (rows, 0)), false);
    for (const Column& column : columns)
        for (int k = 0; k < rows; ++k)
            if (column.holdsTokenOfKind (k, graph::NodeKind::ChordToken))
                rowHasChord[std::size_t (k)] = true;

    if (! keepJustifiedPositions)
        bounds = placedBounds();
}

float System::analysisRowBelowStaves (const std::vector<float>& ys) const
{
    // The lowest ink of the staff rows (notes, ledger lines, stems, accidentals) and the
    // highest of the analysis row, each where its row stands.
    const int last = int (ys.size()) - 1;
    // The two extremes start beyond any real ink, so an unchanged value afterwards means that side
    // has none and the given height is kept.
    float lowestStaffInk = std::numeric_limits<float>::max();
    float highestLabelInk = std::numeric_limits<float>::lowest();
    for (const Column& column : columns)
        for (int k = 0; k <= last && k < column.rowCount(); ++k)
        {
            const Box2 ink = column.inkAt (k);
            if (ink.isEmpty())
                continue;
            // Staff ink is taken at its row's height, but label ink relative to its own row,
            // because that row's height is what is being sought.
            if (k < last)
                lowestStaffInk = std::min (lowestStaffInk, ink.bottom() + ys[std::size_t (k)]);
            else
                highestLabelInk = std::max (highestLabelInk, ink.top());
        }
    if (lowestStaffInk == std::numeric_limits<float>::max() || highestLabelInk == std::numeric_limits<float>::lowest())
        return ys.back();
    // With the lowest staff ink at 4, a gap of 1 and labels reaching 2 above their row, the row
    // goes to 1 and the label tops lie at 3, one gap below the staves.
    return lowestStaffInk - analysisRowGap - highestLabelInk;
}

Box2 System::placedBounds() const
{
    // Every stamp's transform is the translation to its column and row.
    Box2 placed;
    for (std::size_t j = 0; j < columns.size(); ++j)
        for (int k = 0; k < columns[j].rowCount() && k < int (rowY.size()); ++k)
        {
            const Box2 ink = columns[j].inkAt (k);
            if (! ink.isEmpty() && columns[j].stampAt (k) != nullptr)
                placed.unionWith (Box2 (ink.a + Vec2 (xPositions[j], rowY[std::size_t (k)]),
                                        ink.b + Vec2 (xPositions[j], rowY[std::size_t (k)])));
        }
    return placed;
}

void System::reduceClefs()
{
    // The factor multiplies into the graphics, so a second pass would shrink clefs to 0.64 of
    // their size. The flag keeps it to one pass however often the system is measured.
    if (clefsReduced)
        return;
    clefsReduced = true;
    // The first two columns keep full-size clefs; only changes further along the line are reduced.
    for (std::size_t j = 2; j < columns.size(); ++j)
    {
        bool reduced = false;
        for (int k = 0; k < columns[j].rowCount(); ++k)
            if (columns[j].holdsTokenOfKind (k, graph::NodeKind::ClefToken))
                if (Stamp* s = columns[j].stampAt (k))
                {
                    // The scale stands on the right and acts first, so each graphic shrinks about
                    // its own origin and a clef stays on its line. It reaches every graphic in the
                    // stamp, not just the clef's.
                    for (auto& g : s->graphics)
                        g->transform = g->transform * Affine::scale (0.8f);
                    reduced = true;
                }
        // The cached ink still describes the larger graphics and would falsify the bounds and
        // later layouts.
        if (reduced)
            columns[j].refresh();
    }
}

void System::paint (bbs::Painter& painter, Vec2 origin, float scale, ClickThroughManager* clickThrough,
                    bool drawBraces, bool studentMode) const
{
    if (columns.empty())
        return;

    painter.translate (origin);
    painter.scale (scale);

    Box2 extent;
    // Visits only the first and last columns, which are enough for the right edge: with 5 columns,
    // 0 and 4. A single column needs a step of 1, as 0 would loop forever.
    const std::size_t step = columns.size() > 1 ? columns.size() - 1 : 1;
    for (std::size_t j = 0; j < columns.size(); j += step)
        for (int k = 0; k < columns[j].rowCount(); ++k)
            if (const Stamp* s = columns[j].stampAt (k))
                extent.unionWith (s->bounds());
    const float right = extent.isEmpty() ? 0.0f : extent.right();

    const ColourRGBA black (0.0f, 0.0f, 0.0f, 1.0f);
    painter.setFillColour (black);
    VectorPath line;
    addThickLine (line, ThickLineSpec { Vec2 (0.075f, 0.0f), Vec2 (right - 0.075f, 0.0f), 0.15f });
    // One path serves all staff lines: it is drawn five times per row, at whole spaces from -2 to
    // 2 around the middle line.
    for (std::size_t k = 0; k < rowY.size() && k < rowHasChord.size(); ++k)
        if (rowHasChord[k])
            for (int offset = -2; offset <= 2; ++offset)
                painter.DrawPath (line, Affine::translation (0.0f, rowY[k] + float (offset)));

    const ColourRGBA highlight (60, 179, 113);
    std::vector<Stamp*> keptBack;
    for (const Column& column : columns)
        for (int k = 0; k < column.rowCount(); ++k)
        {
            Stamp* s = column.stampAt (k);
            if (s == nullptr)
                continue;
            if (clickThrough == nullptr)
            {
                // Without click-through the items keep the colours they already have, and nothing
                // is raised.
                s->paint (painter, 0);
                continue;
            }
            const std::int32_t raised = clickThrough->counter;
            // In the loop the call stands left of the "or", so each item gets its colour even
            // after an earlier one has matched.
            bool highlighted = false;
            for (Stamp::GraphicList* list : { &s->graphics, &s->markup })
                for (auto& item : *list)
                    highlighted = item->highlightIfRaised (raised, studentMode, highlight) || highlighted;
            if (highlighted)
                keptBack.push_back (s);
            else
                s->paint (painter, raised);
            // Highlighted stamps are registered here too, in column order, although they are
            // painted only after the loop.
            for (Stamp::GraphicList* list : { &s->graphics, &s->markup })
                for (auto& item : *list)
                    clickThrough->registerItem (item.get());
        }
    // Painting these last puts the highlighted stamp above its neighbours. The list is filled only
    // when clickThrough is set, so the pointer is valid here.
    for (Stamp* s : keptBack)
        s->paint (painter, clickThrough->counter);

    // Three rows are two staves and the analysis row. With staves at 20 and 10 the brace is
    // centred at 15 and asked for a height of 13.
    if (drawBraces && rowY.size() == 3)
    {
        painter.setFillColour (black);
        VectorPath brace;
        addBrace (brace, Vec2 (-2.0f, (rowY[0] + rowY[1]) / 2.0f), rowY[0] - rowY[1] + 3.0f, 0.1f);
        painter.DrawPath (brace, Affine());
    }

    // Undoes the translation and the scale from the start, which count as two steps.
    painter.Revert (2);
}

// Appends a closed outline of 22 curves. Height scales both directions, while width changes only
// the horizontal one; at 0.1 the design keeps its own proportions.
void addBrace (VectorPath& path, Vec2 centre, float height, float width)
{
    // Even entries lie on the outline and odd ones are the control points between them, so the
    // order and the even count must be kept. The shape is mirrored about y = 0, which makes the
    // given centre its vertical middle.
    static constexpr std::array<std::array<float, 2>, 44> design { {
        { 12.5f, 12.5f }, { 25, 25 }, { 87.5f, 87.5f }, { 150, 150 }, { 100, 325 }, { 50, 500 },
        { 25, 650 }, { 0, 800 }, { 75, 925 }, { 150, 1050 }, { 175, 1025 }, { 200, 1000 },
        { 125, 925 }, { 50, 850 }, { 100, 675 }, { 150, 500 }, { 175, 350 }, { 200, 200 },
        { 175, 125 }, { 150, 50 }, { 125, 25 }, { 100, 0 }, { 125, -25 }, { 150, -50 },
        { 175, -125 }, { 200, -200 }, { 175, -350 }, { 150, -500 }, { 100, -675 }, { 50, -850 },
        { 125, -925 }, { 200, -1000 }, { 175, -1025 }, { 150, -1050 }, { 75, -925 }, { 0, -800 },
        { 25, -650 }, { 50, -500 }, { 100, -325 }, { 150, -150 }, { 87.5f, -87.5f }, { 25, -25 },
        { 12.5f, -12.5f }, { 0, 0 } } };

    std::array<Vec2, 44> p;
    const float s = height / 1900.0f;
    for (std::size_t i = 0; i < design.size(); ++i)
        p[i] = Vec2 (design[i][0] * s * (width / 0.1f) + centre.x, design[i][1] * s + centre.y);

    path.append (PathInstruction (p[0], true));
    for (std::size_t i = 0; i < 44; i += 2)
    {
        // The remainder leads the last curve, from entry 42, back to entry 0 and so closes the
        // outline.
        const Vec2 p0 = p[i], p1 = p[i + 1], p2 = p[(i + 2) % 44];
        // The quadratic through p0, p1, p2 as the cubic with the same curve.
        const Vec2 c1 = p0 + (p1 - p0).scaled (2.0f / 3.0f);
        // Each cubic control point lies two thirds of the way from an end to the quadratic's: for
        // (0, 0), (3, 3), (6, 0) they are (2, 2) and (4, 2).
        const Vec2 c2 = p2 + (p1 - p2).scaled (2.0f / 3.0f);
        path.append (PathInstruction (c1, c2, p2));
    }
}
} // namespace modern
