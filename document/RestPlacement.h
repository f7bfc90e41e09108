#pragma once

#include "music/graph/MusicNodes.h"

#include <vector>

namespace restplacement
{
// Closed intervals of staff positions, ascending and disjoint.
struct Interval
{
    double low = 0.0, high = 0.0;
};

// The staff positions of the notes (not rests) of chord, ascending (own), and of every other
// chord of chords (others).
void collectPositions (const graph::ChordToken& chord, const std::vector<graph::ChordToken*>& chords,
                       std::vector<int>& own, std::vector<int>& others);
// Each ascending position p covers [p - radius, p + radius]; overlapping or touching covers
// are merged.
std::vector<Interval> mergeIntervals (const std::vector<int>& positions, double radius);
// Whether position lies in no interval (interval ends count as inside).
bool isFree (const std::vector<Interval>& intervals, double position) noexcept;

// Gives each rest of chord a vertical position between lo and hi, clear of the notes of the
// chord and of the other chords (see spaceRestsAmongNotes). step is the distance kept around
// a note (2 instead for a rest of half a whole note or longer); direction -1 stacks the rests
// downwards from the others, +1 upwards, 0 zigzags around the middle of lo..hi.
void placeRests (graph::ChordToken& chord, const std::vector<graph::ChordToken*>& chords, double lo, double hi,
                 double step, int direction);

// Places the rests of an island (or of the island of a chord token) again, each voice in its
// part of the staff. voicesPerStaff is the graph's voice order of each staff. A null node or a
// chord token without island writes an error line and changes nothing.
void spaceRestsAmongNotes (graph::Node* node, const juce::Array<juce::Array<std::int32_t>>& voicesPerStaff);
} // namespace restplacement
