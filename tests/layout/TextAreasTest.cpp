#include "LayoutTestSupport.h"

#include "document/ElementTrees.h"
#include "layout/FontSource.h"
#include "layout/TextAreas.h"

#include <gtest/gtest.h>

using namespace layouttest;

namespace
{
// A column of text lines of a fixed width, growing downwards; leaves it holds sit at fixed
// boxes (obstacles for the text).
class TextColumn : public AreaContainerBase, public LineBottomLimit
{
public:
    TextColumn (LayoutEngine& e, float w) : AreaContainerBase (e), width (w) {}

    Size size() override { return { width, 10000.0f }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase*) const override { return true; }
    float lineBottomLimit() const override { return AreaBox::nan; }

    bool placeChild (ChildIterator child, float, float h) override
    {
        if (auto* leaf = dynamic_cast<Leaf*> (&*child))
        {
            leaf->setBounds (leafX, 0.0f, leaf->width, leaf->height);
            return false;
        }

        float top = getBounds().minY;
        for (auto it = getChildren().begin(); it != child; ++it)
            if (dynamic_cast<Leaf*> (&*it) == nullptr && it->getBounds().isIndexable())
                top = it->getBounds().maxY;

        child->setBounds (getBounds().minX, top, width, std::isnan (h) ? 0.0f : h);
        return false;
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }

    float width;
    float leafX = 0.0f;
};

struct GlyphStyle
{
    float fontSize = 12.0f;
    int justification = 0;
    bool bold = false;
    bool italic = false;
    int font = 0;
};

// A document buffer of glyphs laid out in a text column of the given width.
class TextFixture
{
public:
    // An obstacle of the given width (full height of the page) may sit at obstacleX.
    TextFixture (const juce::String& text, float width, GlyphStyle style = {}, float obstacleWidth = 0, float obstacleX = 0)
    {
        engine.setTextResources (&shippedTextFonts());
        buffer = new DocumentBuffer ("vl2textBox", false);
        juce::ValueTree s ("style");
        s.setProperty ("fontSize", style.fontSize, nullptr);
        s.setProperty ("justification", style.justification, nullptr);
        s.setProperty ("bold", style.bold, nullptr);
        s.setProperty ("italic", style.italic, nullptr);

        DocumentBuffer::ElementList elements;
        for (auto c : text)
            elements.push_back (DocumentBufferElement::makeGlyph (c, s, style.font));
        buffer->insertRange (0, elements);

        auto root = std::make_unique<StackRoot> (engine);
        column = &static_cast<TextColumn&> (root->appendChild (std::make_unique<TextColumn> (engine, width)));
        column->leafX = obstacleX;
        if (obstacleWidth > 0)
            column->appendChild (std::make_unique<Leaf> (engine, obstacleWidth, 1000.0f, "obstacle"));
        for (auto& line : TextRowsArea::linesForRun (engine, buffer.get(), 0, text.length()))
            column->appendChild (std::move (line));
        if (obstacleWidth > 0) // an empty leaf last, after every obstacle in layout order
            column->appendChild (std::make_unique<Leaf> (engine, 0.0f, 0.0f, "end"));

        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::move (root));
        lock.release();
        layoutAll (engine);
    }

    template <typename Area>
    std::vector<Area*> all() const
    {
        std::vector<Area*> found;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* t = dynamic_cast<Area*> (a))
                found.push_back (t);
        return found;
    }

    std::vector<juce::String> rowTexts() const
    {
        std::vector<juce::String> texts;
        for (auto* row : all<TextRowArea>())
        {
            juce::String t;
            for (auto& g : row->getChildren())
                t << juce::String::charToString ((juce::juce_wchar) static_cast<GlyphArea&> (g).getCharacter());
            texts.push_back (t);
        }
        return texts;
    }

    void setGlyphProperty (int index, const juce::Identifier& key, const juce::var& value)
    {
        {
            ScopedLayoutLock lock (&engine);
            auto tree = buffer->getElement (index)->getTree();
            tree.setProperty (key, value, nullptr);
        }
        layoutAll (engine);
    }

    FakeView view;
    LayoutEngine engine { &view };
    DocumentBuffer::Ptr buffer;
    TextColumn* column = nullptr;
};

