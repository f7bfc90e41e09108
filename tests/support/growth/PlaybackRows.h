#pragma once

// Growth rows (support/GrowthCase.h) of playback: a progression text of n measures rendered
// into MIDI as the Play button and `play-score F --events` render it (the text read, the
// music graph walked, the score rendered, the events listed): a textbook progression; a
// soprano tied through the piece over an alto that strikes the same key on every beat; and a
// soprano doubled by the alto, note for note. A key struck while (or at the same moment as) the
// same key sounds shares one note off with the notes before it.

#include "playback/ScoreToMidi.h"
#include "support/growth/ScoreRows.h"
#include "tools/offline-playback/OfflinePlayback.h"

#include <string>
#include <vector>

namespace growthrows
{
// The soprano holds C5, tied from measure to measure (the last one not tied on), and the alto
// strikes C5 on every beat beneath it.
inline growth::Bytes tiedSopranoOverAltoUnison (std::uint64_t measures)
{
    auto bytes = progressionOf (measures, "C5/1~", "C5 C5 C5 C5", "E4/1", "C3/1");
    std::string text (bytes.begin(), bytes.end());
    const auto lastTie = text.rfind ("~");
    text.erase (lastTie, 1);
    return growth::bytesOf (text);
}

// Soprano and alto on the same notes, beat for beat.
inline growth::Bytes sopranoDoubledByAlto (std::uint64_t measures)
{
    return progressionOf (measures, "E5 F5 D5 E5", "E5 F5 D5 E5", "C4 C4 B3 C4", "C3 F2 G2 C3");
}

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
        { "playback_tied_soprano_over_alto_unison_measures", 2000, tiedSopranoOverAltoUnison, renderProgression, 14 },
        { "playback_soprano_doubled_by_alto_measures", 1000, sopranoDoubledByAlto, renderProgression, 14 },
    };
}
} // namespace growthrows
