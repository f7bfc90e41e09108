#include "layout/AreaBase.h"

#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"

#include <algorithm>

namespace
{
// Placements of one area at one box within one loop generation before it counts as stuck.
constexpr int stuckPlacementCount = 1024;

const juce::Identifier marginIconsProperty ("marginIcons");
} // namespace

//==============================================================================
ValueTreeReference::ValueTreeReference (const juce::ValueTree& t) : tree (t)
{
    tree.addListener (this);
}

ValueTreeReference::~ValueTreeReference()
{
    tree.removeListener (this);
}

void ValueTreeReference::subscribe (AreaBase* area)
{
    area->subscriberSlot = static_cast<std::int32_t> (subscribers.size());
    subscribers.push_back (area);
}

void ValueTreeReference::unsubscribe (AreaBase* area)
{
    const auto slot = area->subscriberSlot;

    if (slot < 0 || static_cast<std::size_t> (slot) >= subscribers.size() || subscribers[static_cast<std::size_t> (slot)] != area)
        return;

    subscribers[static_cast<std::size_t> (slot)] = nullptr;
    area->subscriberSlot = -1;
    ++holes;
    closeHoles (false);
}

void ValueTreeReference::closeHoles (bool always) const
{
    if (forwarding > 0 || holes == 0 || (! always && holes * 2 <= subscribers.size()))
        return;

    std::erase (subscribers, nullptr);
    holes = 0;

    for (std::size_t i = 0; i < subscribers.size(); ++i)
        subscribers[i]->subscriberSlot = static_cast<std::int32_t> (i);
}

const std::vector<AreaBase*>& ValueTreeReference::getSubscribers() const
{
    closeHoles (true);
    return subscribers;
}

template <typename Call>
void ValueTreeReference::forward (Call&& call)
{
    // An area may leave (or be destroyed) while an earlier one handles the change: its slot is
    // then empty. Areas that subscribe meanwhile are not called.
    const ValueTreeReferencePtr keepAlive (this);
    const auto existing = subscribers.size();
    ++forwarding;

    try
    {
        for (std::size_t i = 0; i < existing; ++i)
            if (auto* area = subscribers[i])
                call (*area);
    }
    catch (...)
    {
        --forwarding;
        throw;
    }

    --forwarding;
    closeHoles (false);
}

void ValueTreeReference::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    forward ([&] (AreaBase& a) { a.valueTreePropertyChanged (changed, property); });
}

void ValueTreeReference::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    forward ([&] (AreaBase& a) { a.valueTreeChildAdded (parent, child); });
}

void ValueTreeReference::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    forward ([&] (AreaBase& a) { a.valueTreeChildRemoved (parent, child, index); });
}

void ValueTreeReference::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    forward ([&] (AreaBase& a) { a.valueTreeChildOrderChanged (parent, oldIndex, newIndex); });
}

//==============================================================================
AreaBase::AreaBase (LayoutEngine& e, const juce::ValueTree& elementTree, DocumentBuffer* b, DocumentBufferElement* be)
    : engine (e), buffer (b), bufferElement (be)
{
    if (elementTree.isValid())
        element = new ValueTreeReference (elementTree);

    paintEpoch = engine.paintEpoch;
    loopGeneration = engine.loopGeneration - 1;
    ++engine.areaCount;

    if (element != nullptr)
        element->subscribe (this);

    registerMarginIconTargets();
    attachTo (bufferElement);
}

AreaBase::AreaBase (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be, ThroughBufferElement)
    : engine (e), buffer (b), bufferElement (be), throughBufferElement (true)
{
    paintEpoch = engine.paintEpoch;
    loopGeneration = engine.loopGeneration - 1;
    ++engine.areaCount;

    registerMarginIconTargets();
    attachTo (bufferElement);
}

AreaBase::AreaBase (ContinuationOf of)
    : DocumentBufferListener(), engine (of.original.engine), element (of.original.element),
      buffer (of.original.buffer), bufferElement (of.original.bufferElement),
      throughBufferElement (of.original.throughBufferElement)
{
    paintEpoch = engine.paintEpoch;
    loopGeneration = engine.loopGeneration - 1;
    ++engine.areaCount;

    if (element != nullptr)
        element->subscribe (this);

    attachTo (bufferElement);
}

AreaBase::~AreaBase()
{
    engine.removeGradeDisplayArea (this);
    stopListening();
    --engine.areaCount;
    engine.indexRemove (*this);
    engine.forgetObstacleRecheck (*this);
    engine.dropIndexEntry (*this);

    if (engine.view != nullptr)
        engine.view->forgetArea (*this);

    if (hasMarginIconEntry)
        engine.forgetMarginIconArea (this);

    // Nothing of the engine may keep naming a destroyed area.
    for (auto** slot : { &engine.restartArea, &engine.currentArea, &engine.stuckArea, &engine.lastEditedArea,
                         &engine.lastCreatedArea, &engine.firstRestyledArea, &engine.lastRestyledArea })
        if (*slot == this)
            *slot = nullptr;

    element = nullptr;
}

void AreaBase::noteBoxed() noexcept
{
    const bool now = parent.home != nullptr && (placed || indexed);

    if (now == countedBoxed)
        return;

    countedBoxed = now;
    auto* owner = parent.home->owner;
    owner->boxedChildren += now ? 1 : -1;

    if (now)
        countedLeaf = isDrawable();

    if (countedLeaf)
        owner->boxedLeaves += now ? 1 : -1;
}

void AreaBase::stopListening()
{
    if (element != nullptr)
        element->unsubscribe (this);

    DocumentBufferListener::detach();
}

