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

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace growthrows
{
// The score rendered and its events listed.
inline void render (menc::Music& music)
{
    juce::MidiMessageSequence sequence;
    double length = 0.0;
    graph::Node* cursor = music.getTop();
    renderScoreToMidi (sequence, cursor, length);
    growth::keep (offline::describeSequence (sequence, length).size());
}

// The whole of play-score --events: the text read and walked, then rendered.
inline void renderProgression (const growth::Bytes& bytes)
{
    menc::Music music (graph::analysisNodeFactory());
    readProgressionInto (bytes, music);
    render (music);
}

// The rendering alone is measured: the text is read and walked before (the reading grows
// 10-11x at these sizes, support/growth/ScoreRows.h, and would hide much of the rendering's
// growth).
inline std::function<void()> progressionToRender (const growth::Bytes& bytes)
{
    auto music = std::make_shared<menc::Music> (graph::analysisNodeFactory());
    readProgressionInto (bytes, *music);
    return [music] { render (*music); };
}

inline std::string textbookProgressionText (std::uint64_t measures)
{
    const auto bytes = textbookProgression (measures);
    return std::string (bytes.begin(), bytes.end());
}

// A row that renders the progression text made by `make` at n measures.
inline growth::Case renderingRow (std::string name, std::uint64_t n, std::string (*make) (std::uint64_t))
{
    growth::Case row { std::move (name), n, [make] (std::uint64_t count) { return growth::bytesOf (make (count)); }, renderProgression };
    row.prepare = progressionToRender;
    return row;
}

inline std::vector<growth::Case> playbackRows()
{
    return {
        // The whole of play-score --events, the text's reading included (which grows 10-11x at
        // these sizes: its limit is 14x).
        { "playback_textbook_progression_measures", 1000, textbookProgression, renderProgression, 14 },
        // The rendering alone.
        renderingRow ("playback_rendering_textbook_progression_measures", 1000, textbookProgressionText),
        renderingRow ("playback_rendering_tied_unison_measures", 1500, playbackgrowth::tiedUnisonProgression),
        renderingRow ("playback_rendering_doubled_voices_measures", 1000, playbackgrowth::doubledVoicesProgression),
        renderingRow ("playback_rendering_key_held_under_repeats_measures", 1000, playbackgrowth::heldUnderRepeatsProgression),
    };
}
} // namespace growthrows
