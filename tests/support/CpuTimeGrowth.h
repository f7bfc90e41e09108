#pragma once

// Growth checks in the unit tests: how much more processor time a piece of work takes when
// what it walks holds 8n things instead of n. Work linear in its input grows about 8x, work
// that searches from the start for each thing about 64x. The measure is the calling thread's
// processor time (not the clock on the wall, which other processes stretch), summed over as
// many runs of the smaller work as reach a floor far above the clock's grain; the larger work
// is run as many times. Only the work is timed: each run gets an input made before its clock
// starts.

#include <algorithm>
#include <cstdint>

#include <time.h>

namespace cpugrowth
{
// About 8x, with room for what a loaded machine adds to the larger runs (caches shared with
// other processes); a walk from the start for each thing grows 64x.
inline constexpr double growthLimit = 16.0;

// Processor time of the calling thread in seconds.
inline double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}

struct Growth
{
    double secondsN = 0;  // all runs at n
    double seconds8N = 0; // as many runs at 8n
    int runs = 0;
    double ratio() const noexcept { return seconds8N / std::max (secondsN, 1e-9); }
};

// make (count) returns the input of one run holding count things; run (input) does the work.
// The runs at n go on until they have taken floorSeconds together (at least one run).
template <typename Make, typename Run>
Growth measure (std::int64_t n, Make&& make, Run&& run, double floorSeconds = 0.1)
{
    Growth growth;
    while (growth.secondsN < floorSeconds)
    {
        auto input = make (n);
        const auto start = threadSeconds();
        run (input);
        growth.secondsN += threadSeconds() - start;
        ++growth.runs;
    }
    for (int i = 0; i < growth.runs; ++i)
    {
        auto input = make (8 * n);
        const auto start = threadSeconds();
        run (input);
        growth.seconds8N += threadSeconds() - start;
    }
    return growth;
}
} // namespace cpugrowth
