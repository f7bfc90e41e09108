#pragma once

#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutThread.h"
#include "layout/LayoutView.h"
#include "support/ShippedTextFonts.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace layouttest
{
// Records what the engine tells its view; tests await messages instead of sleeping.
class FakeView : public LayoutView
{
public:
    void postLayoutMessage (int message) override
    {
        {
            std::lock_guard g (mutex);
            messages.push_back (message);
        }
        changed.notify_all();
    }

    void repaintLayoutBox (const AreaBox& box) override { repaints.push_back (box); }
    void forgetArea (const AreaBase& area) override { forgotten.push_back (&area); }
    Document* getLayoutDocument() override { return nullptr; }

    // Waits until at least count messages arrived; false after a generous time-out (a
    // lost wake-up then fails the test instead of hanging it).
    bool awaitMessages (std::size_t count)
    {
        std::unique_lock l (mutex);
        return changed.wait_for (l, std::chrono::seconds (30), [&] { return messages.size() >= count; });
    }

    std::vector<int> getMessages()
    {
        std::lock_guard g (mutex);
        return messages;
    }

    std::vector<AreaBox> repaints;
    std::vector<const AreaBase*> forgotten;

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> messages;
};

// A fixed-size leaf; a hook may run in its size step (to oscillate, to restart layout).
class Leaf : public AreaDrawableBase
{
public:
    Leaf (LayoutEngine& e, float w, float h, std::string n = {}, int layerValue = 4,
          const juce::ValueTree& tree = {}, DocumentBuffer* buffer = nullptr, DocumentBufferElement* be = nullptr)
        : AreaDrawableBase (e, tree, buffer, be), width (w), height (h), name (std::move (n)), layerNumber (layerValue)
    {
    }

    Size size() override
    {
        ++sizeCalls;
        if (onSize)
            onSize (*this);
        return { width, height };
    }

    int layer() const override { return layerNumber; }
    void paint (juce::Graphics&) override
    {
        if (paintLog != nullptr)
            paintLog->push_back (name);
    }

    float width, height;
    std::string name;
    int layerNumber;
    int sizeCalls = 0;
    std::function<void (Leaf&)> onSize;
    std::vector<std::string>* paintLog = nullptr;
};

// A column of fixed height that stacks leaves from its top; a child past the bottom does
// not fit. Its elements come from a document buffer: a "glyph" becomes a leaf.
class Column : public AreaContainerBase
{
public:
    Column (LayoutEngine& e, float w, float capacity, std::string n = "column", const juce::ValueTree& tree = {})
        : AreaContainerBase (e, tree), width (w), height (capacity), name (std::move (n))
    {
    }

    Size size() override { return { width, height }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase* child) const override { return child->isDrawable(); }

    bool placeChild (ChildIterator child, float w, float h) override
    {
        float top = getBounds().minY;

        if (child != getChildren().begin())
            if (const auto& above = std::prev (child)->getBounds(); above.isIndexable())
                top = above.maxY;

        child->setBounds (getBounds().minX, top, w, h);
        return ! growToFit && top + h > getBounds().maxY;
    }

    void childPlaced (AreaBase* child) override { fit (*child); }
    void childMoved (AreaBase* child) override { fit (*child); }

    void fit (const AreaBase& child)
    {
        if (growToFit && child.getBounds().maxY > getBounds().maxY)
            setBottom (child.getBounds().maxY);
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override
    {
        auto c = std::make_unique<Column> (engine, width, height, name + "+");
        c->paintLog = paintLog;
        return c;
    }

    std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* e) override
    {
        if (e == nullptr || e->getType() != juce::Identifier ("glyph"))
            return {};
        return std::make_unique<Leaf> (engine, 10.0f, 10.0f, "glyph", 4, e->getTree(), b, e);
    }

    void paint (juce::Graphics&) override
    {
        if (paintLog != nullptr)
            paintLog->push_back (name);
    }

    float width, height;
    std::string name;
    bool growToFit = false;
    std::vector<std::string>* paintLog = nullptr;
};

// The root: columns one below the other, 10 units apart.
class StackRoot : public AreaContainerBase
{
public:
    explicit StackRoot (LayoutEngine& e) : AreaContainerBase (e) {}

    Size size() override { return { AreaBox::nan, AreaBox::nan }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase* child) const override { return ! child->isDrawable(); }

    bool placeChild (ChildIterator child, float w, float h) override
    {
        float top = 0.0f;

        if (child != getChildren().begin())
            if (const auto& above = std::prev (child)->getBounds(); above.isIndexable())
                top = above.maxY + 10.0f;

        child->setBounds (0.0f, top, w, h);
        return false;
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }
    void childMoved (AreaBase* child) override { moved.push_back (child); }
    void paint (juce::Graphics&) override
    {
        if (paintLog != nullptr)
            paintLog->push_back ("root");
    }

    std::vector<std::string>* paintLog = nullptr;
    std::vector<AreaBase*> moved;
};

// Runs passes on the calling thread, as the layout thread would, until the engine is laid
// out; the caller holds no lock. Returns the number of passes.
inline int layoutAll (LayoutEngine& engine)
{
    auto& shared = getLayoutLockShared();
    std::lock_guard g (shared.mutex);
    int passes = 0;

    while (engine.hasWork() && passes < 100000)
    {
        shared.interruptRequested = false;
        engine.runPass();
        ++passes;
    }

    shared.interruptRequested = false;
    return passes;
}

// "|" a page break, "/" a line break, any other character a glyph.
inline DocumentBuffer::ElementList elementsOf (const juce::String& content)
{
    DocumentBuffer::ElementList elements;
    for (auto c : content)
    {
        if (c == '|')
            elements.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("pageBreak")));
        else if (c == '/')
            elements.push_back (std::make_unique<DocumentBufferElement> (juce::Identifier ("lineBreak")));
        else
            elements.push_back (DocumentBufferElement::makeGlyph (c, {}, 0));
    }
    return elements;
}

// A root holding columns of leaves: heights[c] lists the leaf heights of column c.
struct Tree
{
    StackRoot* root = nullptr;
    std::vector<Column*> columns;
    std::vector<Leaf*> leaves;
};

inline Tree buildTree (LayoutEngine& engine, const std::vector<std::vector<float>>& heights, float capacity = 100.0f)
{
    Tree t;
    auto root = std::make_unique<StackRoot> (engine);
    t.root = root.get();
    int n = 0;

    for (std::size_t c = 0; c < heights.size(); ++c)
    {
        auto& column = static_cast<Column&> (root->appendChild (std::make_unique<Column> (engine, 50.0f, capacity, "c" + std::to_string (c))));
        t.columns.push_back (&column);

        for (float h : heights[c])
            t.leaves.push_back (&static_cast<Leaf&> (column.appendChild (std::make_unique<Leaf> (engine, 50.0f, h, "l" + std::to_string (n++)))));
    }

    ScopedLayoutLock lock (&engine);
    engine.attachRoot (std::move (root));
    return t;
}

inline AreaContainerBase* parentOf (const AreaBase* a)
{
    return a->getParent();
}
} // namespace layouttest
