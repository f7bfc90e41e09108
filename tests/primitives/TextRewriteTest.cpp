#include "primitives/TextRewrite.h"

#include <gtest/gtest.h>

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

    bool write (const void* data, size_t bytes) override
    {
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
        prim::writeReplacing (out, row.text.toRawUTF8(), row.text.getNumBytesAsUTF8(), row.rule);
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
        prim::writeReplacing (out, text.toRawUTF8(), text.getNumBytesAsUTF8(), rule);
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
} // namespace primitives_text_rewrite_test
