/*
 * Checks how font bytes are parsed, how glyphs are found in one typeface or across a set, and how
 * the five fonts are loaded from a folder. Most cases build small files with GlyphFontBytes, some
 * of them with damaged bytes, cut ends or false counts, while the last fixture reads the real
 * fonts from the Resources folder. Loading failures arrive as messages at a scoped fatal-error
 * handler, which the loading fixture collects in a list. ScopedFailingArrayAllocation makes a
 * chosen array growth fail, to show that a set is left without half-added entries.
 */
#include "primitives/FatalError.h"
#include "primitives/GlyphFont.h"

#include "primitives/FailingAllocation.h"
#include "primitives/GlyphFontBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Reads a copy of exactly the given bytes, so that the sanitizer sees any read past the end.
bool readExact (NotationTypeface& typeface, const std::vector<unsigned char>& bytes)
{
    std::unique_ptr<unsigned char[]> copy (new unsigned char[bytes.size() + 1]);
    std::copy (bytes.begin(), bytes.end(), copy.get());
    // The copy is freed on return, so a typeface that kept pointers into it would read freed
    // memory when a glyph is asked for later.
    return typeface.read (copy.get(), bytes.size());
}

// The codes descend in the file, against the order in which the typeface keeps its glyphs. 'a' has
// a kerning pair with 'c', which has no glyph in this font.
GlyphFontBytes threeGlyphsDescending()
{
    GlyphFontBytes font;
    font.header (3)
        .squareGlyph (0xE050, 0.7f)
        .squareGlyph ('b', 0.5f)
        .squareGlyph ('a', 0.4f, 0.5f, { { 'b', -0.05f }, { 'c', 0.02f } });
    return font;
}
} // namespace

TEST (GlyphFontTest, HeaderWithoutGlyphsKeepsTheMetrics)
{
    // A count of zero or less is a valid font without glyphs, not an error.
    for (const std::int32_t count : { 0, -1, -2147483647 })
    {
        GlyphFontBytes font;
        font.header (count, 1.15723f, 0.87402f, -0.2832f);
        NotationTypeface typeface;
        EXPECT_TRUE (readExact (typeface, font.bytes)) << count;
        EXPECT_EQ (typeface.glyphCount(), 0);
        EXPECT_FLOAT_EQ (typeface.lineHeight, 1.15723f);
        EXPECT_FLOAT_EQ (typeface.ascent, 0.87402f);
        EXPECT_FLOAT_EQ (typeface.descent, -0.2832f);
        EXPECT_TRUE (typeface.bounds.isEmpty());
    }
}

TEST (GlyphFontTest, WrongMagicGivesAnEmptyFontWithoutFailure)
{
    GlyphFontBytes font = threeGlyphsDescending();
    // Byte 3 is the high byte of the magic number, which becomes 0x03F00902. The good font is read
    // into the same typeface first, so the wrong one also has to clear what was there.
    font.bytes[3] = 0x03;
    NotationTypeface typeface;
    ASSERT_TRUE (readExact (typeface, threeGlyphsDescending().bytes));
    EXPECT_TRUE (readExact (typeface, font.bytes));
    EXPECT_EQ (typeface.glyphCount(), 0);
    EXPECT_EQ (typeface.lineHeight, 0.0f);
    EXPECT_EQ (typeface.findGlyph ('a'), nullptr);
    // A null pointer also counts as success with an empty font, so the stated size of 100 must not
    // lead to a read.
    EXPECT_TRUE (typeface.read (nullptr, 100));
    EXPECT_EQ (typeface.glyphCount(), 0);
}

