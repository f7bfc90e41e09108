#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

// Texts rewritten in one pass: each character a table names is written as its replacement,
// and the runs between them are copied whole into a stream that grows geometrically. The
// framework's String::replace copies the rest of the text for each occurrence, and a String
// grown a piece at a time reallocates to the exact size on each append: both are quadratic in
// a text that comes from a file.
namespace prim
{
struct TextReplacements
{
    // What each ASCII character is written as; nullptr writes the character itself. Bytes
    // above 127 (the parts of UTF-8 sequences) are always written as they are.
    std::array<const char*, 128> of {};
    // A carriage return followed by a line feed is one line end, written as the line feed's
    // replacement (as "\n" where the line feed has none); the carriage return's own
    // replacement is then for a lone one.
    bool returnAndFeedAsOne = false;

    // (Only an ASCII character can be replaced: any other byte is part of a UTF-8 sequence,
    // and naming one replaces nothing rather than the ASCII character its low bits spell.)
    TextReplacements& set (char c, const char* replacement)
    {
        const auto code = static_cast<unsigned char> (c);
        if (code < of.size())
            of[code] = replacement;
        return *this;
    }
    TextReplacements& withReturnAndFeedAsOne()
    {
        returnAndFeedAsOne = true;
        return *this;
    }
};

// Writes the UTF-8 bytes to out with the replacements, in one pass over them; false, writing
// nothing more, at the first write the stream refuses.
[[nodiscard]] bool writeReplacing (juce::OutputStream& out, const char* utf8, size_t bytes, const TextReplacements& replacements);

// The text with the replacements, in one pass (the text itself when nothing is replaced).
juce::String replacing (const juce::String& text, const TextReplacements& replacements);

// Windows line ends, as the framework writes a text with them: each line feed that no
// carriage return precedes becomes "\r\n"; a "\r\n" and a lone "\r" are kept.
const TextReplacements& windowsLineEnds();
// Line feeds only: each "\r\n", and each lone "\r", becomes "\n".
const TextReplacements& unixLineEnds();

inline juce::String withWindowsLineEnds (const juce::String& text) { return replacing (text, windowsLineEnds()); }
inline juce::String withUnixLineEnds (const juce::String& text) { return replacing (text, unixLineEnds()); }
} // namespace prim
