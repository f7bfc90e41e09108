// The analysis run of a score element of a document on a 100-measure four-part chorale: the
// harmony checker, storing its entries, notes and error markup on the graph, and the
// annotations under the notes. It runs before the typesetting after every edit, so the
// target is well under 15 ms.

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "document/Vl2NotationFlow.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace
{
const modern::EngravingContext& context()
{
    return benchcontext::withoutFonts();
}

void runAnalysis (benchmark::State& state)
{
    auto* music = new menc::Music (graph::analysisNodeFactory());
    music->walk (scoretest::chorale (100), true);
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context(), nullptr, music));
    flow->house->showErrors = flow->house->showWarnings = flow->house->showRemarks = true;
    flow->house->showNHTLabels = flow->house->showNHTColor = flow->house->showChordMembers = true;

    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    for (auto _ : state)
    {
        flow->runAnalysis();
        diagnostics.str ({});
    }
    std::cout.rdbuf (standardOutput);

    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (music->getTop(), tokens);
    int markup = 0, notes = 0;
    for (auto* token : tokens)
    {
        notes += token->noteNodes.size();
        if (auto* container = token->markupContainer())
            markup += container->markupTokens.size();
    }
    state.counters["tokens"] = double (tokens.size());
    state.counters["notes"] = double (notes);
    state.counters["markup"] = double (markup);
}
} // namespace

BENCHMARK (runAnalysis)->Unit (benchmark::kMillisecond);