TEST (GlyphFontTest, OutlineStepsAreReadInTheirKinds)
{
    // Type 3 and any unknown type carry end, control 1, control 2 in the file and become a
    // cubic through control 1 and control 2 to the end point.
    for (const unsigned char cubicType : { 3, 0, 9, 255 })
    {
        GlyphFontBytes font;
        font.header (1).int32 ('x').float32 (0.5f).int32 (0).int32 (4);
        font.step (1, -1.0f, -2.0f);
        font.byte (cubicType).float32 (1).float32 (2).float32 (3).float32 (4).float32 (5).float32 (6);
        font.step (2, 7.0f, 8.0f).byte (4);

        NotationTypeface typeface;
        ASSERT_TRUE (readExact (typeface, font.bytes)) << int (cubicType);
        const NotationGlyph* glyph = typeface.findGlyph ('x');
        ASSERT_NE (glyph, nullptr);
        ASSERT_EQ (glyph->instructionCount(), 4);
        EXPECT_EQ (glyph->instructionAt (0).kind, PathInstruction::Move);
        const PathInstruction& cubic = glyph->instructionAt (1);
        EXPECT_EQ (cubic.kind, PathInstruction::Cubic);
        EXPECT_TRUE (cubic.end.equals (1, 2));
        EXPECT_TRUE (cubic.control1.equals (3, 4));
        EXPECT_TRUE (cubic.control2.equals (5, 6));
        EXPECT_EQ (glyph->instructionAt (2).kind, PathInstruction::Line);
        EXPECT_TRUE (glyph->instructionAt (2).end.equals (7, 8));
        EXPECT_EQ (glyph->instructionAt (3).kind, PathInstruction::Close);
        // The left edge comes from the move to (-1, -2) and the top edge from the line to (7, 8).
        EXPECT_FLOAT_EQ (glyph->bounds().left(), -1.0f);
        EXPECT_FLOAT_EQ (glyph->bounds().top(), 8.0f);
    }
}

TEST (GlyphFontTest, GlyphsInAnyFileOrderAreFoundWithTheirKerning)
{
    NotationTypeface typeface;
    ASSERT_TRUE (readExact (typeface, threeGlyphsDescending().bytes));
    ASSERT_EQ (typeface.glyphCount(), 3);
    // Read in descending order, the glyphs stand in character-code order.
    EXPECT_EQ (typeface.glyphAt (0)->characterCode, std::int32_t ('a'));
    EXPECT_EQ (typeface.glyphAt (1)->characterCode, std::int32_t ('b'));
    EXPECT_EQ (typeface.glyphAt (2)->characterCode, 0xE050);
    for (const std::int32_t code : { std::int32_t ('a'), std::int32_t ('b'), 0xE050 })
    {
        const NotationGlyph* glyph = typeface.findGlyph (code);
        ASSERT_NE (glyph, nullptr) << code;
        EXPECT_EQ (glyph->characterCode, code);
    }
    EXPECT_FLOAT_EQ (typeface.findGlyph ('a')->advance, 0.4f);
    // 'c' occurs in a kerning pair of 'a', but that does not make it a glyph.
    EXPECT_EQ (typeface.findGlyph ('c'), nullptr);
    EXPECT_EQ (typeface.findGlyph (-1), nullptr);

    EXPECT_FLOAT_EQ (typeface.kerning ('a', 'b'), -0.05f);
    EXPECT_FLOAT_EQ (typeface.kerning ('a', 'c'), 0.02f);
    // A pair holds in one direction, from a character to the one after it, so 'b' before 'a' gives
    // 0 although 'a' before 'b' does not. An unknown first character gives 0 as well.
    EXPECT_EQ (typeface.kerning ('a', 'a'), 0.0f);
    EXPECT_EQ (typeface.kerning ('b', 'a'), 0.0f);
    EXPECT_EQ (typeface.kerning ('z', 'a'), 0.0f);
}

