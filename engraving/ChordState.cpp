/*
 * Reads a chord token into note records and works out what drawing needs from them: stem
 * direction, clusters of neighbouring notes, head columns, ranges and written duration. Collecting
 * comes first, then the stem direction, then the clusters, whose order depends on it; changing
 * stemUp later makes them stale. Rest drawing and the mapping from staff positions to y and to dot
 * rows are here too. Measuring a voice's stem collects into a temporary state and keeps only the
 * results.
 */
#include "engraving/ChordState.h"

#include "music/Meter.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace modern
{
namespace
{
bool positionThenAccidentalBefore (const ChordState::NoteRecord& a, const ChordState::NoteRecord& b) noexcept
{
    if (a.position != b.position)
        return a.position < b.position;
    return a.accidental < b.accidental;
}
} // namespace

//==============================================================================
void ChordState::collect (graph::Node* token, bool stopAtFirstRest, const char* caller)
{
    auto* chord = dynamic_cast<graph::ChordToken*> (token);

    if (chord == nullptr)
    {
        // A wrong token leaves the earlier records untouched, as nothing has been cleared yet.
        std::cout << "Error: ChordState::" << caller << " was not given a chord token." << std::endl;
        return;
    }

    notes.clear();
    clusters.clear();
    hasRest = false;
    isRest = false;
    bool pitched = false;

    const std::vector<graph::NoteNode*> links = chord->noteNodes();
    notes.reserve (links.size());

    for (graph::NoteNode* note : links)
    {
        NoteRecord record;
        record.node = note;

        if (note->isRest())
        {
            record.rest = true;
            record.position = note->restPosition;
            hasRest = true;
            notes.push_back (record);

            // The first rest makes the whole chord a rest and drops the later links: note, rest,
            // note leaves two records with isRest set. Without the early stop all three are kept
            // and isRest stays false.
            if (stopAtFirstRest)
            {
                isRest = true;
                break;
            }
            continue;
        }

        record.position = note->staffPosition();
        record.accidental = note->accidental();
        pitched = true;
        notes.push_back (record);
    }

    if (hasRest && ! pitched)
        isRest = true;

    duration = chord->duration;
    chordToken = chord;
    beamed = ! chord->beams.isEmpty();
}

void ChordState::collectNotes (graph::Node* token)
{
    collect (token, false, "collectNotes");
}

void ChordState::collectForVoice (graph::Node* token)
{
    collect (token, true, "collectForVoice");
}

// The note farther from the middle, position 0, decides: a low of -5 and a high of 3 give a stem
// up, -3 and 5 a stem down. Equal distances take the default, as does a chord of rests, whose
// range is 0 to 0.
void ChordState::chooseStemDirection (bool defaultUp)
{
    if (notes.empty())
        return;

    const auto [high, low] = pitchedRange();

    if (high < 0)
        stemUp = true;
    else if (low > 0)
        stemUp = false;
    else if (std::abs (low) == high)
        stemUp = defaultUp;
    else
        stemUp = std::abs (low) > high;
}

void ChordState::sortNotes()
{
    if (stemUp)
        std::stable_sort (notes.begin(), notes.end(), positionThenAccidentalBefore);
    else
        std::stable_sort (notes.begin(), notes.end(), [] (const NoteRecord& a, const NoteRecord& b) {
            // Swapping the arguments keeps the descending order strict, as std::stable_sort
            // requires; negating the test would put each of two equal notes before the other.
            return positionThenAccidentalBefore (b, a);
        });
}

void ChordState::buildClusters()
{
    clusters.clear();

    if (std::none_of (notes.begin(), notes.end(), [] (const NoteRecord& r) { return ! r.rest; }))
        return;

    sortNotes();

    const NoteRecord* previous = nullptr;

    for (const NoteRecord& record : notes)
    {
        if (record.rest)
            continue;

        // Positions less than two apart chain together, so 0, 1, 2 and 5 form a cluster of three
        // and a cluster of one. The null check opens the first cluster, which clusters.back()
        // needs.
        if (previous == nullptr || std::abs (record.position - previous->position) >= 2)
            clusters.emplace_back();

        clusters.back().push_back (record);
        previous = &record;
    }
}

// The index counts pitched notes in sorted order, and the alternation restarts in each cluster.
// With cluster sizes 1 and 3, index 2 is entry 1 of the second cluster and moves across the stem,
// to column 1 or -1.
int ChordState::headColumn (int index) const noexcept
{
    if (index < 0)
        return 0;

    for (const Cluster& cluster : clusters)
    {
        const int size = int (cluster.size());

        if (index < size)
            return (index % 2) == 1 ? (stemUp ? 1 : -1) : 0;

        index -= size;
    }

    return 0;
}

std::pair<int, int> ChordState::pitchedRange() const noexcept
{
    bool any = false;
    int high = 0;
    int low = 0;

    for (const NoteRecord& record : notes)
    {
        if (record.rest)
            continue;

        if (! any || record.position > high)
            high = record.position;
        if (! any || record.position < low)
            low = record.position;
        any = true;
    }

    return { high, low };
}

std::pair<int, int> ChordState::clusterRange() const noexcept
{
    bool any = false;
    int high = 0;
    int low = 0;

    for (const Cluster& cluster : clusters)
    {
        if (cluster.size() < 2)
            continue;

        for (const NoteRecord& record : cluster)
        {
            if (! any || record.position > high)
                high = record.position;
            if (! any || record.position < low)
                low = record.position;
            any = true;
        }
    }

    return { high, low };
}

float ChordState::centre() const noexcept
{
    const auto [high, low] = pitchedRange();
    return float (high + low) / 2.0f;
}

Ratio ChordState::notatedDuration() const noexcept
{
    // With three notes in the time of two, 1/3 becomes 1/3 * 3 / 2 = 1/2. Requiring positive
    // counts also rules out a division by zero.
    if (tupletActual > 0 && tupletNormal > 0)
        return duration * tupletActual / tupletNormal;
    return duration;
}

//==============================================================================
std::int32_t restGlyphCode (Ratio duration) noexcept
{
    // restWhole U+E4E3 to rest128th U+E4EA, one code point per halving.
    const Ratio undotted = floorPowerOfTwo (duration);
    Ratio value (1);

    // 3/16 has the undotted value 1/8 and so reaches 0xE4E6. Values that match nothing return 0,
    // and engraveRests then draws no rest.
    for (std::int32_t code = 0xE4E3; code <= 0xE4EA; ++code, value /= 2)
        if (undotted == value)
            return code;

    return 0;
}

void ChordState::engraveRests (Stamp& stamp, const NotationTypeface* typeface, const House& house, Box2& extent)
{
    // A lone rest leaves restScale as it was. engraveDots reads the scale too, so rests must be
    // drawn before dots.
    if (notes.size() > 1)
        restScale = duration > Ratio (1, 2) ? 0.85f : 0.6f;

    // The glyphs are drawn at four staff spaces to the em.
    const float scale = 4.0f * restScale;
    // A tuplet's rests are written as the values they stand in for.
    const std::int32_t code = restGlyphCode (notatedDuration());

    for (const NoteRecord& record : notes)
    {
        if (! record.rest)
            continue;

        if (code == 0)
            return;

        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = typeface != nullptr ? typeface->findGlyph (code) : nullptr;
        graphic.transform = Affine::translation (0.0f, staffPositionToY (record.position, staffHalfExtent, house))
                            * Affine::scale (scale);
        graphic.node = record.node;

        if (graphic.glyph != nullptr)
            extent.unionWith (graphic.glyph->boundsUnder (graphic.transform));
    }
}

//==============================================================================
float staffPositionToY (int position, int halfExtent, const House& house) noexcept
{
    const float p = float (position);
    const float h = float (halfExtent);

    // Steps outside the staff are scaled and pushed away by the gap. With a half extent of 5,
    // position 8 gives 3 + LedgerLineScrunch + LedgerLineGap, and -8 gives the negative of that.
    if (position > halfExtent)
        return (h + 1.0f) / 2.0f + ((p - h - 1.0f) / 2.0f) * house.LedgerLineScrunch + house.LedgerLineGap;

    if (position < -halfExtent)
        return -(h + 1.0f) / 2.0f + ((p + h + 1.0f) / 2.0f) * house.LedgerLineScrunch - house.LedgerLineGap;

    return p / 2.0f;
}

int dotPosition (int position, int halfExtent) noexcept
{
    // Dots belong in spaces, so a note on a line is raised by one. A half extent of 5 puts the
    // lines on even positions: 4 becomes 5, and 5 stays.
    const bool onEven = (position & 1) == 0;
    const bool linesAreEven = (halfExtent & 1) == 1;
    return onEven == linesAreEven ? position + 1 : position;
}

//==============================================================================
void VoiceStemInfo::measure()
{
    if (chordToken == nullptr)
        return;

    ChordState state;
    // With the voice rule, notes after the first rest do not count towards the centre and range.
    state.collectForVoice (chordToken);
    centre = state.centre();
    const auto [h, l] = state.pitchedRange();
    high = h;
    low = l;
    isRest = state.isRest;
}
} // namespace modern
