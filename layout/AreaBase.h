#pragma once

#include "document/DocumentBuffer.h"
#include "layout/AreaBox.h"

#include <juce_data_structures/juce_data_structures.h>

#include <boost/intrusive/list.hpp>
#include <boost/intrusive_ptr.hpp>

#include <atomic>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace juce
{
class Graphics;
}

class AreaBase;
class AreaContainerBase;
class LayoutEngine;

//==============================================================================
// Holds one element tree for the areas that show it (the parts of an element split over
// several containers share one) and forwards the tree's changes to them, in the order
// they subscribed.
class ValueTreeReference : public juce::ValueTree::Listener
{
public:
    explicit ValueTreeReference (const juce::ValueTree& tree);
    ~ValueTreeReference() override;

    ValueTreeReference (const ValueTreeReference&) = delete;
    ValueTreeReference& operator= (const ValueTreeReference&) = delete;

    const juce::ValueTree& getTree() const noexcept { return tree; }

    // Subscribing appends; unsubscribing leaves a hole in the area's slot (filled in when
    // holes are half of the list and no change is being forwarded), so that the thousands of
    // pages that share the "page" tree come and go in constant time.
    void subscribe (AreaBase* area);
    void unsubscribe (AreaBase* area);
    const std::vector<AreaBase*>& getSubscribers() const;

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    friend void intrusive_ptr_add_ref (ValueTreeReference* r) noexcept { r->count.fetch_add (1, std::memory_order_relaxed); }
    friend void intrusive_ptr_release (ValueTreeReference* r) noexcept
    {
        if (r->count.fetch_sub (1, std::memory_order_acq_rel) == 1)
            delete r;
    }

private:
    template <typename Call>
    void forward (Call&& call);
    void closeHoles (bool always) const;

    std::atomic<int> count { 0 };
    juce::ValueTree tree;
    mutable std::vector<AreaBase*> subscribers;
    mutable std::size_t holes = 0;
    int forwarding = 0;
};

using ValueTreeReferencePtr = boost::intrusive_ptr<ValueTreeReference>;

using AreaHook = boost::intrusive::list_base_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>>;

struct ChildHome;

// An area's parent. A linked child names the list it is linked in, whose owner is the parent,
// so that a whole run of children changes container by handing the list over (without a
// visit to each); a child outside any list keeps naming the container it was in.
class ParentLink
{
public:
    ParentLink() = default;
    ParentLink (const ParentLink&) = delete;
    ParentLink& operator= (const ParentLink&) = delete;

    operator AreaContainerBase*() const noexcept;
    AreaContainerBase* operator->() const noexcept { return *this; }
    AreaContainerBase& operator*() const noexcept { return *static_cast<AreaContainerBase*> (*this); }
    AreaContainerBase* get() const noexcept { return *this; }

private:
    friend class AreaBase;
    friend class AreaContainerBase;
    ChildHome* home = nullptr;
    AreaContainerBase* former = nullptr;
};

//==============================================================================
// One node of the tree of areas that mirrors a document in a view. Every area code runs
// with the layout mutex held: on the layout thread in a pass, or on the message thread
// inside a ScopedLayoutLock.
class AreaBase : public DocumentBufferListener, public AreaHook
{
public:
    // Width and height an area asks for; NaN in a component lets the parent decide.
    using Size = std::pair<float, float>;

    // (engine, element tree or invalid, buffer holding the element, the buffer element)
    explicit AreaBase (LayoutEngine& engine, const juce::ValueTree& elementTree = {},
                       DocumentBuffer* buffer = nullptr, DocumentBufferElement* bufferElement = nullptr);
    // An area that shows the buffer element's own tree and hears of its changes from the
    // buffer element, without a reference of its own (the many glyphs of a text).
    struct ThroughBufferElement
    {
    };
    AreaBase (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* bufferElement, ThroughBufferElement);
    ~AreaBase() override;

    AreaBase& operator= (const AreaBase&) = delete;

