/*
 * Engraves a music graph's islands into stamps, lays their columns out in systems and finds the
 * drawn item under a click. Each of the three layout calls first engraves and rebuilds the grid,
 * because columns are read from the grid and placed by the ink of their stamps. Systems are then
 * broken by width, rebuilt from stored breaks or spaced again, and once a system is measured the
 * ties, beams and markup lines across its columns are drawn. Click handling shares one rising
 * counter for raise orders, and its item list is emptied at the start of each engraving pass, so
 * items have to be registered again afterwards.
 */
#include "engraving/Piece.h"

#include "analysis/graph/AnalysisToken.h"
#include "engraving/Engraver.h"
#include "engraving/MarkupEngraving.h"
#include "engraving/StaffState.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <utility>
#include <vector>

namespace modern
{
// ---- Click-through ----------------------------------------------------------------------

void ClickThroughManager::registerItem (Stamp::Graphic* item)
{
    // The set refuses a second entry for the same graphic, while the list keeps the order of first
    // registration, which settles ties in findTopmostAt.
    if (item != nullptr && registered.insert (item).second)
        items.push_back (item);
}

// Raises only the first graphic that shows the note, in the stamp of its chord's island. Without a
// chord, island, stamp or matching graphic it returns false and leaves the counter as it was.
bool ClickThroughManager::bringToFront (graph::NoteNode* note)
{
    if (note == nullptr)
        return false;
    graph::ChordToken* chord = nullptr;
    if (! note->findFirst (chord, graph::NoteLink, graph::backward))
        return false;
    graph::Island* island = chord->island();
    Stamp* s = island != nullptr ? stamp (*island) : nullptr;
    if (s == nullptr)
        return false;
    for (auto& item : s->graphics)
        if (item->node == note)
        {
            item->raiseOrder = ++counter;
            return true;
        }
    return false;
}

// Returns the first note that qualifies even when bringToFront found no graphic for it, so a
// non-null result does not prove that anything was raised.
graph::NoteNode* ClickThroughManager::bringChordNoteToFront (graph::ChordToken* chord, bool includeLocked)
{
    if (chord == nullptr)
        return nullptr;
    for (graph::NoteNode* note : chord->noteNodes())
        if (includeLocked || ! note->locked)
        {
            bringToFront (note);
            return note;
        }
    return nullptr;
}

// The graphics of one node share a single new order, so none of them comes before another. The
// counter moves only once a match is found.
void ClickThroughManager::bringGroupToFront (Stamp* s, graph::MusicNode* node)
{
    if (s == nullptr)
        return;
    bool advanced = false;
    for (auto& item : s->graphics)
        if (item->node == node)
        {
            if (! advanced)
            {
                ++counter;
                advanced = true;
            }
            item->raiseOrder = counter;
        }
}

// The lowest raise order wins and the winner then receives the highest, so repeated clicks on one
// spot step through the items there. With orders 1 and 2 and the counter at 2, the first click
// takes item 1 and gives it 3, the second takes item 2 and gives it 4, and the third returns to
// the first item.
Stamp::Graphic* ClickThroughManager::findTopmostAt (Vec2 point)
{
    auto inside = [point] (const Box2& box)
    {
        // Left and bottom edges belong to the box, right and top edges do not, so a point on the
        // border between two adjoining boxes lies in only one of them.
        return box.left() <= point.x && point.x < box.right() && box.bottom() <= point.y && point.y < box.top();
    };
    // How far the point lies from the middle of what the item drew.
    auto distance = [point] (const Box2& box)
    {
        const float dx = (box.left() + box.right()) / 2.0f - point.x;
        const float dy = (box.bottom() + box.top()) / 2.0f - point.y;
        return std::sqrt (dx * dx + dy * dy);
    };

    // Notes a step apart overlap within the allowance below a notehead: of the notes hit,
    // only the one whose notehead is nearest the point (with any drawn at the same place)
    // takes part, so that a click on a notehead selects that notehead's note.
    constexpr float sameDistance = 1.0e-4f;
    // Hits are collected with their distances first, because the nearest note is known only after
    // the whole list has been examined.
    std::vector<std::pair<Stamp::Graphic*, float>> hits;
    float nearestNote = std::numeric_limits<float>::infinity();
    Stamp::Graphic* near = nullptr;
    for (Stamp::Graphic* item : items)
    {
        if (item->node == nullptr || item->drawnBounds.isEmpty())
            continue;
        Box2 box = item->drawnBounds;
        box.order();
        // Measured before the box grows: the allowance is 0.03 below but 0.005 above, which would
        // move the middle down by 0.0125 and distort the comparison between notes.
        const float d = distance (box);
        box.a.y -= 0.03f;
        box.b.y += 0.005f;
        if (inside (box))
        {
            hits.emplace_back (item, d);
            if (dynamic_cast<const graph::NoteNode*> (item->node) != nullptr)
                nearestNote = std::min (nearestNote, d);
            continue;
        }
        // This margin comes on top of the first allowance, so a near miss reaches 0.045 below,
        // 0.02 above and 0.015 to each side. Only the first registered near miss is kept, and it
        // counts only when there is no real hit.
        box.a = box.a.minus (0.015f, 0.015f);
        box.b = box.b + Vec2 (0.015f, 0.015f);
        if (near == nullptr && inside (box))
            near = item;
    }

    Stamp::Graphic* hit = nullptr;
    for (const auto& [item, d] : hits)
    {
        if (dynamic_cast<const graph::NoteNode*> (item->node) != nullptr && d > nearestNote + sameDistance)
            continue;
        // The strict comparison leaves equal orders to the item registered first.
        if (hit == nullptr || item->raiseOrder < hit->raiseOrder)
            hit = item;
    }

    Stamp::Graphic* chosen = hit != nullptr ? hit : near;
    if (chosen == nullptr)
        return nullptr;
    chosen->raiseOrder = ++counter;

    const auto* mark = dynamic_cast<const graph::MarkupToken*> (chosen->node);
    // Everything that shows the chosen node, or a node the chosen markup token mirrors, moves to
    // the same order. Otherwise the next click could land on another graphic of the same selection
    // instead of moving on.
    for (Stamp::Graphic* item : items)
    {
        if (item->node == nullptr)
            continue;
        const bool sameNode = item->node == chosen->node;
        const bool mirrored = mark != nullptr && mark->mirrorSelectionNodes.contains (item->node);
        if (sameNode || mirrored)
            item->raiseOrder = chosen->raiseOrder;
    }
    return chosen;
}

// Converts a point to a staff position in the row of the note's stamp. The result 0 stands both
// for a lookup that failed and for a point on position 0.
int ClickThroughManager::hitTestNode (const System& system, const graph::NoteNode* note, Vec2 point, const House& house)
{
    if (note == nullptr)
        return 0;
    graph::ChordToken* chord = nullptr;
    if (! note->findFirst (chord, graph::NoteLink, graph::backward))
        return 0;
    const graph::Island* island = chord->island();
    const Stamp* s = island != nullptr ? stamp (*island) : nullptr;
    // The row must index rowY and the divisor below must be positive; the negated comparison also
    // turns away a height that is not a number.
    if (s == nullptr || s->part < 0 || s->part >= int (system.rowY.size()) || ! (house.SpaceHeight > 0.0f))
        return 0;
    // Dividing by the space height gives staff spaces, and doubling gives positions, which are
    // half a space apart. With a height of 0.1, a row at -10 and a point at -0.85, this is 2 *
    // (-8.5 + 10) = 3.
    const double v = 2.0 * (double (point.y) / double (house.SpaceHeight) - double (system.rowY[std::size_t (s->part)]));
    // Halves round upwards; the small allowance keeps a point meant to lie on a half step
    // from falling below it through the rounding of inches.
    return int (std::floor (v + 0.5 + 1e-4));
}

// ---- Piece ------------------------------------------------------------------------------

Piece::Piece (graph::MusicGraph* musicGraph, const House& houseStyle, const EngravingContext* engravingContext)
    : music (musicGraph), house (std::make_unique<House> (houseStyle)), context (engravingContext)
{
    // The prepared graphics and fonts are pointers into the context, which therefore has to
    // outlive the piece. The house style is a copy, so later changes to the caller's object do not
    // arrive here.
    if (context != nullptr)
    {
        preparedGraphics = &context->preparedGraphics;
        typeface = context->notationTypeface();
        fontCollection = &context->fonts;
    }
}

Piece::~Piece() = default;

bool Piece::isReadyToTypeset() const noexcept
{
    return music != nullptr && house != nullptr && context != nullptr && preparedGraphics != nullptr
           && preparedGraphics->isBuilt() && typeface != nullptr && fontCollection != nullptr;
}

namespace
{
// The context values of one island of the first row, written while the row is engraved.
struct LeadingFlags
{
    // Stays true until the first island that does not begin with a bar line, clef or key signature
    // of a kind still unseen.
    bool leading = true;
    bool barlineSeen = false;
    bool clefSeen = false;
    bool keySeen = false;
};

// Stores the context kinds of one column as properties on its top island. It has to see the first
// row's islands in order, since the flags carry over from one to the next. A row of bar line,
// clef, key signature, chord, bar line gives three openings, nothing, then a bar line.
void markContext (graph::Island* island, LeadingFlags& flags)
{
    graph::Token* first = firstToken (island);
    if (first == nullptr)
        return;

    std::vector<std::int32_t> values;
    // Taken before the flags change, so that the island which ends the opening can still be told
    // from those after it.
    const bool wasLeading = flags.leading;
    if (flags.leading)
    {
        bool* seen = nullptr;
        if (first->getKind() == graph::NodeKind::BarlineToken)
            seen = &flags.barlineSeen;
        else if (first->getKind() == graph::NodeKind::ClefToken)
            seen = &flags.clefSeen;
        else if (first->getKind() == graph::NodeKind::KeySignatureToken)
            seen = &flags.keySeen;
        if (seen != nullptr && ! *seen)
        {
            *seen = true;
            values.push_back (ContextKind::opening);
        }
        else
        {
            flags.leading = false;
        }
    }
    // The island whose token ends the opening marks nothing, even a second bar line.
    if (! wasLeading && first->getKind() == graph::NodeKind::BarlineToken)
        values.push_back (ContextKind::barline);

    graph::Node* top = island;
    if (! graph::Island::topIsland (top) || top == nullptr)
        return;
    // Old properties are removed even when there are no new values, so repeated passes neither
    // pile them up nor leave outdated ones. They are gathered first so that none is deleted while
    // the links are being walked.
    std::vector<graph::Property*> old;
    top->findAll (old, graph::PropertyLink, graph::forward, false);
    for (graph::Property* p : old)
        delete p;
    for (std::int32_t v : values)
        new graph::Property (top, v);
}
} // namespace

// Walks the rows downwards from the graph's top island and each row along its part-wise links,
// engraving only islands whose stamps are dirty. The visited sets end the walk if the links run in
// a circle.
void Piece::engrave (bool reengraveAll)
{
    // The pass may delete graphics that the last painting registered.
    clearItems();

    if (! isReadyToTypeset())
    {
        std::cout << "Typesetting objects for piece are uninitialized." << std::endl;
        return;
    }

    auto* firstIsland = dynamic_cast<graph::Island*> (music->getTop());
    if (firstIsland == nullptr)
        return;

    LeadingFlags flags;
    bool firstRow = true;
    graph::VisitedNodes rowsSeen;
    for (graph::Island* rowStart = firstIsland; rowStart != nullptr && rowsSeen.firstVisit (rowStart);)
    {
        // Each row starts with a fresh staff state, so nothing read along one staff carries over
        // to the next.
        StaffState staff;
        staff.analysisKey = KeyCodeValue (key);
        staff.cadential64Label = cadential64Label;
        staff.neapolitan6Label = neapolitan6Label;
        Engraver engraver (staff, *music, *house, *context);

        graph::VisitedNodes islandsSeen;
        for (graph::Island* island = rowStart; island != nullptr && islandsSeen.firstVisit (island);)
        {
            // An existing stamp is either reset in full or loses only its markup. The markup has
            // to go in both cases, because the layout draws the joining lines again after this
            // pass and they would otherwise be there twice.
            if (island->typesettingInfo.get() == nullptr)
                island->typesettingInfo.reset (new Stamp (island));
            else if (Stamp* s = stamp (*island))
            {
                if (reengraveAll)
                    s->reset (island);
                else
                    s->clearMarkup();
            }
            else
                std::cout << "Error: Non-Stamp class detected while initializing." << std::endl;

            // Islands with a clef are reset in every pass, even when reengraveAll is false. The
            // row's staff state is new each time and is committed only after an island is
            // engraved, so a skipped clef would contribute nothing to it.
            if (island->nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::ClefToken) != nullptr)
                if (Stamp* s = stamp (*island))
                {
                    s->reset (island);
                    // The analysis row draws the column's sonority number and remark diamonds
                    // onto the top island: engrave its island again, later in this pass.
                    if (firstRow)
                        if (graph::AnalysisToken* analysis = analysisTokenAtOrBelow (island))
                            if (graph::Island* row = analysis->island(); row != nullptr && row != island)
                                if (Stamp* analysisStamp = stamp (*row))
                                    analysisStamp->reset (row);
                }

            Stamp* s = stamp (*island);
            if (s == nullptr)
                std::cout << "Warning: Stamp not created for MusicNode." << std::endl;
            else if (s->dirty)
            {
                engraver.engraveIsland (island, s);
                s->keepDrawnPlaces();
                staff.commitIsland();
                s->dirty = false;
            }

            // Runs for islands that were not engraved too, because the flags are right only if the
            // whole first row passes through them.
            if (firstRow)
                markContext (island, flags);

            graph::Island* next = nullptr;
            island->findFirst (next, graph::PartWiseLink, graph::forward);
            island = next;
        }
        firstRow = false;

        graph::Island* below = nullptr;
        rowStart->findFirst (below, graph::InstantWiseLink, graph::forward);
        rowStart = below;
    }
}