juce::ValueTree AreaBase::getElementTree() const
{
    if (element != nullptr)
        return element->getTree();
    if (throughBufferElement && bufferElement != nullptr)
        return bufferElement->getTree();
    return {};
}

void AreaBase::elementTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (throughBufferElement)
        valueTreePropertyChanged (tree, property);
}

void AreaBase::registerMarginIconTargets (bool restartIcons)
{
    if (! followsElementTree())
        return;

    if (const auto* ids = getElementTree().getProperty (marginIconsProperty).getArray())
    {
        for (const auto& id : *ids)
        {
            const juce::Uuid uuid (id.toString());

            if (! uuid.isNull())
            {
                auto& entry = engine.setMarginIconTarget (uuid, this);

                // The icon is placed beside its new element in the next pass.
                if (restartIcons && entry.iconArea != nullptr)
                    engine.restartFrom (entry.iconArea);
            }
        }
    }
}

//==============================================================================
void AreaBase::elementInsertedBefore (DocumentBufferElement* inserted)
{
    if (! engine.attached || detached || parent == nullptr || inserted == nullptr)
        return;

    // Only the first part of a split element reacts.
    if (auto* previous = previousSameDepthArea(); previous != nullptr && previous->bufferElement == bufferElement)
        return;

    engine.lastEditedArea = this;
    AreaContainerBase* container = parent;
    container->insertAreaForBufferElement (buffer, inserted, container->iteratorTo (*this), elementIndex);
    container->markProgress();
    engine.newGeneration();
}

AreaBase* AreaBase::areaBeforeErased (DocumentBufferStorage::iterator position) const
{
    // Nothing stands before the erased elements in the buffer: no area either.
    if (buffer == nullptr || position == buffer->begin())
        return nullptr;
    // The element before them: its last part in this layout, when it has one. (A walk back
    // would pass every area that the erasing emptied, for each element erased.)
    auto before = position;
    --before;
    AreaBase* last = nullptr;
    if (const auto& element = *before; element != nullptr)
        for (auto* listener : element->getListeners())
            if (auto* a = dynamic_cast<AreaBase*> (listener); a != nullptr && &a->engine == &engine && ! a->detached
                                                              && a->is_linked() && a->buffer == buffer)
                if (last == nullptr || isBefore (last, a))
                    last = a;
    return last != nullptr ? last : previousElementArea();
}

void AreaBase::elementErased (DocumentBufferStorage::iterator position)
{
    if (! engine.attached || detached)
        return;

    auto* previous = areaBeforeErased (position);
    engine.lastEditedArea = previous;

    if (auto* following = followingArea())
        engine.restartFrom (following);
    else if (parent != nullptr)
        engine.restartFrom (parent);

    if (auto* nextArea = nextElementArea(); nextArea != nullptr && nextArea->parent != nullptr)
        nextArea->parent->markProgress();

    detach (true);

    if (previous != nullptr)
        previous->refresh();

    engine.newGeneration();
}

int AreaBase::currentElementIndex()
{
    if (buffer == nullptr || bufferElement == nullptr)
        return elementIndex;
    // A key of no pass: the search starts at this area's own index, and a pass that goes on
    // later starts its sequential search afresh.
    const int index = buffer->indexOf (bufferElement, -1, elementIndex);
    if (index >= 0)
        elementIndex = index;
    return elementIndex;
}

void AreaBase::indexChanged (int newIndex)
{
    elementIndex = newIndex;
}

void AreaBase::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (! engine.attached || detached || ! followsElementTree())
        return;

    if (property == marginIconsProperty)
    {
        if (isFirstPart())
            registerMarginIconTargets (true);
        return;
    }

    if (tree != getElementTree())
        return;

    elementPropertyChanged (property);

    if (bufferElement != nullptr)
    {
        engine.noteRestyledArea (*firstPart());
        refresh();
        if (auto* previous = previousElementArea())
            previous->refresh();
    }

    engine.restartFrom (this);
    engine.repaintArea (*this);
    engine.newGeneration();
}

void AreaBase::invalidate()
{
    engine.recordDirtyBox (sequence, bounds);
}

//==============================================================================
AreaContainerBase* AreaBase::asContainer() noexcept
{
    return isDrawable() ? nullptr : static_cast<AreaContainerBase*> (this);
}

const AreaContainerBase* AreaBase::asContainer() const noexcept
{
    return isDrawable() ? nullptr : static_cast<const AreaContainerBase*> (this);
}

AreaBase* AreaBase::previousSibling() const
{
    if (parent == nullptr || ! is_linked())
        return nullptr;

    auto& list = parent->getChildren();
    auto it = list.iterator_to (const_cast<AreaBase&> (*this));
    return it == list.begin() ? nullptr : &*std::prev (it);
}

AreaBase* AreaBase::nextSibling() const
{
    if (parent == nullptr || ! is_linked())
        return nullptr;

    auto& list = parent->getChildren();
    auto it = std::next (list.iterator_to (const_cast<AreaBase&> (*this)));
    return it == list.end() ? nullptr : &*it;
}

bool AreaBase::isFirstChild() const
{
    return parent == nullptr || previousSibling() == nullptr;
}

bool AreaBase::isLastChild() const
{
    return parent == nullptr || nextSibling() == nullptr;
}

AreaBase* AreaBase::followingArea() const
{
    for (const AreaBase* a = this; a != nullptr && a->is_linked(); a = a->parent)
        if (auto* sibling = a->nextSibling())
            return sibling;

    return nullptr;
}

AreaBase* AreaBase::followingWithin (const AreaBase* limit) const
{
    for (const AreaBase* a = this; a != nullptr && a != limit && a->is_linked(); a = a->parent)
        if (auto* sibling = a->nextSibling())
            return sibling;

    return nullptr;
}

