// Documents that ask much of layout for their size (glyphs taller than the page, text on pages
// of no width or whose margins reach past them, text boxes nested deep, odd code points), read
// from their files as the program reads them and laid out whole: every glyph placed, each
// where its page puts it.

#include "LayoutTestSupport.h"

#include "document/Document.h"
#include "primitives/OpenCosts.h"
#include "document/storage/DocumentStorage.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/MarginAreas.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"
#include "support/HostileLayoutDocuments.h"
#include "support/QuietLayoutView.h"

#include <gtest/gtest.h>

#include <set>

namespace hostilelayouttest
{
using namespace layouttest;

// A document read from its bytes and laid out to the end in the given page mode.
struct OpenedDocument
{
    OpenedDocument (const hostilelayout::Bytes& bytes, int mode)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        DocumentStorage::readMagic (in);
        loaded = document.loadFromStream (in, Document::makeOpenContext ("hostile.vlt", juce::int64 (bytes.size()))).wasOk();
        document.getDocumentTree().setProperty ("layout", mode, nullptr);
        engine.setTextResources (&shippedTextFonts());
        {
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
        }
        layoutAll (engine);
    }

    template <typename Area>
    std::vector<const Area*> all() const
    {
        std::vector<const Area*> found;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* area = dynamic_cast<const Area*> (a))
                found.push_back (area);
        return found;
    }

    // The glyphs that show a character (the end-of-text glyph left out), each placed.
    std::vector<const GlyphArea*> placedGlyphs() const
    {
        std::vector<const GlyphArea*> glyphs;
        for (auto* g : all<GlyphArea>())
        {
            if (g->isEndOfText())
                continue;
            EXPECT_TRUE (g->getBounds().isIndexable()) << "glyph " << glyphs.size() << " unplaced";
            glyphs.push_back (g);
        }
        return glyphs;
    }

    static const PageContentArea* contentOf (const AreaBase* area)
    {
        for (auto* a = area->getParent(); a != nullptr; a = a->getParent())
            if (auto* content = dynamic_cast<const PageContentArea*> (a))
                return content;
        return nullptr;
    }

    Document document;
    QuietLayoutView view { document };
    LayoutEngine engine { &view };
    bool loaded = false;
};

class PageModes : public ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P (HostileLayout, PageModes, ::testing::Values (1, 2));

TEST_P (PageModes, GlyphsTallerThanThePageTakeAPageEachAtItsTop)
{
    OpenedDocument opened (hostilelayout::glyphsTallerThanThePage (12), GetParam());
    ASSERT_TRUE (opened.loaded);

    const auto glyphs = opened.placedGlyphs();
    ASSERT_EQ (glyphs.size(), 12u);
    std::set<const PageContentArea*> contents;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
    {
        const auto* content = OpenedDocument::contentOf (glyphs[i]);
        ASSERT_NE (content, nullptr);
        contents.insert (content);
        // Each stands at the top of its own page's content, reaching down past its bottom;
        // the overhang of the page before does not push it down.
        EXPECT_FLOAT_EQ (glyphs[i]->getBounds().minY, content->getBounds().minY) << "glyph " << i;
        EXPECT_FLOAT_EQ (glyphs[i]->getBounds().minX, content->getBounds().minX) << "glyph " << i;
        EXPECT_GT (glyphs[i]->getBounds().maxY, content->getBounds().maxY) << "glyph " << i;
    }
    EXPECT_EQ (contents.size(), 12u);
    EXPECT_EQ (opened.all<PageArea>().size(), 13u); // and the end of text on a page of its own
}

