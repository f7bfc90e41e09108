#include "primitives/TextRewrite.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace primitives_text_rewrite_test
{
namespace
{
const prim::TextReplacements& markup()
{
    static const auto replacements = prim::TextReplacements().set ('&', "&amp;").set ('<', "&lt;").set ('>', "&gt;").set ('"', "&quot;");
    return replacements;
}

// Each line end as a visible pair, the carriage return and line feed of one apart.
const prim::TextReplacements& visibleBreaks()
{
    static const auto replacements = prim::TextReplacements().set ('\r', "\\r").set ('\n', "\\n");
    return replacements;
}

// Counts what is written to it, and keeps it.
struct CountingStream : juce::OutputStream
{
    juce::MemoryOutputStream kept;
    size_t writes = 0;
    // The writes taken before the stream refuses every later one (as a full disk does).
    size_t refuseAfter = SIZE_MAX;

    bool write (const void* data, size_t bytes) override
    {
        if (writes == refuseAfter)
            return false;
        ++writes;
        return kept.write (data, bytes);
    }
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return kept.getPosition(); }
};
} // namespace

TEST (TextRewrite, EachRuleRewritesItsCharactersAndKeepsTheRest)
{
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9"));
    struct Row
    {
        const char* what;
        const prim::TextReplacements& rule;
        juce::String text, expected;
    };
    const Row rows[] = {
        { "Windows: empty", prim::windowsLineEnds(), "", "" },
        { "Windows: lone CR", prim::windowsLineEnds(), "a\rb\r", "a\rb\r" },
        { "Windows: lone LF", prim::windowsLineEnds(), "\na\nb", "\r\na\r\nb" },
        { "Windows: CRLF kept", prim::windowsLineEnds(), "a\r\nb\r\n", "a\r\nb\r\n" },
        { "Windows: mixed", prim::windowsLineEnds(), "a\nb\r\nc\rd\n\n\r\r\n", "a\r\nb\r\nc\rd\r\n\r\n\r\r\n" },
        { "Windows: UTF-8 kept", prim::windowsLineEnds(), juce::CharPointer_UTF8 ("\xc3\xa9\n\xe2\x99\xaf"),
          juce::CharPointer_UTF8 ("\xc3\xa9\r\n\xe2\x99\xaf") },
        { "Unix: empty", prim::unixLineEnds(), "", "" },
        { "Unix: lone CR", prim::unixLineEnds(), "a\rb\r", "a\nb\n" },
        { "Unix: lone LF", prim::unixLineEnds(), "\na\nb", "\na\nb" },
        { "Unix: CRLF as one", prim::unixLineEnds(), "a\r\nb\r\n", "a\nb\n" },
        { "Unix: mixed", prim::unixLineEnds(), "a\nb\r\nc\rd\n\n\r\r\n", "a\nb\nc\nd\n\n\n\n" },
        { "markup", markup(), "a<b>&\"c\" " + accented,
          "a&lt;b&gt;&amp;&quot;c&quot; " + accented },
        { "markup: an escape escaped again", markup(), "&amp;", "&amp;amp;" },
        { "markup: nothing to replace", markup(), "plain\r\n", "plain\r\n" },
        { "visible breaks: each apart", visibleBreaks(), "a\r\nb\rc\n", "a\\r\\nb\\rc\\n" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (prim::replacing (row.text, row.rule), row.expected);
        juce::MemoryOutputStream out;
        EXPECT_TRUE (prim::writeReplacing (out, row.text.toRawUTF8(), row.text.getNumBytesAsUTF8(), row.rule));
        EXPECT_EQ (out.toUTF8(), row.expected);
    }
    EXPECT_EQ (prim::withWindowsLineEnds ("x\ny"), "x\r\ny");
    EXPECT_EQ (prim::withUnixLineEnds ("x\r\ny\r"), "x\ny\n");
}

// A text of N and of 8N line ends of every kind: what is written grows by 8 times, in as many
// pieces as there are line ends, each byte of the text looked at once.
TEST (TextRewrite, ALongTextIsWrittenInOnePass)
{
    const juce::String unit ("ab\r\ncd\ne\rf<");
    struct Count
    {
        size_t writes, bytes;
    };
    const auto countFor = [&unit] (const prim::TextReplacements& rule, int times, const juce::String& expectedUnit)
    {
        const auto text = juce::String::repeatedString (unit, times);
        CountingStream out;
        EXPECT_TRUE (prim::writeReplacing (out, text.toRawUTF8(), text.getNumBytesAsUTF8(), rule));
        EXPECT_EQ (out.kept.toUTF8(), juce::String::repeatedString (expectedUnit, times));
        EXPECT_EQ (prim::replacing (text, rule), juce::String::repeatedString (expectedUnit, times));
        return Count { out.writes, out.kept.getDataSize() };
    };
    constexpr int n = 20000;
    struct Row
    {
        const char* what;
        const prim::TextReplacements& rule;
        juce::String expectedUnit;
        size_t replacedPerUnit;
    };
    const Row rows[] = {
        { "Windows", prim::windowsLineEnds(), "ab\r\ncd\r\ne\rf<", 2 },
        { "Unix", prim::unixLineEnds(), "ab\ncd\ne\nf<", 2 },
        { "markup", markup(), "ab\r\ncd\ne\rf&lt;", 1 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto small = countFor (row.rule, n, row.expectedUnit);
        const auto large = countFor (row.rule, 8 * n, row.expectedUnit);
        // A run and a replacement for each replaced character, and the last run.
        EXPECT_EQ (small.writes, 2 * row.replacedPerUnit * n + 1);
        EXPECT_EQ (large.writes, 2 * row.replacedPerUnit * 8 * n + 1);
        EXPECT_EQ (large.bytes, 8 * small.bytes);
    }
}
// A stream that refuses a write is told so, and is asked for nothing after it, whichever write
// (a run, a replacement or the last run) it refuses.
TEST (TextRewrite, AWriteRefusedIsReported)
{
    const juce::String text ("a\nb\nc");
    const auto expected = juce::String ("a\r\nb\r\nc");
    for (size_t taken = 0; taken < 5; ++taken)
    {
        SCOPED_TRACE (taken);
        CountingStream out;
        out.refuseAfter = taken;
        EXPECT_FALSE (prim::writeReplacing (out, text.toRawUTF8(), text.getNumBytesAsUTF8(), prim::windowsLineEnds()));
        EXPECT_EQ (out.writes, taken);
        EXPECT_TRUE (expected.startsWith (out.kept.toUTF8()));
    }
    CountingStream whole;
    whole.refuseAfter = 5;
    EXPECT_TRUE (prim::writeReplacing (whole, text.toRawUTF8(), text.getNumBytesAsUTF8(), prim::windowsLineEnds()));
    EXPECT_EQ (whole.kept.toUTF8(), expected);
}

// A byte past ASCII names no character to replace: it replaces nothing, not the ASCII
// character its low bits spell.
TEST (TextRewrite, AByteBeyondAsciiReplacesNothing)
{
    const auto rule = prim::TextReplacements().set (static_cast<char> (0xC3), "x");
    const juce::String text (juce::CharPointer_UTF8 ("C\xc3\xa9" "C"));
    EXPECT_EQ (prim::replacing (text, rule), text);
}

} // namespace primitives_text_rewrite_test