    //==========================================================================
    // Buffer element changes.
    void elementInsertedBefore (DocumentBufferElement* inserted) override;
    void elementErased (DocumentBufferStorage::iterator position) override;
    void indexChanged (int newIndex) override;
    void elementTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //==========================================================================
    // Virtual operations.
    virtual void elementPropertyChanged (const juce::Identifier&) {}
    virtual void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property);
    virtual void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) {}
    virtual void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) {}
    virtual void valueTreeChildOrderChanged (juce::ValueTree&, int, int) {}
    // Records the current box for repainting.
    virtual void invalidate();
    virtual bool acceptsChild (const AreaBase* child) const = 0;
    // 0 to 5: the paint order of the area among the others.
    virtual int layer() const = 0;
    virtual bool isEmpty() const { return false; }
    virtual bool isDrawable() const = 0;
    virtual Size size() = 0;
    virtual AreaBase* lastLeaf() = 0;
    virtual AreaBase* lastLeafOrElementArea() = 0;
    virtual void paint (juce::Graphics&) {}
    virtual void beginLayout() {}
    virtual void finishLayout() {}
    virtual bool showsCaret() const { return true; }
    virtual bool isEndOfText() const { return false; }
    virtual bool endsLine() const { return false; }
    virtual int mouseCursorType() const { return 2; }
    virtual AreaBase* progressBoundary() { return nullptr; }
    virtual void detach (bool restart);
    virtual bool isBlock() const { return false; }
    virtual bool isCaretStop() const { return false; }
    virtual void refreshAll() { refresh(); }
    virtual void refresh() {}
    virtual void prepareLayout() {}
    virtual bool reactsToHover() const { return false; }
    virtual bool handlesClick() const { return false; }
    virtual void gradeDisplayChanged (bool) {}
    virtual bool isFirstPart() const { return true; }
    virtual AreaBase* firstPart() { return this; }
    virtual AreaBase* followingArea() const;
    // Whether the subtree, just placed by its parent, stands as it was laid out last, only
    // moved by (dx, dy): nothing in it changed since, and laying it out again would give the
    // same boxes. The pass then moves it as a whole instead.
    virtual bool keepsSubtree (float& /*dx*/, float& /*dy*/) { return false; }
    // Whether the areas inside it flow only around each other: an area outside it (the tall
    // glyph of the page before, reaching down into this one) is no obstacle to them.
    virtual bool confinesObstacles() const { return false; }
    // Whether it holds the areas of every element of the buffer (with its later parts): the
    // text of a text box, a question or an answer. The walk from one element of the buffer to
    // the next stays inside it.
    virtual bool ownsBuffer (const DocumentBuffer*) const { return false; }

    //==========================================================================
    // Tree walks.
    AreaBase* next() const;
    AreaBase* nextInLayoutOrder();
    // Like nextInLayoutOrder, but leaves this area's subtree without entering it.
    AreaBase* nextAfterSubtree();
    AreaBase* previousInLayoutOrder() const;
    AreaBase* previousSibling() const;
    AreaBase* nextSibling() const;
    bool isFirstChild() const;
    bool isLastChild() const;
    AreaBase* previousSameDepthArea() const;
    AreaBase* nextSameDepthArea() const;
    AreaBase* enclosingElementArea() const;
    AreaBase* firstBlockAncestor();
    bool hasAncestor (const AreaBase* area) const;
    AreaBase* nextElementArea() const;
    AreaBase* previousElementArea() const;
    // The element area that comes before elements erased from this area's buffer; position
    // is where they stood (the element after them). Linear in the parts of one element.
    AreaBase* areaBeforeErased (DocumentBufferStorage::iterator position) const;
    AreaContainerBase* asContainer() noexcept;
    const AreaContainerBase* asContainer() const noexcept;

    // The order test: whether a comes before b in layout order (an ancestor before its
    // descendants, siblings by their keys).
    static bool isBefore (const AreaBase* a, const AreaBase* b);
    static bool isAtOrBefore (const AreaBase* a, const AreaBase* b) { return ! isBefore (b, a); }

    //==========================================================================
    // Bounds setters: each keeps the spatial index and the repaint list up to date.
    void setBox (const AreaBox& box);
    void setBounds (float x, float y, float width, float height) { setBox (AreaBox::fromBounds (x, y, width, height)); }
    void setSize (float width, float height);
    void setHorizontalExtent (float left, float right);
    void setLeftAndWidth (float left, float width);
    void setBottom (float bottom);
    void setHeight (float height);

    //==========================================================================
    // The layout step run by the pass for this area, and the progress marks.
    void layoutStep();
    void markProgress();
    // Calls finishLayout and hands a changed box up to the ancestors.
    void finishSubtree();
    // Notes that the area, or something in its subtree, changed since the subtree was last
    // laid out (up to the root).
    void markChanged() noexcept;
    bool hasChangedSubtree() const noexcept { return subtreeChanged; }

    //==========================================================================
    LayoutEngine& getEngine() const noexcept { return engine; }
    const AreaBox& getBounds() const noexcept { return bounds; }
    bool isInIndex() const noexcept { return indexed; }
    // The box of the area's entry in the engine's spatial index (it follows the bounds lazily).
    const AreaBox& getIndexedBox() const noexcept { return indexedBox; }
    const ValueTreeReferencePtr& getElementReference() const noexcept { return element; }
    juce::ValueTree getElementTree() const;
    DocumentBuffer* getBuffer() const noexcept { return buffer; }
    DocumentBufferElement* getBufferElement() const noexcept { return bufferElement; }
    bool showsBufferElement() const noexcept { return bufferElement != nullptr; }
    int getElementIndex() const noexcept { return elementIndex; }
    // The element's index as its buffer holds it now. The stored index is brought up to date
    // by the layout pass, so it lags behind edits the pass has not reached yet (characters
    // typed in quick succession); edits at the caret ask the buffer instead.
    int currentElementIndex();
    AreaContainerBase* getParent() const noexcept { return parent.get(); }
    bool isDetached() const noexcept { return detached; }
    std::uint64_t getOrderKey() const noexcept { return orderKey; }
    bool isPlaced() const noexcept { return placed; }
    int getSequence() const noexcept { return sequence; }
    bool hasProgressMark() const noexcept { return progressMark; }
    int getPaintEpoch() const noexcept { return paintEpoch; }
    int getLoopGeneration() const noexcept { return loopGeneration; }
    // The value the parent's tracker of the slot (0 to 2) last stored for this area.
    float& trackerKey (int slot) noexcept { return trackerKeys[slot]; }

