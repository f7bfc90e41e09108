/*
 * Checks where margin icons and header or footer lines end up when a document is laid out, edited,
 * undone, fed bad values and painted. MarginDocument does the shared work: its constructor fills
 * the trees and the buffer, attaches a DocumentArea for them and lays it out on the calling
 * thread, so a test can read boxes at once. A test that changes the document does so with the
 * layout lock held and runs layoutAll before it looks at boxes again; edit() joins the two steps.
 * The expected numbers share one geometry: pages of 850 by 1100 with gaps of 12.5, and content 100
 * in from the page's left edge.
 */
#include "LayoutTestSupport.h"

#include "document/ElementTrees.h"
#include "layout/FontSource.h"
#include "layout/MarginAreas.h"
#include "layout/PageAreas.h"

#include <gtest/gtest.h>

#include <limits>

using namespace layouttest;

namespace marginareastest
{
// The position in this array is the kind number: IconSpec::kind picks the click data tree from it,
// and getClickKind() is expected to give the same number back. Reordering the names would
// therefore break the stacking cases as well as the kind checks.
const juce::Identifier clickKinds[] { "AudioResource", "Vl2EmbeddedAudio", "StreamingAudioLink",
                                      "StreamingVideoLink", "HtmlFileLink", "VltFileLink" };

// One icon to create before the first layout. A void yAdjustment leaves the property unset, which
// is not the same input as 0.0.
struct IconSpec
{
    int element;         // index of the buffer element that lists the icon; -1 none
    juce::var yAdjustment;
    int kind;            // 0 to 5
};

// One header or footer line to put under the page tree; the type becomes the tree's name. A void y
// leaves the property out, so a case can test a line that has no position at all.
struct LineSpec
{
    const char* type; // "headerFooter" or "studentID"
    juce::var y;
    const char* text;
};

// A document laid out on the calling thread. Content: "|" a page break, "/" a line break,
// any other character a glyph. The page's top margin puts the content's top at 300.
struct MarginDocument
{
    // Builds the trees completely before a DocumentArea is attached, so the first layout already
    // sees the lines, the text and the icons. Lines are appended to the page in the order given,
    // which lets tests reach the first one as the page's child 0.
    MarginDocument (const juce::String& content, int mode, const std::vector<IconSpec>& icons = {},
                    const std::vector<LineSpec>& lines = {})
    {
        engine.setTextResources (&shippedTextFonts());
        document.setProperty ("layout", mode, nullptr);
        juce::ValueTree page ("page");
        page.setProperty ("topMarginHeight", 2.875, nullptr);
        document.appendChild (page, nullptr);

        for (const auto& line : lines)
        {
            juce::ValueTree tree { juce::Identifier (line.type) };
            if (! line.y.isVoid())
                tree.setProperty ("y", line.y, nullptr);
            page.appendChild (tree, nullptr);
            setLineText (tree, line.text);
        }

        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        auto elements = elementsOf (content);
        buffer->insertRange (0, elements);

        auto margin = Element::getLeftMarginTree (document);
        for (const auto& wanted : icons)
        {
            auto icon = MarginIconElement::make();
            MarginIconElement::setClickData (icon, juce::ValueTree (clickKinds[wanted.kind]));
            if (! wanted.yAdjustment.isVoid())
                icon.setProperty ("yAdjustment", wanted.yAdjustment, nullptr);
            // attachMarginIcon both puts the icon in the margin tree and lists its id in the
            // element's "marginIcons" property. With element -1 the icon goes into the margin tree
            // alone, which gives an icon that no element places.
            if (wanted.element >= 0)
                Element::attachMarginIcon (buffer->getElement (wanted.element)->getTree(), document, icon);
            else
                margin.appendChild (icon, nullptr);
        }

        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
        lock.release();
        layoutAll (engine);
    }

    // Works on a line tree whether or not it already hangs under a page: the constructor calls it
    // after appending the line, while the test that adds a student line fills the text first and
    // appends afterwards.
    static void setLineText (juce::ValueTree line, const juce::String& text)
    {
        auto* lineBuffer = Element::getOrCreateHeaderFooterBuffer (line, false);
        DocumentBuffer::ElementList glyphs;
        for (auto c : text)
            glyphs.push_back (DocumentBufferElement::makeGlyph (c, {}, 0));
        lineBuffer->insertRange (0, glyphs);
    }

    // The cast holds because the constructor attaches a DocumentArea as the root, and no test here
    // replaces it.
    DocumentArea& root() const { return static_cast<DocumentArea&> (*engine.getRoot()); }

    // Walks the tree in layout order through next() and keeps the areas that are an Area or derive
    // from it. The pointers belong to the engine, so a list taken before an edit that adds or
    // removes such areas has to be fetched again, as the header tests do.
    template <typename Area>
    std::vector<Area*> all() const
    {
        std::vector<Area*> found;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (auto* t = dynamic_cast<Area*> (a))
                found.push_back (t);
        return found;
    }

