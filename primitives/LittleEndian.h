#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width unsigned values stored least significant byte first, as every file and archive
// of the program stores them. These only assemble bytes: the caller checks beforehand that the
// bytes are there (and reports a short read in its own words).
namespace prim
{
// The value of the size bytes (at most 8) at p.
constexpr std::uint64_t readLittleEndian (const std::uint8_t* p, std::size_t size) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint64_t (p[i]) << (8 * i);
    return value;
}

// The value of the sizeof (Unsigned) bytes at p.
template <class Unsigned>
constexpr Unsigned readLittleEndian (const std::uint8_t* p) noexcept
{
    return static_cast<Unsigned> (readLittleEndian (p, sizeof (Unsigned)));
}
} // namespace prim
