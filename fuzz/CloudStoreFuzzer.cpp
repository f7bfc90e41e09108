// Feeds arbitrary replies to the code that stores what the cloud service sends once the
// reply passed its first check (fuzz/CloudStoreFuzzInput.h): user, notification, media,
// courses, assignment sets, assignments and grade records. Nothing may crash, hang or
// outlive the sign-out.

#include "CloudStoreFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    cloudstore_fuzz::readInput (data, size);
    return 0;
}
