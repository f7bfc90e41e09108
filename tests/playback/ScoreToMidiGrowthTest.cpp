// Rendering a score to MIDI costs about 8 times as many steps (counted by the rendering) for
// 8 times the measures, also where one key sounds in two voices at once.

#include "PlaybackScores.h"
#include "support/PlaybackGrowthInputs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace playbackscores;

namespace scoretomidigrowthtest
{
// About 8x, with room for the parts that do not grow.
constexpr double growthLimit = 10.0;

struct Counted
{
    std::uint64_t steps = 0;
    int ons = 0, offs = 0;
};

Counted renderCounted (const std::string& text)
{
    auto music = musicOf (juce::String (text));
    juce::MidiMessageSequence sequence;
    graph::Node* cursor = music->getTop();
    double length = 0.0;
    Counted counted;
    renderScoreToMidi (sequence, cursor, length, counted.steps);
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        counted.ons += sequence.getEventPointer (i)->message.isNoteOn() ? 1 : 0;
        counted.offs += sequence.getEventPointer (i)->message.isNoteOff() ? 1 : 0;
    }
    return counted;
}

TEST (ScoreToMidi, StepsGrowAsTheMeasuresWhenOneKeySoundsInTwoVoices)
{
    const struct
    {
        const char* name;
        std::string (*make) (std::uint64_t measures);
    } cases[] = {
        { "soprano and alto in a tied unison", playbackgrowth::tiedUnisonProgression },
        { "soprano and alto doubled", playbackgrowth::doubledVoicesProgression },
        { "a key held while the alto strikes it on every beat", playbackgrowth::heldUnderRepeatsProgression },
    };
    constexpr std::uint64_t measures = 60;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto small = renderCounted (c.make (measures));
        const auto large = renderCounted (c.make (8 * measures));
        // The inputs strike keys that still sound (more note ons than note offs), 8 times as
        // often in the larger.
        EXPECT_GT (small.ons, small.offs);
        EXPECT_GE (large.ons - large.offs, 7 * (small.ons - small.offs));
        ASSERT_GT (small.steps, 0u);
        const double growth = (double) large.steps / (double) small.steps;
        EXPECT_LE (growth, growthLimit) << small.steps << " steps for " << measures << " measures, " << large.steps << " for "
                                        << 8 * measures;
    }
}

} // namespace scoretomidigrowthtest
