// sampler_fuzz_replay: reads each file as sfz_fuzzer or sf2_fuzzer does (by its extension)
// and reports the ones that make no regions: the seeds must reach the voices. Built with
// the tests.
//
//   sampler_fuzz_replay <input>...

#include "SamplerFuzzInput.h"

#include <fstream>
#include <iostream>
#include <iterator>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: sampler_fuzz_replay <input.sfz|input.sf2>...\n";
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string path = argv[i];
        std::ifstream in (path, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const auto* data = reinterpret_cast<const uint8_t*> (bytes.data());
        const bool bank = path.size() > 4 && path.substr (path.size() - 4) == ".sf2";
        const int regions = bank ? sampler_fuzz::readSf2Input (data, bytes.size()) : sampler_fuzz::readSfzInput (data, bytes.size());
        if (bytes.empty() || regions == 0)
        {
            std::cerr << path << ": no regions\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 2;
}
