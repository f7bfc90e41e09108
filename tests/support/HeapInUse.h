#pragma once

// The bytes of the process's heap in use, as the C library counts them, for tests that hold
// what a charge says something costs against what it holds. Under a sanitizer, whose own
// allocator the C library does not see, nothing is counted (heapIsCounted is false).

#include <cstdint>

#include <malloc.h>

namespace heapinuse
{
inline bool heapIsCounted() noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// The blocks in use from the main heap and those mapped on their own.
inline std::uint64_t heapBytesInUse() noexcept
{
    const auto info = mallinfo2();
    return std::uint64_t (info.uordblks) + std::uint64_t (info.hblkhd);
}
} // namespace heapinuse
