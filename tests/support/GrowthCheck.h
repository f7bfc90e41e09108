#pragma once

// The growth check of the tests: a row (support/GrowthCase.h) is read at n and at 8n, each
// reading in a child process of its own (support/ChildProcess.h), and the two are compared by
// a measure that does not depend on the machine's speed. Work linear in what the input holds
// grows about 8x; a row that grows more than `limit` times fails (work that grows with the
// square of the count grows about 64x).
//
// The measure: where the kernel lets a process count its own retired instructions (in user
// space, from the start of the reading to its end, with the threads it starts), their ratio;
// elsewhere (most virtual machines have no such counter) the ratio of the processor times of
// the two readings, kept by the kernel's task clock to the nanosecond where it has one. The
// input is read as many times over, each time in a child of its own (so that a pool or cache
// the process keeps is filled again, as at a person's first opening), as it takes for the
// readings of n to take `floorSeconds` of processor time together, far above the clock's
// grain; the input of 8n as many times. n is the row's own: small enough that its 8n is a
// file the reader takes (not one it refuses at once), large enough that a search from the
// start inside a loop over it costs more than the reading's fixed costs.
//
// The readings go in pairs, those of 8n right after those of n, and the pair that grew least
// counts: processor time does not count the waiting of a loaded machine, and the least of a
// few pairs leaves out most of what other processes cost it (caches, a shared core). Where
// instructions are counted, the processor times are still compared, against twice the limit,
// so that work the instruction count hides (one instruction that moves a whole block of
// memory) is still seen. A row may set a limit of its own (GrowthCase.h) where its reading
// grows faster than linearly by nature at its sizes, well short of the square.
//
// The readings of 8n may take no more processor time than `limit` times those of n and a
// second more: work that grows with the square of the count fails without being waited for.

