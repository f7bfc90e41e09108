/*
 * Scans UTF-8 text for ASCII characters that have an entry in a replacement table. findReplaced
 * locates the next one, writeReplacing alternates between copying the run before it and writing
 * its replacement, and replacing does this for strings after a first scan that shows whether there
 * is work at all. The two line-end tables are built on first use and shared by later callers.
 */
#include "primitives/TextRewrite.h"

#include <cstring>

namespace prim
{
namespace
{
// Where the next character to replace starts (end when there is none), and its replacement
// and length in bytes (two for a carriage return and line feed taken as one).
const char* findReplaced (const char* p, const char* end, const TextReplacements& replacements, const char*& replacement,
                          size_t& length)
{
    for (; p < end; ++p)
    {
        // char may be signed, so without the cast a byte of a multi-byte sequence would be
        // negative, pass the test below and index before the table.
        const auto c = static_cast<unsigned char> (*p);
        if (c >= 128)
            continue;
        if (c == '\r' && replacements.returnAndFeedAsOne && end - p >= 2 && p[1] == '\n')
        {
            replacement = replacements.of['\n'] != nullptr ? replacements.of['\n'] : "\n";
            length = 2;
            return p;
        }
        if (replacements.of[c] != nullptr)
        {
            replacement = replacements.of[c];
            length = 1;
            return p;
        }
    }
    return end;
}
} // namespace

bool writeReplacing (juce::OutputStream& out, const char* utf8, size_t bytes, const TextReplacements& replacements)
{
    const char* const end = utf8 + bytes;
    const char* run = utf8;
    const char* replacement = nullptr;
    size_t length = 0;
    for (const char* p = findReplaced (run, end, replacements, replacement, length); p < end;
         p = findReplaced (run, end, replacements, replacement, length))
    {
        if (! out.write (run, static_cast<size_t> (p - run)) || ! out.write (replacement, std::strlen (replacement)))
            return false;
        // Stepping over length bytes keeps the line feed of a pair from being found again on its
        // own.
        run = p + length;
    }
    return out.write (run, static_cast<size_t> (end - run));
}

juce::String replacing (const juce::String& text, const TextReplacements& replacements)
{
    const char* const utf8 = text.toRawUTF8();
    const size_t bytes = text.getNumBytesAsUTF8();
    const char* replacement = nullptr;
    size_t length = 0;
    if (findReplaced (utf8, utf8 + bytes, replacements, replacement, length) == utf8 + bytes)
        return text;
    juce::MemoryOutputStream result;
    // Leaves room for replacements longer than what they replace: 800 bytes of text reserve 916.
    result.preallocate (bytes + bytes / 8 + 16);
    // (A stream in memory refuses a write only when memory runs out.)
    if (! writeReplacing (result, utf8, bytes, replacements))
        return {};
    return result.toUTF8();
}

const TextReplacements& windowsLineEnds()
{
    // The pair has to count as one here: taken singly, the feed of an existing "\r\n" would itself
    // become "\r\n" and leave "\r\r\n".
    static const auto replacements = TextReplacements().set ('\n', "\r\n").withReturnAndFeedAsOne();
    return replacements;
}

const TextReplacements& unixLineEnds()
{
    static const auto replacements = TextReplacements().set ('\r', "\n").withReturnAndFeedAsOne();
    return replacements;
}
} // namespace prim