float widthOf (const juce::String& text, float fontSize = 12.0f)
{
    auto f = shippedTextFonts().getTextFont (0);
    f.setHeight (fontSize * 2.0f);
    return f.getStringWidthFloat (text);
}
} // namespace

TEST (TextRows, FontsAreTheShippedOnes)
{
    ASSERT_TRUE (shippedTextFonts().fontsLoaded());
}

// Text and the width of a prefix that just fits, to the rows the text breaks into.
TEST (TextRows, TextAndWidthGiveRows)
{
    struct Case
    {
        const char* text;
        const char* fitting;
        std::vector<juce::String> rows;
    };
    const std::vector<Case> cases {
        { "ab\ncd", "abcdefgh", { "ab\n", "cd" } },              // a newline ends its row
        { "a\n\nb", "abcdefgh", { "a\n", "\n", "b" } },          // an empty line of its own
        { "aaa  bbbb", "aaa  bb", { "aaa  ", "bbbb" } },         // two spaces stay, the word moves
        { "abcdefghij", "abcde", { "abcde", "fghij" } },         // a word wider than the line breaks inside
        { "aa bbbbbbbbbb", "bbbbb", { "aa ", "bbbbb", "bbbbb" } }, // a too-long word after a break
        { "one two three", "one two thr", { "one two ", "three" } },
        { "one two", "one two three", { "one two" } },
    };

    for (const auto& c : cases)
    {
        TextFixture f (c.text, widthOf (c.fitting) + 0.5f);
        EXPECT_EQ (f.rowTexts(), c.rows) << c.text;

        // Every row lies inside the column and its glyphs follow each other left to right.
        for (auto* row : f.all<TextRowArea>())
        {
            EXPECT_GE (row->getBounds().minX, f.column->getBounds().minX - 0.01f) << c.text;
            float x = row->getBounds().minX;
            for (auto& g : row->getChildren())
            {
                EXPECT_NEAR (g.getBounds().minX, x, 0.01f) << c.text;
                x = g.getBounds().maxX + static_cast<GlyphArea&> (g).getKerningGap();
            }
        }
    }
}

TEST (TextRows, LinesStackWithoutGapsAndTheirHeightIsAscentPlusDescent)
{
    TextFixture f ("aaa bbb ccc ddd", widthOf ("aaa b"));
    const auto lines = f.all<TextRowsArea>();
    ASSERT_EQ (lines.size(), 4u);
    const auto& font = static_cast<GlyphArea&> (lines[0]->getChildren().front().asContainer()->getChildren().front()).getFont();

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_NEAR (lines[i]->getBounds().height(), font.getHeight(), 0.01f);
        EXPECT_NEAR (lines[i]->getBaseline(), font.getAscent(), 0.01f);
        if (i > 0)
        {
            EXPECT_FLOAT_EQ (lines[i]->getBounds().minY, lines[i - 1]->getBounds().maxY);
        }
    }
}

TEST (TextRows, AlignmentPutsTheRowAtItsEdgeOrCentre)
{
    struct Case
    {
        int justification;
        const char* text;
    };
    for (const auto& c : std::vector<Case> { { 0, "ab" }, { 1, "ab" }, { 2, "ab" }, { 7, "ab" }, { -1, "ab" } })
    {
        TextFixture f (c.text, 300.0f, { 12.0f, c.justification });
        const auto glyphs = f.all<GlyphArea>();
        ASSERT_EQ (glyphs.size(), 2u);
        const auto& row = f.all<TextRowArea>().front()->getBounds();
        const float used = glyphs[0]->getAdvance() + glyphs[1]->getAdvance();

        if (c.justification == 1)
        {
            // No kerning between these two: the last glyph ends exactly at the edge.
            ASSERT_EQ (glyphs[0]->getKerningGap(), 0.0f);
            EXPECT_NEAR (glyphs[1]->getBounds().maxX, row.maxX, 0.01f);
        }
        else if (c.justification == 2)
            EXPECT_NEAR (glyphs[0]->getBounds().minX, row.minX + (row.width() - used) / 2.0f, 0.02f);
        else // left, and values outside 0 to 2 read as left instead of x = 0 of the document
            EXPECT_FLOAT_EQ (glyphs[0]->getBounds().minX, row.minX) << c.justification;
    }
}

