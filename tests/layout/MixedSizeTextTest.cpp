/*
 * Lays out texts whose glyphs differ in size, font and style, and checks rules that hold whatever
 * the exact positions come out as. A text is a list of Styled glyphs; elementsOf turns it into
 * buffer elements, and MixedDocument loads those into a document and finishes the layout inside
 * its constructor. The checkers then walk the areas from getRoot() through next() and return a
 * number of violations, so 0 is a pass. expectWhole joins the two halves, and the tests only build
 * texts to feed it.
 */
#include "LayoutTestSupport.h"

#include "layout/FontSource.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace layouttest;

namespace mixedsizetest
{
// One glyph as the document stores it.
struct Styled
{
    // The braced lists passed to push_back fill these fields by position, so their order has to
    // stay as it is.
    juce::juce_wchar character;
    float fontSize = 12.0f;
    int font = 0;
    bool bold = false;
    bool italic = false;
};

using Text = std::vector<Styled>;

// Adds to the end of the text and puts no separator in between: two calls form one word unless a
// string brings its own space.
void append (Text& text, const juce::String& s, float fontSize, int font = 0, bool bold = false, bool italic = false)
{
    for (auto c : s)
        text.push_back ({ c, fontSize, font, bold, italic });
}

DocumentBuffer::ElementList elementsOf (const Text& text)
{
    DocumentBuffer::ElementList elements;
    for (const auto& g : text)
    {
        // A ValueTree is a handle to shared data, so each glyph gets a new one; a single tree set
        // again in every round would give all glyphs the last style.
        juce::ValueTree style ("style");
        style.setProperty ("fontSize", g.fontSize, nullptr);
        style.setProperty ("bold", g.bold, nullptr);
        style.setProperty ("italic", g.italic, nullptr);
        elements.push_back (DocumentBufferElement::makeGlyph (g.character, style, g.font));
    }
    return elements;
}

// A document in the given page mode whose buffer holds the text, and, when boxed is set, a
// text box holding the same text after it; laid out by one engine.
struct MixedDocument
{
    MixedDocument (const Text& text, int mode, bool withBox)
    {
        document.setProperty ("layout", mode, nullptr);
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        auto elements = elementsOf (text);
        glyphs = (int) elements.size();

        if (withBox)
        {
            auto box = std::make_unique<DocumentBufferElement> (juce::Identifier ("vl2textBox"));
            auto* boxBuffer = Element::getOrCreateTextBoxBuffer (box->getTree(), true);
            auto boxed = elementsOf (text);
            boxBuffer->insertRange (0, boxed);
            // The document's glyphs were counted before the box element joined the list, so the
            // box itself is not expected to have a GlyphArea; only its contents are added here.
            glyphs += (int) boxBuffer->size();
            elements.push_back (std::move (box));
        }
        buffer->insertRange (0, elements);

        engine.setTextResources (&shippedTextFonts());
        {
            // The lock covers attaching the root only and is released before layoutAll runs.
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
        }
        layoutAll (engine);
    }

    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
    int glyphs = 0;
    FakeView view;
    // Declared last because it takes the address of view: members are built in order and destroyed
    // in reverse, so the engine is gone before the view and the document.
    LayoutEngine engine { &view };
};

// Newlines and spaces count as glyphs too and need an area with indexable bounds. A negative
// result means more placed areas than stored glyphs, which also fails the comparison with 0.
int unplacedGlyphs (const LayoutEngine& engine, int glyphs)
{
    int placed = 0;
    for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
        if (dynamic_cast<const GlyphArea*> (a) != nullptr && a->getBounds().isIndexable())
            ++placed;
    return glyphs - placed;
}

// Rows of one line sit side by side and lines stack: no two rows share any area.
int overlappingRows (const LayoutEngine& engine)
{
    std::vector<AreaBox> rows;
    for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
        if (dynamic_cast<const TextRowArea*> (a) != nullptr && a->getBounds().isIndexable())
            rows.push_back (a->getBounds());

    // With rows ordered by their top, the inner loop can stop at the first row that starts at or
    // below the bottom of row i. The 0.01 slack lets rows touch: after a row ending at 12, one
    // starting at 11.995 is no overlap.
    std::sort (rows.begin(), rows.end(), [] (const AreaBox& a, const AreaBox& b) { return a.minY < b.minY; });
    int overlaps = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size() && rows[j].minY < rows[i].maxY - 0.01f; ++j)
            if (rows[j].minX < rows[i].maxX - 0.01f && rows[i].minX < rows[j].maxX - 0.01f && rows[j].height() > 0.01f)
                ++overlaps;
    return overlaps;
}

// A word moves to the next row whole; it is cut only when it starts its row (wider than the
// row): a row that ends inside a word holds nothing but the start of that word.
int wordsCutAfterOtherText (const LayoutEngine& engine)
{
    const auto isSpace = [] (int c) { return juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) c); };
    int cuts = 0;
    const TextRowArea* previous = nullptr;
    for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
    {
        auto* row = dynamic_cast<const TextRowArea*> (a);
        if (row == nullptr || row->getChildren().empty())
            continue;
        // Rows of different buffers are not compared, since the end of the document's text and the
        // start of a box's text are not one word.
        if (previous != nullptr && previous->getBufferKey() == row->getBufferKey())
        {
            const auto& before = previous->getChildren();
            const int last = static_cast<const GlyphArea&> (before.back()).getCharacter();
            const int next = static_cast<const GlyphArea&> (row->getChildren().front()).getCharacter();
            // "the lea" followed by "ding" counts as a cut, because the first row also holds a
            // space. "mmmm" followed by "mmmm" does not, as that word began its row.
            if (! isSpace (last) && last != 0 && ! isSpace (next) && next != 0)
                for (auto& g : before)
                    if (isSpace (static_cast<const GlyphArea&> (g).getCharacter()))
                    {
                        ++cuts;
                        break;
                    }
        }
        previous = row;
    }
    return cuts;
}

