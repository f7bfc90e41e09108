// sampler_fuzz_replay: reads each file as sfz_fuzzer or sf2_fuzzer does (by its extension)
// and reports the ones that make no regions: the seeds must reach the voices (hostile seeds,
// named "bad-...", may be refused whole). Built with the tests.
//
//   sampler_fuzz_replay <input>...

#include "FuzzReplay.h"
#include "SamplerFuzzInput.h"

int main (int argc, char** argv)
{
    return fuzz_replay::replayInputs (
        argc, argv, 1,
        "usage: sampler_fuzz_replay <input.sfz|input.sf2>...\n"
        "Reads each input as sfz_fuzzer or sf2_fuzzer does (by its extension); exits 2 when one\n"
        "makes no regions (one named \"bad-...\" may).\n",
        "inputs make regions",
        [] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        {
            const bool bank = path.size() > 4 && path.substr (path.size() - 4) == ".sf2";
            const int regions = bank ? sampler_fuzz::readSf2Input (data, size) : sampler_fuzz::readSfzInput (data, size);
            // A hostile seed ("bad-...") may be refused whole, or make no region by design.
            const auto slash = path.find_last_of ('/');
            const bool hostile = path.compare (slash == std::string::npos ? 0 : slash + 1, 4, "bad-") == 0;
            return size == 0 || (regions == 0 && ! hostile) ? "no regions" : "";
        });
}
