// The document view at every key: twenty pages of text laid out by the view's engine, then a
// right arrow, a down arrow and a click that places the caret (each should take well under
// a frame, 16 ms).

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "layout/DocumentView.h"
#include "layout/FontSource.h"
#include "layout/LayoutThread.h"

#include "bench/layout/LayoutBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
struct TwentyPages
{
    TwentyPages()
    {
        host.fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        auto elements = twentyPagesOfTextGlyphs();
        document.getDocumentBuffer()->insertRange (0, elements);
        view = std::make_unique<DocumentView> (&document, host);
        view->finishLayoutNow (thread);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    LayoutBenchHost host;
    Document document;
    LayoutThread thread;
    std::unique_ptr<DocumentView> view;
};

TwentyPages& twentyPages()
{
    static auto* pages = new TwentyPages();
    return *pages;
}

void BM_DocumentViewRightArrow (benchmark::State& state)
{
    auto& pages = twentyPages();
    int steps = 0;
    for (auto _ : state)
    {
        if (++steps % 5000 == 0)
            pages.view->pressAt (200.0f, 5000.0f, {});
        pages.view->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    }
}
BENCHMARK (BM_DocumentViewRightArrow)->Unit (benchmark::kMicrosecond);

void BM_DocumentViewDownArrow (benchmark::State& state)
{
    auto& pages = twentyPages();
    int steps = 0;
    for (auto _ : state)
    {
        if (++steps % 200 == 0)
            pages.view->pressAt (300.0f, 200.0f, {});
        pages.view->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    }
}
BENCHMARK (BM_DocumentViewDownArrow)->Unit (benchmark::kMicrosecond);

void BM_DocumentViewClickPlacesTheCaret (benchmark::State& state)
{
    auto& pages = twentyPages();
    float y = 150.0f;
    for (auto _ : state)
    {
        y = y > 20000.0f ? 150.0f : y + 997.0f;
        pages.view->pressAt (400.0f, y, {});
        pages.view->releaseAt (400.0f, y, {});
    }
}
BENCHMARK (BM_DocumentViewClickPlacesTheCaret)->Unit (benchmark::kMicrosecond);
} // namespace
