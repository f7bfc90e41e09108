#include "LayoutTestSupport.h"

#include "layout/FontSource.h"
#include "layout/TextAreas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

using namespace layouttest;

namespace freespanindextest
{
// A text column 600 wide: its leaves sit at the boxes it keeps for them, wherever they are in
// the child order; its text lines are stacked from the top.
class SpanColumn : public AreaContainerBase
{
public:
    explicit SpanColumn (LayoutEngine& e) : AreaContainerBase (e) {}

    Size size() override { return { 600.0f, 10000.0f }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase*) const override { return true; }

    bool placeChild (ChildIterator child, float, float h) override
    {
        if (auto* leaf = dynamic_cast<Leaf*> (&*child))
        {
            leaf->setBox (leafBoxes.at (leaf));
            return false;
        }

        float top = getBounds().minY;
        for (auto it = getChildren().begin(); it != child; ++it)
            if (dynamic_cast<Leaf*> (&*it) == nullptr && it->getBounds().isIndexable())
                top = it->getBounds().maxY;

        child->setBounds (getBounds().minX, top, 600.0f, std::isnan (h) ? 0.0f : h);
        return false;
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }

    std::map<const Leaf*, AreaBox> leafBoxes;
};

// One leaf of the column: its box, layer and whether it comes before the text.
struct SpanLeaf
{
    std::string name;
    AreaBox box;
    int layer;
    bool beforeText;
};

// Text and leaves in a span column, laid out by one engine; the leaves and the text can be
// changed afterwards, each change laid out incrementally.
struct SpanFlow
{
    SpanFlow (const juce::String& text, const std::vector<SpanLeaf>& leaves)
    {
        engine.setTextResources (&shippedTextFonts());
        buffer = new DocumentBuffer ("vl2textBox", false);
        insert (0, text);
        auto root = std::make_unique<StackRoot> (engine);
        column = &static_cast<SpanColumn&> (root->appendChild (std::make_unique<SpanColumn> (engine)));

        for (const auto& l : leaves)
            if (l.beforeText)
                append (l);
        for (auto& line : TextRowsArea::linesForRun (engine, buffer.get(), 0, (int) buffer->size()))
            column->appendChild (std::move (line));
        for (const auto& l : leaves)
            if (! l.beforeText)
                append (l);

        {
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (std::move (root));
        }
        layoutAll (engine);
    }

    void insert (int index, const juce::String& text)
    {
        DocumentBuffer::ElementList elements;
        for (auto c : text)
            elements.push_back (DocumentBufferElement::makeGlyph (c, {}, 0));
        buffer->insertRange (index, elements);
    }

    Leaf& append (const SpanLeaf& l)
    {
        auto& leaf = static_cast<Leaf&> (column->appendChild (std::make_unique<Leaf> (engine, l.box.width(), l.box.height(), l.name, l.layer)));
        column->leafBoxes[&leaf] = l.box;
        return leaf;
    }

    Leaf* find (const std::string& name) const
    {
        for (auto& child : column->getChildren())
            if (auto* leaf = dynamic_cast<Leaf*> (&child); leaf != nullptr && leaf->name == name)
                return leaf;
        return nullptr;
    }

    // Every change is made under the lock, then laid out; detached areas are destroyed as the
    // view does at the end of a pass.
    void change (const std::function<void()>& edit)
    {
        {
            ScopedLayoutLock lock (&engine);
            edit();
        }
        layoutAll (engine);
        ScopedLayoutLock lock (&engine);
        engine.destroyDetachedAreas();
    }

    void addLeaf (const SpanLeaf& l)
    {
        change ([&]
        {
            auto position = column->getChildren().end();
            if (l.beforeText)
                position = column->getChildren().begin();
            auto& leaf = static_cast<Leaf&> (column->insertChild (position, std::make_unique<Leaf> (engine, l.box.width(), l.box.height(), l.name, l.layer)));
            column->leafBoxes[&leaf] = l.box;
            engine.restartFrom (&leaf);
        });
    }

    void moveLeaf (const std::string& name, const AreaBox& box)
    {
        change ([&]
        {
            auto* leaf = find (name);
            column->leafBoxes[leaf] = box;
            engine.restartFrom (leaf);
        });
    }

    void removeLeaf (const std::string& name)
    {
        change ([&]
        {
            auto* leaf = find (name);
            auto* following = leaf->nextSibling();
            column->leafBoxes.erase (leaf);
            leaf->detach (false);
            engine.restartFrom (following != nullptr ? following : column);
        });
    }