protected:
    struct ContinuationOf
    {
        const AreaBase& original;
    };
    // A later part of the same element: same engine, element and buffer element, unplaced.
    explicit AreaBase (ContinuationOf);

    // Propagates box changes upwards from the container, whose box was remembered before
    // the change: every placed ancestor whose box changed tells its own parent.
    static void propagateBoundsChange (AreaBase* area, AreaBox remembered);

    void registerMarginIconTargets (bool restartIcons = false);

    // (The members are in an order that leaves no padding: an area is made for every
    // character of a text.)
    LayoutEngine& engine;
    AreaBox bounds;
    ValueTreeReferencePtr element;
    DocumentBuffer* buffer = nullptr;
    DocumentBufferElement* bufferElement = nullptr;
    ParentLink parent;
    std::uint64_t orderKey = 0;
    PlacementCounts placementCounts;
    int elementIndex = 0;
    int loopGeneration = 0;
    int paintEpoch = 0;
    float trackerKeys[3] {};
    int sequence = 0;
    bool paintPending = false;
    bool progressMark = false;
    bool placed = false;
    // Set by every change in the subtree, cleared when the pass leaves the laid-out subtree.
    bool subtreeChanged = true;

private:
    friend class AreaContainerBase;
    friend class LayoutEngine;

    AreaBase* followingWithin (const AreaBase* limit) const;
    // The nearest ancestor that shows an element of a buffer or owns this area's buffer: the
    // walks to the next and previous element of the buffer stay inside it and its parts.
    const AreaBase* enclosingPartOfBuffer() const;
    // Whether the area is another part of the same element as `of` (both made from one).
    static bool isLaterPartOf (const AreaBase* part, const AreaBase* of) noexcept;
    void stopListening();
    // Whether the area shows an element tree whose changes it hears.
    bool followsElementTree() const noexcept
    {
        return element != nullptr || (throughBufferElement && bufferElement != nullptr);
    }
    // Brings the parent's count of placed or indexed children up to date with this child.
    void noteBoxed() noexcept;
    // The area's place among its element reference's subscribers (-1: none).
    friend class ValueTreeReference;
    std::int32_t subscriberSlot = -1;
    // The area's place in the engine's list of spatial index entries to bring up to date
    // (-1: not listed; see inAreaIndex).
    std::int32_t indexLagSlot = -1;
    // How many children this area stands in for in the free-span search's index, and its
    // place in the engine's list of areas to decide again (-1: not listed; see
    // inObstacleIndex).
    std::uint32_t shadowedChildren = 0;
    std::int32_t obstacleRecheckSlot = -1;
    // Its place in the engine's list of areas that show grades (-1: not listed).
    std::int32_t gradeDisplaySlot = -1;
    bool countedBoxed = false;
    // Counted among its parent's boxed leaves (a drawable; kept, as the type cannot be asked
    // while the area is destroyed).
    bool countedLeaf = false;
    bool indexed = false;
    bool detached = false;
    // Hears of its element's changes from its buffer element (and holds no reference).
    bool throughBufferElement = false;
    bool hasMarginIconEntry = false;
    // The spatial index's own entry: whether there is one, and its box.
    bool inAreaIndex = false;
    // The free-span search's own index (see LayoutEngine): whether the area is in it, and the
    // parent whose box stands in for it instead.
    bool inObstacleIndex = false;
    AreaBox indexedBox;
    AreaBase* shadowedBy = nullptr;
};