AreaBase* AreaBase::next() const
{
    if (auto* c = asContainer(); c != nullptr && ! c->getChildren().empty())
        return &const_cast<AreaContainerBase*> (c)->getChildren().front();

    // The tree walk itself, whatever an area names as the place to go on laying out from.
    return AreaBase::followingArea();
}

AreaBase* AreaBase::nextInLayoutOrder()
{
    if (auto* c = asContainer(); c != nullptr && ! c->getChildren().empty())
        return &c->getChildren().front();

    // Leaving this area for good, and every container whose last child it is.
    AreaBase* a = this;
    a->finishSubtree();

    for (;;)
    {
        if (auto* sibling = a->nextSibling())
            return sibling;

        if (a->parent == nullptr || ! a->is_linked())
            return nullptr;

        a = a->parent;
        a->finishSubtree();
    }
}

AreaBase* AreaBase::nextAfterSubtree()
{
    AreaBase* a = this;
    a->finishSubtree();

    for (;;)
    {
        if (auto* sibling = a->nextSibling())
            return sibling;

        if (a->parent == nullptr || ! a->is_linked())
            return nullptr;

        a = a->parent;
        a->finishSubtree();
    }
}

void AreaBase::markChanged() noexcept
{

    for (AreaBase* a = this; a != nullptr; a = a->parent)
        a->subtreeChanged = true;
}

AreaBase* AreaBase::previousInLayoutOrder() const
{
    if (auto* sibling = previousSibling())
        return sibling->lastLeaf();

    return is_linked() || parent == nullptr ? parent.get() : nullptr;
}

AreaBase* AreaBase::previousSameDepthArea() const
{
    int levels = 0;
    const AreaBase* a = this;

    while (a->parent != nullptr && a->isFirstChild())
    {
        a = a->parent;
        ++levels;
    }

    AreaBase* b = a->previousSibling();

    for (; b != nullptr && levels > 0; --levels)
    {
        auto* c = b->asContainer();
        b = c != nullptr && ! c->getChildren().empty() ? &c->getChildren().back() : nullptr;
    }

    return b;
}

AreaBase* AreaBase::nextSameDepthArea() const
{
    int levels = 0;
    const AreaBase* a = this;

    while (a->parent != nullptr && a->isLastChild())
    {
        a = a->parent;
        ++levels;
    }

    AreaBase* b = a->nextSibling();

    for (; b != nullptr && levels > 0; --levels)
    {
        auto* c = b->asContainer();
        b = c != nullptr && ! c->getChildren().empty() ? &c->getChildren().front() : nullptr;
    }

    return b;
}

AreaBase* AreaBase::enclosingElementArea() const
{
    for (AreaContainerBase* a = parent; a != nullptr; a = a->parent)
        if (a->bufferElement != nullptr)
            return a;

    return nullptr;
}

AreaBase* AreaBase::firstBlockAncestor()
{
    for (AreaBase* a = this; a != nullptr; a = a->parent)
        if (a->isBlock())
            return a;

    return nullptr;
}

bool AreaBase::hasAncestor (const AreaBase* area) const
{
    if (area == nullptr)
        return false;

    for (AreaContainerBase* a = parent; a != nullptr; a = a->parent)
        if (a == area)
            return true;

    return false;
}

const AreaBase* AreaBase::enclosingPartOfBuffer() const
{
    for (AreaContainerBase* a = parent; a != nullptr; a = a->parent)
        if (a->bufferElement != nullptr || a->ownsBuffer (buffer))
            return a;

    return nullptr;
}

bool AreaBase::isLaterPartOf (const AreaBase* part, const AreaBase* of) noexcept
{
    return part != nullptr && part->bufferElement == of->bufferElement && part->element == of->element;
}

AreaBase* AreaBase::nextElementArea() const
{
    if (buffer == nullptr)
        return nullptr;

    const AreaBase* enclosing = enclosingPartOfBuffer();
    AreaBase* cur = followingWithin (enclosing);

    for (;;)
    {
        while (cur != nullptr)
        {
            engine.countWalkedAreas (1);

            if (cur->bufferElement != nullptr)
            {
                if (cur->buffer == buffer)
                    return cur;

                cur = cur->followingWithin (enclosing);
            }
            else if (auto* c = cur->asContainer(); c != nullptr && ! c->getChildren().empty())
            {
                cur = &c->getChildren().front();
            }
            else
            {
                cur = cur->followingWithin (enclosing);
            }
        }

        if (enclosing == nullptr)
            return nullptr;

        // Go on in the next part of the enclosing element.
        auto* nextPart = enclosing->nextSameDepthArea();

        if (! isLaterPartOf (nextPart, enclosing))
            return nullptr;

        enclosing = nextPart;
        auto* c = nextPart->asContainer();
        cur = c != nullptr && ! c->getChildren().empty() ? &c->getChildren().front() : nullptr;
    }
}

AreaBase* AreaBase::previousElementArea() const
{
    if (buffer == nullptr)
        return nullptr;

    const AreaBase* enclosing = enclosingPartOfBuffer();

    const auto stepBack = [] (const AreaBase* a) -> AreaBase*
    {
        if (auto* sibling = a->previousSibling())
            return sibling->lastLeafOrElementArea();
        return a->is_linked() ? a->parent.get() : nullptr;
    };

    AreaBase* cur = stepBack (this);

    while (cur != nullptr)
    {
        engine.countWalkedAreas (1);

        if (cur == enclosing)
        {
            auto* previousPart = enclosing->previousSameDepthArea();

            if (! isLaterPartOf (previousPart, enclosing))
                return nullptr;

            enclosing = previousPart;
            cur = previousPart->lastLeaf();
            continue;
        }

        if (cur->bufferElement != nullptr && cur->buffer == buffer)
            return cur;

        cur = stepBack (cur);
    }

    return nullptr;
}

