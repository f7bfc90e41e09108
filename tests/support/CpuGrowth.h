#pragma once

// The growth of a piece of work from a count n to 8n, measured by the processor time of the
// thread that runs it, so that the measure does not depend on the machine's speed: each count
// is run again and again (on inputs made afresh for each run, outside the timing) until its
// runs add up to floorSeconds, far above the grain of the thread's clock, and the growth is
// the ratio of the times per run. Work linear in the count grows about 8x; work that searches
// from the start of what it holds for each of its entries grows about 64x.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

namespace cpugrowth
{
// About 8x, with room for caches that the larger inputs outgrow.
inline constexpr double growthLimit = 16.0;
inline constexpr double floorSeconds = 0.1;

inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}

struct Growth
{
    double perRunN = 0, perRun8N = 0;
    int runsN = 0, runs8N = 0;

    double ratio() const { return perRun8N / std::max (perRunN, 1e-9); }

    std::string describe() const
    {
        return "n: " + std::to_string (perRunN * 1000.0) + " ms per run (" + std::to_string (runsN) + " runs), 8n: "
               + std::to_string (perRun8N * 1000.0) + " ms per run (" + std::to_string (runs8N) + " runs), growth "
               + std::to_string (ratio()) + "x";
    }
};

// prepare (count) makes the inputs of one run and answers the work, a callable; only the
// call is timed (what the work leaves is destroyed with it, after the clock is read).
template <typename Prepare>
double secondsPerRun (Prepare& prepare, std::uint64_t count, int& runs)
{
    double total = 0;
    runs = 0;
    while (total < floorSeconds)
    {
        auto work = prepare (count);
        const auto start = threadSeconds();
        work();
        total += threadSeconds() - start;
        ++runs;
    }
    return total / runs;
}

// prepare (count) makes the inputs of a run holding count things and answers the work.
template <typename Prepare>
Growth measure (std::uint64_t n, Prepare prepare)
{
    // One run first, untimed, so that what the first run of a process sets up once (pools,
    // identifiers, caches) is not charged to n.
    prepare (n)();
    Growth g;
    g.perRunN = secondsPerRun (prepare, n, g.runsN);
    g.perRun8N = secondsPerRun (prepare, 8 * n, g.runs8N);
    return g;
}

// The same, with the input and the work apart: make (count) answers the input of one run,
// run (input) does the work on it.
template <typename Make, typename Run>
Growth measure (std::uint64_t n, Make&& make, Run&& run)
{
    return measure (n, [&make, &run] (std::uint64_t count) { return [input = make (count), &run]() mutable { run (input); }; });
}
} // namespace cpugrowth
