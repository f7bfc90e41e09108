#include "primitives/TextLayout.h"

#include "primitives/GlyphFontBytes.h"

#include <gtest/gtest.h>

namespace
{
// One text font (style 0): every letter used here, '-', space and tab with an advance of
// 0.5 em, 'A' kerned by -0.1 em before 'V'; line height 1.2 em. At 72 points one em is one
// inch.
class TextLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string letters = "\t -AVabeklnow";
        GlyphFontBytes font;
        font.header (std::int32_t (letters.size()));
        for (const char c : letters)
        {
            if (c == 'A')
                font.squareGlyph (c, 0.5f, 0.5f, { { 'V', -0.1f } });
            else
                font.squareGlyph (c, 0.5f);
        }
        ASSERT_TRUE (fonts.addTypeface (0)->read (font.data(), font.size()));
    }

    TextLayout layout (const char* text, float maxWidth = 10.0f, std::int32_t justification = 0)
    {
        TextLayout result (fonts, 0, 72.0f, maxWidth, justification, ColourRGBA(), 0.5f);
        result.setText (juce::String::fromUTF8 (text));
        return result;
    }

    static juce::String wordText (const TextWord& word)
    {
        juce::String text;
        for (const TextCharacter& c : word.characters)
            text << juce::String::charToString (juce::juce_wchar (c.code));
        return text;
    }

    static std::vector<juce::String> wordsOf (const TextLayout& layout)
    {
        std::vector<juce::String> result;
        for (const TextWord& word : layout.words)
            result.push_back (wordText (word));
        return result;
    }

    FontSet fonts;
};
} // namespace

TEST_F (TextLayoutTest, TextSplitsIntoWords)
{
    const juce::String cjkComma = juce::String::charToString (juce::juce_wchar (65292));
    const juce::String cjkA = juce::String::charToString (juce::juce_wchar (0x4E00));
    const juce::String cjkB = juce::String::charToString (juce::juce_wchar (0x4E01));

    struct Case
    {
        juce::String text;
        std::vector<juce::String> words;
    };
    for (const Case& c : {
             Case { "a b", { "a", " ", "b" } },
             Case { "a  b", { "a", "  ", "b" } },
             Case { "well-known", { "well-", "known" } },
             Case { " a", { " ", "a" } },
             Case { "a\r\nb", { "a", "\n", "b" } },
             Case { "a\tb", { "a", "\t", "b" } },
             Case { "a\n", { "a", "\n" } },
             Case { cjkA + cjkB + cjkComma, { cjkA, cjkB + cjkComma } },
             Case { cjkComma + "a", { cjkComma, "a" } },
             Case { "", {} },
             Case { "\r", {} },
         })
        EXPECT_EQ (wordsOf (layout (c.text.toRawUTF8())), c.words) << c.text;

    EXPECT_EQ (layout ("a\nb").words[1].newlineIndex, 1);
}

TEST_F (TextLayoutTest, WordsAreMeasuredWithAdvancesAndKerning)
{
    TextLayout text = layout ("AV ab");
    text.breakLines();
    ASSERT_EQ (text.wordWidths.size(), 3);
    EXPECT_FLOAT_EQ (text.wordWidths[0], 0.9f);
    EXPECT_FLOAT_EQ (text.wordWidths[1], 0.5f);
    EXPECT_FLOAT_EQ (text.wordWidths[2], 1.0f);
    EXPECT_FLOAT_EQ (text.words[0].characters[1].position.x, 0.5f);
    EXPECT_FLOAT_EQ (text.words[0].characters[1].extent.x, 0.4f);
    EXPECT_FLOAT_EQ (text.words[0].characters[1].extent.y, 1.2f);

    // Kerning applies only between characters of the same style and size.
    TextWord word;
    TextCharacter a, v;
    a.code = 'A';
    v.code = 'V';
    v.size = 36.0f;
    word.characters.add (a);
    word.characters.add (v);
    float height = 0.0f;
    const Box2 box = layoutWord (word, fonts, height);
    EXPECT_FLOAT_EQ (box.width(), (0.5f * 12.0f + 0.5f * 36.0f) / 72.0f);
    EXPECT_FLOAT_EQ (height, 1.2f * 36.0f / 72.0f);
}

