// Roman-numeral and scale exercises at the speed of a click: twenty items over every key
// signature and every chord of the grid (or every scale form), each walked into the music
// graph that the document receives.

#include "analysis/graph/AnalysisToken.h"
#include "generators/RomanScalePanels.h"
#include "generators/ScoreGenerator.h"
#include "music/Music.h"

#include <benchmark/benchmark.h>

namespace
{
const std::vector<int> allSignaturePositions { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };

void BM_TwentyRomanItemsIntoGraphs (benchmark::State& state)
{
    std::vector<ScoreGenerator::RomanChoice> choices;
    for (int r = 0; r < RomanSelectionPanel::numRows; ++r)
        for (int c = 0; c < RomanSelectionPanel::numColumns; ++c)
            for (int mode : { 1, 6 })
                if (auto choice = RomanSelectionPanel::choiceFor (r, c, mode, false); choice.chord.code() != 0)
                    choices.push_back (choice);
    RandomSource random (9);
    for (auto _ : state)
    {
        auto scores = ScoreGenerator::generateRomans (20, { Clef::treble, Clef::bass, Clef::alto }, allSignaturePositions,
                                                      choices, random);
        for (const auto& score : scores)
            benchmark::DoNotOptimize (ScoreGenerator::buildMusic (*score, graph::analysisNodeFactory()));
    }
}
BENCHMARK (BM_TwentyRomanItemsIntoGraphs)->Unit (benchmark::kMillisecond);

void BM_TwentyScalesIntoAGraph (benchmark::State& state)
{
    std::vector<int> counts, kinds;
    for (int n = -7; n <= 7; ++n)
        counts.push_back (n);
    for (int k = 0; k < GenScaleTypesPanel::numKinds; ++k)
        kinds.push_back (GenScaleTypesPanel::scaleCodeOf (k));
    RandomSource random (9);
    for (auto _ : state)
    {
        auto score = ScoreGenerator::generateScales (0, 20, false, true, false, 3, { Clef::treble, Clef::bass }, counts,
                                                     kinds, random);
        benchmark::DoNotOptimize (ScoreGenerator::buildMusic (*score, graph::analysisNodeFactory()));
    }
}
BENCHMARK (BM_TwentyScalesIntoAGraph)->Unit (benchmark::kMillisecond);
} // namespace