bool AreaBase::isBefore (const AreaBase* a, const AreaBase* b)
{
    if (a == b || a == nullptr || b == nullptr)
        return false;

    static std::vector<const AreaBase*> chainA, chainB;
    chainA.clear();
    chainB.clear();

    for (auto* x = a; x != nullptr; x = x->parent.get())
        chainA.push_back (x);
    for (auto* x = b; x != nullptr; x = x->parent.get())
        chainB.push_back (x);

    auto ia = chainA.rbegin();
    auto ib = chainB.rbegin();

    // Areas of different trees (a detached one among them) have no order.
    if (*ia != *ib)
        return false;

    for (; ia != chainA.rend() && ib != chainB.rend(); ++ia, ++ib)
        if (*ia != *ib)
            return (*ia)->orderKey < (*ib)->orderKey;

    // One chain ended: that area is an ancestor of the other.
    return ia == chainA.rend();
}

//==============================================================================
void AreaBase::setBox (const AreaBox& box)
{
    // The same box again: the index and the screen are up to date already.
    if (indexed && box == bounds)
        return;

    if (indexed)
    {
        engine.indexRemove (*this);
        invalidate();
    }

    if (box.isIndexable())
    {
        bounds = box;
        engine.indexInsert (*this);
        invalidate();
    }
    else
    {
        // A box with a non-finite or inverted side leaves the area unplaced.
        bounds = AreaBox();
    }
}

void AreaBase::setSize (float width, float height)
{
    setBox ({ bounds.minX, bounds.minY, bounds.minX + width, bounds.minY + height });
}

void AreaBase::setHorizontalExtent (float left, float right)
{
    setBox ({ left, bounds.minY, right, bounds.maxY });
}

void AreaBase::setLeftAndWidth (float left, float width)
{
    setBox ({ left, bounds.minY, left + width, bounds.maxY });
}

void AreaBase::setBottom (float bottom)
{
    setBox ({ bounds.minX, bounds.minY, bounds.maxX, bottom });
}

void AreaBase::setHeight (float height)
{
    setBox ({ bounds.minX, bounds.minY, bounds.maxX, bounds.minY + height });
}

//==============================================================================
void AreaBase::propagateBoundsChange (AreaBase* area, AreaBox remembered)
{
    while (area != nullptr && area->placed && ! (area->bounds == remembered))
    {
        AreaContainerBase* p = area->parent;

        if (p == nullptr)
            return;

        const auto rememberedParent = p->bounds;
        p->childMoved (area);
        area = p;
        remembered = rememberedParent;
    }
}

void AreaBase::finishSubtree()
{
    const auto remembered = bounds;
    finishLayout();
    subtreeChanged = false;

    if (parent != nullptr)
        propagateBoundsChange (this, remembered);
}

void AreaBase::layoutStep()
{
    // 1. An empty container goes; layout goes on after it. The root stays.
    if (isEmpty() && parent != nullptr)
    {
        engine.restartArea = followingArea();
        engine.restartRequested = true;
        detach (true);
        return;
    }

    // 2. Refresh the element's index.
    if (bufferElement != nullptr && buffer != nullptr)
    {
        const int index = buffer->indexOf (bufferElement, engine.generation, elementIndex);
        if (index >= 0)
            elementIndex = index;
    }

    // 3. Loop guard.
    const bool early = engine.stuckArea != nullptr && isAtOrBefore (this, engine.stuckArea);

    if (early || loopGeneration != engine.loopGeneration)
    {
        placementCounts.clear();
        loopGeneration = engine.loopGeneration;

        if (early)
            return;
    }
    else if (++placementCounts[bounds] >= stuckPlacementCount)
    {
        ++engine.loopGeneration;
        loopGeneration = engine.loopGeneration;
        engine.stuckArea = this;
        return;
    }

    // 4. Size.
    prepareLayout();
    const auto [width, height] = size();

    // 5. Placement by the parent, and the box changes upwards.
    if (parent != nullptr)
    {
        AreaContainerBase* container = parent;
        const auto remembered = container->bounds;
        container->placeChildStep (*this, width, height);
        propagateBoundsChange (container, remembered);
    }
}

void AreaBase::markProgress()
{
    for (AreaBase* a = this; a != nullptr; a = a->parent)
        if (auto* boundary = a->progressBoundary())
            if (auto* following = boundary->followingArea())
                following->progressMark = true;
}

//==============================================================================
void AreaBase::detach (bool restart)
{
    if (detached)
        return;

    // 1. The view forgets the area.
    if (engine.view != nullptr)
        engine.view->forgetArea (*this);

    // 2. The pass's bookkeeping moves off the area.
    if (engine.restartArea == this)
    {
        auto* following = followingArea();
        engine.restartArea = nullptr;

        if (following != nullptr)
            engine.restartFrom (following);
    }

    if (engine.currentArea == this)
        engine.currentArea = previousInLayoutOrder();

    if (engine.stuckArea == this)
        engine.stuckArea = previousInLayoutOrder();

    // 3. Out of the index (its box repainted) and out of the engine's lists.
    if (indexed)
    {
        engine.indexRemove (*this);
        invalidate();
    }

    engine.removeGradeDisplayArea (this);

    if (hasMarginIconEntry)
        engine.forgetMarginIconArea (this);

    // A detached area no longer follows its element: a later change of the element must
    // not reach a container it has left.
    stopListening();
    detached = true;

    // 4. Ownership moves to the engine until the view has seen the end of the pass.
    AreaContainerBase* former = parent;

    if (former != nullptr && is_linked())
    {
        const auto rememberedParent = former->bounds;
        engine.detachedAreas.push_back (former->releaseChild (*this));

        // 5. The former parent's bookkeeping.
        if (placed)
        {
            placed = false;
            former->childUnplaced (this);
            propagateBoundsChange (former, rememberedParent);
        }

        // 6. An emptied parent goes in its next step.
        if (restart && former->getChildren().empty())
            engine.restartFrom (former);
    }

    // 7. Unplaced.
    bounds.minX = AreaBox::nan;
}

