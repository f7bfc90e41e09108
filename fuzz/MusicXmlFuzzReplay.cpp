// musicxml_fuzz_replay: reads each file as musicxml_fuzzer does and reports the ones that
// do not load and read cleanly. Built with the tests: the seed corpus must load, or the
// seeds no longer reach the measure reader.
//
//   musicxml_fuzz_replay <input>...

#include "FuzzReplay.h"
#include "MusicXmlFuzzInput.h"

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
        "Loads each input as musicxml_fuzzer does; exits 2 when one does not load.\n",
        "inputs load",
        [] (const std::string&, const std::uint8_t* data, std::size_t size) -> std::string
        { return musicxml_fuzz::readInput (data, size) ? "" : "does not load"; });
}
