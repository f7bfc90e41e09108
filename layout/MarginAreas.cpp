#include "layout/MarginAreas.h"

#include "document/Document.h"
#include "primitives/OpenCosts.h"
#include "document/ElementTrees.h"
#include "layout/LayoutEngine.h"
#include "layout/PageAreas.h"
#include "layout/PropertyValues.h"
#include "layout/TextResources.h"
#include "primitives/ElementStyle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace K = DocumentKeys;

namespace
{
// Space between an icon's right edge and the content box's left edge, and between icons.
constexpr float iconGap = 16.0f;
// A dropped icon is held this far below its pointer's hot spot.
constexpr float dropShift = 10.0f;
// Offsets this small snap to the element's top.
constexpr float snapDistance = 6.66f;


PageContentArea* enclosingContent (const AreaBase* area)
{
    for (auto* a = area != nullptr ? area->getParent() : nullptr; a != nullptr; a = a->getParent())
        if (auto* c = dynamic_cast<PageContentArea*> (a))
            return c;
    return nullptr;
}

AreaBase* contentOfPage (const PageArea* page)
{
    if (page == nullptr || page->getChildren().empty())
        return nullptr;
    return const_cast<AreaBase*> (&page->getChildren().front());
}

PageArea* pageHolding (const AreaBase* area)
{
    for (auto* a = area; a != nullptr; a = a->getParent())
        if (auto* page = dynamic_cast<const PageArea*> (a))
            return const_cast<PageArea*> (page);
    return nullptr;
}

PageArea* nextPage (const PageArea* page)
{
    for (auto* a = page->nextSibling(); a != nullptr; a = a->nextSibling())
        if (auto* p = dynamic_cast<PageArea*> (a))
            return p;
    return nullptr;
}

// The element area an icon belongs to while that area is placed in the tree.
AreaBase* placedTargetOf (const LayoutEngine& engine, const MarginIconArea& icon)
{
    const auto* entry = engine.findMarginIconEntry (icon.getId());
    auto* target = entry != nullptr ? entry->targetArea : nullptr;

    if (target == nullptr || target->isDetached() || ! target->getBounds().isIndexable())
        return nullptr;
    return target;
}

DocumentBuffer* headerFooterBufferOf (const juce::ValueTree& tree)
{
    return tree.isValid() ? Element::getOrCreateHeaderFooterBuffer (tree, false) : nullptr;
}

// The glyph elements a header or footer line shows: its buffer's elements from the first
// while they are glyphs.
bool showsRunOf (const TextRowArea& row, DocumentBuffer* buffer)
{
    const int n = buffer != nullptr ? static_cast<int> (buffer->size()) : 0;
    int i = 0;

    for (auto& child : row.getChildren())
    {
        auto* element = i < n ? buffer->getElement (i) : nullptr;

        if (element == nullptr || element->getType() != K::glyphType || child.getBufferElement() != element)
            return false;
        ++i;
    }

    auto* after = i < n ? buffer->getElement (i) : nullptr;
    return after == nullptr || after->getType() != K::glyphType;
}
} // namespace

//==============================================================================
MarginIconArea::MarginIconArea (LayoutEngine& e, const juce::ValueTree& iconTree) : AreaDrawableBase (e, iconTree)
{
    idString = MarginIconElement::getAttachmentID (iconTree);
    const juce::Uuid parsed (idString);

    if (idString.isNotEmpty() && ! parsed.isNull())
    {
        id = parsed;
        engine.setMarginIconArea (id, this);
    }

    clickKind = MarginIcon::getClickKind (iconTree);
    static const std::array<juce::Identifier, 2> initial { K::yAdjustment, K::clickData };
    engine.applyElementProperties (*this, initial);
}

void MarginIconArea::elementPropertyChanged (const juce::Identifier& property)
{
    const auto tree = getElementTree();

    if (property == K::yAdjustment)
        yAdjustment = PropertyValues::floatProperty (tree, K::yAdjustment, 0.0f);
    else if (property == K::clickData)
        videoLink = tree.getProperty (K::clickData).toString() == K::streamingVideoLinkType.toString();
}

void MarginIconArea::paint (juce::Graphics& g)
{
    const auto* resources = engine.getTextResources();

    if (resources == nullptr || ! bounds.isIndexable())
        return;

    const auto& image = videoLink ? resources->getVideoLinkIcon() : resources->getAudioLinkIcon();

    if (image.isValid())
        g.drawImage (image, { bounds.minX, bounds.minY, bounds.width(), bounds.height() },
                     juce::RectanglePlacement::stretchToFit);
}

