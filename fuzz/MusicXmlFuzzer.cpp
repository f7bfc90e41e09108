// Feeds arbitrary bytes to the MusicXML loader and the measure reader, validated or not
// (fuzz/MusicXmlFuzzInput.h), or, built as mxl_fuzzer (MUSICXML_FUZZ_INPUT=mxl_fuzz), to the
// import of compressed MusicXML files (fuzz/MxlFuzzInput.h). Refused input must end with an
// error line, never a crash, a hang or a huge allocation.

#include "MusicXmlFuzzInput.h"
#include "MxlFuzzInput.h"

#ifndef MUSICXML_FUZZ_INPUT
 #define MUSICXML_FUZZ_INPUT musicxml_fuzz
#endif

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
    MUSICXML_FUZZ_INPUT::readInput (data, size);
    return 0;
}
