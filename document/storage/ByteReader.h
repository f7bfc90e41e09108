#pragma once

#include "document/DocumentErrors.h"
#include "primitives/LittleEndian.h"
#include "primitives/TextBytes.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

// Bounds-checked little-endian reading of an in-memory byte range. Every read names the
// field it belongs to; a read that does not fit in the bytes left throws DocumentLoadError
// with that name and leaves the position unchanged.
class ByteReader
{
public:
    ByteReader (const void* data, size_t size, juce::int64 baseOffset = 0) noexcept
        : start (static_cast<const uint8_t*> (data)), end (start + size), pos (start), base (baseOffset) {}

    size_t remaining() const noexcept { return (size_t) (end - pos); }
    size_t position() const noexcept { return (size_t) (pos - start); }
    juce::int64 offset() const noexcept { return base + (juce::int64) position(); }
    bool atEnd() const noexcept { return pos == end; }
    const uint8_t* current() const noexcept { return pos; }

    [[noreturn]] void fail (const char* field) const { throw DocumentLoadError (field, offset()); }

    void need (size_t n, const char* field) const
    {
        if (n > remaining())
            fail (field);
    }

    uint8_t readByte (const char* field)
    {
        need (1, field);
        return *pos++;
    }

    int16_t readInt16 (const char* field) { return (int16_t) readUnsigned<uint16_t> (field); }
    int32_t readInt32 (const char* field) { return (int32_t) readUnsigned<uint32_t> (field); }
    int64_t readInt64 (const char* field) { return (int64_t) readUnsigned<uint64_t> (field); }

    double readDouble (const char* field)
    {
        auto bits = readUnsigned<uint64_t> (field);
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        return d;
    }

    // A run of n bytes; returns a pointer to them and moves past them.
    const uint8_t* readBytes (size_t n, const char* field)
    {
        need (n, field);
        auto* p = pos;
        pos += n;
        return p;
    }

    // UTF-8 text ending in a zero byte, which must lie within the bytes left. The text must
    // be valid UTF-8; with nonEmpty set, an empty text is an error too.
    juce::String readZeroTerminatedString (const char* field, bool nonEmpty)
    {
        const auto text = readZeroTerminatedText (field, nonEmpty);
        return juce::String (juce::CharPointer_UTF8 (text.data()), juce::CharPointer_UTF8 (text.data() + text.size()));
    }

    // The same text as the bytes it is (without its zero), in the reader's range.
    std::string_view readZeroTerminatedText (const char* field, bool nonEmpty)
    {
        if (remaining() == 0)
            fail (field);

        auto* zero = static_cast<const uint8_t*> (std::memchr (pos, 0, remaining()));

        if (zero == nullptr || (nonEmpty && zero == pos))
            fail (field);

        auto length = (size_t) (zero - pos);

        if (length > (size_t) std::numeric_limits<int>::max())
            fail (field);
        auto* text = reinterpret_cast<const char*> (pos);

        if (! prim::isValidUtf8 (pos, length))
            fail (field);

        pos = zero + 1;
        return { text, length };
    }

    // A reader over the next n bytes, which this reader skips.
    ByteReader sub (size_t n, const char* field)
    {
        auto base0 = offset();
        auto* p = readBytes (n, field);
        return ByteReader (p, n, base0);
    }


private:
    template <typename T>
    T readUnsigned (const char* field)
    {
        need (sizeof (T), field);
        const auto value = prim::readLittleEndian<T> (pos);
        pos += sizeof (T);
        return value;
    }

    const uint8_t* start;
    const uint8_t* end;
    const uint8_t* pos;
    juce::int64 base;
};
