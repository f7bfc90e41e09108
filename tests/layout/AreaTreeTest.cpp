#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace layouttest;

namespace
{
constexpr std::uint64_t M = AreaContainerBase::maxKey;

std::vector<std::uint64_t> keysOf (const AreaContainerBase& c)
{
    std::vector<std::uint64_t> keys;
    for (auto& child : c.getChildren())
        keys.push_back (child.getOrderKey());
    return keys;
}

bool rising (const std::vector<std::uint64_t>& keys)
{
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i - 1] >= keys[i])
            return false;
    return true;
}

std::unique_ptr<Leaf> leaf (LayoutEngine& e, float h = 10.0f) { return std::make_unique<Leaf> (e, 50.0f, h); }
} // namespace

//==============================================================================
TEST (AreaKeys, FirstKeysOfAContainer)
{
    FakeView view;
    LayoutEngine engine (&view);
    Column column (engine, 50, 100);
    EXPECT_EQ (column.getKeySpacing(), M / 128);

    column.appendChild (leaf (engine));
    column.appendChild (leaf (engine));
    EXPECT_EQ (keysOf (column), (std::vector<std::uint64_t> { 9223372036854775807ull, 9367487224930631678ull }));

    column.appendChild (leaf (engine));
    column.renumber();
    EXPECT_EQ (keysOf (column),
               (std::vector<std::uint64_t> { 9079256848778919936ull, 9223372036854775807ull, 9367487224930631678ull }));
}

// Inserting again and again at one place runs out of room; the container then renumbers
// with a finer (at an end) or coarser (between two) spacing, and the keys keep rising.
TEST (AreaKeys, RunningOutOfRoomRenumbers)
{
    enum Where
    {
        front,
        back,
        between
    };

    struct Case
    {
        const char* name;
        Where where;
    };

    for (const Case& c : { Case { "front", front }, Case { "back", back }, Case { "between", between } })
    {
        SCOPED_TRACE (c.name);
        FakeView view;
        LayoutEngine engine (&view);
        Column column (engine, 50, 100);
        column.appendChild (leaf (engine));
        column.appendChild (leaf (engine));

        bool renumbered = false;

        for (int i = 0; i < 400 && ! renumbered; ++i)
        {
            const auto spacingBefore = column.getKeySpacing();
            auto& children = column.getChildren();
            auto position = c.where == front ? children.begin()
                            : c.where == back ? children.end()
                                              : std::next (children.begin());
            const auto neighbourKey = c.where == front  ? children.front().getOrderKey()
                                      : c.where == back ? children.back().getOrderKey()
                                                        : std::next (children.begin())->getOrderKey() - children.front().getOrderKey();
            column.insertChild (position, leaf (engine));
            const auto keys = keysOf (column);
            ASSERT_TRUE (rising (keys));

            if (column.getKeySpacing() != spacingBefore)
            {
                renumbered = true;
                const auto n = static_cast<std::uint64_t> (keys.size());

                if (c.where == between)
                {
                    EXPECT_EQ (neighbourKey, 1u);
                    EXPECT_EQ (column.getKeySpacing(), std::min (spacingBefore * 2, M / (n + 1)));
                }
                else
                {
                    EXPECT_EQ (neighbourKey, c.where == front ? 0u : M);
                    EXPECT_EQ (column.getKeySpacing(), std::min (spacingBefore / 2, M / (n + 1)));
                }

                // Spread evenly around the middle.
                EXPECT_EQ (keys.front(), (M - (n - 1) * column.getKeySpacing()) / 2);
            }
        }

        EXPECT_TRUE (renumbered);
    }
}

//==============================================================================
TEST (AreaOrder, AncestorsComeFirstAndLaterRestartsChangeNothing)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10 }, { 10 } });
    auto* a = t.leaves[0];
    auto* b = t.leaves[1];
    auto* c = t.leaves[2];

    EXPECT_FALSE (AreaBase::isBefore (a, t.columns[0]));
    EXPECT_TRUE (AreaBase::isBefore (t.columns[0], a));
    EXPECT_TRUE (AreaBase::isBefore (t.root, c));
    EXPECT_FALSE (AreaBase::isBefore (a, a));
    EXPECT_TRUE (AreaBase::isBefore (a, b));
    EXPECT_TRUE (AreaBase::isBefore (b, c));
    EXPECT_FALSE (AreaBase::isBefore (c, a));
    EXPECT_TRUE (c->hasAncestor (t.root));
    EXPECT_FALSE (c->hasAncestor (c));

    ScopedLayoutLock lock (&engine);
    ASSERT_EQ (engine.getRestartArea(), t.root);
    EXPECT_FALSE (engine.restartFrom (b)); // b is after the root: nothing changes
    EXPECT_EQ (engine.getRestartArea(), t.root);
    EXPECT_FALSE (engine.restartFrom (c));
}

