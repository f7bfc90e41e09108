// Filling, sorting and clustering the chord states of 10,000 four-note chords, as every
// typesetting does for every chord after each edit.

#include "engraving/ChordState.h"
#include "engraving/EngravingFixtures.h"

#include <benchmark/benchmark.h>

namespace
{
    struct Chords
    {
        engravingtest::ChordGraph graph;
        std::vector<graph::ChordToken*> tokens;

        explicit Chords (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                // Four notes in scrambled link order, with a second in every other chord,
                // spread over the staff and its ledger lines.
                const int base = (i * 7) % 17 - 10;
                const int second = (i % 2 == 0) ? 1 : 2;
                tokens.push_back (graph.chord ({ { base + 6, Accidental::natural }, { base, Accidental::sharp },
                                                 { base + second + 3 }, { base + second, Accidental::flat } }));
            }
        }
    };

    void fillSortAndClusterTenThousandChords (benchmark::State& state)
    {
        const Chords chords (10000);
        std::int64_t columns = 0;

        for (auto _ : state)
        {
            for (graph::ChordToken* token : chords.tokens)
            {
                modern::ChordState chord;
                chord.collectNotes (token);
                chord.chooseStemDirection (true);
                chord.buildClusters();
                columns += chord.headColumn (1);
            }
            benchmark::DoNotOptimize (columns);
        }

        state.SetItemsProcessed (state.iterations() * std::int64_t (chords.tokens.size()));
    }
}

BENCHMARK (fillSortAndClusterTenThousandChords)->Unit (benchmark::kMillisecond);
