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
#include <unordered_map>
#include <utility>

namespace modern
{
namespace BeamCodes
{
bool continuesAfter (const prim::Array<BeamCode>& codes) noexcept
{
    for (const BeamCode code : codes)
        if (step (code) == 1 || step (code) == 2)
            return true;
    return false;
}

int beamCount (const prim::Array<BeamCode>& codes) noexcept
{
    int count = 0;
    for (const BeamCode code : codes)
        count = std::max (count, level (code) + 1);
    return count;
}
} // namespace BeamCodes

ChordExtent ChordExtent::of (const graph::ChordToken& chord)
{
    ChordExtent extent;
    for (const graph::NoteNode* note : chord.noteNodes())
    {
        const double y = note->staffPosition() / 2.0;
        extent.lowest = extent.empty ? y : std::min (extent.lowest, y);
        extent.highest = extent.empty ? y : std::max (extent.highest, y);
        extent.empty = false;
    }
    return extent;
}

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
    const auto& table = music.stemDirectionByVoiceIndex;
    if (voice < 0 || voice >= table.size())
        return 0;
    return table.getUnchecked (voice);
}

namespace
{
// One row of one column: the island, its stamp, its chord tokens and its x in the system.
struct RowVisit
{
    graph::Island* island = nullptr;
    Stamp* stamp = nullptr;
    std::vector<graph::ChordToken*> chords;
    double x = 0.0;
    bool beforeBarline = false; // the island's next island holds a bar line
};

using ColumnVisit = std::vector<RowVisit>;

std::vector<ColumnVisit> visitColumns (const std::vector<Column>& columns)
{
    std::vector<ColumnVisit> visits;
    visits.reserve (columns.size());
    for (const Column& column : columns)
    {
        ColumnVisit& rows = visits.emplace_back();
        for (int row = 0; row < column.rowCount(); ++row)
        {
            Stamp* s = column.stampAt (row);
            graph::Island* island = owningIsland (s);
            if (island == nullptr)
                continue;
            RowVisit visit;
            visit.island = island;
            visit.stamp = s;
            island->findAll (visit.chords, graph::TokenLink, graph::forward, false);
            visit.x = s->transform.apply (Vec2()).x;
            graph::Island* next = nullptr;
            graph::BarlineToken* barline = nullptr;
            visit.beforeBarline = island->findFirst (next, graph::PartWiseLink, graph::forward)
                                  && next->findFirst (barline, graph::TokenLink, graph::forward);
            rows.push_back (std::move (visit));
        }
    }
    return visits;
}

// A chord token whose notes are all rests; a token without notes takes no part either.
bool isRestChord (const graph::ChordToken& chord)
{
    for (const graph::NoteNode* note : chord.noteNodes())
        if (! note->isRest())
            return false;
    return true;
}

std::int32_t finalStemDirection (const graph::ChordToken& chord) noexcept
{
    return chord.workField2 < 0 ? -1 : 1;
}

struct Entry
{
    BeamChordLayout layout;
    Stamp* stamp = nullptr;
};

// The pass over one system: the per-chord table and the three phases.
class BeamPass
{
public:
    BeamPass (const Piece& piece, std::vector<ColumnVisit> columnVisits)
        : house (*piece.house), fonts (piece.fontCollection), visits (std::move (columnVisits)),
          drawn (piece.drawnSpans)
    {
        auto* music = dynamic_cast<const menc::Music*> (piece.music.get());
        voiceLayout = music != nullptr ? music->beamStyle : 1;
    }

    void weighStems();
    void drawBeamGroups();
    void drawTupletBrackets();

private:
    using VoiceKey = std::pair<std::int32_t, std::int32_t>;
    static VoiceKey keyOf (const graph::ChordToken& chord) { return { chord.staffIndexId, chord.cachedVoiceId }; }

    void settle (const std::vector<graph::ChordToken*>& bar);
    void drawGroup (const std::vector<graph::ChordToken*>& group);
    void drawBracket (const std::vector<graph::ChordToken*>& list);
    // The number text laid out at origin into a new markup graphic of stamp; null without fonts.
    Stamp::Graphic* addNumber (Stamp& stamp, const graph::ChordToken& first, const graph::ChordToken& last, Vec2 origin);
    void addLine (Stamp& stamp, Vec2 from, Vec2 to, float thickness);

