// legacy_fuzz_replay: reads each file as legacy_fuzzer does (tests/legacy/LegacyFuzzInput.h)
// and reports the ones whose outcome is not the one their name asks for: a seed named
// "bad-..." must be refused, every other one must load, convert and save. Built with the
// tests; a folder stands for the files in it.
//
//   legacy_fuzz_replay <input>...

#include "FuzzReplay.h"

#include "legacy/LegacyFuzzInput.h"

int main (int argc, char** argv)
{
    return fuzz_replay::replayInputs (
        argc, argv, 1,
        "usage: legacy_fuzz_replay <input>...\n"
        "Reads each input as legacy_fuzzer does; exits 2 when one does not load and convert, or\n"
        "when one named \"bad-...\" does.\n",
        "inputs load or are refused as they should",
        [] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        { return fuzz_replay::namedOutcome (path, legacy_fuzz::loadInput (data, size), "does not load"); });
}