// The grid is rebuilt even when engrave returned early, provided there is a graph.
void Piece::engraveAndRebuildGrid (bool reengraveAll)
{
    engrave (reengraveAll);
    if (music != nullptr)
        grid.build (*music, false);
}

// ---- Column placement -------------------------------------------------------------------

namespace
{
// Guards the row indexing in both placement methods, which on a mismatch return 0 and leave the
// edges and x unchanged.
bool edgesMatch (const Column& column, const std::vector<float>& rowEdges)
{
    if (int (rowEdges.size()) == column.rowCount())
        return true;
    std::cout << "Error: Leading edge length (" << rowEdges.size() << ") "
              << "does not match number of parts (" << column.rowCount() << ")." << std::endl;
    return false;
}

Box2 inkOf (const Column& column, int row)
{
    return column.inkAt (row);
}

// Starting from 0 means the result is never negative, and is 0 for an empty list.
float largest (const std::vector<float>& edges)
{
    float result = 0.0f;
    for (float e : edges)
        result = std::max (result, e);
    return result;
}
} // namespace

// Finds the leftmost x at which no row's ink starts before that row's edge, then moves the edges
// past the ink. With edges 5 and 8, ink from -1 to 2 and from 0 to 3, the candidates are 6 and 8,
// so x is 8; a factor of 1.5 makes the edges 11 and 12.5, and 12.5 is returned.
float Piece::placeColumn (const Column& column, std::vector<float>& rowEdges, float& x, float factor) const
{
    if (! edgesMatch (column, rowEdges))
        return 0.0f;

    const int rows = column.rowCount();
    bool any = false;
    float placed = x;
    for (int r = 0; r < rows; ++r)
    {
        const Box2 ink = inkOf (column, r);
        if (ink.isEmpty())
            continue;
        const float candidate = rowEdges[std::size_t (r)] - ink.left();
        // The first candidate replaces the incoming x instead of competing with it, so that x
        // matters only for a column without ink.
        placed = any ? std::max (placed, candidate) : candidate;
        any = true;
    }
    x = placed;

    std::vector<float> edges = rowEdges;
    for (int r = 0; r < rows; ++r)
    {
        const Box2 ink = inkOf (column, r);
        // The factor widens only the ink's reach to the right of x. Rows without ink keep their
        // edge, so a later column may move in under it.
        if (! ink.isEmpty())
            edges[std::size_t (r)] = ink.right() * factor + x;
    }
    rowEdges = edges;
    return largest (edges);
}