TEST_P (PageModes, TextOnPagesOfNoRoomIsPlacedWhole)
{
    const struct
    {
        const char* name;
        hostilelayout::Bytes bytes;
    } cases[] = {
        { "a page 1e-6 cm wide", hostilelayout::textOnPageWithoutWidth (300) },
        { "margins past the page", hostilelayout::textOnPageOfMarginsPastIt (300) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenedDocument opened (c.bytes, GetParam());
        ASSERT_TRUE (opened.loaded);
        const auto glyphs = opened.placedGlyphs();
        EXPECT_EQ (glyphs.size(), 300u);
        // One glyph to a row: the rows follow each other down their pages, none above the one
        // before it on the same page.
        for (std::size_t i = 1; i < glyphs.size(); ++i)
        {
            if (OpenedDocument::contentOf (glyphs[i]) == OpenedDocument::contentOf (glyphs[i - 1]))
            {
                EXPECT_GE (glyphs[i]->getBounds().minY, glyphs[i - 1]->getBounds().maxY - 0.01f) << "glyph " << i;
            }
        }
    }
}

TEST (HostileLayout, NestedTextBoxesShowTheTextOfEachOuterBox)
{
    OpenedDocument opened (hostilelayout::nestedTextBoxes (30, 3), 1);
    ASSERT_TRUE (opened.loaded);

    // A text box shows its text; the boxes nested in its text are not shown inside it.
    const auto boxes = opened.all<Veltrana2TextBoxArea>();
    ASSERT_EQ (boxes.size(), 3u);
    const auto glyphs = opened.placedGlyphs();
    EXPECT_EQ (glyphs.size(), 3u * juce::String ("level 1 ").length());
    for (auto* g : glyphs)
        EXPECT_TRUE (g->hasAncestor (boxes[0]) || g->hasAncestor (boxes[1]) || g->hasAncestor (boxes[2]));
}

TEST (HostileLayout, AHeaderLineOnManyPagesFindsEachPageOnce)
{
    // The walks a header line makes for its pages grow with the pages, not with their square.
    const int pages[] { 100, 400 };
    double walksPerPage[2] {};
    for (int i = 0; i < 2; ++i)
    {
        OpenedDocument opened (hostilelayout::headerLineOnPages (6, pages[i]), 1);
        ASSERT_TRUE (opened.loaded);
        const auto shown = opened.all<PageArea>();
        ASSERT_EQ (shown.size(), size_t (pages[i] + 1));

        // Every page shows its own copy of the line at its top plus the line's offset.
        const auto copies = opened.all<HeaderFooterRowArea>();
        ASSERT_EQ (copies.size(), shown.size());
        std::set<float> tops;
        for (auto* copy : copies)
        {
            EXPECT_EQ (copy->getNumGlyphs(), 6 + 1); // and the end of its text
            tops.insert (copy->getBounds().minY);
        }
        std::set<float> expected;
        for (auto* page : shown)
            expected.insert (page->getBounds().minY + 40.0f);
        EXPECT_EQ (tops, expected);

        walksPerPage[i] = double (opened.engine.getWalkedAreaCount()) / pages[i];
    }
    EXPECT_LT (walksPerPage[1], walksPerPage[0] * 1.5) << walksPerPage[0] << " walks a page for " << pages[0]
                                                       << " pages, " << walksPerPage[1] << " for " << pages[1];
}

TEST (HostileLayout, ALongHeaderLineOnThousandsOfPagesStopsAtWhatItsFileMayTake)
{
    // 300 glyphs on 3,000 pages: 900,000 glyph areas (over 600 MB) from a file of 60 KB.
    const auto bytes = hostilelayout::headerLineOnPages (300, 3000);
    OpenedDocument opened (bytes, 1);
    ASSERT_TRUE (opened.loaded);
    const auto pages = opened.all<PageArea>();
    ASSERT_EQ (pages.size(), 3001u);

    // The line shows on the first pages, each copy whole, and on no page after them.
    std::set<float> tops;
    for (auto* copy : opened.all<HeaderFooterRowArea>())
    {
        if (copy->getNumGlyphs() == 0)
            continue;
        EXPECT_EQ (copy->getNumGlyphs(), 301);
        tops.insert (copy->getBounds().minY);
    }
    ASSERT_GT (tops.size(), 10u);
    ASSERT_LT (tops.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ (tops.count (pages[i]->getBounds().minY + 40.0f), i < tops.size() ? 1u : 0u) << "page " << i + 1;

    // What the copies hold is charged to the file, within its allowance, and the refusal says what.
    auto& context = opened.document.getOpenContext();
    const auto copiedBytes = std::uint64_t (tops.size() - 1) * 301 * prim::costs::copiedGlyphMemory;
    EXPECT_LE (copiedBytes, context.getSpent (prim::OpenContext::Cost::elementMemory));
    EXPECT_LE (context.getSpent (prim::OpenContext::Cost::elementMemory),
               prim::OpenContext::allowanceFor (prim::OpenContext::Cost::elementMemory, bytes.size()));
    EXPECT_TRUE (context.wasRefused());
    EXPECT_NE (context.getProblem().find ("header or footer line"), std::string::npos) << context.getProblem();

    // Laid out again, the line keeps its pages and is not charged again.
    const auto spent = context.getSpent (prim::OpenContext::Cost::elementMemory);
    {
        ScopedLayoutLock lock (&opened.engine);
        opened.document.getDocumentTree().getChildWithName (DocumentKeys::pageType).getChild (0).setProperty ("y", 50.0, nullptr);
    }
    layoutAll (opened.engine);
    size_t shown = 0;
    for (auto* copy : opened.all<HeaderFooterRowArea>())
        shown += copy->getNumGlyphs() > 0 && copy->getBounds().minY == copy->getBounds().minY ? 1 : 0;
    EXPECT_EQ (shown, tops.size());
    EXPECT_EQ (context.getSpent (prim::OpenContext::Cost::elementMemory), spent);
}

// Many header lines of one glyph each: each line finds its pages, and each glyph the glyph
// after it, without walking the lines after its own, so the walks grow with the lines and not
// with their square. Every line shows its glyph on every page, at the page's top plus its y.
TEST (HostileLayout, ManyHeaderLinesAreLaidOutInWalksLinearInTheirNumber)
{
    for (const int pages : { 1, 3 })
    {
        SCOPED_TRACE (pages);
        const int lines[] { 250, 2000 };
        double walksPerLine[2] {};

        for (int i = 0; i < 2; ++i)
        {
            OpenedDocument opened (hostilelayout::headerLinesOfOneGlyph (lines[i], pages - 1), 1);
            ASSERT_TRUE (opened.loaded);
            const auto shown = opened.all<PageArea>();
            ASSERT_EQ (shown.size(), size_t (pages));

            const auto areas = opened.all<HeadersFootersArea>();
            ASSERT_EQ (areas.size(), size_t (lines[i]));
            for (size_t l = 0; l < areas.size(); ++l)
            {
                std::vector<float> tops;
                for (auto& copy : areas[l]->getChildren())
                {
                    const auto& row = static_cast<const HeaderFooterRowArea&> (copy);
                    ASSERT_EQ (row.getNumGlyphs(), 2) << "line " << l; // its glyph and the end of its text
                    EXPECT_EQ (static_cast<const GlyphArea&> (row.getChildren().front()).getCharacter(), 'a' + int (l % 26));
                    tops.push_back (row.getBounds().minY);
                }
                std::vector<float> expected;
                for (auto* page : shown)
                    expected.push_back (page->getBounds().minY + float (l % 1000));
                ASSERT_EQ (tops, expected) << "line " << l;
            }

            walksPerLine[i] = double (opened.engine.getWalkedAreaCount()) / lines[i];
        }

        EXPECT_LT (walksPerLine[1], 1.5 * walksPerLine[0]) << walksPerLine[0] << " walks a line for " << lines[0]
                                                           << " lines, " << walksPerLine[1] << " for " << lines[1];
    }
}

// A header line removed and put back (delete, then undo) again and again while two views
// show the document: each time both views make the line's copies again, and the file is
// charged for them once, not once a view and round. Removed, the line gives its charge back.
TEST (HostileLayout, AHeaderLineRemovedAndPutBackInTwoViewsIsChargedOnceAndShownOnEveryPage)
{
    // 4 glyphs (and the end of the text) on 201 pages, in two views: the line charged again
    // at each round would be refused within 25 rounds.
    constexpr int pages = 201, glyphs = 4;
    const auto bytes = hostilelayout::headerLineOnPages (glyphs, pages - 1);

    Document document;
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    ASSERT_TRUE (document.loadFromStream (in, Document::makeOpenContext ("header.vlt", juce::int64 (bytes.size()))).wasOk());

    QuietLayoutView first (document), second (document);
    QuietLayoutView* views[2] { &first, &second };
    std::unique_ptr<LayoutEngine> engines[2];
    for (int v = 0; v < 2; ++v)
    {
        engines[v] = std::make_unique<LayoutEngine> (views[v]);
        engines[v]->setTextResources (&shippedTextFonts());
        ScopedLayoutLock lock (engines[v].get());
        engines[v]->attachRoot (AreaFactory::document (*engines[v], document.getDocumentTree()), document.getGradeReportTree());
    }
    // Each view lays out, then lets go of what left its tree (as a view does when it is told
    // that layout has made progress).
    const auto layOutBoth = [&engines]
    {
        for (auto& e : engines)
        {
            layoutAll (*e);
            ScopedLayoutLock lock (nullptr);
            e->destroyDetachedAreas();
        }
    };
    layOutBoth();

    // The pages of a view that show the whole line at the line's offset.
    const auto pagesShowingTheLine = [] (const LayoutEngine& engine)
    {
        std::set<float> tops;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* copy = dynamic_cast<const HeaderFooterRowArea*> (a); copy != nullptr && copy->getNumGlyphs() == glyphs + 1)
                tops.insert (copy->getBounds().minY);
        size_t shown = 0;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* page = dynamic_cast<const PageArea*> (a))
                shown += tops.count (page->getBounds().minY + 40.0f);
        return shown;
    };

    auto& context = document.getOpenContext();
    const auto memory = prim::OpenContext::Cost::elementMemory;
    const auto spentShown = context.getSpent (memory);
    const auto copiesCost = std::uint64_t (pages - 1) * (glyphs + 1) * prim::costs::copiedGlyphMemory;
    ASSERT_GE (spentShown, copiesCost);
    for (auto& e : engines)
        ASSERT_EQ (pagesShowingTheLine (*e), size_t (pages));

    auto page = document.getDocumentTree().getChildWithName (DocumentKeys::pageType);
    auto line = page.getChild (0);
    auto& undo = document.getUndoManager();

    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE (round);
        undo.beginNewTransaction();
        {
            ScopedLayoutLock lock (engines[round % 2].get());
            page.removeChild (line, &undo);
        }
        layOutBoth();
        for (auto& e : engines)
            for (auto* a = e->getRoot(); a != nullptr; a = a->next())
                ASSERT_EQ (dynamic_cast<const HeadersFootersArea*> (a), nullptr);
        // Nothing shows the line: what its copies were charged is back.
        ASSERT_EQ (context.getSpent (memory), spentShown - copiesCost);

        {
            ScopedLayoutLock lock (engines[round % 2].get());
            ASSERT_TRUE (undo.undo());
        }
        layOutBoth();
        ASSERT_EQ (context.getSpent (memory), spentShown);
        for (auto& e : engines)
            ASSERT_EQ (pagesShowingTheLine (*e), size_t (pages));
    }
    EXPECT_FALSE (context.wasRefused()) << context.getProblem();
}