    void type (int index, const juce::String& text)
    {
        change ([&] { insert (index, text); });
    }

    // The boxes of the rows and glyphs, in layout order.
    std::vector<AreaBox> textBoxes() const
    {
        std::vector<AreaBox> boxes;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (dynamic_cast<const TextRowArea*> (a) != nullptr || dynamic_cast<const GlyphArea*> (a) != nullptr)
                boxes.push_back (a->getBounds());
        return boxes;
    }

    FakeView view;
    LayoutEngine engine { &view };
    DocumentBuffer::Ptr buffer;
    SpanColumn* column = nullptr;
};

// The free-span search over every area of the tree, straight from its rule: the areas of
// layers 2 to 4 that overlap the box, before the current area and not its ancestors.
AreaBox referenceFreeSpan (const LayoutEngine& engine, AreaBox box, float minWidth, float height)
{
    const AreaBase* current = engine.getCurrentArea() != nullptr ? engine.getCurrentArea() : engine.getRestartArea();

    for (int round = 0; round < 1000; ++round)
    {
        if (! box.isIndexable())
            return std::isnan (height) ? AreaBox {} : box;

        std::vector<std::pair<float, float>> extents;
        float lowest = std::numeric_limits<float>::max();

        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
        {
            const auto& b = a->getBounds();
            if (! a->isInIndex() || a->layer() < 2 || a->layer() > 4 || a == current)
                continue;
            if (! (b.minX < box.maxX && box.minX < b.maxX && b.minY < box.maxY && box.minY < b.maxY))
                continue;
            if (current != nullptr && ! (AreaBase::isBefore (a, current) && ! current->hasAncestor (a)))
                continue;
            extents.emplace_back (b.minX, b.maxX);
            lowest = std::min (lowest, b.maxY);
        }

        std::sort (extents.begin(), extents.end());
        float x = box.minX;
        for (const auto& [left, right] : extents)
        {
            if (minWidth <= left - x)
                return { x, box.minY, left, box.maxY };
            x = std::max (x, right);
        }
        if (minWidth <= box.maxX - x)
            return { x, box.minY, box.maxX, box.maxY };
        if (std::isnan (height))
            return {};
        if (extents.empty())
            return box;
        box = { box.minX, lowest, box.maxX, lowest + height };
    }
    return box;
}

// The engine's answers for bands along every row and across the leaves, compared with the
// reference; returns how many questions were asked.
int compareWithReference (SpanFlow& f, const std::string& step)
{
    std::vector<AreaBox> boxes { { 0, 0, 600, 24 }, { 0, 40, 600, 64 }, { 250, 10, 600, 30 }, { 0, 0, 600, 200 } };
    for (auto* a = f.engine.getRoot(); a != nullptr; a = a->next())
    {
        if (dynamic_cast<const TextRowArea*> (a) == nullptr || ! a->getBounds().isIndexable())
            continue;
        const auto& r = a->getBounds();
        boxes.push_back ({ 0, r.minY, 600, r.maxY });
        boxes.push_back ({ r.minX + 5, r.minY + 3, 600, r.maxY - 3 });
        boxes.push_back ({ 0, r.minY + 12, 600, r.maxY + 12 });
    }

    int asked = 0;
    std::lock_guard g (getLayoutLockShared().mutex);
    for (const auto& box : boxes)
        for (float minWidth : { 0.0f, 0.5f, 40.0f, 200.0f, 450.0f })
            for (float height : { AreaBox::nan, 24.0f })
            {
                ++asked;
                EXPECT_EQ (f.engine.findFreeSpan (box, minWidth, height), referenceFreeSpan (f.engine, box, minWidth, height))
                    << step << ": box " << box.minX << "," << box.minY << "," << box.maxX << "," << box.maxY
                    << " w " << minWidth << " h " << height;
            }
    return asked;
}

// The search's own index holds every placed area of layers 2 to 4, but the leaves left out
// for their parents, which lie inside the parent's box down to its bottom; the index of all
// areas holds every placed area at its box. Returns how many leaves were left out.
int checkObstacleIndex (const SpanFlow& f, const std::string& step)
{
    std::lock_guard g (getLayoutLockShared().mutex);
    const auto& index = f.engine.getObstacleIndex();
    const std::set<const AreaBase*> indexed (index.begin(), index.end());
    EXPECT_EQ (indexed.size(), index.size()) << step;

    int leftOut = 0;
    std::size_t expected = 0;
    for (auto* a = f.engine.getRoot(); a != nullptr; a = a->next())
    {
        if (! a->isInIndex() || a->layer() < 2 || a->layer() > 4)
        {
            EXPECT_EQ (indexed.count (a), 0u) << step;
            continue;
        }
        if (LayoutEngine::isShadowedByParent (*a))
        {
            ++leftOut;
            EXPECT_EQ (indexed.count (a), 0u) << step;
            const auto& b = a->getBounds();
            const auto& p = a->getParent()->getBounds();
            EXPECT_TRUE (b.minX >= p.minX && b.maxX <= p.maxX && b.minY >= p.minY && b.maxY == p.maxY) << step;
            EXPECT_EQ (indexed.count (a->getParent()), 1u) << step;
            continue;
        }
        ++expected;
        EXPECT_EQ (indexed.count (a), 1u) << step;
    }
    EXPECT_EQ (index.size(), expected) << step;

    // The spatial index of all areas holds every placed area once, at its box.
    const auto& all = f.engine.getAreaIndex();
    const std::set<const AreaBase*> entries (all.begin(), all.end());
    EXPECT_EQ (entries.size(), all.size()) << step;
    std::size_t placed = 0;
    for (auto* a = f.engine.getRoot(); a != nullptr; a = a->next())
    {
        if (! a->isInIndex())
            continue;
        ++placed;
        EXPECT_EQ (entries.count (a), 1u) << step;
        EXPECT_EQ (a->getIndexedBox(), a->getBounds()) << step;
    }
    EXPECT_EQ (all.size(), placed) << step;
    return leftOut;
}
} // namespace freespanindextest