TEST_F (TextLayoutTest, LinesBreakAtTheMaximumWidth)
{
    // Words of 1 inch ("ab") and spaces of 0.5: the third "ab" would end at 4 > 3.5.
    TextLayout text = layout ("ab ab ab", 3.5f);
    text.breakLines();
    ASSERT_EQ (text.lineHeights.size(), 2);
    EXPECT_EQ (text.wordLine[4], 1);
    EXPECT_EQ (text.lineFirstWord[1], 4);
    EXPECT_FLOAT_EQ (text.lineWidths[0], 2.5f);
    EXPECT_FLOAT_EQ (text.totalHeight, 2.4f);

    const Vec2 size = text.align();
    EXPECT_FLOAT_EQ (size.x, 3.5f);
    EXPECT_FLOAT_EQ (size.y, 2.4f);
    // The first line sits one line height above the last.
    EXPECT_FLOAT_EQ (text.words[0].characters[0].position.y, 1.2f);
    EXPECT_FLOAT_EQ (text.words[4].characters[0].position.y, 0.0f);
    EXPECT_FLOAT_EQ (text.words[2].characters[1].position.x, 2.0f);

    // A word wider than the line stays at the start of its line; the next word wraps.
    TextLayout wide = layout ("wellknown a", 2.0f);
    wide.breakLines();
    ASSERT_EQ (wide.lineHeights.size(), 2);
    EXPECT_EQ (wide.wordLine[0], 0);
    EXPECT_EQ (wide.wordLine[2], 1);
}

TEST_F (TextLayoutTest, NewlinesTabsAndTrailingLines)
{
    TextLayout text = layout ("ab\nab\n");
    text.breakLines();
    ASSERT_EQ (text.lineHeights.size(), 3);
    EXPECT_EQ (text.lineFirstWord[1], 2);
    EXPECT_EQ (text.lineFirstWord[2], 4);
    EXPECT_EQ (text.lineLastWord[2], 3);
    EXPECT_FLOAT_EQ (text.totalHeight, 3.6f);

    // A tab advances to the next stop of 0.5: at x = 0.2 it is 0.3 wide.
    TextLayout tab (fonts, 0, 14.4f, 10.0f, 0, ColourRGBA(), 0.5f);   // one em = 0.2 inch
    tab.setText ("ab\tb");
    tab.breakLines();
    ASSERT_EQ (tab.wordWidths.size(), 3);
    EXPECT_FLOAT_EQ (tab.wordWidths[1], 0.3f);
    tab.setText ("a\tb");
    tab.breakLines();
    EXPECT_FLOAT_EQ (tab.wordWidths[1], 0.4f);
}

TEST_F (TextLayoutTest, JustificationShiftsLines)
{
    struct Case
    {
        std::int32_t justification;
        float x;
    };
    for (const Case& c : { Case { 0, 0.0f }, Case { 1, 1.5f }, Case { 2, 3.0f }, Case { 3, 0.0f } })
    {
        TextLayout text = layout ("ab", 4.0f, c.justification);
        text.breakLines();
        text.align();
        EXPECT_FLOAT_EQ (text.words[0].characters[0].position.x, c.x) << c.justification;
    }
}

