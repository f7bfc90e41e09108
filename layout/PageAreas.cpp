/*
 * Builds the desk with its pages and gives each a place and a size. The root holds the pages, then
 * the left margin area, then the header and footer lines; a page holds one content area, and the
 * content area holds the blocks made from the document buffer. Boxes are set from the outside in
 * by the placeChild methods, while sizes travel back through the childPlaced, childMoved and
 * childUnplaced calls, which keep trackers of the lowest bottoms. The layout mode kept in the root
 * decides the rest: in mode 0 a page grows with its content, in modes 1 and 2 it has a fixed size
 * and blocks that don't fit are turned away.
 */
#include "layout/PageAreas.h"

#include "document/ElementTrees.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/NotationAreas.h"
#include "layout/LayoutEngine.h"
#include "layout/MarginAreas.h"
#include "layout/PropertyValues.h"

#include <cmath>

namespace K = DocumentKeys;

namespace
{

// The longest page length or gap read, in layout units (1000 inches): the framework's
// renderer works in fixed point and writes outside the picture it draws into for shapes
// millions of units long.
constexpr float maxStoredLength = 100000.0f;

// A stored length in layout units; a missing, non-finite, negative or overlong value takes
// the default.
float lengthProperty (const juce::ValueTree& tree, const juce::Identifier& key, double fallback, int unit)
{
    auto value = static_cast<double> (PropertyValues::floatProperty (tree, key, static_cast<float> (fallback)));

    // The default is given in the same unit as the stored value, so both go through the conversion
    // below.
    if (! std::isfinite (value) || value < 0.0)
        value = fallback;

    const float converted = toLayoutUnits (value, unit);
    // The limit is tested after the conversion because the unit decides how long a stored number
    // really is.
    return std::isfinite (converted) && converted <= maxStoredLength ? converted : toLayoutUnits (fallback, unit);
}

using PropertyValues::colourProperty;
using PropertyValues::intProperty;


// Gives null when the property is unset or holds another kind of object; the content area then
// stays without children.
DocumentBuffer* bufferOf (const juce::ValueTree& documentTree)
{
    return dynamic_cast<DocumentBuffer*> (documentTree.getProperty (K::buffer).getDynamicObject());
}
} // namespace

//==============================================================================
DocumentArea::DocumentArea (LayoutEngine& e, const juce::ValueTree& documentTree) : AreaContainerBase (e, documentTree)
{
    // The unit key alone reads both gaps, so the width and height keys needn't be listed.
    for (const auto& p : { K::layout, K::backgroundColor, K::docWHUnit })
        elementPropertyChanged (p);

    const auto pageTree = documentTree.getChildWithName (K::pageType);
    // The order of these appends matters: updateSize looks for pages before the left margin area,
    // and headerFooterAt counts the lines after it.
    appendChild (std::make_unique<PageArea> (e, pageTree, bufferOf (documentTree)));
    leftMarginArea = &appendChild (std::make_unique<LeftMarginArea> (e, documentTree.getChildWithName (K::leftMarginType)));

    for (const auto& line : pageTree)
        appendChild (std::make_unique<HeadersFootersArea> (e, line));

    renumber();
    setBounds (0.0f, 0.0f, 0.0f, 0.0f);
}

void DocumentArea::elementPropertyChanged (const juce::Identifier& property)
{
    const auto tree = getElementTree();

    if (property == K::layout)
    {
        layoutMode = intProperty (tree, K::layout, 1);
        // A missing value gives mode 1, but a stored one out of range, such as 3, gives mode 0.
        if (layoutMode < 0 || layoutMode > 2)
            layoutMode = 0;
    }
    else if (property == K::backgroundColor)
    {
        backgroundColour = colourProperty (tree, K::backgroundColor, 0xffebfafa);
    }
    else if (property == K::docWidth || property == K::docHeight || property == K::docWHUnit)
    {
        // A change of any of the three keys reads both gaps again, since the unit scales both.
        const int unit = intProperty (tree, K::docWHUnit, 0);
        gapX = lengthProperty (tree, K::docWidth, 0.125, unit);
        gapY = lengthProperty (tree, K::docHeight, 0.125, unit);
    }
}

int DocumentArea::layoutModeOf (const AreaBase* area)
{
    // Only the root can be the document area.
    const AreaBase* top = area;
    while (top != nullptr && top->getParent() != nullptr)
        top = top->getParent();

    if (auto* d = dynamic_cast<const DocumentArea*> (top))
        return d->layoutMode;
    // An area not yet hung into a document, such as a page under construction, is treated as being
    // in mode 1.
    return 1;
}