//==============================================================================
LeftMarginArea::LeftMarginArea (LayoutEngine& e, const juce::ValueTree& tree) : AreaContainerBase (e, tree)
{
    for (const auto& child : tree)
        if (auto area = createAreaForChildElement (child))
            appendChild (std::move (area));

    renumber();
}

LeftMarginArea::~LeftMarginArea()
{
    iconOrder.clear();
}

bool LeftMarginArea::IconOrder::operator() (AreaBase* a, AreaBase* b) const noexcept
{
    if (a->trackerKey (0) != b->trackerKey (0))
        return a->trackerKey (0) < b->trackerKey (0);
    if (a->trackerKey (1) != b->trackerKey (1))
        return a->trackerKey (1) < b->trackerKey (1);
    return std::less<AreaBase*>() (a, b);
}

bool LeftMarginArea::acceptsChild (const AreaBase* child) const
{
    return dynamic_cast<const MarginIconArea*> (child) != nullptr;
}

std::unique_ptr<AreaBase> LeftMarginArea::createAreaForChildElement (const juce::ValueTree& child)
{
    if (! child.hasType (K::marginIconType))
        return {};
    return std::make_unique<MarginIconArea> (engine, child);
}

std::pair<AreaContainerBase*, AreaBase*> LeftMarginArea::locateChild (const juce::ValueTree& child, int index)
{
    if (! child.hasType (K::marginIconType) || index < 0)
        return {};

    auto& list = getChildren();

    if (index >= static_cast<int> (list.size()))
        return { this, nullptr };

    auto it = list.begin();
    std::advance (it, index);
    return { this, &*it };
}

PageArea* LeftMarginArea::firstPage() const
{
    if (parent == nullptr)
        return nullptr;

    for (auto& c : parent->getChildren())
        if (auto* page = dynamic_cast<PageArea*> (&c))
            return page;
    return nullptr;
}

bool LeftMarginArea::placeChild (ChildIterator child, float w, float h)
{
    auto* icon = dynamic_cast<MarginIconArea*> (&*child);
    AreaBase* target = icon != nullptr ? placedTargetOf (engine, *icon) : nullptr;
    float b = icon != nullptr ? icon->getYAdjustment() : 0.0f;
    PageArea* page = target != nullptr ? pageHolding (target) : nullptr;

    if (page == nullptr)
    {
        page = firstPage();
        target = nullptr;
        b = 0.0f;
    }

    auto* content = contentOfPage (page);

    if (content == nullptr || ! content->getBounds().isIndexable())
    {
        child->setBox ({});
        return false;
    }

    float y0 = target != nullptr ? target->getBounds().minY : content->getBounds().minY;

    // An offset reaching past the content's bottom goes on from the next page's content top.
    while (y0 + b >= content->getBounds().maxY)
    {
        auto* following = nextPage (page);
        auto* followingContent = contentOfPage (following);

        if (followingContent == nullptr || ! followingContent->getBounds().isIndexable())
            break;

        b = y0 + b - content->getBounds().maxY;
        page = following;
        content = followingContent;
        y0 = content->getBounds().minY;
    }

    child->setBounds (content->getBounds().minX - iconGap - w, y0 + b, w, h);
    return false;
}

void LeftMarginArea::childPlaced (AreaBase* child)
{
    auto* icon = dynamic_cast<MarginIconArea*> (child);
    auto* target = icon != nullptr ? placedTargetOf (engine, *icon) : nullptr;
    auto* content = enclosingContent (target);

    if (content == nullptr || ! content->getBounds().isIndexable())
        return;

    child->trackerKey (0) = content->getBounds().minX;
    child->trackerKey (1) = child->getBounds().minY;
    iconOrder.insert (child);
}

void LeftMarginArea::childUnplaced (AreaBase* child)
{
    iconOrder.erase (child);
}

void LeftMarginArea::childMoved (AreaBase* child)
{
    childUnplaced (child);
    childPlaced (child);
}