TEST (AreaOrder, RestartFromALaterAreaIsRefused)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10, 10 } });
    layoutAll (engine);

    ScopedLayoutLock lock (&engine);
    EXPECT_TRUE (engine.restartFrom (t.leaves[1]));
    EXPECT_FALSE (engine.restartFrom (t.leaves[2]));
    EXPECT_EQ (engine.getRestartArea(), t.leaves[1]);
    EXPECT_TRUE (engine.restartFrom (t.leaves[0]));
    EXPECT_EQ (engine.getRestartArea(), t.leaves[0]);
}

//==============================================================================
TEST (LayoutPass, OverflowMovesTheChildAndItsLaterSiblingsToNewContinuations)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 30, 30, 30, 30, 30, 30, 30, 30, 30, 30 } });
    layoutAll (engine);

    auto& columns = t.root->getChildren();
    ASSERT_EQ (columns.size(), 4u);
    std::vector<std::size_t> counts;
    for (auto& column : columns)
        counts.push_back (column.asContainer()->getChildren().size());
    EXPECT_EQ (counts, (std::vector<std::size_t> { 3, 3, 3, 1 }));

    // Leaves stack inside their column; each column sits 10 below the previous one.
    for (std::size_t i = 0; i < t.leaves.size(); ++i)
    {
        const auto& b = t.leaves[i]->getBounds();
        const float columnTop = static_cast<float> (i / 3) * 110.0f;
        EXPECT_FLOAT_EQ (b.minY, columnTop + static_cast<float> (i % 3) * 30.0f) << i;
        EXPECT_TRUE (t.leaves[i]->isPlaced());
        EXPECT_TRUE (t.leaves[i]->isInIndex());
    }

    EXPECT_EQ (engine.getAreaIndex().size(), 14u);
    EXPECT_EQ (engine.getAreaCount(), 15);
    EXPECT_EQ (view.getMessages(), (std::vector<int> { 0 }));
}

TEST (LayoutPass, FreedRoomPullsChildrenBackUntilTheColumnOverflowsAgain)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 30, 30, 30, 30, 30, 30, 30, 30, 30, 30 } });
    layoutAll (engine);

    {
        ScopedLayoutLock lock (&engine);
        t.leaves[0]->height = 10;
        engine.newGeneration();
        engine.restartFrom (t.leaves[0]);
    }
    layoutAll (engine);

    std::vector<std::size_t> counts;
    for (auto& column : t.root->getChildren())
        counts.push_back (column.asContainer()->getChildren().size());
    EXPECT_EQ (counts, (std::vector<std::size_t> { 4, 3, 3 })); // the emptied last column went
    EXPECT_FLOAT_EQ (t.leaves[3]->getBounds().minY, 70.0f);
    EXPECT_EQ (engine.getNumDetachedAreas(), 1u);

    // Growing it again pushes the fourth leaf out to the front of the next column.
    {
        ScopedLayoutLock lock (&engine);
        t.leaves[0]->height = 30;
        engine.newGeneration();
        engine.restartFrom (t.leaves[0]);
    }
    layoutAll (engine);
    counts.clear();
    for (auto& column : t.root->getChildren())
        counts.push_back (column.asContainer()->getChildren().size());
    EXPECT_EQ (counts, (std::vector<std::size_t> { 3, 3, 3, 1 }));
    EXPECT_EQ (parentOf (t.leaves[3]), parentOf (t.leaves[4]));
    for (auto& column : t.root->getChildren())
        EXPECT_TRUE (rising (keysOf (*column.asContainer())));
}

