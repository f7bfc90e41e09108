// Engraving 6,400 chords with accidentals, about a 20-page four-part score: the accidental
// state decides what each note shows, then each chord draws its ledger lines, heads, stems,
// dots, accidentals and flags. This is most of a typesetting, which runs after every edit.

#include "bench/EngravingContexts.h"
#include "engraving/ChordState.h"
#include "engraving/EngravingContext.h"
#include "engraving/EngravingFixtures.h"
#include "engraving/StaffState.h"

#include <benchmark/benchmark.h>

namespace
{
struct Score
{
    engravingtest::ChordGraph graph;
    std::vector<graph::ChordToken*> tokens;

    explicit Score (int count)
    {
        // Two voices per staff token, thirds to sixths apart, with sharps, flats and
        // naturals that the measure's carry rules show or hide; eighths, quarters, dotted
        // quarters and halves.
        const AccidentalCode accidentals[] = { Accidental::sharp, Accidental::natural, Accidental::flat,
                                               Accidental::natural, Accidental::sharp };
        const Ratio durations[] = { Ratio (1, 4), Ratio (1, 8), Ratio (3, 8), Ratio (1, 2) };
        for (int i = 0; i < count; ++i)
        {
            const int low = (i * 5) % 11 - 7;
            const int high = low + 2 + (i % 4);
            tokens.push_back (graph.chord ({ { low, accidentals[i % 5] }, { high, accidentals[(i + 2) % 5] } },
                                           durations[i % 4]));
        }
    }
};

const modern::EngravingContext& context()
{
    return benchcontext::withFonts();
}

void engraveSixThousandFourHundredChordsWithAccidentals (benchmark::State& state)
{
    const Score score (6400);
    const modern::EngravingContext& ctx = context();
    if (! ctx.preparedGraphics.isBuilt())
    {
        state.SkipWithError ("the glyph fonts could not be read");
        return;
    }

    std::int64_t graphics = 0;
    for (auto _ : state)
    {
        modern::StaffState staff;
        staff.clef = Clef::treble;
        staff.setKeySignature (8);
        staff.resetMeasure();

        for (std::size_t i = 0; i < score.tokens.size(); ++i)
        {
            if (i % 4 == 0)
                staff.resetMeasure();   // a barline every four chords

            modern::ChordState chord;
            chord.collectNotes (score.tokens[i]);
            for (auto& record : chord.notes)
                record.accidental = std::int16_t (staff.accidentalToShow (record));
            chord.chooseStemDirection (true);

            modern::Stamp stamp (nullptr);
            chord.engrave (stamp, ctx.house, ctx.preparedGraphics, ctx.notationTypeface(), &ctx.fonts);
            staff.commitIsland();
            graphics += std::int64_t (stamp.graphics.size());
        }
        benchmark::DoNotOptimize (graphics);
    }
    state.SetItemsProcessed (state.iterations() * std::int64_t (score.tokens.size()));
}
} // namespace

BENCHMARK (engraveSixThousandFourHundredChordsWithAccidentals)->Unit (benchmark::kMillisecond);
