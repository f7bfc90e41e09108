/*
 * Lays out small documents without a window and compares the boxes of their pages and content with
 * numbers worked out by hand. The fixture turns a string into buffer elements, attaches a document
 * area to the engine and lays everything out in its constructor, so a test can read boxes at once.
 * After a later edit the test has to call layoutAll itself. Lengths are in layout units, 100 to
 * the inch, with a gap of 12.5 around the pages.
 */
#include "LayoutTestSupport.h"

#include "layout/FontSource.h"
#include "layout/PageAreas.h"

#include <gtest/gtest.h>

using namespace layouttest;

namespace
{
// A document tree with a "page" child and a buffer of the given elements ("|" a page
// break, any other character a glyph), laid out on the calling thread.
struct DocumentFixture
{
    // The tree is complete, with page settings and buffer, before the root area is built from it.
    // The string "ab|cd|ef" gives eight elements, two of them page breaks.
    DocumentFixture (const juce::String& content, int mode, std::function<void (juce::ValueTree&)> setUpPage = {})
    {
        engine.setTextResources (&shippedTextFonts());
        document.setProperty ("layout", mode, nullptr);
        juce::ValueTree page ("page");
        if (setUpPage)
            setUpPage (page);
        document.appendChild (page, nullptr);

        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        DocumentBuffer::ElementList elements;
        for (auto c : content)
            elements.push_back (c == '|' ? std::make_unique<DocumentBufferElement> (juce::Identifier ("pageBreak"))
                                         : DocumentBufferElement::makeGlyph (c, {}, 0));
        buffer->insertRange (0, elements);

        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
        // Released by hand because the lock would otherwise last to the end of the constructor,
        // and the layout has to run without it.
        lock.release();
        layoutAll (engine);
    }

    DocumentArea& root() const { return static_cast<DocumentArea&> (*engine.getRoot()); }

    std::vector<AreaBox> pages() const
    {
        std::vector<AreaBox> boxes;
        for (auto& c : root().getChildren())
            if (dynamic_cast<const PageArea*> (&c) != nullptr)
                boxes.push_back (c.getBounds());
        return boxes;
    }

    // Counts all children of the root, without the type test that pages() makes, so the index fits
    // only while the pages come first. The page must exist and have a child, its content box.
    const AreaBox& content (std::size_t page) const
    {
        auto it = root().getChildren().begin();
        std::advance (it, (long) page);
        return it->asContainer()->getChildren().front().getBounds();
    }

    // Declared before the engine, which is given its address; members are destroyed in reverse
    // order, so the view outlives the engine.
    FakeView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};
} // namespace

TEST (PageAreas, ANewDocumentHasOneLetterPageWithInchMargins)
{
    DocumentFixture f ("", 1);
    ASSERT_EQ (f.pages().size(), 1u);
    EXPECT_EQ (f.pages()[0], AreaBox::fromBounds (12.5f, 12.5f, 850.0f, 1100.0f));
    // The content starts at 12.5 + 100 and measures 850 - 200 by 1100 - 200. The desk adds a gap
    // on both sides: 12.5 + 850 + 12.5 = 875.
    EXPECT_EQ (f.content (0), AreaBox::fromBounds (112.5f, 112.5f, 650.0f, 900.0f));
    EXPECT_FLOAT_EQ (f.root().getBounds().width(), 875.0f);
    EXPECT_FLOAT_EQ (f.root().getBounds().height(), 1125.0f);
}

TEST (PageAreas, PageSizesAndMarginsFromTheirUnitsWithBadValuesTakingDefaults)
{
    struct Case
    {
        const char* key;
        juce::var value;
        int unit;
        float pageWidth, contentLeft, contentWidth;
    };
    // Unit 0 is inches and unit 1 centimetres: 21.59 / 2.54 = 8.5 inches, or 850. Negative and
    // infinite values fall back to the default. A left margin of 9 inches puts the content at 12.5
    // + 900, and its width of 850 - 900 - 100 is held at 0 instead of going negative.
    const std::vector<Case> cases {
        { "pageWidth", 21.59, 1, 850.0f, 112.5f, 650.0f },
        { "pageWidth", 10.0, 0, 1000.0f, 112.5f, 800.0f },
        { "pageWidth", -4.0, 0, 850.0f, 112.5f, 650.0f },
        { "pageWidth", std::numeric_limits<double>::infinity(), 0, 850.0f, 112.5f, 650.0f },
        { "leftMarginWidth", 2.0, 0, 850.0f, 212.5f, 550.0f },
        { "leftMarginWidth", -1.0, 0, 850.0f, 112.5f, 650.0f },
        { "leftMarginWidth", 9.0, 0, 850.0f, 912.5f, 0.0f }, // margins wider than the page
    };

    for (const auto& c : cases)
    {
        DocumentFixture f ("ab", 1, [&] (juce::ValueTree& page)
        {
            page.setProperty (c.key, c.value, nullptr);
            // Page sizes and margins have separate unit properties, so the key's prefix picks the
            // one that applies to the value.
            page.setProperty (juce::String (c.key).startsWith ("page") ? "pageWHUnit" : "pageMarginWHUnit", c.unit, nullptr);
        });
        EXPECT_NEAR (f.pages()[0].width(), c.pageWidth, 0.01f) << c.key << " " << c.value.toString();
        EXPECT_NEAR (f.content (0).minX, c.contentLeft, 0.01f) << c.key;
        EXPECT_NEAR (f.content (0).width(), c.contentWidth, 0.01f) << c.key;
        // Walks the whole tree, glyphs included, since a bad page value or a content width of 0
        // could spread into the boxes further down.
        for (auto* a = f.engine.getRoot(); a != nullptr; a = a->next())
            EXPECT_TRUE (a->getBounds().isIndexable()) << c.key;
    }
}