TEST (TextRows, ChangingTheJustificationOfAGlyphRealignsItsRow)
{
    // The row takes the largest justification of its glyphs; a change that leaves every glyph
    // where it was placed still moves the row.
    struct Case
    {
        int initial;
        std::vector<std::pair<int, int>> changes; // glyph index, new justification
        int expected;                             // 0 left, 1 right, 2 centre
    };
    const std::vector<Case> cases {
        { 0, { { 1, 2 } }, 2 },          { 0, { { 0, 1 } }, 1 },         { 2, { { 0, 0 } }, 2 },
        { 2, { { 0, 0 }, { 1, 0 } }, 0 }, { 1, { { 1, 7 } }, 0 },         { 7, { { 0, 0 }, { 1, 1 } }, 1 },
        { 1, { { 0, 2 }, { 0, 1 } }, 1 },      { 1, { { 0, 2 }, { 1, 2 }, { 0, 1 } }, 2 },
        // Far past the range (and past a byte): still past centre, so left.
        { 1, { { 1, 100000 } }, 0 },      { 2, { { 0, -100000 } }, 2 },
    };
    for (const auto& c : cases)
    {
        TextFixture f ("ab", 300.0f, { 12.0f, c.initial });
        for (const auto& [index, value] : c.changes)
            f.setGlyphProperty (index, "justification", value);

        SCOPED_TRACE ("from " + std::to_string (c.initial) + " after " + std::to_string (c.changes.size()) + " changes");
        const auto glyphs = f.all<GlyphArea>();
        ASSERT_EQ (glyphs.size(), 2u);
        const auto& row = f.all<TextRowArea>().front()->getBounds();
        const float used = glyphs[0]->getAdvance() + glyphs[1]->getAdvance();
        const float expectedLeft = c.expected == 1 ? row.maxX - used : c.expected == 2 ? row.minX + (row.width() - used) / 2.0f : row.minX;
        EXPECT_NEAR (glyphs[0]->getBounds().minX, expectedLeft, 0.02f);
        EXPECT_NEAR (glyphs[1]->getBounds().minX, glyphs[0]->getBounds().maxX, 0.02f);
    }
}

TEST (TextRows, OneTallGlyphMovesTheBaselineOfItsWholeLineAcrossSegments)
{
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "aaa ";

    // An obstacle from 300 to 400 splits each line into two segments.
    TextFixture f (text, 700.0f, {}, 100.0f, 300.0f);
    const auto lines = f.all<TextRowsArea>();
    ASSERT_GE (lines.size(), 2u);
    ASSERT_EQ (lines[0]->getChildren().size(), 2u);
    const auto& left = lines[0]->getChildren().front().getBounds();
    const auto& right = lines[0]->getChildren().back().getBounds();
    EXPECT_FLOAT_EQ (left.minX, 0.0f);
    EXPECT_FLOAT_EQ (left.maxX, 300.0f);
    EXPECT_FLOAT_EQ (right.minX, 400.0f);
    EXPECT_FLOAT_EQ (right.maxX, 700.0f);
    const float plainBaseline = lines[0]->getBaseline();

    // The second glyph (first segment) grows: both segments of the line follow.
    f.setGlyphProperty (1, "fontSize", 24);
    const auto after = f.all<TextRowsArea>();
    auto big = shippedTextFonts().getTextFont (0);
    big.setHeight (48.0f);
    EXPECT_GT (after[0]->getBaseline(), plainBaseline + 5.0f);
    EXPECT_NEAR (after[0]->getBaseline(), big.getAscent(), 0.01f);
    ASSERT_EQ (after[0]->getChildren().size(), 2u);
    for (auto& row : after[0]->getChildren())
        EXPECT_NEAR (row.getBounds().height(), after[0]->getBounds().height(), 0.01f);
    ASSERT_GE (after.size(), 2u);
    EXPECT_FLOAT_EQ (after[1]->getBounds().minY, after[0]->getBounds().maxY);
}