//==============================================================================
AreaContainerBase::AreaContainerBase (LayoutEngine& e, const juce::ValueTree& tree, DocumentBuffer* b,
                                      DocumentBufferElement* be)
    : AreaBase (e, tree, b, be), home (std::make_unique<ChildHome>())
{
    home->owner = this;
    overflowGeneration = engine.generation - 1;
    lastOverflowGeneration = overflowGeneration;
    renumber();
}

AreaContainerBase::AreaContainerBase (ContinuationOf of) : AreaBase (of), home (std::make_unique<ChildHome>())
{
    home->owner = this;
    overflowGeneration = engine.generation - 1;
    lastOverflowGeneration = overflowGeneration;
    renumber();
}

AreaContainerBase::~AreaContainerBase()
{
    home->list.clear_and_dispose ([] (AreaBase* child) { delete child; });
}

AreaBase* AreaContainerBase::lastLeaf()
{
    return getChildren().empty() ? this : getChildren().back().lastLeaf();
}

AreaBase* AreaContainerBase::lastLeafOrElementArea()
{
    return getChildren().empty() || bufferElement != nullptr ? this : getChildren().back().lastLeafOrElementArea();
}

void AreaContainerBase::beginLayout()
{
    overflowGeneration = engine.generation - 1;
}

void AreaContainerBase::refreshAll()
{
    for (auto& child : getChildren())
        child.refreshAll();

    refresh();
}

bool AreaContainerBase::isFirstPart() const
{
    if (bufferElement == nullptr)
        return true;

    auto* previous = previousSameDepthArea();
    return previous == nullptr || previous->getBufferElement() != bufferElement;
}

AreaBase* AreaContainerBase::firstPart()
{
    AreaBase* first = this;

    if (bufferElement == nullptr)
        return first;

    for (auto* p = previousSameDepthArea(); p != nullptr && p->getBufferElement() == bufferElement;
         p = p->previousSameDepthArea())
        first = p;

    return first;
}

void AreaContainerBase::detach (bool restart)
{
    while (! getChildren().empty())
        getChildren().back().detach (false);

    AreaBase::detach (restart);
}

//==============================================================================
void AreaContainerBase::renumber()
{
    const auto n = static_cast<std::uint64_t> (getChildren().size());
    auto spacing = std::max<std::uint64_t> (1, std::min (keySpacing, maxKey / (n + 1)));
    keySpacing = spacing;

    if (n == 0)
        return;

    auto key = (maxKey - (n - 1) * spacing) / 2;
    engine.countRekeyedChildren (n);

    for (auto& child : getChildren())
    {
        child.orderKey = key;
        key += spacing;
    }
}

void AreaContainerBase::assignKey (AreaBase& child)
{
    // Between two keys far apart, a child takes a step of 2^32 after the one before it rather
    // than the middle: children inserted one after another at one place (typing, a paste)
    // then take 2^25 and more keys from a gap of the first spacing before any room is made,
    // where halving the gap each time ran out of it every few dozen.
    constexpr std::uint64_t stepAfter = std::uint64_t { 1 } << 32;
    auto it = getChildren().iterator_to (child);
    auto* before = it == getChildren().begin() ? nullptr : &*std::prev (it);
    auto* after = std::next (it) == getChildren().end() ? nullptr : &*std::next (it);
    const auto spacing = keySpacing;

    if (before == nullptr && after == nullptr)
    {
        child.orderKey = maxKey / 2;
    }
    else if (before == nullptr)
    {
        const auto k = after->orderKey;

        if (k >= 2 * spacing && spacing <= maxKey / 2)
            child.orderKey = k - spacing;
        else if (k > 0)
            child.orderKey = k / 2;
        else
        {
            keySpacing = std::max<std::uint64_t> (1, spacing / 2);
            renumber();
        }
    }
    else if (after == nullptr)
    {
        const auto k = before->orderKey;

        if (spacing <= maxKey / 2 && k <= maxKey - 2 * spacing)
            child.orderKey = k + spacing;
        else if (k < maxKey)
            child.orderKey = maxKey - (maxKey - k) / 2;
        else
        {
            keySpacing = std::max<std::uint64_t> (1, spacing / 2);
            renumber();
        }
    }
    else
    {
        const auto a = before->orderKey, b = after->orderKey;

        if (b > a && b - a > 2 * stepAfter)
            child.orderKey = a + stepAfter;
        else if (b > a && b - a >= 2)
            child.orderKey = a / 2 + b / 2 + (a % 2 + b % 2) / 2;
        else if (! spreadKeysAround (child))
        {
            keySpacing = spacing > maxKey / 2 ? maxKey : spacing * 2;
            renumber();
        }
    }
}

