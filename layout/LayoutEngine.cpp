#include "layout/LayoutEngine.h"

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "layout/LayoutThread.h"
#include "layout/LayoutView.h"
#include "layout/TextResources.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <array>

namespace bgi = boost::geometry::index;

LayoutEngine::LayoutEngine (LayoutView* v) : view (v)
{
}

LayoutEngine::~LayoutEngine()
{
    ScopedLayoutLock lock (nullptr);

    if (auto* thread = LayoutThread::getInstalled())
        thread->dequeue (this);

    // A lock release after this one must not queue a destroyed engine.
    auto* self = this;
    getLayoutLockShared().activeEngine.compare_exchange_strong (self, nullptr);

    destroying = true;
    restartArea = nullptr;
    currentArea = nullptr;
    stuckArea = nullptr;
    headerFooterPages.clear();
    // The whole tree goes: its areas leave the spatial indexes all at once, not one by one
    // (a search per area among thousands of breaks at one place).
    tearingDown = true;
    root.reset();
    detachedAreas.clear();
    gradeReportTree.removeListener (this);
    indexedResources.removeListener (this);
}

//==============================================================================
void LayoutEngine::attachRoot (std::unique_ptr<AreaBase> newRoot, const juce::ValueTree& gradeReport)
{
    attached = false;
    restartArea = nullptr;
    currentArea = nullptr;
    stuckArea = nullptr;
    lastEditedArea = nullptr;
    lastCreatedArea = nullptr;
    clearRestyledAreas();
    showsGrades = view != nullptr && view->getLayoutDocument() != nullptr && gradeReport.getNumChildren() > 0;

    headerFooterPages.clear();
    auto oldRoot = std::move (root);
    root = std::move (newRoot);

    // The old tree leaves the spatial indexes at once: they are built again from the areas
    // that stay (the new tree's and the detached ones still waiting for the view).
    if (oldRoot != nullptr)
    {
        tearingDown = true;
        oldRoot.reset();
        tearingDown = false;
        rebuildIndexes();
    }

    restartArea = root.get();

    if (root != nullptr)
        root->refreshAll();

    gradeReportTree.removeListener (this);
    gradeReportTree = gradeReport;
    gradeReportTree.addListener (this);
    attached = true;
}

//==============================================================================
void LayoutEngine::post (int message)
{
    if (view != nullptr)
        view->postLayoutMessage (message);
}

void LayoutEngine::queueSelf()
{
    if (destroying)
        return;

    if (auto* thread = LayoutThread::getInstalled())
        thread->enqueue (this);
}

LayoutEngine::PassResult LayoutEngine::finishPass()
{
    newGeneration();

    // A pass that ends on the document as its file was opened has laid out the file's pages.
    if (auto* document = view != nullptr ? view->getLayoutDocument() : nullptr; document != nullptr && document->isAsOpened())
        document->noteLaidOutAsOpened();

    if (auto* thread = LayoutThread::getInstalled())
        thread->dequeue (this);

    progressIndex = -1;
    post (LayoutView::layoutComplete);
    return PassResult::finished;
}

LayoutEngine::PassResult LayoutEngine::runPass()
{
    auto& shared = getLayoutLockShared();

    if (restartArea == nullptr)
    {
        if (auto* thread = LayoutThread::getInstalled())
            thread->dequeue (this);
        return PassResult::idle;
    }

    restartRequested = false;

    for (;;)
    {
        auto* area = restartArea;
        bool reported = false;

        if (area->progressMark)
        {
            area->progressMark = false;
            shared.interruptRequested = true;
            progressIndex = area->sequence;
            post (LayoutView::layoutProgress);
            reported = true;
        }

        if (shared.interruptRequested.load())
            return reported ? PassResult::progress : PassResult::interrupted;

        auto* previous = area->previousInLayoutOrder();
        area->sequence = previous != nullptr ? previous->sequence + 1 : 1;

        currentArea = area;
        ++stepCount;
        area->layoutStep();

        if (restartArea == nullptr)
            return finishPass();

        if (restartRequested)
        {
            // Finish every container between the area laid out and the new restart point.
            if (currentArea != nullptr && AreaBase::isBefore (currentArea, restartArea))
                while (currentArea != nullptr && currentArea != restartArea)
                    currentArea = currentArea->nextInLayoutOrder();

            restartRequested = false;
            continue;
        }

        float dx = 0.0f, dy = 0.0f;
        auto* following = restartArea->keepsSubtree (dx, dy) ? keepSubtree (*restartArea, dx, dy)
                                                             : restartArea->nextInLayoutOrder();

        if (restartRequested)
        {
            restartRequested = false;
            continue;
        }

        restartArea = following;

        if (following == nullptr)
            return finishPass();

        following->beginLayout();
    }
}

