// sampler_fuzz_replay: reads each file as sfz_fuzzer or sf2_fuzzer does (by its extension)
// and reports the ones that make no regions, and the SFZ ones carrying sample files of which
// none loads: the seeds must reach the voices and the sample readers (hostile seeds, named
// "bad-...", may be refused whole). Built with the tests.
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
        "makes no regions, or is SFZ with sample files none of which loads (one named \"bad-...\" may).\n",
        "inputs make regions",
        [] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        {
            const bool bank = path.size() > 4 && path.substr (path.size() - 4) == ".sf2";
            // A hostile seed ("bad-...") may be refused whole, or make no region by design.
            const auto slash = path.find_last_of ('/');
            const bool hostile = path.compare (slash == std::string::npos ? 0 : slash + 1, 4, "bad-") == 0;
            if (bank)
                return size == 0 || (sampler_fuzz::readSf2Input (data, size) == 0 && ! hostile) ? "no regions" : "";
            const auto files = sampler_fuzz::splitSfzInput (data, size).files.size();
            const auto read = sampler_fuzz::readSfzInputInFolder (data, size);
            if (size == 0 || (read.regions == 0 && ! hostile))
                return "no regions";
            return files > 0 && read.samplesLoaded == 0 && ! hostile ? "carries sample files, none of which loads" : "";
        });
}