TEST (LayoutPass, AGrowingChildReachesTheRootThroughChildMoved)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10 } });
    t.columns[0]->growToFit = true;
    layoutAll (engine);
    ASSERT_TRUE (t.root->moved.empty());

    {
        ScopedLayoutLock lock (&engine);
        t.leaves[1]->height = 150;
        engine.newGeneration();
        engine.restartFrom (t.leaves[1]);
    }
    layoutAll (engine);
    EXPECT_FLOAT_EQ (t.columns[0]->getBounds().maxY, 160.0f);
    EXPECT_EQ (t.root->moved, (std::vector<AreaBase*> { t.columns[0] }));
}

//==============================================================================
TEST (LayoutPass, TheThousandTwentyFourthPlacementAtOneBoxMakesTheAreaStuck)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10, 10 } }, 1000);
    auto* before = t.leaves[0];
    auto* oscillating = t.leaves[1];
    auto* after = t.leaves[2];
    oscillating->onSize = [&engine] (Leaf& self) { engine.restartFrom (&self); };
    // Once, after the oscillating area got stuck, send layout back to an earlier area.
    AreaBase* stuck = nullptr;
    after->onSize = [&] (Leaf&)
    {
        if (after->sizeCalls == 1)
        {
            stuck = engine.getStuckArea();
            engine.restartFrom (before);
        }
    };

    layoutAll (engine);
    EXPECT_EQ (stuck, oscillating);
    EXPECT_EQ (oscillating->sizeCalls, 1024);
    EXPECT_EQ (before->sizeCalls, 1); // early: skipped the second time
    EXPECT_EQ (after->sizeCalls, 2);
    EXPECT_EQ (engine.getStuckArea(), nullptr); // the finished pass began a new generation

    // In the new generation they are laid out again.
    oscillating->onSize = nullptr;
    {
        ScopedLayoutLock lock (&engine);
        engine.restartFrom (before);
    }
    layoutAll (engine);
    EXPECT_EQ (before->sizeCalls, 2);
    EXPECT_EQ (oscillating->sizeCalls, 1025);
}

// A box that is not finite or is inverted never enters the index; the area stays unplaced
// and the others are laid out as usual.
TEST (LayoutPass, BadBoxesStayOutOfTheIndex)
{
    struct Case
    {
        const char* name;
        float width, height;
    };
    const float inf = std::numeric_limits<float>::infinity();

    for (const Case& c : { Case { "infinite width", inf, 10 }, Case { "NaN height", 10, AreaBox::nan },
                           Case { "negative width", -5, 10 }, Case { "infinite height", 10, -inf } })
    {
        SCOPED_TRACE (c.name);
        FakeView view;
        LayoutEngine engine (&view);
        auto t = buildTree (engine, { { 10, 10, 10 } });
        t.leaves[1]->width = c.width;
        t.leaves[1]->height = c.height;
        layoutAll (engine);

        EXPECT_FALSE (t.leaves[1]->isInIndex());
        EXPECT_FALSE (t.leaves[1]->getBounds().isPlaced());
        EXPECT_TRUE (t.leaves[2]->isInIndex());
        EXPECT_EQ (engine.getAreaIndex().size(), 3u); // the column and two leaves
        for (auto* a : engine.areasMeeting ({ -1e6f, -1e6f, 1e6f, 1e6f }))
            EXPECT_NE (a, t.leaves[1]);
    }
}

//==============================================================================
TEST (LayoutPaint, PaintsAncestorsFirstOncePerEpochByLayer)
{
    FakeView view;
    LayoutEngine engine (&view);
    std::vector<std::string> log;
    auto t = buildTree (engine, { { 100 }, { 10 } });
    t.root->paintLog = &log;
    for (auto* c : t.columns)
        c->paintLog = &log;
    for (auto* l : t.leaves)
        l->paintLog = &log;
    t.leaves[0]->layerNumber = 5;
    t.leaves[1]->layerNumber = 0;
    layoutAll (engine);
    ASSERT_EQ (t.leaves[1]->getParent(), t.columns[1]); // pulled back, overflowed, returned

    juce::Image image (juce::Image::RGB, 4, 4, true);
    juce::Graphics g (image);

    // Everything: the root is never placed, so never painted; columns come before their
    // leaves, and layer 0 before layer 5.
    engine.paint (g, { -5, -5, 500, 500 });
    EXPECT_EQ (log, (std::vector<std::string> { "c1", "l1", "c0", "l0" }));
    EXPECT_EQ (engine.getPaintEpoch(), 1);

    // A box that meets nothing still starts a new epoch.
    log.clear();
    engine.paint (g, { 1000, 1000, 2000, 2000 });
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (engine.getPaintEpoch(), 2);

    // Touching an edge is not meeting: a box that starts where column 0 ends on the right,
    // or one in the gap between the columns that touches both.
    log.clear();
    engine.paint (g, { 0, 0, 50, 10 });
    EXPECT_EQ (log, (std::vector<std::string> { "c0", "l0" }));
    log.clear();
    engine.paint (g, { 50, 0, 60, 10 });
    engine.paint (g, { 0, 100, 50, 110 });
    EXPECT_TRUE (log.empty());
}