float Piece::placeColumnByDuration (const Column& column, std::vector<float>& rowEdges, float& x, float factor) const
{
    if (! edgesMatch (column, rowEdges))
        return 0.0f;

    const Ratio d = column.shortestDuration();
    // Remains 0 for durations under 1/16, and then the column is placed by its ink as in
    // placeColumn.
    float f = 0.0f;
    if (d >= Ratio (1, 4))
        f = 1.8f;
    else if (d >= Ratio (1, 8))
        f = 1.6f;
    else if (d >= Ratio (1, 16))
        f = 1.4f;
    f *= house->instantSpacing;

    const int rows = column.rowCount();
    bool any = false;
    float placed = x;
    for (int r = 0; r < rows; ++r)
    {
        const Box2 ink = inkOf (column, r);
        if (ink.isEmpty())
            continue;
        const float candidate = f != 0.0f ? rowEdges[std::size_t (r)] + f : rowEdges[std::size_t (r)] - ink.left();
        placed = any ? std::max (placed, candidate) : candidate;
        any = true;
    }
    x = placed;

    std::vector<float> edges = rowEdges;
    for (int r = 0; r < rows; ++r)
    {
        const Box2 ink = inkOf (column, r);
        if (! ink.isEmpty())
            edges[std::size_t (r)] = f != 0.0f ? x + f * factor : x + ink.right() * factor;
    }
    rowEdges = edges;
    return largest (edges);
}