TEST (HostileLayout, TextBoxesThatGoClearOnlyTheirOwnIconEntries)
{
    // Each box that goes clears its own icon's entry, not every entry of the document.
    const int boxes[] { 100, 400 };
    double walksPerBox[2] {};
    for (int i = 0; i < 2; ++i)
    {
        OpenedDocument opened (hostilelayout::textBoxesWithAnIconEach (boxes[i]), 1);
        ASSERT_TRUE (opened.loaded);
        const auto icons = opened.all<MarginIconArea>();
        ASSERT_EQ (icons.size(), size_t (boxes[i]));
        // Each icon stands beside its box.
        const auto texts = opened.all<Veltrana2TextBoxArea>();
        ASSERT_EQ (texts.size(), icons.size());
        for (size_t b = 0; b < texts.size(); ++b)
            EXPECT_FLOAT_EQ (icons[b]->getBounds().minY, texts[b]->getBounds().minY) << "icon " << b;

        const auto before = opened.engine.getWalkedAreaCount();
        {
            ScopedLayoutLock lock (&opened.engine);
            auto* buffer = opened.document.getDocumentBuffer();
            DocumentBuffer::ElementList removed;
            buffer->eraseRange (0, (int) buffer->size() - 1, removed);
        }
        layoutAll (opened.engine);
        EXPECT_TRUE (opened.all<Veltrana2TextBoxArea>().empty());
        // The icons left without their boxes go to the top of the first page's content.
        for (auto* icon : opened.all<MarginIconArea>())
        {
            const auto* entry = opened.engine.findMarginIconEntry (icon->getId());
            ASSERT_NE (entry, nullptr);
            EXPECT_EQ (entry->targetArea, nullptr);
        }
        walksPerBox[i] = double (opened.engine.getWalkedAreaCount() - before) / boxes[i];
    }
    EXPECT_LT (walksPerBox[1], walksPerBox[0] * 1.5) << walksPerBox[0] << " walks a box for " << boxes[0] << " boxes, "
                                                     << walksPerBox[1] << " for " << boxes[1];
}

