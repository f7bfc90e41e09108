// A 200-measure four-part chorale (about 20 pages) as a score element of a document:
// typesetting it into regions, as after every edit (target well under 100 ms), and writing
// and reading its notation payload, as every document save and load does (target well
// under 20 ms at 200 measures). The payload is also written and read at 500 and 1,000
// measures: it must grow in proportion to the score (1,000 measures well under 2.5 times
// 500).

#include "bench/EngravingContexts.h"
#include "support/FileContext.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Vl2NotationFlow.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

namespace
{
const modern::EngravingContext& context()
{
    return benchcontext::withFonts();
}

constexpr int measures = 200;

Vl2NotationFlow::Ptr chorale (int measureCount = measures)
{
    auto* music = new menc::Music (graph::analysisNodeFactory());
    music->walk (scoretest::chorale (measureCount), true);
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context(), nullptr, music));
    flow->firstWidth = flow->width = 650.0f;
    return flow;
}

void typesetIntoRegions (benchmark::State& state)
{
    auto flow = chorale();
    flow->typeset (false);
    if (! flow->isReadyToTypeset())
        state.SkipWithError ("glyph fonts missing");
    for (auto _ : state)
    {
        flow->typeset (false);
        benchmark::DoNotOptimize (flow->regions.data());
    }
    state.counters["regions"] = double (flow->regions.size());
}

void writePayload (benchmark::State& state)
{
    auto flow = chorale (int (state.range (0)));
    flow->typeset (false);
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        if (! writeNotationPayload (out, flow.get()))
            state.SkipWithError ("payload not written");
        bytes = out.getDataSize();
    }
    state.counters["bytes"] = double (bytes);
}

void readPayload (benchmark::State& state)
{
    auto flow = chorale (int (state.range (0)));
    flow->typeset (false);
    juce::MemoryOutputStream out;
    writeNotationPayload (out, flow.get());
    NotationArchiveContext archiveContext { &context(), nullptr };
    for (auto _ : state)
    {
        Vl2NotationFlow::Ptr loaded (new Vl2NotationFlow (context(), nullptr));
        juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
        if (! readNotationPayload (in, *loaded, &archiveContext, *fileContext (in)))
            state.SkipWithError ("payload not read");
        benchmark::DoNotOptimize (loaded.get());
    }
}
} // namespace

BENCHMARK (typesetIntoRegions)->Unit (benchmark::kMillisecond);
BENCHMARK (writePayload)->Unit (benchmark::kMillisecond)->Arg (measures)->Arg (500)->Arg (1000);
BENCHMARK (readPayload)->Unit (benchmark::kMillisecond)->Arg (measures)->Arg (500)->Arg (1000);