AreaBase* LayoutEngine::keepSubtree (AreaBase& area, float dx, float dy)
{
    // The areas inside get the numbers the walk would give them, and the offset; a progress
    // mark among them is reported as the walk would.
    const bool moves = dx != 0.0f || dy != 0.0f;
    int number = area.sequence;

    for (auto* a = area.next(); a != nullptr && a->hasAncestor (&area); a = a->next())
    {
        a->sequence = ++number;

        if (moves && a->bounds.isPlaced())
            a->setBox ({ a->bounds.minX + dx, a->bounds.minY + dy, a->bounds.maxX + dx, a->bounds.maxY + dy });

        if (a->progressMark)
        {
            a->progressMark = false;
            getLayoutLockShared().interruptRequested = true;
            progressIndex = a->sequence;
            post (LayoutView::layoutProgress);
        }
    }

    return area.nextAfterSubtree();
}

bool LayoutEngine::restartFrom (AreaBase* area)
{
    if (area == nullptr || area->isDetached())
        return false;

    // Whether or not the restart point moves, the area has to be laid out again: its
    // ancestors hold a changed subtree. (Its own subtree changes only by what happens in it.)
    if (auto* p = area->getParent())
        p->markChanged();

    if (restartArea != nullptr && ! AreaBase::isAtOrBefore (area, restartArea))
        return false;

    restartArea = area;
    restartRequested = true;
    queueSelf();
    return true;
}

void LayoutEngine::newGeneration()
{
    ++generation;
    ++loopGeneration;
    stuckArea = nullptr;
}

void LayoutEngine::repaintArea (const AreaBase& area)
{
    if (! repaintSuspended && view != nullptr && area.getBounds().isIndexable())
        view->repaintLayoutBox (area.getBounds());
}

//==============================================================================
void LayoutEngine::forgetFreeSpans (const AreaBox& changed) noexcept
{
    for (auto& a : freeSpanAnswers)
    {
        if (! a.valid)
            continue;

        // A box that only touches the question's box is no obstacle to it.
        if (! changed.isPlaced()
            || (changed.minX < a.box.maxX && a.box.minX < changed.maxX && changed.minY < a.box.maxY && a.box.minY < changed.maxY))
            a.valid = false;
    }
}

void LayoutEngine::forgetFreeSpanAnswers (const AreaBase& area) noexcept
{
    // A drawable moves alone; a container moves its whole subtree, wherever it lies.
    if (area.isDrawable())
    {
        if (area.bounds.isPlaced())
            forgetFreeSpans (area.bounds);
    }
    else
    {
        for (auto& a : freeSpanAnswers)
            a.valid = false;
    }
}

void LayoutEngine::indexInsert (AreaBase& area)
{
    if (area.indexed || ! area.bounds.isIndexable())
        return;

    forgetFreeSpans (area.bounds);

    indexLags (area);
    area.indexed = true;
    area.noteBoxed();

    // A leaf that may lie in its parent's shadow is decided before the next search, with its
    // siblings: a glyph is often placed more than once (and its row resized) before then.
    if (area.isDrawable() && area.parent != nullptr && canBlockSpans (area))
    {
        queueObstacleRecheck (standsInFor (area) ? *area.parent : area);
        return;
    }

    decideObstacle (area);

    // Its children may now lie inside its box.
    if (auto* container = area.asContainer(); container != nullptr && area.inObstacleIndex && ! container->getChildren().empty())
        queueObstacleRecheck (area);
}

