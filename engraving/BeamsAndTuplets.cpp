/*
 * Weighs the stems of one system and draws its beams, tuplet numbers and tuplet brackets. BeamPass
 * first reads the chords into one table, ordered by column, and then runs three phases that pass
 * results on through each entry's layout. weighStems comes first because drawBeamGroups sums its
 * weights to choose the beam's side; drawTupletBrackets comes last because it needs the beam
 * heights and must know which tuplets already carry a number. Graphics go into the chords' stamps
 * as markup graphics, with x counted from the island of the stamp that receives them.
 */
#include "engraving/Piece.h"
#include "engraving/SystemSpans.h"

#include "music/Music.h"
#include "primitives/Shapes.h"
#include "primitives/TextLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace modern
{
namespace BeamCodes
{
// One level that goes on is enough: a chord whose level 1 ends (step 3) while level 0 continues
// (step 2) keeps its group open. A chord without codes answers false.
bool continuesAfter (const prim::Array<BeamCode>& codes) noexcept
{
    for (const BeamCode code : codes)
        if (step (code) == 1 || step (code) == 2)
            return true;
    return false;
}

// Levels count from 0, so the highest level plus one is the number of beams: codes at levels 0 and
// 1 give 2, and no codes give 0.
int beamCount (const prim::Array<BeamCode>& codes) noexcept
{
    int count = 0;
    for (const BeamCode code : codes)
        count = std::max (count, level (code) + 1);
    return count;
}
} // namespace BeamCodes

// A b of 0 leaves out the slash: (3, 0) gives "3" and (3, 2) gives "3/2". Longer text is cut to
// seven characters and the terminator.
void formatTupletNumber (char (&buffer)[8], int a, int b) noexcept
{
    if (b != 0)
        std::snprintf (buffer, sizeof (buffer), "%d/%d", a, b);
    else
        std::snprintf (buffer, sizeof (buffer), "%d", a);
    buffer[sizeof (buffer) - 1] = 0;
}

std::int32_t voiceStemDirection (const graph::MusicGraph& music, std::int32_t voice) noexcept
{
    // A voice outside the table answers 0; that test is also what makes the unchecked read below
    // valid.
    const auto& table = music.stemDirectionByVoiceIndex;
    if (voice < 0 || voice >= table.size())
        return 0;
    return table.getUnchecked (voice);
}

namespace
{
// One chord token of the system with what the pass reads of it once, and its layout values.
struct Entry
{
    graph::ChordToken* chord = nullptr;
    Stamp* stamp = nullptr;
    bool beforeBarline = false;    // the island's next island holds a bar line
    bool rest = true;              // every note a rest (or no notes)
    Ratio end;                     // Beat + Duration
    std::vector<double> positions; // y (position / 2) of each note, in note order
    ChordExtent extent;
    // Filled in stages: middle and islandX while reading, stemWeight and a first beamDirection in
    // weighStems, and the stem and beam places in drawGroup, which also replaces beamDirection.
    BeamChordLayout layout;
};

// A chord's notes read once: their y, the extent, whether all are rests and the middle of
// the pitched ones.
void readNotes (Entry& entry)
{
    int highest = 0, lowest = 0;
    bool pitched = false;
    forEachNeighbourOfKind<const graph::NoteNode> (*entry.chord, graph::NoteLink, graph::NodeKind::Note,
                                                   [&] (const graph::NoteNode* note)
    {
        const int p = note->staffPosition();
        // Two staff positions make one unit of y: position 3 lies at y 1.5.
        const double y = p / 2.0;
        entry.positions.push_back (y);
        entry.extent.lowest = entry.extent.empty ? y : std::min (entry.extent.lowest, y);
        entry.extent.highest = entry.extent.empty ? y : std::max (entry.extent.highest, y);
        entry.extent.empty = false;
        // Rests have already been added to positions and extent by now; leaving here keeps them
        // out of the middle alone, and a chord made up of rests still has entry.rest true.
        if (note->isRest())
            return;
        // The first pitched note replaces the starting 0, which would otherwise count as a note at
        // position 0.
        highest = pitched ? std::max (highest, p) : p;
        lowest = pitched ? std::min (lowest, p) : p;
        pitched = true;
    });
    entry.rest = ! pitched;
    // Kept in staff positions, not halved to y: notes at 2 and 5 give 3.5. This is enough because
    // settle compares middles only with each other.
    entry.layout.middle = pitched ? (highest + lowest) / 2.0 : 0.0;
}

// The chord tokens of the system column by column, row by row, in token order; the index of
// the entry that ends each column.
void readColumns (const std::vector<Column>& columns, std::vector<Entry>& entries, std::vector<std::size_t>& columnEnds)
{
    std::vector<graph::ChordToken*> chords;
    for (const Column& column : columns)
    {
        for (int row = 0; row < column.rowCount(); ++row)
        {
            Stamp* s = column.stampAt (row);
            graph::Island* island = owningIsland (s);
            if (island == nullptr)
                continue;
            chords.clear();
            forEachNeighbourOfKind<graph::ChordToken> (*island, graph::TokenLink, graph::NodeKind::ChordToken,
                                                       [&chords] (graph::ChordToken* c) { chords.push_back (c); });
            if (chords.empty())
                continue;
            // The stamp's origin taken through its transform, giving one x scale on which islands
            // of different columns can be compared.
            const double x = s->transform.apply (Vec2()).x;
            graph::Island* next = nullptr;
            graph::BarlineToken* barline = nullptr;
            // Read once per island and shared by its chords; both the end of a bar in weighStems
            // and the end of a beam group depend on it.
            const bool beforeBarline = island->findFirst (next, graph::PartWiseLink, graph::forward)
                                       && next->findFirst (barline, graph::TokenLink, graph::forward);
            for (graph::ChordToken* chord : chords)
            {
                // The reference holds through this round of the loop because entries grows nowhere
                // else. The later phases keep indices into the finished table.
                Entry& entry = entries.emplace_back();
                entry.chord = chord;
                entry.stamp = s;
                entry.beforeBarline = beforeBarline;
                entry.layout.islandX = x;
                entry.end = chord->beat + chord->duration;
                readNotes (entry);
            }
        }
        // Pushed for a column without chords too, so there is one end per column: columns of 2, 0
        // and 3 chords give 2, 2, 5.
        columnEnds.push_back (entries.size());
    }
}

std::int32_t finalStemDirection (const graph::ChordToken& chord) noexcept
{
    // A field of 0 counts as up, so the result is 1 or -1 and can serve as a sign in settle.
    return chord.workField2 < 0 ? -1 : 1;
}

// The pass over one system: the per-chord table and the three phases.
class BeamPass
{
public:
    BeamPass (const Piece& piece, const std::vector<Column>& columns)
        : house (*piece.house), fonts (piece.fontCollection), drawn (piece.drawnSpans)
    {
        // The music's beam style doubles as its voice layout: 2, which the exercise
        // generators set for four-part writing, puts the stems of voices 1 and 3 up and of
        // the others down. A graph that is not a Music counts as layout 1.
        auto* music = dynamic_cast<const menc::Music*> (piece.music.get());
        voiceLayout = music != nullptr ? music->beamStyle : 1;
        readColumns (columns, entries, columnEnds);

        // Every stem and beam is a copy of one outline placed by its item's transform.
        ThickLineSpec unitStem;
        // With a height of 1, the y scale of a transform is the stem's length, while an x scale of
        // 1 leaves the thickness as built here.
        unitStem.end = Vec2 (0.0f, 1.0f);
        unitStem.thickness = house.beamStemThickness;
        addThickLine (stemOutline, unitStem);
        addSlantedBar (beamOutline, 0.0f, 0.0f, 1.0f, 0.0f, house.beamThickness);
    }

    void weighStems();
    void drawBeamGroups();
    void drawTupletBrackets();

private:
    using VoiceKey = std::pair<std::int32_t, std::int32_t>;
    using Group = std::vector<std::size_t>;   // entry indices
    // Chords are gathered by staff and voice, so a chord of another voice lying between two beamed
    // chords in the table does not split their group.
    VoiceKey keyOf (std::size_t i) const { return { entries[i].chord->staffIndexId, entries[i].chord->cachedVoiceId }; }

    void settle (const Group& bar);
    void drawGroup (const Group& group);
    void drawBracket (const Group& list);
    // The number text laid out at origin into a new markup graphic of stamp; null without fonts.
    Stamp::Graphic* addNumber (Stamp& stamp, const graph::ChordToken& first, const graph::ChordToken& last, Vec2 origin);
    void addLine (Stamp& stamp, Vec2 from, Vec2 to, float thickness);
    // A stem of beamStemThickness at x from y1 to y2.
    void addStem (Stamp& stamp, double x, double y1, double y2);
    // A beam of vertical thickness beamThickness whose middle runs from (x1, y1) to (x2, y2).
    void addBeam (Stamp& stamp, double x1, double y1, double x2, double y2);

    const House& house;
    const FontSet* fonts;
    // May be null, in which case drawGroup records no spans.
    std::vector<DrawnSpan>* drawn;
    std::int32_t voiceLayout = 1;
    std::vector<Entry> entries;
    std::vector<std::size_t> columnEnds;
    // Keyed by the formatted text, so two tuplets that both read "3" share one outline.
    std::map<std::string, VectorPath> numberOutlines;
    VectorPath stemOutline;   // from (0, 0) to (0, 1)
    VectorPath beamOutline;   // from (0, 0) to (1, 0)
};

void BeamPass::weighStems()
{
    Group bar;
    std::size_t i = 0;
    // i runs on from column to column, so the inner loop visits each entry once although the ends
    // are totals and not counts.
    for (const std::size_t end : columnEnds)
    {
        bool endsBar = false;
        for (; i < end; ++i)
        {
            Entry& entry = entries[i];
            // Read before rests are skipped, so that a bar ending in a rest is still closed.
            endsBar = endsBar || entry.beforeBarline;
            if (entry.rest)
                continue;
            const graph::ChordToken& chord = *entry.chord;
            BeamChordLayout& c = entry.layout;
            c.beamDirection = finalStemDirection (chord);
            // settle moves weights in steps of 2. A start of 100 would take 50 such steps to reach
            // 0, so the voice layout prevails in practice; a start of 1 is turned round by a
            // single step, 1 - 2 = -1.
            if (voiceLayout == 2)
                c.stemWeight = chord.cachedVoiceId == 1 || chord.cachedVoiceId == 3 ? 100 : -100;
            else
                c.stemWeight = finalStemDirection (chord);
            bar.push_back (i);
        }
        // Settled once the whole column is in, so that every row's last chords of the bar
        // are weighed with the rest of their bar.
        if (endsBar)
        {
            settle (bar);
            bar.clear();
        }
    }
}

// Takes each pair of the bar's chords once and adjusts the weights of those that share a staff and
// overlap in time. Rests are absent, since weighStems leaves them out of the bar.
void BeamPass::settle (const Group& bar)
{
    for (std::size_t i = 0; i < bar.size(); ++i)
    {
        Entry& eo = entries[bar[i]];
        const graph::ChordToken& o = *eo.chord;
        for (std::size_t j = i + 1; j < bar.size(); ++j)
        {
            Entry& et = entries[bar[j]];
            const graph::ChordToken& t = *et.chord;
            if (o.staffIndexId != t.staffIndexId)
                continue;
            // Both comparisons are strict, so chords that merely touch do not count: 0 to 1 and 1
            // to 2 pass by each other, while 0 to 1 and 1/2 to 3/2 overlap.
            if (! (et.end > o.beat && eo.end > t.beat))
                continue;
            BeamChordLayout& lo = eo.layout;
            BeamChordLayout& lt = et.layout;
            const bool oBeamed = ! o.beams.isEmpty(), tBeamed = ! t.beams.isEmpty();
            // Weights shift for beamed chords only. Against an unbeamed chord the beamed one is
            // pushed away from that chord's stem: an unbeamed stem up takes 2 off, turning 1 into
            // -1. Two unbeamed chords keep their weights.
            if (oBeamed && tBeamed)
            {
                // The higher chord is pushed up and the lower one down. With equal middles the
                // comparison is false, so the chord that comes first in the bar is pushed down and
                // the other up.
                const bool oHigher = lo.middle > lt.middle;
                lo.stemWeight += oHigher ? 2 : -2;
                lt.stemWeight += oHigher ? -2 : 2;
            }
            else if (oBeamed)
                lo.stemWeight -= 2 * finalStemDirection (t);
            else if (tBeamed)
                lt.stemWeight -= 2 * finalStemDirection (o);
        }
    }
}

void BeamPass::drawBeamGroups()
{
    std::map<VoiceKey, Group> groups;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        Entry& entry = entries[i];
        // Cleared before drawGroup can set it: the mark is made on the first chord of a group
        // whose number stands at the beam, and drawTupletBrackets reads it there.
        entry.layout.tupletNumbered = false;
        Group& group = groups[keyOf (i)];
        group.push_back (i);
        // A bar line closes the group even when the codes say the beam goes on, so no beam drawn
        // here crosses one. A chord without beam codes closes its group as well.
        if (entry.beforeBarline || ! BeamCodes::continuesAfter (entry.chord->beams))
        {
            // A single chord has nothing to be joined to, so its group is dropped without a beam.
            if (group.size() >= 2)
                drawGroup (group);
            group.clear();
        }
    }
}

void BeamPass::drawGroup (const Group& group)
{
    const std::size_t n = group.size();
    std::int32_t sum = 0;
    for (const std::size_t i : group)
        sum += entries[i].layout.stemWeight;
    // A tie goes up: weights of 1 and -1 sum to 0, which gives stems up for the whole group.
    const bool up = sum >= 0;
    const double direction = up ? 1.0 : -1.0;

    double slopeSum = 0.0;
    int slopes = 0;
    const BeamChordLayout* previous = nullptr;
    for (const std::size_t i : group)
    {
        Entry& entry = entries[i];
        BeamChordLayout& c = entry.layout;
        // Replaces the chord's own direction with the group's; drawBracket later relies on it to
        // find the stem tips.
        c.beamDirection = up ? 1 : -1;
        c.stemX = double (entry.chord->engravingOffset) + (up ? house.beamAdjRight : house.beamAdjLeft);
        // A chord without notes has no tip. It stays out of the slope and the height and gets no
        // stem, but its beam codes still count.
        if (entry.extent.empty)
            continue;
        const double lowest = entry.extent.lowest + direction * house.beamAdjUp;
        const double highest = entry.extent.highest + direction * house.beamAdjUp;
        // The stem starts at the far note and its natural tip lies beamLength past the near one.
        // With beamAdjUp 0 and beamLength 3, notes at y 1 and 3 give base 1 and tip 6 when up,
        // base 3 and tip -2 when down.
        c.stemBase = up ? lowest : highest;
        c.naturalTip = up ? highest + house.beamLength : lowest - house.beamLength;
        // Chords at the same x have no slope between them; without this test the division would be
        // by zero.
        if (previous != nullptr && previous->islandX != c.islandX)
        {
            slopeSum += (c.naturalTip - previous->naturalTip) / (c.islandX - previous->islandX);
            ++slopes;
        }
        previous = &c;
    }
    if (previous == nullptr)
        return; // no chord of the group has notes: nothing to place the beam by

    const double maxSlope = house.beamMaxSlope;
    // The mean of the slopes between neighbouring tips, held to the house limit: tips at 4, 5 and
    // 5, one apart, give (1 + 0) / 2 = 0.5. Without any slope the beam is level. std::clamp needs
    // beamMaxSlope not to be negative.
    const double slope = std::clamp (slopes > 0 ? slopeSum / slopes : 0.0, -maxSlope, maxSlope);
    const double x0 = entries[group.front()].layout.islandX;

    bool first = true;
    double height = 0.0;
    int beams = 0;
    for (const std::size_t i : group)
    {
        const Entry& entry = entries[i];
        beams = std::max (beams, BeamCodes::beamCount (entry.chord->beams));
        if (entry.extent.empty)
            continue;
        const BeamChordLayout& c = entry.layout;
        // The tip with the slope taken out, that is, the height at x0 from which the line would
        // meet this tip. Keeping the outermost value lets no stem fall short of its natural
        // length. Tips of 6 at x0 and 5 four units on, with slope -0.5, give 6 and 7; from 7 the
        // line reaches 5 at the second chord.
        const double h = c.naturalTip - (c.islandX - x0) * slope;
        height = first ? h : (up ? std::max (height, h) : std::min (height, h));
        first = false;
    }
    // Further beams are stacked from the line towards the notes, so the line moves outward by one
    // beamDistance per beam to make room for them.
    height += direction * beams * house.beamDistance;
    const auto lineAt = [&] (double x) { return (x - x0) * slope + height; };

    const double stem = house.beamStemThickness;
    // For each beam level, the place in the group of the chord that opened it, or -1 while that
    // level is closed.
    std::array<int, 128> starts;
    starts.fill (-1);
    for (std::size_t k = 0; k < n; ++k)
    {
        Entry& entry = entries[group[k]];
        const graph::ChordToken& chord = *entry.chord;
        BeamChordLayout& m = entry.layout;
        Stamp& target = *entry.stamp;
        const bool isFirst = k == 0, isLast = k + 1 == n;

        // beamY and beamDrawn stay behind for drawBracket, which then measures this chord's stem
        // to the beam and not to a standard length.
        m.beamY = lineAt (m.islandX);
        m.beamDrawn = true;
        if (! entry.extent.empty)
            addStem (target, m.stemX, m.stemBase, m.beamY);

        for (const BeamCode code : chord.beams)
        {
            const int level = BeamCodes::level (code);
            const int kind = BeamCodes::kind (code);
            // The first chord opens whatever levels it has, even where its code says continue,
            // since the group holds no earlier chord to start from.
            if (isFirst || BeamCodes::step (code) == 1)
                starts[std::size_t (level)] = int (k);
            // A beam is drawn at the chord where its level closes: at step 3, at a hook, or at the
            // group's last chord. It lands in that chord's stamp, so the x values below are
            // relative to m's island.
            if (! (isLast || BeamCodes::step (code) == 3 || BeamCodes::isHook (code)))
                continue;

            const int s = starts[std::size_t (level)];
            double x1, x2;
            if (s >= 0 && std::size_t (s) != k)
            {
                const BeamChordLayout& start = entries[group[std::size_t (s)]].layout;
                // Moves the opening chord's stem into m's coordinates: islands at 10 and 14 put it
                // 4 to the left. Half a stem thickness at either end makes the beam flush with the
                // outer edges of the stems.
                x1 = (start.islandX - m.islandX) + start.stemX - stem / 2.0;
                x2 = m.stemX + stem / 2.0;
            }
            else
            {
                if (isFirst || kind == BeamCodes::hookForward)
                    x1 = m.stemX - stem / 2.0;
                else
                {
                    const BeamChordLayout& p = entries[group[k - 1]].layout;
                    // A stub reaches a third of the way to the neighbouring stem: with m's stem at
                    // 0 and the previous one at -6, x1 is -2.
                    x1 = (2.0 * m.stemX + p.stemX + p.islandX - m.islandX) / 3.0;
                }
                if (isLast || kind == BeamCodes::hookBackward)
                    x2 = m.stemX + stem / 2.0;
                else
                {
                    const BeamChordLayout& q = entries[group[k + 1]].layout;
                    // The same third towards the next stem: with that stem at 6 and m's at 0, x2
                    // is 2.
                    x2 = (2.0 * m.stemX + q.stemX + q.islandX - m.islandX) / 3.0;
                }
            }
            // Level 0 lies on the line itself, and further levels step towards the notes,
            // downwards for stems up and upwards for stems down.
            const double inward = -direction * level * house.beamDistance;
            // lineAt expects the system's x, so the island's x is added back. Taking both ends
            // from the same line keeps the levels parallel.
            const double y1 = lineAt (m.islandX + x1) + inward;
            const double y2 = lineAt (m.islandX + x2) + inward;
            addBeam (target, x1, y1, x2, y2);
            // Closes the level, so that a later code on it does not reach back to this beam's
            // start.
            starts[std::size_t (level)] = -1;
        }

        const graph::ChordToken& front = *entries[group.front()].chord;
        // A tuplet that covers exactly this group needs no bracket: its number goes at the beam.
        // Without fonts addNumber returns null, the mark stays unset and drawTupletBrackets treats
        // the tuplet as any other.
        if (isLast && front.startTuplet && chord.endTuplet)
        {
            // Halfway back to the first island and 1 further left, 2.5 outside the beam at that
            // midpoint: islands at 10 and 18 give x = -8 * 0.5 - 1 = -5.
            const Vec2 at (float ((x0 - m.islandX) * 0.5 - 1.0),
                           float ((m.islandX - x0) * slope * 0.5 + height + direction * 2.5));
            if (addNumber (target, front, chord, at) != nullptr)
                entries[group.front()].layout.tupletNumbered = true;
        }
    }

    if (drawn != nullptr)
    {
        // One span stands for the whole group, under the stamp, row and voice of its first chord.
        const Entry& front = entries[group.front()];
        DrawnSpan span;
        span.kind = DrawnSpan::Kind::beam;
        span.stamp = front.stamp;
        span.row = front.stamp->part;
        span.voice = front.chord->cachedVoiceId;
        span.up = up;
        span.slope = slope;
        span.chords = int (n);
        drawn->push_back (span);
    }
}

Stamp::Graphic* BeamPass::addNumber (Stamp& stamp, const graph::ChordToken& first, const graph::ChordToken& last,
                                     Vec2 origin)
{
    if (fonts == nullptr)
        return nullptr;
    char text[8];
    // The two halves come from different chords: a 3 on the first and a 2 on the last read "3/2",
    // and a 0 on the last leaves "3".
    formatTupletNumber (text, first.tupletNum1, last.tupletNum2);
    // Each distinct number is laid out once per system and placed by the item's transform.
    auto found = numberOutlines.find (text);
    if (found == numberOutlines.end())
    {
        found = numberOutlines.emplace (text, VectorPath()).first;
        addString (found->second, juce::String (text), *fonts, house.tupletFontSize, 0, 0, 0.0f, Vec2());
    }
    Stamp::Graphic& graphic = stamp.addMarkupGraphic();
    graphic = found->second;
    graphic.transform = Affine::translation (origin.x, origin.y);
    return &graphic;
}

void BeamPass::addLine (Stamp& stamp, Vec2 from, Vec2 to, float thickness)
{
    ThickLineSpec line;
    line.start = from;
    line.end = to;
    line.thickness = thickness;
    addThickLine (stamp.addMarkupGraphic(), line);
}

void BeamPass::addStem (Stamp& stamp, double x, double y1, double y2)
{
    Stamp::Graphic& graphic = stamp.addMarkupGraphic();
    graphic = stemOutline;
    // Sends (0, 0) to (x, y1) and (0, 1) to (x, y2). For a stem down y2 - y1 is negative, which
    // turns the outline over.
    graphic.transform = Affine (1.0f, 0.0f, 0.0f, float (y2 - y1), float (x), float (y1));
}

void BeamPass::addBeam (Stamp& stamp, double x1, double y1, double x2, double y2)
{
    Stamp::Graphic& graphic = stamp.addMarkupGraphic();
    graphic = beamOutline;
    // Sends (0, 0) to (x1, y1) and (1, 0) to (x2, y2). It shears the bar instead of rotating it,
    // so the ends stay upright and the vertical thickness is the same at any slope.
    graphic.transform = Affine (float (x2 - x1), float (y2 - y1), 0.0f, 1.0f, float (x1), float (y1));
}

void BeamPass::drawTupletBrackets()
{
    std::map<VoiceKey, Group> lists;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const graph::ChordToken& chord = *entries[i].chord;
        if (! chord.startTuplet && ! chord.endTuplet && lists.empty())
            continue; // nothing open anywhere: nothing to collect
        Group& list = lists[keyOf (i)];
        // Collects the voice's chords from the start of a tuplet to its end, both included; chords
        // outside a tuplet find the list empty and are left out.
        if (chord.startTuplet || ! list.empty())
            list.push_back (i);
        // An end without a start before it finds an empty list and is passed over.
        if (! chord.endTuplet || list.empty())
            continue;
        // Skipped when drawGroup has already put the number at the beam; the list is cleared
        // either way, ready for the voice's next tuplet.
        if (! entries[list.front()].layout.tupletNumbered)
            drawBracket (list);
        list.clear();
    }
}

