// The key analysis of a 100-measure four-part chorale in C major that modulates twice, to
// G major through a common chord and on to A minor: HarmonyAnalysis::analyzeKeys alone, on
// sonorities freshly walked and harmonised before every run. It runs after every edit, so
// the target is well under 2 ms.

#include "support/AnalysedChorale.h"
#include "analysis/ChordTables.h"
#include "analysis/GraphToSonorityParser.h"
#include "analysis/HarmonyAnalysis.h"
#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

namespace
{
// Chords as soprano, alto, tenor and bass.
struct Chord
{
    const char* voices[4];
};

const Chord C { { "E5", "G4", "C4", "C3" } }, F { { "F5", "A4", "C4", "F3" } }, G { { "D5", "G4", "B3", "G2" } },
    Am { { "E5", "A4", "C4", "A2" } }, Dm { { "F5", "A4", "D4", "D3" } }, D { { "F#5", "A4", "D4", "D3" } },
    D7 { { "F#5", "A4", "C4", "D3" } }, G7 { { "F5", "G4", "B3", "G2" } }, Em { { "E5", "G4", "B3", "E3" } },
    E7 { { "E5", "G#4", "D4", "E3" } };

// Four-bar phrases of quarter chords in 4/4.
const std::vector<Chord> inC { C, F, G, C, Am, Dm, G7, C, C, Am, Dm, G, F, G7, C, C };
const std::vector<Chord> toG { C, Am, D7, G, G, C, D7, G, Em, Am, D, G, C, D7, G, G };
const std::vector<Chord> toA { C, Dm, E7, Am, Am, Dm, E7, Am, F, Dm, E7, Am, Dm, E7, Am, Am };

menc::Score chorale()
{
    std::vector<const Chord*> chords;
    auto add = [&chords] (const std::vector<Chord>& phrase, int times)
    {
        for (int i = 0; i < times; ++i)
            for (const Chord& c : phrase)
                chords.push_back (&c);
    };
    add (inC, 9); // 36 bars in C
    add (toG, 8); // 32 bars in G
    add (toA, 8); // 32 bars in A minor

    scoretest::ScoreMaker m;
    m.part ({ 1, 2 }, { 1, 2, 3, 4 });
    for (std::int32_t v = 1; v <= 4; ++v)
    {
        const std::int32_t staff = v <= 2 ? 1 : 2;
        m.clef (v, staff, staff == 1 ? Clef::treble : Clef::bass).key (v, staff).meter (v, staff);
        for (std::size_t i = 0; i < chords.size(); ++i)
        {
            m.note (v, staff, Ratio ((std::int64_t) (i % 4), 4), Ratio (1, 4),
                    PitchWord::parse (chords[i]->voices[v - 1]));
            if (i % 4 == 3)
                m.barline (v, staff);
        }
    }
    return std::move (m.score);
}

struct Fixture : AnalysedChorale
{
    Fixture() : AnalysedChorale (chorale()) {}

    void prepare (HarmonyAnalysis& analysis) const
    {
        analysis.reset();
        std::ostringstream quiet;
        auto* old = std::cout.rdbuf (quiet.rdbuf());
        mtw::GraphToSonorityParser parser (*music, analysis);
        parser.walk();
        analysis.analyzeHarmony();
        std::cout.rdbuf (old);
    }
};

void BM_AnalyzeKeys100MeasuresTwoModulations (benchmark::State& state)
{
    const Fixture f;
    HarmonyAnalysis analysis (f.recognition, f.degrees, AnalysisOptions());
    for (auto _ : state)
    {
        state.PauseTiming();
        f.prepare (analysis);
        state.ResumeTiming();
        analysis.analyzeKeys();
    }
    int pivots = 0, keyed = 0;
    for (const auto& e : analysis.getEntries())
    {
        pivots += e.isPivot() ? 1 : 0;
        keyed += e.getPivotFromRegion() >= 0 ? 1 : 0;
    }
    state.counters["sonorities"] = static_cast<double> (analysis.getSonorities().size());
    state.counters["keyAreas"] = static_cast<double> (analysis.getKeyAreas().size());
    state.counters["tonicizations"] = static_cast<double> (analysis.getTonicizations().size());
    state.counters["pivots"] = pivots;
    state.counters["keyed"] = keyed;
}
BENCHMARK (BM_AnalyzeKeys100MeasuresTwoModulations)->Unit (benchmark::kMicrosecond);
} // namespace
