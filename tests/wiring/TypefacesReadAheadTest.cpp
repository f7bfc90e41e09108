// The typefaces of the window's first page that the start-up makes and fills on the text
// fonts' thread: the look-and-feel hands the framework's typeface cache those very objects,
// and each is the typeface the framework itself makes for the font (same face, metrics,
// advances and outlines); fonts of other styles keep the framework's own.
#include "app/Globals.h"
#include "app/main/ApplicationWiring.h"
#include "app/ui/Panels.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace typefacesreadaheadtest
{
// The look-and-feel as the application's default for the scope, and the framework's own after.
struct DefaultLookAndFeel
{
    DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    ApplicationLookAndFeel lookAndFeel;
};

// Text with every printable ASCII character, and a few outside it.
juce::String sampleText()
{
    juce::String text;
    for (juce::juce_wchar c = 32; c < 127; ++c)
        text += juce::String::charToString (c);
    return text + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x80\x99\xe2\x99\xaf"));
}

// The typeface given and the one the framework makes for the font answer alike.
void expectLikeTheFrameworksOwn (juce::Typeface& typeface, const juce::Font& font)
{
    const auto own = juce::Font::getDefaultTypefaceForFont (font);
    ASSERT_NE (own, nullptr);
    EXPECT_EQ (typeface.getName(), own->getName());
    EXPECT_EQ (typeface.getStyle(), own->getStyle());
    EXPECT_EQ (typeface.getAscent(), own->getAscent());
    EXPECT_EQ (typeface.getDescent(), own->getDescent());
    EXPECT_EQ (typeface.getHeightToPointsFactor(), own->getHeightToPointsFactor());
    const auto text = sampleText();
    EXPECT_EQ (typeface.getStringWidth (text), own->getStringWidth (text));
    juce::Array<int> glyphs, ownGlyphs;
    juce::Array<float> offsets, ownOffsets;
    typeface.getGlyphPositions (text, glyphs, offsets);
    own->getGlyphPositions (text, ownGlyphs, ownOffsets);
    EXPECT_EQ (glyphs, ownGlyphs);
    EXPECT_EQ (offsets, ownOffsets);
    for (int i = 0; i < glyphs.size(); ++i)
    {
        juce::Path outline, ownOutline;
        typeface.getOutlineForGlyph (glyphs[i], outline);
        own->getOutlineForGlyph (ownGlyphs[i], ownOutline);
        EXPECT_EQ (outline.toString(), ownOutline.toString()) << "glyph " << glyphs[i];
    }
}

TEST (TypefacesReadAhead, TheFirstPagesFontsGetTheTypefacesMadeAheadAsTheFrameworkMakesThem)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";

    startReadingTextFonts (getResourcesFolder());
    juce::ScopedJuceInitialiser_GUI gui;
    DefaultLookAndFeel lookAndFeel;
    // What an earlier test of this process left in the framework's cache goes.
    juce::Typeface::clearTypefaceCache();

    // The plain and the regular default font, and the slanted one of the welcome page's heading.
    for (const auto& font : { juce::Font(), juce::Font (16.0f), slantedFont (28.0f) })
    {
        SCOPED_TRACE ((font.getTypefaceName() + " " + font.getTypefaceStyle()).toStdString());
        const auto ahead = typefaceReadAhead (font);
        ASSERT_NE (ahead, nullptr);
        EXPECT_EQ (font.getTypefacePtr(), ahead);
        expectLikeTheFrameworksOwn (*ahead, font);
    }
    // Where the framework makes the same face for the plain and the regular font, one
    // typeface serves both.
    const auto plain = juce::Font::getDefaultTypefaceForFont (juce::Font());
    const auto regular = juce::Font::getDefaultTypefaceForFont (juce::Font (16.0f));
    if (plain->getName() == regular->getName() && plain->getStyle() == regular->getStyle())
    {
        EXPECT_EQ (typefaceReadAhead (juce::Font()), typefaceReadAhead (juce::Font (16.0f)));
    }

    // No other style is made ahead: the framework makes its own.
    const juce::Font bold (16.0f, juce::Font::bold);
    EXPECT_EQ (typefaceReadAhead (bold), nullptr);
    ASSERT_NE (bold.getTypefacePtr(), nullptr);
    expectLikeTheFrameworksOwn (*bold.getTypefacePtr(), bold);
}
} // namespace typefacesreadaheadtest
