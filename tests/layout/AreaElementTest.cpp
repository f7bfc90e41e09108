/*
 * Checks that areas built from a juce::ValueTree follow changes to it. The tests change the tree
 * while holding a ScopedLayoutLock and never touch the areas themselves: TreeColumn tells the
 * engine which leaf belongs to a child tree, or where a new one goes, and the tests read the
 * result back from the column's child list, its order keys and the records in FakeView. Shown
 * builds the tree, engine and laid-out column that these tests share. The last test has its own
 * setup and follows the engine's margin-icon entries as their areas are detached or destroyed.
 */
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

using namespace layouttest;

namespace
{
// A column that shows a tree: one leaf per child tree, found again by its tree.
class TreeColumn : public Column
{
public:
    // A height of 1000 leaves ample room for the few leaves of 10, so everything stays in this one
    // column.
    TreeColumn (LayoutEngine& e, const juce::ValueTree& tree) : Column (e, 50.0f, 1000.0f, "tree", tree) {}

    std::unique_ptr<AreaBase> createAreaForChildElement (const juce::ValueTree& child) override
    {
        return std::make_unique<Leaf> (engine, 50.0f, 10.0f, child["name"].toString().toStdString(), 4, child);
    }

    // Answers the container and either the child's own area or the one to insert before; a null
    // area means the end of the list. ValueTree's == compares identity, not content, so items with
    // equal properties stay distinct.
    std::pair<AreaContainerBase*, AreaBase*> locateChild (const juce::ValueTree& child, int) override
    {
        for (auto& area : getChildren())
            if (area.getElementTree() == child)
                return { this, &area };

        // A new child goes where its tree says: before the area of the next sibling tree.
        const auto tree = getElementTree();
        // For the last child the index is out of range and getChild gives an invalid tree, so the
        // search below matches nothing and the child goes to the end. With "new" at index 1 of 0,
        // new, 1, 2, next is "1".
        const auto next = tree.getChild (tree.indexOf (child) + 1);
        for (auto& area : getChildren())
            if (next.isValid() && area.getElementTree() == next)
                return { this, &area };
        return { this, nullptr };
    }
};

// Each item is named after its starting index, so an expected list such as 0, 2, 1, 3 shows where
// every item came from.
juce::ValueTree makeTree (int children)
{
    juce::ValueTree tree ("list");
    for (int i = 0; i < children; ++i)
        tree.appendChild (juce::ValueTree ("item", { { "name", juce::String (i) } }), nullptr);
    return tree;
}

struct Shown
{
    // Declared before the engine, which holds its address, so that it is destroyed after it.
    FakeView view;
    LayoutEngine engine { &view };
    juce::ValueTree tree;
    TreeColumn* column = nullptr;

    explicit Shown (int children) : tree (makeTree (children))
    {
        auto root = std::make_unique<StackRoot> (engine);
        // The raw pointer stays valid when root is moved into the engine, since only ownership
        // changes hands.
        column = &static_cast<TreeColumn&> (root->appendChild (std::make_unique<TreeColumn> (engine, tree)));
        for (auto child : tree)
            column->appendChild (column->createAreaForChildElement (child));
        // Held only while the root is attached and released before layoutAll, which these tests
        // call without holding the lock.
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::move (root));
        lock.release();
        layoutAll (engine);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (auto& a : column->getChildren())
            n.push_back (static_cast<const Leaf&> (a).name);
        return n;
    }

    // Requires strictly rising keys and that isBefore agrees for each neighbouring pair; a list of
    // none or one passes.
    bool keysRise() const
    {
        const AreaBase* before = nullptr;
        for (auto& a : column->getChildren())
        {
            if (before != nullptr && (before->getOrderKey() >= a.getOrderKey() || ! AreaBase::isBefore (before, &a)))
                return false;
            before = &a;
        }
        return true;
    }
};
} // namespace

