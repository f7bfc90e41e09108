// Typing in the document view: twenty pages of text in one text box, a letter typed mid-row
// on page 10 (key, edit, layout pass to its end, the changed stretch drawn into an image),
// which should take well under a frame (16 ms); and the whole text of a box deleted and
// brought back by undo, which should grow with the text (8N against N).

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"
#include "layout/FontSource.h"
#include "layout/LayoutThread.h"

#include "bench/layout/LayoutBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
struct TwentyPagesInABox
{
    TwentyPagesInABox()
    {
        host.userData.setProperty ("role", 4, nullptr);
        host.fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        auto box = std::make_unique<DocumentBufferElement> (juce::Identifier ("vl2textBox"));
        auto* boxBuffer = Element::getOrCreateTextBoxBuffer (box->getTree(), false);
        auto elements = twentyPagesOfTextGlyphs();
        boxBuffer->insertRange (0, elements);
        document.getDocumentBuffer()->insertElement (0, std::move (box), nullptr);
        view = std::make_unique<DocumentView> (&document, host);
        view->finishLayoutNow (thread);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    LayoutBenchHost host;
    Document document;
    LayoutThread thread;
    std::unique_ptr<DocumentView> view;
};

void BM_DocumentViewTypeALetterOnPageTen (benchmark::State& state)
{
    static auto* pages = new TwentyPagesInABox();
    auto& view = *pages->view;
    // Mid-row, halfway down the document (page 10 of 20).
    const float y = view.getLayoutHeight() / 2.0f;
    view.pressAt (300.0f, y, {});
    view.releaseAt (300.0f, y, {});
    juce::Image image (juce::Image::ARGB, 900, 120, true);
    for (auto _ : state)
    {
        view.keyPressed (juce::KeyPress ('a', {}, 'a'));
        view.finishLayoutNow (pages->thread);
        if (state.range (0) != 0)
        {
            juce::Graphics g (image);
            const auto caret = view.getCursor().getBounds();
            g.setOrigin (-std::max (0, caret.getX() - 450), -std::max (0, caret.getY() - 60));
            view.paintEntireComponent (g, false);
        }
        state.PauseTiming();
        view.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
        view.finishLayoutNow (pages->thread);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
}
// Argument 1 draws the changed stretch, 0 leaves the drawing out.
BENCHMARK (BM_DocumentViewTypeALetterOnPageTen)->Unit (benchmark::kMillisecond)->Iterations (50)->Arg (0)->Arg (1);

// One text box of the given number of characters (a line break every 600).
struct TextInABox
{
    explicit TextInABox (int characters)
    {
        host.userData.setProperty ("role", 4, nullptr);
        host.fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        auto box = std::make_unique<DocumentBufferElement> (juce::Identifier ("vl2textBox"));
        boxBuffer = Element::getOrCreateTextBoxBuffer (box->getTree(), false);
        auto elements = textGlyphs (characters);
        boxBuffer->insertRange (0, elements);
        document.getDocumentBuffer()->insertElement (0, std::move (box), nullptr);
        view = std::make_unique<DocumentView> (&document, host);
        view->finishLayoutNow (thread);
    }

    // Selects the box's whole text, the caret after it.
    void selectAll()
    {
        ScopedLayoutLock lock (view->getLayoutEngine());
        AreaBase *first = nullptr, *last = nullptr;
        for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        {
            if (a->getBuffer() == boxBuffer && a->showsBufferElement() && ! a->isEndOfText())
            {
                first = first != nullptr ? first : a;
                last = a;
            }
        }
        auto& caret = view->getCursor();
        caret.setArea (first, Cursor::Edge::leading);
        caret.update (true);
        view->getSelection().startAt (caret);
        caret.setArea (last, Cursor::Edge::trailing);
        caret.update (true);
        view->getSelection().extendTo (caret);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    LayoutBenchHost host;
    Document document;
    DocumentBuffer* boxBuffer = nullptr;
    LayoutThread thread;
    std::unique_ptr<DocumentView> view;
};

// Select all and delete in a text box of the argument's characters, then undo, each laid out
// to its end: the whole text leaves and comes back, reflowed into its lines.
void BM_DocumentViewDeleteAllAndUndo (benchmark::State& state)
{
    TextInABox box (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        box.selectAll();
        state.ResumeTiming();
        box.view->deleteSelection();
        box.view->finishLayoutNow (box.thread);
        box.view->undo();
        box.view->finishLayoutNow (box.thread);
    }
}
BENCHMARK (BM_DocumentViewDeleteAllAndUndo)->Unit (benchmark::kMillisecond)->Iterations (2)->Arg (8000)->Arg (64000);
} // namespace