TEST (PageAreas, ModeAndPageBreaksGivePages)
{
    struct Case
    {
        int mode;
        std::vector<float> lefts, tops;
    };
    // Pages follow one another at their size plus one gap: downwards in mode 1, 12.5 + 1100 + 12.5
    // = 1125, and to the right in mode 2, 12.5 + 850 + 12.5 = 875. In mode 0 the breaks start no
    // new page.
    const std::vector<Case> cases {
        { 1, { 12.5f, 12.5f, 12.5f }, { 12.5f, 1125.0f, 2237.5f } },
        { 2, { 12.5f, 875.0f, 1737.5f }, { 12.5f, 12.5f, 12.5f } },
        { 0, { 12.5f }, { 12.5f } },
        { 7, { 12.5f }, { 12.5f } }, // an unknown mode reads as the one growing page
    };

    for (const auto& c : cases)
    {
        DocumentFixture f ("ab|cd|ef", c.mode);
        const auto pages = f.pages();
        ASSERT_EQ (pages.size(), c.lefts.size()) << c.mode;
        for (std::size_t i = 0; i < pages.size(); ++i)
        {
            EXPECT_FLOAT_EQ (pages[i].minX, c.lefts[i]) << c.mode << " page " << i;
            EXPECT_FLOAT_EQ (pages[i].minY, c.tops[i]) << c.mode << " page " << i;
        }
        // The desk ends one gap after the last page.
        EXPECT_FLOAT_EQ (f.root().getBounds().maxX, pages.back().maxX + 12.5f) << c.mode;
        EXPECT_FLOAT_EQ (f.root().getBounds().maxY, pages.back().maxY + 12.5f) << c.mode;
    }
}

TEST (PageAreas, TheGrowingPageIsAsHighAsItsContentPlusItsMargins)
{
    // One line of text, then breaks and two more: the page ends a bottom margin below the text.
    DocumentFixture f ("ab|cd|ef", 0);
    ASSERT_EQ (f.pages().size(), 1u);
    float lastBottom = 0;
    for (auto* a = f.engine.getRoot(); a != nullptr; a = a->next())
        if (dynamic_cast<TextRowsArea*> (a) != nullptr)
            lastBottom = std::max (lastBottom, a->getBounds().maxY);
    // Shows that the loop found text well below the content's top at 112.5; without it, a tree
    // with no rows would leave the value at 0.
    ASSERT_GT (lastBottom, 112.5f + 40.0f);
    EXPECT_NEAR (f.pages()[0].maxY, lastBottom + 100.0f, 0.01f);
    EXPECT_NEAR (f.pages()[0].height(), lastBottom - 12.5f + 100.0f, 0.01f);
    EXPECT_NEAR (f.content (0).maxY, lastBottom, 0.01f);
}

TEST (PageAreas, LongTextFlowsOntoNewPagesAndDeletingItRemovesThem)
{
    juce::String text;
    for (int i = 0; i < 120; ++i)
        text << "line " << i << "\n";
    DocumentFixture f (text, 1);
    const auto pages = f.pages();
    ASSERT_GE (pages.size(), 2u);

    // Every line lies inside its page's content box.
    for (auto& page : f.root().getChildren())
        for (auto& content : page.asContainer()->getChildren())
            for (auto& line : content.asContainer()->getChildren())
            {
                // The small tolerance allows for rounding where line heights are added up down the
                // page.
                EXPECT_GE (line.getBounds().minY, content.getBounds().minY - 0.01f);
                EXPECT_LE (line.getBounds().maxY, content.getBounds().maxY + 0.01f);
            }

    {
        ScopedLayoutLock lock (&f.engine);
        DocumentBuffer::ElementList removed;
        f.buffer->eraseRange (10, f.buffer->size(), removed);
    }
    layoutAll (f.engine);
    EXPECT_EQ (f.pages().size(), 1u);
}
