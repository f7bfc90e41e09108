// Documents of many pages and long lines: the rest of a document that moves on at a page break
// or a full row moves as a whole, and the layout it gives is the layout an edit gives when the
// same areas were placed before and move one by one.

#include "LayoutTestSupport.h"

#include "layout/FontSource.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

using namespace layouttest;

namespace longdocumenttest
{
struct LongDocument
{
    LongDocument (const juce::String& content, int mode)
    {
        engine.setTextResources (&shippedTextFonts());
        document.setProperty ("layout", mode, nullptr);
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        auto elements = elementsOf (content);
        buffer->insertRange (0, elements);
        {
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
        }
        layoutAll (engine);
    }

    // Inserts the content at the index, laid out afterwards.
    void insert (int index, const juce::String& content)
    {
        {
            ScopedLayoutLock lock (&engine);
            auto elements = elementsOf (content);
            buffer->insertRange (index, elements);
        }
        layoutAll (engine);
        ScopedLayoutLock lock (&engine);
        engine.destroyDetachedAreas();
    }

    DocumentArea& root() const { return static_cast<DocumentArea&> (*engine.getRoot()); }

    std::vector<const PageArea*> pages() const
    {
        std::vector<const PageArea*> found;
        for (auto& c : root().getChildren())
            if (auto* p = dynamic_cast<const PageArea*> (&c))
                found.push_back (p);
        return found;
    }

    // Every area in layout order: its kind, its box and its element's index; and every child
    // names the container whose list holds it.
    std::vector<std::tuple<std::string, AreaBox, int>> shape() const
    {
        std::vector<std::tuple<std::string, AreaBox, int>> areas;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
        {
            areas.emplace_back (typeid (*a).name(), a->getBounds(), a->showsBufferElement() ? a->currentElementIndex() : -1);
            if (auto* c = a->asContainer())
            {
                for (auto& child : c->getChildren())
                    EXPECT_EQ (child.getParent(), c) << typeid (child).name() << " in " << typeid (*a).name();
            }
        }
        return areas;
    }

    FakeView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};

juce::String repeated (const juce::String& unit, int count)
{
    juce::String s;
    for (int i = 0; i < count; ++i)
        s += unit;
    return s;
}
} // namespace longdocumenttest

using namespace longdocumenttest;

// N page breaks give a page each, placed by the layout mode, each page holding its break; the
// desk reaches the last page.
TEST (LongDocumentLayout, EveryPageBreakStartsAPagePlacedByTheMode)
{
    struct Case
    {
        int breaks, mode;
        bool textAfter;
    };
    for (const auto& c : { Case { 1, 1, false }, Case { 2, 1, true }, Case { 40, 1, false }, Case { 40, 2, true },
                           Case { 300, 1, true }, Case { 25, 0, true } })
    {
        SCOPED_TRACE (testing::Message() << c.breaks << " breaks, mode " << c.mode);
        LongDocument d (repeated ("|", c.breaks) + (c.textAfter ? "end" : ""), c.mode);
        const auto pages = d.pages();
        const auto expected = c.mode == 0 ? 1u : (std::size_t) c.breaks + (c.textAfter ? 1u : 0u);
        ASSERT_EQ (pages.size(), expected);

        for (std::size_t k = 0; k < pages.size(); ++k)
        {
            const float step = (float) k * (c.mode == 2 ? 850.0f + 12.5f : 1100.0f + 12.5f);
            const auto& box = pages[k]->getBounds();
            EXPECT_EQ (box.minX, 12.5f + (c.mode == 2 ? step : 0.0f)) << k;
            if (c.mode != 0)
            {
                EXPECT_EQ (box.minY, 12.5f + (c.mode == 1 ? step : 0.0f)) << k;
                // Its content holds its own break (or the text after the last).
                const auto& content = pages[k]->getChildren().front().asContainer()->getChildren();
                ASSERT_FALSE (content.empty()) << k;
                if (k < (std::size_t) c.breaks)
                {
                    EXPECT_EQ (const_cast<AreaBase&> (content.front()).currentElementIndex(), (int) k) << k;
                }
                else
                {
                    EXPECT_NE (dynamic_cast<const TextRowsArea*> (&content.front()), nullptr);
                }
                EXPECT_EQ (content.size(), 1u) << k;
            }
        }

        const auto& last = pages.back()->getBounds();
        EXPECT_EQ (d.root().getBounds().width(), last.maxX + 12.5f);
        float lowest = 0.0f;
        for (auto* p : pages)
            lowest = std::max (lowest, p->getBounds().maxY);
        EXPECT_EQ (d.root().getBounds().height(), lowest + 12.5f);
    }
}