#include "support/ChildProcess.h"
#include "support/GrowthCase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace growthcheck
{
using growth::Bytes;
using growth::Case;

// About 8x, with room for what a loaded machine adds to one reading and not the other.
inline constexpr double limit = 12.0;
// The least processor time of the readings of n (all their times over) together.
inline constexpr double floorSeconds = 0.04;
// The processor time the readings of n may take together: a reading of n that never ends
// fails here.
inline constexpr double mostSecondsOfN = 60.0;
// The readings of one input that make up one measure at most (readings of n that take less
// than floorSeconds / mostTimesOver each stay below the floor: see `least`).
inline constexpr int mostTimesOver = 16;
// Pairs of readings at most, when the first ones come near the limit.
inline constexpr int mostPairs = 5;

// A counter of the calling process, with the threads it starts from then on, stopped; -1
// when the kernel or the machine has none.
inline int openCounter (std::uint32_t type, std::uint64_t config)
{
    perf_event_attr attributes;
    std::memset (&attributes, 0, sizeof attributes);
    attributes.size = sizeof attributes;
    attributes.type = type;
    attributes.config = config;
    attributes.disabled = 1;
    attributes.exclude_kernel = type == PERF_TYPE_HARDWARE ? 1 : 0; // instructions: in user space
    attributes.exclude_hv = 1;
    attributes.inherit = 1;
    return (int) syscall (SYS_perf_event_open, &attributes, 0, -1, -1, 0);
}

// The retired instructions in user space.
inline int openInstructionCounter() { return openCounter (PERF_TYPE_HARDWARE, PERF_COUNT_HW_INSTRUCTIONS); }

// The processor time, in nanoseconds. (The process's own clock, CLOCK_PROCESS_CPUTIME_ID,
// advances only at the scheduler's ticks, a few milliseconds, once a limit of processor time
// is set with RLIMIT_CPU; this counter keeps its nanoseconds.)
inline int openTimeCounter() { return openCounter (PERF_TYPE_SOFTWARE, PERF_COUNT_SW_TASK_CLOCK); }

inline bool available (int (*open)())
{
    const int counter = open();
    if (counter < 0)
        return false;
    close (counter);
    return true;
}

// The measure chosen by VELTRANA_GROWTH_MEASURE: "time" (the task clock, no instructions) or
// "usage" (the process's usage, no counter at all), as on a machine without the counters.
inline bool chosen (const char* measure)
{
    const char* value = std::getenv ("VELTRANA_GROWTH_MEASURE");
    return value != nullptr && std::strcmp (value, measure) == 0;
}

// Whether instructions are counted here.
inline bool countsInstructions()
{
    static const bool counts = ! chosen ("time") && ! chosen ("usage") && available (openInstructionCounter);
    return counts;
}

// Whether the task clock keeps the processor time here.
inline bool countsTime()
{
    static const bool counts = ! chosen ("usage") && available (openTimeCounter);
    return counts;
}

inline void start (int counter)
{
    if (counter >= 0)
    {
        ioctl (counter, PERF_EVENT_IOC_RESET, 0);
        ioctl (counter, PERF_EVENT_IOC_ENABLE, 0);
    }
}

// The count of a started counter, stopped; 0 when there is none.
inline std::uint64_t stop (int counter)
{
    if (counter < 0)
        return 0;
    ioctl (counter, PERF_EVENT_IOC_DISABLE, 0);
    long long count = 0;
    if (::read (counter, &count, sizeof count) != (ssize_t) sizeof count)
        return 0;
    return (std::uint64_t) count;
}

inline double secondsOf (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1e6; }

// The processor time of the tools a reading runs, which the counters do not count.
inline double childrenSeconds()
{
    rusage children {};
    getrusage (RUSAGE_CHILDREN, &children);
    return secondsOf (children.ru_utime) + secondsOf (children.ru_stime);
}

// The processor time of this process where no counter keeps it: its usage, which the kernel
// sums from its threads' run times to the microsecond (a limit set or not).
inline double processSeconds()
{
    rusage self {};
    getrusage (RUSAGE_SELF, &self);
    return secondsOf (self.ru_utime) + secondsOf (self.ru_stime);
}

struct Reading
{
    bool ended = false; // exited with 0 and said what it measured
    bool stopped = false; // stopped at its limit of processor time
    std::string end; // how it ended otherwise
    double seconds = 0; // processor time of the reading (of the whole child when it did not end)
    std::uint64_t instructions = 0; // 0 when not counted
};

// What the child says of its reading through the pipe.
struct Said
{
    double seconds = 0;
    std::uint64_t instructions = 0;
};

// How a child that did not end normally ended.
inline std::string endOf (const childprocess::ChildRun& run)
{
    if (! run.forked)
        return "no child process could be started";
    if (WIFEXITED (run.status))
        return "it exited with " + std::to_string (WEXITSTATUS (run.status));
    if (WIFSIGNALED (run.status))
        return std::string ("it ended on the signal ") + strsignal (WTERMSIG (run.status));
    return "it ended abnormally";
}

// Reads the bytes once in a child process that may take cpuLimit seconds of processor time.
inline Reading readOnceInChild (const Case& c, const Bytes& bytes, double cpuLimit)
{
    Reading reading;
    int ends[2];
    if (pipe (ends) != 0)
        return reading;
    const auto run = childprocess::runInChild (
        [cpuLimit, &ends]
        {
            close (ends[0]);
            const auto seconds = (rlim_t) std::ceil (cpuLimit);
            const rlimit cpu { seconds, seconds + 1 };
            setrlimit (RLIMIT_CPU, &cpu);
        },
        [&]
        {
            const std::function<void()> measured = c.prepare ? c.prepare (bytes) : [&c, &bytes] { c.read (bytes); };
            const int instructions = countsInstructions() ? openInstructionCounter() : -1;
            const int time = countsTime() ? openTimeCounter() : -1;
            const double startSeconds = processSeconds(), startChildren = childrenSeconds();
            start (time);
            start (instructions);
            measured();
            Said said;
            said.instructions = stop (instructions);
            const auto nanoseconds = stop (time);
            said.seconds = (time >= 0 ? (double) nanoseconds / 1e9 : processSeconds() - startSeconds) + childrenSeconds() - startChildren;
            if (write (ends[1], &said, sizeof said) != (ssize_t) sizeof said)
                _exit (1);
        });
    close (ends[1]);
    Said said;
    const bool heard = run.forked && ::read (ends[0], &said, sizeof said) == (ssize_t) sizeof said;
    close (ends[0]);
    reading.ended = heard && WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0;
    if (! reading.ended)
        reading.end = heard ? endOf (run) : WIFEXITED (run.status) && WEXITSTATUS (run.status) == 0 ? "it said nothing" : endOf (run);
    reading.seconds = reading.ended ? said.seconds : secondsOf (run.usage.ru_utime) + secondsOf (run.usage.ru_stime);
    reading.stopped = ! reading.ended && reading.seconds >= std::ceil (cpuLimit) - 0.05;
    reading.instructions = said.instructions;
    return reading;
}

// Reads the bytes `timesOver` times, each in a child process of its own (a reading that fills
// a pool or a cache the process keeps pays for it again, as a person's first opening does),
// and adds up what they measure; together they may take cpuLimit seconds.
inline Reading readInChildren (const Case& c, const Bytes& bytes, int timesOver, double cpuLimit)
{
    Reading total;
    total.ended = true;
    for (int i = 0; i < timesOver; ++i)
    {
        const double left = cpuLimit - total.seconds;
        if (left <= 0)
        {
            total.ended = false;
            total.stopped = true;
            return total;
        }
        const auto reading = readOnceInChild (c, bytes, left);
        total.seconds += reading.seconds;
        total.instructions += reading.instructions;
        if (! reading.ended)
        {
            total.ended = false;
            total.stopped = reading.stopped;
            total.end = reading.end;
            return total;
        }
    }
    return total;
}

// The processor time of the readings of n as the ratio counts it: at least a quarter of the
// floor. The readings of an input the reader bounds to a few kilobytes may take less together
// even read mostTimesOver times; counted from there, a stray millisecond of the readings of 8n
// (a page fault, a cache refilled) cannot pass the limit, and their growth can only be
// under-counted (work that grows with the square still passes it many times over).
inline double least (double secondsOfN) { return std::max (secondsOfN, floorSeconds / 4); }

struct Outcome
{
    std::string failure; // empty when the row grows linearly
    std::string figures; // n, the sizes, the measures and their ratio
    std::uint64_t n = 0;
    double ratio = 0; // of the measure compared
};

inline std::string fixed (double value, int decimals)
{
    char text[64];
    std::snprintf (text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Reads the row at n and at 8n, each as many times over as the reading of n takes to reach
// floorSeconds.
inline Outcome check (const Case& c)
{
    Outcome outcome;
    const double rowLimit = c.limit > 0 ? c.limit : limit;
    const std::uint64_t n = c.n;
    outcome.n = n;
    const Bytes small = childprocess::madeInChild ([&c, n] { return c.make (n); });
    const Bytes large = childprocess::madeInChild ([&c, n] { return c.make (8 * n); });
    if (small.empty() || large.empty())
    {
        outcome.failure = "the input of n or of 8n could not be made";
        return outcome;
    }
    const auto first = readOnceInChild (c, small, mostSecondsOfN);
    if (! first.ended)
    {
        outcome.failure = "the reading of n did not end normally: " + first.end;
        return outcome;
    }
    // The times over, counted again from a reading of as many (the first estimate is rough).
    int timesOver = 1;
    Reading calibrated = first;
    for (int tries = 0; calibrated.seconds < floorSeconds && timesOver < mostTimesOver && tries < 4; ++tries)
    {
        timesOver = (int) std::min<double> (mostTimesOver, std::ceil (timesOver * 1.25 * floorSeconds / std::max (calibrated.seconds, 1e-5)));
        calibrated = readInChildren (c, small, timesOver, mostSecondsOfN);
        if (! calibrated.ended)
        {
            outcome.failure = "a reading of n did not end normally: " + calibrated.end;
            return outcome;
        }
    }

    // Pairs of readings, those of 8n right after those of n, so that both meet about the same
    // load of the machine; the pair that grew least counts (a loaded machine adds to a reading,
    // the more the more memory it touches, and never takes from it).
    Reading atN = calibrated, at8N;
    double leastOfN = calibrated.seconds;
    double bestTime = 0, bestCount = 0, bestTimeN = 0, bestTime8N = 0;
    std::uint64_t bestCountN = 0, bestCount8N = 0;
    for (int pairs = 1;; ++pairs)
    {
        if (pairs > 1)
        {
            atN = readInChildren (c, small, timesOver, mostSecondsOfN);
            if (! atN.ended)
            {
                outcome.failure = "a reading of n did not end normally: " + atN.end;
                return outcome;
            }
            leastOfN = std::min (leastOfN, atN.seconds);
        }
        const double cpuLimit = rowLimit * least (leastOfN) + 1.0;
        at8N = readInChildren (c, large, timesOver, cpuLimit);
        if (! at8N.ended)
        {
            outcome.ratio = at8N.seconds / least (leastOfN);
            outcome.figures = "n " + std::to_string (n) + " (" + std::to_string (small.size()) + " and " + std::to_string (large.size())
                              + " bytes, each read " + std::to_string (timesOver) + " times over): " + fixed (leastOfN * 1000, 1)
                              + " ms, and 8n stopped after " + fixed (at8N.seconds * 1000, 1) + " ms, more than "
                              + fixed (outcome.ratio, 1) + "x";
            outcome.failure = at8N.stopped
                                  ? "the reading of 8n was stopped after " + fixed (at8N.seconds, 2) + " s of processor time (n took "
                                        + fixed (leastOfN, 3) + " s): it grows more than " + fixed (rowLimit, 0) + "x"
                                  : "the reading of 8n did not end normally: " + at8N.end;
            return outcome;
        }
        const double timeRatio = at8N.seconds / least (atN.seconds);
        if (pairs == 1 || timeRatio < bestTime)
        {
            bestTime = timeRatio;
            bestTimeN = atN.seconds;
            bestTime8N = at8N.seconds;
        }
        const bool counted = atN.instructions > 0 && at8N.instructions > 0;
        if (counted)
        {
            const double countRatio = (double) at8N.instructions / (double) atN.instructions;
            if (bestCount == 0 || countRatio < bestCount)
            {
                bestCount = countRatio;
                bestCountN = atN.instructions;
                bestCount8N = at8N.instructions;
            }
        }
        outcome.ratio = counted ? bestCount : bestTime;
        const bool over = counted ? bestCount > rowLimit || bestTime > 2 * rowLimit : bestTime > rowLimit;
        const bool near = counted ? bestCount > 0.85 * rowLimit || bestTime > 1.7 * rowLimit : bestTime > 0.85 * rowLimit;
        if (near && pairs < mostPairs)
            continue;
        outcome.figures = "n " + std::to_string (n) + " (" + std::to_string (small.size()) + " and " + std::to_string (large.size())
                          + " bytes; n read once in " + fixed (first.seconds * 1000, 2) + " ms, then each " + std::to_string (timesOver)
                          + " times over, each in a child of its own): " + fixed (bestTimeN * 1000, 1) + " ms and "
                          + fixed (bestTime8N * 1000, 1) + " ms, " + fixed (bestTime, 1) + "x";
        if (counted)
            outcome.figures += "; " + std::to_string (bestCountN) + " and " + std::to_string (bestCount8N) + " instructions, "
                               + fixed (bestCount, 1) + "x";
        outcome.figures += " (the least of " + std::to_string (pairs) + (pairs == 1 ? " pair)" : " pairs)");
        if (over)
            outcome.failure = "grew " + fixed (outcome.ratio, 1) + "x from n to 8n, more than " + fixed (rowLimit, 0) + "x";
        return outcome;
    }
}
} // namespace growthcheck