float Piece::placeByHouse (const Column& column, std::vector<float>& rowEdges, float& x, float factor) const
{
    if (house->musicSpacingAlgorithm == 1)
        return placeColumnByDuration (column, rowEdges, x, factor);
    return placeColumn (column, rowEdges, x, factor);
}

// ---- System layout ----------------------------------------------------------------------

Column Piece::columnOfInstant (int j) const
{
    if (j < 0 || j >= grid.instantCount)
        return Column();
    return Column::ofInstant (grid.firstIslandOfInstant (j), grid.partCount);
}

// Maintains the columns repeated at the start of the next system. Opening columns are appended;
// any other column only replaces slots of leading columns whose first token in that row is of the
// same kind, so a chord column changes nothing.
void Piece::updateLeadingContext (std::vector<Column>& leading, const Column& column) const
{
    if (! house->engraveClef && column.holdsTokenOfKind (graph::NodeKind::ClefToken))
        return;

    if (column.hasContextKind (ContextKind::opening))
    {
        Column copy = column;
        // The columns of a finished system, repeated ones included, pass through here again; a
        // copy still marked as opening could be appended a second time.
        copy.contextKinds.clear();
        leading.push_back (copy);
        return;
    }

    for (int row = 0; row < column.rowCount(); ++row)
    {
        // The column's side of the row, read once for all leading columns.
        const Stamp* theirs = column.stampAt (row);
        if (theirs == nullptr)
            continue;
        graph::Island* b = owningIsland (theirs);
        const graph::Token* tb = b != nullptr ? firstToken (b) : nullptr;
        for (std::size_t l = 0; l < leading.size(); ++l)
        {
            Column& lead = leading[l];
            if (row >= lead.rowCount())
                continue;
            const Stamp* mine = lead.stampAt (row);
            if (mine == nullptr)
                continue;
            graph::Island* a = owningIsland (mine);
            if (a == nullptr || b == nullptr)
            {
                std::cout << "Error: Stamp with no parent: " << l << ", " << row << ": " << static_cast<void*> (a)
                          << ", " << static_cast<void*> (b) << std::endl;
                continue;
            }
            if (tb == nullptr)
                continue;
            const graph::Token* ta = firstToken (a);
            if (ta != nullptr && ta->getKind() == tb->getKind())
            {
                // Only this row's slot changes, so a new clef on one staff leaves the clefs of the
                // other staves in place.
                lead.slots[std::size_t (row)] = column.slots[std::size_t (row)];
                // The ink the column is placed by is the new stamp's: a wider key signature
                // (four sharps after none) takes its own width at the start of the system.
                lead.refresh();
                // One replacement per row is enough: the first leading column of the kind takes it
                // and the search goes on with the next row.
                break;
            }
        }
    }
}