void LayoutEngine::rebuildIndexes()
{
    std::vector<AreaBase*> areaEntries, obstacleEntries;
    const auto collect = [&] (AreaBase* top)
    {
        for (auto* a = top; a != nullptr && (a == top || a->hasAncestor (top)); a = a->next())
        {
            if (a->inAreaIndex)
                areaEntries.push_back (a);
            if (a->inObstacleIndex)
                obstacleEntries.push_back (a);
        }
    };

    collect (root.get());
    for (auto& detachedArea : detachedAreas)
        collect (detachedArea.get());

    areaIndex = AreaIndex (areaEntries.begin(), areaEntries.end());
    obstacleIndex = ObstacleIndex (obstacleEntries.begin(), obstacleEntries.end());
}

void LayoutEngine::indexRemove (AreaBase& area)
{
    if (! area.indexed)
        return;

    forgetFreeSpans (area.bounds);

    // Out of the obstacle index with the box it went in with; the children it stood in for
    // are decided again before the next search.
    if (area.inObstacleIndex)
    {
        if (! tearingDown)
            obstacleIndex.remove (&area);
        area.inObstacleIndex = false;
    }

    setShadow (area, nullptr);

    if (area.shadowedChildren > 0)
        queueObstacleRecheck (area);

    indexLags (area);
    area.indexed = false;
    area.noteBoxed();
}

void LayoutEngine::indexLags (AreaBase& area)
{
    if (area.indexLagSlot >= 0)
        return;

    area.indexLagSlot = static_cast<std::int32_t> (laggingIndexEntries.size());
    laggingIndexEntries.push_back (&area);
}

void LayoutEngine::updateAreaIndex() const
{
    // Many entries at once (the first paint after a document of thousands of pages was laid
    // out): the whole index is packed anew from its areas, which costs a fraction of putting
    // them in one by one.
    constexpr std::size_t packFrom = 4096;

    if (laggingIndexEntries.size() >= packFrom && laggingIndexEntries.size() >= areaIndex.size())
    {
        std::vector<AreaBase*> entries;
        entries.reserve (areaIndex.size() + laggingIndexEntries.size());

        for (auto* area : areaIndex)
            if (area->indexLagSlot < 0)
                entries.push_back (area);

        for (auto* area : laggingIndexEntries)
        {
            if (area == nullptr)
                continue;

            area->indexLagSlot = -1;
            area->inAreaIndex = area->indexed;

            if (area->indexed)
            {
                area->indexedBox = area->bounds;
                entries.push_back (area);
            }
        }

        laggingIndexEntries.clear();
        areaIndex = AreaIndex (entries.begin(), entries.end());
        return;
    }

    for (auto* area : laggingIndexEntries)
    {
        if (area == nullptr)
            continue;

        area->indexLagSlot = -1;

        if (area->inAreaIndex && (! area->indexed || ! (area->indexedBox == area->bounds)))
        {
            areaIndex.remove (area);
            area->inAreaIndex = false;
        }

        if (area->indexed && ! area->inAreaIndex)
        {
            area->indexedBox = area->bounds;
            areaIndex.insert (area);
            area->inAreaIndex = true;
        }
    }

    laggingIndexEntries.clear();
}

void LayoutEngine::dropIndexEntry (AreaBase& area) noexcept
{
    if (area.indexLagSlot >= 0)
    {
        laggingIndexEntries[static_cast<std::size_t> (area.indexLagSlot)] = nullptr;
        area.indexLagSlot = -1;
    }

    if (area.inAreaIndex)
    {
        if (! tearingDown)
            areaIndex.remove (&area);
        area.inAreaIndex = false;
    }
}

//==============================================================================
bool LayoutEngine::canBlockSpans (const AreaBase& area) noexcept
{
    const int l = area.layer();
    return l >= 2 && l <= 4;
}