bool DocumentArea::acceptsChild (const AreaBase* child) const
{
    return dynamic_cast<const PageArea*> (child) != nullptr || dynamic_cast<const LeftMarginArea*> (child) != nullptr
           || dynamic_cast<const HeadersFootersArea*> (child) != nullptr;
}

std::unique_ptr<AreaBase> DocumentArea::createAreaForChildElement (const juce::ValueTree& child)
{
    // A line added to the page set-up: the student's name line or any other header or footer.
    if (child.hasType (K::studentIDType) || child.hasType (K::headerFooterType))
        return std::make_unique<HeadersFootersArea> (engine, child);
    return {};
}

// Counts from the area after the left margin area: with two lines, index 1 gives the second and
// index 2 gives null, as does a negative index.
AreaBase* DocumentArea::headerFooterAt (int index)
{
    if (leftMarginArea == nullptr || index < 0)
        return nullptr;

    auto it = std::next (iteratorTo (*leftMarginArea));

    for (; it != getChildren().end() && index > 0; ++it, --index)
    {
    }

    return it != getChildren().end() ? &*it : nullptr;
}

bool DocumentArea::placeChild (ChildIterator child, float w, float h)
{
    if (&*child == leftMarginArea)
    {
        // The strip left of the first page's content.
        const auto* first = dynamic_cast<const PageArea*> (&getChildren().front());

        // The strip is measured from the first page, so it stays an empty box until that page has
        // one.
        if (first == nullptr || ! first->getBounds().isIndexable())
        {
            child->setBounds (0.0f, 0.0f, 0.0f, 0.0f);
            return false;
        }

        const auto& page = first->getBounds();
        const float top = page.minY + first->getTopMargin();
        // The maximum keeps the strip from turning upside down when the two margins together are
        // higher than the page.
        child->setBox ({ page.minX, top, page.minX + first->getLeftMargin(), std::max (top, page.maxY - first->getBottomMargin()) });
        return false;
    }

    if (dynamic_cast<PageArea*> (&*child) == nullptr)
    {
        // Header and footer lines take no room on the desk; they get an empty box so that they
        // still count as placed.
        child->setBounds (0.0f, 0.0f, 0.0f, 0.0f);
        return false;
    }

    const bool first = child == getChildren().begin();
    const AreaBox* previous = first ? nullptr : &std::prev (child)->getBounds();
    float x = gapX, y = gapY;

    if (previous != nullptr && previous->isIndexable())
    {
        // Mode 1 stacks pages downwards: with gaps of 10 and a first page 1100 high, that page
        // spans 10 to 1110 and the next starts at 1120. Mode 2 does the same to the right. In mode
        // 0 a page starts at the two gaps whatever precedes it.
        if (layoutMode == 1)
            y = previous->maxY + gapY;
        else if (layoutMode == 2)
            x = previous->maxX + gapX;
    }

    child->setBounds (x, y, w, h);
    return false;
}

void DocumentArea::trackPageBottom (AreaBase& child)
{
    if (dynamic_cast<const PageArea*> (&child) == nullptr)
        return;

    // Slot 1 marks a page whose bottom is in the tracker (stored in slot 0).
    const bool tracked = child.trackerKey (1) != 0.0f;
    // A page counts only while it has a box and is linked in this root. The same test serves
    // placing, moving and unplacing, so a page enters the tracker once, is updated while it stays,
    // and is removed once.
    const bool placedBox = child.getBounds().isIndexable() && child.getParent() == this && child.is_linked();

    if (tracked && placedBox)
        pageBottoms.update (child.trackerKey (0), child.getBounds().maxY);
    else if (tracked)
    {
        pageBottoms.remove (child.trackerKey (0));
        child.trackerKey (1) = 0.0f;
    }
    else if (placedBox)
    {
        pageBottoms.insert (child.trackerKey (0), child.getBounds().maxY);
        child.trackerKey (1) = 1.0f;
    }
}

void DocumentArea::childPlaced (AreaBase* child)
{
    trackPageBottom (*child);
    updateSize();
}

void DocumentArea::childUnplaced (AreaBase* child)
{
    trackPageBottom (*child);
    updateSize();
}

void DocumentArea::childMoved (AreaBase* child)
{
    trackPageBottom (*child);
    updateSize();
}

