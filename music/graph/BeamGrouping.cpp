#include "music/graph/BeamGrouping.h"

#include "music/Meter.h"
#include "music/graph/MusicGraph.h"

#include <deque>
#include <map>
#include <vector>

namespace graph
{
namespace
{
bool isWhole (Ratio r)
{
    return ! r.isEmpty() && r.denominator() == 1;
}

// A chord of zero or empty duration counts as not shorter than any length.
bool shorterThan (Ratio duration, Ratio length)
{
    return ! duration.isEmpty() && duration > Ratio (0) && duration < length;
}

bool isRestChord (const ChordToken& chord)
{
    // The notes of noteNodes, read straight from the list.
    for (const Link* link : chord.links)
        if (Node* neighbour = Link::follow (&chord, link, NoteLink, forward))
            if (const NoteNode* note = nodeAs<NoteNode> (neighbour); note != nullptr && ! note->isRest())
                return false;
    return true;
}

bool startsTuplet (const ChordToken& chord)
{
    return chord.startTuplet && chord.tupletNum1 != 0 && chord.tupletNum2a != 0;
}

Ratio subBeat (const BeamRun& run, Ratio beat)
{
    return beat / (run.compound ? 3 : 2);
}

ChordSpan part (ChordSpan group, std::size_t from, std::size_t to)
{
    return group.subspan (from, to - from);
}
} // namespace

int chordTokenBeamCount (const ChordToken& chord)
{
    Ratio d = chord.duration;
    if (chord.tupletNum1 != 0 && chord.tupletNum2a != 0)
        d = d * chord.tupletNum1 / chord.tupletNum2a;
    const int count = beamCountOfDuration (d);
    // A rest has none: its notes are only looked at when the length would give beams.
    return count > 0 && isRestChord (chord) ? 0 : count;
}

void initialBeamFlags (const BeamRun& run, ChordSpan group)
{
    std::vector<int> counts;
    counts.reserve (group.size());
    for (const ChordToken* chord : group)
        counts.push_back (chordTokenBeamCount (*chord));
    run.diagnosticSteps += group.size();
    for (std::size_t i = 0; i < group.size(); ++i)
    {
        const int p = i > 0 ? counts[i - 1] : 0;
        const int n = i + 1 < group.size() ? counts[i + 1] : 0;
        // Sized once: a chord that keeps its count from the last run keeps its block (no
        // allocation per level and run).
        auto* beams = run.beamsOf (*group[i]).resize (counts[i]);
        if (beams == nullptr)
        {
            run.beamsOf (*group[i]).clear();
            continue;
        }
        for (int level = 0; level < counts[i]; ++level)
            beams[level] = BeamCode (3 + (level < p ? BeamBits::joinsPrevious : 0) + (level < n ? BeamBits::joinsNext : 0));
    }
}

void cutBeams (const BeamRun& run, ChordSpan group, std::size_t i, Ratio r, bool forced)
{
    const int k = (r.isEmpty() || r == 0) ? 0 : beamCountOfDuration (r);
    const auto isLoneHook = [] (int e)
    {
        return (e & (BeamBits::joinsNext | BeamBits::joinsPrevious)) == 0
               && (e & BeamBits::mayExtendRight) != 0 && (e & BeamBits::mayExtendLeft) != 0;
    };
    const auto cut = [&] (ChordToken& chord, int keep)
    {
        auto& beams = run.beamsOf (chord);
        for (int level = k; level < beams.size(); ++level)
        {
            const int e = beams[level];
            const bool isCut = (level == k && k > 0) ? isLoneHook (e) : (forced || isLoneHook (e));
            if (isCut)
                beams[level] = BeamCode (e & keep);
        }
    };
    ++run.diagnosticSteps;
    if (i > 0 && i - 1 < group.size())
        cut (*group[i - 1], BeamBits::mayExtendLeft | BeamBits::joinsPrevious);
    if (i < group.size())
        cut (*group[i], BeamBits::mayExtendRight | BeamBits::joinsNext);
}

bool canBeamWhole (Ratio U, ChordSpan group, const BeamRun* run)
{
    if (run != nullptr)
        run->diagnosticSteps += group.size();
    if (group.empty())
        return true;
    const Ratio d0 = group.front()->duration;
    const std::size_t c = group.size();
    if (! (d0 > U / 4))
        return false;
    bool allEqual = true;
    for (const ChordToken* chord : group)
        allEqual = allEqual && chord->duration == d0;
    if (c <= 4 && allEqual)
        return true;
    if (d0 != U / 2 || c <= 2)
        return false;
    if (group.back()->duration != d0)
        return false;
    for (std::size_t i = 1; i + 1 < c; ++i)
        if (group[i]->duration != U)
            return false;
    return true;
}

void subdivideBeams (const BeamRun& run, Ratio B, Ratio S, Ratio origin, ChordSpan group, bool tuplet)
{
    if (group.empty() || B.isEmpty() || ! (B > Ratio (0)))
        return;
    bool allShorter = true, anyShorter = false;
    run.diagnosticSteps += 2 * group.size();
    for (const ChordToken* chord : group)
    {
        const bool shorter = shorterThan (chord->duration, B);
        allShorter = allShorter && shorter;
        anyShorter = anyShorter || shorter;
    }
    const bool allShort = ! tuplet && group.size() >= 8 && allShorter;

    std::size_t p = 0;
    for (std::size_t g = 1; g < group.size(); ++g)
        if (isWhole ((group[g]->beat - origin) / B))
        {
            cutBeams (run, group, g, Ratio (0), allShort);
            if (anyShorter)
                subdivideBeams (run, S, S / 2, Ratio (0), part (group, p, g), tuplet);
            p = g;
        }
    if (anyShorter)
        subdivideBeams (run, S, S / 2, origin, part (group, p, group.size()), tuplet);
}

void splitBeamGroup (const BeamRun& run, Ratio L, Ratio U, ChordSpan group)
{
    if (group.empty())
        return;
    const Ratio q = L / U;
    if (q.isEmpty())
        return;
    const std::size_t n = group.size();
    run.diagnosticSteps += n;

    if (q.denominator() != 1)
    {
        const std::int64_t num = q.numerator(), den = q.denominator();
        for (const std::int64_t x : { num / (2 * den) + 1, num / (2 * den), num / den })
            for (std::size_t i = 1; i < n; ++i)
                if (group[i]->beat == Ratio (x, 1))
                {
                    cutBeams (run, group, i, Ratio (0), true);
                    splitBeamGroup (run, U * Ratio (x, 1), U, part (group, 0, i));
                    subdivideBeams (run, U, subBeat (run, U), group[i]->beat, part (group, i, n), false);
                    return;
                }
        subdivideBeams (run, U, subBeat (run, U), Ratio (0), group, false);
        return;
    }

    if (run.wholeGroups && canBeamWhole (U, group, &run))
    {
        subdivideBeams (run, U / (run.compound ? 3 : 2), U / (run.compound ? 6 : 4), Ratio (0), group, false);
        return;
    }

    const std::int64_t beats = q.numerator();
    if (run.wholeGroups && beats > 3 && (beats & (beats - 1)) == 0)
    {
        const Ratio half = L / 2;
        for (std::size_t i = 0; i < n; ++i)
            if (group[i]->beat == half)
            {
                cutBeams (run, group, i, Ratio (0), true);
                splitBeamGroup (run, group[i]->beat, U, part (group, 0, i));
                splitBeamGroup (run, L - group[i]->beat, U, part (group, i, n));
                return;
            }
    }

    std::size_t s = 0;
    for (std::size_t g = 0; g < n;)
    {
        ChordToken& chord = *group[g];
        if (startsTuplet (chord))
        {
            cutBeams (run, group, g, Ratio (0), true);
            subdivideBeams (run, U, subBeat (run, U), group[s]->beat, part (group, s, g), false);
            Ratio sum (0);
            std::size_t e = g;
            for (; e < n; ++e)
            {
                sum = sum + group[e]->duration;
                if (group[e]->endTuplet)
                    break;
            }
            s = std::min (e + 1, n);
            cutBeams (run, group, s, Ratio (0), true);
            const Ratio T = sum / chord.tupletNum1;
            subdivideBeams (run, T, T / 2, chord.beat, part (group, g, s), true);
            g = s;
            continue;
        }
        if (g != s && isWhole (chord.beat / U))
        {
            cutBeams (run, group, g, Ratio (0), true);
            subdivideBeams (run, U, subBeat (run, U), group[s]->beat, part (group, s, g), false);
            s = g;
        }
        ++g;
    }
    if (s < n)
        subdivideBeams (run, U, subBeat (run, U), group[s]->beat, part (group, s, n), false);
}

void finishBeams (const BeamRun& run, ChordSpan group)
{
    run.diagnosticSteps += group.size();
    for (ChordToken* chord : group)
    {
        auto& beams = run.beamsOf (*chord);
        bool running = true, seen = false;
        int direction = 0;
        for (int level = 0; level < beams.size(); ++level)
        {
            const int e = beams[level];
            const bool next = (e & BeamBits::joinsNext) != 0, previous = (e & BeamBits::joinsPrevious) != 0;
            const bool right = (e & BeamBits::mayExtendRight) != 0, left = (e & BeamBits::mayExtendLeft) != 0;
            int kind = 0;
            if (running && next && previous)
            {
                kind = Beam::continues;
                seen = true;
                direction = 0;
            }
            else if (running && previous)
            {
                kind = Beam::end;
                seen = true;
                direction = -1;
            }
            else if (running && next)
            {
                kind = Beam::begin;
                seen = true;
                direction = 1;
            }
            else if (seen && right && left)
            {
                kind = direction == -1 ? Beam::partialBackward : Beam::partialForward;
                running = false;
            }
            else if (seen && left)
            {
                kind = direction > 0 ? Beam::partialForward : Beam::partialBackward;
                running = false;
            }
            else if (seen && right)
            {
                kind = direction < 0 ? Beam::partialBackward : Beam::partialForward;
                running = false;
            }
            else
            {
                beams.clear();
                break;
            }
            beams[level] = BeamCode ((level + 128) * 256 + kind);
        }
    }
}

//==============================================================================
namespace
{
// Beams the chords of one voice in one measure under meter; a meter outside the table (or
// none) leaves them as they are.
void beamMeasure (BeamRun& run, MeterKindCode meter, ChordSpan group)
{
    const Ratio length = meterMeasureDuration (meter), beat = meterBeatDuration (meter);
    if (group.empty() || length.isEmpty() || beat.isEmpty() || ! (beat > Ratio (0)))
        return;
    run.compound = isCompoundMeter (meter);
    initialBeamFlags (run, group);
    cutBeams (run, group, 0, Ratio (0), true);
    cutBeams (run, group, group.size(), Ratio (0), true);
    splitBeamGroup (run, length, beat, group);
    finishBeams (run, group);
}

// Asks for the memory of a node that is about to be read: the lines its fields take.
void prefetchBytes (const void* node, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (node);
    for (std::size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch (bytes + offset);
}

// The neighbours of node over label forwards, whatever their class.
template <class Visit>
void forEachForward (const Node* node, std::int32_t label, Visit&& visit)
{
    for (const Link* link : node->links)
        if (Node* neighbour = Link::follow (node, link, label, forward))
            visit (neighbour);
}

// Where the walk along one staff row stands. The walk follows the row's chain of islands in
// steps that each read memory asked for a turn of the rows before: one turn takes the island
// the chain has reached (asked for when it was reached) and asks for its links; the next reads
// the links, asks for the tokens, and reaches the next island over PartWiseLink. An island
// the chain has passed waits in a short window while its chords' links, then their notes and
// beams, are asked for, and is worked on three turns after it entered. So each row waits for
// memory only while the other rows work, and the islands are worked on in row order as
// before.
struct RowWalk
{
    // The node the chain has reached, null once the row has ended; until the turn after it
    // was reached (when it is at hand) it is not known to be an island. The row's first
    // island is known.
    Node* reached = nullptr;
    Island* island = nullptr; // reached, once known to be an island whose links are asked for
    // The neighbours over PartWiseLink of the island passed last, in link order: the first
    // that is an island comes next (as findFirst); the first of them is reached at once.
    std::vector<Node*> rightCandidates;
    VisitedNodes islands;

    // The islands passed and not yet worked on, the oldest first, with the turns since each
    // entered.
    static constexpr int windowSize = 4;
    Island* window[windowSize] {};
    int age[windowSize] {};
    int windowCount = 0;

    std::map<std::int32_t, std::vector<ChordToken*>> groups;
    bool hasMeter = false;
    MeterKindCode meter = MeterKind::none;
    std::vector<std::vector<ChordToken*>> waiting;

    // Turns the row sits out at the start: the rows start one after another, so that the
    // islands they work on (one every two turns of each) spread over the turns.
    int delay = 0;

    bool isDone() const noexcept { return reached == nullptr && windowCount == 0; }

    void start (Island* first)
    {
        islands.firstVisit (first);
        reach (first);
    }

    void reach (Node* node)
    {
        reached = node;
        island = nullptr;
        if (node != nullptr)
            prefetchBytes (node, sizeof (Island));
    }

    // The node reached is at hand: the island it is or, when it is none (only in a damaged
    // graph), the next candidate that is one; null when that island was visited.
    Island* confirmReached()
    {
        Island* found = nodeAs<Island> (reached);
        for (std::size_t next = 1; found == nullptr && next < rightCandidates.size(); ++next)
            found = nodeAs<Island> (rightCandidates[next]);
        return found != nullptr && islands.firstVisit (found) ? found : nullptr;
    }

    // One step of the chain and of the window; answers the island to work on now, if any.
    Island* turn()
    {
        if (delay > 0)
        {
            --delay;
            return nullptr;
        }
        if (reached != nullptr && island == nullptr)
        {
            Island* confirmed = rightCandidates.empty() ? static_cast<Island*> (reached) : confirmReached();
            reach (confirmed);
            if (confirmed != nullptr)
            {
                for (const Link* link : confirmed->links)
                    __builtin_prefetch (link);
                island = confirmed;
            }
        }
        else if (island != nullptr && windowCount < windowSize)
        {
            rightCandidates.clear();
            for (const Link* link : island->links)
            {
                if (Node* right = Link::follow (island, link, PartWiseLink, forward))
                    rightCandidates.push_back (right);
                if (Node* token = Link::follow (island, link, TokenLink, forward))
                    prefetchBytes (token, sizeof (ChordToken));
            }
            window[windowCount] = island;
            age[windowCount++] = 0;
            reach (rightCandidates.empty() ? nullptr : rightCandidates.front());
        }

        Island* ready = nullptr;
        for (int i = 0; i < windowCount; ++i)
        {
            const auto eachChord = [passed = window[i]] (auto&& visit)
            {
                forEachForward (passed, TokenLink, [&] (Node* token)
                {
                    if (auto* chord = nodeAs<ChordToken> (token))
                        visit (*chord);
                });
            };
            if (i == 0 && (age[i] >= 3 || reached == nullptr))
                ready = window[i]; // the oldest waits no longer once the row has ended
            else if (age[i] == 1)
                eachChord ([] (ChordToken& chord)
                {
                    for (const Link* link : chord.links)
                        __builtin_prefetch (link);
                });
            else if (age[i] == 2)
                eachChord ([] (ChordToken& chord)
                {
                    __builtin_prefetch (chord.beams.data());
                    __builtin_prefetch (chord.workBeams.data());
                    forEachForward (&chord, NoteLink, [] (Node* note) { prefetchBytes (note, sizeof (NoteNode)); });
                });
            ++age[i];
        }
        if (ready != nullptr)
        {
            for (int i = 1; i < windowCount; ++i)
            {
                window[i - 1] = window[i];
                age[i - 1] = age[i];
            }
            --windowCount;
        }
        return ready;
    }
};
} // namespace

std::uint64_t MusicGraph::assignBeams (std::int32_t beamStyle, bool target)
{
    if (beamStyle == 1)
        return 0;
    BeamRun run;
    run.target = target;
    run.wholeGroups = beamStyle != 2;

    // The staff rows from the top, each once.
    std::deque<RowWalk> rows;
    {
        VisitedNodes seen;
        for (Island* row = dynamic_cast<Island*> (top); row != nullptr && seen.firstVisit (row);)
        {
            rows.emplace_back().start (row);
            rows.back().delay = int ((rows.size() - 1) % 2);
            Island* below = nullptr;
            row->findFirst (below, InstantWiseLink, forward);
            row = below;
        }
    }

    // All rows are walked at once, one island of each in turn: a walk down the columns, the
    // order in which a score's nodes are made, so that each measure's nodes are read while
    // they lie near one another in memory, and the rows' chains of islands wait for memory
    // side by side rather than one after the other. A row that has ended leaves the turns.
    std::vector<RowWalk*> active;
    for (RowWalk& row : rows)
        active.push_back (&row);
    // The nodes over TokenLink of one island at a time, told apart by their kinds (a test of
    // the class of each would walk the class hierarchy).
    std::vector<Node*> tokens;
    while (! active.empty())
    {
        std::size_t kept = 0;
        run.diagnosticSteps += active.size();
        for (RowWalk* const row : active)
        {
            if (row->isDone())
                continue;
            active[kept++] = row;
            Island* const island = row->turn();
            if (island == nullptr)
                continue;

            island->findAll (tokens, TokenLink, forward, false);
            run.diagnosticSteps += 1 + tokens.size();
            bool hasMeter = false, hasBarline = false;
            for (Node* token : tokens)
                if (auto* meterToken = nodeAs<MeterToken> (token))
                {
                    if (! hasMeter)
                        row->meter = meterToken->meter;
                    hasMeter = true;
                }
                else if (nodeAs<BarlineToken> (token) != nullptr)
                    hasBarline = true;
            // An island with a meter token does nothing else.
            if (hasMeter)
            {
                row->hasMeter = true;
                continue;
            }

            for (Node* token : tokens)
                if (auto* chord = nodeAs<ChordToken> (token))
                    row->groups[chord->cachedVoiceId].push_back (chord);
            if (! hasBarline)
                continue;
            for (auto& [voice, chords] : row->groups)
            {
                if (chords.empty())
                    continue;
                if (row->hasMeter)
                    beamMeasure (run, row->meter, chords);
                else if (row != &rows.front())
                    row->waiting.push_back (chords);
                chords.clear();
            }
        }
        active.resize (kept);
    }

    // A row's measures before its first meter token take the meter in force at the end of
    // the rows above it (none above the first meter: they keep their beams).
    MeterKindCode carried = MeterKind::none;
    for (RowWalk& row : rows)
    {
        for (const auto& chords : row.waiting)
            beamMeasure (run, carried, chords);
        if (row.hasMeter)
            carried = row.meter;
    }
    return run.diagnosticSteps;
}
} // namespace graph
