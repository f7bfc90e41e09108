#pragma once

#include "music/graph/MusicNodes.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Beam grouping: the steps that MusicGraph::assignBeams runs on the chords of one voice in
// one measure. While beams are computed, each entry of a chord's beam array (one per beam
// level, level 0 first) holds flag bits; finishBeams turns them into beam codes.
namespace graph
{
namespace BeamBits
{
constexpr int mayExtendRight = 1, mayExtendLeft = 2, joinsNext = 4, joinsPrevious = 8;
}

// The settings of one run: which array is written (the chord tokens' beams, or their
// workBeams), whether the meter in force is compound, and whether whole groups may be
// beamed together and measures halved (every beam style but 2).
struct BeamRun
{
    bool target = true;
    bool compound = false;
    bool wholeGroups = true;
    // A diagnostic count, read by nothing but the growth checks (scores of N and 8N measures):
    // the steps the run has taken, each island and token looked at, each chord a step visits
    // and each turn of the rows. One addition per step; nothing the run does depends on it.
    mutable std::uint64_t diagnosticSteps = 0;

    prim::Array<BeamCode>& beamsOf (ChordToken& chord) const { return target ? chord.beams : chord.workBeams; }
};

// A range of one voice's chords in time order.
using ChordSpan = std::span<ChordToken* const>;

// The number of beams of a chord: 0 for a rest (or a chord without notes) and for a chord
// of zero or empty duration; a tuplet chord counts by its written value.
int chordTokenBeamCount (const ChordToken& chord);

// Each chord gets one entry per beam level: both extend bits, and the join bits towards
// the neighbours that have a beam at that level.
void initialBeamFlags (const BeamRun& run, ChordSpan group);
// Cuts the beams between chord i - 1 and chord i of the group (i may be the group's size).
// With forced, every level from the level of r (0 when r is 0) up is cut; otherwise only
// levels that are lone hooks.
void cutBeams (const BeamRun& run, ChordSpan group, std::size_t i, Ratio r, bool forced);
// Splits a measure's group of length L and beat U into beat groups and subdivides them.
void splitBeamGroup (const BeamRun& run, Ratio L, Ratio U, ChordSpan group);
// Cuts the group at the beats of length B from the origin and subdivides by S below them.
void subdivideBeams (const BeamRun& run, Ratio B, Ratio S, Ratio origin, ChordSpan group, bool tuplet);
// Whether the group may be beamed as a whole under beat U.
bool canBeamWhole (Ratio U, ChordSpan group, const BeamRun* run = nullptr);
// Turns the flag bits into beam codes: (level + 128) * 256 plus begin, continue, end or a
// partial beam; a chord whose primary beam joins nothing ends with no beams.
void finishBeams (const BeamRun& run, ChordSpan group);
} // namespace graph