using namespace freespanindextest;

// Obstacles and flowing text meet while obstacles are added, moved and removed and text is
// typed: after every change the free-span search answers as a search over the whole tree
// does, the glyphs inside their rows stay out of its index, and the text lies as a layout
// from scratch of the same leaves and text puts it.
TEST (FreeSpanIndex, AnswersAsTheWholeTreeWhileObstaclesAndTextChange)
{
    const juce::String text ("The leading tone of the dominant rises to the tonic, the seventh falls by step, "
                             "and the bass leaps from root to root in a perfect cadence at the end of the phrase.");
    std::vector<SpanLeaf> leaves { { "a", { 300, 0, 400, 50 }, 2, true } };
    SpanFlow f (text, leaves);
    int questions = compareWithReference (f, "start");
    EXPECT_GT (checkObstacleIndex (f, "start"), 50);

    struct Step
    {
        const char* name;
        std::function<void()> apply;
    };
    juce::String typed = text;
    const std::vector<Step> steps {
        { "move a", [&] { f.moveLeaf ("a", { 100, 20, 180, 90 }); leaves[0].box = { 100, 20, 180, 90 }; } },
        { "add b before the text", [&]
          {
              const SpanLeaf b { "b", { 420, 0, 600, 30 }, 4, true };
              f.addLeaf (b);
              leaves.insert (leaves.begin(), b);
          } },
        { "add c after the text", [&]
          {
              const SpanLeaf c { "c", { 0, 0, 50, 500 }, 3, false };
              f.addLeaf (c);
              leaves.push_back (c);
          } },
        { "type a run mid text", [&]
          {
              f.type (40, "and a suspension held over the bar line ");
              typed = typed.substring (0, 40) + "and a suspension held over the bar line " + typed.substring (40);
          } },
        { "remove a", [&]
          {
              f.removeLeaf ("a");
              leaves.erase (std::find_if (leaves.begin(), leaves.end(), [] (const SpanLeaf& l) { return l.name == "a"; }));
          } },
        { "grow b", [&]
          {
              f.moveLeaf ("b", { 380, 0, 600, 120 });
              for (auto& l : leaves)
                  if (l.name == "b")
                      l.box = { 380, 0, 600, 120 };
          } },
        { "remove c", [&]
          {
              f.removeLeaf ("c");
              leaves.erase (std::find_if (leaves.begin(), leaves.end(), [] (const SpanLeaf& l) { return l.name == "c"; }));
          } },
    };

    for (const auto& step : steps)
    {
        step.apply();
        questions += compareWithReference (f, step.name);
        EXPECT_GT (checkObstacleIndex (f, step.name), 50) << step.name;

        const SpanFlow fresh (typed, leaves);
        EXPECT_EQ (f.textBoxes(), fresh.textBoxes()) << step.name;
    }
    EXPECT_GT (questions, 500);
}

