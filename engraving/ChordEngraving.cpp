#include "engraving/ChordState.h"
#include "engraving/EngravingContext.h"

#include "music/Meter.h"
#include "primitives/Shapes.h"
#include "primitives/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modern
{
namespace
{
constexpr float pi = 3.1415927f;
constexpr int maxDotsTried = 8;
constexpr std::int32_t flag8thUp = 0xE240;

bool isPositive (Ratio duration) noexcept
{
    return ! duration.isEmpty() && duration > Ratio (0);
}

// The largest x of the outline's contours between the heights y0 and y1 (y0 < y1); -infinity
// when no contour reaches into that band. Sliding rightwards, the outline touches a
// rectangle spanning the band when this x reaches the rectangle's left side.
float rightmostInBand (const VectorPath& outline, float y0, float y1) noexcept
{
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& contour : outline.contours())
    {
        const std::size_t count = contour.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            const Vec2 a = contour[i];
            const Vec2 b = contour[(i + 1) % count];
            if ((a.y < y0 && b.y < y0) || (a.y > y1 && b.y > y1))
                continue;
            if (a.y >= y0 && a.y <= y1)
                best = std::max (best, a.x);
            if (b.y >= y0 && b.y <= y1)
                best = std::max (best, b.x);
            if (a.y != b.y)
                for (const float edge : { y0, y1 })
                    if ((a.y - edge) * (b.y - edge) < 0.0f)
                        best = std::max (best, a.x + (b.x - a.x) * (edge - a.y) / (b.y - a.y));
        }
    }
    return best;
}

// The text of a note's "Annotation" property; empty when absent. Reading does not add it.
juce::String annotationOf (const graph::NoteNode* note)
{
    if (note == nullptr)
        return {};
    const auto found = note->properties.find ("Annotation");
    return found != note->properties.end() ? found->second : juce::String();
}
} // namespace

//==============================================================================
int noteheadSlot (Ratio duration) noexcept
{
    const Ratio undotted = floorPowerOfTwo (duration);
    if (undotted.isEmpty() || undotted <= Ratio (1, 4))
        return EngravingGlyphTable::blackNotehead;
    if (undotted == Ratio (1, 2))
        return EngravingGlyphTable::halfNotehead;
    return EngravingGlyphTable::wholeNotehead;
}

int dotCount (Ratio duration, int maxDots) noexcept
{
    const Ratio undotted = floorPowerOfTwo (duration);
    if (undotted.isEmpty())
        return -1;
    if (undotted == duration)
        return 0;

    // i dots add half, a quarter ... of the value: undotted * (2^(i+1) - 1) / 2^i, so the
    // quotient by the undotted value is (2^(i+1) - 1) / 2^i, already in lowest terms.
    const Ratio quotient = duration / undotted;
    const int limit = std::clamp (maxDots, 0, maxDotsTried);
    for (int i = 1; i <= limit; ++i)
        if (quotient.denominator() == (std::int64_t (1) << i) && quotient.numerator() == (std::int64_t (2) << i) - 1)
            return i;
    return -1;
}

//==============================================================================
void ChordState::engrave (Stamp& stamp, const House& house, const EngravingGlyphTable& glyphs,
                          const NotationTypeface* typeface, const FontSet* fonts)
{
    if (notes.empty() && ! isRest)
        return;

    buildClusters();
    engraveLedgerLines (stamp, house, glyphs);

    VectorPath extent;
    engraveNoteheads (stamp, house, glyphs, fonts, extent);
    engraveRests (stamp, typeface, house, extent);
    engraveDots (stamp, house, glyphs, extent);
    engraveAccidentals (extent, stamp, house, glyphs);

    if (! isRest && ! beamed)
        engraveFlags (stamp, typeface);
}

void ChordState::engraveLedgerLines (Stamp& stamp, const House& house, const EngravingGlyphTable& glyphs)
{
    if (isRest)
        return;

    const auto [high, low] = pitchedRange();
    const auto [clusterHigh, clusterLow] = clusterRange();
    const int first = staffHalfExtent + 1;

    const auto add = [&] (int position, bool wide)
    {
        const std::int32_t slot = wide ? (stemUp ? EngravingGlyphTable::wideLedgerLineStemUp
                                                 : EngravingGlyphTable::wideLedgerLineStemDown)
                                       : (stemUp ? EngravingGlyphTable::ledgerLineStemUp
                                                 : EngravingGlyphTable::ledgerLineStemDown);
        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = glyphs.slot (slot);
        graphic.transform = Affine::translation (0.0f, staffPositionToY (position, staffHalfExtent, house));
    };

    // Every ledger line nearer the staff than the outer end of a cluster reaches over the
    // heads moved across the stem.
    for (int p = first; p <= high; p += 2)
        add (p, p < clusterHigh);
    for (int p = -first; p >= low; p -= 2)
        add (p, clusterLow < p);
}

