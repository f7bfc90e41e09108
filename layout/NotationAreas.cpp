/*
 * Lays a score out as a chain of areas sharing one flow, with a child area per system, and paints
 * a system by drawing the region its index selects. Preparing layout first typesets the flow for
 * the page's content width if needed and deals the regions out along the chain in order. Placement
 * then stacks the systems downwards, and their tracked edges set the area's bottom and restart
 * layout when the first height or the widest system changes. The flow is shared state, locked
 * while it is typeset or painted, and its hostArea names one area of the chain.
 */
#include "layout/NotationAreas.h"

#include "layout/AreaFactories.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"
#include "primitives/Painter.h"

#include <cmath>
#include <limits>

std::atomic<int> Veltrana2NotationArea::typesettings { 0 };

namespace
{

// Null when the notation is of another type, so the areas have to check for a score before using
// it.
Vl2NotationFlow* flowOf (const juce::ValueTree& tree)
{
    return dynamic_cast<Vl2NotationFlow*> (Element::getNotation (tree).get());
}
} // namespace

//==============================================================================
Veltrana2NotationArea::Veltrana2NotationArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaContainerBase (e, be != nullptr ? be->getTree() : juce::ValueTree(), b, be),
      notation (flowOf (getElementTree()))
{
}

// Sharing the flow pointer is what makes the new area part of the chain: chainStart and
// nextInChain recognise their neighbours by it.
Veltrana2NotationArea::Veltrana2NotationArea (ContinuationTag, const Veltrana2NotationArea& o)
    : AreaContainerBase (ContinuationOf { o }), notation (o.notation)
{
}

Veltrana2NotationArea::~Veltrana2NotationArea()
{
    if (notation != nullptr)
    {
        ScopedObjectLock lock (*notation);
        // Another area of the chain may have become the host since, and its registration has to
        // survive this one's end.
        if (notation->hostArea == this)
            notation->hostArea = nullptr;
    }
}

bool Veltrana2NotationArea::acceptsChild (const AreaBase* child) const
{
    auto* system = dynamic_cast<const Veltrana2NotationSystemArea*> (child);
    return system != nullptr && system->getNotation() == notation.get();
}

float Veltrana2NotationArea::systemsWidth() const
{
    float widest = 0.0f;
    // Surplus systems carry index -1 and keep their old width, so counting them would hold the
    // score wide. Widths of 500 and 480 with a surplus 700 give 500.
    for (auto& c : getChildren())
        if (auto* s = dynamic_cast<const Veltrana2NotationSystemArea*> (&c); s != nullptr && s->getSystemIndex() >= 0)
            widest = std::max (widest, s->getWidth());
    return widest;
}

AreaBase::Size Veltrana2NotationArea::size()
{
    // Remembered so that scoreHeight can tell when the systems no longer match the width last
    // reported here.
    requestedWidth = systemsWidth();
    return { requestedWidth, firstSystemHeight };
}

Veltrana2NotationArea* Veltrana2NotationArea::chainStart()
{
    Veltrana2NotationArea* first = this;

    for (auto* p = dynamic_cast<Veltrana2NotationArea*> (previousSameDepthArea());
         p != nullptr && p->notation == notation; p = dynamic_cast<Veltrana2NotationArea*> (p->previousSameDepthArea()))
        first = p;

    return first;
}

Veltrana2NotationArea* Veltrana2NotationArea::nextInChain() const
{
    auto* n = dynamic_cast<Veltrana2NotationArea*> (nextSameDepthArea());
    return n != nullptr && n->notation == notation ? n : nullptr;
}

