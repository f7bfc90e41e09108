// What every start pays for: Globals with its fonts, glyph fonts and icons plus the settings
// load; building all the icons; drawing a cached icon at toolbar size.

#include "app/Globals.h"
#include "app/ui/IconCache.h"
#include "app/ui/IconPictures.h"
#include "bench/app/AppBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
// Each round builds a new Globals and reads the settings file afresh, so no round profits from
// what an earlier one loaded.
void globalsAndSettings (benchmark::State& state)
{
    appBenchFramework();
    juce::TemporaryFile settings;
    settings.getFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                        "  <VALUE name=\"email\" val=\"ann@example.org\"/>\n"
                                        "  <VALUE name=\"startupPage\" val=\"1\"/>\n</PROPERTIES>\n");
    // The working directory is noted before the loop and put back after it, so that whatever a
    // round does to it cannot reach benchmarks run later in the same process.
    const auto working = juce::File::getCurrentWorkingDirectory();
    for (auto _ : state)
    {
        Globals globals (juce::File (VELTRANA_RESOURCES_DIR), nullptr, settings.getFile());
        globals.loadSettings();
        benchmark::DoNotOptimize (globals.getStartupPage());
        if (! globals.isUsable())
            state.SkipWithError ("the resources did not load");
    }
    working.setAsCurrentWorkingDirectory();
}
// Real time rather than the thread's CPU time sets the result, so waits on the disk count as the
// user would feel them.
BENCHMARK (globalsAndSettings)->Unit (benchmark::kMillisecond)->UseRealTime();

void allIcons (benchmark::State& state)
{
    appBenchFramework();
    for (auto _ : state)
    {
        IconCache cache;
        int built = 0;
        // The upper bound is inclusive: ids run from 0 to lastIconId. A new cache in each round
        // means every icon is asked of an empty cache.
        for (int id = 0; id <= lastIconId; ++id)
            built += cache.getIconDrawable (id, juce::Colours::white) != nullptr ? 1 : 0;
        // The expected number is written out, so a change to the range of icon ids has to change
        // it here too, or the run is reported as an error.
        if (built != 25)
            state.SkipWithError ("an icon did not build");
    }
}
BENCHMARK (allIcons)->Unit (benchmark::kMillisecond);

void drawCachedIconAt32 (benchmark::State& state)
{
    appBenchFramework();
    IconCache cache;
    // The cache is declared outside the loop and outlives it, so the one pointer serves all rounds
    // and only the drawing is timed. The rounds paint over each other on the same image, which is
    // never cleared.
    const auto* icon = cache.getIconDrawable (3, juce::Colours::white);
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    for (auto _ : state)
        icon->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
}
BENCHMARK (drawCachedIconAt32)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
// The two font loads inside Globals, apart.
void textFonts (benchmark::State& state)
{
    appBenchFramework();
    for (auto _ : state)
    {
        // A new set each round, so the loads never meet fonts already held by the same object.
        TextResourceSet set;
        if (set.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)).failed())
            state.SkipWithError ("the text fonts did not load");
    }
}
BENCHMARK (textFonts)->Unit (benchmark::kMillisecond)->UseRealTime();

void glyphFonts (benchmark::State& state)
{
    for (auto _ : state)
    {
        modern::EngravingContext context;
        if (! context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            state.SkipWithError ("the glyph fonts did not load");
    }
}
BENCHMARK (glyphFonts)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
