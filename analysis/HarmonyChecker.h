#pragma once

#include "analysis/HarmonyAnalysis.h"

#include <cstdint>

namespace menc
{
class Music;
}

// The chord-recognition table (every builder, every inversion) and the degree-to-chord
// table of one checker.
struct HarmonyCheckerTables
{
    HarmonyCheckerTables();
    ChordDefinitionTable recognition;
    DegreeChordTable degrees;
};

// The engine of the "Harmonic Analysis" type: the analysis state of one run together with
// the tables it reads, which it builds and owns. Built for one run and then discarded: the
// voice ids of a walk stay with it.
class HarmonyChecker : private HarmonyCheckerTables, public HarmonyAnalysis
{
public:
    explicit HarmonyChecker (const AnalysisOptions& options = {});
};

// The analysis engine of a notation element's "AnalysisType": 1 the harmony checker, 2
// chordal, 3 interval, 4 roll-your-own, 5 note and 6 scale-degree analysis; any other value
// runs nothing.
enum class AnalysisEngine
{
    none,
    harmonyChecker,
    chordSymbols,
    intervals,
    blank,
    notes,
    scaleDegrees
};

AnalysisEngine analysisEngineFor (int analysisType) noexcept;
