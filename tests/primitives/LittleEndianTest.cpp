/*
 * Checks that prim::readLittleEndian puts the first byte in the lowest place, both when the byte
 * count is an argument and when it comes from the result type.
 */
#include "primitives/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>

TEST (LittleEndian, LeastSignificantByteFirstAtEveryWidth)
{
    // Several bytes have their top bit set, so a read that extended their sign would fill the
    // places above with ones and miss the expected value.
    const std::array<std::uint8_t, 8> bytes { 0x01, 0x82, 0x03, 0xF4, 0x05, 0x06, 0x07, 0xFF };
    struct Case
    {
        std::size_t size;
        std::uint64_t expected;
    };
    const Case cases[] = {
        { 0, 0 },
        { 1, 0x01 },
        { 2, 0x8201 },
        { 3, 0x038201 },
        { 4, 0xF4038201 },
        { 8, 0xFF070605F4038201 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        EXPECT_EQ (prim::readLittleEndian (bytes.data(), c.size), c.expected);
    }
    // Only the bytes asked for are read: the top byte is no part of a shorter value.
    EXPECT_EQ (prim::readLittleEndian<std::uint16_t> (bytes.data() + 6), 0xFF07u);
    EXPECT_EQ (prim::readLittleEndian<std::uint32_t> (bytes.data() + 1), 0x05F40382u);
    EXPECT_EQ (prim::readLittleEndian<std::uint64_t> (bytes.data()), 0xFF070605F4038201u);
    EXPECT_EQ (static_cast<std::int32_t> (prim::readLittleEndian<std::uint32_t> (bytes.data() + 4)), std::int32_t (0xFF070605u));
}