// A search asked while the current area is a glyph sees the glyphs before it in its own row,
// which the index leaves out for that row.
TEST (FreeSpanIndex, TheGlyphsBeforeTheCurrentGlyphInItsRowStandInTheWay)
{
    SpanFlow f ("Root position triads", {});
    auto* current = dynamic_cast<const GlyphArea*> (f.engine.getCurrentArea());
    ASSERT_NE (current, nullptr);
    ASSERT_NE (current->previousSibling(), nullptr);
    const float previousRight = current->previousSibling()->getBounds().maxX;
    const auto& row = current->getParent()->getBounds();

    {
        std::lock_guard g (getLayoutLockShared().mutex);
        f.engine.getObstacleIndex();
        ASSERT_TRUE (LayoutEngine::isShadowedByParent (current->getParent()->getChildren().front()));
        // Everything up to the current glyph is taken; the rest of the band is free.
        const AreaBox band { row.minX, row.minY, row.minX + 600, row.maxY };
        const auto span = f.engine.findFreeSpan (band, 10.0f, AreaBox::nan);
        EXPECT_EQ (span, referenceFreeSpan (f.engine, band, 10.0f, AreaBox::nan));
        EXPECT_EQ (span.minX, previousRight);
    }
    compareWithReference (f, "current glyph");
}

// The index follows changes made to single areas outside a pass too: a row moved away from
// its glyphs or unplaced, a glyph handed to another row, a row destroyed. The glyphs that no longer lie
// in their row's box stand in the way again.
TEST (FreeSpanIndex, FollowsARowMovedAwayFromItsGlyphsAndAGlyphChangingRows)
{
    SpanFlow f ("Contrary motion between the outer voices keeps them independent of each other, "
                "and oblique motion holds one voice while the other moves; similar motion into a "
                "perfect interval gives hidden fifths or octaves, best avoided between the outer voices.",
                { { "end", { 0, 0, 10, 10 }, 2, false } });
    std::vector<TextRowArea*> rows;
    for (auto* a = f.engine.getRoot(); a != nullptr; a = a->next())
        if (auto* r = dynamic_cast<TextRowArea*> (a))
            rows.push_back (r);
    ASSERT_GE (rows.size(), 3u);
    compareWithReference (f, "laid out");
    checkObstacleIndex (f, "laid out");

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes {
        { "first row 20 to the left", [&]
          {
              const auto b = rows[0]->getBounds();
              rows[0]->setBox ({ b.minX - 20, b.minY, b.maxX - 20, b.maxY });
          } },
        { "second row lower, its glyphs left above its bottom", [&]
          {
              const auto b = rows[1]->getBounds();
              rows[1]->setBox ({ b.minX, b.minY, b.maxX, b.maxY + 6 });
          } },
        { "first glyph of the first row handed to the third", [&]
          {
              auto& glyph = rows[0]->getChildren().front();
              rows[2]->insertChild (rows[2]->getChildren().end(), rows[0]->releaseChild (glyph));
          } },
        { "first row unplaced, its glyphs left where they were", [&] { rows[0]->setBox (AreaBox {}); } },
        { "second row detached and destroyed", [&]
          {
              rows[1]->detach (false);
              f.engine.destroyDetachedAreas();
          } },
        { "moved glyph placed in its new row's band", [&]
          {
              auto& glyph = rows[2]->getChildren().back();
              const auto r = rows[2]->getBounds();
              glyph.setBox ({ r.maxX - 30, r.minY, r.maxX - 20, r.maxY });
          } },
    };

    for (const auto& change : changes)
    {
        {
            std::lock_guard g (getLayoutLockShared().mutex);
            change.apply();
        }
        compareWithReference (f, change.name);
        checkObstacleIndex (f, change.name);
    }
}

