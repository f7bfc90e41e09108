// The harmonic analysis of a 100-measure four-part chorale (passing and neighbour tones,
// suspensions, a dominant seventh in every phrase): HarmonyAnalysis::analyzeHarmony alone,
// on sonorities freshly walked from the graph before every run (the walk is measured
// apart in SonorityWalkBench). It runs after every edit
// inside the checker's 10 ms, so the target is well under 2 ms.

#include "support/AnalysedChorale.h"
#include "analysis/ChordTables.h"
#include "analysis/GraphToSonorityParser.h"
#include "analysis/HarmonyAnalysis.h"
#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

namespace
{
// One note of a phrase: pitch name and note value (4 a quarter, 8 an eighth, 2 a half).
struct PhraseNote
{
    const char* pitch;
    int value;
};

// A four-bar phrase per voice, soprano first, bars separated by a null pitch.
const std::vector<PhraseNote> phrase[4] = {
    { { "E5", 4 }, { "F5", 8 }, { "E5", 8 }, { "D5", 4 }, { "C5", 4 }, { nullptr, 0 },
      { "C5", 4 }, { "D5", 8 }, { "E5", 8 }, { "F5", 4 }, { "E5", 4 }, { nullptr, 0 },
      { "D5", 4 }, { "C5", 4 }, { "C5", 4 }, { "B4", 4 }, { nullptr, 0 },
      { "C5", 4 }, { "B4", 8 }, { "A4", 8 }, { "B4", 4 }, { "C5", 4 }, { nullptr, 0 } },
    { { "G4", 4 }, { "A4", 4 }, { "G4", 4 }, { "G4", 4 }, { nullptr, 0 },
      { "A4", 4 }, { "G4", 4 }, { "A4", 4 }, { "G4", 4 }, { nullptr, 0 },
      { "F4", 4 }, { "F4", 4 }, { "E4", 4 }, { "D4", 4 }, { nullptr, 0 },
      { "E4", 4 }, { "F4", 4 }, { "F4", 4 }, { "E4", 4 }, { nullptr, 0 } },
    { { "C4", 4 }, { "C4", 4 }, { "B3", 4 }, { "E3", 4 }, { nullptr, 0 },
      { "F3", 4 }, { "G3", 4 }, { "C4", 4 }, { "C4", 4 }, { nullptr, 0 },
      { "A3", 4 }, { "A3", 4 }, { "G3", 8 }, { "A3", 8 }, { "G3", 4 }, { nullptr, 0 },
      { "G3", 4 }, { "A3", 4 }, { "G3", 4 }, { "G3", 4 }, { nullptr, 0 } },
    { { "C3", 4 }, { "F3", 4 }, { "G3", 4 }, { "C3", 4 }, { nullptr, 0 },
      { "F3", 4 }, { "E3", 4 }, { "F3", 8 }, { "E3", 8 }, { "C3", 4 }, { nullptr, 0 },
      { "D3", 4 }, { "D3", 4 }, { "C3", 4 }, { "G2", 4 }, { nullptr, 0 },
      { "C3", 4 }, { "D3", 4 }, { "G2", 4 }, { "C3", 4 }, { nullptr, 0 } },
};

menc::Score chorale (int measures)
{
    scoretest::ScoreMaker m;
    m.part ({ 1, 2 }, { 1, 2, 3, 4 });
    for (std::int32_t v = 1; v <= 4; ++v)
    {
        const std::int32_t staff = v <= 2 ? 1 : 2;
        m.clef (v, staff, staff == 1 ? Clef::treble : Clef::bass).key (v, staff).meter (v, staff);
        const auto& line = phrase[v - 1];
        int bar = 0;
        Ratio beat (0);
        for (std::size_t i = 0; bar < measures; i = (i + 1) % line.size())
        {
            if (line[i].pitch == nullptr)
            {
                m.barline (v, staff);
                ++bar;
                beat = Ratio (0);
                continue;
            }
            const Ratio length (1, line[i].value);
            m.note (v, staff, beat, length, PitchWord::parse (line[i].pitch));
            beat = beat + length;
        }
    }
    return std::move (m.score);
}

struct Fixture : AnalysedChorale
{
    Fixture() : AnalysedChorale (chorale (100)) {}

    void walk (HarmonyAnalysis& analysis) const
    {
        analysis.reset();
        mtw::GraphToSonorityParser parser (*music, analysis);
        parser.walk();
    }
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

void BM_AnalyzeHarmony100Measures (benchmark::State& state)
{
    const Fixture& f = fixture();
    HarmonyAnalysis analysis (f.recognition, f.degrees, AnalysisOptions());
    int roles = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        f.walk (analysis);
        state.ResumeTiming();
        analysis.analyzeHarmony();
    }
    for (const auto& s : analysis.getSonorities())
        for (int v = 0; v < s->voiceCount(); ++v)
            roles += s->role (v).isNonHarmonic (0) ? 1 : 0;
    state.counters["sonorities"] = static_cast<double> (analysis.getSonorities().size());
    state.counters["nonHarmonicRoles"] = roles;
}
BENCHMARK (BM_AnalyzeHarmony100Measures)->Unit (benchmark::kMicrosecond);

// The whole check of the same chorale as a graded composition, as it runs after every edit:
// the checker with its tables, the walk into sonorities, harmony, keys and the rules with
// their explanations. Target: well under 10 ms.
void BM_HarmonyCheckerRun100Measures (benchmark::State& state)
{
    const Fixture& f = fixture();
    std::size_t errors = 0, entries = 0;
    for (auto _ : state)
    {
        HarmonyChecker checker;
        checker.run (*f.music, 274);
        entries = checker.getEntries().size();
        errors = 0;
        for (const AnalysisEntry& entry : checker.getEntries())
            errors += static_cast<std::size_t> (entry.getErrorCount());
        benchmark::DoNotOptimize (errors);
    }
    state.counters["entries"] = static_cast<double> (entries);
    state.counters["errors"] = static_cast<double> (errors);
}
BENCHMARK (BM_HarmonyCheckerRun100Measures)->Unit (benchmark::kMicrosecond);
} // namespace