// The same document laid out from scratch (the rest after every break or full row moves on
// as a whole) and after an insertion at its start (the areas were placed before and move on
// one by one): every area at the same box, for breaks, long words cut into rows, words that
// wrap and lines that end with newlines.
TEST (LongDocumentLayout, ALayoutFromScratchEqualsTheLayoutAfterAnEditAtTheStart)
{
    const auto longWord = repeated ("x", 2500);
    // Fewer of these fit a row than the rows made ahead for a run hold.
    const auto wideWord = repeated ("m", 2500);
    const auto words = repeated ("tonic dominant ", 300);
    const auto lines = repeated ("cadence\n", 150);
    struct Case
    {
        const char* name;
        juce::String content;
        int mode;
    };
    for (const auto& c : { Case { "page breaks", repeated ("ab|", 60), 1 }, Case { "line breaks", repeated ("c/", 200), 1 },
                           Case { "long word", longWord, 1 }, Case { "long word side by side", longWord, 2 },
                           Case { "long word of wide glyphs", wideWord, 1 },
                           Case { "long word of wide glyphs side by side", wideWord, 2 }, Case { "words", words, 1 }, Case { "lines", lines, 1 },
                           Case { "mixed", words + "|" + longWord + "/" + lines + "|" + words, 1 },
                           Case { "growing page", words + longWord, 0 } })
    {
        SCOPED_TRACE (c.name);
        LongDocument fresh ("Q " + c.content, c.mode);
        LongDocument edited (c.content, c.mode);
        edited.insert (0, "Q ");
        EXPECT_GT (fresh.shape().size(), 100u);
        EXPECT_EQ (fresh.shape(), edited.shape());
        EXPECT_EQ (fresh.root().getBounds(), edited.root().getBounds());
    }
}

// One word of thousands of glyphs is cut into full rows in order, every glyph shown once.
TEST (LongDocumentLayout, AWordOfThousandsOfGlyphsIsCutIntoRowsInOrder)
{
    LongDocument d (repeated ("m", 20000), 1);
    int expectedIndex = 0, rows = 0;
    for (auto* a = d.engine.getRoot(); a != nullptr; a = a->next())
    {
        if (dynamic_cast<const TextRowArea*> (a) != nullptr)
        {
            ++rows;
            EXPECT_LE (a->getBounds().width(), 650.0f);
        }
        if (dynamic_cast<const GlyphArea*> (a) != nullptr && a->currentElementIndex() < 20000)
        {
            EXPECT_EQ (a->currentElementIndex(), expectedIndex);
            EXPECT_TRUE (a->getBounds().isIndexable()) << expectedIndex;
            ++expectedIndex;
        }
    }
    EXPECT_EQ (expectedIndex, 20000);
    EXPECT_GT (rows, 100);
    EXPECT_GT (d.pages().size(), 2u);
}

// A view that shows another document after a long one: the areas of the old tree leave the
// spatial index all at once, and the index then holds exactly the placed areas of the new tree.
TEST (LongDocumentLayout, AfterALongDocumentTheIndexHoldsTheNextDocumentsAreas)
{
    LongDocument d (repeated ("/", 3000) + repeated ("|", 50), 1);
    LongDocument next ("ab|cd", 1);
    {
        ScopedLayoutLock lock (&d.engine);
        d.engine.attachRoot (std::make_unique<DocumentArea> (d.engine, next.document));
    }
    layoutAll (d.engine);

    std::set<const AreaBase*> placed;
    for (auto* a = d.engine.getRoot(); a != nullptr; a = a->next())
        if (a->isInIndex())
            placed.insert (a);
    std::lock_guard g (getLayoutLockShared().mutex);
    const auto met = d.engine.areasMeeting (AreaBox::fromBounds (-1.0f, -1.0f, 5000.0f, 5000.0f));
    EXPECT_EQ (std::set<const AreaBase*> (met.begin(), met.end()), placed);
    EXPECT_EQ (d.engine.getAreaIndex().size(), placed.size());
    EXPECT_EQ (d.engine.getObstacleIndex().size(), 3u) << "the two rows (standing for their glyphs) and the break";
}

// A long pass whose boxes to repaint nobody takes meanwhile keeps a bounded list of them, and
// that list still covers every page it placed and every glyph of the text after them; taking
// them all empties it.
TEST (LongDocumentLayout, ALongPassKeepsABoundedListOfBoxesToRepaintThatCoversEveryPage)
{
    LongDocument d (repeated ("|", 3000) + "end", 1);
    const auto& boxes = d.engine.getDirtyBoxes();
    // (More than that many were recorded: each page and its content and break once at least.)
    EXPECT_EQ (boxes.size(), LayoutEngine::maxDirtyBoxes);

    const auto covered = [&boxes] (const AreaBox& b)
    {
        return std::any_of (boxes.begin(), boxes.end(), [&b] (const LayoutEngine::DirtyBox& d)
                            { return d.box.minX <= b.minX && d.box.minY <= b.minY && b.maxX <= d.box.maxX && b.maxY <= d.box.maxY; });
    };
    int checked = 0;
    for (auto* a = d.engine.getRoot(); a != nullptr; a = a->next())
        if ((dynamic_cast<const PageArea*> (a) != nullptr || dynamic_cast<const GlyphArea*> (a) != nullptr)
            && a->getBounds().isIndexable())
        {
            EXPECT_TRUE (covered (a->getBounds())) << typeid (*a).name() << " " << checked;
            ++checked;
        }
    EXPECT_GT (checked, 3000);

    const auto recorded = boxes.size();
    EXPECT_EQ (d.engine.takeDirtyBoxes (std::numeric_limits<std::uint32_t>::max()).size(), recorded);
    EXPECT_TRUE (d.engine.getDirtyBoxes().empty());
}