    const House& house;
    const FontSet* fonts;
    std::vector<ColumnVisit> visits;
    std::vector<DrawnSpan>* drawn;
    std::int32_t voiceLayout = 1;
    std::unordered_map<const graph::ChordToken*, Entry> table;
};

void BeamPass::weighStems()
{
    std::vector<graph::ChordToken*> bar;
    for (const ColumnVisit& column : visits)
    {
        bool endsBar = false;
        for (const RowVisit& row : column)
        {
            for (graph::ChordToken* chord : row.chords)
            {
                if (isRestChord (*chord))
                    continue;
                BeamChordLayout& c = table[chord].layout;
                int highest = 0, lowest = 0;
                c.middle = chord->middlePosition (highest, lowest, true);
                c.beamDirection = finalStemDirection (*chord);
                if (voiceLayout == 2)
                    c.stemWeight = chord->cachedVoiceId == 1 || chord->cachedVoiceId == 3 ? 100 : -100;
                else
                    c.stemWeight = finalStemDirection (*chord);
                bar.push_back (chord);
            }
            endsBar = endsBar || row.beforeBarline;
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

void BeamPass::settle (const std::vector<graph::ChordToken*>& bar)
{
    for (std::size_t i = 0; i < bar.size(); ++i)
        for (std::size_t j = i + 1; j < bar.size(); ++j)
        {
            graph::ChordToken& o = *bar[i];
            graph::ChordToken& t = *bar[j];
            if (o.staffIndexId != t.staffIndexId)
                continue;
            if (! (t.beat + t.duration > o.beat && o.beat + o.duration > t.beat))
                continue;
            BeamChordLayout& lo = table[&o].layout;
            BeamChordLayout& lt = table[&t].layout;
            const bool oBeamed = ! o.beams.isEmpty(), tBeamed = ! t.beams.isEmpty();
            if (oBeamed && tBeamed)
            {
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

void BeamPass::drawBeamGroups()
{
    std::map<VoiceKey, std::vector<graph::ChordToken*>> groups;
    for (const ColumnVisit& column : visits)
        for (const RowVisit& row : column)
            for (graph::ChordToken* chord : row.chords)
            {
                Entry& entry = table[chord];
                entry.layout.tupletNumbered = false;
                entry.layout.islandX = row.x;
                entry.stamp = row.stamp;
                auto& group = groups[keyOf (*chord)];
                group.push_back (chord);
                if (row.beforeBarline || ! BeamCodes::continuesAfter (chord->beams))
                {
                    if (group.size() >= 2)
                        drawGroup (group);
                    group.clear();
                }
            }
}

void BeamPass::drawGroup (const std::vector<graph::ChordToken*>& group)
{
    const std::size_t n = group.size();
    std::int32_t sum = 0;
    for (const graph::ChordToken* chord : group)
        sum += table[chord].layout.stemWeight;
    const bool up = sum >= 0;
    const double direction = up ? 1.0 : -1.0;

    std::vector<Entry*> entries;
    std::vector<bool> hasNotes;
    double slopeSum = 0.0;
    int slopes = 0;
    const BeamChordLayout* previous = nullptr;
    for (const graph::ChordToken* chord : group)
    {
        Entry& entry = table[chord];
        BeamChordLayout& c = entry.layout;
        c.beamDirection = up ? 1 : -1;
        c.stemX = double (chord->engravingOffset) + (up ? house.beamAdjRight : house.beamAdjLeft);
        entries.push_back (&entry);

        const ChordExtent extent = ChordExtent::of (*chord);
        hasNotes.push_back (! extent.empty);
        if (extent.empty)
            continue;
        const double lowest = extent.lowest + direction * house.beamAdjUp;
        const double highest = extent.highest + direction * house.beamAdjUp;
        c.stemBase = up ? lowest : highest;
        c.naturalTip = up ? highest + house.beamLength : lowest - house.beamLength;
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
    const double slope = std::clamp (slopes > 0 ? slopeSum / slopes : 0.0, -maxSlope, maxSlope);
    const double x0 = entries.front()->layout.islandX;

    bool first = true;
    double height = 0.0;
    int beams = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        beams = std::max (beams, BeamCodes::beamCount (group[i]->beams));
        if (! hasNotes[i])
            continue;
        const BeamChordLayout& c = entries[i]->layout;
        const double h = c.naturalTip - (c.islandX - x0) * slope;
        height = first ? h : (up ? std::max (height, h) : std::min (height, h));
        first = false;
    }
    height += direction * beams * house.beamDistance;
    const auto lineAt = [&] (double x) { return (x - x0) * slope + height; };

    const double stem = house.beamStemThickness;
    std::array<int, 128> starts;
    starts.fill (-1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const graph::ChordToken& chord = *group[i];
        BeamChordLayout& m = entries[i]->layout;
        Stamp& target = *entries[i]->stamp;
        const bool isFirst = i == 0, isLast = i + 1 == n;

        m.beamY = lineAt (m.islandX);
        m.beamDrawn = true;
        if (hasNotes[i])
            addLine (target, Vec2 (float (m.stemX), float (m.beamY)), Vec2 (float (m.stemX), float (m.stemBase)),
                     float (stem));

        for (const BeamCode code : chord.beams)
        {
            const int level = BeamCodes::level (code);
            const int kind = BeamCodes::kind (code);
            if (isFirst || BeamCodes::step (code) == 1)
                starts[std::size_t (level)] = int (i);
            if (! (isLast || BeamCodes::step (code) == 3 || BeamCodes::isHook (code)))
                continue;

            const int s = starts[std::size_t (level)];
            double x1, x2;
            if (s >= 0 && std::size_t (s) != i)
            {
                const BeamChordLayout& start = entries[std::size_t (s)]->layout;
                x1 = (start.islandX - m.islandX) + start.stemX - stem / 2.0;
                x2 = m.stemX + stem / 2.0;
            }
            else
            {
                if (isFirst || kind == BeamCodes::hookForward)
                    x1 = m.stemX - stem / 2.0;
                else
                {
                    const BeamChordLayout& p = entries[i - 1]->layout;
                    x1 = (2.0 * m.stemX + p.stemX + p.islandX - m.islandX) / 3.0;
                }
                if (isLast || kind == BeamCodes::hookBackward)
                    x2 = m.stemX + stem / 2.0;
                else
                {
                    const BeamChordLayout& q = entries[i + 1]->layout;
                    x2 = (2.0 * m.stemX + q.stemX + q.islandX - m.islandX) / 3.0;
                }
            }
            const double inward = -direction * level * house.beamDistance;
            const double y1 = lineAt (m.islandX + x1) + inward;
            const double y2 = lineAt (m.islandX + x2) + inward;
            addSlantedBar (target.addMarkupGraphic(), float (x1), float (y1), float (x2), float (y2),
                           house.beamThickness);
            starts[std::size_t (level)] = -1;
        }

        const graph::ChordToken& front = *group.front();
        if (isLast && front.startTuplet && chord.endTuplet)
        {
            const Vec2 at (float ((x0 - m.islandX) * 0.5 - 1.0),
                           float ((m.islandX - x0) * slope * 0.5 + height + direction * 2.5));
            if (addNumber (target, front, chord, at) != nullptr)
                entries.front()->layout.tupletNumbered = true;
        }
    }

    if (drawn != nullptr)
    {
        DrawnSpan span;
        span.kind = DrawnSpan::Kind::beam;
        span.stamp = entries.front()->stamp;
        span.row = span.stamp->part;
        span.voice = group.front()->cachedVoiceId;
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
    formatTupletNumber (text, first.tupletNum1, last.tupletNum2);
    Stamp::Graphic& graphic = stamp.addMarkupGraphic();
    addString (graphic, juce::String (text), *fonts, house.tupletFontSize, 0, 0, 0.0f, origin);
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

void BeamPass::drawTupletBrackets()
{
    std::map<VoiceKey, std::vector<graph::ChordToken*>> lists;
    for (const ColumnVisit& column : visits)
        for (const RowVisit& row : column)
            for (graph::ChordToken* chord : row.chords)
            {
                auto& list = lists[keyOf (*chord)];
                if (chord->startTuplet || ! list.empty())
                    list.push_back (chord);
                if (! chord->endTuplet || list.empty())
                    continue;
                if (! table[list.front()].layout.tupletNumbered)
                    drawBracket (list);
                list.clear();
            }
}

void BeamPass::drawBracket (const std::vector<graph::ChordToken*>& list)
{
    struct Reach
    {
        double low = 0.0, high = 0.0;
    };
    // The notes of a chord with their stem tips: a beamed chord's tip lies at its beam.
    const auto spans = [this] (const graph::ChordToken& chord, std::vector<std::pair<double, double>>& out)
    {
        const BeamChordLayout& c = table[&chord].layout;
        const double direction = c.beamDirection;
        out.clear();
        for (const graph::NoteNode* note : chord.noteNodes())
        {
            const double p = note->staffPosition() / 2.0;
            const double tip = ! chord.beams.isEmpty() && c.beamDrawn
                                   ? c.beamY + direction * 2.5
                                   : p + direction * house.StemHeight * 0.5 + direction * 2.5;
            out.emplace_back (p, tip);
        }
    };
    const auto reachOf = [&] (const graph::ChordToken& chord, Reach& reach)
    {
        std::vector<std::pair<double, double>> notes;
        spans (chord, notes);
        if (notes.empty())
            return false;
        reach.low = std::min (notes.front().first, notes.front().second);
        reach.high = std::max (notes.front().first, notes.front().second);
        for (const auto& [p, tip] : notes)
        {
            reach.low = std::min ({ reach.low, p, tip });
            reach.high = std::max ({ reach.high, p, tip });
        }
        return true;
    };

    const graph::ChordToken& first = *list.front();
    const graph::ChordToken& last = *list.back();
    Reach f, o;
    if (! reachOf (first, f) || ! reachOf (last, o))
        return; // a bracket end without notes has no place

    std::vector<std::pair<double, double>> notes;
    for (std::size_t i = 1; i + 1 < list.size(); ++i)
    {
        spans (*list[i], notes);
        const std::size_t count = notes.size();
        for (std::size_t k = 0; k < count; ++k)
        {
            const double a = std::min (notes[k].first, notes[k].second);
            const double b = std::max (notes[k].first, notes[k].second);
            const double t = double (k) / double (std::max<std::size_t> (count - 1, 1));
            const double lowLine = f.low + t * (o.low - f.low);
            if (lowLine > a)
            {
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

    const BeamChordLayout& lo = table[&last].layout;
    const bool above = std::abs (lo.stemWeight) >= 2 ? lo.beamDirection >= 0 : -(f.low + o.low) > f.high + o.high;
    const double separation = house.tupletBracketSeparation;
    const double hookHeight = house.tupletBracketHeight;
    const double y1 = above ? f.high + separation : f.low - separation;
    const double y2 = above ? o.high + separation : o.low - separation;
    const double y1h = above ? y1 + hookHeight : y1 - hookHeight;
    const double y2h = above ? y2 + hookHeight : y2 - hookHeight;

    Stamp& target = *table[&last].stamp;
    const double xf = table[&first].layout.islandX - lo.islandX;
    const double xo = house.beamAdjRight;
    const double mid = (xo + xf) / 2.0;

    double halfGap = house.tupletBracketHSeparation;
    if (const Stamp::Graphic* number = addNumber (target, first, last, Vec2 (float (mid - 0.75), float ((y1h + y2h) / 2.0 - 0.5))))
        halfGap += number->bounds().isEmpty() ? 0.0 : number->bounds().width() / 2.0;
    // The gap never reaches past the hooks.
    halfGap = std::min (halfGap, std::abs (xo - xf) / 2.0);

    const auto lineY = [&] (double x) { return xo == xf ? y1h : y1h + (x - xf) * (y2h - y1h) / (xo - xf); };
    const float thickness = house.tupletBracketThickness;
    const double gapLeft = mid - halfGap, gapRight = mid + halfGap;
    addLine (target, Vec2 (float (xf), float (y1)), Vec2 (float (xf), float (y1h)), thickness);
    addLine (target, Vec2 (float (xf), float (y1h)), Vec2 (float (gapLeft), float (lineY (gapLeft))), thickness);
    addLine (target, Vec2 (float (gapRight), float (lineY (gapRight))), Vec2 (float (xo), float (y2h)), thickness);
    addLine (target, Vec2 (float (xo), float (y2)), Vec2 (float (xo), float (y2h)), thickness);
}
} // namespace

void Piece::engraveBeamsAndTuplets (std::vector<Column>& columns)
{
    if (music == nullptr || house == nullptr)
        return;
    BeamPass pass (*this, visitColumns (columns));
    pass.weighStems();
    pass.drawBeamGroups();
    pass.drawTupletBrackets();
}
} // namespace modern
