/*
 * Draws one chord as graphics added to a Stamp: ledger lines, stem, heads, rests, dots,
 * accidentals and flags. The order in engrave() matters, since later steps use what earlier ones
 * leave behind. The boxes of heads and rests gather in one path; its right edge places the dots
 * and its rectangles are the obstacles for the accidentals. The stem tip found along with the
 * heads is where the flags hang. Positions count staff steps from the middle of the staff, and y
 * grows upwards with them.
 */
#include "engraving/ChordState.h"
#include "engraving/AccidentalStacking.h"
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
    // Dots do not change the head: 3/8 falls to 1/4 and is black, 3/4 falls to 1/2 and gets the
    // half notehead.
    const Ratio undotted = floorPowerOfTwo (duration);
    if (undotted.isEmpty() || undotted <= Ratio (1, 4))
        return PreparedGraphics::blackNotehead;
    if (undotted == Ratio (1, 2))
        return PreparedGraphics::halfNotehead;
    return PreparedGraphics::wholeNotehead;
}

// Returns 0 for a plain value and -1 for one that dots cannot express within the limit, so callers
// test for a count above zero. For 7/16 the undotted value is 1/4 and the quotient 7/4, which
// matches at i = 2; 5/16 gives 5/4 and returns -1.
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
    // The clamp turns a negative limit into zero and keeps the shifts small, at most 2 << 8.
    const int limit = std::clamp (maxDots, 0, maxDotsTried);
    for (int i = 1; i <= limit; ++i)
        if (quotient.denominator() == (std::int64_t (1) << i) && quotient.numerator() == (std::int64_t (2) << i) - 1)
            return i;
    return -1;
}

//==============================================================================
void ChordState::engrave (Stamp& stamp, const House& house, const PreparedGraphics& glyphs,
                          const NotationTypeface* typeface, const FontSet* fonts)
{
    if (notes.empty() && ! isRest)
        return;

    // This has to come first: it sorts the notes by stem direction and fills the clusters, on
    // which ledger line widths and head columns depend. stemUp must be settled before engrave() is
    // called.
    buildClusters();
    engraveLedgerLines (stamp, house, glyphs);

    VectorPath extent;
    engraveNoteheads (stamp, house, glyphs, fonts, extent);
    engraveRests (stamp, typeface, house, extent);
    engraveDots (stamp, house, glyphs, extent);
    engraveAccidentals (extent, stamp, house, glyphs);

    // The flags need stemTip, which engraveNoteheads sets only for unbeamed chords.
    if (! isRest && ! beamed)
        engraveFlags (stamp, typeface);
}

