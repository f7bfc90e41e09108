// musicxml_fuzz_replay: reads each file as musicxml_fuzzer does and reports the ones that
// do not load and read cleanly. Built with the tests: the seed corpus must load, or the
// seeds no longer reach the measure reader.
//
//   musicxml_fuzz_replay <input>...

#include "MusicXmlFuzzInput.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main (int argc, char** argv)
{
    const std::string usage = "usage: musicxml_fuzz_replay <input>...\n"
                              "Loads each input as musicxml_fuzzer does; exits 2 when one does not load.\n";
    if (argc == 2 && std::string (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc < 2)
    {
        std::cerr << usage;
        return 2;
    }
    const menc::ScopedXercesInitialiser xerces;
    if (! xerces.ok())
    {
        std::cerr << "The Xerces library could not be initialized.\n";
        return 2;
    }

    int failures = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::ifstream in (argv[i], std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (! in.good() && ! in.eof())
        {
            std::cerr << argv[i] << ": cannot be read\n";
            ++failures;
        }
        else if (! musicxml_fuzz::readInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()))
        {
            std::cerr << argv[i] << ": does not load\n";
            ++failures;
        }
    }
    if (failures == 0)
        std::cout << argc - 1 << " inputs load\n";
    return failures == 0 ? 0 : 2;
}