void ChordState::engraveNoteheads (Stamp& stamp, const House& house, const EngravingGlyphTable& glyphs,
                                   const FontSet* fonts, VectorPath& extent)
{
    if (isRest)
        return;

    // Heads, dots and whether there is a stem follow the written value: a triplet half
    // (1/3) has a half notehead, a triplet whole (2/3) a whole notehead without stem.
    const Ratio notated = notatedDuration();
    const bool positive = isPositive (duration);
    const int slot = noteheadSlot (notated);
    const float columnWidth = house.NoteheadWidthPrecise - house.StemWidth;
    const int dots = dotCount (notated, house.MaxDotsToConsider);

    const NoteRecord* tipRecord = nullptr;
    for (const NoteRecord& record : notes)
        if (! record.rest)
            tipRecord = &record;

    int pitchedIndex = 0;
    bool stemConsidered = false;

    for (const NoteRecord& record : notes)
    {
        if (record.rest)
            continue;

        const float y = staffPositionToY (record.position, staffHalfExtent, house);
        const int column = headColumn (pitchedIndex++);
        const float x = float (column) * columnWidth;

        if (! stemConsidered)
        {
            stemConsidered = true;
            if (! beamed && positive && notated < Ratio (1) && tipRecord != nullptr)
            {
                // The stem's length counts the flags of the duration itself.
                const int flags = beamCountOfDuration (duration);
                const int direction = stemUp ? 1 : -1;
                const int tipPosition = tipRecord->position + direction * (house.StemHeight + std::max (0, flags - 1));
                const float length = staffPositionToY (tipPosition, staffHalfExtent, house) - y;

                Vec2 attachment;
                NoteShapeSpec shape;
                shape.centre = Vec2 (0.0f, y);
                shape.size = 1.0f;
                shape.joinStem = true;
                shape.stemLength = length;
                shape.stemPoint = &attachment;
                shape.angle = house.NoteheadAngle;
                shape.widthFactor = house.NoteheadWidth;
                shape.stemThickness = house.StemWidth;
                shape.stemCapRatio = house.StemCapHeight;
                shape.hollow = floorPowerOfTwo (notated) == Ratio (1, 2);
                shape.holeSize = 0.48f;
                shape.holeAngle = 0.2f * pi;

                Stamp::Graphic& stem = stamp.addGraphic();
                addNoteShape (stem, shape);
                stemTip = Vec2 (attachment.x, y + length);
            }
        }

        Stamp::Graphic& head = stamp.addGraphic();
        head.glyph = glyphs.slot (slot);
        head.transform = Affine::translation (x, y);
        head.node = record.node;

        if (head.glyph != nullptr && ! head.glyph->bounds().isEmpty())
        {
            const Box2 own = head.glyph->bounds();
            addRectangle (extent, Box2 (own.left() + x, y - 0.5f, own.right() + x, y + 0.5f), true);
        }

        const juce::String annotation = annotationOf (record.node);
        if (annotation.isNotEmpty() && fonts != nullptr)
        {
            const int below = (record.position & 1) != 0 ? record.position - 1 : record.position - 2;
            float dx = float (column) * house.NoteheadWidthPrecise + 1.0f;
            if (dots > 0)
                dx += house.RhythmicDotNoteheadDistance;

            Stamp::Graphic& text = stamp.addGraphic();
            addString (text, annotation, *fonts, 86.4f, 0, 0, 20.0f, Vec2 (0.0f, 0.0f));
            text.transform = Affine::translation (dx, staffPositionToY (below, staffHalfExtent, house) + 0.11f);
            text.colour = house.nonHarmonicTextColor;
        }
    }
}

void ChordState::engraveRests (Stamp& stamp, const NotationTypeface* typeface, const House& house, VectorPath& extent)
{
    const std::size_t before = stamp.graphics.size();
    Box2 unionOfRests;
    engraveRests (stamp, typeface, house, unionOfRests);

    // Each rest is its own obstacle.
    for (std::size_t i = before; i < stamp.graphics.size(); ++i)
    {
        const Stamp::Graphic& rest = *stamp.graphics[i];
        if (rest.glyph != nullptr && ! rest.glyph->bounds().isEmpty())
            addRectangle (extent, rest.glyph->boundsUnder (rest.transform), true);
    }
}

void ChordState::engraveDots (Stamp& stamp, const House& house, const EngravingGlyphTable& glyphs,
                              const VectorPath& extent)
{
    const int count = dotCount (notatedDuration(), house.MaxDotsToConsider);
    if (count <= 0 || notes.empty())
        return;

    const Box2 occupied = extent.bounds();
    const float x0 = (occupied.isEmpty() ? 0.0f : occupied.right()) + house.RhythmicDotNoteheadDistance;
    const float s = isRest ? restScale : 1.0f;

    int previous = notes.front().position - 1;
    for (const NoteRecord& record : notes)
    {
        const int row = dotPosition (record.position, staffHalfExtent);
        if (row == previous)
            continue;
        previous = row;

        const float y = staffPositionToY (row, staffHalfExtent, house);
        for (int k = 0; k < count; ++k)
        {
            Stamp::Graphic& dot = stamp.addGraphic();
            dot.glyph = glyphs.slot (EngravingGlyphTable::rhythmicDot);
            dot.transform = Affine::translation (x0 - (1.0f - s) * house.RhythmicDotNoteheadDistance
                                                     + float (k) * house.RhythmicDotSpacing * s,
                                                 y)
                            * Affine::scale (s);
            dot.node = chordToken;
        }
    }
}