bool AreaContainerBase::spreadKeysAround (AreaBase& child)
{
    // In a long child list, a window of siblings around the child, widened (twice as many each
    // time) until the keys just outside it leave room to spread its members evenly with gaps of
    // at least 2^16 times their count. Inserting at one place again and
    // again (a new page before the left margin area, a pasted text's glyphs before the rest of
    // their row, thousands of times) then gives new keys to a few siblings now and then instead
    // of renumbering all of them every few dozen times. As the gap asked for grows with the
    // window, a window spread leaves each part of it room to spare in proportion to its size:
    // it fills up only after as many insertions again, so the keys given grow with the
    // logarithm of the list per insertion. (A gap the same for every window left the run of
    // inserted siblings packed at just that gap, and every later spread walked the whole run.)
    // A short list is renumbered; so is a long one when only the whole list would do (a
    // window of 2^24 siblings, or fewer keys left than it asks).
    constexpr std::size_t longList = 1024;
    constexpr std::uint64_t baseGap = std::uint64_t { 1 } << 16;
    auto& list = getChildren();

    if (list.size() < longList)
        return false;

    auto first = list.iterator_to (child), last = first;
    std::uint64_t count = 1;

    for (;;)
    {
        const bool atFront = first == list.begin(), atBack = std::next (last) == list.end();

        if (atFront && atBack)
            return false;

        const std::uint64_t low = atFront ? 0 : std::prev (first)->orderKey;
        const std::uint64_t high = atBack ? maxKey : std::next (last)->orderKey;
        const auto wantedGap = baseGap * count;

        if (high > low && (high - low) / (count + 1) >= wantedGap)
        {
            engine.countRekeyedChildren (count);
            const auto gap = (high - low) / (count + 1);
            auto key = low;

            for (auto it = first;; ++it)
            {
                key += gap;
                it->orderKey = key;

                if (it == last)
                    return true;
            }
        }

        engine.countRekeyedChildren (count);
        for (auto grow = count; grow > 0; --grow)
        {
            if (first != list.begin())
            {
                --first;
                ++count;
            }
            if (std::next (last) != list.end())
            {
                ++last;
                ++count;
            }
        }
    }
}

AreaBase& AreaContainerBase::insertChild (ChildIterator position, std::unique_ptr<AreaBase> child)
{
    auto& area = *child.release();
    linkChild (position, area);
    assignKey (area);
    markChanged();
    engine.forgetFreeSpanAnswers (area);
    return area;
}

std::unique_ptr<AreaBase> AreaContainerBase::releaseChild (AreaBase& child)
{
    markChanged();
    engine.forgetFreeSpanAnswers (child);
    engine.obstacleLeavesParent (child);
    unlinkChild (child);
    return std::unique_ptr<AreaBase> (&child);
}

void AreaContainerBase::linkChild (ChildIterator position, AreaBase& child)
{
    home->list.insert (position, child);
    engine.countLinkedChild();
    child.parent.home = home.get();
    child.parent.former = nullptr;
    child.countedBoxed = false;
    child.noteBoxed();
}

void AreaContainerBase::unlinkChild (AreaBase& child)
{
    if (child.countedBoxed)
    {
        --boxedChildren;
        if (child.countedLeaf)
            --boxedLeaves;
        child.countedBoxed = false;
    }

    home->list.erase (home->list.iterator_to (child));
    child.parent.home = nullptr;
    child.parent.former = this;
}

bool AreaContainerBase::handOverTail (AreaBase& from, AreaContainerBase& to)
{
    auto& list = home->list;

    if (to.boxedChildren != 0 || from.parent.home != home.get())
        return false;

    // The children before `from`, as long as they are fewer than those from it on.
    const auto size = list.size();
    std::size_t head = 0;
    int headBoxed = 0;
    auto it = list.begin();

    for (; &*it != &from; ++it)
    {
        if (2 * ++head >= size)
            return false;
        headBoxed += it->countedBoxed ? 1 : 0;
    }

    // The placed or indexed children from `from` on are looked for from both ends of the
    // run, a step at each in turn: those just placed lie at its front, and one placed in an
    // earlier pass may wait at its back (the end of a text whose text came back all at once,
    // placed while it stood alone). The children the two walks pass move one by one (each
    // tells this container it goes); only the rest between them is handed over.
    std::size_t kept = head, back = 0;
    auto clean = it;
    auto backClean = list.end();

    for (int boxedLeft = boxedChildren - headBoxed; boxedLeft > 0;)
    {
        if (2 * (++kept + back) >= size)
            return false;
        boxedLeft -= clean->countedBoxed ? 1 : 0;
        ++clean;

        if (boxedLeft == 0)
            break;

        if (2 * (kept + ++back) >= size)
            return false;
        --backClean;
        boxedLeft -= backClean->countedBoxed ? 1 : 0;
    }

    if (clean == backClean)
        return false;

    // Children already waiting in the other container (none of them placed or indexed: rows
    // made ahead for a long run, before this one's rest arrives) go after the rest first, in
    // order, when they are fewer than the rest. A run broken into rows shorter than those made
    // for it then costs a row's worth at each break instead of the whole growing surplus.
    auto& waiting = to.home->list;

    if (! waiting.empty() && waiting.size() >= size - kept - back)
        return false;

    // The run at the back leaves first, from its end, as the one-by-one move would take it.
    std::vector<std::unique_ptr<AreaBase>> atBack;
    atBack.reserve (back);

    for (; back > 0; --back)
    {
        auto& last = list.back();
        unplaceChild (last);
        atBack.push_back (releaseChild (last));
    }

    AreaBase* firstWaiting = waiting.empty() ? nullptr : &waiting.front();

    while (! waiting.empty())
    {
        auto& child = waiting.front();
        to.unlinkChild (child);
        linkChild (list.end(), child);
        assignKey (child);
    }

    // The whole list goes over; what stays comes back, in order, with the keys it had.
    std::swap (home, to.home);
    std::swap (boxedChildren, to.boxedChildren);
    std::swap (boxedLeaves, to.boxedLeaves);
    home->owner = this;
    to.home->owner = &to;
    to.keySpacing = keySpacing;

    for (auto& stays = to.home->list; kept > 0; --kept)
    {
        auto& child = stays.front();
        to.unlinkChild (child);
        linkChild (home->list.end(), child);
    }

    // The run from the back goes after the rest, before the children that were waiting.
    const auto before = firstWaiting != nullptr ? to.iteratorTo (*firstWaiting) : to.getChildren().end();

    for (auto child = atBack.rbegin(); child != atBack.rend(); ++child)
        to.insertChild (before, std::move (*child));

    markChanged();
    to.markChanged();
    engine.forgetFreeSpans (AreaBox());
    return true;
}