    // Returns copies of the boxes, so the result stays readable after a later layout moves or
    // removes the pages.
    std::vector<AreaBox> pages() const
    {
        std::vector<AreaBox> boxes;
        for (auto* p : all<PageArea>())
            boxes.push_back (p->getBounds());
        return boxes;
    }

    // Icons in the order of the "leftMargin" tree.
    std::vector<MarginIconArea*> icons() const { return all<MarginIconArea>(); }

    // Finds the first area in layout order that shows the element now at this index. An insertion
    // or removal before the element shifts its index, so callers must count again after an edit.
    // The result is null when no area shows the element, and the callers here dereference it
    // without checking.
    AreaBase* areaOf (int element) const
    {
        auto* e = buffer->getElement (element);
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (a->getBufferElement() == e)
                return a;
        return nullptr;
    }

    // Reads the text back from a row's glyph areas. Character 0 is skipped because the end of a
    // line's text also has an area in the row: a line with empty text still gives a row with a
    // child, but an empty string here. The row's children must all be GlyphArea objects, as the
    // cast is unchecked.
    static juce::String textOf (const AreaBase& row)
    {
        juce::String t;
        for (auto& g : row.asContainer()->getChildren())
            if (auto c = static_cast<const GlyphArea&> (g).getCharacter(); c != 0)
                t << juce::String::charToString ((juce::juce_wchar) c);
        return t;
    }

    // Every placed area has a box of four finite values.
    void expectNoNaNBox() const
    {
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
        {
            const auto& b = a->getBounds();
            // An area with no place yet passes; only a placed box with a non-finite value fails.
            EXPECT_TRUE (! b.isPlaced() || b.isIndexable()) << typeid (*a).name();
        }
    }

    // Runs the change with the lock held and lays out after the inner scope has released it.
    // Detached areas are not destroyed here, and the test about lost pages depends on finding them
    // still waiting afterwards.
    template <typename Edit>
    void edit (Edit&& change)
    {
        {
            ScopedLayoutLock lock (&engine);
            change();
        }
        layoutAll (engine);
    }

    // Declared before the engine, which takes its address; members are destroyed in reverse order,
    // so the view is still there while the engine is torn down.
    FakeView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};

// Content left 112.5, so the icon column starts at 112.5 - 16 - 20.
constexpr float columnX = 76.5f;
// The first page starts 12.5 down the desk, and the top margin of 2.875 set in the constructor
// takes 287.5: 12.5 + 287.5 = 300.
constexpr float firstContentTop = 300.0f;
// Page 2 in mode 1: page top 1125, content top 1125 + 287.5.
constexpr float secondContentTop = 1412.5f;
} // namespace marginareastest

using namespace marginareastest;

// Runs one fresh document per row of the table. The icon's top is its element's top plus
// yAdjustment, its left edge is the column unless it overlaps another icon, and its size is always
// expected to be 20 by 20.
TEST (MarginAreas, OffsetsAndKindsGiveIconBoxes)
{
    struct Case
    {
        const char* name;
        juce::String content;
        std::vector<IconSpec> icons;
        std::vector<std::pair<float, float>> positions; // (left, top) per icon, tree order
    };
    // Icons are 20 high, so tops 10 apart overlap and tops 25 apart do not. Overlapping icons
    // spread leftwards in steps of 20, the largest kind staying at the column: kinds 5, 1 and 2 in
    // a chain get lefts 76.5, 36.5 and 56.5. An offset of 800 gives 300 + 800 = 1100, which is
    // 87.5 past the content bottom at 1012.5; with a second page the icon lands 87.5 below that
    // page's content top, at 1500, and without one it stays at 1100.
    const std::vector<Case> cases {
        { "beside its element", "ab", { { 0, 0.0, 0 } }, { { columnX, firstContentTop } } },
        { "offset below the element", "ab", { { 0, 42.0, 0 } }, { { columnX, firstContentTop + 42 } } },
        { "10 apart: larger kind at the column", "ab", { { 0, 0.0, 0 }, { 1, 10.0, 3 } },
          { { columnX - 20, firstContentTop }, { columnX, firstContentTop + 10 } } },
        { "10 apart: kinds the other way", "ab", { { 0, 0.0, 4 }, { 1, 10.0, 2 } },
          { { columnX, firstContentTop }, { columnX - 20, firstContentTop + 10 } } },
        { "three in a chain", "ab", { { 0, 0.0, 5 }, { 0, 10.0, 1 }, { 1, 20.0, 2 } },
          { { columnX, firstContentTop }, { columnX - 40, firstContentTop + 10 }, { columnX - 20, firstContentTop + 20 } } },
        { "25 apart: one column", "ab", { { 0, 0.0, 0 }, { 1, 25.0, 3 } },
          { { columnX, firstContentTop }, { columnX, firstContentTop + 25 } } },
        { "past the bottom: next page's content top", "ab|cd", { { 0, 800.0, 0 } },
          { { columnX, secondContentTop + (300 + 800 - 1012.5f) } } },
        { "past the bottom of the last page stays", "ab", { { 0, 800.0, 0 } }, { { columnX, firstContentTop + 800 } } },
        { "element on page 2", "ab|cd", { { 3, 5.0, 0 } }, { { columnX, secondContentTop + 5 } } },
        { "listed by no element: first content top", "ab|cd", { { -1, 50.0, 0 } }, { { columnX, firstContentTop } } },
        { "non-finite offset reads as 0", "ab", { { 0, std::numeric_limits<double>::quiet_NaN(), 0 } },
          { { columnX, firstContentTop } } },
        { "infinite offset reads as 0", "ab", { { 1, std::numeric_limits<double>::infinity(), 0 } },
          { { columnX, firstContentTop } } },
    };

    for (const auto& c : cases)
    {
        MarginDocument d (c.content, 1, c.icons);
        const auto icons = d.icons();
        // The loop below pairs icons and positions by index, so a wrong count has to end the test
        // here.
        ASSERT_EQ (icons.size(), c.positions.size()) << c.name;

        for (std::size_t i = 0; i < icons.size(); ++i)
        {
            const auto& b = icons[i]->getBounds();
            EXPECT_FLOAT_EQ (b.minX, c.positions[i].first) << c.name << " icon " << i;
            EXPECT_FLOAT_EQ (b.minY, c.positions[i].second) << c.name << " icon " << i;
            EXPECT_FLOAT_EQ (b.width(), 20.0f) << c.name;
            EXPECT_FLOAT_EQ (b.height(), 20.0f) << c.name;
        }
        d.expectNoNaNBox();
    }
}