TEST (GlyphFontTest, TruncatedFilesAreRejectedWithoutReadingPastTheEnd)
{
    const std::vector<unsigned char> whole = threeGlyphsDescending().bytes;
    // Each proper prefix of the file must fail, from no bytes at all up to a file that lacks just
    // its last close step. An empty buffer is thus a failure, while the null pointer in the test
    // above is not.
    for (std::size_t length = 0; length < whole.size(); ++length)
    {
        const std::vector<unsigned char> cut (whole.begin(), whole.begin() + std::ptrdiff_t (length));
        NotationTypeface typeface;
        EXPECT_FALSE (readExact (typeface, cut)) << length;
        EXPECT_EQ (typeface.glyphCount(), 0) << length;
        // The header may have been read in full before the failure, yet its metrics must not
        // remain.
        EXPECT_EQ (typeface.lineHeight, 0.0f) << length;
    }
}

TEST (GlyphFontTest, CountsLargerThanTheFileAreRejectedBeforeAllocating)
{
    // The three files overstate one count each: glyphs, kerning pairs and outline steps. The pair
    // count 0x10000000 times 8 bytes is 1 << 31, which overflows a signed 32-bit size, so the
    // check must not compute the size in that type.
    GlyphFontBytes glyphs;
    glyphs.header (0x7FFFFFFF).squareGlyph ('a', 0.5f);

    GlyphFontBytes pairs;
    pairs.header (1).int32 ('a').float32 (0.5f).int32 (0x10000000).int32 ('b').float32 (0.1f).int32 (0);

    GlyphFontBytes steps;
    steps.header (1).int32 ('a').float32 (0.5f).int32 (0).int32 (0x7FFFFFFF).step (1, 0, 0);

    for (const auto* font : { &glyphs, &pairs, &steps })
    {
        NotationTypeface typeface;
        EXPECT_FALSE (readExact (typeface, font->bytes));
        EXPECT_EQ (typeface.glyphCount(), 0);
    }
}

TEST (GlyphFontTest, ReadingAgainReplacesTheContent)
{
    NotationTypeface typeface;
    ASSERT_TRUE (readExact (typeface, threeGlyphsDescending().bytes));
    GlyphFontBytes other;
    // The second font has one glyph and other metrics, so anything left over from the first would
    // show.
    other.header (1, 2.0f, 1.0f, -1.0f).squareGlyph ('q', 1.0f);
    ASSERT_TRUE (readExact (typeface, other.bytes));
    EXPECT_EQ (typeface.glyphCount(), 1);
    EXPECT_EQ (typeface.findGlyph ('a'), nullptr);
    EXPECT_NE (typeface.findGlyph ('q'), nullptr);
    EXPECT_FLOAT_EQ (typeface.lineHeight, 2.0f);
}