void ChordState::engraveLedgerLines (Stamp& stamp, const House& house, const PreparedGraphics& glyphs)
{
    if (isRest)
        return;

    // Both ranges are 0 to 0 when nothing qualifies. Without a cluster no line is wide, because p
    // < 0 fails above the staff and 0 < p fails below it.
    const auto [high, low] = pitchedRange();
    const auto [clusterHigh, clusterLow] = clusterRange();
    // With a half extent of 5 the first ledger line is at 6, and a top note at 9 gets lines at 6
    // and 8.
    const int first = staffHalfExtent + 1;

    const auto add = [&] (int position, bool wide)
    {
        const std::int32_t slot = wide ? (stemUp ? PreparedGraphics::wideLedgerLineStemUp
                                                 : PreparedGraphics::wideLedgerLineStemDown)
                                       : (stemUp ? PreparedGraphics::ledgerLineStemUp
                                                 : PreparedGraphics::ledgerLineStemDown);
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

void ChordState::engraveNoteheads (Stamp& stamp, const House& house, const PreparedGraphics& glyphs,
                                   const FontSet* fonts, VectorPath& extent)
{
    // Cleared before the rest check, so that a rest does not keep the boxes of an earlier chord.
    headBoxes.clear();
    if (isRest)
        return;

    // Heads, dots and whether there is a stem follow the written value: a triplet half
    // (1/3) has a half notehead, a triplet whole (2/3) a whole notehead without stem.
    const Ratio notated = notatedDuration();
    const bool positive = isPositive (duration);
    const int slot = noteheadSlot (notated);
    // Neighbouring columns overlap by the stem's width, so heads on both sides touch the same
    // stem.
    const float columnWidth = house.NoteheadWidthPrecise - house.StemWidth;
    const int dots = dotCount (notated, house.MaxDotsToConsider);

    // After sorting, the last pitched record lies farthest in the stem's direction. The stem
    // starts at the first one and must reach past this one.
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
        // Only pitched notes advance the index, since headColumn counts through clusters that hold
        // no rests.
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
                // The first flag adds no length and each further one adds a position. With
                // StemHeight at 7, three flags and the top note at 2, an upward stem ends at 2 + 7
                // + 2 = 11.
                const int tipPosition = tipRecord->position + direction * (house.StemHeight + std::max (0, flags - 1));
                // Going through staffPositionToY keeps the stem in step with the altered spacing
                // outside the staff. The length is signed, negative for a stem down.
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
            // The width comes from the glyph, but the height is fixed at one unit around y, the
            // distance between two staff lines.
            const Box2 rectangle (own.left() + x, y - 0.5f, own.right() + x, y + 0.5f);
            addRectangle (extent, rectangle, true);
            headBoxes.push_back (rectangle);
        }

        const juce::String annotation = annotationOf (record.node);
        if (annotation.isNotEmpty() && fonts != nullptr)
        {
            // Picks an even position below the note: 3 and 4 both give 2. The bit test also holds
            // for negative positions, so -3 gives -4.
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
    // The other overload appends the rests to the stamp, so the graphics from this index on are
    // the new ones. Its union box is not used here, as it would also block the space between
    // rests.
    const std::size_t before = stamp.graphics.size();
    Box2 unionOfRests;
    engraveRests (stamp, typeface, house, unionOfRests);

    // Each rest is its own obstacle.
    restBoxes.clear();
    for (std::size_t i = before; i < stamp.graphics.size(); ++i)
    {
        const Stamp::Graphic& rest = *stamp.graphics[i];
        if (rest.glyph != nullptr && ! rest.glyph->bounds().isEmpty())
        {
            restBoxes.push_back (rest.glyph->boundsUnder (rest.transform));
            addRectangle (extent, restBoxes.back(), true);
        }
    }
}

void ChordState::engraveDots (Stamp& stamp, const House& house, const PreparedGraphics& glyphs,
                              const VectorPath& extent)
{
    const int count = dotCount (notatedDuration(), house.MaxDotsToConsider);
    if (count <= 0 || notes.empty())
        return;

    const Box2 occupied = extent.bounds();
    // Dots start to the right of the rightmost head or rest, so all rows line up in the same
    // columns.
    const float x0 = (occupied.isEmpty() ? 0.0f : occupied.right()) + house.RhythmicDotNoteheadDistance;
    const float s = isRest ? restScale : 1.0f;

    // dotPosition returns the position itself or one more, so this start value cannot match the
    // first row.
    int previous = notes.front().position - 1;
    for (const NoteRecord& record : notes)
    {
        const int row = dotPosition (record.position, staffHalfExtent);
        // A note on a line and one in the space above share a row: with a half extent of 5,
        // positions 4 and 5 both give 5. In sorted notes such rows are adjacent, so comparing with
        // the previous one is enough.
        if (row == previous)
            continue;
        previous = row;

        const float y = staffPositionToY (row, staffHalfExtent, house);
        for (int k = 0; k < count; ++k)
        {
            Stamp::Graphic& dot = stamp.addGraphic();
            dot.glyph = glyphs.slot (PreparedGraphics::rhythmicDot);
            // The terms add up to the right edge plus s times the distance, so for a rest scaled
            // to 0.6 both the gap and the spacing shrink to 0.6.
            dot.transform = Affine::translation (x0 - (1.0f - s) * house.RhythmicDotNoteheadDistance
                                                     + float (k) * house.RhythmicDotSpacing * s,
                                                 y)
                            * Affine::scale (s);
            dot.node = chordToken;
        }
    }
}

void ChordState::engraveAccidentals (const VectorPath& extent, Stamp& stamp, const House& house,
                                     const PreparedGraphics& glyphs)
{
    accidentalGraphics.clear();
    if (isRest)
        return;

    const int n = int (notes.size());
    std::vector<AccidentalPlacement> placements (notes.size());
    for (int i = 0; i < n; ++i)
    {
        const NoteRecord& record = notes[std::size_t (i)];
        AccidentalPlacement& placement = placements[std::size_t (i)];
        placement.y = staffPositionToY (record.position, staffHalfExtent, house);
        if (! record.rest && record.accidental >= 0 && record.accidental <= 4)
            placement.slot = PreparedGraphics::firstAccidental + record.accidental;
    }

    // The obstacles are the extent's rectangles and the accidentals placed so far.
    std::vector<Box2> obstacles;
    obstacles.reserve (extent.contours().size());
    for (const auto& contour : extent.contours())
    {
        Box2 box;
        for (const Vec2 p : contour)
            box.unionWithPoint (p);
        obstacles.push_back (box);
    }

    // Highest first, then lowest, then inwards; the records run upwards with the stem up
    // and downwards with it down.
    std::vector<AccidentalPlacement> ordered;
    ordered.reserve (placements.size());
    for (int j = 0; j < n; ++j)
        ordered.push_back (placements[std::size_t (accidentalPlacementIndex (j, n, stemUp))]);
    // The entries must keep their order in here, because the loop below uses the same index
    // mapping to return each result to its own note.
    stackAccidentals (ordered, obstacles, glyphs);
    for (int j = 0; j < n; ++j)
        placements[std::size_t (accidentalPlacementIndex (j, n, stemUp))] = ordered[std::size_t (j)];

    // Each record gets a graphic, even without an accidental, so accidentalGraphics[i] belongs to
    // notes[i].
    for (int i = 0; i < n; ++i)
    {
        const AccidentalPlacement& placement = placements[std::size_t (i)];
        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = glyphs.slot (placement.slot);
        graphic.transform = Affine::translation (placement.x - accidentalDrawingGap, placement.y);
        graphic.node = notes[std::size_t (i)].node;
        accidentalGraphics.push_back (&graphic);
    }
}

void ChordState::engraveFlags (Stamp& stamp, const NotationTypeface* typeface)
{
    const int count = beamCountOfDuration (notatedDuration());
    const NotationGlyph* glyph = typeface != nullptr ? typeface->findGlyph (flag8thUp) : nullptr;
    graph::MusicNode* node = notes.size() == 1 ? static_cast<graph::MusicNode*> (notes.front().node)
                                               : static_cast<graph::MusicNode*> (chordToken);

    // Each flag is another copy of the same glyph, set one unit closer to the heads: three on an
    // upward stem sit at stemTip.y, then 1 and 2 lower. A downward stem uses the upward flag
    // mirrored in y.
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
