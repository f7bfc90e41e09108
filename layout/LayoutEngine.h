#pragma once

#include "layout/AreaBase.h"
#include "layout/AreaBox.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/register/box.hpp>
#include <boost/geometry/geometries/register/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class LayoutView;
class MarginIconArea;
class TextResources;

// The point type of the spatial index's queries.
struct AreaPoint
{
    float x = 0.0f, y = 0.0f;
};

BOOST_GEOMETRY_REGISTER_POINT_2D (AreaPoint, float, boost::geometry::cs::cartesian, x, y)
BOOST_GEOMETRY_REGISTER_BOX_2D_4VALUES (AreaBox, AreaPoint, minX, minY, maxX, maxY)

//==============================================================================
// Lays out the area tree of one view, incrementally, on the layout thread: remembers where
// the next pass restarts, keeps a spatial index of every placed area, collects the boxes
// to repaint and answers the view's paint queries. Every member is used only with the
// layout mutex held.
class LayoutEngine : public juce::ValueTree::Listener
{
public:
    // What a pass ended with.
    enum class PassResult
    {
        idle,        // nothing to do: dequeued without a message
        interrupted, // somebody asked for the mutex; the engine stays queued
        progress,    // a progress mark was reached and message 1 posted; still queued
        finished     // laid out completely, dequeued, message 0 posted
    };

    // The spatial index of every placed area, by the box of its entry; its entries follow the
    // areas' boxes lazily, brought up to date before every query (getAreaIndex): a glyph
    // that moves and comes back before then costs the index nothing.
    struct AreaToBox
    {
        using result_type = const AreaBox&;
        result_type operator() (const AreaBase* area) const noexcept { return area->getIndexedBox(); }
    };
    using AreaIndex = boost::geometry::index::rtree<AreaBase*, boost::geometry::index::quadratic<16, 4>, AreaToBox>;

    // The free-span search's index, by the areas' boxes themselves (kept up to date at once).
    struct AreaBounds
    {
        using result_type = const AreaBox&;
        result_type operator() (const AreaBase* area) const noexcept { return area->getBounds(); }
    };
    using ObstacleIndex = boost::geometry::index::rtree<AreaBase*, boost::geometry::index::quadratic<16, 4>, AreaBounds>;

    struct DirtyBox
    {
        std::uint32_t sequence;
        AreaBox box;
    };

    struct MarginIconEntry
    {
        AreaBase* iconArea = nullptr;
        AreaBase* targetArea = nullptr;
    };

    explicit LayoutEngine (LayoutView* view);
    // Dequeues itself and destroys the area tree inside a lock; clears itself as the
    // active engine.
    ~LayoutEngine() override;

    LayoutEngine (const LayoutEngine&) = delete;
    LayoutEngine& operator= (const LayoutEngine&) = delete;

    //==========================================================================
    // Attaches a ready root (replacing and destroying the old tree) and restarts layout
    // from it; the caller holds a ScopedLayoutLock, whose release queues the engine.
    void attachRoot (std::unique_ptr<AreaBase> newRoot, const juce::ValueTree& gradeReport = {});

    // One incremental pass; only the layout thread (or a test holding the mutex) calls it.
    PassResult runPass();

    // Makes the area the restart point when it is at or before the current one (or there
    // is none) and queues the engine; false when it changed nothing.
    bool restartFrom (AreaBase* area);
    void newGeneration();
    void repaintArea (const AreaBase& area);
    // Records a box to repaint for an area whose painting reached past its bounds.
    // A pass that nobody takes boxes from meanwhile (a long document laid out before it is
    // shown) keeps at most maxDirtyBoxes of them: a box beyond them joins the last one, which
    // covers both and is repainted when the later of the two is laid out.
    void recordDirtyBox (int sequence, const AreaBox& box)
    {
        if (! box.isIndexable())
            return;

        if (dirtyBoxes.size() < maxDirtyBoxes)
        {
            dirtyBoxes.push_back ({ static_cast<std::uint32_t> (sequence), box });
            return;
        }

        auto& last = dirtyBoxes.back();
        last.sequence = std::max (last.sequence, static_cast<std::uint32_t> (sequence));
        last.box = { std::min (last.box.minX, box.minX), std::min (last.box.minY, box.minY),
                     std::max (last.box.maxX, box.maxX), std::max (last.box.maxY, box.maxY) };
    }
    static constexpr std::size_t maxDirtyBoxes = 4096;
    template <typename Area, typename Range>
    void applyElementProperties (Area& area, const Range& properties)
    {
        repaintSuspended = true;
        try
        {
            for (const juce::Identifier& p : properties)
                area.elementPropertyChanged (p);
        }
        catch (...)
        {
            repaintSuspended = false;
            throw;
        }
        repaintSuspended = false;
    }

