// Typesetting a four-part chorale of about 100 systems (20 pages at 6.5 inches): the
// engraving pass, the cutting into justified systems and their measuring, with the beams,
// tuplet numbers and ties of every system, as a score is typeset anew after every edit.
// Every measure holds a triplet of eighths, a run of four beamed eighths and, in the soprano,
// a tie across the bar line. Target: well under 100 ms.

#include "analysis/graph/AnalysisToken.h"
#include "engraving/EngravingContext.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>

namespace
{
const modern::EngravingContext& context()
{
    static modern::EngravingContext* shared = []
    {
        auto* c = new modern::EngravingContext;
        c->loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        return c;
    }();
    return *shared;
}

std::unique_ptr<modern::Piece> chorale (int measures)
{
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    music->walk (scoretest::chorale (measures, true), true);
    music->assignBeams (2, true);
    return std::make_unique<modern::Piece> (music.release(), modern::House(), &context());
}

constexpr int measures = 400;

void typesetChorale (benchmark::State& state, bool reengraveAll)
{
    auto piece = chorale (measures);
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece->engraveAll = true;
    piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
    if (! piece->isReadyToTypeset())
        state.SkipWithError ("glyph fonts missing");
    for (auto _ : state)
    {
        piece->engraveAll = reengraveAll;
        piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
        benchmark::DoNotOptimize (systems.data());
    }
    state.counters["systems"] = double (systems.size());
    state.counters["measures"] = measures;
}

// Every stamp engraved anew, as after opening a score or changing the house style.
void typesetChoraleEngravingEverything (benchmark::State& state)
{
    typesetChorale (state, true);
}

// Only the clef islands engraved again, as after an edit that marked nothing else dirty.
void typesetChoraleAfterAnEdit (benchmark::State& state)
{
    typesetChorale (state, false);
}
} // namespace

BENCHMARK (typesetChoraleEngravingEverything)->Unit (benchmark::kMillisecond);
BENCHMARK (typesetChoraleAfterAnEdit)->Unit (benchmark::kMillisecond);
