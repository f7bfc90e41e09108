#pragma once

// The benchmark BM_Growth of each reader and converter: every case makes one file whose field
// (a title, a link, entities, records passed over) holds a count n, and one that holds 8n,
// and reads each in a child process of its own. The counters: "seconds_n" and "seconds_8n",
// the processor time of each reading, "growth", their ratio, and "peakMB_8n". Work linear in
// what the file holds grows about 8x; a case whose growth passes growthLimit (or the case's
// own limit) reports an error, and so does a larger file under 1 MB that misses 1 s or 200 MB
// (the target of BM_HostileSmallFiles). The larger reading is stopped once it has taken that
// limit times the smaller one (and a second more): work that grows with the square of the
// count is caught without waiting for it.

#include "support/GrowthCase.h"
#include "support/HostileFileBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace growthbench
{
using Bytes = growth::Bytes;
using Case = growth::Case;

// About 8x, with room for what the measuring adds to each reading.
inline constexpr double growthLimit = 12.0;

struct Reading
{
    double seconds = 0; // processor time of the child, user and system
    double peakMB = 0;
    bool ended = false; // exited with 0 within its limit
};

// Reads bytes in a child process limited to cpuLimit seconds of processor time.
inline Reading readInChild (const Case& c, const Bytes& bytes, double cpuLimit)
{
    const auto run = hostilebench::runInChild (
        [cpuLimit]
        {
            const auto seconds = (rlim_t) std::ceil (cpuLimit);
            const rlimit limit { seconds, seconds };
            setrlimit (RLIMIT_CPU, &limit);
        },
        [&] { growth::readWhole (c, bytes); });
    Reading reading;
    if (! run.forked)
        return reading;
    const auto& usage = run.usage;
    reading.seconds = (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec
                      + (double) usage.ru_stime.tv_usec / 1e6;
    reading.peakMB = run.peakMB;
    reading.ended = WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0;
    return reading;
}

inline void runCase (benchmark::State& state, const Case& c)
{
    const auto small = hostilebench::madeInChild ([&c] { return c.make (c.n); });
    const auto large = hostilebench::madeInChild ([&c] { return c.make (8 * c.n); });
    state.SetLabel ("n " + std::to_string (c.n) + ": " + std::to_string (small.size()) + " and " + std::to_string (large.size())
                    + " bytes");
    const double limit = c.limit > 0 ? c.limit : growthLimit;
    Reading atN, at8N;
    for (auto _ : state)
    {
        atN = readInChild (c, small, 120.0);
        // Readings of a few milliseconds vary by about one: the ratio counts from 5 ms.
        at8N = readInChild (c, large, limit * std::max (atN.seconds, 0.005) + 1.0);
        state.SetIterationTime (at8N.seconds);
    }
    state.counters["seconds_n"] = atN.seconds;
    state.counters["seconds_8n"] = at8N.seconds;
    state.counters["growth"] = at8N.seconds / std::max (atN.seconds, 0.005);
    state.counters["peakMB_8n"] = at8N.peakMB;

    std::string error;
    if (small.empty() || large.empty())
        error = "a file could not be made";
    else if (! atN.ended)
        error = "the reading of n did not end normally";
    else if (! at8N.ended)
        error = "the reading of 8n was stopped after " + std::to_string (at8N.seconds) + " s (n took "
                + std::to_string (atN.seconds) + " s): it grows more than " + std::to_string ((int) limit) + "x";
    else if (at8N.seconds / std::max (atN.seconds, 0.005) > limit)
        error = "grew " + std::to_string (at8N.seconds / std::max (atN.seconds, 0.005)) + "x from n to 8n ("
                + std::to_string (atN.seconds) + " s, " + std::to_string (at8N.seconds) + " s)";
    else if (large.size() < 1024 * 1024 && (at8N.seconds > 1.0 || at8N.peakMB > 200.0))
        error = "8n missed the target of 1 s and 200 MB (" + std::to_string (at8N.seconds) + " s, "
                + std::to_string (at8N.peakMB) + " MB)";
    if (! error.empty())
        state.SkipWithError (error.c_str());
}

// Registers BM_Growth/<case name> for every case.
inline bool registerCases (std::vector<Case> cases)
{
    for (auto& c : cases)
    {
        auto* benchmark = benchmark::RegisterBenchmark (("BM_Growth/" + c.name).c_str(),
                                                        [c] (benchmark::State& state) { runCase (state, c); });
        benchmark->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
    }
    return true;
}
} // namespace growthbench