// A glyph area holds no reference of its element of its own: it shows its buffer element's
// tree and hears of its changes from the buffer element, also of a change made through an
// undo manager and of its undoing.
TEST (GlyphAreas, HearTheirElementThroughTheirBufferElement)
{
    TextFixture f ("ab", 300.0f);
    const auto glyphs = f.all<GlyphArea>();
    ASSERT_EQ (glyphs.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        auto* element = f.buffer->getElement (i);
        EXPECT_EQ (glyphs[(size_t) i]->getElementReference(), nullptr);
        EXPECT_EQ (glyphs[(size_t) i]->getElementTree(), element->getTree());
        EXPECT_EQ (element->getListeners().size(), 1u);
    }

    juce::UndoManager undo;
    const float before = glyphs[1]->getHeight();
    {
        ScopedLayoutLock lock (&f.engine);
        GlyphElement::setFontSize (f.buffer->getElement (1)->getTree(), 30.0f, &undo);
    }
    layoutAll (f.engine);
    EXPECT_FLOAT_EQ (glyphs[1]->getHeight(), 60.0f);
    EXPECT_FLOAT_EQ (glyphs[0]->getBounds().height(), 60.0f) << "the row grew with it";
    {
        ScopedLayoutLock lock (&f.engine);
        undo.undo();
    }
    layoutAll (f.engine);
    EXPECT_FLOAT_EQ (glyphs[1]->getHeight(), before);
    EXPECT_FLOAT_EQ (glyphs[0]->getBounds().height(), before) << "the row shrank back";
}

TEST (GlyphAreas, BoldIsOneUnitWiderAndItalicChoosesTheFace)
{
    struct Case
    {
        int font;
        bool bold, italic;
        int expectedSlot;
    };
    const std::vector<Case> cases { { 0, false, false, 0 }, { 0, false, true, 1 }, { 1, false, false, 0 },
                                    { 2, false, true, 2 }, { 3, false, true, 3 }, { 7, false, true, 1 },
                                    { -2, true, false, 0 }, { 2, true, false, 2 } };

    for (const auto& c : cases)
    {
        for (const char* text : { "a", "W", "1" })
        {
            TextFixture plain (text, 300.0f, { 12.0f, 0, false, c.italic, c.font });
            TextFixture styled (text, 300.0f, { 12.0f, 0, c.bold, c.italic, c.font });
            auto* p = plain.all<GlyphArea>().front();
            auto* g = styled.all<GlyphArea>().front();
            EXPECT_EQ (g->getFontIndex(), c.expectedSlot) << c.font << text;
            // The glyph draws and measures with the slot's own face, the italic one included.
            const auto& slotFont = shippedTextFonts().getTextFont (c.expectedSlot);
            EXPECT_EQ (g->getFont().getTypefacePtr(), slotFont.getTypefacePtr()) << c.font << text;
            EXPECT_NEAR (g->getAdvance(), slotFont.withHeight (24.0f).getStringWidthFloat (text) + (c.bold ? 1.0f : 0.0f), 1e-4f)
                << c.font << text;
            EXPECT_NEAR (g->getAdvance() - p->getAdvance(), c.bold ? 1.0f : 0.0f, 1e-4f) << c.font << text;
            EXPECT_NEAR (g->getBounds().width(), g->getAdvance(), 1e-4f);
        }
    }
}

// A music symbol typed after a full stop rests on the baseline as the letters do, and keeps
// clear of the characters on either side.
TEST (GlyphAreas, MusicSymbolsRestOnTheBaselineClearOfTheirNeighbours)
{
    struct Case
    {
        const char* name;
        int code;
    };
    const Case cases[] { { "flat", 0xe260 }, { "sharp", 0xe262 }, { "natural", 0xe261 }, { "double flat", 0xe264 },
                         { "quarter note", 0xe1d5 }, { "eighth note", 0xe1d7 }, { "quarter rest", 0xe4e5 } };

    for (const auto& c : cases)
    {
        for (const float size : { 12.0f, 30.0f })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (size));
            TextFixture f ("B.xa", 400.0f, { size });
            f.setGlyphProperty (2, "character", c.code);
            f.setGlyphProperty (2, "font", 2);
            const auto glyphs = f.all<GlyphArea>();
            ASSERT_GE (glyphs.size(), 4u);
            ASSERT_TRUE (glyphs[2]->isMusicSymbol());
            const auto letter = glyphs[0]->getInkBounds(), stop = glyphs[1]->getInkBounds(),
                       symbol = glyphs[2]->getInkBounds(), after = glyphs[3]->getInkBounds();
            ASSERT_FALSE (symbol.isEmpty());
            const float h = glyphs[2]->getHeight();

            // On the baseline, where the capital letter and the full stop stand.
            EXPECT_NEAR (symbol.getBottom(), letter.getBottom(), 0.02f * h);
            EXPECT_NEAR (symbol.getBottom(), stop.getBottom(), 0.02f * h);
            // Clear of the full stop before it and of the letter after it.
            EXPECT_GE (symbol.getX() - stop.getRight(), 0.04f * h);
            EXPECT_GE (after.getX() - symbol.getRight(), 0.04f * h);
            // Within its own box and its line.
            EXPECT_GE (symbol.getX(), glyphs[2]->getBounds().minX);
            EXPECT_LE (symbol.getRight(), glyphs[2]->getBounds().maxX + 1e-3f);
            EXPECT_GE (symbol.getY(), glyphs[2]->getBounds().minY);
        }
    }
}

