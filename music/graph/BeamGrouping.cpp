#include "music/graph/BeamGrouping.h"

#include "music/Meter.h"
#include "music/graph/MusicGraph.h"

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
std::uint64_t MusicGraph::assignBeams (std::int32_t beamStyle, bool target)
{
    if (beamStyle == 1)
        return 0;
    BeamRun run;
    run.target = target;
    run.wholeGroups = beamStyle != 2;

    // The meter in force carries over from one row to the next; before the first meter
    // token the measures keep their beams.
    MeterKindCode meter = MeterKind::none;
    // The nodes over TokenLink of one island at a time, told apart by their kinds (a test of
    // the class of each would walk the class hierarchy).
    std::vector<Node*> tokens;
    VisitedNodes rows;
    for (Island* row = dynamic_cast<Island*> (top); row != nullptr && rows.firstVisit (row);)
    {
        std::map<std::int32_t, std::vector<ChordToken*>> groups;
        VisitedNodes islands;
        for (Island* island = row; island != nullptr && islands.firstVisit (island);)
        {
            island->findAll (tokens, TokenLink, forward, false);
            run.diagnosticSteps += 1 + tokens.size();
            // The tokens are known before any is read: their loads are asked for together,
            // so that a score larger than the processor's caches waits for memory once per
            // island rather than once per token.
            for (Node* token : tokens)
                __builtin_prefetch (token);
            bool hasMeter = false, hasBarline = false;
            for (Node* token : tokens)
                if (auto* meterToken = nodeAs<MeterToken> (token))
                {
                    if (! hasMeter)
                        meter = meterToken->meter;
                    hasMeter = true;
                }
                else if (nodeAs<BarlineToken> (token) != nullptr)
                    hasBarline = true;

            if (hasMeter)
                run.compound = isCompoundMeter (meter);
            else
            {
                for (Node* token : tokens)
                    if (auto* chord = nodeAs<ChordToken> (token))
                    {
                        groups[chord->cachedVoiceId].push_back (chord);
                        __builtin_prefetch (&chord->duration);
                        __builtin_prefetch (&chord->tupletNum1);
                        for (const Link* link : chord->links)
                            __builtin_prefetch (link);
                    }

                if (hasBarline)
                {
                    const Ratio length = meterMeasureDuration (meter), beat = meterBeatDuration (meter);
                    const bool known = ! length.isEmpty() && ! beat.isEmpty() && beat > Ratio (0);
                    for (auto& [voice, chords] : groups)
                    {
                        if (known && ! chords.empty())
                        {
                            const ChordSpan group (chords);
                            initialBeamFlags (run, group);
                            cutBeams (run, group, 0, Ratio (0), true);
                            cutBeams (run, group, group.size(), Ratio (0), true);
                            splitBeamGroup (run, length, beat, group);
                            finishBeams (run, group);
                        }
                        chords.clear();
                    }
                }
            }
            Island* right = nullptr;
            island->findFirst (right, PartWiseLink, forward);
            island = right;
        }
        Island* below = nullptr;
        row->findFirst (below, InstantWiseLink, forward);
        row = below;
    }
    return run.diagnosticSteps;
}
} // namespace graph