// Each text is laid out six times, in three page modes with and without the box, from a new
// document each time.
void expectWhole (const Text& text, const std::string& name)
{
    for (int mode : { 0, 1, 2 })
        for (bool boxed : { false, true })
        {
            MixedDocument d (text, mode, boxed);
            const auto where = name + ", page mode " + std::to_string (mode) + (boxed ? ", with a text box" : "");
            EXPECT_EQ (unplacedGlyphs (d.engine, d.glyphs), 0) << where;
            EXPECT_EQ (overlappingRows (d.engine), 0) << where;
            EXPECT_EQ (wordsCutAfterOtherText (d.engine), 0) << where;
        }
}

// Every word is followed by a space, the last one included, so whatever is appended next starts a
// new word. The list repeats after 11 words.
juce::String words (int count)
{
    static const char* const list[] { "the", "leading", "tone", "rises", "to", "its", "tonic", "and", "the", "seventh", "falls" };
    juce::String s;
    for (int i = 0; i < count; ++i)
        s << list[i % 11] << " ";
    return s;
}
} // namespace mixedsizetest

using namespace mixedsizetest;

TEST (MixedSizeText, EveryGlyphIsPlacedAndNoRowsOverlap)
{
    struct Case
    {
        const char* name;
        std::function<Text()> make;
    };
    const std::vector<Case> cases {
        { "a larger word that wraps",
          []
          {
              Text t;
              append (t, "A suspension is prepared, held over the change of harmony and ", 12.0f);
              append (t, "Supercalifragilisticexpialidocious", 30.0f);
              append (t, " " + words (70), 12.0f);
              return t;
          } },
        { "a word wider than a row",
          []
          {
              Text t;
              append (t, words (12), 12.0f);
              append (t, juce::String::repeatedString ("m", 90), 30.0f);
              append (t, " " + words (40), 12.0f);
              append (t, juce::String::repeatedString ("w", 300), 48.0f);
              append (t, " " + words (40), 10.0f);
              return t;
          } },
        { "words of 26 letters alternating 10 pt and 30 pt",
          []
          {
              Text t;
              for (int i = 0; i < 60; ++i)
                  append (t, "abcdefghijklmnopqrstuvwxyz ", i % 2 == 0 ? 10.0f : 30.0f);
              return t;
          } },
        { "every glyph its own size and style",
          []
          {
              Text t;
              const juce::String text = words (200);
              // Sizes run from 4 to 64: 4, 41, 17 and so on. As 37 and 61 share no factor, all 61
              // sizes occur before one repeats.
              for (int i = 0; i < text.length(); ++i)
                  t.push_back ({ text[i], 4.0f + float ((i * 37) % 61), i % 4, i % 3 == 0, i % 5 == 0 });
              return t;
          } },
        { "several fonts and styles, with newlines",
          []
          {
              Text t;
              for (int i = 0; i < 40; ++i)
                  append (t, words (7) + (i % 6 == 5 ? "\n" : ""), i % 2 == 0 ? 14.0f : 22.0f, i % 4, i % 3 == 1, i % 2 == 1);
              return t;
          } },
        { "a large glyph at the start of each row",
          []
          {
              Text t;
              for (int i = 0; i < 50; ++i)
              {
                  // The large X and the small x after it form a single word of two sizes.
                  append (t, "X", 40.0f);
                  append (t, "x " + words (9) + "\n", 9.0f);
              }
              return t;
          } },
    };

    for (const auto& c : cases)
        expectWhole (c.make(), c.name);
}

TEST (MixedSizeText, RandomTextsOfMixedSizesLayOutWhole)
{
    for (unsigned seed : { 1u, 7u, 121u })
    {
        std::mt19937 random (seed);
        const auto pick = [&] (int from, int to) { return std::uniform_int_distribution<int> (from, to) (random); };
        Text t;
        // The length is tested between words only, so the text can end up to 80 glyphs past 2500.
        while (t.size() < 2500)
        {
            const float size = (float) pick (2, 72);
            const int font = pick (0, 3);
            const bool bold = pick (0, 1) == 1, italic = pick (0, 1) == 1;
            // About one word in ten may be up to 80 letters long, the others at most 12.
            const int length = pick (1, pick (0, 9) == 0 ? 80 : 12);
            const bool eachItsOwn = pick (0, 4) == 0;
            for (int i = 0; i < length; ++i)
                t.push_back ({ (juce::juce_wchar) pick ('a', 'z'), eachItsOwn ? (float) pick (2, 72) : size, font, bold, italic });
            t.push_back ({ pick (0, 15) == 0 ? juce::juce_wchar ('\n') : juce::juce_wchar (' '), size, font, bold, italic });
        }
        expectWhole (t, "seed " + std::to_string (seed));
    }
}