TEST (MarginAreas, IconsReadTheirKindAndLinkType)
{
    MarginDocument d ("ab", 1, { { 0, 0.0, 3 }, { 0, 40.0, 5 }, { 1, 80.0, 0 } });
    const auto icons = d.icons();
    ASSERT_EQ (icons.size(), 3u);
    // Each pair holds the expected kind and whether the icon is a video link, in the order the
    // icons were given. Of these three only kind 3, "StreamingVideoLink", is one.
    const std::vector<std::pair<int, bool>> expected { { 3, true }, { 5, false }, { 0, false } };
    for (std::size_t i = 0; i < icons.size(); ++i)
    {
        EXPECT_EQ (icons[i]->getClickKind(), expected[i].first);
        EXPECT_EQ (icons[i]->isVideoLink(), expected[i].second);
        EXPECT_TRUE (icons[i]->isBlock() && icons[i]->handlesClick() && icons[i]->reactsToHover());
    }
}

// Shows that an icon is tied to its element and not to a position or an index: it moves when the
// element changes page, and falls back when the element is gone.
TEST (MarginAreas, AnIconFollowsItsElementOntoTheNextPage)
{
    MarginDocument d ("abcd", 1, { { 2, 4.0, 0 } });
    ASSERT_EQ (d.icons().size(), 1u);
    EXPECT_FLOAT_EQ (d.icons()[0]->getBounds().minY, d.areaOf (2)->getBounds().minY + 4.0f);

    // A page break before the element moves it, and the icon with it, to page 2.
    d.edit ([&]
    {
        DocumentBuffer::ElementList one;
        one.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("pageBreak")));
        d.buffer->insertRange (1, one);
    });
    // The break went in at index 1, so the element that was at index 2 is now at index 3, the
    // first one on page 2. The lookups and the removal below use the new index.
    ASSERT_EQ (d.pages().size(), 2u);
    EXPECT_FLOAT_EQ (d.areaOf (3)->getBounds().minY, secondContentTop);
    EXPECT_FLOAT_EQ (d.icons()[0]->getBounds().minY, secondContentTop + 4.0f);

    // Its element gone, the icon goes back to the first page's content top.
    d.edit ([&]
    {
        DocumentBuffer::ElementList removed;
        // The range excludes its end, so just the icon's own element goes. Its offset of 4 no
        // longer counts afterwards: the icon is expected exactly at 300, as for an icon that was
        // never listed.
        d.buffer->eraseRange (3, 4, removed);
    });
    EXPECT_FLOAT_EQ (d.icons()[0]->getBounds().minY, firstContentTop);
}

