// Playing a progression text as play-score --events does: read, walked into a music graph and
// rendered into MIDI, at n and at 8n measures (support/GrowthBench.h), where one key sounds in
// soprano and alto at once: a tied unison, doubled voices, and a key held while the alto
// strikes it again on every beat.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "playback/ScoreToMidi.h"
#include "support/GrowthBench.h"
#include "support/PlaybackGrowthInputs.h"
#include "tools/progression/ProgressionText.h"

#include <unistd.h>

namespace scoretomidigrowthbench
{
using Bytes = growthbench::Bytes;

Bytes bytesOf (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

void play (const Bytes& bytes)
{
    menc::Score score;
    juce::String error;
    if (! progression::readBytes (bytes.data(), bytes.size(), "growth", score, error))
        _exit (1);
    menc::Music music (graph::analysisNodeFactory());
    if (! music.walk (score, true))
        _exit (1);
    juce::MidiMessageSequence sequence;
    graph::Node* cursor = music.getTop();
    double length = 0.0;
    renderScoreToMidi (sequence, cursor, length);
    benchmark::DoNotOptimize (sequence.getNumEvents());
}

const bool registered = growthbench::registerCases ({
    { "progression_tied_unison_measures", 1500, [] (std::uint64_t n) { return bytesOf (playbackgrowth::tiedUnisonProgression (n)); },
      play },
    { "progression_doubled_voices_measures", 1000,
      [] (std::uint64_t n) { return bytesOf (playbackgrowth::doubledVoicesProgression (n)); }, play },
    { "progression_held_under_repeats_measures", 1000,
      [] (std::uint64_t n) { return bytesOf (playbackgrowth::heldUnderRepeatsProgression (n)); }, play },
});
} // namespace scoretomidigrowthbench
