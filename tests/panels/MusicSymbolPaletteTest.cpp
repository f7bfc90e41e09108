/*
 * Tests the symbol palette from its table through its layout to the picture on each button, then
 * the page setup helpers that recognise and describe paper sizes. A palette gets its symbols first
 * and its size second, after which the button bounds can be read. A single button goes through
 * setSymbol, which picks a font and character, and then buildImage, which turns them into a
 * drawable or logs a missing glyph. The paper tests need no GUI and share nothing with the palette
 * tests.
 */
#include "layout/FontSource.h"
#include "panels/MusicSymbolPalette.h"
#include "panels/PageSetupControls.h"
#include "support/ShippedTextFonts.h"

#include <gtest/gtest.h>

namespace panels_music_symbol_palette_test
{

namespace
{
struct PaletteFramework : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

// The count must not exceed the table's 21 entries, or the end iterator would run past the table.
std::vector<int> firstSymbols (int count)
{
    const auto& table = getMusicSymbolTable();
    return { table.begin(), table.begin() + count };
}

// Collects the log lines written while it lives.
struct CapturedLog : juce::Logger
{
    // JUCE does not take ownership of the logger, so the destructor has to unhook it before the
    // object goes away. It resets to no logger rather than to the previous one, so two of these
    // should not be nested.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};
} // namespace

TEST (MusicSymbolTable, HoldsTheTwentyOneSymbolsInOrder)
{
    // The order is not numeric: 0xe262 comes before 0xe261, so sorting the table would fail here.
    const std::vector<int> expected { 0xe1d2, 0xe1d3, 0xe1d5, 0xe1d7, 0xe1d9, 0xe4e4, 0xe4e5, 0xe4e6, 0xe4e7, 0xe260, 0xe262,
                                      0xe261, 0xe263, 0xe264, 0xf801, 0xf802, 0xf803, 0xf804, 0xf805, 0xf806, 0xf807 };
    EXPECT_EQ (getMusicSymbolTable(), expected);
}

TEST_F (PaletteFramework, GeometryOfTheGrid)
{
    struct Case
    {
        int symbols, columns, cell;
        bool more;
        int width, height;
        // Runs in parallel with buttonIndices: entry i holds the bounds of the button whose number
        // is buttonIndices[i], so both lists need the same length.
        std::vector<juce::Rectangle<int>> buttons; // expected bounds of the listed buttons (first ones)
        std::vector<int> buttonIndices;
    };
    // The expected heights are 28 per row plus 44, with or without the More button: three rows
    // give 84 + 44 = 128, one row gives 72. The preferred size counts 28-pixel cells even when the
    // cell is 32, which is why the last case still expects 168 × 72.
    const Case cases[] = {
        // 21 in 7: three full rows.
        { 21, 7, 28, true, 196, 128, { { 0, 0, 28, 28 }, { 168, 0, 28, 28 }, { 0, 28, 28, 28 }, { 168, 56, 28, 28 } }, { 0, 6, 7, 20 } },
        // 6 in 6: one row.
        { 6, 6, 28, false, 168, 72, { { 0, 0, 28, 28 }, { 140, 0, 28, 28 } }, { 0, 5 } },
        // 8 in 7: the lone second-row button centred.
        { 8, 7, 28, true, 196, 100, { { 0, 0, 28, 28 }, { 84, 28, 28, 28 } }, { 0, 7 } },
        // 6 in 6 with 32-pixel cells (the notation panel's): one row of 192.
        { 6, 6, 32, false, 168, 72, { { 0, 0, 32, 32 }, { 160, 0, 32, 32 } }, { 0, 5 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.symbols) + " in " + juce::String (c.columns));
        MusicSymbolsPalette palette (c.columns, c.cell, c.more, &shippedTextFonts());
        palette.setSymbols (firstSymbols (c.symbols));
        EXPECT_EQ (palette.getPreferredWidth(), c.width);
        EXPECT_EQ (palette.getPreferredHeight(), c.height);
        // The width comes from the real cell size, not from getPreferredWidth: with 32-pixel cells
        // the row needs 6 × 32 = 192, but the preferred width is 168. Setting the size lays out
        // the buttons at once, so the bounds below are current.
        palette.setSize (c.columns * c.cell, palette.getPreferredHeight());
        for (size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ (palette.getSymbolButton (c.buttonIndices[i]).getBounds(), c.buttons[i]) << "button " << c.buttonIndices[i];
        EXPECT_EQ (palette.getMoreButton() != nullptr, c.more);
    }
}

TEST_F (PaletteFramework, MoreIsVisibleBelowTheGridButNeverEnabled)
{
    MusicSymbolsPalette palette (7, 28, true, &shippedTextFonts());
    palette.setSymbols (getMusicSymbolTable());
    palette.setSize (palette.getPreferredWidth(), palette.getPreferredHeight());
    auto* more = palette.getMoreButton();
    ASSERT_NE (more, nullptr);
    EXPECT_EQ (more->getButtonText(), "More...");
    EXPECT_TRUE (more->isVisible());
    EXPECT_FALSE (more->isEnabled());
    EXPECT_EQ (more->getTooltip(), "Select from more musical symbols.");
    EXPECT_EQ (more->getHeight(), 28);
    // In the 32-pixel row under the grid and the 8-pixel gap, centred.
    EXPECT_EQ (more->getBounds().getCentre().y, 84 + 8 + 16);
    // Half of the 196-pixel width is 98; the tolerance of one pixel allows for a button width that
    // cannot be centred exactly in whole pixels.
    EXPECT_NEAR (more->getBounds().getCentreX(), 98, 1);
}

TEST_F (PaletteFramework, ButtonsMapCodePointsToFontsAndCharacters)
{
    struct Case
    {
        int codePoint, code, fontIndex;
    };
    // Codes 0xf801 to 0xf807 stand for the digits '1' to '7' in font 3, so 0xf803 becomes '3'.
    // Other codes keep their value and use font 2, including 0xf808, the first one past the
    // digits.
    const Case cases[] = {
        { 0xe1d2, 0xe1d2, 2 }, { 0xe264, 0xe264, 2 }, { 0xf801, '1', 3 }, { 0xf803, '3', 3 }, { 0xf807, '7', 3 }, { 0xf808, 0xf808, 2 },
    };
    for (const auto& c : cases)
    {
        MusicSymbolButton button;
        // Until setSymbol is called there is no font, which is reported as -1.
        EXPECT_EQ (button.getFontIndex(), -1);
        button.setSymbol (c.codePoint);
        EXPECT_EQ (button.getCode(), c.code) << std::hex << c.codePoint;
        EXPECT_EQ (button.getFontIndex(), c.fontIndex) << std::hex << c.codePoint;
    }
    // 0xe53d is the last code with the larger half size; 0xe53e already falls back to 0.2.
    EXPECT_EQ (MusicSymbolButton::halfSizeFor (0xe520), 0.45f);
    EXPECT_EQ (MusicSymbolButton::halfSizeFor (0xe53d), 0.45f);
    EXPECT_EQ (MusicSymbolButton::halfSizeFor (0xe53e), 0.2f);
    EXPECT_EQ (MusicSymbolButton::halfSizeFor (0xe1d2), 0.2f);
}

TEST_F (PaletteFramework, ScaleDegreeThreeIsDrawnFromTheCustomFontsThree)
{
    const auto& fonts = shippedTextFonts();
    ASSERT_TRUE (fonts.fontsLoaded());
    MusicSymbolButton button;
    button.setSymbol (0xf803);
    button.buildImage (&fonts);
    const auto* image = button.getSymbolImage();
    ASSERT_NE (image, nullptr);

    // The outline is the custom font's "3".
    const auto& font = fonts.getTextFont (3);
    // Outlines are looked up by glyph number, not by character, so the font first has to translate
    // "3" into its own glyph number.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions ("3", glyphs, offsets);
    ASSERT_FALSE (glyphs.isEmpty());
    juce::Path three;
    font.getTypefacePtr()->getOutlineForGlyph (glyphs[0], three);
    // Equal bounds mean that the button keeps the outline in the typeface's own coordinates,
    // without scaling or moving it.
    EXPECT_EQ (image->getGlyph().getPath().getBounds(), three.getBounds());
    EXPECT_EQ (image->getGlyph().getFill().colour, juce::Colours::white);

    // The frame: a 0.4 square around the outline's centre, invisible.
    const auto frame = image->getFrame().getRectangle();
    const auto centre = three.getBounds().getCentre();
    EXPECT_FLOAT_EQ (frame.topLeft.x, centre.x - 0.2f);
    EXPECT_FLOAT_EQ (frame.topLeft.y, centre.y - 0.2f);
    EXPECT_FLOAT_EQ (frame.topRight.x, centre.x + 0.2f);
    EXPECT_FLOAT_EQ (frame.bottomLeft.y, centre.y + 0.2f);
    EXPECT_EQ (image->getFrame().getFill().colour, juce::Colours::transparentBlack);
    // Child 0 is the rearmost in JUCE, so the frame lies behind the glyph.
    EXPECT_EQ (image->getIndexOfChildComponent (&image->getFrame()), 0);
    EXPECT_NE (button.getNormalImage(), nullptr);
}

TEST_F (PaletteFramework, EveryTableSymbolHasAGlyphInTheShippedFonts)
{
    // Has to exist before the palette, so that anything logged while the symbols are set is
    // caught.
    CapturedLog log;
    MusicSymbolsPalette palette (7, 28, true, &shippedTextFonts());
    palette.setSymbols (getMusicSymbolTable());
    for (int i = 0; i < palette.getNumSymbols(); ++i)
        EXPECT_NE (palette.getSymbolButton (i).getSymbolImage(), nullptr) << i;
    EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
}

TEST_F (PaletteFramework, ACodePointTheFontLacksGivesAnEmptyImageAndALogLine)
{
    struct Case
    {
        int codePoint;
        const TextResources* fonts;
        const char* expectedLine;
    };
    // The second case uses a code that the shipped font does have, so its failure comes from the
    // null font set alone. Both cases must take the same path: no image, one log line, no crash.
    const Case cases[] = {
        // A CJK character: the music font holds none.
        { 0x4e00, &shippedTextFonts(), "Music symbol palette: font 2 has no glyph for U+4E00" },
        { 0xe1d2, nullptr, "Music symbol palette: font 2 has no glyph for U+E1D2" },
    };
    for (const auto& c : cases)
    {
        // A fresh log for each case starts empty, so the comparison below also proves that exactly
        // one line was written.
        CapturedLog log;
        MusicSymbolButton button;
        button.setSymbol (c.codePoint);
        button.buildImage (c.fonts);
        EXPECT_EQ (button.getSymbolImage(), nullptr);
        EXPECT_EQ (button.getNormalImage(), nullptr);
        EXPECT_EQ (log.lines, juce::StringArray (c.expectedLine));
    }
}

//==============================================================================
TEST (PaperRecognition, SizesOfTheTableInBothOrientations)
{
    struct Case
    {
        float width, height;
        int paperId;
        bool landscape;
    };
    // A size has to match the table closely: 11.01 instead of 11 gives id 0. Orientation is
    // reported even for unknown paper, so 30 × 20 is landscape with id 0. It behaves as "not
    // (width <= height)": the square 10 × 10 is not landscape, but a NaN width is, because every
    // ordered comparison with NaN is false.
    const Case cases[] = {
        { 8.5f, 11.0f, 1, false }, { 11.0f, 8.5f, 1, true },    { 8.5f, 14.0f, 2, false }, { 14.0f, 8.5f, 2, true },
        { 11.0f, 17.0f, 3, false }, { 17.0f, 11.0f, 3, true },  { 21.0f, 29.7f, 4, false }, { 29.7f, 21.0f, 4, true },
        { 8.5f, 11.01f, 0, false }, { 10.0f, 10.0f, 0, false }, { 0.0f, 0.0f, 0, false },   { 30.0f, 20.0f, 0, true },
        { std::nanf (""), 11.0f, 0, true },
    };
    for (const auto& c : cases)
    {
        const auto found = recognisePaper (c.width, c.height);
        EXPECT_EQ (found.paperId, c.paperId) << c.width << " x " << c.height;
        EXPECT_EQ (found.landscape, c.landscape) << c.width << " x " << c.height;
    }
}

TEST (PaperRecognition, SizeLabelTexts)
{
    struct Case
    {
        float width, height;
        int unit;
        const char* text;
    };
    // Unit 1 gives cm, while 0 and the unlisted 7 both give inches. Numbers keep six significant
    // digits and drop trailing zeros, so 8.123456 becomes 8.12346 and 11.0 becomes 11.
    const Case cases[] = {
        { 8.5f, 11.0f, 0, "8.5x11 inches" }, { 11.0f, 8.5f, 0, "11x8.5 inches" }, { 21.0f, 29.7f, 1, "21x29.7 cm" },
        { 17.0f, 11.0f, 7, "17x11 inches" }, { 8.123456f, 10.0f, 0, "8.12346x10 inches" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describePageSize (c.width, c.height, c.unit), c.text);
}

} // namespace panels_music_symbol_palette_test
