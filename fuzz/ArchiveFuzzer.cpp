// libFuzzer target of the archive reader. ArchiveFuzzInput.h says how an input is read: a
// selector byte, then a whole archive, a compressed stream or an inflated body.

#include "ArchiveFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    archive_fuzz::loadInput (data, size);
    return 0;
}