TEST (HostileLayout, ErasingARunOfTextBoxesFindsTheAreaBeforeThemInStepsLinearInTheBoxes)
{
    // Each erased box's area looks for the element area before the run (the place an edit
    // goes back to): found through the element before the run, not by a walk back over the
    // pages the erasing has emptied. Counted over the erasing alone, at n and 8n boxes, for a
    // run from the document's start and for a run after a first box that stays.
    struct Case
    {
        const char* name;
        int first; // the first erased element
    };
    for (const auto& c : { Case { "from the start", 0 }, Case { "after the first box", 1 } })
    {
        SCOPED_TRACE (c.name);
        const int boxes[] { 50, 400 };
        double walksPerBox[2] {};
        for (int i = 0; i < 2; ++i)
        {
            OpenedDocument opened (hostilelayout::textBoxesWithAnIconEach (boxes[i]), 1);
            ASSERT_TRUE (opened.loaded);
            auto* buffer = opened.document.getDocumentBuffer();
            const auto kept = opened.all<Veltrana2TextBoxArea>();
            ASSERT_EQ (kept.size(), size_t (boxes[i]));
            const auto before = opened.engine.getWalkedAreaCount();
            {
                ScopedLayoutLock lock (&opened.engine);
                opened.engine.clearLastEditedArea();
                DocumentBuffer::ElementList removed;
                ASSERT_TRUE (buffer->eraseRange (c.first, (int) buffer->size() - 1, removed));
            }
            walksPerBox[i] = double (opened.engine.getWalkedAreaCount() - before) / boxes[i];
            // The place the edit goes back to: the box before the run, or none.
            if (c.first == 0)
            {
                EXPECT_EQ (opened.engine.getLastEditedArea(), nullptr);
            }
            else
            {
                EXPECT_EQ (opened.engine.getLastEditedArea(), kept.front());
            }
            layoutAll (opened.engine);
            EXPECT_EQ (opened.all<Veltrana2TextBoxArea>().size(), size_t (c.first));
        }
        EXPECT_LT (walksPerBox[1], walksPerBox[0] * 1.5) << walksPerBox[0] << " walks a box for " << boxes[0] << " boxes, "
                                                         << walksPerBox[1] << " for " << boxes[1];
    }
}

