#pragma once

// Small scores built through the graph builder, and a walk that keeps what it is handed.

#include "analysis/GraphToScoreDataHandler.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/GraphFixtures.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace walktest
{
// Appends to voice v on staff, from beat start, one item per word of text: a chord of
// pitches joined by '+' ("C4+E4+G4"), a pitch, or "R" for a rest, each lasting the given
// duration. A word ending in '~' is tied to the next one. Answers the beat after the last.
inline Ratio line (scoretest::ScoreMaker& m, std::int32_t v, std::int32_t staff, Ratio start, Ratio duration,
                   const std::string& text)
{
    std::istringstream words (text);
    std::string word;
    Ratio beat = start;
    bool tieIn = false;
    while (words >> word)
    {
        const bool tieOut = word.back() == '~';
        if (tieOut)
            word.pop_back();
        std::istringstream pitches (word);
        std::string name;
        bool first = true;
        while (std::getline (pitches, name, '+'))
        {
            menc::NoteData& n = first ? m.note (v, staff, beat, duration, PitchWord::parse (name))
                                      : m.chordNote (v, staff, beat, duration, PitchWord::parse (name));
            if (tieIn)
                n.ties.push_back (Tie::tieEnd);
            if (tieOut)
                n.ties.push_back (Tie::tieBegin);
            first = false;
        }
        tieIn = tieOut;
        beat = beat + duration;
    }
    return beat;
}

// A graph built from score data with the analysis layer's node classes; the builder's
// diagnostics are kept out of the test output.
struct BuiltScore
{
    menc::Music music { graph::analysisNodeFactory() };

    explicit BuiltScore (const menc::Score& score)
    {
        testing::internal::CaptureStdout();
        music.walk (score, true);
        testing::internal::GetCapturedStdout();
    }
};

// One voice on one treble staff with a clef, an optional key and a 4/4 meter.
inline scoretest::ScoreMaker oneStaff (int voices = 1, KeyCodeValue key = 0)
{
    scoretest::ScoreMaker m;
    std::vector<std::int32_t> ids;
    for (int v = 1; v <= voices; ++v)
        ids.push_back (v);
    m.part ({ 1 }, ids);
    for (std::int32_t v : ids)
    {
        m.clef (v, 1, Clef::treble);
        if (key != 0)
            m.key (v, 1, key);
        m.meter (v, 1, MeterKind::fourFour);
    }
    return m;
}

// What one instant of the walk handed over: copies of its records.
struct Instant
{
    Ratio onset, duration;
    std::vector<std::unique_ptr<menc::ScoreData>> records;
    graph::Island* island = nullptr;

    std::vector<const menc::NoteData*> notes() const
    {
        std::vector<const menc::NoteData*> result;
        for (const auto& r : records)
            if (const auto* n = dynamic_cast<const menc::NoteData*> (r.get()))
                result.push_back (n);
        return result;
    }
};

class RecordingWalk : public menc::GraphToScoreDataHandler
{
public:
    explicit RecordingWalk (const menc::Music& m, bool follow = true) : GraphToScoreDataHandler (m)
    {
        setFollowTies (follow);
    }

    std::vector<Instant> instants;
    juce::String title;
    int number = -1, partCount = -1, begun = 0, ended = 0;

    // The instants that hold notes.
    std::vector<const Instant*> noteInstants() const
    {
        std::vector<const Instant*> result;
        for (const Instant& i : instants)
            if (! i.notes().empty())
                result.push_back (&i);
        return result;
    }

protected:
    void begin (const juce::String& t, int n, int parts, const juce::StringArray&) override
    {
        title = t;
        number = n;
        partCount = parts;
        ++begun;
    }
    void event (Ratio onset, Ratio duration, const menc::ScoreDataList& records, graph::Island* island) override
    {
        Instant i { onset, duration, {}, island };
        for (const menc::ScoreData* r : records)
            i.records.push_back (r->clone());
        instants.push_back (std::move (i));
    }
    void end() override { ++ended; }
};
} // namespace walktest