TEST (GlyphAreas, NewlinesHaveNoWidthAndAnUncomputedKerningGapCountsAsZero)
{
    FakeView view;
    LayoutEngine engine (&view);
    engine.setTextResources (&shippedTextFonts());
    DocumentBuffer::Ptr buffer = new DocumentBuffer ("vl2textBox", false);
    DocumentBuffer::ElementList elements;
    elements.push_back (DocumentBufferElement::makeGlyph ('\n', {}, 0));
    elements.push_back (DocumentBufferElement::makeGlyph ('A', {}, 0));
    buffer->insertRange (0, elements);

    GlyphArea newline (engine, buffer.get(), buffer->getElement (0));
    GlyphArea letter (engine, buffer.get(), buffer->getElement (1));
    EXPECT_EQ (newline.getAdvance(), 0.0f);
    EXPECT_GT (letter.getAdvance(), 5.0f);
    EXPECT_FLOAT_EQ (letter.getHeight(), 24.0f);
    // Never refreshed: placement must not pull the next glyph left by the -1 marker.
    EXPECT_EQ (letter.getKerningGap(), 0.0f);
}

TEST (GlyphAreas, BadFontSizesGiveZeroHeightAndNoNaNBoxes)
{
    for (double size : { 0.0, -3.0, std::nan (""), 1.0e30 })
    {
        TextFixture f ("ab", 300.0f, { static_cast<float> (size) });
        for (auto* g : f.all<GlyphArea>())
        {
            EXPECT_TRUE (g->getBounds().isIndexable()) << size;
            EXPECT_GE (g->getHeight(), 0.0f);
        }
    }
}

TEST (FreeSpan, FirstGapWideEnoughOrTheBandMovedBelowTheObstacles)
{
    // One obstacle from x 300 to 400, y 0 to 1000; no text.
    TextFixture f ("", 700.0f, {}, 100.0f, 300.0f);
    ASSERT_NE (f.engine.getCurrentArea(), nullptr);
    ASSERT_EQ (dynamic_cast<Leaf*> (f.engine.getCurrentArea())->name, "end");

    struct Case
    {
        AreaBox box;
        float minWidth, height;
        AreaBox expected;
    };
    const float nan = AreaBox::nan;
    const std::vector<Case> cases {
        { { 0, 0, 700, 10 }, 200, nan, { 0, 0, 300, 10 } },
        { { 0, 0, 700, 10 }, 350, nan, {} },                       // no span: NaN
        { { 0, 0, 700, 10 }, 350, 10, { 0, 1000, 700, 1010 } },    // a block slides below
        { { 350, 0, 700, 10 }, 250, nan, { 400, 0, 700, 10 } },    // starts inside the obstacle
        { { 0, 1000, 700, 1010 }, 200, nan, { 0, 1000, 700, 1010 } }, // touching is no obstacle
        { { 0, 2000, 700, 2010 }, 800, 10, { 0, 2000, 700, 2010 } },  // nothing in the way: the box
    };

    auto& shared = getLayoutLockShared();
    std::lock_guard g (shared.mutex);
    for (const auto& c : cases)
        EXPECT_EQ (f.engine.findFreeSpan (c.box, c.minWidth, c.height), c.expected)
            << c.box.minX << "," << c.box.minY << " w " << c.minWidth << " h " << c.height;
}