// Opens a system with its repeated columns, placed with factor 1 from edges at 0. Adding to the
// vector may move the earlier systems, so callers must take their reference afterwards.
void Piece::startSystem (std::vector<System>& systems, const std::vector<Column>& leading) const
{
    systems.emplace_back();
    System& system = systems.back();
    // A negative part count would turn into a huge size when converted, hence the lower bound of
    // 0.
    system.rowEdges.assign (std::size_t (std::max (0, grid.partCount)), 0.0f);
    for (const Column& lead : leading)
    {
        // The repeated columns get stamps of their own, since the same clef or key signature can
        // stand in several systems at once.
        system.columns.push_back (lead.copyWithNewStamps());
        system.xPositions.push_back (system.firstX());
        placeByHouse (system.columns.back(), system.rowEdges, system.xPositions.back(), 1.0f);
    }
}

// Fills each system greedily and falls back to the last bar line once a column goes past the
// width. With bar lines at instants 5, 10 and 15 and the width exceeded at 13, the cut is {0, 11}
// and the next search starts at 11. The ends of the cuts are exclusive.
void Piece::breakIntoSystems (std::vector<System>& systems, float firstWidth, float otherWidth, SystemBreaks& breaksOut)
{
    systems.clear();
    breaksOut.clear();
    const int N = grid.instantCount;
    // start is the first instant of the current system and limit the one after the last bar line
    // that was accepted; start < limit therefore means that the system already holds a complete
    // bar.
    int start = 0, limit = 0;
    std::vector<Column> leading;
    std::vector<std::int32_t> cuts;
    // Each instant's column is read once; the systems share its stamps.
    std::vector<Column> instants;
    instants.reserve (std::size_t (std::max (N, 0)));
    for (int j = 0; j < N; ++j)
        instants.push_back (columnOfInstant (j));

    while (limit < N)
    {
        if (! systems.empty())
        {
            for (const Column& c : systems.back().columns)
                updateLeadingContext (leading, c);
            // Moves the start to the next chord. Clefs and key signatures passed on the way go
            // into the leading columns instead of standing as columns of their own; if no chord
            // follows, the start stays where it is.
            for (int j = start; j < N; ++j)
            {
                const Column& c = instants[std::size_t (j)];
                if (c.holdsTokenOfKind (graph::NodeKind::ChordToken))
                {
                    start = j;
                    break;
                }
                if (c.holdsTokenOfKind (graph::NodeKind::ClefToken)
                    || c.holdsTokenOfKind (graph::NodeKind::KeySignatureToken))
                    updateLeadingContext (leading, c);
            }
        }

        startSystem (systems, leading);
        System& system = systems.back();
        std::size_t count = system.columns.size();
        const float width = systems.size() == 1 ? firstWidth : otherWidth;

        bool restarted = false;
        for (int l = start; l < N; ++l)
        {
            if (l == start)
                cuts.push_back (start);
            system.columns.push_back (instants[std::size_t (l)]);
            system.xPositions.push_back (system.firstX());
            const float right = placeByHouse (system.columns.back(), system.rowEdges, system.xPositions.back(),
                                              house->instantSpacing);
            // A first bar wider than the system is still accepted whole, because without a
            // complete bar there is nothing to fall back to. This also guarantees that every
            // restart moves forward.
            if (right > width && start < limit)
            {
                // Drops the columns after the last accepted bar line; the next system takes them
                // up again from limit.
                system.columns.resize (count);
                system.xPositions.resize (count);
                cuts.push_back (limit);
                breaksOut.push_back (cuts);
                cuts.clear();
                start = limit;
                restarted = true;
                break;
            }
            // Only a bar line or the last instant moves the limit, so no break falls inside a bar.
            if (system.columns.back().hasContextKind (ContextKind::barline) || l + 1 == N)
            {
                count = system.columns.size();
                limit = l + 1;
                if (limit == N)
                {
                    cuts.push_back (limit);
                    breaksOut.push_back (cuts);
                    cuts.clear();
                }
            }
        }
        if (! restarted && limit < N)
            break; // nothing left to lay out (only a damaged grid gets here)
    }
}