TEST (MarginAreas, DroppedIconsSnapToTheElementTopOrKeepTheirOffset)
{
    // Elements: 0 'a', 1 'b', 2 line break, 3 'c', 4 'd'.
    struct Case
    {
        const char* name;
        int relativeTo;   // element whose top the drop is measured from
        float below;      // drop point below that top
        int owner;        // element that lists the icon afterwards
        float yAdjustment;
    };
    // The drop point is the middle of the icon, so its top lies 10 higher: a drop 13 below the
    // element would leave a top 3 below and snaps to offset 0, while 17 below leaves 7, which is
    // kept. The line break must have a top different from the first glyph's, because the same
    // distances measured from it give owner 2 instead of 0.
    const std::vector<Case> cases {
        { "13 below the first glyph", 0, 13.0f, 0, 0.0f },
        { "17 below the first glyph", 0, 17.0f, 0, 7.0f },
        { "at the first glyph's top", 0, 10.0f, 0, 0.0f },
        { "13 below the line break", 2, 13.0f, 2, 0.0f },
        { "17 below the line break", 2, 17.0f, 2, 7.0f },
        { "above the content: clamped to its top", 0, -200.0f, 0, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The icon starts on element 4, which owns it in none of the cases, so every case must
        // take the id out of one list and put it in another.
        MarginDocument d ("ab/cd", 1, { { 4, 0.0, 0 } });
        auto& icon = *d.icons()[0];
        const float dropY = d.areaOf (c.relativeTo)->getBounds().minY + c.below;
        juce::UndoManager undo;

        {
            ScopedLayoutLock lock (&d.engine);
            EXPECT_TRUE (d.engine.moveMarginIcon (icon, 90.0f, dropY, &undo)) << c.name;
        }
        layoutAll (d.engine);

        // Looks at all five elements, not just the new owner, so an id left behind on the old
        // element or added to a second one fails. getArray() gives null for an element without the
        // property, which counts as not listed.
        for (int e = 0; e < 5; ++e)
        {
            const auto* ids = d.buffer->getElement (e)->getTree().getProperty ("marginIcons").getArray();
            const bool lists = ids != nullptr && ids->contains (icon.getIdString());
            EXPECT_EQ (lists, e == c.owner) << c.name << " element " << e;
        }
        EXPECT_NEAR ((float) icon.getElementTree().getProperty ("yAdjustment"), c.yAdjustment, 0.001f) << c.name;
        EXPECT_NEAR (icon.getBounds().minY, d.areaOf (c.owner)->getBounds().minY + c.yAdjustment, 0.001f) << c.name;
    }
}

// Whichever line takes the icon over, element and offset must add up to the drop point less half
// the icon's height. The icon is not put back between drops, so each one starts from where the
// last ended. All three points lie in the first page's content, between 300 and 1012.5, and the
// null undo manager shows that a move works without one.
TEST (MarginAreas, ADropFarFromTheElementKeepsTheIconWhereItWasDropped)
{
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "line " << i << "/";
    MarginDocument d (text, 1, { { 0, 0.0, 2 } });
    auto& icon = *d.icons()[0];

    for (float y : { 420.0f, 655.5f, 980.0f })
    {
        {
            ScopedLayoutLock lock (&d.engine);
            d.engine.moveMarginIcon (icon, 60.0f, y, nullptr);
        }
        layoutAll (d.engine);
        EXPECT_NEAR (icon.getBounds().minY, y - 10.0f, 0.01f) << y;
    }
}

TEST (MarginAreas, MovingAnIconIsOneUndoableStep)
{
    // The last element lists two icons and only the first is moved, so the test also sees whether
    // the other id survives the move and the undo.
    MarginDocument d ("ab/cd", 1, { { 4, 12.0, 0 }, { 4, 60.0, 1 } });
    auto& icon = *d.icons()[0];
    const auto other = d.icons()[1]->getIdString();
    // A ValueTree is a handle to shared data, so these two keep showing the current properties
    // through the move, the undo and the redo.
    auto first = d.buffer->getElement (0)->getTree();
    auto last = d.buffer->getElement (4)->getTree();
    const float before = icon.getBounds().minY;
    juce::UndoManager undo;

    {
        ScopedLayoutLock lock (&d.engine);
        d.engine.moveMarginIcon (icon, 90.0f, firstContentTop + 25.0f, &undo);
    }
    layoutAll (d.engine);
    ASSERT_NE (first.getProperty ("marginIcons").getArray(), nullptr);
    EXPECT_TRUE (first.getProperty ("marginIcons").getArray()->contains (icon.getIdString()));
    EXPECT_EQ (last.getProperty ("marginIcons").getArray()->size(), 1);
    EXPECT_TRUE (last.getProperty ("marginIcons").getArray()->contains (other));
    // Dropped at 325, the icon's top is 10 higher at 315, which is 15 below the first element.
    EXPECT_NEAR (icon.getBounds().minY, firstContentTop + 15.0f, 0.01f);

    {
        ScopedLayoutLock lock (&d.engine);
        EXPECT_TRUE (undo.undo());
    }
    layoutAll (d.engine);
    // Moving changes two elements' lists and the icon's offset. Nothing being left after a single
    // undo() shows that all of this was recorded as one transaction.
    EXPECT_FALSE (undo.canUndo());
    // The property itself must be gone, not left behind as an empty array, since the element had
    // none before the move.
    EXPECT_FALSE (first.hasProperty ("marginIcons"));
    ASSERT_NE (last.getProperty ("marginIcons").getArray(), nullptr);
    EXPECT_EQ (last.getProperty ("marginIcons").getArray()->size(), 2);
    EXPECT_FLOAT_EQ ((float) icon.getElementTree().getProperty ("yAdjustment"), 12.0f);
    EXPECT_FLOAT_EQ (icon.getBounds().minY, before);

    {
        ScopedLayoutLock lock (&d.engine);
        EXPECT_TRUE (undo.redo());
    }
    layoutAll (d.engine);
    EXPECT_TRUE (first.getProperty ("marginIcons").getArray()->contains (icon.getIdString()));
    EXPECT_NEAR (icon.getBounds().minY, firstContentTop + 15.0f, 0.01f);
}

TEST (MarginAreas, AnIconAddedOrRemovedInTheMarginTreeComesAndGoes)
{
    MarginDocument d ("ab", 1);
    EXPECT_TRUE (d.icons().empty());
    auto icon = MarginIconElement::make();
    MarginIconElement::setClickData (icon, juce::ValueTree ("AudioResource"));
    d.edit ([&] { Element::attachMarginIcon (d.buffer->getElement (1)->getTree(), d.document, icon); });
    ASSERT_EQ (d.icons().size(), 1u);
    EXPECT_FLOAT_EQ (d.icons()[0]->getBounds().minY, firstContentTop);
    EXPECT_FLOAT_EQ (d.icons()[0]->getBounds().minX, columnX);

    // The step takes the icon out of the margin tree only and does not edit the element's list;
    // the area must still go.
    d.edit ([&] { Element::getLeftMarginTree (d.document).removeChild (icon, nullptr); });
    EXPECT_TRUE (d.icons().empty());
}

//==============================================================================
TEST (HeadersFooters, PagesGiveHeaderCopies)
{
    // One line per document, with the expected corner of each of its copies. The left edge is the
    // content's left on that page, and the top is the page's top plus y, so y counts from the
    // page's edge and not from the content.
    struct Case
    {
        const char* name;
        int mode;
        juce::String content;
        LineSpec line;
        std::vector<std::pair<float, float>> positions; // (left, top) of each copy
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pages one below the other start at 12.5, 1125 and 2237.5, so y 40 gives tops 52.5, 1165 and
    // 2277.5. Side by side they are 862.5 apart, which moves the left edge from 112.5 to 975 and
    // 1837.5 while the top stays. A missing or non-finite y counts as 0 and gives the page's own
    // top.
    const std::vector<Case> cases {
        { "header on every page", 1, "a|b|c", { "headerFooter", 40.0, "Name:" },
          { { 112.5f, 52.5f }, { 112.5f, 1165.0f }, { 112.5f, 2277.5f } } },
        { "footer near the bottom", 1, "a|b", { "headerFooter", 1050.0, "page" },
          { { 112.5f, 1062.5f }, { 112.5f, 2175.0f } } },
        { "student line on page 1 only", 1, "a|b|c", { "studentID", 60.0, "Student" }, { { 112.5f, 72.5f } } },
        { "pages side by side", 2, "a|b|c", { "headerFooter", 20.0, "Title" },
          { { 112.5f, 32.5f }, { 975.0f, 32.5f }, { 1837.5f, 32.5f } } },
        { "one growing page", 0, "a|b|c", { "headerFooter", 20.0, "Title" }, { { 112.5f, 32.5f } } },
        { "no y: page top", 1, "a|b", { "headerFooter", juce::var(), "x" }, { { 112.5f, 12.5f }, { 112.5f, 1125.0f } } },
        { "non-finite y: page top", 1, "a", { "headerFooter", (double) nan, "x" }, { { 112.5f, 12.5f } } },
        { "only the end of its text", 1, "a|b", { "headerFooter", 40.0, "" }, { { 112.5f, 52.5f }, { 112.5f, 1165.0f } } },
    };

    for (const auto& c : cases)
    {
        MarginDocument d (c.content, c.mode, {}, { c.line });
        const auto lines = d.all<HeadersFootersArea>();
        ASSERT_EQ (lines.size(), 1u) << c.name;
        // Only rows with children count as copies. This does not drop the copies of a line with
        // empty text, because the end of the text has an area of its own.
        std::vector<AreaBase*> copies;
        for (auto& row : lines[0]->getChildren())
            if (! row.asContainer()->getChildren().empty())
                copies.push_back (&row);
        ASSERT_EQ (copies.size(), c.positions.size()) << c.name;

        for (std::size_t i = 0; i < copies.size(); ++i)
        {
            const auto& b = copies[i]->getBounds();
            EXPECT_FLOAT_EQ (b.minX, c.positions[i].first) << c.name << " copy " << i;
            EXPECT_FLOAT_EQ (b.minY, c.positions[i].second) << c.name << " copy " << i;
            EXPECT_FLOAT_EQ (b.width(), 650.0f) << c.name;
            EXPECT_GT (b.height(), 10.0f) << c.name;
            EXPECT_EQ (MarginDocument::textOf (*copies[i]), juce::String (c.line.text)) << c.name;
            // Copy i must belong to page i, which ties the order of the rows to the order of the
            // pages.
            EXPECT_EQ (lines[0]->pageOf (copies[i]), d.all<PageArea>()[i]) << c.name;
        }
        d.expectNoNaNBox();
    }
}

// Shrinks four pages to one and grows back to two. The line's own area lives through both edits,
// so the pointer to it stays usable, while the copies under it come and go with the pages.
TEST (HeadersFooters, LostPagesDropTheirCopiesWithoutDestroyingTheirGlyphsMidPass)
{
    MarginDocument d ("a|b|c|d", 1, {}, { { "headerFooter", 30.0, "Head" } });
    auto* line = d.all<HeadersFootersArea>()[0];
    ASSERT_EQ (line->getChildren().size(), 4u);
    // Kept as addresses to look up in the view's list of forgotten areas. They must not be
    // dereferenced after the edit, and the areas behind them no longer exist once
    // destroyDetachedAreas has run.
    std::vector<const AreaBase*> lastCopyGlyphs;
    for (auto& g : line->getChildren().back().asContainer()->getChildren())
        lastCopyGlyphs.push_back (&g);

    d.edit ([&]
    {
        DocumentBuffer::ElementList removed;
        d.buffer->eraseRange (1, d.buffer->size(), removed);
    });
    ASSERT_EQ (d.pages().size(), 1u);
    ASSERT_EQ (line->getChildren().size(), 1u);
    EXPECT_EQ (MarginDocument::textOf (line->getChildren().front()), "Head");
    EXPECT_EQ (d.engine.getHeaderFooterPages().size(), 1u);

    // The surplus glyphs were detached (the view was told) and wait for the end of the pass.
    for (auto* g : lastCopyGlyphs)
        EXPECT_NE (std::find (d.view.forgotten.begin(), d.view.forgotten.end(), g), d.view.forgotten.end());
    // A lower bound and not an exact count, since other areas of the lost pages may be waiting
    // along with these glyphs.
    EXPECT_GE (d.engine.getNumDetachedAreas(), lastCopyGlyphs.size());
    {
        ScopedLayoutLock lock (nullptr);
        d.engine.destroyDetachedAreas();
    }
    EXPECT_EQ (d.engine.getNumDetachedAreas(), 0u);

    // New pages get copies again.
    d.edit ([&]
    {
        DocumentBuffer::ElementList more;
        more.push_back (DocumentBufferElement::makeGlyph ('z', {}, 0));
        more.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("pageBreak")));
        d.buffer->insertRange (0, more);
    });
    // Putting "z" and a break before the remaining "a" gives two pages again, so the new copy sits
    // 30 below the second page's top at 1125.
    ASSERT_EQ (d.pages().size(), 2u);
    ASSERT_EQ (line->getChildren().size(), 2u);
    EXPECT_FLOAT_EQ (line->getChildren().back().getBounds().minY, 1125.0f + 30.0f);
}

