#pragma once

// Scores for the playback tests: progression texts walked into music graphs, with marks
// added to chosen notes, and the rendered events as text lines.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "playback/ScoreToMidi.h"
#include "tools/offline-playback/OfflinePlayback.h"
#include "tools/progression/ProgressionText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>
#include <stdexcept>

namespace playbackscores
{
// A mark on the note at index (notes and rests counted from 0) of a voice (1 soprano ... 4 bass).
struct Mark
{
    int voice = 0;
    int note = 0;
    MarkCode mark = 0;
};

constexpr MarkCode fermata = (3 << 8) | 1;

inline std::unique_ptr<menc::Music> musicOf (const juce::String& text, const std::vector<Mark>& marks = {})
{
    menc::Score score;
    juce::String error;
    if (! progression::read (text, "score", score, error))
        throw std::runtime_error (error.toStdString());
    const auto voices = score.voices();
    for (const Mark& m : marks)
    {
        auto* voice = voices.at (static_cast<std::size_t> (m.voice - 1));
        int seen = 0;
        for (int i = 0; i < voice->itemCount(); ++i)
            if (auto* note = dynamic_cast<menc::NoteData*> (voice->itemAt (i)))
                if (seen++ == m.note)
                    note->marks.push_back (m.mark);
    }
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    testing::internal::CaptureStdout();
    const bool walked = music->walk (score, true);
    testing::internal::GetCapturedStdout();
    if (! walked)
        throw std::runtime_error ("the score did not walk");
    return music;
}

// Four voice lines: the soprano as given, the other voices resting for bars whole bars.
inline juce::String sopranoOnly (const juce::String& soprano, int bars = 1, const juce::String& header = {})
{
    juce::String rests;
    for (int i = 0; i < bars; ++i)
        rests << "r/1 | ";
    return header + "S: " + soprano + "\nA: " + rests + "\nT: " + rests + "\nB: " + rests + "\n";
}

struct Rendered
{
    juce::MidiMessageSequence sequence;
    double length = 0.0;
    juce::StringArray lines; // every event's line, then "length ..."

    // The lines of one kind of event ("on", "off", "spp", "key", "meter"), or of several.
    juce::StringArray only (const std::vector<const char*>& kinds) const
    {
        juce::StringArray kept;
        for (const auto& line : lines)
            for (const char* kind : kinds)
                if (line.fromFirstOccurrenceOf (" ", false, false).startsWith (juce::String (kind) + " "))
                    kept.add (line);
        return kept;
    }
};

inline Rendered render (menc::Music& music)
{
    Rendered r;
    graph::Node* cursor = music.getTop();
    renderScoreToMidi (r.sequence, cursor, r.length);
    EXPECT_EQ (cursor, nullptr);
    r.lines = offline::describeSequence (r.sequence, r.length);
    return r;
}
} // namespace playbackscores
