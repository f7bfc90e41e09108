/*
 * Assembles font file bytes through chained calls that append to one vector and return the
 * builder. The calls do not check one another, so the caller appends the parts in file order: the
 * header, then as many glyph records as it announced, unless a malformed file is wanted.
 */
#pragma once

// Builds ".glyphfont" file bytes in tests, little-endian whatever the host.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class GlyphFontBytes
{
public:
    GlyphFontBytes& int32 (std::int32_t value)
    {
        // Shifting the unsigned value puts the low byte first: 0x02F00902 is stored as 02 09 F0
        // 02.
        const auto bits = static_cast<std::uint32_t> (value);
        for (int i = 0; i < 4; ++i)
            bytes.push_back (static_cast<unsigned char> ((bits >> (8 * i)) & 0xFF));
        return *this;
    }

    GlyphFontBytes& float32 (float value) { return int32 (std::bit_cast<std::int32_t> (value)); }

    GlyphFontBytes& byte (unsigned char value)
    {
        bytes.push_back (value);
        return *this;
    }

    GlyphFontBytes& header (std::int32_t glyphCount, float lineHeight = 1.2f, float ascent = 0.8f,
                            float descent = -0.2f)
    {
        return int32 (0x02F00902).int32 (glyphCount).float32 (lineHeight).float32 (ascent).float32 (descent);
    }

    // A glyph record: code, advance, kerning pairs (next, adjustment), then a closed square of
    // side 'side' at the origin as its outline.
    GlyphFontBytes& squareGlyph (std::int32_t code, float advance, float side = 0.5f,
                                 std::initializer_list<std::pair<std::int32_t, float>> kerning = {})
    {
        int32 (code).float32 (advance).int32 (std::int32_t (kerning.size()));
        for (const auto& [next, adjustment] : kerning)
            int32 (next).float32 (adjustment);
        // The five steps are a move, three lines and a close, which is a lone type byte without
        // coordinates.
        int32 (5);
        step (1, 0, 0).step (2, side, 0).step (2, side, side).step (2, 0, side);
        return byte (4);
    }

    GlyphFontBytes& step (unsigned char type, float x, float y)
    {
        return byte (type).float32 (x).float32 (y);
    }

    const void* data() const { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }

    // Public, so that tests can alter or cut the finished bytes.
    std::vector<unsigned char> bytes;
};