void DocumentArea::updateSize()
{
    // The last page with a box: the pages run up to the left margin area, and only the newest
    // ones can still be without one.
    const PageArea* last = nullptr;
    auto& children = getChildren();
    // An iterator can be taken only from an area linked in this list, so without a linked left
    // margin area the search starts at the end of the list.
    auto end = leftMarginArea != nullptr && leftMarginArea->getParent() == this && leftMarginArea->is_linked()
                   ? iteratorTo (*leftMarginArea)
                   : children.end();

    for (auto it = end; it != children.begin();)
    {
        --it;
        if (auto* p = dynamic_cast<const PageArea*> (&*it); p != nullptr && p->getBounds().isIndexable())
        {
            last = p;
            break;
        }
    }

    float width = 0.0f, height = 0.0f;

    if (last != nullptr)
    {
        // Side by side the desk is as wide as the last page reaches and as high as the highest.
        width = last->getBounds().maxX + gapX;
        // The last page needn't be the lowest: side by side with bottoms at 1110 and 910, the desk
        // must still reach 1110 plus the gap. Without a placed page both measures stay 0.
        height = std::max (last->getBounds().maxY, pageBottoms.current()) + gapY;
    }

    // Setting the size only on a real difference keeps a placement that changes nothing from
    // touching the root's box.
    if (layoutDiffers (width, bounds.width()) || layoutDiffers (height, bounds.height()))
        setSize (width, height);
}

void DocumentArea::paint (juce::Graphics& g)
{
    g.setColour (backgroundColour);
    // Only the gaps are painted, not the ground beneath the pages: first the strips along the top
    // and left edges, then one below and one to the right of each placed page. Each strip reaches
    // half a unit over its edges so that no seam shows between neighbours.
    g.fillRect (-0.5f, -0.5f, bounds.width() + 1.0f, gapY + 1.0f);
    g.fillRect (-0.5f, -0.5f, gapX + 1.0f, bounds.height() + 1.0f);

    for (auto& c : getChildren())
    {
        if (dynamic_cast<const PageArea*> (&c) == nullptr || ! c.getBounds().isIndexable())
            continue;

        const auto& b = c.getBounds();
        g.fillRect (b.minX - 0.5f, b.maxY - 0.5f, b.width() + gapX + 1.0f, gapY + 1.0f);
        g.fillRect (b.maxX - 0.5f, b.minY - 0.5f, gapX + 1.0f, b.height() + gapY + 1.0f);
    }
}

//==============================================================================
PageArea::PageArea (LayoutEngine& e, const juce::ValueTree& pageTree, DocumentBuffer* b)
    : AreaContainerBase (e, pageTree), documentBuffer (b)
{
    readAll();
    appendChild (std::make_unique<PageContentArea> (e, pageTree, b));
    // Both constructors report the page to the engine, matching the report in the destructor.
    engine.pageMade (this);
}

// Copies the measures already read instead of reading the tree again. It makes no content area;
// acceptsChild leaves room for one.
PageArea::PageArea (ContinuationTag, const PageArea& o)
    : AreaContainerBase (ContinuationOf { o }), pageWidth (o.pageWidth), pageHeight (o.pageHeight),
      leftMargin (o.leftMargin), rightMargin (o.rightMargin), topMargin (o.topMargin), bottomMargin (o.bottomMargin),
      colour (o.colour), borderColour (o.borderColour), documentBuffer (o.documentBuffer)
{
    engine.pageMade (this);
}

PageArea::~PageArea()
{
    engine.pageDestroyed (this);
}

void PageArea::readAll()
{
    const auto tree = getElementTree();
    // Page size and margins have separate units, so one may be stored in a different unit from the
    // other.
    const int pageUnit = intProperty (tree, K::pageWHUnit, 0);
    const int marginUnit = intProperty (tree, K::pageMarginWHUnit, 0);
    pageWidth = lengthProperty (tree, K::pageWidth, 8.5, pageUnit);
    pageHeight = lengthProperty (tree, K::pageHeight, 11.0, pageUnit);
    leftMargin = lengthProperty (tree, K::leftMarginWidth, 1.0, marginUnit);
    rightMargin = lengthProperty (tree, K::rightMarginWidth, 1.0, marginUnit);
    topMargin = lengthProperty (tree, K::topMarginHeight, 1.0, marginUnit);
    bottomMargin = lengthProperty (tree, K::bottomMarginHeight, 1.0, marginUnit);
    colour = colourProperty (tree, K::color, 0xffffffff);
    borderColour = colourProperty (tree, K::borderColor, 0xff000000);
}

