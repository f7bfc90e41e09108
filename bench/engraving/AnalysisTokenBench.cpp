// Engraving the analysis row of a 200-measure chorale in four-four: 800 tokens, each a
// dominant seventh with its figure (two texts laid out, centred, coloured), as every
// typesetting of an analysed score does.

#include "bench/EngravingContexts.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/AnalysisTokenEngraving.h"
#include "engraving/EngravingContext.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Times the engraving of a fixed set of tokens into stamps that are made once and reused. Each
// token has the same analysis entry and a stamp of its own, and a pass engraves them all in order
// while counting the graphics produced.
const modern::EngravingContext& context()
{
    return benchcontext::withFonts();
}

void engraveEightHundredRomanNumerals (benchmark::State& state)
{
    AnalysisEntry entry;
    entry.setChordType (ChordCode (ChordType::dominantSeventh, ChordInversion::third, 0));
    entry.setScaleDegree (0x52);

    std::vector<std::unique_ptr<graph::AnalysisToken>> tokens;
    std::vector<std::unique_ptr<modern::Stamp>> stamps;
    for (int i = 0; i < 800; ++i)
    {
        tokens.push_back (std::make_unique<graph::AnalysisToken>());
        tokens.back()->automaticAnalysis = entry;
        // The stamp is given its token's address, which stays valid as the vector grows because
        // only the owning pointers move.
        stamps.push_back (std::make_unique<modern::Stamp> (tokens.back().get()));
    }

    const modern::EngravingContext& c = context();
    // This does not leave the function; the loop below then runs no passes and the graphics
    // counter stays 0.
    if (c.notationTypeface() == nullptr)
        state.SkipWithError ("glyph fonts missing");
    modern::StaffState staff;
    std::size_t graphics = 0;
    for (auto _ : state)
    {
        // Starts again at zero so that the counter shows one pass, not the sum of all.
        graphics = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i)
        {
            stamps[i]->reset (tokens[i].get());
            modern::engraveAnalysisToken (*tokens[i], *stamps[i], modern::AnalysisTokenContext { c.house, staff, c.fonts });
            graphics += stamps[i]->graphics.size();
        }
        benchmark::DoNotOptimize (graphics);
    }
    state.counters["graphics"] = double (graphics);
    state.SetItemsProcessed (state.iterations() * std::int64_t (tokens.size()));
}
} // namespace

BENCHMARK (engraveEightHundredRomanNumerals)->Unit (benchmark::kMillisecond);
