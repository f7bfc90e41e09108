#include "primitives/SmallBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace pool = small_block_pool;

namespace
{
bool aligned16 (const void* block)
{
    return reinterpret_cast<std::uintptr_t> (block) % 16 == 0;
}
} // namespace

// Every size, pooled or not, gives distinct aligned blocks whose whole size can be written
// and read back while the others live.
TEST (SmallBlockPool, EverySizeGivesDistinctAlignedWritableBlocks)
{
    const std::size_t sizes[] = { 0, 1, 15, 16, 17, 32, 40, 96, 176, 296, 511, 512, 513, 4096 };
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (std::size_t size : sizes)
        for (int copy = 0; copy < 3; ++copy)
        {
            auto* block = static_cast<unsigned char*> (pool::allocate (size));
            ASSERT_NE (block, nullptr);
            EXPECT_TRUE (aligned16 (block)) << size;
            std::memset (block, int (size + std::size_t (copy)) & 0xff, size);
            blocks.push_back ({ block, size });
        }
    std::set<unsigned char*> distinct;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const auto [block, size] = blocks[i];
        EXPECT_TRUE (distinct.insert (block).second);
        const auto expected = (unsigned char) ((size + i % 3) & 0xff);
        for (std::size_t b = 0; b < size; ++b)
            ASSERT_EQ (block[b], expected) << "size " << size << " byte " << b;
    }
    for (const auto& [block, size] : blocks)
        pool::release (block, size);
    pool::release (nullptr, 64); // nothing
}

// A freed block is the next one given for its size (any size of the same 16-byte step),
// and blocks of other steps stay apart from it.
TEST (SmallBlockPool, AFreedBlockIsGivenAgainForItsSizeStep)
{
    if (! pool::isPooling())
        GTEST_SKIP() << "this build uses the ordinary allocator";
    void* a = pool::allocate (40);
    void* b = pool::allocate (40);
    pool::release (a, 40);
    EXPECT_EQ (pool::allocate (33), a); // 33 and 40 share the step up to 48
    void* other = pool::allocate (64);
    EXPECT_NE (other, b);
    pool::release (other, 64);
    pool::release (a, 33);
    pool::release (b, 40);
}

// Threads that make and free many blocks and then end hand them on: the pool takes no more
// memory from the system for the fifth such thread than it had after the first.
TEST (SmallBlockPool, BlocksOfEndedThreadsServeLaterThreads)
{
    if (! pool::isPooling())
        GTEST_SKIP() << "this build uses the ordinary allocator";
    const auto work = []
    {
        std::vector<void*> blocks;
        for (int i = 0; i < 20000; ++i)
            blocks.push_back (pool::allocate (std::size_t (80 + 16 * (i % 3))));
        for (std::size_t i = 0; i < blocks.size(); ++i)
            pool::release (blocks[i], std::size_t (80 + 16 * (i % 3)));
    };
    std::thread (work).join();
    const std::size_t afterFirst = pool::reservedBytes();
    EXPECT_GT (afterFirst, std::size_t (0));
    for (int t = 0; t < 4; ++t)
        std::thread (work).join();
    EXPECT_EQ (pool::reservedBytes(), afterFirst);
}

// A thread that only frees blocks (made by another thread) and then ends hands them back as
// an allocating thread does: rounds of one thread making blocks and another freeing them and
// ending take no more memory from the system than the first round did.
TEST (SmallBlockPool, BlocksFreedByAThreadThatOnlyFreesComeBack)
{
    if (! pool::isPooling())
        GTEST_SKIP() << "this build uses the ordinary allocator";
    constexpr int count = 50000;
    const auto round = [&]
    {
        std::vector<void*> blocks (count);
        std::thread ([&] {
            for (auto& block : blocks)
                block = pool::allocate (112);
        }).join();
        std::thread ([&] {
            for (void* block : blocks)
                pool::release (block, 112);
        }).join();
    };
    round();
    const std::size_t afterFirst = pool::reservedBytes();
    EXPECT_GE (afterFirst, std::size_t (count) * 112);
    for (int r = 0; r < 4; ++r)
        round();
    EXPECT_EQ (pool::reservedBytes(), afterFirst);
}

// Blocks made on one thread and freed on another are served to the freeing thread, and a
// long list of them goes to the shared store for the others: no block is lost or given
// twice while two threads trade them.
TEST (SmallBlockPool, BlocksFreedOnAnotherThreadAreServedOnceEach)
{
    constexpr int count = 150000; // past one thread's list limit for this size
    std::vector<void*> made (count);
    std::thread ([&] {
        for (auto& block : made)
            block = pool::allocate (64);
    }).join();
    for (void* block : made)
        pool::release (block, 64);
    std::vector<void*> again (count);
    std::thread other ([&] {
        for (int i = 0; i < count / 2; ++i)
            again[std::size_t (i)] = pool::allocate (64);
    });
    for (int i = count / 2; i < count; ++i)
        again[std::size_t (i)] = pool::allocate (64);
    other.join();
    std::set<void*> distinct (again.begin(), again.end());
    EXPECT_EQ (distinct.size(), again.size());
    for (void* block : again)
        pool::release (block, 64);
}
