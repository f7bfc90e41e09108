// render-score's PNG page: a four-part chorale of 100 and 1,000 measures (about 25 and 250
// systems at 6.5 inches), typeset once, then painted as one image at 150 dpi and written as
// PNG, as render-score --png does. Target: the page of 1,000 measures costs at most twice
// as much per measure as the page of 100 (the "per_measure" counter).

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"
#include "tools/render-score/ScorePage.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void scorePagePng (benchmark::State& state)
{
    const int measures = int (state.range (0));
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    music->walk (scoretest::chorale (measures, true), true);
    music->assignBeams (music->beamStyle, true);
    modern::Piece piece (music.release(), benchcontext::withFonts().house, &benchcontext::withFonts());
    piece.engraveAll = true;
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece.layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
    if (! piece.isReadyToTypeset())
        state.SkipWithError ("glyph fonts missing");
    const scorepage::Size page = scorepage::pageSize (piece, systems, 6.5f);
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        if (! scorepage::writePng (piece, systems, page, out))
            state.SkipWithError ("the image was not written");
        bytes = out.getDataSize();
    }
    state.counters["systems"] = double (systems.size());
    state.counters["bytes"] = double (bytes);
    state.counters["per_measure"] = benchmark::Counter (double (measures),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (scorePagePng)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (1000);