// Rebuilds systems from stored pairs of first instant and exclusive end without testing any width.
// Entries with fewer than two values produce no system.
void Piece::buildSystemsFromBreaks (std::vector<System>& systems, const SystemBreaks& breaks)
{
    systems.clear();
    std::vector<Column> leading;
    for (const auto& cut : breaks)
    {
        if (cut.size() < 2)
            continue;
        if (! systems.empty())
            for (const Column& c : systems.back().columns)
                updateLeadingContext (leading, c);
        startSystem (systems, leading);
        System& system = systems.back();
        // The pair is clipped to the current grid, which may be shorter than when the breaks were
        // stored: {8, 20} with 15 instants gives 8 to 14.
        const int first = std::max (0, cut[0]);
        const int end = std::min (cut[1], grid.instantCount);
        for (int l = first; l < end; ++l)
        {
            system.columns.push_back (columnOfInstant (l));
            system.xPositions.push_back (system.firstX());
            placeByHouse (system.columns.back(), system.rowEdges, system.xPositions.back(), house->instantSpacing);
        }
    }
}

// Keeps the systems and their columns and computes only new positions. The columns are refreshed
// first so that placement uses the ink of the latest engraving.
void Piece::respaceSystems (std::vector<System>& systems) const
{
    for (System& system : systems)
    {
        system.startLayout();
        std::fill (system.rowEdges.begin(), system.rowEdges.end(), 0.0f);
        for (Column& column : system.columns)
            column.refresh();
        for (std::size_t j = 0; j < system.columns.size(); ++j)
        {
            // This value survives only for a column without ink, which then stands at the previous
            // column's position; otherwise placeColumn overwrites it.
            if (j < system.xPositions.size())
                system.xPositions[j] = j == 0 ? 0.0f : system.xPositions[j - 1];
            else
                system.xPositions.push_back (system.firstX());
            placeColumn (system.columns[j], system.rowEdges, system.xPositions[j], house->instantSpacing);
        }
        system.xPositions.resize (system.columns.size());
    }
}