//==============================================================================
// Areas that mirror a document buffer: one leaf per "glyph" element.
class BufferAreas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        buffer = new DocumentBuffer ("vl2textBox", false);
        auto root = std::make_unique<StackRoot> (engine);
        rootArea = root.get();
        column = &static_cast<Column&> (root->appendChild (std::make_unique<Column> (engine, 50.0f, 35.0f)));

        for (int i = 0; i < 3; ++i)
        {
            DocumentBuffer::ElementList one;
            one.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("glyph")));
            buffer->insertRange (i, one);
            auto* e = buffer->getElement (i);
            column->appendChild (std::make_unique<Leaf> (engine, 10.0f, 10.0f, "glyph", 4, e->getTree(), buffer.get(), e));
        }

        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::move (root));
        lock.release();
        layoutAll (engine);
    }

    std::vector<const AreaBase*> leaves() const
    {
        std::vector<const AreaBase*> all;
        for (auto* a = static_cast<const AreaBase*> (rootArea); a != nullptr; a = a->next())
            if (a->isDrawable())
                all.push_back (a);
        return all;
    }

    FakeView view;
    LayoutEngine engine { &view };
    DocumentBuffer::Ptr buffer;
    StackRoot* rootArea = nullptr;
    Column* column = nullptr;
};

TEST_F (BufferAreas, InsertedElementGetsOneAreaAndErasedOneGoes)
{
    {
        ScopedLayoutLock lock (&engine);
        DocumentBuffer::ElementList one;
        one.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("glyph")));
        buffer->insertRange (1, one);
    }
    layoutAll (engine);

    auto all = leaves();
    ASSERT_EQ (all.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (all[(std::size_t) i]->getBufferElement(), buffer->getElement (i)) << i;
    EXPECT_EQ (engine.getLastCreatedArea(), all[1]);
    // Three leaves of 10 fit a column of 35: the fourth went on to a continuation.
    EXPECT_EQ (rootArea->getChildren().size(), 2u);

    {
        ScopedLayoutLock lock (&engine);
        DocumentBuffer::ElementList out;
        buffer->eraseRange (0, 2, out);
    }
    layoutAll (engine);
    all = leaves();
    ASSERT_EQ (all.size(), 2u);
    EXPECT_EQ (all[0]->getBufferElement(), buffer->getElement (0));
    EXPECT_EQ (all[1]->getBufferElement(), buffer->getElement (1));
    EXPECT_EQ (rootArea->getChildren().size(), 1u); // pulled back; the empty column went
    EXPECT_EQ (view.getMessages().size(), 3u);
}

// An element that no container up to the root shows (a damaged file, put back by undo)
// gets no area, and nothing is split on the way.
TEST_F (BufferAreas, AnElementNothingShowsIsNotInserted)
{
    const auto before = engine.getAreaCount();
    {
        ScopedLayoutLock lock (&engine);
        DocumentBuffer::ElementList one;
        one.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("unknownThing")));
        buffer->insertRange (1, one);
    }
    layoutAll (engine);
    EXPECT_EQ (engine.getAreaCount(), before);
    EXPECT_EQ (rootArea->getChildren().size(), 1u);
    EXPECT_EQ (leaves().size(), 3u);
}