//==============================================================================
// A leaf that draws itself.
class AreaDrawableBase : public AreaBase
{
public:
    using AreaBase::AreaBase;

    bool acceptsChild (const AreaBase*) const override { return false; }
    bool isDrawable() const override { return true; }
    AreaBase* lastLeaf() override { return this; }
    AreaBase* lastLeafOrElementArea() override { return this; }
    void paint (juce::Graphics&) override = 0;

protected:
    explicit AreaDrawableBase (ContinuationOf of) : AreaBase (of) {}
};

//==============================================================================
// An area with an ordered list of owned child areas.
class AreaContainerBase : public AreaBase
{
public:
    using ChildList = boost::intrusive::list<AreaBase, boost::intrusive::constant_time_size<true>>;
    using ChildIterator = ChildList::iterator;

    static constexpr std::uint64_t maxKey = ~std::uint64_t { 0 };
    static constexpr std::uint64_t initialKeySpacing = maxKey / 128;

    explicit AreaContainerBase (LayoutEngine& engine, const juce::ValueTree& elementTree = {},
                                DocumentBuffer* buffer = nullptr, DocumentBufferElement* bufferElement = nullptr);
    ~AreaContainerBase() override;

    //==========================================================================
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parentTree, int oldIndex, int newIndex) override;
    bool isEmpty() const override { return getChildren().empty(); }
    bool isDrawable() const override { return false; }
    AreaBase* lastLeaf() override;
    AreaBase* lastLeafOrElementArea() override;
    void beginLayout() override;
    void detach (bool restart) override;
    void refreshAll() override;
    bool isFirstPart() const override;
    AreaBase* firstPart() override;

    // Sets the child's box; true when it does not fit.
    virtual bool placeChild (ChildIterator child, float width, float height) = 0;
    virtual void childUnplaced (AreaBase*) {}
    virtual void childPlaced (AreaBase*) {}
    virtual void childMoved (AreaBase*) {}
    virtual std::unique_ptr<AreaBase> createAreaForChildElement (const juce::ValueTree&) { return {}; }
    virtual std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer*, DocumentBufferElement*) { return {}; }
    // A new empty container of the same kind that continues this one.
    virtual std::unique_ptr<AreaContainerBase> createContinuation() = 0;
    // The container and position of the area of a child element tree; none by default.
    virtual std::pair<AreaContainerBase*, AreaBase*> locateChild (const juce::ValueTree&, int) { return {}; }

    //==========================================================================
    // Child list and keys.
    ChildList& getChildren() noexcept;
    const ChildList& getChildren() const noexcept;
    std::uint64_t getKeySpacing() const noexcept { return keySpacing; }
    int getOverflowGeneration() const noexcept { return overflowGeneration; }
    // How many children are placed or have a box in the index.
    int countBoxedChildren() const noexcept { return boxedChildren; }
    // How many of those are drawables (the only children that can lie in the container's
    // shadow; a container child is an obstacle or not whatever its parent's box).
    int countBoxedLeaves() const noexcept { return boxedLeaves; }
    ChildIterator iteratorTo (AreaBase& child) { return getChildren().iterator_to (child); }

    // Inserts the child before the position, sets its parent and gives it a key; returns it.
    AreaBase& insertChild (ChildIterator position, std::unique_ptr<AreaBase> child);
    AreaBase& appendChild (std::unique_ptr<AreaBase> child) { return insertChild (getChildren().end(), std::move (child)); }
    // Unlinks the child and hands its ownership back; its parent pointer is left as it was.
    std::unique_ptr<AreaBase> releaseChild (AreaBase& child);
    // Gives every child a fresh key, evenly spread around the middle of the key range.
    void renumber();

    // Placement of one child, with its parent's generic pull-back and overflow rules.
    void placeChildStep (AreaBase& child, float width, float height);

    // Areas for new elements; a container that makes none splits and asks its parent.
    void insertAreaForChildElement (const juce::ValueTree& child, ChildIterator position);
    void insertAreaForBufferElement (DocumentBuffer* buffer, DocumentBufferElement* element,
                                     ChildIterator position, int indexHint);
    // Moves the children from the position on into a new continuation right after this
    // container. False when there is nowhere to put it (no parent, no continuation).
    bool splitAt (ChildIterator position);