// Returns the breaks and widths that layoutSystemsFromBreaks takes. The widths that go out are in
// staff spaces, while those that come in are in the unit of SpaceHeight.
void Piece::layoutSystemsJustified (std::vector<System>& systems, float firstWidth, float otherWidth,
                                    SystemBreaks& breaksOut, std::vector<float>& widthsOut)
{
    // Has to come first, since breaking reads both the ink and the grid. Clearing the flag
    // afterwards lets later layouts keep the stamps that are still valid.
    engraveAndRebuildGrid (engraveAll);
    engraveAll = false;
    widthsOut.clear();

    const float a = firstWidth / house->SpaceHeight;
    const float b = otherWidth / house->SpaceHeight;
    // Systems are filled to two thirds of the width they are measured with, which leaves room for
    // spreading: a width of 150 spaces breaks at 100.
    breakIntoSystems (systems, a / 1.5f, b / 1.5f, breaksOut);

    const std::size_t n = systems.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        System& system = systems[i];
        const bool last = i + 1 == n;
        // The last system ignores the given width, even when it is the only one. It is measured
        // with 0 first and then with 1.5 times the resulting bounds, so bounds of 40 give a width
        // of 60.
        float width = last ? 0.0f : (i == 0 ? a : b);
        system.measureSystem (house->StaffDistance, house->analysisDistance, width, false);
        if (last)
        {
            width = 1.5f * system.bounds.width();
            system.measureSystem (house->StaffDistance, house->analysisDistance, width, false);
        }
        // Runs after the final measuring because the right edge comes from the bounds; a system
        // with empty bounds passes 0.
        engraveSystemSpans (system.columns, system.bounds.isEmpty() ? 0.0 : double (system.bounds.b.x));
        widthsOut.push_back (width);
    }
}

