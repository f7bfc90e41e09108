#include "analysis/HarmonyChecker.h"

#include "analysis/AnalysisType.h"
#include "analysis/GraphToSonorityParser.h"

HarmonyCheckerTables::HarmonyCheckerTables()
{
    buildChordRecognitionTable (recognition);
    buildChordCodeTable (degrees);
}

HarmonyChecker::HarmonyChecker (const AnalysisOptions& options)
    : HarmonyCheckerTables(), HarmonyAnalysis (HarmonyCheckerTables::recognition, HarmonyCheckerTables::degrees, options)
{
}

void HarmonyAnalysis::run (const menc::Music& music, std::int16_t assessment)
{
    reset();
    setAssessmentType (assessment);
    {
        mtw::GraphToSonorityParser parser (music, *this);
        parser.walk();
    }
    analyzeHarmony();
    // The key analysis (key areas, tonicizations, pivots and the entries' keys and degrees)
    // runs here once it is in the tree; until then the entries carry the chords alone and the
    // rules that need a key skip.
    makeEntries();
    checkSonorities();
}

AnalysisEngine analysisEngineFor (int analysisType) noexcept
{
    switch (analysisType)
    {
        case AnalysisType::romanNumerals: return AnalysisEngine::harmonyChecker;
        case AnalysisType::chordSymbols:  return AnalysisEngine::chordSymbols;
        case AnalysisType::intervals:     return AnalysisEngine::intervals;
        case AnalysisType::blank:         return AnalysisEngine::blank;
        case AnalysisType::notes:         return AnalysisEngine::notes;
        case AnalysisType::scaleDegrees:  return AnalysisEngine::scaleDegrees;
        default:                          return AnalysisEngine::none;
    }
}