    // Paints every area that meets the visible box (more than by touching it), layer by
    // layer, each after its ancestors, once per paint. Takes the layout lock itself.
    void paint (juce::Graphics& g, const AreaBox& visible);

    AreaBase* firstElementArea() const;
    AreaBase* nextDrawable (const AreaBase* area) const;

    void addGradeDisplayArea (AreaBase* area);
    void removeGradeDisplayArea (AreaBase* area);
    void updateGradeDisplay (bool notify);

    // Spatial queries.
    std::vector<AreaBase*> areasMeeting (const AreaBox& box) const;

    // The first free horizontal span of at least minWidth in the box, among the areas of
    // layers 2 to 4 placed before the area laid out now. With a NaN height a box of NaN when
    // none; otherwise the box moves down past the lowest-reaching obstacle bottom, by that
    // height, until a span is found (the box itself when nothing is in the way).
    AreaBox findFreeSpan (AreaBox box, float minWidth, float height) const;

    // The areas the free-span search looks at: every placed area of layers 2 to 4 but the
    // leaves that lie inside their parent's box and end at its bottom (the glyphs of a text
    // row), which the parent stands in for. Brings the index up to date first.
    const ObstacleIndex& getObstacleIndex() const;
    // Whether the leaf is left out of the obstacle index for its parent (after an update).
    static bool isShadowedByParent (const AreaBase& area) noexcept { return area.shadowedBy != nullptr; }

    // The first resource of the manager tree whose "id" is the given one (letter case
    // ignored), or an invalid tree. Found in an index of the manager's resources, built on
    // the first question and again after the manager's resources or their ids changed, so that
    // a document of many pictures and many images asks in constant time.
    juce::ValueTree findResource (const juce::ValueTree& manager, const juce::String& id) const;

    // The fonts and link icons the text areas draw with; null leaves them with JUCE's default font.
    void setTextResources (const TextResources* resources) noexcept
    {
        textResources = resources;
        textFontsByHeight.clear();
    }
    const TextResources* getTextResources() const noexcept { return textResources; }
    // The text font of the slot (JUCE's default font without resources) at the height: one
    // font for each slot and height in use, which every glyph of that size shares (a font
    // given its own height is a copy of the font's state for each glyph).
    const juce::Font& textFontOfHeight (int slot, float height);

    //==========================================================================
    // Margin icons: the entry of an id (created empty when unknown), a lookup that
    // creates nothing, and the forgetting of an area that goes.
    MarginIconEntry& marginIconEntry (const juce::Uuid& id) { return marginIconTargets[id]; }
    // Makes the area the target of the icon of the id.
    MarginIconEntry& setMarginIconTarget (const juce::Uuid& id, AreaBase* targetArea);
    void setMarginIconArea (const juce::Uuid& id, AreaBase* iconArea);
    const MarginIconEntry* findMarginIconEntry (const juce::Uuid& id) const;
    std::size_t getNumMarginIconEntries() const noexcept { return marginIconTargets.size(); }
    void forgetMarginIconArea (const AreaBase* area);

    // Re-attaches a dropped margin icon to the element nearest the point (layout units) and
    // stores its offset below that element, through the undo manager's current transaction
    // (the caller begins it, once for a whole drag). False when the document shows no
    // element to attach it to.
    bool moveMarginIcon (MarginIconArea& icon, float x, float y, juce::UndoManager* undoManager);

    // The page each copy of a header or footer line is shown on.
    using HeaderFooterPages = std::unordered_map<const AreaBase*, AreaBase*>;
    HeaderFooterPages& getHeaderFooterPages() noexcept { return headerFooterPages; }
    // The pages that exist (made and not yet destroyed): a page named in that map is looked
    // at only when it is one of them, without walking the desk's pages for it.
    void pageMade (const AreaBase* page) { livePages.insert (page); }
    void pageDestroyed (const AreaBase* page) { livePages.erase (page); }
    bool isLivePage (const AreaBase* page) const { return livePages.count (page) > 0; }

    //==========================================================================
    // The view's end-of-pass handling: the boxes recorded up to a sequence (all for -1),
    // and the destruction of the detached areas.
    std::vector<AreaBox> takeDirtyBoxes (std::uint32_t upToSequence);
    void destroyDetachedAreas();

