// Editing a score: one arrow-key step on a 100-measure score (the event and its undo
// action, without typesetting; target well under 0.1 ms), and undo plus redo of turning
// a 200-measure score into rests (target well under 10 ms).

#include "bench/BenchChorales.h"
#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/NotationUndoActions.h"
#include "document/Veltrana2DocumentProxy.h"
#include "engraving/EngravingContext.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace
{
const modern::EngravingContext& context()
{
    return benchcontext::withFonts();
}

struct EditedScore
{
    Document document;
    Vl2NotationFlow::Ptr flow;

    explicit EditedScore (int bars)
    {
        juce::MessageManager::getInstance();
        flow = new Vl2NotationFlow (context(), &document.getDocumentProxy(), benchchorale::analysedChorale (bars));
    }

    graph::NoteNode* middleNote()
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        std::vector<graph::NoteNode*> notes;
        for (auto* node : nodes)
            if (auto* note = dynamic_cast<graph::NoteNode*> (node))
                notes.push_back (note);
        return notes[notes.size() / 2];
    }
};

void arrowKeyStep (benchmark::State& state)
{
    EditedScore score (100);
    auto* note = score.middleNote();
    PositionRecord up;
    up.kind = PositionRecord::keyPressed;
    up.key = PositionRecord::upKey;
    PositionRecord down = up;
    down.key = PositionRecord::downKey;

    int i = 0;
    for (auto _ : state)
    {
        // A new action for every step: each press lands on a fresh transaction.
        score.document.getUndoManager().beginNewTransaction();
        score.flow->setEditTarget (note);
        benchmark::DoNotOptimize (score.flow->handleInput ((i++ & 1) != 0 ? down : up));
        state.PauseTiming();
        score.document.getUndoManager().undo(); // keeps the history from growing
        state.ResumeTiming();
    }
}
BENCHMARK (arrowKeyStep)->Unit (benchmark::kMicrosecond);

void allToRestsUndoRedo (benchmark::State& state)
{
    EditedScore score (200);
    if (! score.flow->setAllToRest (true))
        throw std::runtime_error ("all-to-rests failed");
    auto& undo = score.document.getUndoManager();
    for (auto _ : state)
    {
        undo.undo();
        undo.redo();
    }
}
BENCHMARK (allToRestsUndoRedo)->Unit (benchmark::kMillisecond);
} // namespace