void AreaContainerBase::forgetPlacementsAfterFirst()
{
    // Only a child counted as boxed (placed or indexed) can be placed, so the walk ends after
    // the last of them: the rest of a long run not laid out yet (all the answers of a question
    // before its first column hands them on) is not walked at each container it passes.
    auto left = boxedChildren;

    for (auto it = getChildren().begin(); left > 0 && it != getChildren().end(); ++it)
    {
        engine.countWalkedAreas (1);

        if (it->countedBoxed)
            --left;

        if (it != getChildren().begin())
        {
            it->placed = false;
            it->noteBoxed();
        }
    }
}

void AreaContainerBase::unplaceChild (AreaBase& child)
{
    if (child.placed)
    {
        child.placed = false;
        child.noteBoxed();
        childUnplaced (&child);
    }
}

//==============================================================================
// The last child's place along its row: its height follows the row's tallest child, which
// the overflow itself may have moved out (a row lower by a larger word it no longer holds).
static bool sameHorizontalExtent (const AreaBox& a, const AreaBox& b) noexcept
{
    return a.minX == b.minX && a.maxX == b.maxX;
}

void AreaContainerBase::placeChildStep (AreaBase& child, float width, float height)
{
    // 1. Pull-back into the previous container while it has not overflowed in this
    //    generation.
    if (&getChildren().front() == &child)
    {
        auto* q = previousSameDepthArea();
        auto* qc = q != nullptr ? q->asContainer() : nullptr;

        if (qc != nullptr && qc->acceptsChild (&child) && qc->overflowGeneration != engine.generation
            && ! qc->overflowWouldRepeat())
        {
            unplaceChild (child);
            qc->insertChild (qc->getChildren().end(), releaseChild (child));
            engine.restartFrom (&child);
            return;
        }
    }

    // 2. Placement.
    const auto remembered = child.bounds;
    overflowStart = nullptr;
    const bool overflow = placeChild (getChildren().iterator_to (child), width, height);
    AreaBase* movedFrom = overflowStart != nullptr && overflowStart->parent == this && overflowStart->is_linked()
                              ? overflowStart
                              : &child;
    overflowStart = nullptr;

    // 3. It fits.
    if (! overflow || parent == nullptr)
    {
        if (! child.placed)
        {
            child.placed = true;
            child.noteBoxed();
            childPlaced (&child);
        }
        else if (! (child.bounds == remembered))
        {
            childMoved (&child);
        }
        return;
    }

    // 4. Overflow: the child and its later siblings move to the next container.
    auto* n = nextSameDepthArea();
    auto* nc = n != nullptr ? n->asContainer() : nullptr;

    if (nc == nullptr || ! nc->acceptsChild (&child))
    {
        // A first child that does not fit an empty container would not fit a new one of
        // the same kind either: it stays, instead of making containers without end.
        auto continuation = &getChildren().front() == movedFrom ? nullptr : createContinuation();

        if (continuation == nullptr)
        {
            if (! child.placed)
            {
                child.placed = true;
                child.noteBoxed();
                childPlaced (&child);
            }
            return;
        }

        nc = static_cast<AreaContainerBase*> (
            &parent->insertChild (std::next (parent->getChildren().iterator_to (*this)), std::move (continuation)));
    }

    // Moving the children out may restart layout before this container (a row whose tallest
    // glyph left is lower, and so is its line), and entering it again lets it take children
    // back: the same overflow at the same child after the same first child, leaving the same
    // box and the same last child where it was, is a repetition, and no child comes back until
    // one of them changes.
    const auto* first = &getChildren().front();
    const bool repeats = lastOverflowGeneration == engine.generation && lastOverflowStart == movedFrom
                         && lastOverflowFirst == first;

    // A long run of children not yet laid out (the rest of a document after a page break, of
    // a line after its first row) changes container at once.
    handOverTail (*movedFrom, *nc);

    for (bool left = movedFrom->parent.get() != this; ! left;)
    {
        auto& last = getChildren().back();
        const bool isChild = &last == movedFrom;
        unplaceChild (last);
        nc->insertChild (nc->getChildren().begin(), releaseChild (last));

        if (isChild)
            break;
    }

    // (All children may have left, for a container that follows.)
    const auto* last = getChildren().empty() ? nullptr : &getChildren().back();
    const auto lastBox = last != nullptr ? last->bounds : AreaBox();
    overflowRepeated = repeats && last != nullptr && lastOverflowBox == bounds && lastOverflowLast == last
                       && sameHorizontalExtent (lastOverflowLastBox, lastBox);
    lastOverflowGeneration = engine.generation;
    lastOverflowStart = movedFrom;
    lastOverflowFirst = first;
    lastOverflowBox = bounds;
    lastOverflowLast = last;
    lastOverflowLastBox = lastBox;

    auto* following = followingArea();
    engine.restartFrom (following);
    engine.currentArea = lastLeaf();

    if (following != nullptr)
        following->beginLayout();

    overflowGeneration = engine.generation;
}

