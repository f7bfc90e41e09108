// sfz_fuzzer: the sampler's SFZ text reader and the voices that play what it read.
#include "SamplerFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    sampler_fuzz::readSfzInput (data, size);
    return 0;
}