// A glyph is made the first time it is asked for, once: threads that ask for it at the same
// time get the same glyph, it stays the same afterwards, and it does not depend on the bytes
// the font was read from being kept by the caller.
TEST (GlyphFontTest, GlyphsAreMadeOnceWhenFirstAskedForFromAnyThread)
{
    GlyphFontBytes font;
    font.header (64);
    // The advances differ by 1/256, which float holds exactly, so a glyph mistaken for its
    // neighbour is noticed. Each glyph kerns with the next code, and the last one wraps round to
    // 0xE000.
    for (int i = 0; i < 64; ++i)
        font.squareGlyph (0xE000 + i, 0.25f + float (i) / 256.0f, 0.5f, { { 0xE000 + (i + 1) % 64, -0.01f * float (i) } });
    NotationTypeface typeface;
    {
        auto bytes = font.bytes;
        ASSERT_TRUE (typeface.read (bytes.data(), bytes.size()));
        // Overwriting the buffer before it is freed makes a late read through a kept pointer give
        // wrong values even without a sanitizer.
        std::fill (bytes.begin(), bytes.end(), 0xAA);
    }
    ASSERT_EQ (typeface.glyphCount(), 64);
    EXPECT_EQ (typeface.glyphAt (-1), nullptr);
    EXPECT_EQ (typeface.glyphAt (64), nullptr);

    // Each thread writes to its own row, and the rows are not resized while the threads run, so
    // the captured references stay valid and no lock is needed here.
    std::vector<std::vector<const NotationGlyph*>> seen (8, std::vector<const NotationGlyph*> (64));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back ([&typeface, &found = seen[t], t]
        {
            // Each thread asks in its own order.
            for (int k = 0; k < 64; ++k)
            {
                // 7 and 64 have no common factor, so k * 7 reaches each of the 64 glyphs once. The
                // offset t * 13 gives the threads different starts: thread 1 asks for 13, 20, 27
                // and so on.
                const int i = (k * 7 + int (t) * 13) % 64;
                found[size_t (i)] = typeface.findGlyph (0xE000 + i);
            }
        });
    // The rows may be read only after the joins, which order the threads' writes before the checks
    // below.
    for (auto& thread : threads)
        thread.join();

    for (int i = 0; i < 64; ++i)
    {
        const NotationGlyph* glyph = typeface.findGlyph (0xE000 + i);
        ASSERT_NE (glyph, nullptr) << i;
        EXPECT_EQ (typeface.glyphAt (i), glyph) << i;
        for (const auto& found : seen)
            EXPECT_EQ (found[size_t (i)], glyph) << i;
        EXPECT_EQ (glyph->characterCode, 0xE000 + i);
        EXPECT_FLOAT_EQ (glyph->advance, 0.25f + float (i) / 256.0f);
        ASSERT_EQ (glyph->kerningPairs.size(), 1);
        EXPECT_EQ (glyph->kerningPairs[0].next, 0xE000 + (i + 1) % 64);
        EXPECT_FLOAT_EQ (typeface.kerning (0xE000 + i, 0xE000 + (i + 1) % 64), -0.01f * float (i));
        EXPECT_EQ (glyph->instructionCount(), 5) << i;
        EXPECT_FLOAT_EQ (glyph->bounds().right(), 0.5f) << i;
    }
}

//==========================================================================================

class FontSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The entries of the application's set: the music-text font lacks U+F807, which only
        // the custom font (entry 4) has; both music fonts have U+E050.
        GlyphFontBytes musicText, music, regular, bold, custom;
        musicText.header (1).squareGlyph (0xE050, 0.3f);
        music.header (1).squareGlyph (0xE050, 0.6f);
        regular.header (1).squareGlyph ('7', 0.5f);
        bold.header (1).squareGlyph ('7', 0.55f);
        custom.header (1).squareGlyph (0xF807, 0.5f);
        // The order of these pairs fixes the entry indices 0 to 4 that the tests expect. Key 256
        // is used twice, for entries 0 and 4. A failed assertion here keeps the test body from
        // running.
        for (const auto& [key, font] : { std::pair { 256, &musicText }, { 512, &music }, { 0, &regular },
                                         { 2, &bold }, { 256, &custom } })
            ASSERT_TRUE (readExact (*fonts.addTypeface (key), font->bytes));
    }

    FontSet fonts;
};

TEST_F (FontSetTest, StylesMatchUnderTheMask)
{
    // Entry 4 has the key 256 too; the first match wins.
    EXPECT_EQ (fonts.typefaceForStyle (256), fonts.typefaceAt (0));
    EXPECT_EQ (fonts.typefaceForStyle (512), fonts.typefaceAt (1));
    EXPECT_EQ (fonts.typefaceForStyle (0), fonts.typefaceAt (2));
    EXPECT_EQ (fonts.typefaceForStyle (2), fonts.typefaceAt (3));
    // Bits outside 0x703 do not count.
    EXPECT_EQ (fonts.typefaceForStyle (2 | 4 | 0x800), fonts.typefaceAt (3));
    // 512 | 0x1000 is 0x1200, and masking with 0x703 leaves 0x200, which is 512 again.
    EXPECT_EQ (fonts.typefaceForStyle (512 | 0x1000), fonts.typefaceAt (1));
    // Bits 1 and 1024 lie inside the mask, so they do count, and no entry has such a key. A style
    // without a match gives null and not a default font.
    EXPECT_EQ (fonts.typefaceForStyle (1), nullptr);
    EXPECT_EQ (fonts.typefaceForStyle (1024), nullptr);
    EXPECT_EQ (fonts.typefaceAt (5), nullptr);
    EXPECT_EQ (fonts.typefaceAt (-1), nullptr);
}

