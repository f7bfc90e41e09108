// When a teacher flips one of the markup switches of the house style, the notation element
// re-selects the visible markup of every analysis token. A chorale of 100 measures has 400
// analysis tokens; each here carries three markup tokens (an error, a warning and a
// remark). The whole refresh should take well under a millisecond.

#include "analysis/graph/AnalysisMarkup.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct Switches : graph::MarkupSwitches
{
    bool showErrors() const override { return errors; }
    bool showWarnings() const override { return warnings; }
    bool showRemarks() const override { return remarks; }
    bool showComments() const override { return false; }
    bool errors = true, warnings = true, remarks = false;
};

// Four staves and the analysis row over tokenCount instants, every analysis token marked
// with three errors.
struct MarkedChorale
{
    explicit MarkedChorale (int tokenCount)
    {
        graph.makeIslandGrid (4, tokenCount);
        graph.fillAnalysisRow (graph::analysisNodeFactory());
        graph::collectAnalysisTokens (graph.getTop(), tokens);
        for (graph::AnalysisToken* token : tokens)
        {
            auto* container = new graph::MarkupTokenContainer;
            container->setParentAnalysisToken (token);
            for (ErrorSeverity severity : { ErrorSeverities::error, ErrorSeverities::warning, ErrorSeverities::remark })
                graph::InitializeAnalysisMarkupToken (new graph::MarkupToken, container,
                                                      AnalysisError (517, severity, 1, 2), 0);
            containers.push_back (container);
        }
    }

    graph::MusicGraph graph;
    std::vector<graph::AnalysisToken*> tokens;
    std::vector<graph::MarkupTokenContainer*> containers;
};

// The selection alone, over containers already found; the show-warnings switch flips on
// every pass.
void BM_SelectVisibleMarkup (benchmark::State& state)
{
    MarkedChorale chorale (int (state.range (0)));
    Switches switches;
    for (auto _ : state)
    {
        switches.warnings = ! switches.warnings;
        for (graph::MarkupTokenContainer* container : chorale.containers)
            graph::MarkupTokenContainer::selectVisibleMarkup (container, &switches);
        benchmark::DoNotOptimize (chorale.containers.back()->indexToDisplay);
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_SelectVisibleMarkup)->Arg (400)->Unit (benchmark::kMicrosecond);

// The whole refresh: the analysis tokens are collected from the top island, each one's
// container is found over its links, and its markup re-selected.
void BM_RefreshAllMarkup (benchmark::State& state)
{
    MarkedChorale chorale (int (state.range (0)));
    Switches switches;
    std::vector<graph::AnalysisToken*> tokens;
    for (auto _ : state)
    {
        switches.warnings = ! switches.warnings;
        tokens.clear();
        graph::collectAnalysisTokens (chorale.graph.getTop(), tokens);
        for (graph::AnalysisToken* token : tokens)
            graph::MarkupTokenContainer::selectVisibleMarkup (token->markupContainer(), &switches);
        benchmark::DoNotOptimize (tokens.data());
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_RefreshAllMarkup)->Arg (400)->Unit (benchmark::kMicrosecond);
} // namespace
