/*
 * Starts an analysis run and maps an analysis type number to an engine. The constructor builds the
 * lookup tables; run() then clears the state, lets the parser's walk fill this object, and works
 * out chords, keys and checks in that order, because later stages read what earlier ones stored.
 */
#include "analysis/HarmonyChecker.h"

#include "analysis/AnalysisType.h"
#include "analysis/GraphToSonorityParser.h"

HarmonyCheckerTables::HarmonyCheckerTables()
{
    buildChordRecognitionTable (recognition);
    buildChordCodeTable (degrees);
}

// HarmonyCheckerTables is listed first among the bases, so both tables are built before
// HarmonyAnalysis receives them.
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
    analyzeKeys();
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
