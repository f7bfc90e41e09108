// The bar is rebuilt after each change of command states: every menu of a teacher's bar,
// with ten recent files and a 20-page document in front.

#include "app/AppTestSupport.h"
#include "bench/app/AppBenchSupport.h"
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// A pass asks the model for the menu names and then builds the menu of each, so the time covers
// the whole bar and not just one opened menu.
void everyMenuOfATeachersBar (benchmark::State& state)
{
    if (! readyWindowBench (state))
        return;
    ScopedConfigHome config;
    {
        Veltrana3 app (std::make_unique<HeadlessWindowSteps>());
        app.initialise ({});
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        auto* model = dynamic_cast<MainMenuModel*> (getMainMenuModel());
        auto [document, view] = getDocumentManager().newDocument (true);
        if (window == nullptr || model == nullptr || document == nullptr)
        {
            state.SkipWithError ("the application did not start");
            app.shutdown();
            return;
        }
        auto* buffer = document->getDocumentBuffer();
        for (int page = 0; page < 19; ++page)
        {
            buffer->insertText ("A paragraph of text on this page.", {}, 0, document->getUndoManager());
            buffer->insertElement (0, makeBufferElement (PageBreakElement::make()), nullptr);
        }
        // Ten different names, "piece 0.vlt" to "piece 9.vlt", so no entry repeats another. Only
        // the names are listed; the loop creates no files.
        for (int i = 0; i < 10; ++i)
            getGlobals()->recentFiles.addFile (config.folder.getChildFile ("piece " + juce::String (i) + ".vlt"));
        window->recentFilesChanged();
        app.getUserData().setProperty ("role", 4, nullptr);
        // Command lookups start at the window instead of depending on the keyboard focus. The
        // manager keeps a plain pointer, so it is cleared again before the shutdown.
        getCommandManager().setFirstCommandTarget (window);

        int items = 0;
        for (auto _ : state)
        {
            // Starts again in each pass so that the counter reports one bar: three menus of 10
            // items would give 30, however many passes run.
            items = 0;
            const auto names = model->getMenuBarNames();
            // getNumItems counts a submenu as one item and leaves out separators, so the total is
            // of top-level entries.
            for (int i = 0; i < names.size(); ++i)
                items += model->getMenuForIndex (i, names[i]).getNumItems();
            benchmark::DoNotOptimize (items);
        }
        state.counters["items"] = items;
        getCommandManager().setFirstCommandTarget (nullptr);
        document->setModified (false);
        app.shutdown();
    }
}
BENCHMARK (everyMenuOfATeachersBar)->Unit (benchmark::kMicrosecond);
} // namespace
