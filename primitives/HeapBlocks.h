#pragma once

// What the C library's allocator takes for the blocks that the framework's trees, XML elements
// and strings are made of: readers that charge what they make as the memory it holds measure
// each thing they made with these.

#include <cstddef>
#include <cstdint>

namespace prim
{

// A block of `requested` bytes: the allocator adds a header of one word and rounds up to two
// words, and gives no block under four words.
constexpr std::uint64_t heapBlockBytes (std::uint64_t requested) noexcept
{
    constexpr std::uint64_t word = sizeof (void*);
    const std::uint64_t rounded = (requested + word + 2 * word - 1) & ~(2 * word - 1);
    return rounded < 4 * word ? 4 * word : rounded;
}

// The block of a framework string holding utf8Bytes bytes of text: a count of references and
// a size, then the text with its terminator, rounded up to four bytes. An empty string holds
// no block of its own.
constexpr std::uint64_t heapStringBytes (std::uint64_t utf8Bytes) noexcept
{
    constexpr std::uint64_t header = 3 * sizeof (std::size_t) - 1;
    return utf8Bytes == 0 ? 0 : heapBlockBytes (header + ((utf8Bytes + 1 + 3) & ~std::uint64_t (3)));
}

} // namespace prim
