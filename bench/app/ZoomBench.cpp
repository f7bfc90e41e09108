// One Zoom In on a laid-out 20-page document, through the command manager up to the view's
// new size (a held ctrl+= repeats about 30 times a second, so a step must take well under
// 5 ms).

#include "app/AppTestSupport.h"
#include "bench/app/AppBenchSupport.h"
#include "app/Commands.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
void zoomInOnTwentyPages (benchmark::State& state)
{
    // On a false return nothing has been set up yet, so leaving here needs no shutdown.
    if (! readyWindowBench (state))
        return;
    ScopedConfigHome config;
    {
        // The inner block ends the application before the config home declared above it, which
        // therefore exists for the whole life of the application.
        Veltrana3 app (std::make_unique<HeadlessWindowSteps>());
        app.initialise ({});
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        LayoutThread thread;
        // The factory is set for this one newDocument() call and cleared straight after, so only
        // this document gets its view this way.
        getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
        auto [document, viewBase] = getDocumentManager().newDocument (true);
        getApplicationFactories().makeDocumentView = nullptr;
        auto* view = dynamic_cast<DocumentView*> (viewBase);
        if (window == nullptr || view == nullptr)
        {
            state.SkipWithError ("the application did not start");
            app.shutdown();
            return;
        }
        const juce::String paragraph ("The dominant seventh resolves down by step to the third of the tonic chord, "
                                      "while the leading tone rises to the root; the fifth may be left out. ");
        DocumentBuffer::ElementList elements;
        // Every 600th glyph is a line break (i = 599, 1199, ...), which makes 100 paragraphs out
        // of 60,000 glyphs. The others walk through the sample text and start again at its end.
        for (int i = 0; i < 60000; ++i)
            elements.push_back (DocumentBufferElement::makeGlyph (i % 600 == 599 ? '\n' : paragraph[i % paragraph.length()], {}, 0));
        document->getDocumentBuffer()->insertRange (0, elements);
        // Layout is completed before the loop, so the first timed step does not also pay for
        // laying out the inserted text.
        view->finishLayoutNow (thread);
        getCommandManager().setFirstCommandTarget (window);

        const auto zoomIn = makeCommandId (Commands::zoomIn, 0);
        int height = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Each round starts from zoom 1 with the clock stopped. Without the reset the zoom
            // would carry over, and every round would time a different step.
            document->setZoom (1.0f);
            state.ResumeTiming();
            // The false asks for a synchronous call: the command has run by the time the height is
            // read on the next line.
            getCommandManager().invokeDirectly (zoomIn, false);
            height = view->getHeight();
            benchmark::DoNotOptimize (height);
        }
        state.counters["height"] = height;
        // The command manager keeps a plain pointer to the window, so it is cleared before the
        // shutdown. The modified flag is cleared as well, so the shutdown does not meet a document
        // marked as changed.
        getCommandManager().setFirstCommandTarget (nullptr);
        document->setModified (false);
        app.shutdown();
    }
}
} // namespace

BENCHMARK (zoomInOnTwentyPages)->Unit (benchmark::kMicrosecond);