TEST_F (FontSetTest, GlyphsComeFromTheStyleFirstThenFromAnyFont)
{
    struct Case
    {
        std::int32_t code, style, index;
    };
    // 0xF807 in style 256 is missing from entry 0, the first match, and is found in entry 4. '7'
    // in style 512 is missing from the music font, and the search over the whole set meets the
    // regular font, entry 2, before the bold one.
    for (const Case& c : { Case { 0xE050, 512, 1 }, Case { 0xE050, 256, 0 }, Case { 0xE050, 0, 0 },
                           Case { 0xF807, 256, 4 }, Case { 0xF807, 512, 4 }, Case { '7', 2, 3 },
                           Case { '7', 0, 2 }, Case { '7', 512, 2 }, Case { 'x', 0, -1 } })
    {
        // The start value 99 shows that the index is written even when nothing is found, as -1.
        std::int32_t index = 99;
        const NotationGlyph* glyph = fonts.findGlyph (c.code, c.style, index);
        EXPECT_EQ (index, c.index) << c.code << " " << c.style;
        if (c.index < 0)
            EXPECT_EQ (glyph, nullptr);
        else
            EXPECT_EQ (glyph, fonts.typefaceAt (c.index)->findGlyph (c.code));
    }
}

TEST (FontSetGrowthTest, AnEntryThatCannotBeAddedLeavesTheSetAsItWas)
{
    // Each growth of the set grows the key array first and the typeface array second; either
    // may fail. The first two entries take two allocations each.
    for (const std::int32_t allowed : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (allowed);
        FontSet fonts;
        // Two allocations make one entry. With 3 allowed, the first entry takes two, the second
        // grows its key array with the third, and its typeface array is refused, so one entry
        // remains.
        const std::int32_t expectedSize = allowed / 2;
        {
            ScopedFailingArrayAllocation failing (allowed);
            for (std::int32_t i = 0; i < 2; ++i)
            {
                NotationTypeface* added = fonts.addTypeface (10 + i);
                EXPECT_EQ (added == nullptr, i == expectedSize);
                // The plan refuses a single allocation, so another add inside this block would
                // succeed and spoil the expected size.
                if (added == nullptr)
                    break;
            }
            EXPECT_EQ (failing.refused(), 1);
        }
        EXPECT_EQ (fonts.size(), expectedSize);

        // Later entries still get their own keys.
        ASSERT_NE (fonts.addTypeface (512), nullptr);
        ASSERT_EQ (fonts.size(), expectedSize + 1);
        for (std::int32_t i = 0; i < expectedSize; ++i)
            EXPECT_EQ (fonts.styleKeyAt (i), 10 + i);
        // A key left behind by the failed add would push this one along: with 3 allowed, 512 must
        // stand at index 1 and not at 2.
        EXPECT_EQ (fonts.styleKeyAt (expectedSize), 512);
        EXPECT_EQ (fonts.typefaceForStyle (512), fonts.typefaceAt (expectedSize));
    }
}

//==========================================================================================

class FontLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name; the next call makes the folder.
        folder = juce::File::createTempFile ("glyphfonts");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    void writeFont (const char* name, const GlyphFontBytes& font)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (font.data(), font.size()));
    }

    static GlyphFontBytes smallFont (std::int32_t code)
    {
        GlyphFontBytes font;
        font.header (1).squareGlyph (code, 0.5f);
        return font;
    }

    // The alert text is compared exactly, including the full path and the two spaces between the
    // sentences.
    juce::String expectedMessage (const char* name) const
    {
        return "Could not load font file \"" + folder.getChildFile (name).getFullPathName()
               + "\".  Please make sure Veltrana3 is installed correctly and try again.";
    }

    juce::File folder;
    // Declared before the handler, whose lambda appends to it, so that the list is destroyed after
    // the handler.
    std::vector<juce::String> alerts;
    ScopedFatalErrorHandler handler { [this] (const juce::String& message) { alerts.push_back (message); } };
};

