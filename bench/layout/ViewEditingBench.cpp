// Typing in the document view: twenty pages of text in one text box, a letter typed mid-row
// on page 10 (key, edit, layout pass to its end, the changed stretch drawn into an image),
// which should take well under a frame (16 ms).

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
} // namespace
