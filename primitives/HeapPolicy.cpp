#include "primitives/HeapPolicy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepFreedHeapForReuse() noexcept
{
    // The address sanitizer has an allocator of its own, which these settings do not reach.
#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__)
    static const bool set = []
    {
        mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt (M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        return true;
    }();
    (void) set;
#endif
}
