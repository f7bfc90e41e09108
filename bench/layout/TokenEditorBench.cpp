// One key in the in-place analysis token editor under an eight-bar four-part exercise: the
// commit into the token's entry, the score typeset again by the layout pass, and the score
// drawn into an image, which should take well under a frame (16 ms).

#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"
#include "layout/FontSource.h"
#include "layout/LayoutThread.h"
#include "layout/NotationAreas.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include "bench/layout/LayoutBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
// Four voices of eight bars, four notes to a bar, so 128 notes in all. In every voice bars 5 to 8
// repeat bars 1 to 4.
juce::String eightBars()
{
    juce::String text ("key: C major\nmeter: 4/4\n");
    text << "S: E5 F5 D5 E5 | C5 D5 B4 C5 | G5 F5 E5 D5 | E5 E5 D5 C5 | E5 F5 D5 E5 | C5 D5 B4 C5 | G5 F5 E5 D5 | E5 E5 D5 C5\n";
    text << "A: G4 A4 G4 G4 | G4 A4 G4 G4 | C5 A4 G4 G4 | G4 A4 G4 G4 | G4 A4 G4 G4 | G4 A4 G4 G4 | C5 A4 G4 G4 | G4 A4 G4 G4\n";
    text << "T: C4 C4 B3 C4 | E4 F4 D4 E4 | E4 C4 C4 B3 | C4 C4 B3 E4 | C4 C4 B3 C4 | E4 F4 D4 E4 | E4 C4 C4 B3 | C4 C4 B3 E4\n";
    text << "B: C3 F3 G3 C3 | C3 F3 G3 C3 | C3 F3 C3 G2 | C3 A2 G2 C3 | C3 F3 G3 C3 | C3 F3 G3 C3 | C3 F3 C3 G2 | C3 A2 G2 C3\n";
    return text;
}

struct ExerciseUnderEditor
{
    ExerciseUnderEditor()
    {
        host.userData.setProperty ("role", 1, nullptr);
        host.fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        engraving.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));

        menc::Score score;
        juce::String error;
        progression::read (eightBars(), "exercise", score, error);
        auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
        music->walk (score, true);
        flow = new Vl2NotationFlow (engraving, &document.getDocumentProxy(), music.release());
        flow->setAssessmentType (0x111); // roman numeral analysis
        auto element = NotationElement::make();
        document.setNotation (element, flow.get(), nullptr);
        // insertElements takes a half-open range of trees, so first to first + 1 inserts this one
        // element, at index 0.
        const juce::ValueTree* first = &element;
        document.getDocumentBuffer()->insertElements (first, first + 1, 0, nullptr);

        view = std::make_unique<DocumentView> (&document, host);
        // The search for a system below walks the laid-out areas, so the layout has to be finished
        // first.
        view->finishLayoutNow (thread);

        // A token in the middle of the exercise, in the first system that shows the score.
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        std::vector<graph::AnalysisToken*> tokens;
        for (auto* n : nodes)
            if (auto* t = dynamic_cast<graph::AnalysisToken*> (n); t != nullptr && ! t->isAnalysisLocked())
                tokens.push_back (t);
        Veltrana2NotationSystemArea* system = nullptr;
        // The walk stops at the first area that casts to a notation system.
        for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr && system == nullptr; a = a->next())
            system = dynamic_cast<Veltrana2NotationSystemArea*> (a);
        // Returning here opens no editor and leaves systemBounds empty; the benchmark then finds
        // no token editor and skips with an error.
        if (tokens.empty() || system == nullptr)
            return;
        // Both locks are held to the end of the constructor, so the bounds read after the editor
        // opens are covered too.
        ScopedLayoutLock lock (view->getLayoutEngine());
        ScopedObjectLock objectLock (*flow);
        flow->openAnalysisTokenEditor (tokens[tokens.size() / 2], system->getBounds().minX + 300.0f,
                                       system->getBounds().maxY - 50.0f, system);
        const auto& b = system->getBounds();
        const float sx = view->getScaleX(), sy = view->getScaleY();
        // Layout units times the view's scale, rounded outwards to whole pixels so no edge is cut:
        // at a scale of 1.5, 10.2 to 20.5 becomes 15.3 to 30.75, then 15 to 31.
        systemBounds = juce::Rectangle<float>::leftTopRightBottom (b.minX * sx, b.minY * sy, b.maxX * sx, b.maxY * sy)
                           .getSmallestIntegerContainer();
    }

    // Declared first, so JUCE is initialised before the other members are built and shut down
    // after they are destroyed. The view comes after the host, document and thread it is used
    // with, and so is destroyed before them.
    juce::ScopedJuceInitialiser_GUI gui;
    LayoutBenchHost host;
    modern::EngravingContext engraving;
    Document document;
    Vl2NotationFlow::Ptr flow;
    LayoutThread thread;
    std::unique_ptr<DocumentView> view;
    juce::Rectangle<int> systemBounds;
};

