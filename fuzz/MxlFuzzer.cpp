// Feeds arbitrary bytes to the import of compressed MusicXML files (fuzz/MxlFuzzInput.h):
// the zip reader, the unpacking of the score entry within its limits and the import of the
// score. Refused input must end with an error line, never a crash, a hang or a huge
// allocation.

#include "MxlFuzzInput.h"

namespace
{
const menc::ScopedXercesInitialiser* xerces = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    xerces = new menc::ScopedXercesInitialiser(); // kept for the whole run
    return xerces->ok() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    mxl_fuzz::readInput (data, size);
    return 0;
}