TEST (HostileLayout, GlyphsOfTheLargestSizesAreNoTallerThanTheirFont)
{
    // Each takes a page of its own and reaches a few pages down at most: a search for room
    // weighs the glyphs of a few pages before it, not of all of them.
    const struct
    {
        float points;
        float height;
    } sizes[] { { 600.0f, 1200.0f }, { 5000.0f, 10000.0f }, { 6000.0f, 10000.0f }, { 1.0e30f, 10000.0f } };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.points);
        const int glyphs[] { 30, 120 };
        double walksPerGlyph[2] {};
        for (int i = 0; i < 2; ++i)
        {
            OpenedDocument opened (hostilelayout::textOfSize (glyphs[i], size.points), 1);
            ASSERT_TRUE (opened.loaded);
            const auto placed = opened.placedGlyphs();
            ASSERT_EQ (placed.size(), size_t (glyphs[i]));
            for (auto* g : placed)
                EXPECT_FLOAT_EQ (g->getBounds().height(), size.height);
            walksPerGlyph[i] = double (opened.engine.getWalkedAreaCount()) / glyphs[i];
        }
        EXPECT_LT (walksPerGlyph[1], walksPerGlyph[0] * 1.5) << walksPerGlyph[0] << " walks a glyph for " << glyphs[0]
                                                             << " glyphs, " << walksPerGlyph[1] << " for " << glyphs[1];
    }
}

