// Loading the five glyph fonts happens at every start of the application: all five in
// parallel should take well under 50 ms.

#include "primitives/FatalError.h"
#include "primitives/GlyphFont.h"

#include <benchmark/benchmark.h>

namespace
{
const juce::File resources (VELTRANA_RESOURCES_DIR);

void loadAllFive (benchmark::State& state)
{
    ScopedFatalErrorHandler handler ([&state] (const juce::String& message) {
        state.SkipWithError (message.toRawUTF8());
    });
    for (auto _ : state)
    {
        FontSet fonts;
        benchmark::DoNotOptimize (loadNotationFonts (fonts, resources));
    }
}
BENCHMARK (loadAllFive)->Unit (benchmark::kMillisecond)->UseRealTime();

void readMusicFont (benchmark::State& state)
{
    juce::MemoryBlock bytes;
    if (! resources.getChildFile ("Bravura.glyphfont").loadFileAsData (bytes))
    {
        state.SkipWithError ("Bravura.glyphfont not found");
        return;
    }
    NotationTypeface typeface;
    for (auto _ : state)
        benchmark::DoNotOptimize (typeface.read (bytes.getData(), bytes.getSize()));
}
BENCHMARK (readMusicFont)->Unit (benchmark::kMillisecond);
} // namespace
