// Reading a four-part chorale's music graph into sonorities: the harmony checker's walk
// (chords recognised at every instant) and the interval line's walk (ties followed). The
// check runs after every edit within 10 ms; this step is to stay well under 1 ms for 100
// measures and grow linearly (compare 100 and 400 measures).

#include "analysis/AnswerLineParsers.h"
#include "analysis/GraphToSonorityParser.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>

namespace
{
const menc::Music& chorale (int measures)
{
    static std::map<int, std::unique_ptr<menc::Music>> made;
    auto& music = made[measures];
    if (music == nullptr)
    {
        music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
        if (! music->walk (scoretest::chorale (measures), true))
            std::cerr << "the chorale did not build\n";
    }
    return *music;
}

void BM_SonorityWalk (benchmark::State& state)
{
    const menc::Music& music = chorale (int (state.range (0)));
    ChordDefinitionTable table;
    buildChordRecognitionTable (table);
    DegreeChordTable degrees;
    buildChordCodeTable (degrees);
    HarmonyAnalysis analysis (table, degrees, AnalysisOptions());
    for (auto _ : state)
    {
        analysis.reset();
        mtw::GraphToSonorityParser parser (music, analysis);
        parser.walk();
        benchmark::DoNotOptimize (analysis.getSonorities().data());
    }
    state.counters["sonorities"] = double (analysis.getSonorities().size());
}
BENCHMARK (BM_SonorityWalk)->Unit (benchmark::kMicrosecond)->Arg (100)->Arg (400);

void BM_IntervalLine (benchmark::State& state)
{
    const menc::Music& music = chorale (int (state.range (0)));
    for (auto _ : state)
    {
        mtw::IntervalAnalysis result;
        mtw::GraphToIntervalAnalysisParser parser (music, result);
        parser.walk();
        result.buildEntries();
        benchmark::DoNotOptimize (result.entries.data());
    }
}
BENCHMARK (BM_IntervalLine)->Unit (benchmark::kMicrosecond)->Arg (100)->Arg (400);
} // namespace
