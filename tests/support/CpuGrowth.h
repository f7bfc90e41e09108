#pragma once

// The growth of a piece of work from a count n to 8n, measured by the processor time of the
// thread that runs it, so that the measure does not depend on the machine's speed: each count
// is run again and again, on inputs made afresh for each run outside the timing, until its
// runs add up to floorSeconds (and number at least minimumRuns), and the growth is the ratio
// of the least times a run of each took. Work linear in the count grows about 8x; work that
// searches from the start of what it holds for each of its entries grows about 64x.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

namespace cpugrowth
{
// About 8x, with room for the caches that the larger inputs outgrow and for the heap of a
// process that has run other tests before (saving 2,000 against 16,000 pictures grows 9x in
// a fresh process and 16-17x here); a search from the start for each thing grows 60x and
// more at these counts. The growth table (tests/growth) reads each size in a fresh process
// and holds the readers to 12x.
inline constexpr double growthLimit = 24.0;
inline constexpr double floorSeconds = 0.1;

inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}

struct Growth
{
    double perRunN = 0, perRun8N = 0; // the least time a run took
    int runsN = 0, runs8N = 0;

    double ratio() const { return perRun8N / std::max (perRunN, 1e-9); }

    std::string describe() const
    {
        return "n: " + std::to_string (perRunN * 1000.0) + " ms a run (least of " + std::to_string (runsN) + "), 8n: "
               + std::to_string (perRun8N * 1000.0) + " ms a run (least of " + std::to_string (runs8N) + "), growth "
               + std::to_string (ratio()) + "x";
    }
};

// The least time a run of n and a run of 8n took, over pairs of runs, one of each, until the
// runs of n add up to floorSeconds and the pairs number at least minimumRuns. A run of each
// size in turn gives both the same history of the process's heap (runs of n one after the
// other leave it in pieces that the larger input is then spread over), and the least time is
// the work's own: another process taking the caches or the core lengthens some runs only.
// prepare (count) makes the inputs of one run and answers the work, a callable; only the call
// is timed (what the work leaves is destroyed with it, after the clock is read).
inline constexpr int minimumRuns = 5;

template <typename Prepare>
double secondsOfARun (Prepare& prepare, std::uint64_t count)
{
    auto work = prepare (count);
    const auto start = threadSeconds();
    work();
    return threadSeconds() - start;
}

// prepare (count) makes the inputs of a run holding count things and answers the work.
template <typename Prepare>
Growth measure (std::uint64_t n, Prepare prepare)
{
    // One run of each size first, untimed, so that what a process sets up once (pools,
    // identifiers, caches, the memory its heap takes from the system) is charged to neither.
    prepare (n)();
    prepare (8 * n)();
    Growth g;
    double totalN = 0;
    while (totalN < floorSeconds || g.runsN < minimumRuns)
    {
        const auto atN = secondsOfARun (prepare, n);
        const auto at8N = secondsOfARun (prepare, 8 * n);
        totalN += atN;
        g.perRunN = g.runsN == 0 ? atN : std::min (g.perRunN, atN);
        g.perRun8N = g.runs8N == 0 ? at8N : std::min (g.perRun8N, at8N);
        ++g.runsN;
        ++g.runs8N;
    }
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
