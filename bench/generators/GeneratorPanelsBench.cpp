// "Generate" on the chord panel runs inside a click: twenty chord items built into a score,
// walked into a music graph and inserted as a score element at the caret of a document, as
// the main window inserts it (without the layout that follows on the layout thread). The same
// for the four-part panel, whose twenty items are twenty scores, each inserted on its own.

#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/DocumentManager.h"
#include "document/DocumentShell.h"
#include "document/ElementTrees.h"
#include "document/NullDocumentShell.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "generators/GeneratorPanels.h"
#include "generators/SATBGeneratorPanel.h"
#include "music/Music.h"

#include <benchmark/benchmark.h>

namespace
{
// A main window over one document: the score becomes a notation element inserted at the
// caret (the end of the text, before the terminator) as one undoable step.
struct BenchInsertingWindow : MainWindowBase
{
    explicit BenchInsertingWindow (const modern::EngravingContext& context) : engraving (context) { reset(); }

    void reset()
    {
        document = std::make_unique<Document>();
        inserted = 0;
    }

    std::pair<int, int> getViewportSize() override { return { 800, 600 }; }
    bool allowsInsertion() override { return true; }

    juce::ValueTree insertScore (std::unique_ptr<menc::Music> music) override
    {
        auto* buffer = document->getDocumentBuffer();
        const int n = buffer->size();
        const auto last = n > 0 ? buffer->getElementTree (n - 1) : juce::ValueTree();
        const int caret = last.hasType ("glyph") && (int) last.getProperty ("character", 0) == 0 ? n - 1 : n;
        Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (engraving, &document->getDocumentProxy(), music.release()));
        if (! buffer->insertElement (caret, makeBufferElement (NotationElement::make()), &document->getUndoManager()))
            return {};
        auto element = buffer->getElementTree (caret);
        document->setNotation (element, flow.get(), &document->getUndoManager());
        ++inserted;
        return element;
    }

    const modern::EngravingContext& engraving;
    std::unique_ptr<Document> document;
    int inserted = 0;
};

struct BenchShell : NullDocumentShell
{
    explicit BenchShell (const modern::EngravingContext& context) : engraving (context) {}
    void showAlert (AlertDialogRecord, std::function<void (int)>) override { ++alerts; }
    std::unique_ptr<MainWindowBase> createMainWindow() override
    {
        auto made = std::make_unique<BenchInsertingWindow> (engraving);
        window = made.get();
        return made;
    }

    const modern::EngravingContext& engraving;
    BenchInsertingWindow* window = nullptr;
    int alerts = 0;
};

// A document manager with its main window over the shell above, and the fonts it engraves
// with; `ready` is false when the fonts could not be read.
struct BenchDesk
{
    BenchDesk() : ready (engraving.loadFonts (juce::File (VELTRANA_RESOURCES_DIR))) { manager.getOrCreateMainWindow(); }

    GeneratorHost host() { return { &manager, &shell, nullptr }; }

    // Whether the desk could be set up; if not, the benchmark is skipped with the reason.
    bool isReadyFor (benchmark::State& state)
    {
        if (! ready)
            state.SkipWithError ("the glyph fonts could not be read");
        return ready;
    }

    // Presses "Generate" on the panel once per iteration; each press must insert `scores`
    // scores and show no alert.
    template <typename Panel>
    void generate (benchmark::State& state, Panel& panel, int scores)
    {
        for (auto _ : state)
        {
            panel.generate();
            state.PauseTiming();
            if (shell.window->inserted != scores || shell.alerts != 0)
                state.SkipWithError ("Generate did not insert the scores it should");
            shell.window->reset();
            state.ResumeTiming();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    modern::EngravingContext engraving;
    const bool ready;
    BenchShell shell { engraving };
    DocumentManager manager { shell, DocumentServices {} };
};

void BM_GenerateTwentyChordsAtTheCaret (benchmark::State& state)
{
    BenchDesk desk;
    if (! desk.isReadyFor (state))
        return;
    ChordGeneratorControls panel (nullptr, desk.host());
    // Every chord of the grid in every inversion it offers; twenty items.
    auto& grid = panel.getChordsPanel();
    for (int r = 0; r < ChordSelectionPanel::numRows; ++r)
        for (int c = 0; c < ChordSelectionPanel::numColumns; ++c)
            if (grid.getToggle (r, c).isEnabled())
                grid.getToggle (r, c).setToggleState (true, juce::dontSendNotification);
    panel.getButtonPanel().getItemsSlider().setValue (20.0);
    desk.generate (state, panel, 1);
}
BENCHMARK (BM_GenerateTwentyChordsAtTheCaret)->Unit (benchmark::kMillisecond);

void BM_GenerateTwentyFourPartItemsAtTheCaret (benchmark::State& state)
{
    BenchDesk desk;
    if (! desk.isReadyFor (state))
        return;
    SATBGeneratorControls panel (nullptr, desk.host());
    // Every group of the largest category, both modes, every key signature; twenty items,
    // each a score of its own.
    auto& box = panel.getCategoryBox();
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == "Romans")
            box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
    auto* model = panel.getModel();
    if (model == nullptr)
    {
        state.SkipWithError ("the category \"Romans\" did not load");
        return;
    }
    for (int r = 0; r < model->getNumRows(); ++r)
        model->getRow (r).included = 1;
    for (int i = 0; i < GenKeySigsPanel::numKeys; ++i)
        panel.getKeySigsPanel().getKeyToggle (i).setToggleState (true, juce::dontSendNotification);
    panel.getButtonPanel().getItemsSlider().setValue (20.0);
    desk.generate (state, panel, 20);
}
BENCHMARK (BM_GenerateTwentyFourPartItemsAtTheCaret)->Unit (benchmark::kMillisecond);
} // namespace
