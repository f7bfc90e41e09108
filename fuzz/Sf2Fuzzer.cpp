// sf2_fuzzer: the sampler's SF2 bank reader and the voices that play what it read.
#include "SamplerFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    sampler_fuzz::readSf2Input (data, size);
    return 0;
}