void LeftMarginArea::finishLayout()
{
    std::vector<MarginIconArea*> group;

    const auto spread = [&group]
    {
        if (group.empty())
            return;

        std::stable_sort (group.begin(), group.end(),
                          [] (const MarginIconArea* a, const MarginIconArea* b) { return a->getClickKind() > b->getClickKind(); });

        float x = group.front()->trackerKey (0) - iconGap - MarginIconArea::iconSize;

        for (auto* icon : group)
        {
            if (icon->getBounds().minX != x)
                icon->setLeftAndWidth (x, MarginIconArea::iconSize);
            x -= MarginIconArea::iconSize;
        }

        group.clear();
    };

    for (auto* area : iconOrder)
    {
        auto* icon = static_cast<MarginIconArea*> (area);

        if (! group.empty())
        {
            auto* previous = group.back();

            if (previous->trackerKey (0) != icon->trackerKey (0)
                || ! (icon->trackerKey (1) < previous->trackerKey (1) + MarginIconArea::iconSize))
                spread();
        }

        group.push_back (icon);
    }

    spread();
}

//==============================================================================
HeaderFooterRowArea::HeaderFooterRowArea (LayoutEngine& e, DocumentBuffer* b)
    : TextRowArea (e, b, 0, b != nullptr && b->size() > 0 && b->getElement (0)->getType() == K::glyphType ? b->size() : 0)
{
}

HeaderFooterRowArea::HeaderFooterRowArea (LayoutEngine& e, const HeaderFooterRowArea& other)
    : TextRowArea (e, other.getBufferKey(), 0, 0)
{
    for (auto& glyph : other.getChildren())
        appendChild (std::make_unique<GlyphArea> (e, other.getBufferKey(), glyph.getBufferElement()));
}

void HeaderFooterRowArea::prepareLayout()
{
    // Every copy shows the line's glyphs, whatever edits reached only some of the copies.
    auto* b = getBufferKey();

    if (showsRunOf (*this, b))
        return;

    auto& glyphs = getChildren();

    while (! glyphs.empty())
        glyphs.back().detach (false);

    for (int i = 0; b != nullptr && i < static_cast<int> (b->size()); ++i)
    {
        auto* element = b->getElement (i);

        if (element == nullptr || element->getType() != K::glyphType)
            break;

        appendChild (std::make_unique<GlyphArea> (engine, b, element));
    }

    refreshAll();
}

bool HeaderFooterRowArea::placeChild (ChildIterator child, float w, float h)
{
    if (! TextRowArea::placeChild (child, w, h))
        return false;

    // The line does not break: what does not fit runs on past the content's right edge.
    overflowStart = nullptr;
    auto* previous = dynamic_cast<GlyphArea*> (&*std::prev (child));
    const float x = previous != nullptr ? previous->getBounds().maxX + previous->getKerningGap()
                                        : std::prev (child)->getBounds().maxX;
    child->setBounds (x, bounds.minY, w, bounds.height());
    return false;
}

//==============================================================================
HeadersFootersArea::HeadersFootersArea (LayoutEngine& e, const juce::ValueTree& tree)
    : AreaContainerBase (e, tree), lineBuffer (headerFooterBufferOf (tree))
{
    firstPageOnly = tree.hasType (K::studentIDType);
    static const std::array<juce::Identifier, 1> initial { K::y };
    engine.applyElementProperties (*this, initial);

    appendChild (std::make_unique<HeaderFooterRowArea> (e, lineBuffer));
    renumber();
}

HeadersFootersArea::~HeadersFootersArea()
{
    for (auto& child : getChildren())
        forgetCopy (&child);
}

void HeadersFootersArea::elementPropertyChanged (const juce::Identifier& property)
{
    if (property == K::y)
        offset = PropertyValues::floatProperty (getElementTree(), K::y, 0.0f);
}

void HeadersFootersArea::forgetCopy (const AreaBase* copy)
{
    engine.getHeaderFooterPages().erase (copy);
}

PageArea* HeadersFootersArea::pageOf (const AreaBase* copy) const
{
    const auto& pages = engine.getHeaderFooterPages();
    auto it = pages.find (copy);

    if (it == pages.end() || parent == nullptr)
        return nullptr;

    // Only a page still shown on the desk counts: one that exists and is among the pages of
    // this line's parent (asked of the page itself: a copy per page, each walking the pages
    // for its own, made a document of many pages take minutes).
    auto* page = it->second;
    engine.countWalkedAreas (1);

    if (! engine.isLivePage (page) || ! page->is_linked() || page->getParent() != parent)
        return nullptr;

    return dynamic_cast<PageArea*> (page);
}

void HeadersFootersArea::detach (bool restart)
{
    for (auto& child : getChildren())
        forgetCopy (&child);

    // The line is gone from this view: what its copies were charged goes back to the file
    // once no other area of the line holds it.
    copiesCharge.reset();

    AreaContainerBase::detach (restart);
}