protected:
    explicit AreaContainerBase (ContinuationOf of);

    // Clears the placed flag of every child but the first without telling the container:
    // their boxes stay until they are placed again, then as newly placed children.
    void forgetPlacementsAfterFirst();

    // Set by placeChild when it reports overflow: the child from which on the children move
    // to the next container (an earlier sibling of the placed child, or the child itself
    // when left null).
    AreaBase* overflowStart = nullptr;

private:
    friend class AreaBase;

    template <typename Create, typename Finish>
    void insertAreaForNewElement (Create&& create, Finish&& finish, ChildIterator position);
    void assignKey (AreaBase& child);
    bool spreadKeysAround (AreaBase& child);
    // Links the child into this container's list before the position (it names this container
    // from then on), or unlinks it (it keeps naming this container).
    void linkChild (ChildIterator position, AreaBase& child);
    void unlinkChild (AreaBase& child);
    // Moves the children from `from` on into the other container by handing it the whole list
    // and taking back those before `from` (children the other one holds, none placed or
    // indexed, go after them first). The placed or indexed children among those that go, and
    // the runs that separate them from either end, are left to move one by one: those at the
    // front come back here, those at the back move over here. False (nothing done) when that
    // is not cheaper than moving them all one by one.
    bool handOverTail (AreaBase& from, AreaContainerBase& to);
    // Moves a child (unlinked from here) to the front or the back of another container.
    void unplaceChild (AreaBase& child);

    // Whether pulling a child back would only repeat the last overflow: it began where the one
    // before it in this generation began, after the same first child, and left the same box
    // and the same last child at the same place, and none of these has changed since.
    bool overflowWouldRepeat() const;

    std::uint64_t keySpacing = initialKeySpacing;
    std::unique_ptr<ChildHome> home;
    int overflowGeneration = 0;
    // The last overflow: its generation, the child it began at, the first and the last child
    // left (only compared, never followed), the box it left and the last child's box, and
    // whether it repeated the one before it.
    int lastOverflowGeneration = 0;
    const AreaBase* lastOverflowStart = nullptr;
    const AreaBase* lastOverflowFirst = nullptr;
    const AreaBase* lastOverflowLast = nullptr;
    AreaBox lastOverflowBox, lastOverflowLastBox;
    bool overflowRepeated = false;
    // How many of the children are placed or indexed, and how many of those are drawables.
    int boxedChildren = 0;
    int boxedLeaves = 0;
};

// The list of a container's children and the container that owns it.
struct ChildHome
{
    AreaContainerBase* owner = nullptr;
    AreaContainerBase::ChildList list;
};

inline AreaContainerBase::ChildList& AreaContainerBase::getChildren() noexcept { return home->list; }
inline const AreaContainerBase::ChildList& AreaContainerBase::getChildren() const noexcept { return home->list; }

inline ParentLink::operator AreaContainerBase*() const noexcept
{
    return home != nullptr ? home->owner : former;
}