bool LayoutEngine::liesInParentShadow (const AreaBase& area) noexcept
{
    const AreaBase* p = area.parent;

    if (p == nullptr || ! p->inObstacleIndex || ! area.isDrawable() || ! area.is_linked())
        return false;

    const auto& b = area.bounds;
    const auto& pb = p->bounds;
    return b.minX >= pb.minX && b.maxX <= pb.maxX && b.minY >= pb.minY && b.maxY == pb.maxY;
}

bool LayoutEngine::standsInFor (const AreaBase& leaf) noexcept
{
    // Only a parent that can itself be an obstacle stands in for its leaves; the leaves of any
    // other (the breaks and blocks of a page's content) are decided one by one, so that placing
    // one does not decide all its siblings again.
    return leaf.parent != nullptr && leaf.is_linked() && canBlockSpans (*leaf.parent);
}

void LayoutEngine::setShadow (AreaBase& area, AreaBase* parent) noexcept
{
    if (area.shadowedBy == parent)
        return;

    if (area.shadowedBy != nullptr)
        --area.shadowedBy->shadowedChildren;

    area.shadowedBy = parent;

    if (parent != nullptr)
        ++parent->shadowedChildren;
}

void LayoutEngine::decideObstacle (AreaBase& area) const
{
    ++obstacleDecisions;
    AreaBase* shadow = nullptr;
    bool entry = false;

    if (area.indexed && canBlockSpans (area))
    {
        if (liesInParentShadow (area))
            shadow = area.parent;
        else
            entry = true;
    }

    setShadow (area, shadow);

    if (entry == area.inObstacleIndex)
        return;

    if (entry)
        obstacleIndex.insert (&area);
    else
        obstacleIndex.remove (&area);

    area.inObstacleIndex = entry;
}

void LayoutEngine::queueObstacleRecheck (AreaBase& area) const
{
    if (area.obstacleRecheckSlot >= 0)
        return;

    area.obstacleRecheckSlot = static_cast<std::int32_t> (obstacleRechecks.size());
    obstacleRechecks.push_back (&area);
}

void LayoutEngine::forgetObstacleRecheck (AreaBase& area) noexcept
{
    if (area.obstacleRecheckSlot >= 0)
    {
        obstacleRechecks[static_cast<std::size_t> (area.obstacleRecheckSlot)] = nullptr;
        area.obstacleRecheckSlot = -1;
    }

    setShadow (area, nullptr);
}

void LayoutEngine::obstacleLeavesParent (AreaBase& child)
{
    // Left out for its parent, or waiting with its siblings: its new parent (or none)
    // decides now.
    if (child.indexed && ! child.inObstacleIndex && canBlockSpans (child))
    {
        setShadow (child, nullptr);
        queueObstacleRecheck (child);
    }
}

void LayoutEngine::recheckObstacles (const AreaBase* current) const
{
    if (obstacleRechecks.empty())
        return;

    std::swap (obstacleRechecks, obstacleRechecksTaken);

    for (auto* area : obstacleRechecksTaken)
    {
        if (area == nullptr)
            continue;

        area->obstacleRecheckSlot = -1;

        // The leaves inside the area laid out now are no obstacles to its search (they come
        // after it) and are usually placed again soon: they wait, with their parent.
        const bool inCurrent = current != nullptr && (area == current || area->hasAncestor (current));

        if (area->isDrawable())
        {
            if (inCurrent)
                queueObstacleRecheck (standsInFor (*area) ? *area->parent : *area);
            else
                decideObstacle (*area);
        }
        else
        {
            decideObstacle (*area);

            if (inCurrent)
                queueObstacleRecheck (*area);
            else
                decideBoxedChildren (*area->asContainer());
        }
    }

    obstacleRechecksTaken.clear();
}

void LayoutEngine::decideBoxedChildren (AreaContainerBase& container) const
{
    // Only a drawable child with a box can lie in its parent's shadow, so only such a child's
    // decision can change with its parent's box: a child without a box (the rest of a long run
    // not laid out yet, often most of the list) is no obstacle, and a container child is one
    // or not by its own box alone, decided when it was indexed or removed. The children with
    // a box stand at the front of the list, so the walk ends after the last drawable among
    // them; a container of containers (the answers of a column) is not walked at all, and
    // rechecking it as each child is placed costs nothing per child before.
    auto left = container.countBoxedLeaves();

    for (auto it = container.getChildren().begin(); left > 0 && it != container.getChildren().end(); ++it)
    {
        if (it->countedBoxed && it->countedLeaf)
            --left;

        decideObstacle (*it);
    }
}

