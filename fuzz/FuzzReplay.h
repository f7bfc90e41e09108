// The common loop of the fuzz replay programs: reads each input file whole, hands its
// bytes to one check and counts the inputs that fail it. Each replay program adds only
// its usage text and its check.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz_replay
{
// What a check says of one input: empty when it passes, else the reason printed after
// the file's name ("does not load").
using Check = std::function<std::string (const std::string& path, const std::uint8_t* data, std::size_t size)>;

// Prints the usage for "--help" (exit 0); without inputs prints it as an error (exit 2).
// Otherwise checks argv[firstInput] onwards: an input that cannot be read fails with
// "cannot be read". When every input passes, prints "<count> <passed>" and returns 0, else 2.
inline int replayInputs (int argc, char** argv, int firstInput, const std::string& usage,
                         const std::string& passed, const Check& check)
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc <= firstInput)
    {
        std::cerr << usage;
        return 2;
    }

    // An input that is a folder stands for the files in it, in the order of their names (the
    // seeds a run writes into a folder of its own).
    std::vector<std::string> paths;
    for (int i = firstInput; i < argc; ++i)
    {
        std::error_code error;
        if (! std::filesystem::is_directory (argv[i], error))
        {
            paths.emplace_back (argv[i]);
            continue;
        }
        std::vector<std::string> inFolder;
        for (const auto& entry : std::filesystem::directory_iterator (argv[i], error))
            if (entry.is_regular_file (error))
                inFolder.push_back (entry.path().string());
        if (inFolder.empty())
        {
            std::cerr << argv[i] << ": holds no inputs\n";
            return 2;
        }
        std::sort (inFolder.begin(), inFolder.end());
        paths.insert (paths.end(), inFolder.begin(), inFolder.end());
    }

    int failures = 0;
    for (const std::string& path : paths)
    {
        std::ifstream in (path, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::string reason;
        if (! in.good() && ! in.eof())
            reason = "cannot be read";
        else
            reason = check (path, reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
        if (! reason.empty())
        {
            std::cerr << path << ": " << reason << "\n";
            ++failures;
        }
    }
    if (failures == 0)
        std::cout << paths.size() << " " << passed << "\n";
    return failures == 0 ? 0 : 2;
}
// The check's answer for a corpus whose hostile seeds are named "bad-...": such a seed must
// be refused, every other one accepted; empty when the outcome is the one the name asks
// for, else why not ("refused" names what refusing means for the caller).
inline std::string namedOutcome (const std::string& path, bool accepted, const std::string& refused)
{
    const bool mustRefuse = std::filesystem::path (path).filename().string().rfind ("bad-", 0) == 0;
    if (mustRefuse)
        return accepted ? "is accepted but must be refused" : "";
    return accepted ? "" : refused;
}
} // namespace fuzz_replay