void HeadersFootersArea::noteCopiesForSave (std::uint64_t copies, std::uint64_t bytesEach)
{
    auto* view = engine.getView();

    if (auto* document = view != nullptr ? view->getLayoutDocument() : nullptr; document != nullptr && lineBuffer != nullptr)
        document->noteLineCopies (lineBuffer->getId(), copies, bytesEach);
}

void HeadersFootersArea::prepareLayout()
{
    auto& children = getChildren();
    auto& pages = engine.getHeaderFooterPages();

    if (parent == nullptr)
        return;

    const bool hasText = lineBuffer != nullptr && lineBuffer->size() > 0
                         && lineBuffer->getElement (0)->getType() == K::glyphType;

    // A line whose text was all gone gets its row back once it has text again.
    if (hasText && (children.empty() || children.front().isDetached()))
    {
        auto& added = insertChild (children.begin(), std::make_unique<HeaderFooterRowArea> (engine, lineBuffer));
        added.refreshAll();
    }

    auto* templateRow = children.empty() ? nullptr : dynamic_cast<HeaderFooterRowArea*> (&children.front());

    if (templateRow == nullptr)
    {
        noteCopiesForSave (0, 0);
        return;
    }
    auto next = children.begin();
    int number = 0;
    // The pages the line shows on, and whether the file's allowance stopped its copies.
    std::uint64_t pagesOfTheLine = 0;
    bool copiesRefused = false;

    const auto nextNonEmpty = [&] () -> AreaBase*
    {
        for (; next != children.end(); ++next)
            if (! next->asContainer()->getChildren().empty())
                return &*next++;
        return nullptr;
    };

    // The pages come first among the root's children, the margin strip and the lines after
    // them: the walk ends at the first child that is not a page, so that each of many lines
    // walks the pages only, not the lines.
    for (auto& c : parent->getChildren())
    {
        engine.countWalkedAreas (1);
        auto* page = dynamic_cast<PageArea*> (&c);

        if (page == nullptr)
            break;

        if (++number > 1 && firstPageOnly)
            break;

        if (! hasText)
            break;

        // The pages past a refusal show no line, but a save counts their copies all the same.
        ++pagesOfTheLine;
        if (copiesRefused)
            continue;

        auto* copy = nextNonEmpty();

        if (copy == nullptr)
        {
            // Each copy holds glyph areas of its own: a long line on thousands of pages would
            // take gigabytes from a file of a few kilobytes. Past what the file may take, the
            // pages left show no line.
            if (! chargeCopy (*templateRow))
            {
                copiesRefused = true;
                continue;
            }

            auto& added = appendChild (std::make_unique<HeaderFooterRowArea> (engine, *templateRow));
            added.refreshAll();
            copy = &added;
            next = children.end();
        }

        pages[copy] = page;
    }

    // Opened again, the file charges a copy for each of these pages but the first.
    noteCopiesForSave (pagesOfTheLine > 1 ? pagesOfTheLine - 1 : 0,
                       std::uint64_t (std::max (0, templateRow->getNumGlyphs())) * prim::costs::copiedGlyphMemory);

    // Surplus copies: their glyphs leave (the view may still hold them until the pass has
    // ended); the emptied copies go in their own next step.
    for (; next != children.end(); ++next)
    {
        forgetCopy (&*next);
        auto& glyphs = next->asContainer()->getChildren();

        while (! glyphs.empty())
            glyphs.back().detach (false);
    }
}

bool HeadersFootersArea::chargeCopy (const HeaderFooterRowArea& templateRow)
{
    // The copies beside the template row, this one included: one a page up to this one.
    const auto copies = std::uint64_t (getChildren().size());
    auto* view = engine.getView();
    auto* document = view != nullptr ? view->getLayoutDocument() : nullptr;

    if (document == nullptr || lineBuffer == nullptr)
        return true;

    // The pages of the document as its file was opened are the file's: their copies are
    // charged to it. A page a person added by editing is not: its copy is charged nothing and
    // never refused. Before the file's pages were all laid out, every page is the file's.
    if (document->isAsOpened())
        document->notePagesAsOpened (copies);

    const auto charged = document->wasLaidOutAsOpened() ? std::min (copies, document->getPagesAsOpened()) : copies;

    if (copiesCharge == nullptr)
    {
        copiesCharge = prim::KeptCharge::of (document->shareOpenContext(), lineBuffer->getId(),
                                            prim::OpenContext::Cost::elementMemory);

        if (copiesCharge == nullptr)
            return true;
    }

    const auto bytes = std::uint64_t (std::max (0, templateRow.getNumGlyphs())) * prim::costs::copiedGlyphMemory;
    return copiesCharge->raiseTo (charged, bytes, [] { return std::string ("the copies of a header or footer line on its pages"); });
}