// Reads everything whatever the key, because a unit key alters several lengths at once.
void PageArea::elementPropertyChanged (const juce::Identifier&) { readAll(); }

std::pair<AreaContainerBase*, AreaBase*> PageArea::locateChild (const juce::ValueTree& child, int index)
{
    // Header and footer lines live in the root; every page hears of them, the first answers.
    if (! (child.hasType (K::studentIDType) || child.hasType (K::headerFooterType)) || ! isFirstChild())
        return {};

    auto* root = dynamic_cast<DocumentArea*> (parent.get());

    if (root == nullptr)
        return {};

    // The second value is the line now at that index, or null when the index lies past the last
    // line.
    return { root, root->headerFooterAt (index) };
}

bool PageArea::acceptsChild (const AreaBase* child) const
{
    // Refuses a second content area, as a page holds exactly one at most.
    return dynamic_cast<const PageContentArea*> (child) != nullptr && getChildren().empty();
}

AreaBase::Size PageArea::size()
{
    if (DocumentArea::layoutModeOf (this) != 0)
        return { pageWidth, pageHeight };

    // The content bottom is a position on the desk: the page's own height counts from its top.
    const float top = bounds.isIndexable() ? bounds.minY : 0.0f;
    // With the page top at 10, a content bottom of 510 and a bottom margin of 100, the height is
    // 500 + 100 = 600. The top margin is already within the 500; a page without content is as high
    // as its two margins.
    const float content = contentBottom > top ? contentBottom - top : topMargin;
    return { pageWidth, std::max (content, topMargin) + bottomMargin };
}

bool PageArea::placeChild (ChildIterator child, float, float h)
{
    if (child != getChildren().begin())
        return true;

    const float left = bounds.minX + leftMargin;
    const float right = std::max (left, bounds.maxX - rightMargin);
    const float top = bounds.minY + topMargin;
    // A height of NaN means the content fills the page down to the bottom margin: a page from 10
    // to 1110 with margins of 100 gives 110 to 1010. In mode 0 the content brings its own height
    // instead.
    const float bottom = std::isnan (h) ? std::max (top, bounds.maxY - bottomMargin) : top + h;
    child->setBox ({ left, top, right, bottom });
    return false;
}

void PageArea::setContentBottom (float v)
{
    if (! layoutDiffers (v, contentBottom))
        return;

    // The value is kept in every mode, but it moves the page's bottom edge only in mode 0 and once
    // the page has a box; otherwise size() picks it up later.
    contentBottom = v;

    if (DocumentArea::layoutModeOf (this) == 0 && bounds.isIndexable())
        setBottom (v + bottomMargin);
}

std::unique_ptr<AreaContainerBase> PageArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new PageArea (ContinuationTag {}, *this));
}

void PageArea::paint (juce::Graphics& g)
{
    if (! bounds.isIndexable())
        return;

    const juce::Rectangle<float> r { bounds.minX, bounds.minY, bounds.width(), bounds.height() };
    g.setColour (colour);
    g.fillRect (r);
    g.setColour (borderColour);
    g.drawRect (r, 1.0f);
}

//==============================================================================
PageContentArea::PageContentArea (LayoutEngine& e, const juce::ValueTree& pageTree, DocumentBuffer* b)
    : AreaContainerBase (e, pageTree), documentBuffer (b)
{
    if (b == nullptr)
        return;

    // The whole buffer goes into the first page's content area; continuations start without
    // children.
    for (auto& area : AreaFactory::forPageRange (e, b, 0, b->size()))
        appendChild (std::move (area));
}

PageContentArea::PageContentArea (ContinuationTag, const PageContentArea& o)
    : AreaContainerBase (ContinuationOf { o }), documentBuffer (o.documentBuffer)
{
}

std::unique_ptr<AreaBase> PageContentArea::createAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* element)
{
    return AreaFactory::forPageElement (engine, b, element);
}

std::unique_ptr<AreaContainerBase> PageContentArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new PageContentArea (ContinuationTag {}, *this));
}

bool PageContentArea::acceptsChild (const AreaBase* child) const
{
    return AreaFactory::pageContentAccepts (child, documentBuffer);
}

bool PageContentArea::isEmpty() const
{
    // The first content area of the first page is not empty even without children, so a blank
    // document keeps a page.
    return getChildren().empty() && ! (isFirstChild() && parent != nullptr && parent->isFirstChild());
}

AreaBase::Size PageContentArea::size()
{
    if (DocumentArea::layoutModeOf (this) == 0)
        return { AreaBox::nan, contentHeight };
    // NaN leaves the measure to PageArea::placeChild, which fills the space between the margins.
    return { AreaBox::nan, AreaBox::nan };
}

