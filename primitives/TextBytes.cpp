/*
 * Checks bytes as UTF-8 one character at a time and builds strings from what passes.
 * characterLength is the single test of well-formedness: the strict reading stops at the first
 * failure and reports its offset, line and cause, while the lenient one puts U+FFFD in its place
 * and goes on. Strings are made from a byte range after that check, because the framework's
 * conversion relies on it. The last two functions start from text that is already a string.
 */
#include "primitives/TextBytes.h"

#include <cstdint>
#include <string>

namespace prim
{
namespace
{
// The length of the well-formed character at p (1 to 4), or 0 when the bytes there do not
// form one.
size_t characterLength (const std::uint8_t* p, size_t available) noexcept
{
    // available must be at least 1, since the lead byte is read unchecked. A zero byte passes none
    // of the tests below and gives 0.
    const std::uint8_t lead = p[0];

    if (lead >= 0x01 && lead < 0x80)
        return 1;

    size_t extra = 0;
    std::uint32_t value = 0, minimum = 0;

    if ((lead & 0xE0) == 0xC0)      { extra = 1; value = lead & 0x1Fu; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; value = lead & 0x0Fu; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; value = lead & 0x07u; minimum = 0x10000; }
    else return 0;

    if (extra >= available)
        return 0;

    for (size_t k = 1; k <= extra; ++k)
    {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        // For E2 82 AC the lead gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which
        // is U+20AC and above the minimum of 0x800 for three bytes.
        value = (value << 6) | (p[k] & 0x3Fu);
    }

    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;

    return extra + 1;
}

// Meant for bytes where characterLength gave 0: the last message is reached by elimination, when
// the sequence is complete and just its value is wrong.
juce::String describeBadByte (const std::uint8_t* p, size_t available)
{
    const std::uint8_t b = p[0];
    const juce::String hex = "0x" + juce::String::toHexString (int (b)).toUpperCase().paddedLeft ('0', 2);

    if (b == 0)
        return "not UTF-8 text: a zero byte";
    if ((b & 0xC0) == 0x80)
        return "not UTF-8 text: byte " + hex + " continues no character";
    if (b >= 0xF8 || b == 0xC0 || b == 0xC1)
        return "not UTF-8 text: byte " + hex + " cannot stand in UTF-8";

    const size_t extra = (b & 0xE0) == 0xC0 ? 1 : ((b & 0xF0) == 0xE0 ? 2 : 3);
    for (size_t k = 1; k <= extra; ++k)
        if (k >= available || (p[k] & 0xC0) != 0x80)
            return "not UTF-8 text: the character begun by byte " + hex + " is cut short";

    return "not UTF-8 text: the character begun by byte " + hex + " is overlong, a surrogate or beyond U+10FFFF";
}
} // namespace

size_t findInvalidUtf8 (const void* data, size_t size) noexcept
{
    const auto* p = static_cast<const std::uint8_t*> (data);

    for (size_t i = 0; i < size;)
    {
        // The step is a whole character, so the offset returned is that of the lead byte even when
        // a later byte is the wrong one: 41 E2 82 gives 1.
        const size_t length = characterLength (p + i, size - i);

        if (length == 0)
            return i;

        i += length;
    }

    return size;
}

TextFromBytes textFromUtf8 (const void* data, size_t size)
{
    TextFromBytes result;
    const auto* p = static_cast<const std::uint8_t*> (data);

    if (p == nullptr || size == 0)
    {
        result.valid = true;
        return result;
    }

    size_t start = 0;
    if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        start = 3;

    // The search starts behind the mark, so start is added back to make the offset count from the
    // first byte of data; for valid text the sum is size.
    const size_t bad = start + findInvalidUtf8 (p + start, size - start);

    if (bad != size)
    {
        result.invalidOffset = bad;
        result.invalidLine = 1;
        for (size_t i = 0; i < bad; ++i)
            if (p[i] == '\n')
                ++result.invalidLine;
        result.error = describeBadByte (p + bad, size - bad);
        return result;
    }

    result.valid = true;
    result.text = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (p + start)),
                                juce::CharPointer_UTF8 (reinterpret_cast<const char*> (p + size)));
    return result;
}

TextFromBytes readUtf8TextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        TextFromBytes result;
        result.error = "cannot read the file";
        return result;
    }

    return textFromUtf8 (bytes.getData(), bytes.getSize());
}

juce::String textFromUtf8ReplacingInvalid (const void* data, size_t size)
{
    const auto* p = static_cast<const std::uint8_t*> (data);

    // Valid text is copied once, straight into the string (a copy made on the way doubled
    // what a long text took while it was read).
    size_t valid = 0;
    while (valid < size)
    {
        const size_t length = characterLength (p + valid, size - valid);
        if (length == 0)
            break;
        valid += length;
    }

    if (valid == size)
        return juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (p)),
                             juce::CharPointer_UTF8 (reinterpret_cast<const char*> (p + size)));

    std::string out;
    out.reserve (size);

    for (size_t i = 0; i < size;)
    {
        const size_t length = characterLength (p + i, size - i);

        if (length == 0)
        {
            out += "\xEF\xBF\xBD"; // U+FFFD
            // One byte on, not one character, so that reading resumes at the next possible lead:
            // E2 82 41 becomes two U+FFFD and an A.
            ++i;
        }
        else
        {
            out.append (reinterpret_cast<const char*> (p + i), length);
            i += length;
        }
    }

    return juce::String (juce::CharPointer_UTF8 (out.data()), juce::CharPointer_UTF8 (out.data() + out.size()));
}

juce::String shortenedText (const juce::String& text, int maximumCharacters)
{
    if (maximumCharacters < 1)
        return {};
    // Counted only up to the limit: the length of a text is a walk over all of it.
    auto end = text.getCharPointer();
    for (int kept = 0; kept < maximumCharacters - 1 && ! end.isEmpty(); ++kept)
        ++end;
    // With a limit of 5, end stands at the fifth character: abcde has nothing behind it and is
    // returned whole, while abcdefg becomes abcd and the ellipsis. Testing end first keeps end + 1
    // from stepping over the terminator.
    if (end.isEmpty() || (end + 1).isEmpty())
        return text;
    return juce::String (text.getCharPointer(), end) + juce::String::charToString (0x2026);
}

juce::String percentEncode (const juce::String& text)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    // Into a stream that grows geometrically: a string would be copied anew for each byte.
    juce::MemoryOutputStream result;
    result.preallocate (text.getNumBytesAsUTF8() + 1);
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        // char may be signed; without the cast a byte such as C3 would be negative, and so would
        // its index into hexDigits. As 195 it gives 12 and 3, hence %C3.
        const auto byte = static_cast<unsigned char> (*p);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
            || byte == '.' || byte == '_' || byte == '~')
        {
            result.writeByte (static_cast<char> (byte));
        }
        else
        {
            const char escaped[3] = { '%', hexDigits[byte >> 4], hexDigits[byte & 15] };
            result.write (escaped, sizeof (escaped));
        }
    }
    return result.toUTF8();
}
} // namespace prim
