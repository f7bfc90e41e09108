// Text is drawn in the style it holds: a word upright, italic, bold and bold italic gives four
// different pictures, and each is exactly what its own face's outlines draw at the glyphs'
// places (the italic one with the italic face, not the upright face of the family).

#include "BlockTestSupport.h"

#include "layout/TextAreas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace blocktest;

namespace
{
const juce::String word ("Waltz fjord");

enum class Holder
{
    page,
    textBox,
    question
};

const char* nameOf (Holder h)
{
    return h == Holder::page ? "page text" : h == Holder::textBox ? "text box" : "question";
}

struct Style
{
    const char* name;
    bool bold, italic;
    const char* faceFile; // the face the word must be drawn with
};

const Style styles[] { { "upright", false, false, textResourceFiles::regularFont },
                       { "italic", false, true, textResourceFiles::italicFont },
                       { "bold", true, false, textResourceFiles::regularFont },
                       { "bold italic", true, true, textResourceFiles::italicFont } };

// The face of a shipped font file, loaded on its own (not the one the layout's font set holds).
juce::Typeface::Ptr ownFace (const char* file)
{
    juce::MemoryBlock bytes;
    if (! juce::File (VELTRANA_RESOURCES_DIR).getChildFile (file).loadFileAsData (bytes))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
}

// A sheet in the page mode holding the word in the holder, styled, laid out.
struct WordSheet
{
    WordSheet (int mode, Holder holder, const Style& style, bool inkShown) : sheet (mode)
    {
        DocumentBuffer* buffer = nullptr;
        if (holder == Holder::page)
        {
            sheet.addText (word);
            buffer = sheet.buffer;
        }
        else if (holder == Holder::textBox)
        {
            buffer = Element::getBuffer (sheet.addTextBox (word));
        }
        else
        {
            auto question = sheet.add (juce::ValueTree ("MultipleChoice"));
            question.setProperty ("columnsPerLine", 1, nullptr);
            MultipleChoice::setQuestionText (question, word);
            juce::ValueTree answer ("MultipleChoiceAnswer");
            MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
            MultipleChoiceAnswer::setText (answer, "x");
            buffer = Element::getBuffer (question);
        }

        for (int i = 0; i < word.length(); ++i)
        {
            auto glyph = buffer->getElementTree (i);
            glyph.setProperty ("bold", style.bold, nullptr);
            glyph.setProperty ("italic", style.italic, nullptr);
            if (! inkShown)
                glyph.setProperty ("color", (juce::int64) 0, nullptr); // fully transparent
            elements.push_back (glyph);
        }
        sheet.layout();
    }

    // The areas of the word's glyphs, in order.
    std::vector<GlyphArea*> glyphs()
    {
        std::vector<GlyphArea*> found;
        for (auto* g : all<GlyphArea> (sheet.engine.getRoot()))
            if (std::find (elements.begin(), elements.end(), g->getElementTree()) != elements.end())
                found.push_back (g);
        return found;
    }

    // The desk drawn on white at one pixel per layout unit, as render-document draws it.
    juce::Image draw()
    {
        const auto desk = sheet.engine.getRoot()->getBounds();
        const int w = juce::roundToInt (desk.width()), h = juce::roundToInt (desk.height());
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        sheet.engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, (float) w, (float) h));
        return image;
    }

    Sheet sheet;
    std::vector<juce::ValueTree> elements;
};

// The number of pixels in which two pictures of one size differ by more than the tolerance in
// a channel.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight();
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* la = da.getLinePointer (y);
        const auto* lb = db.getLinePointer (y);
        if (std::memcmp (la, lb, (size_t) (a.getWidth() * da.pixelStride)) == 0)
            continue;
        for (int x = 0; x < a.getWidth(); ++x)
        {
            bool differs = false;
            for (int c = 0; c < da.pixelStride; ++c)
                differs = differs || std::abs ((int) la[x * da.pixelStride + c] - (int) lb[x * db.pixelStride + c]) > tolerance;
            count += differs ? 1 : 0;
        }
    }
    return count;
}

// The baseline of a glyph: the top of its line plus the line's baseline.
float baselineOf (const GlyphArea& glyph)
{
    auto* row = dynamic_cast<TextRowArea*> (glyph.getParent());
    auto* line = row != nullptr ? dynamic_cast<TextRowsArea*> (row->getParent()) : nullptr;
    return glyph.getBounds().minY + (line != nullptr ? line->getBaseline() : 0.0f);
}
} // namespace

TEST (StyledTextRender, EachStyleIsDrawnWithItsOwnFaceInBothPageModesInEveryTextHolder)
{
    const juce::Typeface::Ptr faces[] { ownFace (textResourceFiles::regularFont), ownFace (textResourceFiles::italicFont) };
    ASSERT_NE (faces[0], nullptr);
    ASSERT_NE (faces[1], nullptr);

    for (int mode : { 0, 1 })
    {
        for (auto holder : { Holder::page, Holder::textBox, Holder::question })
        {
            std::vector<juce::Image> pictures;
            for (const auto& style : styles)
            {
                SCOPED_TRACE (juce::String ("mode ") + juce::String (mode) + ", " + nameOf (holder) + ", " + style.name);
                WordSheet drawn (mode, holder, style, true);
                const auto glyphs = drawn.glyphs();
                ASSERT_EQ ((int) glyphs.size(), word.length());
                pictures.push_back (drawn.draw());

                // The same layout with the word's ink taken away, then the word drawn by the
                // face itself at the places the layout gave its glyphs, bold as a second pass
                // one unit to the right.
                WordSheet bare (mode, holder, style, false);
                const auto bareGlyphs = bare.glyphs();
                ASSERT_EQ ((int) bareGlyphs.size(), word.length());
                auto expected = bare.draw();
                const auto face = faces[std::strcmp (style.faceFile, textResourceFiles::italicFont) == 0 ? 1 : 0];
                const auto font = juce::Font (face).withHeight (24.0f);
                {
                    juce::Graphics g (expected);
                    g.setColour (juce::Colours::black);
                    for (auto* glyph : bareGlyphs)
                    {
                        const auto character = juce::String::charToString ((juce::juce_wchar) glyph->getCharacter());
                        // The advance is measured in the face that is drawn.
                        EXPECT_NEAR (glyph->getAdvance(), font.getStringWidthFloat (character) + (style.bold ? 1.0f : 0.0f), 1e-4f)
                            << character;
                        if (glyph->getCharacter() <= 32)
                            continue;
                        juce::GlyphArrangement arrangement;
                        arrangement.addLineOfText (font, character, glyph->getBounds().minX, baselineOf (*glyph));
                        arrangement.draw (g);
                        if (style.bold)
                            arrangement.draw (g, juce::AffineTransform::translation (1.0f, 0.0f));
                    }
                }
                // Where a glyph's ink meets a frame drawn after it, the order of the two blends may
                // round one level apart.
                EXPECT_EQ (differingPixels (pictures.back(), expected, 2), 0);
            }

            // Four styles, four pictures, each different from every other in many pixels.
            for (size_t a = 0; a < pictures.size(); ++a)
                for (size_t b = a + 1; b < pictures.size(); ++b)
                    EXPECT_GT (differingPixels (pictures[a], pictures[b]), 100)
                        << "mode " << mode << ", " << nameOf (holder) << ": " << styles[a].name << " and " << styles[b].name;
        }
    }
}
