#pragma once

// Work run in a child process of its own, for the measuring rows of the benchmarks and of the
// growth table: the child's processor time and peak memory are its own, and a child that
// crashes or is stopped at a limit ends only itself.
//
// A forked child starts with every page the parent holds resident, and the operating system
// counts them in the child's peak: a row run after one that held a large heap in the parent
// itself would report that heap as its own. So a measuring child counts its own peak: the
// parent as it started (before any row ran) plus what the child's peak adds to the pages it
// started with; a tool it runs counts with the tool's own peak.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childprocess
{
// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MB; 0 when it cannot be read.
inline double statusMB (const char* field)
{
    double mb = 0;
    if (std::FILE* status = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        const auto length = std::strlen (field);
        while (std::fgets (line, sizeof line, status) != nullptr)
            if (std::strncmp (line, field, length) == 0)
            {
                mb = std::strtod (line + length, nullptr) / 1024.0;
                break;
            }
        std::fclose (status);
    }
    return mb;
}

// The resident memory of the parent process when it started, before any row ran.
inline const double startupMB = statusMB ("VmRSS:");

// In a measuring child: the largest peak of the tools it ran (runToolIn).
inline double toolPeakMB = 0;

struct ChildRun
{
    bool forked = false;
    int status = 0;
    rusage usage {};
    double peakMB = 0; // the child's own peak (see the top of this file)
};

// Runs work in a child process of its own and waits for it. setUp runs in the child first,
// before its peak is counted; an exception the work throws ends the child with 1. The memory
// the parent holds free is given back before the fork, so that the child starts with as few
// pages as the parent needs.
template <typename SetUp, typename Work>
ChildRun runInChild (SetUp&& setUp, Work&& work)
{
    ChildRun run;
    malloc_trim (0);
    int ends[2];
    if (pipe (ends) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0)
    {
        close (ends[0]);
        setUp();
        toolPeakMB = 0;
        const double startMB = statusMB ("VmRSS:");
        // An exception ends the child here, not in the caller's code that forked it.
        try
        {
            work();
        }
        catch (...)
        {
            _exit (1);
        }
        const double peak = std::max (startupMB + std::max (0.0, statusMB ("VmHWM:") - startMB), toolPeakMB);
        if (write (ends[1], &peak, sizeof peak) != (ssize_t) sizeof peak)
            _exit (1);
        _exit (0);
    }
    close (ends[1]);
    if (child < 0)
    {
        close (ends[0]);
        return run;
    }
    run.forked = true;
    double peak = 0;
    std::size_t got = 0;
    while (got < sizeof peak)
    {
        const auto n = read (ends[0], reinterpret_cast<char*> (&peak) + got, sizeof peak - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (std::size_t) n;
    }
    close (ends[0]);
    wait4 (child, &run.status, 0, &run.usage);
    // A child stopped before it said its peak: the operating system's count of it.
    run.peakMB = got == sizeof peak ? peak : (double) run.usage.ru_maxrss / 1024.0;
    return run;
}

// Runs a tool in folder, as a person runs it there (its error output, and with quiet its
// standard output, to /dev/null), in a process of its own waited for here, so that its time
// and peak memory are the case's (the tool's peak counts the pages of the measuring child it
// was started from: few, as the parent gives back what it holds free before each fork); ends the measuring child with 1 unless the tool exits with
// exitCode. arguments: the tool's name, then its arguments.
inline void runToolIn (const juce::File& folder, const char* tool, std::vector<std::string> arguments, int exitCode,
                       bool quiet = false)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir (folder.getFullPathName().toRawUTF8()) == 0 && freopen ("/dev/null", "w", stderr) != nullptr
            && (! quiet || freopen ("/dev/null", "w", stdout) != nullptr))
            execv (tool, argv.data());
        _exit (127);
    }
    int status = 0;
    rusage usage {};
    wait4 (child, &status, 0, &usage);
    toolPeakMB = std::max (toolPeakMB, (double) usage.ru_maxrss / 1024.0);
    folder.deleteRecursively();
    if (! WIFEXITED (status) || WEXITSTATUS (status) != exitCode)
        _exit (1);
}

// The case's bytes, made in a child process of its own: what a maker takes (and what the
// allocator keeps of it) stays out of this process, whose pages every measuring child (and
// every tool it runs) starts with. Empty when the maker does not end normally.
inline std::vector<std::uint8_t> madeInChild (const std::function<std::vector<std::uint8_t>()>& make)
{
    int ends[2];
    if (pipe (ends) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0)
    {
        close (ends[0]);
        close (ends[1]);
        return {};
    }
    if (child == 0)
    {
        close (ends[0]);
        std::vector<std::uint8_t> bytes;
        try
        {
            bytes = make();
        }
        catch (...)
        {
            _exit (1);
        }
        for (size_t written = 0; written < bytes.size();)
        {
            const auto n = write (ends[1], bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit (1);
            written += (size_t) n;
        }
        _exit (0);
    }
    close (ends[1]);
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (;;)
    {
        const auto n = read (ends[0], block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.insert (bytes.end(), block, block + n);
    }
    close (ends[0]);
    int status = 0;
    waitpid (child, &status, 0);
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return {};
    return bytes;
}
} // namespace childprocess
