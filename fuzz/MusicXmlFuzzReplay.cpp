// musicxml_fuzz_replay: reads each file as musicxml_fuzzer does (with --mxl: imports it as
// mxl_fuzzer does) and reports the ones that do not load and read cleanly. Built with the
// tests: the seed corpus must load, or the seeds no longer reach the measure reader; the
// hostile seeds named "bad-..." must be refused (with an error line, which readInput checks).
//
//   musicxml_fuzz_replay [--mxl] <input>...

#include "FuzzReplay.h"
#include "MusicXmlFuzzInput.h"
#include "MxlFuzzInput.h"

int main (int argc, char** argv)
{
    const menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
    {
        std::cerr << "The Xerces library could not be initialized.\n";
        return 2;
    }
    const bool compressed = argc >= 2 && std::string (argv[1]) == "--mxl";
    return fuzz_replay::replayInputs (
        argc, argv, compressed ? 2 : 1,
        "usage: musicxml_fuzz_replay [--mxl] <input>...\n"
        "Loads each input as musicxml_fuzzer does (--mxl: imports it as mxl_fuzzer does); exits 2\n"
        "when one does not load, or when one named \"bad-...\" loads.\n",
        "inputs load or are refused as they should",
        [compressed] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        {
            const bool loaded = compressed ? mxl_fuzz::readInput (data, size) : musicxml_fuzz::readInput (data, size);
            return fuzz_replay::namedOutcome (path, loaded, "does not load");
        });
}