TEST (HeadersFooters, ACopyWithoutAPageGetsWidthZero)
{
    MarginDocument d ("a", 1, {}, { { "headerFooter", 30.0, "Head" } });
    auto* line = d.all<HeadersFootersArea>()[0];
    ScopedLayoutLock lock (&d.engine);
    // With the page list empty, the copy finds no page to take its left edge and width from.
    d.engine.getHeaderFooterPages().clear();
    auto& copy = line->getChildren().front();
    // The NaN must not reach the box: a box with a non-finite value could not be held in the
    // spatial index. Only the height of 24 is taken over, and the rest becomes 0.
    line->placeChild (line->iteratorTo (copy), std::numeric_limits<float>::quiet_NaN(), 24.0f);
    EXPECT_EQ (copy.getBounds(), AreaBox::fromBounds (0.0f, 0.0f, 0.0f, 24.0f));
    EXPECT_TRUE (copy.isInIndex());
}

// Goes through the ways a line can change while it is on display: its text, its position, a second
// line arriving and the first one leaving. Each is a single edit to the shared tree or buffer that
// has to show in the copies on all pages.
TEST (HeadersFooters, EditsReachEveryCopy)
{
    MarginDocument d ("a|b|c", 1, {}, { { "headerFooter", 30.0, "Title" } });
    auto page = d.document.getChildWithName ("page");
    auto lineTree = page.getChild (0);
    auto* line = d.all<HeadersFootersArea>()[0];

    // Typing into the line's text.
    d.edit ([&]
    {
        DocumentBuffer::ElementList one;
        one.push_back (DocumentBufferElement::makeGlyph ('!', {}, 0));
        // Index 5 is just after the last letter of "Title", ahead of the end of the text.
        Element::getBuffer (lineTree)->insertRange (5, one);
    });
    ASSERT_EQ (line->getChildren().size(), 3u);
    for (auto& copy : line->getChildren())
        EXPECT_EQ (MarginDocument::textOf (copy), "Title!");

    // Moving the line.
    d.edit ([&] { lineTree.setProperty ("y", 70.0, nullptr); });
    std::vector<float> tops;
    for (auto& copy : line->getChildren())
        tops.push_back (copy.getBounds().minY);
    // The page tops 12.5, 1125 and 2237.5, each plus 70.
    EXPECT_EQ (tops, (std::vector<float> { 82.5f, 1195.0f, 2307.5f }));

    // A line added to the page set-up, and one removed.
    juce::ValueTree student ("studentID");
    // The text and the position are set while the tree stands alone, so the line is already
    // complete when the page gets it.
    MarginDocument::setLineText (student, "Name");
    student.setProperty ("y", 1060.0, nullptr);
    d.edit ([&] { page.appendChild (student, nullptr); });
    auto lines = d.all<HeadersFootersArea>();
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_TRUE (lines[1]->isFirstPageOnly());
    ASSERT_EQ (lines[1]->getChildren().size(), 1u);
    EXPECT_FLOAT_EQ (lines[1]->getChildren().front().getBounds().minY, 1072.5f);

    d.edit ([&] { page.removeChild (lineTree, nullptr); });
    lines = d.all<HeadersFootersArea>();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_TRUE (lines[0]->isFirstPageOnly());
}