    //==========================================================================
    LayoutView* getView() const noexcept { return view; }
    bool isAttached() const noexcept { return attached; }
    AreaBase* getRoot() const noexcept { return root.get(); }
    int getAreaCount() const noexcept { return areaCount; }
    // The layout steps run since the engine was made (each area placed, or skipped as stuck,
    // once a step): what laying out a document costs, told apart from the machine's speed.
    std::uint64_t getStepCount() const noexcept { return stepCount; }
    // The decisions whether an area is an obstacle to a free-span search (each area indexed,
    // and the children of a container whose box changed): the part of a step's cost that
    // grows with the children of a container before the one placed.
    std::uint64_t getObstacleDecisionCount() const noexcept { return obstacleDecisions; }
    // The areas and entries looked at by the walks that could grow with a row's glyphs, the
    // desk's pages, the document's margin icons or a container's children: a row's alignment,
    // a header or footer line finding its pages, an area that goes clearing its icon entries,
    // the areas a free-span search weighs as obstacles, and the children a container forgets
    // the places of before it lays them out again.
    std::uint64_t getWalkedAreaCount() const noexcept { return walkedAreas; }
    void countWalkedAreas (std::uint64_t areas) const noexcept { walkedAreas += areas; }
    // Diagnostic: the children linked into a container's list one at a time (new areas, and
    // areas that change container by overflow, pull-back or a split); a run handed over as a
    // whole list counts nothing. What reflowing after an edit costs in moves.
    std::uint64_t getLinkedChildCount() const noexcept { return linkedChildren; }
    void countLinkedChild() noexcept { ++linkedChildren; }
    // Diagnostic: the children a container walked past or gave new order keys to, when a
    // child linked between two keys that leave no room for it made room (a window of its
    // siblings spread, or the whole list numbered again). What keeping the order costs.
    std::uint64_t getRekeyedChildCount() const noexcept { return rekeyedChildren; }
    void countRekeyedChildren (std::uint64_t children) noexcept { rekeyedChildren += children; }
    int getGeneration() const noexcept { return generation; }
    int getLoopGeneration() const noexcept { return loopGeneration; }
    AreaBase* getStuckArea() const noexcept { return stuckArea; }
    int getPaintEpoch() const noexcept { return paintEpoch; }
    AreaBase* getRestartArea() const noexcept { return restartArea; }
    bool hasWork() const noexcept { return restartArea != nullptr; }
    AreaBase* getCurrentArea() const noexcept { return currentArea; }
    int getProgressIndex() const noexcept { return progressIndex; }
    const AreaIndex& getAreaIndex() const
    {
        updateAreaIndex();
        return areaIndex;
    }
    const std::vector<DirtyBox>& getDirtyBoxes() const noexcept { return dirtyBoxes; }
    std::size_t getNumDetachedAreas() const noexcept { return detachedAreas.size(); }
    AreaBase* getLastEditedArea() const noexcept { return lastEditedArea; }
    void clearLastEditedArea() noexcept { lastEditedArea = nullptr; }
    void clearLastCreatedArea() noexcept { lastCreatedArea = nullptr; }
    AreaBase* getLastCreatedArea() const noexcept { return lastCreatedArea; }
    // The first and the last (by their place in one buffer) of the areas whose elements'
    // properties changed since the last clear: the first such area names the buffer, changes
    // in other buffers are not kept. Null when nothing changed.
    AreaBase* getFirstRestyledArea() const noexcept { return firstRestyledArea; }
    AreaBase* getLastRestyledArea() const noexcept { return lastRestyledArea; }
    void clearRestyledAreas() noexcept { firstRestyledArea = lastRestyledArea = nullptr; }
    void noteRestyledArea (AreaBase& area) noexcept;
    bool getShowsGrades() const noexcept { return showsGrades; }

    //==========================================================================
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

private:
    friend class AreaBase;
    friend class AreaContainerBase;

    void indexInsert (AreaBase& area);
    void indexRemove (AreaBase& area);
    // Lists the area whose index entry no longer matches its box; brings every listed entry
    // up to date; takes the entry of an area that goes out at once.
    void indexLags (AreaBase& area);
    void updateAreaIndex() const;
    void dropIndexEntry (AreaBase& area) noexcept;
    // While a whole tree is destroyed its areas leave the spatial indexes without a search
    // each; the indexes are then built again from the areas that stay.
    void rebuildIndexes();
    bool tearingDown = false;
    mutable std::vector<AreaBase*> laggingIndexEntries;