const LayoutEngine::ObstacleIndex& LayoutEngine::getObstacleIndex() const
{
    recheckObstacles (nullptr);
    return obstacleIndex;
}

std::vector<AreaBase*> LayoutEngine::areasMeeting (const AreaBox& box) const
{
    std::vector<AreaBase*> found;

    if (! box.isIndexable())
        return found;

    updateAreaIndex();
    areaIndex.query (bgi::intersects (box), std::back_inserter (found));

    // Touching along an edge is not meeting.
    std::erase_if (found, [&box] (const AreaBase* a)
    {
        const auto& b = a->getBounds();
        return b.maxX == box.minX || b.minX == box.maxX || b.maxY == box.minY || b.minY == box.maxY;
    });
    return found;
}

void LayoutEngine::paint (juce::Graphics& g, const AreaBox& visible)
{
    static std::array<std::vector<AreaBase*>, 6> buckets;

    for (auto& bucket : buckets)
        bucket.clear();

    ScopedLayoutLock lock (nullptr);

    for (auto* area : areasMeeting (visible))
        buckets[static_cast<std::size_t> (std::clamp (area->layer(), 0, 5))].push_back (area);

    ++paintEpoch;

    for (auto& bucket : buckets)
        for (auto* area : bucket)
            area->paintPending = true;

    const auto paintOne = [this, &g] (AreaBase* area)
    {
        // Ancestors first: collect the chain up to the first area painted in this epoch.
        std::vector<AreaBase*> chain;

        for (auto* a = area; a != nullptr && a->paintEpoch != paintEpoch; a = a->parent.get())
        {
            a->paintEpoch = paintEpoch;
            chain.push_back (a);
        }

        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            if ((*it)->paintPending)
            {
                (*it)->paintPending = false;
                (*it)->paint (g);
            }
        }
    };

    for (auto& bucket : buckets)
        for (auto* area : bucket)
            paintOne (area);
}

//==============================================================================
AreaBase* LayoutEngine::firstElementArea() const
{
    for (auto* a = root.get(); a != nullptr; a = a->next())
        if (a->showsBufferElement())
            return a;

    return nullptr;
}

AreaBase* LayoutEngine::nextDrawable (const AreaBase* area) const
{
    if (area == nullptr)
        return nullptr;

    for (auto* a = area->next(); a != nullptr; a = a->next())
        if (a->isDrawable())
            return a;

    return nullptr;
}

void LayoutEngine::addGradeDisplayArea (AreaBase* area)
{
    if (area->gradeDisplaySlot >= 0)
        return;

    area->gradeDisplaySlot = static_cast<std::int32_t> (gradeDisplayAreas.size());
    gradeDisplayAreas.push_back (area);
}

void LayoutEngine::removeGradeDisplayArea (AreaBase* area)
{
    // Every area that goes asks: a search of the list would cost each of thousands of answers
    // (and each of their glyphs) the whole list.
    if (area->gradeDisplaySlot < 0)
        return;

    gradeDisplayAreas[static_cast<std::size_t> (area->gradeDisplaySlot)] = nullptr;
    area->gradeDisplaySlot = -1;

    if (2 * ++gradeDisplayGaps < gradeDisplayAreas.size())
        return;

    std::erase (gradeDisplayAreas, nullptr);
    gradeDisplayGaps = 0;

    for (std::size_t i = 0; i < gradeDisplayAreas.size(); ++i)
        gradeDisplayAreas[i]->gradeDisplaySlot = static_cast<std::int32_t> (i);
}