TEST (HostileLayout, GlyphsOfNoSizeAreAlignedOnceEach)
{
    // Thousands of them share a row, which is finished again after each glyph: its alignment
    // looks at what moved, not at the whole row each time.
    const int glyphs[] { 500, 2000 };
    double walksPerGlyph[2] {};
    for (int i = 0; i < 2; ++i)
    {
        OpenedDocument opened (hostilelayout::textOfSize (glyphs[i], 0.0f), 1);
        ASSERT_TRUE (opened.loaded);
        const auto placed = opened.placedGlyphs();
        ASSERT_EQ (placed.size(), size_t (glyphs[i]));
        for (size_t g = 1; g < placed.size(); ++g)
        {
            if (placed[g]->getParent() == placed[g - 1]->getParent())
            {
                EXPECT_GE (placed[g]->getBounds().minX, placed[g - 1]->getBounds().minX) << "glyph " << g;
            }
        }
        walksPerGlyph[i] = double (opened.engine.getWalkedAreaCount()) / glyphs[i];
    }
    EXPECT_LT (walksPerGlyph[1], walksPerGlyph[0] * 1.5) << walksPerGlyph[0] << " walks a glyph for " << glyphs[0]
                                                         << " glyphs, " << walksPerGlyph[1] << " for " << glyphs[1];
}

TEST (HostileLayout, OddCodePointsAreEachPlaced)
{
    OpenedDocument opened (hostilelayout::glyphsOfOddCodePoints (160), 1);
    ASSERT_TRUE (opened.loaded);
    EXPECT_EQ (opened.placedGlyphs().size(), 160u);
}

// A question of more columns a line than its band has points: every column is narrower than
// a glyph, so each answer's text reaches across the columns of the answers after it. Laying it
// out walks a bounded number of areas for each answer: a row's search for room does not weigh
// every earlier answer's glyphs that cross it, and a column does not walk the answers not yet
// handed on to the columns after it. Each answer still takes its own column, in order, at the
// band's top.
TEST (HostileLayout, AnswersInColumnsNarrowerThanAGlyphAreLaidOutInStepsLinearInTheirNumber)
{
    for (const int columns : { 1000000, 8000 })
    {
        SCOPED_TRACE (columns);
        const int answers[] { 200, 2000 };
        double walksPerAnswer[2] {}, stepsPerAnswer[2] {};

        for (int i = 0; i < 2; ++i)
        {
            OpenedDocument opened (hostilelayout::questionOfAnswersInColumns (answers[i], columns), 1);
            ASSERT_TRUE (opened.loaded);
            walksPerAnswer[i] = double (opened.engine.getWalkedAreaCount()) / answers[i];
            stepsPerAnswer[i] = double (opened.engine.getStepCount()) / answers[i];

            const auto shown = opened.all<Veltrana2MCColumnArea>();
            ASSERT_EQ (shown.size(), size_t (answers[i]));
            const float top = shown.front()->getBounds().minY;
            for (int c = 0; c < answers[i]; ++c)
            {
                ASSERT_EQ (shown[(size_t) c]->getColumnIndex(), c);
                ASSERT_EQ (shown[(size_t) c]->getChildren().size(), 1u) << c;
                EXPECT_EQ (shown[(size_t) c]->getBounds().minY, top) << c;
                if (c > 0)
                {
                    EXPECT_GE (shown[(size_t) c]->getBounds().minX, shown[(size_t) c - 1]->getBounds().minX) << c;
                }
            }
            for (auto* g : opened.placedGlyphs())
            {
                if (g->hasAncestor (shown.front()->getParent()))
                {
                    EXPECT_GE (g->getBounds().minY, top);
                }
            }
        }

        EXPECT_LT (walksPerAnswer[1], 1.5 * walksPerAnswer[0]) << walksPerAnswer[0] << " " << walksPerAnswer[1];
        EXPECT_LT (stepsPerAnswer[1], 1.5 * stepsPerAnswer[0]) << stepsPerAnswer[0] << " " << stepsPerAnswer[1];
    }
}
} // namespace hostilelayouttest
