// libFuzzer target of the two reads of previous-generation files. tests/legacy/
// LegacyFuzzInput.h says how an input is read; the seeds are in corpus/legacy/ and replay in
// test_legacy.

#include "legacy/LegacyFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    legacy_fuzz::loadInput (data, size);
    return 0;
}