// Header text does not wrap: there is still one row per page holding the whole text, and its last
// glyph ends to the right of the row's own box. Code that uses the copy's box as the extent of its
// glyphs would miss that part.
TEST (HeadersFooters, ALineLongerThanTheContentStaysOnItsOwnCopy)
{
    const juce::String longText ("A header line that is much longer than the content box is wide, so it cannot fit on "
                                 "one row of six and a half inches at twelve points in any of the text fonts");
    // LineSpec keeps only a pointer to the characters, so longText has to live until the
    // constructor has copied them into the line's buffer.
    MarginDocument d ("a|b", 1, {}, { { "headerFooter", 30.0, longText.toRawUTF8() } });
    auto* line = d.all<HeadersFootersArea>()[0];
    ASSERT_EQ (line->getChildren().size(), 2u);
    for (auto& copy : line->getChildren())
    {
        EXPECT_EQ (MarginDocument::textOf (copy), longText);
        EXPECT_GT (copy.asContainer()->getChildren().back().getBounds().maxX, copy.getBounds().maxX);
    }
}

TEST (MarginAreas, TheMarginStripLiesLeftOfTheFirstPagesContent)
{
    MarginDocument d ("ab", 1);
    auto* strip = d.all<LeftMarginArea>()[0];
    // The strip runs from the page's left edge at 12.5 to the content's left at 112.5, and
    // vertically over the content alone, from 300 to 1012.5, not over the whole page.
    EXPECT_EQ (strip->getBounds(), (AreaBox { 12.5f, 300.0f, 112.5f, 1012.5f }));
}

