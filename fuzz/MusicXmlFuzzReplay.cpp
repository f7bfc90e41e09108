// musicxml_fuzz_replay: reads each file as musicxml_fuzzer does and reports the ones that
// do not load and read cleanly. Built with the tests: the seed corpus must load, or the
// seeds no longer reach the measure reader; the hostile seeds named "bad-..." must be
// refused (with an error line, which readInput checks).
//
//   musicxml_fuzz_replay <input>...

#include "FuzzReplay.h"
#include "MusicXmlFuzzInput.h"

#include <filesystem>

int main (int argc, char** argv)
{
    const menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
    {
        std::cerr << "The Xerces library could not be initialized.\n";
        return 2;
    }
    return fuzz_replay::replayInputs (
        argc, argv, 1,
        "usage: musicxml_fuzz_replay <input>...\n"
        "Loads each input as musicxml_fuzzer does; exits 2 when one does not load, or when one\n"
        "named \"bad-...\" loads.\n",
        "inputs load or are refused as they should",
        [] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        {
            const bool mustRefuse = std::filesystem::path (path).filename().string().rfind ("bad-", 0) == 0;
            const bool loaded = musicxml_fuzz::readInput (data, size);
            if (mustRefuse)
                return loaded ? "loads but must be refused" : "";
            return loaded ? "" : "does not load";
        });
}
