// Glyphs loaded ahead into a system typeface from its font file: the typeface then holds
// exactly what the framework loads for the same characters (outlines, advances, every
// kerning pair with every character of the font), and anything it cannot match is left to
// the framework.
#include "app/FontFolders.h"
#include "app/SystemTypefaceFill.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

namespace
{
constexpr juce::juce_wchar firstAscii = 32, lastAscii = 126;

juce::String asciiText()
{
    juce::String text;
    for (auto c = firstAscii; c <= lastAscii; ++c)
        text += juce::String::charToString (c);
    return text;
}

// Everything a framework typeface holds, glyph after glyph with its kerning pairs.
juce::MemoryBlock contents (juce::Typeface& typeface)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (dynamic_cast<juce::CustomTypeface&> (typeface).writeToStream (out));
    return out.getMemoryBlock();
}

// The character the fill checks the face with: the first of the face from U+00A0 on that has
// an outline.
juce::juce_wchar checkedCharacter (const SystemFontFace& face)
{
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    juce::juce_wchar found = 0;
    if (FT_Init_FreeType (&library) == 0)
    {
        if (FT_New_Face (library, face.file.getFullPathName().toRawUTF8(), face.index, &ft) == 0)
        {
            if (FT_Select_Charmap (ft, FT_ENCODING_UNICODE) != 0)
                FT_Set_Charmap (ft, ft->charmaps[0]);
            FT_UInt glyph = 0;
            for (FT_ULong c = FT_Get_First_Char (ft, &glyph); glyph != 0 && found == 0; c = FT_Get_Next_Char (ft, c, &glyph))
                if (c >= 0xa0 && FT_Load_Glyph (ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0
                    && ft->glyph->outline.n_points > 0)
                    found = juce::juce_wchar (c);
            FT_Done_Face (ft);
        }
        FT_Done_FreeType (library);
    }
    return found;
}

juce::Typeface::Ptr frameworkTypeface (const juce::String& family, const juce::String& style)
{
    return juce::Typeface::createSystemTypefaceFor (juce::Font (family, style, 16.0f));
}
} // namespace

// Every style of the families the set-up installs (with and without kerning tables, regular
// styles named "Book" and "Regular", slanted ones "Oblique" and "Italic"), and a style the
// family lacks, which the framework answers with a face of its own choosing.
TEST (SystemTypefaceFill, GlyphsLoadedAheadAreWhatTheFrameworkLoads)
{
    juce::ScopedJuceInitialiser_GUI gui;
    int compared = 0, kerned = 0;
    for (const juce::String family : { "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Gentium Plus" })
    {
        auto styles = juce::Font::findAllTypefaceStyles (family);
        if (styles.isEmpty())
            continue;
        styles.add ("Heavy Slanted");
        const auto faces = findSystemFontFaces (frameworkFontFolders(), juce::StringArray (family));
        for (const auto& style : styles)
        {
            SCOPED_TRACE ((family + " " + style).toStdString());
            auto ahead = frameworkTypeface (family, style);
            auto framework = frameworkTypeface (family, style);
            ASSERT_NE (ahead, nullptr);
            ASSERT_NE (framework, nullptr);
            const auto* face = chooseSystemFontFace (faces, ahead->getName(), ahead->getStyle());
            ASSERT_NE (face, nullptr);

            ASSERT_TRUE (loadSystemTypefaceGlyphs (*ahead, *face, firstAscii, lastAscii));
            // The framework's typeface loads the checked character and then the same range,
            // in the same order.
            const auto checked = checkedCharacter (*face);
            ASSERT_NE (checked, 0);
            framework->getStringWidth (juce::String::charToString (checked) + asciiText());
            EXPECT_TRUE (contents (*ahead) == contents (*framework));
            // Characters outside the range are still the framework's to load, alike.
            const juce::String more (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x80\x99 AV\xc3\x85"));
            EXPECT_EQ (ahead->getStringWidth (more), framework->getStringWidth (more));
            if (ahead->getStringWidth ("AV") != ahead->getStringWidth ("A") + ahead->getStringWidth ("V"))
                ++kerned;
            ++compared;
        }
    }
    EXPECT_GT (compared, 8) << "the set-up installs DejaVu and Gentium fonts";
    EXPECT_GT (kerned, 0) << "some of them have kerning tables";
}

// The fill refuses what it cannot match, loading nothing of the range: a face of another
// font than the typeface's, a typeface of other metrics, an empty range.
TEST (SystemTypefaceFill, WhatDoesNotMatchTheTypefaceIsRefused)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto faces = findSystemFontFaces (frameworkFontFolders(), { "DejaVu Sans", "DejaVu Serif" });
    const auto* sans = chooseSystemFontFace (faces, "DejaVu Sans", "Book");
    const auto* serif = chooseSystemFontFace (faces, "DejaVu Serif", "Book");
    ASSERT_NE (sans, nullptr);
    ASSERT_NE (serif, nullptr);
    EXPECT_EQ (sans->family, "DejaVu Sans");
    EXPECT_EQ (sans->style, "Book");
    EXPECT_EQ (serif->family, "DejaVu Serif");

    {
        SCOPED_TRACE ("the serif face for the sans typeface");
        auto typeface = frameworkTypeface ("DejaVu Sans", "Book");
        EXPECT_FALSE (loadSystemTypefaceGlyphs (*typeface, *serif, firstAscii, lastAscii));
        // At most the checked character is there, loaded by the framework.
        auto untouched = frameworkTypeface ("DejaVu Sans", "Book");
        auto checkedOnly = frameworkTypeface ("DejaVu Sans", "Book");
        checkedOnly->getStringWidth (juce::String::charToString (checkedCharacter (*serif)));
        const auto held = contents (*typeface);
        EXPECT_TRUE (held == contents (*untouched) || held == contents (*checkedOnly));
    }
    {
        SCOPED_TRACE ("an empty range");
        auto typeface = frameworkTypeface ("DejaVu Sans", "Book");
        auto untouched = frameworkTypeface ("DejaVu Sans", "Book");
        EXPECT_FALSE (loadSystemTypefaceGlyphs (*typeface, *sans, lastAscii, firstAscii));
        EXPECT_TRUE (contents (*typeface) == contents (*untouched));
    }
    {
        SCOPED_TRACE ("a typeface of other metrics");
        juce::CustomTypeface own;
        own.setCharacteristics ("DejaVu Sans", 0.5f, false, false, ' ');
        const auto before = contents (own);
        EXPECT_FALSE (loadSystemTypefaceGlyphs (own, *sans, firstAscii, lastAscii));
        EXPECT_TRUE (contents (own) == before);
    }
}