bool HeadersFootersArea::placeChild (ChildIterator child, float, float h)
{
    const float height = std::isfinite (h) ? h : 0.0f;
    auto* page = pageOf (&*child);
    auto* content = contentOfPage (page);

    if (page == nullptr || content == nullptr || ! content->getBounds().isIndexable())
    {
        child->setBounds (0.0f, 0.0f, 0.0f, height);
        return false;
    }

    const auto& box = content->getBounds();
    child->setBounds (box.minX, page->getBounds().minY + offset, box.width(), height);
    return false;
}

//==============================================================================
bool LayoutEngine::moveMarginIcon (MarginIconArea& icon, float x, float y, juce::UndoManager* undoManager)
{
    if (root == nullptr || icon.getIdString().isEmpty() || ! std::isfinite (x) || ! std::isfinite (y))
        return false;

    AreaBase* current = marginIconEntry (icon.getId()).targetArea;
    y -= dropShift;

    // The nearest full-width area inside a page's content.
    const auto candidate = [] (AreaBase* area)
    {
        return std::isnan (area->size().first) && enclosingContent (area) != nullptr;
    };
    std::vector<AreaBase*> nearest;
    updateAreaIndex();
    areaIndex.query (boost::geometry::index::nearest (AreaPoint { x, y }, 1)
                         && boost::geometry::index::satisfies (candidate),
                     std::back_inserter (nearest));

    AreaBase* chosen = nullptr;

    if (! nearest.empty())
    {
        for (auto* a = nearest.front(); a != nullptr; a = a->previousInLayoutOrder())
            if (a->showsBufferElement())
            {
                chosen = a;
                break;
            }

        if (chosen != nullptr && chosen->previousElementArea() == nullptr)
            if (auto* block = chosen->firstBlockAncestor(); block != nullptr && block->showsBufferElement())
                chosen = block;
    }

    if (chosen == nullptr)
        chosen = firstElementArea();

    if (chosen == nullptr)
        return false;

    AreaBase* target = chosen->firstPart();
    const auto& id = icon.getIdString();

    // The two lists of icons and the offset change in the caller's transaction, so that
    // every move of one drag is one undoable step.
    if (target != current)
    {
        if (current != nullptr && ! current->isDetached())
        {
            auto tree = current->getElementTree();

            if (const auto* ids = tree.getProperty (K::marginIcons).getArray())
            {
                juce::Array<juce::var> kept;
                for (const auto& v : *ids)
                    if (v.toString() != id)
                        kept.add (v);

                if (kept.isEmpty())
                    tree.removeProperty (K::marginIcons, undoManager);
                else if (kept.size() != ids->size())
                    tree.setProperty (K::marginIcons, kept, undoManager);
            }
        }

        auto tree = target->getElementTree();
        juce::Array<juce::var> ids;

        if (const auto* existing = tree.getProperty (K::marginIcons).getArray())
            ids = *existing;

        if (! ids.contains (id))
        {
            ids.add (id);
            tree.setProperty (K::marginIcons, ids, undoManager);
        }
    }

    // The offset below the target's top, along the flow of the pages.
    float offset = y;

    if (auto* content = enclosingContent (chosen); content != nullptr && content->getBounds().isIndexable())
        offset = std::clamp (y, content->getBounds().minY, content->getBounds().maxY);

    offset -= chosen->getBounds().minY;

    if (target != chosen && DocumentArea::layoutModeOf (chosen) != 0)
    {
        auto* targetPage = pageHolding (target);
        auto* chosenPage = pageHolding (chosen);

        if (targetPage == chosenPage)
        {
            offset += chosen->getBounds().minY - target->getBounds().minY;
        }
        else if (contentOfPage (targetPage) != nullptr && contentOfPage (chosenPage) != nullptr)
        {
            offset += contentOfPage (targetPage)->getBounds().maxY - target->getBounds().minY;

            for (auto* p = nextPage (targetPage); p != nullptr && p != chosenPage; p = nextPage (p))
                if (auto* c = contentOfPage (p))
                    offset += c->getBounds().height();

            offset += chosen->getBounds().minY - contentOfPage (chosenPage)->getBounds().minY;
        }
    }

    if (! std::isfinite (offset) || std::abs (offset) <= snapDistance)
        offset = 0.0f;

    Element::setYAdjustment (icon.getElementTree(), offset, undoManager);
    return true;
}