TEST_F (FontLoadingTest, FiveFontsLoadIntoTheirEntries)
{
    // The files get the codes 0x100 to 0x104 in loader order, so a font that lands in the wrong
    // entry is noticed.
    std::int32_t code = 0x100;
    for (const NotationFontFile& file : notationFontFiles)
        writeFont (file.fileName, smallFont (code++));

    FontSet fonts;
    // The result reports failure, so false means that all five fonts were loaded.
    EXPECT_FALSE (loadNotationFonts (fonts, folder));
    EXPECT_TRUE (alerts.empty());
    ASSERT_EQ (fonts.size(), 5);
    const std::int32_t keys[] = { 256, 512, 0, 2, 256 };
    for (std::int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (fonts.styleKeyAt (i), keys[i]);
        EXPECT_NE (fonts.typefaceAt (i)->findGlyph (0x100 + i), nullptr) << i;
    }
}

TEST_F (FontLoadingTest, MissingFilesShowOneAlertForTheFirstInLoaderOrder)
{
    // Bravura.glyphfont and Custom.glyphfont are left out, which are entries 1 and 4. Two loads
    // fail, but the one alert names the earlier entry.
    writeFont ("BravuraText.glyphfont", smallFont ('a'));
    writeFont ("GentiumBasicRegular.glyphfont", smallFont ('b'));
    writeFont ("GentiumBasicBold.glyphfont", smallFont ('c'));

    FontSet fonts;
    EXPECT_TRUE (loadNotationFonts (fonts, folder));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], expectedMessage ("Bravura.glyphfont"));
    // The fonts that could be read are there all the same.
    EXPECT_NE (fonts.typefaceAt (2)->findGlyph ('b'), nullptr);
    // The alert is shown once per process: a later failure stays silent.
    showFatalErrorAndExit ("another failure");
    EXPECT_EQ (alerts.size(), 1u);
}

// A load started ahead reports nothing until it is waited for, so that what the caller does
// in between (and may report) comes first; waiting again answers the same and shows nothing.
// A load never waited for leaves quietly.
TEST_F (FontLoadingTest, AStartedLoadReportsOnlyWhenFinished)
{
    for (const NotationFontFile& file : notationFontFiles)
        writeFont (file.fileName, smallFont ('a'));
    ASSERT_TRUE (folder.getChildFile ("GentiumBasicBold.glyphfont").deleteFile());

    {
        // The load writes into the set, so the set is declared first and destroyed last. Its five
        // entries exist as soon as the load is constructed, before any file is known to be
        // readable.
        FontSet abandoned;
        NotationFontLoad load (abandoned, folder);
        EXPECT_EQ (abandoned.size(), 5);
    }
    EXPECT_TRUE (alerts.empty());

    FontSet fonts;
    NotationFontLoad load (fonts, folder);
    EXPECT_TRUE (alerts.empty());
    EXPECT_TRUE (load.finish());
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], expectedMessage ("GentiumBasicBold.glyphfont"));
    EXPECT_NE (fonts.typefaceAt (0)->findGlyph ('a'), nullptr);
    // The entry of the missing file stays in the set as an empty typeface, so the indices of the
    // other fonts do not shift.
    EXPECT_EQ (fonts.typefaceAt (3)->glyphCount(), 0);
    EXPECT_TRUE (load.finish());
    EXPECT_EQ (alerts.size(), 1u);
}

