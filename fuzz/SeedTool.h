// What the seed-writing programs share: writing one seed file, and the program's main
// (its usage, its one argument, its exit codes). Each program adds only the seeds it makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace seed_tool
{
// Writes the bytes as the file at path; false, with a message naming the file, when it
// cannot be written.
inline bool writeSeed (const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), std::streamsize (bytes.size()));
    out.close();
    if (! out)
        std::cerr << path.string() << ": cannot be written\n";
    return bool (out);
}

// The main of a program that writes seeds into the one folder it is given: --help prints the
// usage and exits 0; any other argument than one existing folder prints the usage (or that
// the folder is missing) and exits 2; otherwise it exits 0 when writeSeeds wrote every seed
// and 2 when one could not be made or written (writeSeeds says which).
inline int main (int argc, char** argv, const std::string& usage,
                 const std::function<bool (const std::filesystem::path&)>& writeSeeds)
{
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 2 || ! std::filesystem::is_directory (argv[1]))
    {
        std::cerr << (argc == 2 ? std::string (argv[1]) + ": no such folder\n" : usage);
        return 2;
    }
    return writeSeeds (argv[1]) ? 0 : 2;
}
} // namespace seed_tool