void LayoutEngine::updateGradeDisplay (bool notify)
{
    const bool shows = view != nullptr && view->getLayoutDocument() != nullptr && gradeReportTree.getNumChildren() > 0;

    if (shows == showsGrades)
        return;

    showsGrades = shows;

    if (notify)
        for (auto* area : std::vector<AreaBase*> (gradeDisplayAreas))
            if (area != nullptr)
                area->gradeDisplayChanged (false);
}

juce::ValueTree LayoutEngine::findResource (const juce::ValueTree& manager, const juce::String& id) const
{
    if (id.isEmpty() || ! manager.isValid())
        return {};

    if (manager != indexedResources)
    {
        indexedResources.removeListener (const_cast<LayoutEngine*> (this));
        indexedResources = manager;
        indexedResources.addListener (const_cast<LayoutEngine*> (this));
        resourceIndexStale = true;
    }

    if (resourceIndexStale)
    {
        static const juce::Identifier idProperty ("id");
        resourcesById.clear();
        resourcesById.reserve (static_cast<std::size_t> (manager.getNumChildren()));

        // The first resource of an id is the one found, as a walk in order finds it.
        for (const auto& r : manager)
            resourcesById.emplace (r.getProperty (idProperty).toString().toLowerCase(), r);

        resourceIndexStale = false;
    }

    const auto found = resourcesById.find (id.toLowerCase());
    return found != resourcesById.end() ? found->second : juce::ValueTree();
}

void LayoutEngine::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property.toString() == "id" && tree.getParent() == indexedResources)
        resourceIndexStale = true;
}

void LayoutEngine::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == indexedResources)
        resourceIndexStale = true;
}

void LayoutEngine::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree == indexedResources)
        resourceIndexStale = true;
}

void LayoutEngine::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == indexedResources)
        resourceIndexStale = true;

    if (parent.hasType ("GradeReport"))
        updateGradeDisplay (true);
}

void LayoutEngine::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == indexedResources)
        resourceIndexStale = true;

    if (parent.hasType ("GradeReport"))
        updateGradeDisplay (true);
}

void LayoutEngine::noteRestyledArea (AreaBase& area) noexcept
{
    if (firstRestyledArea == nullptr || lastRestyledArea == nullptr)
    {
        firstRestyledArea = lastRestyledArea = &area;
        return;
    }
    if (area.getBuffer() != firstRestyledArea->getBuffer())
        return;
    if (area.getElementIndex() < firstRestyledArea->getElementIndex())
        firstRestyledArea = &area;
    if (area.getElementIndex() > lastRestyledArea->getElementIndex())
        lastRestyledArea = &area;
}

//==============================================================================
const LayoutEngine::MarginIconEntry* LayoutEngine::findMarginIconEntry (const juce::Uuid& id) const
{
    auto it = marginIconTargets.find (id);
    return it != marginIconTargets.end() ? &it->second : nullptr;
}

void LayoutEngine::setMarginIconArea (const juce::Uuid& id, AreaBase* iconArea)
{
    auto& entry = marginIconTargets[id];

    if (iconArea != nullptr && entry.iconArea != iconArea)
    {
        iconArea->hasMarginIconEntry = true;
        marginIconIdsOf[iconArea].push_back (id);
    }

    entry.iconArea = iconArea;
}

LayoutEngine::MarginIconEntry& LayoutEngine::setMarginIconTarget (const juce::Uuid& id, AreaBase* targetArea)
{
    auto& entry = marginIconTargets[id];

    // An area already the target of the id has it among its ids.
    if (targetArea != nullptr && entry.targetArea != targetArea)
    {
        targetArea->hasMarginIconEntry = true;
        marginIconIdsOf[targetArea].push_back (id);
    }

    entry.targetArea = targetArea;
    return entry;
}

void LayoutEngine::forgetMarginIconArea (const AreaBase* area)
{
    auto ids = marginIconIdsOf.find (area);

    if (ids == marginIconIdsOf.end())
        return;

    for (const auto& id : ids->second)
    {
        countWalkedAreas (1);
        if (auto it = marginIconTargets.find (id); it != marginIconTargets.end())
        {
            if (it->second.iconArea == area)
                it->second.iconArea = nullptr;
            if (it->second.targetArea == area)
                it->second.targetArea = nullptr;
        }
    }

    marginIconIdsOf.erase (ids);
}

