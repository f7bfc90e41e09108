#pragma once

// The benchmark BM_HostileSmallFiles of each reader: every case reads one small hostile file
// (built by its maker before the timing) in a child process of its own, whose time and peak
// resident memory are the counters "seconds" and "peakMB". Target: a file under 1 MB opens
// or is refused within 1 s and 200 MB; a case that misses it reports an error.
// Each child counts its own peak (support/ChildProcess.h).

#include "support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace hostilebench
{
using childprocess::madeInChild;
using childprocess::runInChild;
using childprocess::runToolIn;

struct Case
{
    std::string name;
    // Makes the file's bytes (not timed) and answers the reading of them (timed, in a child).
    std::function<std::vector<std::uint8_t>()> make;
    std::function<void (const std::vector<std::uint8_t>&)> read;
};

// Runs the work once per iteration in a child process of its own and sets the counters
// "seconds" and "peakMB" from the last one; a child that does not exit with 0 reports
// `abnormalEnd`, and a file under 1 MB that misses 1 s or 200 MB reports the target.
template <typename Work>
void measureInChildren (benchmark::State& state, std::uint64_t fileSize, const char* abnormalEnd, Work&& work)
{
    double seconds = 0, peakMB = 0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto run = runInChild ([] {}, work);
        seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        peakMB = run.peakMB;
        state.SetIterationTime (seconds);
        if (! run.forked || ! WIFEXITED (run.status) || WEXITSTATUS (run.status) != 0)
            state.SkipWithError (abnormalEnd);
    }
    state.counters["seconds"] = seconds;
    state.counters["peakMB"] = peakMB;
    if (fileSize < 1024 * 1024 && (seconds > 1.0 || peakMB > 200.0))
    {
        // The error hides the counters: it says what was measured.
        const auto measured = "missed the target of 1 s and 200 MB (" + std::to_string (seconds) + " s, "
                              + std::to_string (peakMB) + " MB)";
        state.SkipWithError (measured.c_str());
    }
}

inline void runCase (benchmark::State& state, const Case& c)
{
    const auto bytes = madeInChild (c.make);
    state.SetLabel (std::to_string (bytes.size()) + " bytes");
    measureInChildren (state, bytes.size(), "the reading did not end normally", [&] { c.read (bytes); });
}

// Registers BM_HostileSmallFiles/<case name> for every case.
inline bool registerCases (std::vector<Case> cases)
{
    for (auto& c : cases)
    {
        auto* benchmark = benchmark::RegisterBenchmark (("BM_HostileSmallFiles/" + c.name).c_str(),
                                                        [c] (benchmark::State& state) { runCase (state, c); });
        benchmark->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
    }
    return true;
}
} // namespace hostilebench