// After a child-order change the areas stand in the order of the trees, and their keys
// rise along the list (the order test relies on it).
TEST (AreaElements, ChildOrderChangesKeepListAndKeyOrder)
{
    struct Case
    {
        int from, to;
        std::vector<std::string> expected;
    };

    // Moves to both ends and one step each way; 1 to 2 and 2 to 1 swap the same pair and so expect
    // the same list.
    for (const auto& c : { Case { 1, 2, { "0", "2", "1", "3" } }, Case { 0, 3, { "1", "2", "3", "0" } },
                           Case { 3, 0, { "3", "0", "1", "2" } }, Case { 2, 1, { "0", "2", "1", "3" } } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " to " + std::to_string (c.to));
        Shown shown (4);
        {
            ScopedLayoutLock lock (&shown.engine);
            shown.tree.moveChild (c.from, c.to, nullptr);
        }
        // Checked before layoutAll is called, so the list and keys must already be right when the
        // lock ends.
        EXPECT_EQ (shown.names(), c.expected);
        EXPECT_TRUE (shown.keysRise());

        layoutAll (shown.engine);
        // Each leaf must start where the one before it ends: 0, 10, 20, 30.
        float top = 0.0f;
        for (auto& a : shown.column->getChildren())
        {
            EXPECT_FLOAT_EQ (a.getBounds().minY, top);
            top = a.getBounds().maxY;
        }
    }
}

TEST (AreaElements, ChildTreesAddedAndRemovedGetAndLoseTheirAreas)
{
    Shown shown (3);
    {
        ScopedLayoutLock lock (&shown.engine);
        shown.tree.addChild (juce::ValueTree ("item", { { "name", "new" } }), 1, nullptr);
    }
    EXPECT_EQ (shown.names(), (std::vector<std::string> { "0", "new", "1", "2" }));
    EXPECT_TRUE (shown.keysRise());
    layoutAll (shown.engine);

    {
        ScopedLayoutLock lock (&shown.engine);
        // Index 2 is item "1" by now, because "new" took index 1.
        shown.tree.removeChild (2, nullptr);
    }
    layoutAll (shown.engine);
    EXPECT_EQ (shown.names(), (std::vector<std::string> { "0", "new", "2" }));
    // Two leaves of 10 remain above the last one.
    EXPECT_FLOAT_EQ (shown.column->getChildren().back().getBounds().minY, 20.0f);
    EXPECT_EQ (shown.view.forgotten.size(), 1u);
}

TEST (AreaElements, APropertyChangeRestartsAndRepaintsTheArea)
{
    Shown shown (3);
    const auto generation = shown.engine.getGeneration();
    auto& second = *std::next (shown.column->getChildren().begin());
    {
        ScopedLayoutLock lock (&shown.engine);
        shown.tree.getChild (1).setProperty ("colour", 3, nullptr);
        // The restart area is already set while the lock is held; the new generation and the
        // repaint are checked after it ends.
        EXPECT_EQ (shown.engine.getRestartArea(), &second);
    }
    EXPECT_EQ (shown.engine.getGeneration(), generation + 1);
    ASSERT_EQ (shown.view.repaints.size(), 1u);
    EXPECT_EQ (shown.view.repaints[0], second.getBounds());
}

// The engine's margin-icon entries never keep an area that was detached or destroyed.
TEST (AreaElements, MarginIconEntriesForgetAreasThatGo)
{
    const juce::Uuid id;
    juce::ValueTree tree ("item");
    tree.setProperty ("marginIcons", juce::Array<juce::var> { id.toString() }, nullptr);

    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10 } });
    auto& column = *t.columns[0];
    AreaBase* target = nullptr;
    {
        ScopedLayoutLock lock (&engine);
        target = &column.appendChild (std::make_unique<Leaf> (engine, 10.0f, 10.0f, "target", 4, tree));
        ASSERT_NE (engine.findMarginIconEntry (id), nullptr);
        EXPECT_EQ (engine.findMarginIconEntry (id)->targetArea, target);
        // Detaching clears the entry's target but keeps the entry, which is still found by its id.
        target->detach (true);
        EXPECT_EQ (engine.findMarginIconEntry (id)->targetArea, nullptr);
    }

    {
        ScopedLayoutLock lock (&engine);
        // Never added to a container: constructing a leaf with this tree is enough to make it the
        // entry's target.
        auto standalone = std::make_unique<Leaf> (engine, 10.0f, 10.0f, "other", 4, tree);
        auto icon = std::make_unique<Leaf> (engine, 10.0f, 10.0f, "icon");
        EXPECT_EQ (engine.findMarginIconEntry (id)->targetArea, standalone.get());
        engine.setMarginIconArea (id, icon.get());
        // Destroying the target must leave the icon's half of the entry alone; the icon's own end
        // clears that.
        standalone.reset();
        EXPECT_EQ (engine.findMarginIconEntry (id)->iconArea, icon.get());
        icon.reset();
        EXPECT_EQ (engine.findMarginIconEntry (id)->targetArea, nullptr);
        EXPECT_EQ (engine.findMarginIconEntry (id)->iconArea, nullptr);
    }
}
