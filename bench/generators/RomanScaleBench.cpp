// Roman-numeral and scale exercises at the speed of a click: twenty items over every key
// signature and every chord of the grid (or every scale form), each walked into the music
// graph that the document receives.

#include "analysis/graph/AnalysisToken.h"
#include "generators/RomanScalePanels.h"
#include "generators/SATBGeneratorPanel.h"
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

namespace
{
// Generate on the four-part panel: the groups of "Basic Progressions" all included, twenty
// items over all fifteen signatures, each walked into a graph.
void BM_TwentyFourPartItemsOverAllSignatures (benchmark::State& state)
{
    const BuiltInTemplates builtIn;
    juce::Array<juce::var> groups;
    builtIn.loadBuiltInCategory ("Basic Progressions/", groups);
    RandomSource random (9);
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<TemplateGroupRow>> rows;
        for (const auto& g : groups)
        {
            rows.push_back (std::make_unique<TemplateGroupRow> (g));
            rows.back()->included = 1;
        }
        auto generated = SATBGeneratorControls::generateFromRows (rows, allSignaturePositions, 20, random);
        if (generated.scores.size() != 20)
            state.SkipWithError ("fewer than twenty scores");
        for (const auto& item : generated.scores)
            benchmark::DoNotOptimize (ScoreGenerator::buildMusic (*item.second, graph::analysisNodeFactory()));
    }
}
BENCHMARK (BM_TwentyFourPartItemsOverAllSignatures)->Unit (benchmark::kMillisecond);
} // namespace