void Veltrana2NotationArea::prepareLayout()
{
    // Has to come first, since it can resize the systems and append new ones, which the placement
    // below must see.
    rebuild();

    // The systems are placed afresh: every edge is collected again, so that a score
    // typeset narrower keeps none of its former edges.
    forgetPlacementsAfterFirst();
    leftTracker = MaxTracker (0, true);
    rightTracker = MaxTracker (1);
    bottomTracker = MaxTracker (2);

    // A first system that is still placed has its edges entered by hand, because the trackers were
    // just replaced by empty ones. The keys written to its slots are what childUnplaced later
    // removes.
    if (! getChildren().empty() && getChildren().front().isPlaced())
    {
        auto& first = getChildren().front();
        const auto& b = first.getBounds();
        leftTracker.insert (first.trackerKey (0), b.minX);
        rightTracker.insert (first.trackerKey (1), b.maxX);
        bottomTracker.insert (first.trackerKey (2), b.maxY);
        firstSystemHeight = b.height();
    }
    else
    {
        firstSystemHeight = 0.0f;
    }

    leftTracker.refresh();
    rightTracker.refresh();
    bottomTracker.refresh();
}

// Typesets when the flow asks for it, when the content width has changed, or when this area still
// needs it. The flags are cleared only once the width is known to be usable, so a request made
// before the page has a width stays pending.
void Veltrana2NotationArea::rebuild()
{
    if (notation == nullptr)
        return;

    ScopedObjectLock lock (*notation);
    notation->hostArea = this;

    const auto* content = enclosingArea<PageContentArea> (this);
    // NaN compares unequal even to itself, so an area without a usable page passes the width
    // comparison below and leaves at the finite check.
    const float w = content != nullptr && content->getBounds().isIndexable() ? content->getBounds().width() : AreaBox::nan;
    // Kept in a local because the flag is cleared before the loop that invalidates the chain needs
    // it.
    const bool requested = notation->needsTypeset;

    if (! requested && w == notation->width)
    {
        // A continuation made by overflow shows systems typeset at this very width.
        if (needsTypeset && chainStart() != this && ! notation->regions.empty())
            needsTypeset = false;

        if (! needsTypeset)
            return;
    }

    // Typesetting into no width, or an endless one, would make nothing usable.
    if (! (std::isfinite (w) && w > 0.0f))
        return;

    needsTypeset = false;
    notation->needsTypeset = false;
    notation->firstWidth = notation->width = w;

    if (notation->needsAnalysis)
    {
        notation->needsAnalysis = false;
        notation->runAnalysis();
    }

    // systemsChanged is read for the argument before it is reset, so these two lines cannot swap.
    notation->typeset (! notation->systemsChanged);
    notation->systemsChanged = false;
    ++typesettings;

    const int n = static_cast<int> (notation->regions.size());
    auto* first = chainStart();
    engine.restartFrom (first);

    // Runs on across the whole chain. With 5 regions and areas holding 3 and 1 systems, the first
    // takes 0 to 2, the second takes 3, and region 4 is appended to the second. With 2 regions,
    // the first area's third system and the second area's system become surplus.
    int i = 0;
    Veltrana2NotationArea* last = first;

    for (auto* a = first; a != nullptr; a = a->nextInChain())
    {
        last = a;
        // The chain's start always gets the full count; a later area gets -1 when the regions ran
        // out before reaching it.
        a->systemCount = a == first || i < n ? n : -1;

        for (auto& c : a->getChildren())
        {
            auto* s = dynamic_cast<Veltrana2NotationSystemArea*> (&c);
            if (s == nullptr)
                continue;

            if (i < n)
            {
                const auto& r = *notation->regions[static_cast<std::size_t> (i)];
                s->setRegion (i, r.size.x, r.size.y);
                ++i;
            }
            else
            {
                // Surplus systems stay as children with their size unchanged; index -1 keeps them
                // out of painting and out of the width.
                s->setRegion (-1, s->getWidth(), s->getHeight());
            }
        }

        if (requested)
            a->invalidate();
    }

    for (; i < n; ++i)
    {
        const auto& r = *notation->regions[static_cast<std::size_t> (i)];
        last->appendChild (AreaFactory::system (engine, notation.get(), i, r.size.x, r.size.y));
    }

    if (notation->changedNode != nullptr)
    {
        notation->bringToFront (notation->changedNode);
        notation->changedNode = nullptr;
    }
}