// Leaves of no height (breaks) and of no width stand in the way only of a band whose inside
// they cross: on a band's edge they do not, inside a taller band they do, and a band of no
// height is crossed only by a leaf that reaches above and below it. The search answers as the
// search over the whole tree for every band along, across and between them.
TEST (FreeSpanIndex, LeavesOfNoHeightOrWidthStandInTheWayOnlyOfTheBandsTheyCross)
{
    std::vector<SpanLeaf> leaves;
    for (int i = 0; i < 40; ++i)
        leaves.push_back ({ "top" + std::to_string (i), { 0, 0, 600, 0 }, 2, true });
    leaves.push_back ({ "flat", { 100, 30, 300, 30 }, 2, true });
    leaves.push_back ({ "thin", { 350, 10, 350, 50 }, 3, true });
    leaves.push_back ({ "tall", { 500, 20, 560, 80 }, 4, true });
    SpanFlow f ("", leaves);

    std::lock_guard g (getLayoutLockShared().mutex);
    int asked = 0;
    for (const AreaBox& box : { AreaBox { 0, 0, 600, 0 }, AreaBox { 0, 0, 600, 24 }, AreaBox { 0, 30, 600, 30 },
                                AreaBox { 0, 20, 600, 40 }, AreaBox { 0, 30, 600, 60 }, AreaBox { 0, 40, 600, 40 },
                                AreaBox { 350, 0, 600, 60 }, AreaBox { 100, 25, 300, 35 }, AreaBox { 0, 80, 600, 80 } })
        for (float minWidth : { 0.5f, 40.0f, 200.0f, 450.0f })
            for (float height : { AreaBox::nan, 0.0f, 24.0f })
            {
                ++asked;
                EXPECT_EQ (f.engine.findFreeSpan (box, minWidth, height), referenceFreeSpan (f.engine, box, minWidth, height))
                    << "box " << box.minX << "," << box.minY << "," << box.maxX << "," << box.maxY << " w " << minWidth
                    << " h " << height;
            }
    EXPECT_EQ (asked, 108);

    // On the top edge the forty breaks are not.
    EXPECT_EQ (f.engine.findFreeSpan ({ 0, 0, 600, 10 }, 450.0f, AreaBox::nan), (AreaBox { 0, 0, 600, 10 }));
}

// A band narrower than the width asked for holds no span at any height. Without a height the
// search says so without looking at what meets the band; with one, the band moves down past
// every obstacle it meets in one step each, not one obstacle bottom at a time. Both answer as
// the search over the whole tree does, for bands among 200 leaves stacked over one another.
TEST (FreeSpanIndex, ABandNarrowerThanTheWidthAskedStepsPastAllItMeetsAtOnce)
{
    constexpr int count = 200;
    std::vector<SpanLeaf> leaves;
    for (int i = 0; i < count; ++i)
        leaves.push_back ({ "stacked" + std::to_string (i), { 100, float (i), 110, float (1000 + i) }, 2, true });
    leaves.push_back ({ "below", { 0, 1300, 600, 1310 }, 3, true });
    leaves.push_back ({ "beside", { 300, 5, 320, 30 }, 4, true });
    SpanFlow f ("", leaves);

    std::lock_guard g (getLayoutLockShared().mutex);
    for (const AreaBox& box : { AreaBox { 100, 0, 105, 24 }, AreaBox { 95, 50, 130, 60 }, AreaBox { 0, 0, 600, 24 },
                                AreaBox { 105, 1290, 106, 1320 }, AreaBox { 300, 0, 310, 10 },
                                AreaBox { 90, 990, 330, 1010 } })
        for (float minWidth : { 0.5f, 40.0f, 200.0f, 450.0f })
            for (float height : { AreaBox::nan, 0.0f, 24.0f, 400.0f })
            {
                const auto before = f.engine.getWalkedAreaCount();
                const auto found = f.engine.findFreeSpan (box, minWidth, height);
                const auto walked = f.engine.getWalkedAreaCount() - before;
                EXPECT_EQ (found, referenceFreeSpan (f.engine, box, minWidth, height))
                    << "box " << box.minX << "," << box.minY << "," << box.maxX << "," << box.maxY << " w " << minWidth
                    << " h " << height;

                if (minWidth > box.width())
                {
                    if (std::isnan (height))
                        EXPECT_EQ (walked, 0u) << box.minX << " w " << minWidth;
                    else
                        EXPECT_LE (walked, 2u * (count + 1)) << box.minX << " w " << minWidth << " h " << height;
                }
            }

    // The band lands below the stack's deepest leaf.
    EXPECT_EQ (f.engine.findFreeSpan ({ 100, 0, 105, 24 }, 40.0f, 24.0f), (AreaBox { 100, 1199, 105, 1223 }));
}