//==============================================================================
std::vector<AreaBox> LayoutEngine::takeDirtyBoxes (std::uint32_t upToSequence)
{
    // The boxes kept close up in place: the list keeps its memory, which a long layout would
    // otherwise take anew (and first touch) after every progress message.
    std::vector<AreaBox> taken;
    auto kept = dirtyBoxes.begin();

    for (auto& d : dirtyBoxes)
    {
        if (d.sequence <= upToSequence)
            taken.push_back (d.box);
        else
            *kept++ = d;
    }

    dirtyBoxes.erase (kept, dirtyBoxes.end());
    return taken;
}

void LayoutEngine::destroyDetachedAreas()
{
    // An area destroyed here may still be named by the pass's bookkeeping only if the pass
    // is running, which it is not while the caller holds the lock.
    auto areas = std::move (detachedAreas);
    detachedAreas.clear();
    areas.clear();
}

//==============================================================================
AreaBox LayoutEngine::findFreeSpan (AreaBox box, float minWidth, float height) const
{
    // The same question from the same area, with nothing changed that could stand in its way,
    // has the same answer.
    const AreaBase* current = currentArea != nullptr ? currentArea : restartArea;
    const AreaBase* currentParent = current != nullptr ? current->getParent() : nullptr;

    for (const auto& a : freeSpanAnswers)
        if (a.valid && a.current == current && a.currentParent == currentParent && a.box == box
            && AreaBox::same (a.minWidth, minWidth) && AreaBox::same (a.height, height))
            return a.result;

    bool firstRound = true;
    const auto result = searchFreeSpan (box, minWidth, height, firstRound);

    // Only an answer found in the box itself is kept (the box is what invalidates it).
    if (firstRound && box.isIndexable())
    {
        auto& a = freeSpanAnswers[nextFreeSpanAnswer];
        nextFreeSpanAnswer = (nextFreeSpanAnswer + 1) % freeSpanAnswers.size();
        a = { current, currentParent, box, result, minWidth, height, true };
    }

    return result;
}