void BeamPass::drawBracket (const Group& list)
{
    struct Reach
    {
        double low = 0.0, high = 0.0;
    };
    // The y of a note's stem tip: at the beam for a chord whose beam was drawn, else a
    // stem's height from the note.
    const auto tipOf = [this] (const Entry& entry, double p)
    {
        const BeamChordLayout& c = entry.layout;
        const double direction = c.beamDirection;
        if (! entry.chord->beams.isEmpty() && c.beamDrawn)
            return c.beamY + direction * 2.5;
        // Half of StemHeight and a further 2.5, on the side of the stem: with StemHeight 6, a note
        // at y 1 with its stem up gives 1 + 3 + 2.5 = 6.5.
        return p + direction * house.StemHeight * 0.5 + direction * 2.5;
    };
    const auto reachOf = [&] (const Entry& entry, Reach& reach)
    {
        if (entry.positions.empty())
            return false;
        bool first = true;
        for (const double p : entry.positions)
        {
            // Both the note and its stem tip count, so the reach covers the chord on the stem side
            // as well as on the other.
            const double tip = tipOf (entry, p);
            reach.low = first ? std::min (p, tip) : std::min ({ reach.low, p, tip });
            reach.high = first ? std::max (p, tip) : std::max ({ reach.high, p, tip });
            first = false;
        }
        return true;
    };

    const Entry& first = entries[list.front()];
    const Entry& last = entries[list.back()];
    Reach f, o;
    if (! reachOf (first, f) || ! reachOf (last, o))
        return; // a bracket end without notes has no place

    for (std::size_t i = 1; i + 1 < list.size(); ++i)
    {
        const Entry& between = entries[list[i]];
        const std::size_t count = between.positions.size();
        for (std::size_t k = 0; k < count; ++k)
        {
            const double p = between.positions[k], tip = tipOf (between, p);
            const double a = std::min (p, tip), b = std::max (p, tip);
            const double t = double (k) / double (std::max<std::size_t> (count - 1, 1));
            const double lowLine = f.low + t * (o.low - f.low);
            if (lowLine > a)
            {
                // Both ends move by the same amount, so the bracket clears the chord without
                // changing its slant: ends at 2 and 2 with a note reaching down to 1 both drop to
                // 1.
                f.low -= lowLine - a;
                o.low -= lowLine - a;
            }
            const double highLine = f.high + t * (o.high - f.high);
            if (b > highLine)
            {
                f.high += b - highLine;
                o.high += b - highLine;
            }
        }
    }

    const BeamChordLayout& lo = last.layout;
    // A last chord with a weight of 2 or more either way puts the bracket on its stem side.
    // Otherwise the bracket takes the side where the two ends reach less far from y 0: lows of -5
    // and -5 against highs of 3 and 3 give 10 > 6, so it goes above.
    const bool above = std::abs (lo.stemWeight) >= 2 ? lo.beamDirection >= 0 : -(f.low + o.low) > f.high + o.high;
    const double separation = house.tupletBracketSeparation;
    const double hookHeight = house.tupletBracketHeight;
    // The foot of each hook keeps tupletBracketSeparation from the chord's reach; the hook then
    // runs outward by tupletBracketHeight to y1h and y2h, where the long line lies.
    const double y1 = above ? f.high + separation : f.low - separation;
    const double y2 = above ? o.high + separation : o.low - separation;
    const double y1h = above ? y1 + hookHeight : y1 - hookHeight;
    const double y2h = above ? y2 + hookHeight : y2 - hookHeight;

    Stamp& target = *last.stamp;
    // The bracket is drawn in the last chord's stamp, so its left end is a distance back from
    // there: islands at 10 and 18 give -8.
    const double xf = first.layout.islandX - lo.islandX;
    const double xo = house.beamAdjRight;
    const double mid = (xo + xf) / 2.0;

    double halfGap = house.tupletBracketHSeparation;
    const Vec2 numberAt (float (mid - 0.75), float ((y1h + y2h) / 2.0 - 0.5));
    // The gap in the line grows with the number: a separation of 0.5 and a width of 2 give half a
    // gap of 1.5. Without a number the separation stands alone.
    if (const Stamp::Graphic* number = addNumber (target, *first.chord, *last.chord, numberAt))
        halfGap += number->bounds().isEmpty() ? 0.0 : number->bounds().width() / 2.0;   // width of the outline
    // The gap never reaches past the hooks.
    halfGap = std::min (halfGap, std::abs (xo - xf) / 2.0);

    // The height of the long line at x, so that both sides of the gap lie on one slant. Ends at
    // the same x would divide by zero and take the left height.
    const auto lineY = [&] (double x) { return xo == xf ? y1h : y1h + (x - xf) * (y2h - y1h) / (xo - xf); };
    const float thickness = house.tupletBracketThickness;
    const double gapLeft = mid - halfGap, gapRight = mid + halfGap;
    // Four strokes: the left hook, the line up to the gap, the line after it, and the right hook.
    addLine (target, Vec2 (float (xf), float (y1)), Vec2 (float (xf), float (y1h)), thickness);
    addLine (target, Vec2 (float (xf), float (y1h)), Vec2 (float (gapLeft), float (lineY (gapLeft))), thickness);
    addLine (target, Vec2 (float (gapRight), float (lineY (gapRight))), Vec2 (float (xo), float (y2h)), thickness);
    addLine (target, Vec2 (float (xo), float (y2)), Vec2 (float (xo), float (y2h)), thickness);
}
} // namespace

void Piece::engraveBeamsAndTuplets (std::vector<Column>& columns)
{
    // Has to come before the pass is built, as its constructor dereferences the house.
    if (music == nullptr || house == nullptr)
        return;
    // The pass holds plain pointers to chords and stamps, so neither the graph nor the columns may
    // lose any of them while it lives; it ends with this call.
    BeamPass pass (*this, columns);
    pass.weighStems();
    pass.drawBeamGroups();
    pass.drawTupletBrackets();
}
} // namespace modern