    // The obstacle index. A leaf inside its parent's box, down to the parent's bottom, adds
    // nothing to a free span's obstacles when it meets the searched box with a positive
    // minimum width: the parent meets the box too, comes before the area laid out whenever
    // the leaf does (unless that area lies inside the parent: checked apart), and its
    // horizontal extent covers the leaf's with the same bottom. Such leaves are left out, so
    // the search does not visit every glyph of the rows in its band.
    static bool canBlockSpans (const AreaBase& area) noexcept;
    static bool liesInParentShadow (const AreaBase& area) noexcept;
    static void setShadow (AreaBase& area, AreaBase* parent) noexcept;
    // Whether a leaf's parent can stand in for it (and is decided with its children).
    static bool standsInFor (const AreaBase& leaf) noexcept;
    // Puts the area into the obstacle index or takes it out, as its box and parent say now.
    void decideObstacle (AreaBase& area) const;
    // A parent's box changed or a child left its parent: decided again before the next search.
    void queueObstacleRecheck (AreaBase& area) const;
    // Decides the listed areas, but leaves inside the current area (null: none) wait.
    void recheckObstacles (const AreaBase* current) const;
    void decideBoxedChildren (AreaContainerBase& container) const;
    void obstacleLeavesParent (AreaBase& child);
    void forgetObstacleRecheck (AreaBase& area) noexcept;
    mutable ObstacleIndex obstacleIndex;
    mutable std::vector<AreaBase*> obstacleRechecks, obstacleRechecksTaken;

    // Recent free-span answers, each valid until an area that could be an obstacle to it
    // changes its box or its place in the tree.
    struct FreeSpanAnswer
    {
        const AreaBase* current = nullptr;
        const AreaBase* currentParent = nullptr;
        AreaBox box, result;
        float minWidth = 0.0f, height = 0.0f;
        bool valid = false;
    };
    AreaBox searchFreeSpan (AreaBox box, float minWidth, float height, bool& firstRound) const;
    // An area of the box changed (NaN: any area anywhere).
    void forgetFreeSpans (const AreaBox& changed) noexcept;
    void forgetFreeSpanAnswers (const AreaBase& area) noexcept;
    mutable std::array<FreeSpanAnswer, 4> freeSpanAnswers;
    mutable std::size_t nextFreeSpanAnswer = 0;
    void queueSelf();
    // Moves a subtree that needs no new layout by the offset; the area after it.
    AreaBase* keepSubtree (AreaBase& area, float dx, float dy);
    PassResult finishPass();
    void post (int message);

    LayoutView* view = nullptr;
    bool attached = false;
    bool repaintSuspended = false;
    bool destroying = false;
    // Before the root: the pages leave it as the tree goes.
    std::unordered_set<const AreaBase*> livePages;
    std::unique_ptr<AreaBase> root;
    int areaCount = 0;
    std::uint64_t stepCount = 0;
    mutable std::uint64_t obstacleDecisions = 0;
    mutable std::uint64_t walkedAreas = 0;
    std::uint64_t linkedChildren = 0;
    std::uint64_t rekeyedChildren = 0;
    int generation = 1;
    int loopGeneration = 1;
    AreaBase* stuckArea = nullptr;
    int paintEpoch = 0;
    bool restartRequested = false;
    AreaBase* currentArea = nullptr;
    AreaBase* restartArea = nullptr;
    mutable AreaIndex areaIndex;
    std::vector<std::unique_ptr<AreaBase>> detachedAreas;
    std::vector<DirtyBox> dirtyBoxes;
    AreaBase* lastEditedArea = nullptr;
    AreaBase* lastCreatedArea = nullptr;
    AreaBase* firstRestyledArea = nullptr;
    AreaBase* lastRestyledArea = nullptr;
    // The areas that show grades, in the order they were made; a removed one leaves a gap
    // (its slot) until the gaps are as many as the areas, when the list closes them.
    std::vector<AreaBase*> gradeDisplayAreas;
    std::size_t gradeDisplayGaps = 0;
    juce::ValueTree gradeReportTree;
    bool showsGrades = false;
    std::unordered_map<juce::Uuid, MarginIconEntry> marginIconTargets;
    // The ids each area was entered under (as an icon or a target), so that an area that goes
    // clears its own entries, not every entry of the document.
    std::unordered_map<const AreaBase*, std::vector<juce::Uuid>> marginIconIdsOf;
    int progressIndex = 0;
    HeaderFooterPages headerFooterPages;
    const TextResources* textResources = nullptr;
    // Keyed by the slot and the bits of the height.
    std::map<std::pair<int, std::uint32_t>, juce::Font> textFontsByHeight;

    // The resource index (see findResource) and the manager tree it was built from, listened to.
    mutable juce::ValueTree indexedResources;
    mutable std::unordered_map<juce::String, juce::ValueTree> resourcesById;
    mutable bool resourceIndexStale = true;
};