AreaBox LayoutEngine::searchFreeSpan (AreaBox box, float minWidth, float height, bool& firstRound) const
{
    // One list for every call: all callers hold the layout mutex.
    static std::vector<std::pair<float, float>> extents;
    const AreaBase* current = currentArea != nullptr ? currentArea : restartArea;
    constexpr float noBottom = std::numeric_limits<float>::max();

    // With a positive minimum width the leaves left out of the obstacle index change nothing
    // (their parents block as much); only where the current area lies inside such a parent
    // are its left-out children looked at one by one.
    const bool leavesOut = minWidth > 0.0f;

    if (leavesOut)
        recheckObstacles (current);

    // A box narrower than the width asked for holds no span at any height, whatever stands
    // in it. Without a height that is the answer, found without walking what meets the box
    // (the glyphs of many answers in columns narrower than a glyph all meet one such box).
    // With a height the box only moves down until nothing meets it: every obstacle met
    // blocks it down to that obstacle's own bottom, so each round steps to the deepest of
    // those bottoms at once, where stepping to the nearest would visit each of them in turn.
    const bool noSpanFits = box.isIndexable() && minWidth > box.width();

    if (noSpanFits && std::isnan (height))
        return {};

    // What lies on another page stands in no way: a first child taller than its page reaches
    // down into the next one, and would push that page's content down below it, page after
    // page, each search walking past all of them.
    const AreaBase* confinement = current != nullptr ? current->getParent() : nullptr;
    while (confinement != nullptr && ! confinement->confinesObstacles())
        confinement = confinement->getParent();

    for (int round = 0; round < 100000; ++round)
    {
        extents.clear();
        float lowestBottom = noBottom;

        static std::vector<AreaBase*> found;
        found.clear();

        if (! box.isIndexable())
            return std::isnan (height) ? AreaBox {} : box;

        // Layers 2 to 4 that meet the box more than by touching it, placed before the current
        // area, inside the page that holds it (when it is in one).
        const auto obstacle = [this, &box, current, confinement] (const AreaBase* area)
        {
            countWalkedAreas (1);
            const int l = area->layer();
            const auto& b = area->getBounds();

            if (l < 2 || l > 4 || area == current)
                return false;
            if (b.maxX == box.minX || b.minX == box.maxX || b.maxY == box.minY || b.minY == box.maxY)
                return false;
            if (current == nullptr)
                return true;
            if (confinement != nullptr && ! area->hasAncestor (confinement))
                return false;
            // The current area's own descendants come after it: no order test needed.
            if (area->hasAncestor (current))
                return false;
            return AreaBase::isBefore (area, current) && ! current->hasAncestor (area);
        };
        // Meeting more than by touching is overlapping the box's inside: a box that reaches
        // past its left and top edges and past its right and bottom edges. Asked of the index
        // as two boxes, so that its search does not visit the areas that only touch (the many
        // breaks of no height on the edge of a band).
        constexpr float lowest = std::numeric_limits<float>::lowest(), highest = std::numeric_limits<float>::max();
        const AreaBox beforeEnd { lowest, lowest, std::nextafter (box.maxX, lowest), std::nextafter (box.maxY, lowest) };
        const AreaBox afterStart { std::nextafter (box.minX, highest), std::nextafter (box.minY, highest), highest, highest };
        const auto overlapsInside = bgi::intersects (beforeEnd) && bgi::intersects (afterStart);

        if (leavesOut)
        {
            obstacleIndex.query (overlapsInside && bgi::satisfies (obstacle), std::back_inserter (found));

            for (AreaContainerBase* p = current != nullptr ? current->parent.get() : nullptr; p != nullptr; p = p->parent)
            {
                if (p->shadowedChildren == 0)
                    continue;

                for (auto& child : p->getChildren())
                {
                    const auto& b = child.bounds;

                    if (child.shadowedBy == p && b.minX <= box.maxX && box.minX <= b.maxX && b.minY <= box.maxY
                        && box.minY <= b.maxY && obstacle (&child))
                        found.push_back (&child);
                }
            }
        }
        else
        {
            updateAreaIndex();
            areaIndex.query (overlapsInside && bgi::satisfies (obstacle), std::back_inserter (found));
        }

        if (noSpanFits)
        {
            if (found.empty())
                return box;

            float deepestBottom = box.minY;
            for (auto* area : found)
                deepestBottom = std::max (deepestBottom, area->getBounds().maxY);

            box.minY = deepestBottom;
            box.maxY = deepestBottom + height;
            firstRound = false;
            continue;
        }

        for (auto* area : found)
        {
            const auto& b = area->getBounds();
            extents.emplace_back (b.minX, b.maxX);
            lowestBottom = std::min (lowestBottom, b.maxY);
        }

        std::sort (extents.begin(), extents.end());
        float x = box.minX;

        for (const auto& [left, right] : extents)
        {
            if (minWidth <= left - x)
                return { x, box.minY, left, box.maxY };

            if (right > x)
                x = right;
        }

        if (minWidth <= box.maxX - x)
            return { x, box.minY, box.maxX, box.maxY };

        if (std::isnan (height))
            return {};

        if (lowestBottom == noBottom)
            return box;

        box.minY = lowestBottom;
        box.maxY = lowestBottom + height;
        firstRound = false;
    }

    return box;
}

const juce::Font& LayoutEngine::textFontOfHeight (int slot, float height)
{
    const std::pair<int, std::uint32_t> key { slot, std::bit_cast<std::uint32_t> (height) };
    if (auto found = textFontsByHeight.find (key); found != textFontsByHeight.end())
        return found->second;
    // A document of many sizes keeps no more than this many; the glyphs keep theirs.
    if (textFontsByHeight.size() >= 4096)
        textFontsByHeight.clear();
    juce::Font font = textResources != nullptr ? textResources->getTextFont (slot) : juce::Font();
    font.setHeight (height);
    return textFontsByHeight.emplace (key, font).first->second;
}
