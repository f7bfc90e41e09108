// sfz_fuzzer: an SFZ instrument with its sample files (SamplerFuzzInput.h), written into a
// folder of its own and read from there: the text reader, the sample paths and links, the
// sample files' checks and readers, and the voices that play what it read.
#include "SamplerFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    sampler_fuzz::readSfzInput (data, size);
    return 0;
}
