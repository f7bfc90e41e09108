// Feeds arbitrary bytes to the MusicXML loader and the measure reader, validated or not
// (fuzz/MusicXmlFuzzInput.h). Refused input must end with an error line, never a crash, a
// hang or a huge allocation.

#include "MusicXmlFuzzInput.h"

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
    musicxml_fuzz::readInput (data, size);
    return 0;
}