TEST_F (TextLayoutTest, AddStringEmitsScaledGlyphOutlines)
{
    VectorPath path;
    addString (path, "ab", fonts, 36.0f, 0, 0, 0.0f, Vec2 (1.0f, 2.0f));
    // Two squares of 0.5 em at half an inch per em, side by side from (1, 2).
    EXPECT_EQ (path.instructionCount(), 10);
    EXPECT_FLOAT_EQ (path.bounds().left(), 1.0f);
    EXPECT_FLOAT_EQ (path.bounds().right(), 1.5f);
    EXPECT_FLOAT_EQ (path.bounds().bottom(), 2.0f);
    EXPECT_FLOAT_EQ (path.bounds().top(), 2.25f);

    // maxWidth 0 wraps at 10 inches: 21 words of one inch with spaces of half an inch make
    // three lines of seven (at 9 inches they would make four).
    juce::String longText;
    for (int i = 0; i < 20; ++i)
        longText << "ab ";
    longText << "ab";
    VectorPath wrapped;
    addString (wrapped, longText, fonts, 72.0f, 0, 0, 0.0f, Vec2());
    EXPECT_FLOAT_EQ (wrapped.bounds().top(), 2.0f * 1.2f + 0.5f);

    // Characters without a glyph draw nothing and take no space.
    VectorPath unknown;
    addString (unknown, "zaz", fonts, 72.0f, 0, 0, 0.0f, Vec2());
    EXPECT_EQ (unknown.instructionCount(), 5);
    EXPECT_FLOAT_EQ (unknown.bounds().left(), 0.0f);

    // No typeface at all: nothing is drawn.
    FontSet none;
    VectorPath empty;
    addString (empty, "ab", none, 12.0f, 256, 0, 0.0f, Vec2());
    EXPECT_EQ (empty.instructionCount(), 0);
}

TEST_F (TextLayoutTest, AddStringKeepsEachLaidOutTextOnce)
{
    // Laid out in place from the characters, as addString did before keeping texts.
    const auto direct = [this] (const char* text, float size, float maxWidth)
    {
        TextLayout laid (fonts, 0, size, maxWidth, 0, ColourRGBA(), 0.5f);
        laid.setText (text);
        laid.breakLines();
        laid.align();
        VectorPath path;
        laid.emitGlyphs (path, Vec2());
        return path;
    };
    const auto expectSame = [] (const VectorPath& actual, const VectorPath& expected, const char* what)
    {
        ASSERT_EQ (actual.instructionCount(), expected.instructionCount()) << what;
        for (int i = 0; i < actual.instructionCount(); ++i)
        {
            EXPECT_EQ (actual.instructionAt (i).kind, expected.instructionAt (i).kind) << what << " " << i;
            EXPECT_EQ (actual.instructionAt (i).end.x, expected.instructionAt (i).end.x) << what << " " << i;
            EXPECT_EQ (actual.instructionAt (i).end.y, expected.instructionAt (i).end.y) << what << " " << i;
        }
    };

    struct Case
    {
        const char* text;
        float size;
        float maxWidth;
    };
    for (const Case& c : { Case { "ab", 36.0f, 10.0f }, Case { "AV ab", 72.0f, 0.25f }, Case { "ab", 18.0f, 10.0f } })
    {
        for (int round = 0; round < 2; ++round)
        {
            VectorPath path;
            addString (path, c.text, fonts, c.size, 0, 0, c.maxWidth, Vec2());
            expectSame (path, direct (c.text, c.size, c.maxWidth), c.text);
        }
    }
    // One kept text per text and setting, not per call.
    EXPECT_EQ (fonts.laidOutTextCount(), 3u);

    // Appended to a path that has content, the text follows it unchanged.
    VectorPath both;
    addString (both, "ab", fonts, 36.0f, 0, 0, 0.0f, Vec2());
    addString (both, "ab", fonts, 36.0f, 0, 0, 0.0f, Vec2());
    EXPECT_EQ (both.instructionCount(), 20);
    EXPECT_EQ (both.contours().size(), 4u);

    // Placed away from the origin, a text is laid out in place and not kept.
    VectorPath placed;
    addString (placed, "ab", fonts, 20.0f, 0, 0, 0.0f, Vec2 (1.0f, 0.0f));
    EXPECT_EQ (fonts.laidOutTextCount(), 3u);

    // A new typeface can change any text: everything kept is forgotten.
    fonts.addTypeface (2);
    EXPECT_EQ (fonts.laidOutTextCount(), 0u);
}