void ChordState::engraveAccidentals (const VectorPath& extent, Stamp& stamp, const House& house,
                                     const EngravingGlyphTable& glyphs)
{
    if (isRest)
        return;

    const int n = int (notes.size());
    std::vector<Vec2> places (notes.size());
    std::vector<std::int32_t> slots (notes.size(), -1);

    for (int i = 0; i < n; ++i)
    {
        const NoteRecord& record = notes[std::size_t (i)];
        places[std::size_t (i)] = Vec2 (0.0f, staffPositionToY (record.position, staffHalfExtent, house));
        if (! record.rest && record.accidental >= 0 && record.accidental <= 4)
            slots[std::size_t (i)] = EngravingGlyphTable::firstAccidental + record.accidental;
    }

    // The obstacles are the extent's rectangles and the accidentals placed so far. An
    // accidental slides in from far left towards its note and stops at the first obstacle
    // it touches; only obstacles that share some height with it can stop it.
    struct Placed
    {
        std::int32_t slot;
        Vec2 place;
        Box2 box;
    };
    std::vector<Placed> placed;
    placed.reserve (notes.size());

    const auto& rectangles = extent.contours();
    std::vector<Box2> rectangleBoxes;
    rectangleBoxes.reserve (rectangles.size());
    for (const auto& contour : rectangles)
    {
        Box2 box;
        for (const Vec2 p : contour)
            box.unionWithPoint (p);
        rectangleBoxes.push_back (box);
    }

    const auto shareHeight = [] (const Box2& a, const Box2& b)
    { return a.bottom() < b.top() && b.bottom() < a.top(); };

    // Highest first, then lowest, then inwards; the records run upwards with the stem up
    // and downwards with it down.
    for (int j = 0; j < n; ++j)
    {
        int index;
        if (stemUp)
            index = j % 2 == 0 ? n - 1 - j / 2 : (j - 1) / 2;
        else
            index = j % 2 == 0 ? j / 2 : n - 1 - (j - 1) / 2;

        const std::int32_t slot = slots[std::size_t (index)];
        const NotationGlyph* glyph = glyphs.slot (slot);
        if (glyph == nullptr || glyph->bounds().isEmpty())
            continue;

        Vec2& place = places[std::size_t (index)];
        const Box2 own = glyph->boundsUnder (Affine::translation (0.0f, place.y));
        float d = 0.0f;

        for (const Box2& rectangle : rectangleBoxes)
        {
            if (! shareHeight (rectangle, own))
                continue;
            const float right = rightmostInBand (*glyph, rectangle.bottom() - place.y, rectangle.top() - place.y);
            if (std::isfinite (right))
                d = std::max (d, right - rectangle.left());
        }

        for (const Placed& other : placed)
        {
            if (! shareHeight (other.box, own))
                continue;
            const float contact = other.place.x + glyphs.firstContact (other.slot, slot, place.y - other.place.y);
            if (std::isfinite (contact) && contact < 0.0f)
                d = std::max (d, -contact);
        }

        if (! std::isfinite (d))
            d = 0.0f;
        place.x = -d;
        placed.push_back ({ slot, place, glyph->boundsUnder (Affine::translation (place.x, place.y)) });
    }

    for (int i = 0; i < n; ++i)
    {
        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = glyphs.slot (slots[std::size_t (i)]);
        graphic.transform = Affine::translation (places[std::size_t (i)].x - 0.2f, places[std::size_t (i)].y);
        graphic.node = notes[std::size_t (i)].node;
    }
}

void ChordState::engraveFlags (Stamp& stamp, const NotationTypeface* typeface)
{
    const int count = beamCountOfDuration (notatedDuration());
    const NotationGlyph* glyph = typeface != nullptr ? typeface->findGlyph (flag8thUp) : nullptr;
    graph::MusicNode* node = notes.size() == 1 ? static_cast<graph::MusicNode*> (notes.front().node)
                                               : static_cast<graph::MusicNode*> (chordToken);

    for (int i = 0; i < count; ++i)
    {
        Stamp::Graphic& flag = stamp.addGraphic();
        flag.glyph = glyph;
        if (stemUp)
            flag.transform = Affine::translation (stemTip.x, stemTip.y - float (i)) * Affine::scale (4.0f);
        else
            flag.transform = Affine::translation (stemTip.x, stemTip.y + float (i)) * Affine::scale (4.0f)
                             * Affine::scale (1.0f, -1.0f);
        flag.node = node;
    }
}
} // namespace modern