TEST_F (FontLoadingTest, WrongMagicLoadsEmptyButATruncatedFileFails)
{
    for (const NotationFontFile& file : notationFontFiles)
        writeFont (file.fileName, smallFont ('a'));
    GlyphFontBytes wrongMagic = smallFont ('a');
    // A changed magic number makes the file count as an empty font without an alert.
    wrongMagic.bytes[0] = 0;
    writeFont ("Bravura.glyphfont", wrongMagic);
    GlyphFontBytes truncated = smallFont ('a');
    // Three bytes less removes the close step and half of the last y coordinate, so the record
    // ends in the middle of a value.
    truncated.bytes.resize (truncated.bytes.size() - 3);
    writeFont ("Custom.glyphfont", truncated);

    FontSet fonts;
    EXPECT_TRUE (loadNotationFonts (fonts, folder));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], expectedMessage ("Custom.glyphfont"));
    // Both typefaces end up without glyphs; only the return value and the alert tell the failed
    // file from the one with the wrong magic.
    EXPECT_EQ (fonts.typefaceAt (1)->glyphCount(), 0);
    EXPECT_EQ (fonts.typefaceAt (4)->glyphCount(), 0);
}

TEST_F (FontLoadingTest, ATypefaceThatCannotBeAddedShowsTheAlertForItsFile)
{
    for (const NotationFontFile& file : notationFontFiles)
        writeFont (file.fileName, smallFont ('a'));

    FontSet fonts;
    bool failed = false;
    {
        // Two allocations per entry for the first two entries: the fourth is the typeface
        // array's growth for the second font.
        ScopedFailingArrayAllocation failing (3);
        // The failure plan is thread-local, so it counts the array growths of this thread, where
        // the entries are added, and leaves other threads alone.
        failed = loadNotationFonts (fonts, folder);
        EXPECT_EQ (failing.refused(), 1);
    }
    EXPECT_TRUE (failed);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0], expectedMessage ("Bravura.glyphfont"));
    // The other four fonts are read into entries with their own keys.
    ASSERT_EQ (fonts.size(), 4);
    // Key 512 is missing because its entry was refused, and the later fonts stand one index lower
    // than usual, with the custom font at 3.
    const std::int32_t keys[] = { 256, 0, 2, 256 };
    for (std::int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (fonts.styleKeyAt (i), keys[i]);
        EXPECT_NE (fonts.typefaceAt (i)->findGlyph ('a'), nullptr) << i;
    }
}

TEST (TypefaceLoaderTest, RunsOnAThreadNamedFontloader)
{
    NotationTypeface typeface;
    TypefaceLoader loader (juce::File ("/nonexistent/None.glyphfont"), typeface);
    EXPECT_EQ (loader.getThreadName(), "fontloader");
    EXPECT_FALSE (loader.hasFailed());
    // run is called directly on the test's own thread, so the outcome can be read at once without
    // waiting for a thread to end.
    loader.run();
    EXPECT_TRUE (loader.hasFailed());
}

//==========================================================================================
// The five fonts made by the converter at build time, in Resources/ beside the executable.

class ShippedFontsTest : public ::testing::Test
{
protected:
    // The fonts are loaded once for the whole suite and shared by its tests through the static
    // members.
    static void SetUpTestSuite()
    {
        // FAIL leaves only the lambda, so loading carries on after a message, and the tests check
        // the stored result themselves. The handler is needed only until the load returns.
        ScopedFatalErrorHandler handler ([] (const juce::String& message) { FAIL() << message; });
        fonts = new FontSet();
        const juce::File resources = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                         .getSiblingFile ("Resources");
        failed = loadNotationFonts (*fonts, resources);
    }

    static void TearDownTestSuite()
    {
        delete fonts;
        fonts = nullptr;
    }

    static inline FontSet* fonts = nullptr;
    // Starts as true, so that a test stops at its first assertion if the load was never reached.
    static inline bool failed = true;
};

