#include "primitives/HeapPolicy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace
{
long minorFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Allocates a block of the given size, writes every page of it and frees it again; the
// minor page faults this took.
long faultsOfTouchingAFreshBlock (std::size_t bytes)
{
    const long before = minorFaults();
    auto* block = static_cast<char*> (std::malloc (bytes));
    if (block == nullptr)
        return -1;
    for (std::size_t i = 0; i < bytes; i += 4096)
        block[i] = char (i);
    // Read back so that the writes are not dropped as dead stores before the free.
    long sum = 0;
    for (std::size_t i = 0; i < bytes; i += 4096 * 64)
        sum += block[i];
    std::free (block);
    return minorFaults() - before + (sum == -1 ? 1 : 0);
}
} // namespace

#if defined(__GLIBC__) && ! defined(__SANITIZE_ADDRESS__)
// A block of 20 MB made and freed again and again (a parsed file, a loaded archive) comes
// back from the kept heap: its pages are not faulted in again each time.
TEST (HeapPolicy, AFreedLargeBlockIsReusedWithoutFaultingItsPagesAgain)
{
    keepFreedHeapForReuse();
    keepFreedHeapForReuse(); // a second call changes nothing
    constexpr std::size_t bytes = 20 * 1024 * 1024;
    constexpr long pages = long (bytes / 4096);
    const long first = faultsOfTouchingAFreshBlock (bytes);
    ASSERT_GE (first, 0);
    for (int round = 0; round < 3; ++round)
    {
        const long again = faultsOfTouchingAFreshBlock (bytes);
        ASSERT_GE (again, 0);
        EXPECT_LT (again, pages / 20) << "round " << round << ": the freed block's pages were given back";
    }
}
#endif
