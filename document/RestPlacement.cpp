/*
 * Chooses the vertical positions of the rests in one island so that they stay clear of the notes
 * sounding with them. spaceRestsAmongNotes gathers the island's chord tokens, orders them by voice
 * and gives each voice a band of staff positions. placeRests then turns the notes of the chord and
 * of the other chords into blocked intervals and searches from a starting point for free places.
 * The results go straight into each rest's restPosition, and nothing is kept between calls.
 */
#include "document/RestPlacement.h"

#include <algorithm>
#include <iostream>

namespace restplacement
{
namespace
{
bool atLeast (const Ratio& value, int numerator, int denominator)
{
    return value >= Ratio (numerator, denominator);
}

// Gives -1 both for a staff outside the table and for a voice its staff does not list; otherwise 0
// is the staff's first voice. The sorting and the bands below rest on this number.
int voiceIndex (const graph::ChordToken& chord, const juce::Array<juce::Array<std::int32_t>>& voicesPerStaff)
{
    if (chord.staffIndexId < 0 || chord.staffIndexId >= voicesPerStaff.size())
        return -1;
    return voicesPerStaff.getReference (chord.staffIndexId).indexOf (chord.cachedVoiceId);
}

int voiceCount (const graph::ChordToken& chord, const juce::Array<juce::Array<std::int32_t>>& voicesPerStaff)
{
    if (chord.staffIndexId < 0 || chord.staffIndexId >= voicesPerStaff.size())
        return 0;
    return voicesPerStaff.getReference (chord.staffIndexId).size();
}
} // namespace

void collectPositions (const graph::ChordToken& chord, const std::vector<graph::ChordToken*>& chords,
                       std::vector<int>& own, std::vector<int>& others)
{
    own.clear();
    others.clear();
    for (const auto* c : chords)
    {
        if (c == nullptr)
            continue;
        auto& target = c == &chord ? own : others;
        for (const auto* note : c->noteNodes())
            if (! note->isRest())
                target.push_back (note->staffPosition());
    }
    // A chord that is not in the list still counts its own notes, so its rests avoid them either
    // way.
    if (std::find (chords.begin(), chords.end(), &chord) == chords.end())
        for (const auto* note : chord.noteNodes())
            if (! note->isRest())
                own.push_back (note->staffPosition());
    // mergeIntervals compares each position only with the last interval it made, so both lists
    // must be ascending.
    std::sort (own.begin(), own.end());
    std::sort (others.begin(), others.end());
}

std::vector<Interval> mergeIntervals (const std::vector<int>& positions, double radius)
{
    std::vector<Interval> intervals;
    for (const int p : positions)
    {
        // With radius 3, notes at 0 and 5 give -3..3, then 5 - 3 = 2 touches it and it grows to
        // -3..8. With radius 2 they stay apart as -2..2 and 3..7.
        if (! intervals.empty() && p - radius <= intervals.back().high)
            intervals.back().high = p + radius;
        else
            intervals.push_back ({ p - radius, p + radius });
    }
    return intervals;
}

bool isFree (const std::vector<Interval>& intervals, double position) noexcept
{
    for (const auto& i : intervals)
        if (position >= i.low && position <= i.high)
            return false;
    return true;
}

void placeRests (graph::ChordToken& chord, const std::vector<graph::ChordToken*>& chords, double lo, double hi,
                 double step, int direction)
{
    const double r = atLeast (chord.duration, 1, 2) ? 2.0 : step;

    std::vector<int> ownPositions, otherPositions;
    collectPositions (chord, chords, ownPositions, otherPositions);
    const auto own = mergeIntervals (ownPositions, r);
    const auto others = mergeIntervals (otherPositions, r);

    const double mid = (hi - lo) / 2.0 + lo;
    const double othersFirst = others.empty() ? 0.0 : others.front().low;
    const double othersLast = others.empty() ? 0.0 : others.back().high;

    // The edge of the other chords counts only when it reaches past the middle of this band. In a
    // band of -8..0 (middle -4), other notes whose cover begins at 1 leave the rests zigzagging
    // around -4. With no other notes the edge is 0, which has the same effect there.
    if (direction == -1 && othersFirst > mid)
        direction = 0;
    if (direction == 1 && othersLast < mid)
        direction = 0;

    // A rest of a whole note or longer starts one position lower than a shorter one.
    double g = atLeast (chord.duration, 1, 1) ? -1.0 : 0.0;
    g += direction == -1 ? othersFirst : direction == 1 ? othersLast : mid;

    // Every try moves by at least r, and the intervals are finite, so each search ends.
    double sign = 1.0; // the sign of the zigzag's last move
    // k and sign carry over from one rest of the chord to the next, so a later rest continues the
    // search where the last one left it.
    int k = 1;
    for (auto* note : chord.noteNodes())
    {
        if (! note->isRest())
            continue;

        if (direction == 0)
        {
            while (! (isFree (others, g) && isFree (own, g)))
            {
                // Blocked tries swing around the start with growing steps: from -4 with r = 3 they
                // go to -7, -1, -10 and so on.
                sign = -sign;
                g += sign * k * r;
                ++k;
            }
            // The cast cuts towards zero, so -4.5 is stored as -4, while the search goes on from
            // the uncut value.
            note->restPosition = static_cast<std::int32_t> (g);
            g += sign * k * r;
            ++k;
        }
        else
        {
            const double move = direction < 0 ? -r : r;
            // Only the chord's own notes are tested here, because the search starts around the
            // outer edge of the other chords' cover and moves away from it.
            while (! isFree (own, g))
                g += move;
            note->restPosition = static_cast<std::int32_t> (g);
            g += move;
        }
    }
}

void spaceRestsAmongNotes (graph::Node* node, const juce::Array<juce::Array<std::int32_t>>& voicesPerStaff)
{
    graph::Node* island = nullptr;
    if (node != nullptr && node->getKind() == graph::NodeKind::Island)
        island = node;
    else if (auto* token = dynamic_cast<graph::Token*> (node))
        island = token->island();

    if (island == nullptr)
    {
        std::cout << "ERROR: invalid node passed into spaceRestsAmongNotes.\n";
        return;
    }

    std::vector<graph::ChordToken*> tokens;
    island->findAll (tokens, graph::TokenLink, graph::forward, false);
    if (tokens.empty())
        return;

    std::vector<graph::ChordToken*> sorted;
    std::vector<int> keys;
    for (auto* c : tokens)
    {
        const int key = voiceIndex (*c, voicesPerStaff);
        // upper_bound inserts after equal keys, so chords of the same voice keep the order in
        // which they were found.
        const auto at = std::upper_bound (keys.begin(), keys.end(), key) - keys.begin();
        keys.insert (keys.begin() + at, key);
        sorted.insert (sorted.begin() + at, c);
    }

    const int voices = voiceCount (*sorted.front(), voicesPerStaff);
    const int span = voices >= 3 ? 5 : 8;
    const int total = voices * span;
    // The bands are stacked around position 0 with voice 0 lowest: two voices get -8..0 and 0..8;
    // three get -7..-2, -2..3 and 3..8, since -7.5 is cut to -7.
    const int start = static_cast<int> (total * -0.5);

    for (auto* c : sorted)
    {
        const int v = voiceIndex (*c, voicesPerStaff);
        if (v == -1)
            std::cout << "ERROR: Voice number incorrectly cached in the graph.\n";

        int direction = 0;
        // A chord alone in the island zigzags in its band. Otherwise the first voice stacks away
        // downwards, the last one upwards, and those between them zigzag.
        if (sorted.size() > 1)
            direction = v == 0 ? -1 : v == voices - 1 ? 1 : 0;

        const double lo = v * span + start;
        placeRests (*c, sorted, lo, lo + span, 3.0, direction);
    }
}
} // namespace restplacement