// Returns true when the system does not fit above the page's bottom and is left unplaced, false
// once it has its bounds. With a bottom of 800 and the previous system ending at 700, a height of
// 120 would reach 820 and is turned down.
bool Veltrana2NotationArea::placeChild (ChildIterator child, float w, float h)
{
    const bool firstChild = child == getChildren().begin();
    // The first system is placed even if it is taller than the page; turned down here, it would be
    // turned down by every continuation too. In layout mode 0 no system is refused.
    const bool first = firstChild || DocumentArea::layoutModeOf (this) == 0;
    float bottom = std::numeric_limits<float>::infinity();

    if (DocumentArea::layoutModeOf (this) != 0)
        if (auto* content = enclosingArea<PageContentArea> (this); content != nullptr && content->getBounds().isIndexable())
            bottom = content->getBounds().maxY;

    if (! std::isfinite (w) || w < 0.0f)
        w = 0.0f;
    if (! std::isfinite (h) || h < 0.0f)
        h = 0.0f;

    float y = bounds.minY;
    if (! firstChild && std::prev (child)->getBounds().isIndexable())
        y = std::prev (child)->getBounds().maxY;

    if (! first && y + h > bottom)
        return true;

    const auto found = engine.findFreeSpan ({ bounds.minX, y, bounds.maxX, y + h }, w, h);

    // The free span can lie lower than the y asked for, so the bottom is tested again on the
    // position found.
    if (! first && found.isIndexable() && found.maxY > bottom)
        return true;

    const float left = found.isIndexable() ? found.minX : bounds.minX;
    const float top = found.isIndexable() ? found.minY : y;
    child->setBounds (left, top, w, h);
    return false;
}

void Veltrana2NotationArea::childPlaced (AreaBase* child)
{
    const auto& b = child->getBounds();
    leftTracker.insert (child->trackerKey (0), b.minX);
    rightTracker.insert (child->trackerKey (1), b.maxX);
    bottomTracker.insert (child->trackerKey (2), b.maxY);
    scoreHeight();
}

// Removes by the keys stored at insertion, not by the child's bounds, which may have changed since
// and would miss the tracked entry.
void Veltrana2NotationArea::childUnplaced (AreaBase* child)
{
    leftTracker.remove (child->trackerKey (0));
    rightTracker.remove (child->trackerKey (1));
    bottomTracker.remove (child->trackerKey (2));
    scoreHeight();
}

void Veltrana2NotationArea::childMoved (AreaBase* child)
{
    const auto& b = child->getBounds();
    leftTracker.update (child->trackerKey (0), b.minX);
    rightTracker.update (child->trackerKey (1), b.maxX);
    bottomTracker.update (child->trackerKey (2), b.maxY);
    scoreHeight();
}

void Veltrana2NotationArea::scoreHeight()
{
    const auto& children = getChildren();
    const float first = ! children.empty() && children.front().isPlaced() ? children.front().getBounds().height() : 0.0f;

    if (layoutDiffers (first, firstSystemHeight))
    {
        firstSystemHeight = first;
        engine.restartFrom (this);
    }

    leftTracker.refresh();
    rightTracker.refresh();

    // The bound at minY matters when no system is placed: the tracker then yields 0, and an area
    // starting at 300 gets its bottom at 300, not above its own top.
    if (bottomTracker.refresh() && bounds.isIndexable())
        setBottom (std::max (bounds.minY, bottomTracker.getResult()));

    // The width asked of the page follows the systems' own widths.
    if (layoutDiffers (systemsWidth(), requestedWidth))
        engine.restartFrom (this);
}

void Veltrana2NotationArea::detach (bool restart)
{
    // The score's relayout requests go on reaching its page through a part that remains.
    Veltrana2NotationArea* heir = nullptr;

    if (notation != nullptr && notation->hostArea == this)
    {
        // The heir is looked up while this area is still linked to its neighbours: the chain's
        // start, or the next area if this is the start. It stays null when the chain has no other
        // area.
        auto* first = chainStart();
        heir = first != this ? first : nextInChain();
    }

    AreaContainerBase::detach (restart);

    if (notation != nullptr)
    {
        ScopedObjectLock lock (*notation);
        if (notation->hostArea == this)
            notation->hostArea = heir;
    }
}

std::unique_ptr<AreaContainerBase> Veltrana2NotationArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2NotationArea (ContinuationTag {}, *this));
}