TEST_F (ShippedFontsTest, AllFiveLoadAndHoldTheirSymbols)
{
    ASSERT_FALSE (failed);
    // Each search overwrites the index with the entry that supplied the glyph, so the checks tell
    // which font answered and not just that one did.
    std::int32_t index = -1;
    EXPECT_NE (fonts->findGlyph (0xE050, 512, index), nullptr);   // treble clef
    EXPECT_EQ (index, 1);
    EXPECT_NE (fonts->findGlyph (0xE4C0, 512, index), nullptr);   // fermata
    EXPECT_NE (fonts->findGlyph (0xE260, 256, index), nullptr);   // flat, in text
    EXPECT_EQ (index, 0);
    EXPECT_NE (fonts->findGlyph ('7', 0, index), nullptr);
    EXPECT_EQ (index, 2);
    EXPECT_NE (fonts->findGlyph ('7', 2, index), nullptr);
    EXPECT_EQ (index, 3);
    // Entry 0 matches style 256 first but does not hold these codes, so the search has to go on to
    // entry 4.
    for (std::int32_t digit = 0; digit < 10; ++digit)
    {
        EXPECT_NE (fonts->findGlyph (0xF800 + digit, 256, index), nullptr) << digit;
        EXPECT_EQ (index, 4);
    }
    // The text-size companion has the music font's code points.
    EXPECT_EQ (fonts->typefaceAt (0)->glyphCount(), fonts->typefaceAt (1)->glyphCount());
    EXPECT_GT (fonts->typefaceAt (1)->glyphCount(), 3000);
}

TEST_F (ShippedFontsTest, TextFontsHaveTheirDesignMetricsAndOutlines)
{
    ASSERT_FALSE (failed);
    // Entry 1, the music font, is left out, as these metrics are those of the text fonts.
    for (const std::int32_t entry : { 0, 2, 3, 4 })
    {
        const NotationTypeface* typeface = fonts->typefaceAt (entry);
        EXPECT_NEAR (typeface->lineHeight, 1.15723f, 1e-5f) << entry;
        EXPECT_NEAR (typeface->ascent, 0.87402f, 1e-5f) << entry;
        EXPECT_NEAR (typeface->descent, -0.2832f, 1e-5f) << entry;
    }

    // Gentium Basic's "7": advance 961 and outline box (104, -30)-(885, 1205) in units of
    // 1/2048 em.
    const NotationGlyph* seven = fonts->typefaceAt (2)->findGlyph ('7');
    ASSERT_NE (seven, nullptr);
    // Typeface values are in ems, so design units are divided by 2048: the advance of 961 becomes
    // about 0.469.
    EXPECT_NEAR (seven->advance, 961.0f / 2048.0f, 1e-6f);
    EXPECT_NEAR (seven->bounds().left(), 104.0f / 2048.0f, 1e-4f);
    EXPECT_NEAR (seven->bounds().right(), 885.0f / 2048.0f, 1e-4f);
    EXPECT_NEAR (seven->bounds().bottom(), -30.0f / 2048.0f, 1e-4f);
    EXPECT_NEAR (seven->bounds().top(), 1205.0f / 2048.0f, 1e-4f);
    EXPECT_EQ (seven->instructionAt (seven->instructionCount() - 1).kind, PathInstruction::Close);

    // The scale-degree seven is that digit with a caret above it.
    const NotationGlyph* degree = fonts->typefaceAt (4)->findGlyph (0xF807);
    ASSERT_NE (degree, nullptr);
    // The digit's advance and bottom edge carry over unchanged, while the caret adds instructions
    // and lifts the top edge by more than a tenth of an em.
    EXPECT_FLOAT_EQ (degree->advance, seven->advance);
    EXPECT_GT (degree->instructionCount(), seven->instructionCount());
    EXPECT_FLOAT_EQ (degree->bounds().bottom(), seven->bounds().bottom());
    EXPECT_GT (degree->bounds().top(), seven->bounds().top() + 0.1f);
}
