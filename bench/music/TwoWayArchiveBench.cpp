// Saving and loading an archive of 10,000 tracked objects.

#include "music/ArchiveFixtures.h"
#include "music/ArchiveTestTypes.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace archive_test;

    // Holds pointers to items stored elsewhere; one serialize method describes the list for both
    // saving and loading.
    struct Library
    {
        std::vector<Item*> items;
        void serialize (TwoWayArchive& a) { a.bind ("items", items); }
    };

    // Owns the items and a library pointing at them. The storage gets its full size before any
    // address is taken, since growing it later could move the items and leave the pointers
    // dangling.
    struct Fixture
    {
        std::vector<Item> storage;
        Library library;

        Fixture()
        {
            storage.resize (10000);
            for (size_t i = 0; i < storage.size(); ++i)
            {
                // Gives each item a different value; the largest, 9999 * 7919 = 79,182,081, still
                // fits in 32 bits.
                storage[i].v = std::int32_t (i * 7919);
                library.items.push_back (&storage[i]);
            }
        }
    };

    void saveTenThousandObjects (benchmark::State& state)
    {
        Fixture f;
        for (auto _ : state)
            benchmark::DoNotOptimize (archive_fixtures::saveArchive (f.library));
    }

    void loadTenThousandObjects (benchmark::State& state)
    {
        Fixture f;
        const auto bytes = archive_fixtures::saveArchive (f.library);
        for (auto _ : state)
        {
            // Pool and library are new in each iteration, so no load starts with objects from the
            // previous one.
            Pool pool;
            Library loaded;
            benchmark::DoNotOptimize (archive_fixtures::loadArchive (bytes, loaded, &pool));
        }
    }

    // The inflation alone, for comparison with the load.
    void inflateTenThousandObjects (benchmark::State& state)
    {
        Fixture f;
        // Packed from the same fixture as in the load benchmark, so both times concern equal
        // input.
        const auto bytes = archive_fixtures::saveArchive (f.library);
        for (auto _ : state)
            benchmark::DoNotOptimize (archive_fixtures::unpack (bytes));
    }
}

BENCHMARK (saveTenThousandObjects)->Unit (benchmark::kMillisecond);
BENCHMARK (loadTenThousandObjects)->Unit (benchmark::kMillisecond);
BENCHMARK (inflateTenThousandObjects)->Unit (benchmark::kMillisecond);