//==============================================================================
void Veltrana2NotationArea::restartLayout()
{
    if (! isDetached())
        engine.restartFrom (this);
}

void Veltrana2NotationArea::repaint()
{
    // A score can continue over several areas, so a change in it repaints the whole chain.
    for (auto* a = chainStart(); a != nullptr; a = a->nextInChain())
        engine.repaintArea (*a);
}

bool Veltrana2NotationArea::isTypesettingPending() const
{
    return needsTypeset || (notation != nullptr && notation->needsTypeset);
}

void Veltrana2NotationArea::setNotation (DocumentNotation& element)
{
    Vl2NotationFlow::Ptr flow (dynamic_cast<Vl2NotationFlow*> (&element));

    if (flow == nullptr)
        return;

    // Collected before any pointer changes: nextInChain compares flows, so switching the first
    // area while walking would end the walk there.
    std::vector<Veltrana2NotationArea*> chain;
    for (auto* a = chainStart(); a != nullptr; a = a->nextInChain())
        chain.push_back (a);

    for (auto* a : chain)
    {
        a->notation = flow;
        // Forces typesetting even if the new flow already has this width. Once the chain's start
        // has done it, continuations at the same width just drop their flag.
        a->needsTypeset = true;

        for (auto& c : a->getChildren())
            if (auto* s = dynamic_cast<Veltrana2NotationSystemArea*> (&c))
                s->setNotation (flow.get());
    }

    flow->hostArea = this;
}

float Veltrana2NotationArea::getZoom() const
{
    return engine.getView() != nullptr ? engine.getView()->getZoom() : 1.0f;
}

bool Veltrana2NotationArea::hasTokenEditorFor (const graph::AnalysisToken* token) const
{
    return engine.getView() != nullptr && engine.getView()->hasTokenEditorFor (token);
}

void Veltrana2NotationArea::closeTokenEditors (const graph::AnalysisToken* keep)
{
    if (engine.getView() != nullptr)
        engine.getView()->closeTokenEditors (keep);
}

bool Veltrana2NotationArea::createTokenEditor (DocumentNotation& element, graph::AnalysisToken* token,
                                               NotationSystemArea* area, float& width, float& height)
{
    // Without a view no editor is made, and width and height keep the caller's values.
    return engine.getView() != nullptr && engine.getView()->createTokenEditor (element, token, area, width, height);
}

void Veltrana2NotationArea::placeTokenEditor (float left, float top)
{
    if (engine.getView() != nullptr)
        engine.getView()->placeTokenEditor (left, top);
}

//==============================================================================
Veltrana2NotationSystemArea::Veltrana2NotationSystemArea (LayoutEngine& e, Vl2NotationFlow* flow, int index, float w, float h)
    : AreaDrawableBase (e), systemIndex (index), notation (flow), width (w), height (h)
{
}

NotationSystemArea* Veltrana2NotationSystemArea::getPreviousArea() const
{
    return dynamic_cast<Veltrana2NotationSystemArea*> (previousSameDepthArea());
}

NotationSystemArea* Veltrana2NotationSystemArea::getNextArea() const
{
    return dynamic_cast<Veltrana2NotationSystemArea*> (nextSameDepthArea());
}

void Veltrana2NotationSystemArea::paint (juce::Graphics& g)
{
    if (notation == nullptr || ! bounds.isIndexable())
        return;

    ScopedObjectLock lock (*notation);

    // Covers surplus systems at -1 and an index left beyond the regions after the flow was typeset
    // into fewer.
    if (systemIndex < 0 || systemIndex >= static_cast<int> (notation->regions.size()))
        return;

    const auto& region = *notation->regions[static_cast<std::size_t> (systemIndex)];
    bbs::painters::JUCE painter (g);
    painter.originX = bounds.minX;
    // Shifts the region's top onto the area's top: with minY 300 and a region top of 120 the
    // origin is 180, and 180 + 120 is 300.
    painter.originY = bounds.minY - region.top;
    painter.width = bounds.width();
    painter.height = bounds.height();
    region.paint (painter);
}