//==============================================================================
TEST (LayoutBadInput, NonFiniteAndNegativeValuesTakeTheirDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // One bad value written to one tree of a laid-out document. check() runs after the new layout
    // and states what the value must have turned into.
    struct Case
    {
        const char* name;
        const char* tree; // "glyph" (element 0), "page", "document", "line"
        const char* key;
        juce::var value;
        std::function<void (MarginDocument&)> check;
    };

    // Looks the area up when it is called and not when the table is built, so it reads the glyph
    // as it stands after the edit.
    const auto glyph = [] (MarginDocument& d) -> GlyphArea& { return *dynamic_cast<GlyphArea*> (d.areaOf (0)); };
    const auto defaultSize = [glyph] (MarginDocument& d) { EXPECT_FLOAT_EQ (glyph (d).getHeight(), 24.0f); };
    const auto firstPage = [] (MarginDocument& d) { return d.pages().at (0); };

    // Non-finite values fall back to the default, but a negative font size gives height 0 instead
    // of the default 24. Margins larger than the page leave an empty content box, not a negative
    // one: a right margin of 12 is 1200 units on a page 850 wide, so the width is 0, and the
    // header copies, which take the content's width, shrink with it.
    const std::vector<Case> cases {
        { "font size NaN", "glyph", "fontSize", nan, defaultSize },
        { "font size infinite", "glyph", "fontSize", inf, defaultSize },
        { "font size negative", "glyph", "fontSize", -3.0, [glyph] (MarginDocument& d) { EXPECT_FLOAT_EQ (glyph (d).getHeight(), 0.0f); } },
        { "character NaN", "glyph", "character", nan, [glyph] (MarginDocument& d) { EXPECT_EQ (glyph (d).getCharacter(), 0); } },
        { "font infinite", "glyph", "font", -inf, [glyph] (MarginDocument& d) { EXPECT_EQ (glyph (d).getFontIndex(), 0); } },
        { "justification NaN", "glyph", "justification", nan, [glyph] (MarginDocument& d) { EXPECT_EQ (glyph (d).getJustification(), 0); } },
        { "colour NaN", "glyph", "color", nan, [glyph] (MarginDocument& d) { EXPECT_EQ (glyph (d).getColour(), juce::Colour (0xff000000)); } },
        { "layout NaN", "document", "layout", nan, [firstPage] (MarginDocument& d)
          { EXPECT_EQ (d.root().getLayoutMode(), 1); EXPECT_FLOAT_EQ (firstPage (d).height(), 1100.0f); } },
        { "gap negative", "document", "docWidth", -1.0, [] (MarginDocument& d) { EXPECT_FLOAT_EQ (d.root().getGapX(), 12.5f); } },
        { "gap NaN", "document", "docHeight", nan, [] (MarginDocument& d) { EXPECT_FLOAT_EQ (d.root().getGapY(), 12.5f); } },
        { "page height infinite", "page", "pageHeight", inf, [firstPage] (MarginDocument& d) { EXPECT_FLOAT_EQ (firstPage (d).height(), 1100.0f); } },
        { "page unit NaN", "page", "pageWHUnit", nan, [firstPage] (MarginDocument& d) { EXPECT_FLOAT_EQ (firstPage (d).width(), 850.0f); } },
        { "bottom margin past the page", "page", "bottomMarginHeight", 20.0, [] (MarginDocument& d)
          { EXPECT_FLOAT_EQ (d.all<PageContentArea>()[0]->getBounds().height(), 0.0f); } },
        { "right margin past the page", "page", "rightMarginWidth", 12.0, [] (MarginDocument& d)
          {
              EXPECT_FLOAT_EQ (d.all<PageContentArea>()[0]->getBounds().width(), 0.0f);
              for (auto* line : d.all<HeadersFootersArea>())
                  for (auto& copy : line->getChildren())
                      EXPECT_FLOAT_EQ (copy.getBounds().width(), 0.0f);
          } },
        { "header y infinite", "line", "y", inf, [] (MarginDocument& d)
          { EXPECT_FLOAT_EQ (d.all<HeadersFootersArea>()[0]->getChildren().front().getBounds().minY, 12.5f); } },
    };

    for (const auto& c : cases)
    {
        // The icon, the header line and the second page matter even to cases that do not mention
        // them, because the final check looks for non-finite boxes among all the areas.
        MarginDocument d ("ab|cd", 1, { { 1, 5.0, 0 } }, { { "headerFooter", 30.0, "Head" } });
        d.edit ([&]
        {
            const juce::String which (c.tree);
            // Any name other than the first three means the header line, which is the page's first
            // child.
            auto tree = which == "glyph"      ? d.buffer->getElement (0)->getTree()
                        : which == "page"     ? d.document.getChildWithName ("page")
                        : which == "document" ? d.document
                                              : d.document.getChildWithName ("page").getChild (0);
            tree.setProperty (c.key, c.value, nullptr);
        });
        SCOPED_TRACE (c.name);
        c.check (d);
        d.expectNoNaNBox();
    }
}

