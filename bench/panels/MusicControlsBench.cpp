// The music inspector on a 20-page score (400 measures of chorale): showing the inspector
// for the score (activation reads every setting of the score and its edit target) and one
// change of the edit target handed to the three tabs. Target for each: well under 16 ms.

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/ManagerTestSupport.h"
#include "document/Vl2NotationFlow.h"
#include "music/Music.h"
#include "panels/MusicControls.h"
#include "tools/progression/ProgressionText.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace
{
menc::Music* inspectorChorale (int bars)
{
    juce::String s, a, t, b;
    for (int i = 0; i < bars; ++i)
    {
        s << "E5 D5 C5 D5 | ";
        a << "G4 G4 A4 G4 | ";
        t << "C4 B3 A3 B3 | ";
        b << "C3 G2 A2 G2 | ";
    }
    menc::Score score;
    juce::String error;
    if (! progression::read ("S: " + s + "\nA: " + a + "\nT: " + t + "\nB: " + b + "\n", "bench", score, error))
        throw std::runtime_error (error.toStdString());
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    if (! music->walk (score, true))
        throw std::runtime_error ("the chorale did not walk");
    return music.release();
}

struct InspectedScore : mgrtest::ManagerFixture
{
    juce::ScopedJuceInitialiser_GUI gui;
    DocumentManager manager { shell, services };
    Document document;
    Vl2NotationFlow::Ptr flow;
    juce::ValueTree element { "vl2notation" };
    std::unique_ptr<MusicControls> music;
    std::vector<graph::NoteNode*> notes;

    InspectedScore()
    {
        flow = new Vl2NotationFlow (benchcontext::withFonts(), &document.getDocumentProxy(), inspectorChorale (400));
        element.setProperty ("notation", juce::var (new Veltrana2Notation (flow)), nullptr);
        music = std::make_unique<MusicControls> (nullptr, manager);
        music->setSize (256, 600);
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (auto* node : nodes)
            if (auto* note = dynamic_cast<graph::NoteNode*> (node))
                notes.push_back (note);
    }
};

void inspectorActivation (benchmark::State& state)
{
    InspectedScore score;
    score.flow->setEditTarget (score.notes[score.notes.size() / 2]);
    for (auto _ : state)
        score.music->activeElementChanged (&score.document, score.element, {});
}

void inspectorEditTargetChange (benchmark::State& state)
{
    InspectedScore score;
    score.music->activeElementChanged (&score.document, score.element, {});
    size_t i = 0;
    for (auto _ : state)
    {
        score.music->setActiveElement (score.notes[i]);
        i = (i + 997) % score.notes.size();
    }
}
} // namespace

BENCHMARK (inspectorActivation)->Unit (benchmark::kMillisecond);
BENCHMARK (inspectorEditTargetChange)->Unit (benchmark::kMillisecond);
