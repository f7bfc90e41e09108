// The music inspector on a 20-page score (400 measures of chorale): showing the inspector
// for the score (activation reads every setting of the score and its edit target) and one
// change of the edit target handed to the three tabs. Target for each: well under 16 ms.

#include "app/AppTestSupport.h"
#include "app/Veltrana3.h"
#include "bench/BenchChorales.h"
#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/ManagerTestSupport.h"
#include "document/Vl2NotationFlow.h"
#include "music/Music.h"
#include "panels/MusicControls.h"
#include "tools/progression/ProgressionText.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace
{
// The application, started once for the run (on the display, without audio or layout
// thread) and never ended: the notation tab's palette draws its symbols in the music text
// font of the application's resources, as in the program; without them it drew nothing and
// reported every symbol missing. Null without a display.
Veltrana3* startedApplication()
{
    static Veltrana3* const app = []() -> Veltrana3*
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;
        static auto* const gui = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (gui);
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        auto* started = new Veltrana3 (std::make_unique<HeadlessWindowSteps>());
        started->initialise ({});
        return getGlobals() != nullptr ? started : nullptr;
    }();
    return app;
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
        flow = new Vl2NotationFlow (benchcontext::withFonts(), &document.getDocumentProxy(), benchchorale::analysedChorale (400));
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

void musicInspectorActivation (benchmark::State& state)
{
    if (startedApplication() == nullptr)
    {
        state.SkipWithError ("needs a display (the application's fonts)");
        return;
    }
    InspectedScore score;
    score.flow->setEditTarget (score.notes[score.notes.size() / 2]);
    for (auto _ : state)
        score.music->activeElementChanged (&score.document, score.element, {});
}

void panelEditTargetChange (benchmark::State& state)
{
    if (startedApplication() == nullptr)
    {
        state.SkipWithError ("needs a display (the application's fonts)");
        return;
    }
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

BENCHMARK (musicInspectorActivation)->Unit (benchmark::kMillisecond);
BENCHMARK (panelEditTargetChange)->Unit (benchmark::kMillisecond);
