// mxl_fuzz_replay: imports each file as mxl_fuzzer does. Built with the tests: the seeds
// must import, the hostile ones named "bad-..." must be refused (with an error line, which
// readInput checks).
//
//   mxl_fuzz_replay <input>...

#include "FuzzReplay.h"
#include "MxlFuzzInput.h"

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
        "usage: mxl_fuzz_replay <input>...\n"
        "Imports each input as mxl_fuzzer does; exits 2 when one does not import, or when one\n"
        "named \"bad-...\" does.\n",
        "inputs import or are refused as they should",
        [] (const std::string& path, const std::uint8_t* data, std::size_t size) -> std::string
        {
            const bool mustRefuse = std::filesystem::path (path).filename().string().rfind ("bad-", 0) == 0;
            const bool imported = mxl_fuzz::readInput (data, size);
            if (mustRefuse)
                return imported ? "imports but must be refused" : "";
            return imported ? "" : "does not import";
        });
}