TEST (MarginAreas, PaintingTheDeskDrawsIconsAndHeaderCopies)
{
    // The icons are drawn from the loaded link icons; painting touches every visible area once.
    static const TextResourceSet withIcons = []
    {
        TextResourceSet s;
        s.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        s.loadLinkIcons (juce::File (VELTRANA_RESOURCES_DIR));
        return s;
    }();
    ASSERT_TRUE (withIcons.getAudioLinkIcon().isValid());
    MarginDocument d ("ab|cd", 1, { { 0, 0.0, 3 }, { 3, 0.0, 0 } }, { { "headerFooter", 30.0, "Head" } });
    // Swaps the resources after the layout is done, so only painting uses the set with the icons.
    // The engine is given its address, and as a static the set outlives the document.
    d.engine.setTextResources (&withIcons);

    // Large enough for the whole desk: 12.5 + 850 + 12.5 = 875 across, and the second page ends at
    // 1125 + 1100 = 2225. Both icons and both header copies are therefore in view, as the epoch
    // checks below need.
    juce::Image image (juce::Image::ARGB, 875, 2250, true);
    juce::Graphics g (image);
    const int epoch = d.engine.getPaintEpoch();
    d.engine.paint (g, { 0.0f, 0.0f, 875.0f, 2250.0f });
    // One call to paint raises the epoch by one, and each area it reaches is stamped with the new
    // value; an icon or copy that still has an older epoch was skipped.
    EXPECT_EQ (d.engine.getPaintEpoch(), epoch + 1);
    for (auto* icon : d.icons())
        EXPECT_EQ (icon->getPaintEpoch(), epoch + 1);
    for (auto& copy : d.all<HeadersFootersArea>()[0]->getChildren())
        EXPECT_EQ (copy.getPaintEpoch(), epoch + 1);
}