TEST_F (BufferAreas, ErasedElementsAreasStopListening)
{
    DocumentBuffer::ElementList out;
    {
        ScopedLayoutLock lock (&engine);
        buffer->eraseRange (1, 2, out);
    }
    layoutAll (engine);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_TRUE (out[0]->getListeners().empty());
    EXPECT_EQ (view.forgotten.size(), 1u);

    // Put back (as an undo would), then have an element inserted in front of it: exactly
    // one new area each, in order.
    {
        ScopedLayoutLock lock (&engine);
        buffer->insertRange (1, out);
    }
    layoutAll (engine);
    {
        ScopedLayoutLock lock (&engine);
        DocumentBuffer::ElementList one;
        one.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("glyph")));
        buffer->insertRange (1, one);
    }
    layoutAll (engine);
    auto all = leaves();
    ASSERT_EQ (all.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (all[(std::size_t) i]->getBufferElement(), buffer->getElement (i)) << i;
}

//==============================================================================
// A child taller than any column stays in the column it starts in instead of making new
// ones without end.
TEST (LayoutPass, AChildTooBigForAnyContainerStaysFirstInOne)
{
    struct Case
    {
        const char* name;
        std::vector<float> heights;
        std::size_t columns;
    };

    for (const Case& c : { Case { "alone", { 150 }, 1 }, Case { "after another", { 10, 150 }, 2 },
                           Case { "between others", { 10, 150, 10 }, 3 } })
    {
        SCOPED_TRACE (c.name);
        FakeView view;
        LayoutEngine engine (&view);
        auto t = buildTree (engine, { c.heights });
        layoutAll (engine);
        EXPECT_FALSE (engine.hasWork());
        EXPECT_EQ (t.root->getChildren().size(), c.columns);
        EXPECT_TRUE (t.leaves[c.heights.size() == 1 ? 0 : 1]->isFirstChild());
    }
}

// An area that restarts itself at a box the index refuses is stopped by the loop guard as
// well.
TEST (LayoutPass, AnOscillatingAreaWithAnUnplaceableBoxIsStopped)
{
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, AreaBox::nan } });
    t.leaves[1]->onSize = [&engine] (Leaf& self) { engine.restartFrom (&self); };
    layoutAll (engine);
    EXPECT_FALSE (engine.hasWork());
    EXPECT_EQ (t.leaves[1]->sizeCalls, 1024);
    EXPECT_FALSE (t.leaves[1]->isInIndex());
}

namespace
{
enum class Place
{
    afterEachOther,
    beforeEachOther,
};

// Inserts `count` leaves one at a time between the two of a column, each right after the one
// inserted before it (as typing or a paste puts a text's glyphs before the rest of their row)
// or right before it; answers the children walked past or given new keys meanwhile, having
// checked that the keys still rise.
std::uint64_t rekeyedForInsertions (Place place, int count)
{
    FakeView view;
    LayoutEngine engine (&view);
    Column column (engine, 50, 100);
    column.appendChild (leaf (engine));
    column.appendChild (leaf (engine));
    auto& children = column.getChildren();
    const auto before = engine.getRekeyedChildCount();
    auto position = std::next (children.begin());
    for (int i = 0; i < count; ++i)
    {
        auto& inserted = column.insertChild (position, leaf (engine));
        if (place == Place::beforeEachOther)
            position = children.iterator_to (inserted);
    }
    EXPECT_EQ (children.size(), static_cast<std::size_t> (count) + 2);
    EXPECT_TRUE (rising (keysOf (column)));
    return engine.getRekeyedChildCount() - before;
}
} // namespace

// Inserting again and again at one place of a long list makes room for each new key with work
// that grows with the insertions (give or take their logarithm), not with their square: a
// sibling inserted after the one before it takes a step of its own, and the siblings given
// new keys around a place are left room in proportion to their number.
TEST (AreaKeys, InsertingAgainAndAgainAtOnePlaceRekeysInProportionToTheInsertions)
{
    for (const auto place : { Place::afterEachOther, Place::beforeEachOther })
    {
        constexpr int n = 4000;
        const auto small = rekeyedForInsertions (place, n);
        const auto large = rekeyedForInsertions (place, 8 * n);
        EXPECT_LE (large, 10 * small + 8 * static_cast<std::uint64_t> (n))
            << "place " << static_cast<int> (place) << ": " << small << " at " << n << ", " << large << " at " << 8 * n;
    }
}