bool AreaContainerBase::overflowWouldRepeat() const
{
    return overflowRepeated && lastOverflowGeneration == engine.generation && lastOverflowBox == bounds
           && ! getChildren().empty() && &getChildren().front() == lastOverflowFirst
           && &getChildren().back() == lastOverflowLast && sameHorizontalExtent (getChildren().back().bounds, lastOverflowLastBox);
}

//==============================================================================
bool AreaContainerBase::splitAt (ChildIterator position)
{
    if (parent == nullptr)
        return false;

    auto continuation = createContinuation();

    if (continuation == nullptr)
        return false;

    const auto remembered = bounds;

    while (position != getChildren().end())
    {
        auto& moved = *position;
        ++position;
        unplaceChild (moved);
        auto owned = releaseChild (moved);
        continuation->linkChild (continuation->getChildren().end(), *owned.release());
    }

    propagateBoundsChange (this, remembered);
    auto& inserted = static_cast<AreaContainerBase&> (
        parent->insertChild (std::next (parent->getChildren().iterator_to (*this)), std::move (continuation)));
    inserted.renumber();
    engine.restartFrom (this);
    return true;
}

template <typename Create, typename Finish>
void AreaContainerBase::insertAreaForNewElement (Create&& create, Finish&& finish, ChildIterator position)
{
    // Find the container that makes an area for the element: this one or an ancestor. When
    // none up to the root does (an element nothing shows), nothing is split or inserted.
    std::unique_ptr<AreaBase> area;
    int levels = 0;
    AreaContainerBase* target = this;

    for (; target != nullptr; target = target->parent, ++levels)
        if ((area = create (*target)) != nullptr)
            break;

    if (area == nullptr)
        return;

    // Split every container below the one that makes it, at the insertion point.
    AreaContainerBase* c = this;
    ChildIterator at = position;

    for (int i = 0; i < levels; ++i)
    {
        AreaContainerBase* up = c->parent;

        if (! c->splitAt (at))
            return;

        at = std::next (up->getChildren().iterator_to (*c));
        c = up;
    }

    auto& inserted = c->insertChild (at, std::move (area));
    engine.restartFrom (&inserted);
    engine.lastCreatedArea = &inserted;
    finish (inserted);
    inserted.refreshAll();
}

void AreaContainerBase::insertAreaForChildElement (const juce::ValueTree& child, ChildIterator position)
{
    insertAreaForNewElement ([&child] (AreaContainerBase& c) { return c.createAreaForChildElement (child); },
                             [] (AreaBase&) {}, position);
}

void AreaContainerBase::insertAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* e,
                                                    ChildIterator position, int indexHint)
{
    insertAreaForNewElement ([b, e] (AreaContainerBase& c) { return c.createAreaForBufferElement (b, e); },
                             [indexHint] (AreaBase& area)
                             {
                                 area.elementIndex = indexHint;
                                 if (auto* previous = area.previousElementArea())
                                     previous->refresh();
                             },
                             position);
}

//==============================================================================
void AreaContainerBase::valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child)
{
    if (! engine.attached || isDetached() || element == nullptr || parentTree != element->getTree())
        return;

    auto [container, at] = locateChild (child, parentTree.indexOf (child));

    if (container == nullptr)
        return;

    auto position = at != nullptr ? container->getChildren().iterator_to (*at) : container->getChildren().end();
    container->insertAreaForChildElement (child, position);
    container->markProgress();
    engine.newGeneration();
}

void AreaContainerBase::valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int index)
{
    if (! engine.attached || isDetached() || element == nullptr || parentTree != element->getTree())
        return;

    auto [container, area] = locateChild (child, index);

    if (container == nullptr || area == nullptr)
        return;

    if (auto* following = area->followingArea())
        engine.restartFrom (following);
    else
        engine.restartFrom (container->previousInLayoutOrder());

    if (area->parent != nullptr)
        area->parent->markProgress();

    area->detach (true);
    engine.newGeneration();
}

void AreaContainerBase::valueTreeChildOrderChanged (juce::ValueTree& parentTree, int oldIndex, int newIndex)
{
    if (! engine.attached || isDetached() || element == nullptr || parentTree != element->getTree())
        return;

    if (oldIndex == newIndex)
        return;

    // The moved child now stands at the new index; its area moves next to the area of the
    // child that is now its neighbour on the side it came from. Moving by one position
    // exchanges two areas; a longer move keeps the areas in the order of the trees as well.
    // Inserting gives the area a fresh key, so keys keep rising along every child list.
    const int neighbourIndex = newIndex > oldIndex ? newIndex - 1 : newIndex + 1;
    auto [cx, x] = locateChild (parentTree.getChild (newIndex), newIndex);
    auto [cy, y] = locateChild (parentTree.getChild (neighbourIndex), neighbourIndex);

    if (x == nullptr || y == nullptr || x == y || x->parent == nullptr || y->parent == nullptr || ! x->is_linked()
        || ! y->is_linked())
        return;

    AreaContainerBase* from = x->parent;
    AreaContainerBase* to = y->parent;
    const auto remembered = from->bounds;
    from->unplaceChild (*x);
    auto owned = from->releaseChild (*x);
    auto position = to->getChildren().iterator_to (*y);
    to->insertChild (newIndex > oldIndex ? std::next (position) : position, std::move (owned));
    propagateBoundsChange (from, remembered);

    engine.restartFrom (this);
    engine.newGeneration();
}
