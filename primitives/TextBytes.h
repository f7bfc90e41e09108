#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Bytes from outside the program (files, archives, server replies) become text only through
// these functions. The framework's own conversions trust what they are given: a lead byte
// without its continuation bytes makes them read past the end of the buffer, and a zero
// byte silently ends the text. These check every byte first.
namespace prim
{
// The offset of the first byte that is not part of well-formed UTF-8, or size when every
// byte is. Well-formed means: no stray continuation bytes, no sequence cut short, no
// overlong form, no surrogate, nothing above U+10FFFF, and no zero byte (a zero byte would
// end the framework's text early and lose the rest).
size_t findInvalidUtf8 (const void* data, size_t size) noexcept;

inline bool isValidUtf8 (const void* data, size_t size) noexcept { return findInvalidUtf8 (data, size) == size; }

// Text made from outside bytes, or where and why it could not be made.
struct TextFromBytes
{
    bool valid = false;
    juce::String text;          // the text (a leading UTF-8 byte-order mark removed); empty when not valid
    size_t invalidOffset = 0;   // when not valid: the offset of the first bad byte
    int invalidLine = 0;        // when not valid: its line, counting from 1 ("\n" ends a line)
    juce::String error;         // when not valid: e.g. "not UTF-8 text: byte 0xE9 cannot start a character"
};

// Strict reading: bytes that are not well-formed UTF-8 are refused, never guessed at.
TextFromBytes textFromUtf8 (const void* data, size_t size);

// The whole file through textFromUtf8; a file that cannot be read gives valid false, line 0
// and the error "cannot read the file".
TextFromBytes readUtf8TextFile (const juce::File& file);

// Percent-encodes every byte of the UTF-8 text except the unreserved characters (letters,
// digits, "-", ".", "_", "~"), so that the result adds no separator ("/", "?", "#", "&",
// "=" ...) to an address or a form it is put into. Linear in the text.
juce::String percentEncode (const juce::String& text);

// The text when it has at most maximumCharacters characters; otherwise its first
// maximumCharacters - 1 characters and an ellipsis ("\u2026"), so that a name taken from a
// file stays of a readable length in a row or a message. Walks at most maximumCharacters
// characters of the text.
juce::String shortenedText (const juce::String& text, int maximumCharacters);

// Lenient reading for stored fields that must keep loading: every byte that is not part of
// well-formed UTF-8 (and every zero byte) becomes U+FFFD; the rest is kept as it is.
juce::String textFromUtf8ReplacingInvalid (const void* data, size_t size);
} // namespace prim
