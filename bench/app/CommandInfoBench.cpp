// The window asks every listed command for its state on each key press and menu rebuild:
// all of them, with a 20-page document in front.

#include "app/AppTestSupport.h"
#include "bench/app/AppBenchSupport.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Starting the application and filling the document happen once, ahead of the timed loop; a pass
// measures only one getCommandInfo call for each listed command.
void everyListedCommandInfo (benchmark::State& state)
{
    if (! readyWindowBench (state))
        return;
    // Declared outside the inner block so that it outlives the application, which is destroyed at
    // that block's end.
    ScopedConfigHome config;
    {
        Veltrana3 app (std::make_unique<HeadlessWindowSteps>());
        app.initialise ({});
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        auto [document, view] = getDocumentManager().newDocument (true);
        if (window == nullptr || document == nullptr)
        {
            state.SkipWithError ("the application did not start");
            app.shutdown();
            return;
        }
        // Twenty pages of text.
        auto* buffer = document->getDocumentBuffer();
        // Nineteen breaks make twenty pages. Each break goes in at index 0, ahead of what earlier
        // rounds inserted.
        for (int page = 0; page < 19; ++page)
        {
            buffer->insertText ("A paragraph of text on this page.", {}, 0, document->getUndoManager());
            buffer->insertElement (0, makeBufferElement (PageBreakElement::make()), nullptr);
        }
        app.getUserData().setProperty ("role", 4, nullptr);

        juce::Array<juce::CommandID> ids;
        window->getAllCommands (ids);
        for (auto _ : state)
        {
            int active = 0;
            for (auto id : ids)
            {
                // A fresh info for every query, so flags set for one command cannot carry over to
                // the next.
                juce::ApplicationCommandInfo info (id);
                window->getCommandInfo (id, info);
                // Counts the commands whose isDisabled bit is clear. The sum gives the loop a
                // result that DoNotOptimize can keep alive.
                active += (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0 ? 1 : 0;
            }
            benchmark::DoNotOptimize (active);
        }
        state.counters["commands"] = (double) ids.size();
        document->setModified (false);
        app.shutdown();
    }
}
BENCHMARK (everyListedCommandInfo)->Unit (benchmark::kMicrosecond);
} // namespace
