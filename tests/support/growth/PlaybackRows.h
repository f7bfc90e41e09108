#pragma once

// Growth rows (support/GrowthCase.h) of playback: a progression text of n measures rendered
// into MIDI as the Play button and `play-score F --events` render it (the text read, the
// music graph walked, the score rendered, the events listed): a textbook progression, and the
// progressions in which one key sounds in soprano and alto at once (support/
// PlaybackGrowthInputs.h): a tied unison, doubled voices, and a key held while the alto
// strikes it again on every beat. A key struck while (or at the same moment as) the same key
// sounds shares one note off with the notes before it.

#include "playback/ScoreToMidi.h"
#include "support/PlaybackGrowthInputs.h"
#include "support/growth/ScoreRows.h"
#include "tools/offline-playback/OfflinePlayback.h"

#include <string>
#include <vector>

namespace growthrows
{
inline void renderProgression (const growth::Bytes& bytes)
{
    menc::Music music (graph::analysisNodeFactory());
    readProgressionInto (bytes, music);
    juce::MidiMessageSequence sequence;
    double length = 0.0;
    graph::Node* cursor = music.getTop();
    renderScoreToMidi (sequence, cursor, length);
    growth::keep (offline::describeSequence (sequence, length).size());
}

inline std::vector<growth::Case> playbackRows()
{
    return {
        // The text's reading and walk grow 10-11x at these sizes (support/growth/ScoreRows.h):
        // the rows' limit is 14x. (Rendered in linear work, the unisons grow as the plain
        // progression; a search of the whole sequence for each struck key grows past 20x.)
        { "playback_textbook_progression_measures", 1000, textbookProgression, renderProgression, 14 },
        { "playback_tied_unison_measures", 1500,
          [] (std::uint64_t n) { return growth::bytesOf (playbackgrowth::tiedUnisonProgression (n)); }, renderProgression, 14 },
        { "playback_doubled_voices_measures", 1000,
          [] (std::uint64_t n) { return growth::bytesOf (playbackgrowth::doubledVoicesProgression (n)); }, renderProgression, 14 },
        { "playback_key_held_under_repeats_measures", 2000,
          [] (std::uint64_t n) { return growth::bytesOf (playbackgrowth::heldUnderRepeatsProgression (n)); }, renderProgression, 14 },
    };
}
} // namespace growthrows