// A key as the editor's text field takes it, with the change reported at once.
void typeInto (AnalysisTokenEditor& editor, const juce::KeyPress& key)
{
    auto& field = editor.getTextEditor();
    field.keyPressed (key);
    // JUCE's text field reports a change through a posted message, which would wait for the
    // message loop; calling the listener directly puts the commit inside the measured key.
    editor.textEditorTextChanged (field);
}

void BM_TokenEditorOneKeyUnderAnEightBarExercise (benchmark::State& state)
{
    // Built once and never deleted, so neither its set-up nor its destruction falls in the timed
    // loop.
    static auto* exercise = new ExerciseUnderEditor();
    auto& view = *exercise->view;
    auto* editor = view.getTokenEditor();
    if (editor == nullptr)
    {
        state.SkipWithError ("no token editor opened");
        return;
    }
    // The starting text is typed and laid out before the loop, and before the typesetting count is
    // read, so neither time nor counter includes it.
    typeInto (*editor, juce::KeyPress ('V', {}, 'V'));
    view.finishLayoutNow (exercise->thread);
    const auto area = exercise->systemBounds.isEmpty() ? juce::Rectangle<int> (0, 0, 900, 300) : exercise->systemBounds;
    juce::Image image (juce::Image::ARGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
    const int typesettingsBefore = Veltrana2NotationArea::typesettingCount();
    for (auto _ : state)
    {
        // "V" becomes "V7": parsed, committed, typeset again and drawn.
        typeInto (*editor, juce::KeyPress ('7', {}, '7'));
        view.finishLayoutNow (exercise->thread);
        {
            // The inner scope ends the Graphics before timing pauses, so any drawing it completes
            // on destruction is timed.
            juce::Graphics g (image);
            // Moves the system's top left corner to the image's origin: a system at x 40 is drawn
            // from x 0.
            g.setOrigin (-area.getX(), -area.getY());
            view.paintEntireComponent (g, false);
        }
        state.PauseTiming();
        // Takes the 7 off again so each iteration starts from the same text; without it the token
        // would grow to V77, V777 and so on.
        typeInto (*editor, juce::KeyPress (juce::KeyPress::backspaceKey));
        view.finishLayoutNow (exercise->thread);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    // Two per iteration: the timed key and the untimed backspace.
    state.counters["typesettings"] = static_cast<double> (Veltrana2NotationArea::typesettingCount() - typesettingsBefore)
                                     / static_cast<double> (state.iterations());
    // 1 when the keys and backspaces have cancelled out to leave "V", otherwise 0.
    state.counters["answer"] = editor->getText() == "V" ? 1 : 0;
}
BENCHMARK (BM_TokenEditorOneKeyUnderAnEightBarExercise)->Unit (benchmark::kMillisecond)->Iterations (50);
} // namespace
