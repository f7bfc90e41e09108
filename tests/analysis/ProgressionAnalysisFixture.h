#pragma once

// Harmony analyses of short progressions written in the tests: four voice lines read into
// score data, built into a music graph by the graph builder as an imported score would be,
// and walked into sonorities by the harmony checker's parser.

#include "analysis/ChordTables.h"
#include "analysis/GraphToSonorityParser.h"
#include "analysis/HarmonyAnalysis.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace progression_analysis
{
inline const ChordDefinitionTable& recognitionTable()
{
    static const ChordDefinitionTable table = []
    {
        ChordDefinitionTable t;
        buildChordRecognitionTable (t);
        return t;
    }();
    return table;
}

inline const DegreeChordTable& degreeTable()
{
    static const DegreeChordTable table = []
    {
        DegreeChordTable t;
        buildChordCodeTable (t);
        return t;
    }();
    return table;
}

inline menc::Score scoreOf (const juce::String& text)
{
    menc::Score score;
    juce::String error;
    if (! progression::read (text, "progression", score, error))
        throw std::runtime_error (error.toStdString());
    return score;
}

// The music graph of score data, built by the graph builder.
inline std::unique_ptr<menc::Music> musicOf (const menc::Score& score)
{
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    testing::internal::CaptureStdout();
    const bool walked = music->walk (score, true);
    testing::internal::GetCapturedStdout();
    if (! walked)
        throw std::runtime_error ("the progression did not build");
    return music;
}

// One analysed progression: the graph and the analysis holding its sonorities.
struct Analysed
{
    std::unique_ptr<menc::Music> music;
    std::unique_ptr<HarmonyAnalysis> analysis;

    Sonority& at (std::size_t index) const { return *analysis->getSonorities().at (index); }
    std::size_t size() const { return analysis->getSonorities().size(); }
};

// Walks the score into sonorities; runs the harmonic analysis unless asked not to.
inline Analysed analyse (const menc::Score& score, const AnalysisOptions& options = {}, bool runHarmony = true)
{
    Analysed result;
    result.music = musicOf (score);
    result.analysis = std::make_unique<HarmonyAnalysis> (recognitionTable(), degreeTable(), options);
    testing::internal::CaptureStdout();
    mtw::GraphToSonorityParser parser (*result.music, *result.analysis);
    parser.walk();
    if (runHarmony)
        result.analysis->analyzeHarmony();
    testing::internal::GetCapturedStdout();
    return result;
}

inline Analysed analyse (const juce::String& text, const AnalysisOptions& options = {}, bool runHarmony = true)
{
    return analyse (scoreOf (text), options, runHarmony);
}
} // namespace progression_analysis