// Repeats the measuring order of the justified layout, the last system first with 0 and then with
// its stored width. A system without a stored width uses 0.
void Piece::layoutSystemsFromBreaks (std::vector<System>& systems, const SystemBreaks& breaks,
                                     const std::vector<float>& widths)
{
    engraveAndRebuildGrid (engraveAll);
    engraveAll = false;
    buildSystemsFromBreaks (systems, breaks);
    for (std::size_t i = 0; i < systems.size(); ++i)
    {
        System& system = systems[i];
        const bool last = i + 1 == systems.size();
        const float stored = i < widths.size() ? widths[i] : 0.0f;
        system.measureSystem (house->StaffDistance, house->analysisDistance, last ? 0.0f : stored, false);
        if (last)
            system.measureSystem (house->StaffDistance, house->analysisDistance, stored, false);
        engraveSystemSpans (system.columns, system.bounds.isEmpty() ? 0.0 : double (system.bounds.b.x));
    }
}

// Works on systems that an earlier layout filled: no column is added or moved to another system,
// only positions and spans are renewed.
void Piece::relayoutSystems (std::vector<System>& systems, const std::vector<float>& widths, bool keepJustifiedPositions)
{
    engraveAndRebuildGrid (engraveAll);
    engraveAll = false;
    respaceSystems (systems);
    for (std::size_t i = 0; i < systems.size(); ++i)
    {
        System& system = systems[i];
        system.measureSystem (house->StaffDistance, house->analysisDistance, i < widths.size() ? widths[i] : 0.0f,
                              keepJustifiedPositions);
        engraveSystemSpans (system.columns, system.bounds.isEmpty() ? 0.0 : double (system.bounds.b.x));
    }
}

// Markup lines and ties are drawn column by column, the ties with the system's right edge at hand.
// Beams and tuplets follow in one call over the whole list, as they can reach across several
// columns.
void Piece::engraveSystemSpans (std::vector<Column>& columns, double systemRight)
{
    for (Column& column : columns)
    {
        engraveColumnMarkupSpans (column);
        engraveTies (column, systemRight);
    }
    engraveBeamsAndTuplets (columns);
}

void Piece::engraveColumnMarkupSpans (Column& column)
{
    engraveSpanningMarkupTokens (column, house.get(), fontCollection);
}
} // namespace modern
