#include "layout/FontSource.h"
#include "primitives/FatalError.h"

#include <gtest/gtest.h>

namespace
{
const juce::File shipped (VELTRANA_RESOURCES_DIR);

// A Resources folder holding the shipped text fonts and link icons, with one file replaced
// by the given bytes or (for empty bytes) left out.
struct ResourceCopy
{
    juce::TemporaryFile folderFile;
    juce::File folder;

    ResourceCopy (const juce::String& changedName, const juce::String& replacement)
        : folder (folderFile.getFile())
    {
        folder.createDirectory();
        for (const char* name : { textResourceFiles::regularFont, textResourceFiles::italicFont,
                                  textResourceFiles::musicTextFont, textResourceFiles::audioLinkIcon,
                                  textResourceFiles::videoLinkIcon })
        {
            const auto target = folder.getChildFile (name);
            if (changedName != name)
                shipped.getChildFile (name).copyFileTo (target);
            else if (replacement.isNotEmpty())
                target.replaceWithText (replacement);
        }
    }
    ~ResourceCopy() { folder.deleteRecursively(); }
};
} // namespace

TEST (TextResourceSet, LoadsTheShippedFontsIntoTheirSlots)
{
    TextResourceSet set;
    ASSERT_TRUE (set.loadFonts (shipped).wasOk());
    ASSERT_TRUE (set.loadLinkIcons (shipped).wasOk());
    EXPECT_TRUE (set.fontsLoaded());

    EXPECT_EQ (set.getTextFont (TextResources::regularFont).getTypefaceName(), "Gentium Plus");
    EXPECT_EQ (set.getTextFont (TextResources::italicFont).getTypefaceName(), "Gentium Plus");
    EXPECT_EQ (set.getTextFont (TextResources::italicFont).getTypefacePtr()->getStyle(), "Italic");
    EXPECT_EQ (set.getTextFont (TextResources::regularFont).getTypefacePtr()->getStyle(), "Regular");
    // The music text font carries a name of our own and the text font's line metrics.
    EXPECT_EQ (set.getTextFont (TextResources::musicTextFont).getTypefaceName(), "Velmark");
    EXPECT_NEAR (set.getTextFont (TextResources::musicTextFont).getTypefacePtr()->getAscent(),
                 set.getTextFont (TextResources::regularFont).getTypefacePtr()->getAscent(), 0.002f);
    EXPECT_EQ (set.getTextFont (TextResources::scaleDegreeFont).getTypefaceName(), "Custom Notation Symbols");

    // A slot outside 0 to 3 reads slot 0.
    for (int slot : { -1, 4, 1000 })
        EXPECT_EQ (&set.getTextFont (slot), &set.getTextFont (TextResources::regularFont)) << slot;

    EXPECT_EQ (set.getAudioLinkIcon().getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_EQ (set.getVideoLinkIcon().getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    EXPECT_FALSE (set.getAudioLinkIcon().getPixelAt (2, 2).getAlpha() > 0);   // a transparent ground
    EXPECT_GT (set.getAudioLinkIcon().getPixelAt (8, 20).getAlpha(), 200);    // the speaker's body
    EXPECT_GT (set.getVideoLinkIcon().getPixelAt (14, 20).getAlpha(), 200);   // the camera's body
}

TEST (TextResourceSet, ScaleDegreesAreSmallerDigitsWithACaretAbove)
{
    TextResourceSet set;
    ASSERT_TRUE (set.loadFonts (shipped).wasOk());
    const auto& regular = set.getTextFont (TextResources::regularFont);
    auto* regularFace = regular.getTypefacePtr().get();
    auto* degrees = set.getTextFont (TextResources::scaleDegreeFont).getTypefacePtr().get();
    const juce::String caret = juce::String::charToString (juce::juce_wchar (0x02c6));

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    regular.getGlyphPositions (caret, glyphs, offsets);
    juce::Path caretOutline;
    regularFace->getOutlineForGlyph (glyphs[0], caretOutline);
    const float caretWidth = regularFace->getStringWidth (caret);

    for (char digit = '1'; digit <= '7'; ++digit)
    {
        const juce::String text = juce::String::charToString (digit);
        EXPECT_NEAR (degrees->getStringWidth (text), juce::jmax (caretWidth, regularFace->getStringWidth (text)) * 0.8f, 1e-5f)
            << digit;

        juce::Path plain, degree;
        glyphs.clear();
        offsets.clear();
        regular.getGlyphPositions (text, glyphs, offsets);
        regularFace->getOutlineForGlyph (glyphs[0], plain);
        ASSERT_TRUE (degrees->getOutlineForGlyph (digit, degree)) << digit;
        const auto plainBox = plain.getBounds(), degreeBox = degree.getBounds();
        // The digit at 0.8 of its size, and the caret above it reaching the caret's top.
        EXPECT_NEAR (degreeBox.getBottom(), plainBox.getBottom() * 0.8f, 1e-4f) << digit;
        EXPECT_NEAR (degreeBox.getY(), juce::jmin (caretOutline.getBounds().getY(), plainBox.getY() * 0.8f), 1e-4f) << digit;
        EXPECT_LT (caretOutline.getBounds().getY(), plainBox.getY() * 0.8f) << digit;
    }
}

TEST (TextResourceSet, NamesTheFirstFileThatCannotBeRead)
{
    struct Case
    {
        const char* file;
        const char* replacement; // empty: the file is missing
        bool isImage;
    };
    const Case cases[] {
        { textResourceFiles::regularFont, "", false },
        { textResourceFiles::regularFont, "no font at all", false },
        { textResourceFiles::italicFont, "", false },
        { textResourceFiles::musicTextFont, "OTTO but not a font", false },
        { textResourceFiles::audioLinkIcon, "", true },
        { textResourceFiles::videoLinkIcon, "not a picture", true },
    };
    for (const auto& c : cases)
    {
        ResourceCopy copy (c.file, c.replacement);
        TextResourceSet set;
        const auto fonts = set.loadFonts (copy.folder);
        const auto icons = fonts.wasOk() ? set.loadLinkIcons (copy.folder) : juce::Result::ok();
        const auto& failure = c.isImage ? icons : fonts;
        ASSERT_TRUE (failure.failed()) << c.file << " " << c.replacement;
        const auto path = copy.folder.getChildFile (c.file).getFullPathName();
        EXPECT_EQ (failure.getErrorMessage(),
                   juce::String (c.isImage ? "Could not load image file \"" : "Could not load font file \"") + path
                       + "\".  Please make sure Veltrana3 is installed correctly and try again.")
            << c.file;
        EXPECT_EQ (set.fontsLoaded(), c.isImage) << c.file;
    }
}
