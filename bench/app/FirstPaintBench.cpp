// What every start waits for before the user sees the window: the start-up's resources and
// settings, the main component with the welcome page in front, and its first paint.

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/Pages.h"
#include "app/ui/IconCache.h"
#include "bench/app/AppBenchSupport.h"
#include "document/NullDocumentShell.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int windowWidth = 1024, windowHeight = 702;

// Renders into an image in memory at scale 1, so a component of 1024 by 702 gives as many pixels.
juce::Image paintOnce (MainComponent& main)
{
    return main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
}

void startUpToFirstPaint (benchmark::State& state)
{
    appBenchFramework();
    juce::TemporaryFile settings;
    // Remembered before the first Globals exists and put back after the loop, so a change of
    // directory during a pass cannot reach the benchmarks that run later in this process.
    const auto working = juce::File::getCurrentWorkingDirectory();
    for (auto _ : state)
    {
        // Everything from here on is built anew in each pass, and its destruction is timed too.
        // The order of declaration matters: main goes before the icons and the manager it was
        // given, and the manager before its shell.
        Globals globals (juce::File (VELTRANA_RESOURCES_DIR), nullptr, settings.getFile());
        globals.loadSettings();
        NullDocumentShell shell;
        DocumentManager manager (shell, DocumentServices {});
        IconCache icons;
        MainComponent main (manager, &icons);
        main.setSize (windowWidth, windowHeight);
        manager.addView (std::make_unique<WelcomeComponent>(), true);
        const auto image = paintOnce (main);
        benchmark::DoNotOptimize (image.getPixelAt (500, 300));
        manager.closeAll();
        if (! globals.isUsable())
            state.SkipWithError ("the resources did not load");
    }
    working.setAsCurrentWorkingDirectory();
}
// Measured by the wall clock, so waiting for the disk counts as well as processor time.
BENCHMARK (startUpToFirstPaint)->Unit (benchmark::kMillisecond)->UseRealTime();

// The component is built once and only the snapshots are timed, which separates painting from the
// construction included in startUpToFirstPaint.
void paintWelcomeWindow (benchmark::State& state)
{
    appBenchFramework();
    NullDocumentShell shell;
    DocumentManager manager (shell, DocumentServices {});
    IconCache icons;
    MainComponent main (manager, &icons);
    main.setSize (windowWidth, windowHeight);
    manager.addView (std::make_unique<WelcomeComponent>(), true);
    for (auto _ : state)
    {
        const auto image = paintOnce (main);
        benchmark::DoNotOptimize (image.getPixelAt (500, 300));
    }
    manager.closeAll();
}
BENCHMARK (paintWelcomeWindow)->Unit (benchmark::kMillisecond);
} // namespace
