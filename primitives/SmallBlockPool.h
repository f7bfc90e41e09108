#pragma once

#include <cstddef>

// Small blocks for objects that come and go by the hundred thousand, as the nodes and links
// of a music graph: a score is built, loaded and freed again and again, and the C library's
// allocator spends more on each of them than the rest of the work does. Blocks are served
// by size in steps of 16 bytes up to maxSize, each size from a list of freed blocks of that
// size, else from fresh memory taken a chunk at a time. Each thread keeps its own lists, so
// the common path takes no lock; a block freed on another thread joins that thread's list.
// Lists that grow long, and the lists of a thread that ends, go to one shared store from
// which any thread refills. Memory of freed blocks is kept for the next objects of its
// size for the life of the process (as much as the largest number of such objects alive at
// once), never given back. Larger sizes go to the ordinary allocator; so does everything
// under the address sanitizer, which then checks every block as before.
namespace small_block_pool
{
constexpr std::size_t granule = 16;
constexpr std::size_t maxSize = 512;

// A block of at least size bytes, aligned to 16 bytes; throws std::bad_alloc when memory is
// exhausted.
void* allocate (std::size_t size);
// Gives back a block that allocate gave with the same size. Null does nothing.
void release (void* block, std::size_t size) noexcept;

// For tests: the bytes taken from the system so far for pooled blocks (0 where the pool is
// not used).
std::size_t reservedBytes() noexcept;
// Whether allocate serves sizes up to maxSize from the pool in this build.
bool isPooling() noexcept;
} // namespace small_block_pool
