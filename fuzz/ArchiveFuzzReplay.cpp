// archive_fuzz_replay: reads each file as archive_fuzzer does and reports the ones that do
// not load. Built with the tests: the seed corpus must load, or the seeds no longer reach
// the body parser.
//
//   archive_fuzz_replay <input>...

#include "ArchiveFuzzInput.h"
#include "FuzzReplay.h"

int main (int argc, char** argv)
{
    return fuzz_replay::replayInputs (
        argc, argv, 1,
        "usage: archive_fuzz_replay <input>...\n"
        "Loads each input as archive_fuzzer does; exits 2 when one does not load.\n",
        "inputs load",
        [] (const std::string&, const std::uint8_t* data, std::size_t size) -> std::string
        { return archive_fuzz::loadInput (data, size) ? "" : "does not load"; });
}
