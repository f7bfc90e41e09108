/*
 * Checks the passage from raw bytes to text and the cutting of long text. One table of good and
 * bad byte sequences runs through findInvalidUtf8, isValidUtf8 and textFromUtf8, which must agree
 * on it. Further tests cover the byte order mark, the variant that replaces bad bytes instead of
 * refusing them, reading from a file, and shortening by characters.
 */
#include "primitives/TextBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace primitives_text_bytes_test
{

namespace
{
struct Case
{
    const char* what;
    std::string bytes;
    // Offset of the byte that begins the bad character, not of the byte where decoding gives up.
    size_t invalidAt;   // npos: valid
    int line;
    const char* error;
};

// No row can fail at this offset, so it can mark the good ones; the test replaces it with the
// size, which findInvalidUtf8 returns when it finds nothing wrong.
const size_t valid = std::string::npos;

// The rows with a well-formed pattern but a forbidden value sit at the limits: E0 80 AF spells the
// slash in three bytes, ED A0 80 is U+D800, the first surrogate, and F4 90 80 80 is U+110000, one
// past the last code point. The zero byte row passes its length, as the string would otherwise end
// at the zero.
const Case cases[] = {
    { "ASCII", "C major\nG7", valid, 0, "" },
    { "two, three and four bytes", "\xC3\xA9 \xE2\x99\xAF \xF0\x9D\x84\x9E", valid, 0, "" },
    { "lone lead byte at the end", "ab\xE9", 2, 1, "not UTF-8 text: the character begun by byte 0xE9 is cut short" },
    { "lead byte before ASCII", "a\n\xE9z\n", 2, 2, "not UTF-8 text: the character begun by byte 0xE9 is cut short" },
    { "four-byte lead cut short", "\xF0\x9D\x84", 0, 1, "not UTF-8 text: the character begun by byte 0xF0 is cut short" },
    { "stray continuation byte", "x\n\n\x80", 3, 3, "not UTF-8 text: byte 0x80 continues no character" },
    { "overlong slash", "\xC0\xAF", 0, 1, "not UTF-8 text: byte 0xC0 cannot stand in UTF-8" },
    { "overlong three bytes", "\xE0\x80\xAF", 0, 1, "not UTF-8 text: the character begun by byte 0xE0 is overlong, a surrogate or beyond U+10FFFF" },
    { "surrogate", "\xED\xA0\x80", 0, 1, "not UTF-8 text: the character begun by byte 0xED is overlong, a surrogate or beyond U+10FFFF" },
    { "beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 1, "not UTF-8 text: the character begun by byte 0xF4 is overlong, a surrogate or beyond U+10FFFF" },
    { "byte never used", "ok\xFF", 2, 1, "not UTF-8 text: byte 0xFF cannot stand in UTF-8" },
    { "zero byte", std::string ("a\0b", 3), 1, 1, "not UTF-8 text: a zero byte" },
};
} // namespace

TEST (TextBytes, OnlyWellFormedUtf8BecomesText)
{
    for (const Case& c : cases)
    {
        const bool isValid = c.invalidAt == valid;
        EXPECT_EQ (prim::findInvalidUtf8 (c.bytes.data(), c.bytes.size()), isValid ? c.bytes.size() : c.invalidAt) << c.what;
        EXPECT_EQ (prim::isValidUtf8 (c.bytes.data(), c.bytes.size()), isValid) << c.what;

        const prim::TextFromBytes text = prim::textFromUtf8 (c.bytes.data(), c.bytes.size());
        // A wrong verdict ends the test here, since the branch below would then check fields that
        // belong to the other outcome.
        ASSERT_EQ (text.valid, isValid) << c.what;
        if (isValid)
        {
            EXPECT_EQ (std::string (text.text.toRawUTF8()), c.bytes) << c.what;
        }
        else
        {
            // A refusal yields no partial text: "ab\xE9" does not come back as "ab".
            EXPECT_TRUE (text.text.isEmpty()) << c.what;
            EXPECT_EQ (text.invalidOffset, c.invalidAt) << c.what;
            EXPECT_EQ (text.invalidLine, c.line) << c.what;
            EXPECT_EQ (text.error, juce::String (c.error)) << c.what;
        }
    }
}

TEST (TextBytes, ByteOrderMarkIsDroppedAndEmptyIsText)
{
    // The last hex escape ends at the k only because k is no hex digit; a text beginning with a to
    // f would be read as part of the escape.
    const std::string marked = "\xEF\xBB\xBFkey: C";
    const auto text = prim::textFromUtf8 (marked.data(), marked.size());
    ASSERT_TRUE (text.valid);
    EXPECT_EQ (text.text, "key: C");

    // A null pointer with length 0 counts as valid empty text, not as an error.
    const auto empty = prim::textFromUtf8 (nullptr, 0);
    EXPECT_TRUE (empty.valid);
    EXPECT_TRUE (empty.text.isEmpty());
}

TEST (TextBytes, ReplacingKeepsEveryGoodCharacter)
{
    // The zero byte needs an explicit length, or the literal would add nothing. The nine bytes
    // become eight characters, as only the e-acute takes two bytes for one.
    const std::string bytes = std::string ("a\xE9z\xC3\xA9", 5) + std::string ("\0", 1) + "\xF0\x9D\x84";
    const juce::String text = prim::textFromUtf8ReplacingInvalid (bytes.data(), bytes.size());
    // a, U+FFFD, z, e-acute, U+FFFD for the zero byte, one U+FFFD per byte of the cut sequence.
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("a\xEF\xBF\xBDz\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")));
}

TEST (TextBytes, FilesAreReadThroughTheSameCheck)
{
    const juce::TemporaryFile temp (".txt");
    ASSERT_TRUE (temp.getFile().replaceWithData ("one\ntwo \xE9", 9));
    const auto bad = prim::readUtf8TextFile (temp.getFile());
    EXPECT_FALSE (bad.valid);
    EXPECT_EQ (bad.invalidLine, 2);

    const auto missing = prim::readUtf8TextFile (juce::File ("/nonexistent/text.txt"));
    EXPECT_FALSE (missing.valid);
    EXPECT_EQ (missing.invalidLine, 0);
    EXPECT_EQ (missing.error, "cannot read the file");
}

TEST (TextBytes, ShortenedTextKeepsAReadableLength)
{
    const juce::String ellipsis = juce::String::charToString (0x2026);
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"));
    struct Row
    {
        juce::String text;
        int maximum;
        juce::String expected;
    };
    // The maximum includes the ellipsis: "abcdef" at 5 keeps four characters and adds it, and at 1
    // nothing but the ellipsis is left. At 0 even that has no room.
    const Row rows[] = {
        { "", 5, "" },
        { "abcde", 5, "abcde" },
        { "abcdef", 5, "abcd" + ellipsis },
        { "ab", 1, ellipsis },
        { "a", 1, "a" },
        { "abc", 0, "" },
        // Characters are counted, not bytes.
        { accented, 4, accented },
        { accented, 3, accented.substring (0, 2) + ellipsis },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.text + " / " + juce::String (row.maximum));
        EXPECT_EQ (prim::shortenedText (row.text, row.maximum), row.expected);
    }
}

} // namespace primitives_text_bytes_test