float PageContentArea::lineBottomLimit() const
{
    // NaN stands for no limit, since in mode 0 the page grows instead of breaking.
    return DocumentArea::layoutModeOf (this) == 0 ? AreaBox::nan : bounds.maxY;
}

// Returns true, without setting a box, when the child must not stand on this page, and false once
// it has its box.
bool PageContentArea::placeChild (ChildIterator child, float w, float h)
{
    const bool first = child == getChildren().begin();
    // The first child is taken however tall it is; otherwise a block higher than a page would be
    // turned away by each page in turn.
    const bool alwaysFits = DocumentArea::layoutModeOf (this) == 0 || first;

    // Nothing may follow a page break on the same page. In mode 0 the break has no such effect.
    if (! alwaysFits && dynamic_cast<const PageBreakArea*> (&*std::prev (child)) != nullptr)
        return true;

    if (std::isnan (h))
        h = 0.0f;

    // A text box right after a score starts beside it.
    const bool besideScore = ! first && dynamic_cast<const Veltrana2TextBoxArea*> (&*child) != nullptr
                             && dynamic_cast<const Veltrana2NotationArea*> (&*std::prev (child)) != nullptr;
    const bool fullWidth = std::isnan (w) && ! besideScore;
    float y0 = bounds.minY;

    // Finds the height above which the child may not start. A full-width child starts below its
    // direct predecessor; a narrower one looks back for the nearest full-width block. With a
    // full-width block ending at 300 and then a narrow one, a second narrow child gets 300 and can
    // stand beside the first.
    for (auto it = child; it != getChildren().begin();)
    {
        --it;
        if (fullWidth || std::isnan (it->size().first))
        {
            if (it->getBounds().isIndexable())
                y0 = it->getBounds().maxY;
            break;
        }
    }

    if (! alwaysFits && bounds.maxY < y0 + h)
        return true;

    // A child without a width of its own searches with a width of 200 and then takes the whole
    // slot found.
    const float searchWidth = std::isnan (w) ? 200.0f : w;
    const auto slot = engine.findFreeSpan ({ bounds.minX, y0, bounds.maxX, y0 + h }, searchWidth, h);

    // Tested again because the slot found may lie lower than the start asked for.
    if (! alwaysFits && bounds.maxY < slot.maxY)
        return true;

    AreaBox box { slot.minX, slot.minY, std::isnan (w) ? slot.maxX : slot.minX + w, slot.maxY };

    if (auto* line = dynamic_cast<const TextRowsArea*> (&*child); line != nullptr && ! first)
    {
        bool allEmpty = true;
        for (auto& row : line->getChildren())
        {
            const auto& glyphs = row.asContainer()->getChildren();
            if (! (glyphs.empty() || (glyphs.size() == 1 && glyphs.front().isEndOfText())))
                allEmpty = false;
        }
        // Rows that hold nothing, or just the end-of-text mark, take no height unless they come
        // first. This follows the fit tests, so such a line can still be turned away for its full
        // height.
        if (allEmpty)
            box.maxY = box.minY;
    }

    child->setBox (box);
    return false;
}

void PageContentArea::childPlaced (AreaBase* child)
{
    // The key stored in the child finds its entry again when it moves or leaves, so each insert
    // needs its matching remove.
    childBottoms.insert (child->trackerKey (0), child->getBounds().maxY);
    updateContentHeight();
}

void PageContentArea::childUnplaced (AreaBase* child)
{
    childBottoms.remove (child->trackerKey (0));
    updateContentHeight();
}

void PageContentArea::childMoved (AreaBase* child)
{
    childBottoms.update (child->trackerKey (0), child->getBounds().maxY);
    updateContentHeight();
}

void PageContentArea::updateContentHeight()
{
    // The tracker is refreshed before its result is read, as the callers have just changed it.
    childBottoms.refresh();
    const float largest = childBottoms.getResult();

    if (largest == maxChildBottom)
        return;

    maxChildBottom = largest;

    if (DocumentArea::layoutModeOf (this) == 0 && bounds.isIndexable())
    {
        // Bottoms are desk positions, so the content's top is taken off: a lowest bottom of 510
        // and a top of 110 give 400. The floor of 0 covers a result above the top. size() hands
        // the stored height on to the page.
        contentHeight = std::max (0.0f, maxChildBottom - bounds.minY);
        setHeight (contentHeight);
    }
}
