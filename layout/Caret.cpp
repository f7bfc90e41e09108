/*
 * Keeps the caret and the selection of a laid-out document and performs the edits made at them. A
 * caret place is an area plus one of its edges; positionArea turns that pair into the area before
 * which text goes in, and selections and insertions work from that. Moves, clicks and edits first
 * change the pair, and Cursor::update then normalises it, sizes the caret bar and tells the view.
 * A selection is an anchor and an end, in either order, read as a half-open range whose later area
 * is left out. Edits go through the document's undo manager, and lineEndMode carries the caret's
 * wanted side of a line end from an edit or move to the next update.
 */
#include "layout/ApplicationClipboard.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/DocumentView.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"

#include "document/Document.h"
#include "document/DocumentBufferActions.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "primitives/TextRewrite.h"

#include <boost/geometry/index/predicates.hpp>

#include <cmath>
#include <limits>

namespace bgi = boost::geometry::index;

namespace
{
// Whether the point, widened by 0.51 times the document's page gaps, touches the box of
// the area's page. An area on no page (a header or footer copy, which only repeats the
// page set-up's line) takes no clicks.
bool caretIsNearPage (const AreaBase& area, float x, float y)
{
    // The area may itself be the page, so it is tried before the areas around it.
    auto* page = dynamic_cast<const PageArea*> (&area);
    if (page == nullptr)
        page = enclosingArea<PageArea> (&area);
    if (page == nullptr)
        return false;

    // These gaps hold when the page lies in no DocumentArea.
    float gapX = 12.5f, gapY = 12.5f;
    if (auto* desk = enclosingArea<DocumentArea> (page))
    {
        gapX = desk->getGapX();
        gapY = desk->getGapY();
    }

    const auto& b = page->getBounds();
    // A little over half a gap: with a gap of 12.5 each page reaches 6.375 outwards, so two pages
    // one gap apart both cover the middle and a click between them still finds a page.
    const float dx = 0.51f * gapX, dy = 0.51f * gapY;
    return x + dx >= b.minX && x - dx <= b.maxX && y + dy >= b.minY && y - dy <= b.maxY;
}

// The innermost block with text of its own (a text box, a multiple choice, its question or
// an answer) whose box holds the point; null when none does.
template <typename Index>
const AreaBase* textBlockAt (const Index& index, float x, float y)
{
    const auto ownsText = [] (const AreaBase* a)
    {
        return dynamic_cast<const Veltrana2TextBoxArea*> (a) != nullptr || dynamic_cast<const Veltrana2MultipleChoiceArea*> (a) != nullptr
               || dynamic_cast<const Veltrana2MCAnswerArea*> (a) != nullptr;
    };
    // The point is a box of no size, so the index can be asked which boxes it touches.
    AreaBox point;
    point.minX = point.maxX = x;
    point.minY = point.maxY = y;
    std::vector<AreaBase*> found;
    index.query (bgi::intersects (point) && bgi::satisfies (ownsText), std::back_inserter (found));
    const AreaBase* innermost = nullptr;
    // The index returns its hits in no useful order. A nested block replaces the one around it
    // whichever comes first; of two overlapping blocks where neither holds the other, the first
    // found stays.
    for (const auto* a : found)
        if (innermost == nullptr || a->hasAncestor (innermost))
            innermost = a;
    return innermost;
}

// The squared distance from the point to the box, 0 inside it. For a box of x 10 to 20 and y 0 to
// 10, the point (23, 14) gives dx 3 and dy 4, so 25. The result is just compared with others of
// its kind, so no root is taken.
float boxDistance (const AreaBox& b, float x, float y)
{
    const float dx = x < b.minX ? b.minX - x : (x > b.maxX ? x - b.maxX : 0.0f);
    const float dy = y < b.minY ? b.minY - y : (y > b.maxY ? y - b.maxY : 0.0f);
    return dx * dx + dy * dy;
}
} // namespace

//==============================================================================
// Walks the element areas below (or above) the caret's row and keeps the edge nearest the
// remembered x in the first row met.
class VerticalCaretSearch
{
public:
    // Reads the caret's remembered x and the bottom (or top) of its area at once, so it must be
    // built before the walk moves the caret and while the caret has an area.
    VerticalCaretSearch (Cursor& c, bool downwards)
        : caret (c), down (downwards), x (c.rememberedX),
          limit (down ? c.area->getBounds().maxY : c.area->getBounds().minY)
    {
    }

    // True when the search is finished (the caret then stands at the best edge).
    bool lookAt (AreaBase* a)
    {
        if (a == nullptr || a->isEndOfText())
        {
            // With no candidate yet, an end of text does not stop the search; after one, it ends
            // the row being measured.
            if (std::isnan (best))
                return false;
            return finish();
        }

        // The callers look at the current area and its neighbour, so the neighbour comes round
        // again as the current area. Measured twice it would tie with itself below and end the
        // search too early.
        if (a == last)
            return false;
        last = a;

        const auto& b = a->getBounds();
        // Until a first candidate is found, areas that do not lie wholly beyond the starting area
        // are passed over; this skips the rest of the caret's own row.
        if (std::isnan (best) && ! (down ? b.minY >= limit : b.maxY <= limit))
            return false;

        // The first candidate's parent is the row. An area with another parent means the row is
        // over, and the best edge so far wins.
        if (row == nullptr)
            row = a->getParent();
        else if (a->getParent() != row)
            return finish();

        // Along a row the distance to x falls and then rises, so the first area that is no better
        // ends the search. With x 50 and areas 30-40, 40-48 and 48-60, the best is 10, then 2 at
        // the second's trailing edge; the third's leading edge is also 2, so the second's is kept.
        // While best is NaN the comparisons are false, so the first area is taken.
        const float dl = std::abs (b.minX - x), dr = std::abs (b.maxX - x);
        if (dr < dl)
        {
            if (best <= dr)
                return finish();
            best = dr;
            bestArea = a;
            bestEdge = Cursor::Edge::trailing;
        }
        else
        {
            if (best <= dl)
                return finish();
            best = dl;
            bestArea = a;
            bestEdge = Cursor::Edge::leading;
        }
        return false;
    }

private:
    bool finish()
    {
        // Replaces whatever place the walk had reached. When the search does not finish, the caret
        // stays where the walk ran out, at the first or last element.
        caret.area = bestArea;
        caret.edge = bestEdge;
        return true;
    }

    Cursor& caret;
    bool down;
    float x, limit;
    float best = std::numeric_limits<float>::quiet_NaN();
    AreaBase* bestArea = nullptr;
    Cursor::Edge bestEdge = Cursor::Edge::leading;
    AreaBase* last = nullptr;
    const AreaContainerBase* row = nullptr;
};

//==============================================================================
Cursor::Cursor (DocumentView& v) : view (v)
{
    // Opaque because paint fills the whole component. Mouse clicks pass through to what lies under
    // the caret.
    setOpaque (true);
    setVisible (false);
    setInterceptsMouseClicks (false, false);
}

void Cursor::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

// Each tick flips the visibility, which is the blinking.
void Cursor::timerCallback() { setVisible (! isVisible()); }

void Cursor::stopBlinking()
{
    // Edits call this too: the caret stays hidden until the next update, which shows it at its new
    // place and starts a fresh blink.
    stopTimer();
    setVisible (false);
}

void Cursor::placeAtAreaStart (AreaBase* newArea)
{
    // Also drops a lineEndMode left by an earlier edit, so the next update treats this place
    // plainly.
    area = newArea;
    lineEndMode = 0;
    edge = Edge::leading;
}

void Cursor::placeAtNearestEdge (float x)
{
    if (area == nullptr)
        return;
    const auto& b = area->getBounds();
    // A tie goes to the leading edge: for an area from 10 to 20, x 15 is 5 from both and gives
    // leading.
    edge = std::abs (b.minX - x) <= std::abs (b.maxX - x) ? Edge::leading : Edge::trailing;
}

void Cursor::reset() noexcept
{
    // With no area, the next update puts the caret at the first element of the layout.
    area = nullptr;
    scoreFocus = nullptr;
}

void Cursor::forgetArea (const AreaBase* gone) noexcept
{
    // The caret does not own these areas, so it has to be told before one goes away. The pointer
    // is compared and not followed.
    if (area == gone)
        area = nullptr;
    if (scoreFocus == gone)
        scoreFocus = nullptr;
}

AreaBase* Cursor::positionArea() const
{
    if (area == nullptr)
        return nullptr;
    // The trailing edge of "a" and the leading edge of "b" in "ab" are the same place, and both
    // give b here. The result is null at the trailing edge of an area that has no next one.
    return edge == Edge::leading ? area : area->nextElementArea();
}

bool Cursor::isWordBoundary (const AreaBase* a, const AreaBase* b)
{
    // The arguments are in document order, and swapping them changes the answer. A missing
    // neighbour, something other than a glyph, or a change of element type counts as a boundary.
    if (a == nullptr || b == nullptr)
        return true;
    auto* ga = dynamic_cast<const GlyphArea*> (a);
    auto* gb = dynamic_cast<const GlyphArea*> (b);
    if (ga == nullptr || gb == nullptr)
        return true;
    if (a->getElementTree().getType() != b->getElementTree().getType())
        return true;
    // A boundary lies where a space or control character meets a visible one, so moves by word
    // stop at word starts: in "ab cd" between the space and "c", not between "b" and the space.
    return ga->getCharacter() <= 32 && gb->getCharacter() > 32;
}

void Cursor::update (bool rememberX)
{
    // While editing is locked the caret stands on a whole block rather than inside it.
    if (area != nullptr && view.isEditingLocked())
        if (auto* block = area->firstBlockAncestor(); block != nullptr && block != area && block->showsBufferElement())
        {
            area = block;
            lineEndMode = 0;
        }

    // A caret that has lost its area starts again at the first element; a layout without elements
    // hides it.
    if (area == nullptr)
    {
        area = view.layoutEngine.firstElementArea();
        edge = Edge::leading;
    }

    if (area == nullptr)
    {
        stopBlinking();
        lineEndMode = 0;
        view.updateActiveElement();
        return;
    }

    // The place behind a line end can be shown on two rows. Mode 1 shows it at the start of the
    // following row when the next area has another parent, mode 0 before the line end on its own
    // row, and mode 2 leaves area and edge as they are.
    if (lineEndMode != 2 && edge == Edge::trailing && area->endsLine())
    {
        if (lineEndMode == 1)
            if (auto* next = area->nextElementArea(); next != nullptr && next->getParent() != area->getParent())
                area = next;
        edge = Edge::leading;
    }

    // (Alone in its buffer the end of the text has no element before it; the walk back would
    // pass every row and line the erasing of the whole text emptied and the pass has not yet
    // removed, at each progress of that pass.)
    if (area->isEndOfText() && area->getBuffer() != nullptr && area->getBuffer()->size() > 1)
        if (auto* previous = area->previousElementArea(); previous != nullptr && previous->isBlock())
        {
            // At the end of the text behind a block, the caret is drawn at the block's far side,
            // in its block form.
            area = previous;
            edge = Edge::trailing;
        }

    const auto& b = area->getBounds();
    // An area without usable bounds keeps the caret's old rectangle and remembered x.
    if (b.isIndexable())
    {
        const int rx = juce::roundToInt (b.minX * view.scaleX), ry = juce::roundToInt (b.minY * view.scaleY);
        const int rw = juce::roundToInt (b.width() * view.scaleX), rh = juce::roundToInt (b.height() * view.scaleY);
        int x = 0, width = 2;
        if (area->isBlock())
        {
            // Beside a block the bar is 4 pixels wide and stands 8 away on either side: for a
            // block from 100 to 300 it covers 88 to 92 or 308 to 312. In text it is 2 pixels wide,
            // centred on the edge.
            width = 4;
            x = edge == Edge::leading ? rx - 12 : rx + rw + 8;
        }
        else
        {
            x = edge == Edge::leading ? rx - 1 : rx + rw - 1;
        }
        int y = ry, height = rh;
        // An area of no height still gets a visible bar, 2 pixels high around its top.
        if (height == 0)
        {
            y -= 1;
            height = 2;
        }
        setBounds (x, y, width, height);

        // Vertical moves pass false, so the column survives short rows: going down through a
        // narrow row and on to a wide one returns to the old x. The value is in layout units, as
        // VerticalCaretSearch compares it with bounds.
        if (rememberX)
            rememberedX = edge == Edge::leading ? b.minX : b.maxX;
    }

    // The focus on a score lasts while the caret stands on that area or on one around it.
    if (scoreFocus != nullptr && scoreFocus != area && ! scoreFocus->hasAncestor (area))
        scoreFocus = nullptr;

    if (! view.isEditingLocked())
    {
        // A caret already showing keeps its timer. One in the dark half of its blink shows at once
        // and begins a full period, so it stays in sight while it moves.
        if (! isVisible() && scoreFocus == nullptr)
        {
            setVisible (true);
            startTimer (500);
        }
    }
    else
    {
        stopBlinking();
    }

    // A mode serves one update; the next move or edit sets its own.
    lineEndMode = 0;
    view.updateActiveElement();
}

bool Cursor::startMove (bool extend)
{
    if (area == nullptr)
        return false;

    // This runs before the caret moves, so an extending move that finds no anchor sets it at the
    // old place. A plain move drops the selection.
    if (! extend)
        view.selection.clear();
    else if (view.selection.getAnchor() == nullptr)
        view.selection.startAt (*this);
    return true;
}

void Cursor::moveForward (bool vertical, bool extend, bool byWord)
{
    if (! startMove (extend))
        return;

    std::optional<VerticalCaretSearch> search;
    if (vertical)
        search.emplace (*this, true);

    auto* n = area->nextElementArea();
    for (;;)
    {
        if (n == nullptr)
            break;
        // From a leading edge, crossing the area itself is the first step. From a trailing edge
        // each step goes to the next area and stays on its trailing edge: in "ab" the caret goes
        // from before a to behind a, then behind b. By word from the start of "ab cd" it stops
        // behind the space.
        if (edge == Edge::leading)
        {
            edge = Edge::trailing;
            if (! vertical)
            {
                if (! byWord || isWordBoundary (area, n))
                    break;
            }
            else if (search->lookAt (n))
                break;
        }
        area = n;
        n = area->nextElementArea();
        if (! vertical)
        {
            if (! byWord || isWordBoundary (area, n))
                break;
        }
        else if (search->lookAt (area) || search->lookAt (n))
            break;
    }

    // The end of text has no place behind it.
    if (area->isEndOfText())
        edge = Edge::leading;

    // The selection takes the place as the walk left it, before update changes the pair for
    // display.
    if (extend)
        view.selection.extendTo (*this);

    // A step sideways over a line end shows the caret on the following row. A vertical move keeps
    // to the row it chose, before that row's line end.
    lineEndMode = vertical ? 0 : 1;
    update (! vertical);
}

void Cursor::moveToLineEdge (bool toEnd, bool extend)
{
    if (! startMove (extend))
        return;

    // The row is the parent the caret's area shares with its neighbours in the buffer.
    auto* row = area->getParent();
    auto* a = area;
    if (toEnd)
    {
        for (auto* n = a->nextElementArea(); n != nullptr && n->getParent() == row; n = n->nextElementArea())
            a = n;
        area = a;
        // In a row that ends with a line end the caret stops before it, so that typing goes on in
        // this row. A wrapped row has none, and the caret goes behind its last area.
        edge = a->endsLine() ? Edge::leading : Edge::trailing;
    }
    else
    {
        for (auto* p = a->previousElementArea(); p != nullptr && p->getParent() == row; p = p->previousElementArea())
            a = p;
        area = a;
        edge = Edge::leading;
    }

    if (extend)
        view.selection.extendTo (*this);

    lineEndMode = 0;
    update (true);
}

void Cursor::moveBackward (bool vertical, bool extend, bool byWord)
{
    if (! startMove (extend))
        return;

    std::optional<VerticalCaretSearch> search;
    if (vertical)
        search.emplace (*this, false);

    auto* p = area->previousElementArea();
    for (;;)
    {
        // Nothing comes before, so the caret stops at the front of the first element.
        if (p == nullptr)
        {
            edge = Edge::leading;
            break;
        }
        // The mirror of moveForward: from a trailing edge the area itself is crossed first, then
        // each step takes the previous area at its leading edge. By word from the end of "ab cd"
        // it stops before "c". The pair is passed to isWordBoundary as (p, area) to keep document
        // order.
        if (edge == Edge::trailing)
        {
            edge = Edge::leading;
            if (! vertical)
            {
                if (! byWord || isWordBoundary (p, area))
                    break;
            }
            else if (search->lookAt (p))
                break;
        }
        area = p;
        p = area->previousElementArea();
        if (! vertical)
        {
            if (! byWord || isWordBoundary (p, area))
                break;
        }
        else if (search->lookAt (area) || search->lookAt (p))
            break;
    }

    if (extend)
        view.selection.extendTo (*this);

    lineEndMode = 0;
    update (! vertical);
}

void Cursor::placeAtPoint (float x, float y, AreaBase* constraint)
{
    // Sets the area and edge and leaves the drawing alone; the caret shows there after an update.
    auto* root = view.layoutEngine.getRoot();
    if (root == nullptr)
    {
        area = nullptr;
        return;
    }

    const auto& index = view.layoutEngine.getAreaIndex();
    // The first query is a horizontal line across the desk at the point's height, so stops in the
    // clicked row win over nearer ones above or below.
    const float deskWidth = root->getBounds().isIndexable() ? root->getBounds().maxX : 0.0f;
    AreaBox line;
    line.minX = 0.0f;
    line.maxX = std::max (0.0f, deskWidth);
    line.minY = line.maxY = y;

    // The caret stop nearest the point among those under `scope` (any when null).
    const auto nearestStop = [&] (const AreaBase* scope)
    {
        auto candidate = [&] (const AreaBase* a) {
            return a->isCaretStop() && (scope == nullptr || a->hasAncestor (scope)) && caretIsNearPage (*a, x, y);
        };
        std::vector<AreaBase*> found;
        index.query (bgi::intersects (line) && bgi::satisfies (candidate), std::back_inserter (found));
        // Nothing lies at this height, so the eight nearest stops that fit are compared instead.
        if (found.empty())
            index.query (bgi::satisfies (candidate) && bgi::nearest (AreaPoint { x, y }, 8), std::back_inserter (found));
        AreaBase* best = nullptr;
        float nearest = std::numeric_limits<float>::max();
        // Of two stops equally near, the one earlier in the document is taken, so the outcome does
        // not depend on the order of the index.
        for (auto* a : found)
            if (const float d = boxDistance (a->getBounds(), x, y); d < nearest || (d == nearest && AreaBase::isBefore (a, best)))
            {
                nearest = d;
                best = a;
            }
        return best;
    };

    // A point inside a block of text of its own (a text box, a multiple choice, its question
    // or an answer) is a place in that text, however near a caret stop of what lies around
    // the block is: an empty text box has no stop but its end of text, at its left.
    AreaBase* h = nullptr;
    if (constraint == nullptr)
        if (const auto* block = textBlockAt (index, x, y))
            h = nearestStop (block);
    // A block without a stop of its own falls back to the wider search, and a given constraint
    // limits that search.
    if (h == nullptr)
        h = nearestStop (constraint);

    if (h == nullptr)
    {
        area = nullptr;
        return;
    }

    // Within 2 units of an enclosing element's border the element itself is meant, not its
    // content. For a box of x 100 to 300 and y 50 to 90, the point (101, 70) is 1 from the left
    // side, so the box is taken. Outside the box one distance is negative, which passes as well. A
    // constraint rules this out, as the result could lie outside it.
    if (constraint == nullptr)
        if (auto* e = h->enclosingElementArea())
        {
            const auto& eb = e->getBounds();
            if (std::min ({ x - eb.minX, eb.maxX - x, y - eb.minY, eb.maxY - y }) <= 2.0f)
                h = e;
        }

    // A stop that shows no buffer element cannot hold the caret, so the element around it does.
    // Without one the caret keeps its old area.
    if (! h->showsBufferElement())
    {
        h = h->enclosingElementArea();
        if (h == nullptr)
            return;
    }

    // Vertical adjustment.
    if (! h->isEndOfText() && y >= h->getBounds().minY)
    {
        // Goes forward until an area reaches down to y. If the next one begins below y, the point
        // lies between two rows and the caret stays behind the upper one.
        while (y > h->getBounds().maxY)
        {
            auto* n = h->nextElementArea();
            if (n == nullptr || n->isEndOfText() || y < n->getBounds().minY)
            {
                setArea (h, Edge::trailing);
                return;
            }
            h = n;
        }
    }
    else
    {
        // Runs at least once: it starts from an end of text, or from an area below the point. When
        // the previous area ends above y, the caret goes in front of the current one.
        do
        {
            auto* p = h->previousElementArea();
            if (p == nullptr || p->getBounds().maxY < y)
            {
                setArea (h, Edge::leading);
                return;
            }
            h = p;
        } while (y < h->getBounds().minY);
    }

    // Horizontal adjustment. The walk goes along the row: an element that does not lie further
    // in the walk's direction (a score placed beside a text box but before it in the document)
    // ends it as the end of the row does.
    for (;;)
    {
        const auto& hb = h->getBounds();
        if (x >= hb.minX && x <= hb.maxX)
        {
            // The point's x is within this area, so the nearer of its two edges is the place.
            area = h;
            placeAtNearestEdge (x);
            return;
        }
        if (x > hb.maxX)
        {
            auto* n = h->nextElementArea();
            if (n == nullptr || n->isEndOfText() || y < n->getBounds().minY || n->getBounds().maxX < hb.maxX)
            {
                setArea (h, Edge::trailing);
                return;
            }
            if (x <= n->getBounds().maxX)
            {
                // For a point in the gap between two areas the nearer facing edge decides: with
                // edges at 40 and 50, x 44 is 4 from the first and 6 from the second, so the first
                // is taken and placeAtNearestEdge then gives its trailing edge.
                area = std::abs (hb.maxX - x) <= std::abs (n->getBounds().minX - x) ? h : n;
                placeAtNearestEdge (x);
                return;
            }
            h = n;
        }
        else
        {
            auto* p = h->previousElementArea();
            if (p == nullptr || p->getBounds().maxY < y || p->getBounds().minX > hb.minX)
            {
                setArea (h, Edge::leading);
                return;
            }
            if (x >= p->getBounds().minX)
            {
                area = std::abs (hb.minX - x) <= std::abs (p->getBounds().maxX - x) ? h : p;
                placeAtNearestEdge (x);
                return;
            }
            h = p;
        }
    }
}

bool Cursor::isTextInputActive() const
{
    // Text input needs a glyph at the caret; a caret on a picture or a whole box has none.
    return ! view.isEditingLocked() && scoreFocus == nullptr && dynamic_cast<const GlyphArea*> (area) != nullptr;
}

juce::String Cursor::getTextInRange (juce::Range<int> range) const
{
    // The range counts elements of the caret's buffer and is cut to its size. Elements without a
    // character are left out, so the text can be shorter than the range.
    if (area == nullptr || area->getBuffer() == nullptr)
        return {};
    // Into a stream: a string grown by each character would be walked and copied for each.
    juce::MemoryOutputStream text;
    auto* buffer = area->getBuffer();
    const int end = std::min (range.getEnd(), static_cast<int> (buffer->size()));
    for (int i = std::max (0, range.getStart()); i < end; ++i)
        if (const int c = DocumentBufferElement::getCharacter (buffer->getElementTree (i)); c != 0)
            text.appendUTF8Char (static_cast<juce::juce_wchar> (c));
    return text.toUTF8();
}

//==============================================================================
const juce::Colour Selection::colour { 0xffb4d5fe };

Selection::Selection (DocumentView& v) : view (v)
{
    // The colour is laid half transparent over the text, and clicks go through to it.
    setAlpha (0.5f);
    setInterceptsMouseClicks (false, false);
    setVisible (true);
}

Selection::~Selection() { detach(); }

std::pair<AreaBase*, AreaBase*> Selection::orderedRange() const
{
    // The anchor may come after the end when the selection was made backwards. Callers walk from
    // the first up to, but not including, the second.
    if (! hasSelection())
        return { nullptr, nullptr };
    if (AreaBase::isAtOrBefore (anchor, end))
        return { anchor, end };
    return { end, anchor };
}

void Selection::repaintBox (const AreaBox& box)
{
    if (! box.isIndexable())
        return;
    // One unit more on each side, because paint fills one unit beyond each selected area.
    const float grow = 1.0f;
    const auto r = juce::Rectangle<float>::leftTopRightBottom ((box.minX - grow) * view.scaleX, (box.minY - grow) * view.scaleY,
                                                               (box.maxX + grow) * view.scaleX, (box.maxY + grow) * view.scaleY);
    repaint (r.getSmallestIntegerContainer());
}

void Selection::repaintRange (AreaBase* a, AreaBase* b)
{
    if (a == nullptr || b == nullptr)
        return;
    // Takes the two ends in either order and leaves out the later one, as paint does.
    if (! AreaBase::isAtOrBefore (a, b))
        std::swap (a, b);
    for (auto* x = a; x != nullptr && x != b; x = x->nextElementArea())
        repaintBox (x->getBounds());
}

void Selection::startAt (const Cursor& caret)
{
    if (hasSelection())
        repaintRange (anchor, end);
    // Storing the position area rather than the caret's area makes the trailing edge of one
    // element and the leading edge of the next the same anchor. A null end means that nothing is
    // selected yet.
    anchor = caret.positionArea();
    end = nullptr;
    boldCount = italicCount = selectedCount = 0;
}

void Selection::clear()
{
    if (hasSelection())
        repaintRange (anchor, end);
    anchor = end = nullptr;
    boldCount = italicCount = selectedCount = 0;
}

AreaBase* Selection::clampToAnchorBuffer (AreaBase* p) const
{
    // A selection's two ends belong to one buffer.
    if (p == nullptr || anchor == nullptr || p->getBuffer() == anchor->getBuffer())
        return p;

    // For a place in another buffer, the walk goes from the present end (or the anchor) towards it
    // until no area follows, and the last one reached becomes the end.
    const bool forwards = AreaBase::isAtOrBefore (anchor, p);
    AreaBase* a = end != nullptr ? end : anchor;
    for (auto* n = forwards ? a->nextElementArea() : a->previousElementArea(); n != nullptr;
         n = forwards ? a->nextElementArea() : a->previousElementArea())
        a = n;
    return a;
}

void Selection::countRange (AreaBase* first, AreaBase* second, int delta)
{
    // The first area must come before the second, otherwise the walk runs to the end. A delta of
    // -1 takes back what the same range added with 1.
    for (auto* a = first; a != nullptr && a != second; a = a->nextElementArea())
    {
        selectedCount += delta;
        if (auto* glyph = dynamic_cast<const GlyphArea*> (a))
        {
            const auto tree = glyph->getElementTree();
            if (static_cast<bool> (tree.getProperty (DocumentKeys::bold, false)))
                boldCount += delta;
            if (static_cast<bool> (tree.getProperty (DocumentKeys::italic, false)))
                italicCount += delta;
        }
    }
}

void Selection::updateStyleCounts (AreaBase* newAnchor, AreaBase* newEnd)
{
    // Must run before anchor and end are changed, since the old range is read from them. Going
    // from 3 selected areas to 5 takes away 3 and adds 5.
    const bool oldExtent = hasSelection() && anchor != end;
    const bool newExtent = newAnchor != nullptr && newEnd != nullptr && newAnchor != newEnd;
    if (! oldExtent && ! newExtent)
    {
        boldCount = italicCount = selectedCount = 0;
        return;
    }

    // Recounting the two ranges gives the same as counting the areas entering and leaving.
    if (oldExtent)
    {
        auto [lo, hi] = orderedRange();
        countRange (lo, hi, -1);
    }
    if (newExtent)
    {
        auto lo = newAnchor, hi = newEnd;
        if (! AreaBase::isAtOrBefore (lo, hi))
            std::swap (lo, hi);
        countRange (lo, hi, 1);
    }
}

void Selection::extendTo (const Cursor& caret)
{
    if (anchor == nullptr)
        return;

    auto* p = caret.getArea() != nullptr ? clampToAnchorBuffer (caret.positionArea()) : nullptr;
    if (p == nullptr && caret.getArea() != nullptr)
    {
        // At the end of the buffer: the last area of the anchor's buffer.
        p = anchor;
        for (auto* n = p->nextElementArea(); n != nullptr; n = n->nextElementArea())
            p = n;
    }

    // Just the stretch between the old and new end changes its look. With the anchor at 5, moving
    // the end from 8 to 3 repaints 3 to 8, which covers both sides of the anchor.
    if (end == nullptr)
        repaintRange (p, anchor);
    else if (p == nullptr)
        repaintRange (anchor, end);
    else
    {
        repaintRange (end, p);
    }

    updateStyleCounts (anchor, p);
    // An end equal to the anchor is stored as null, so an empty selection has a single form. The
    // view is told after both members are set, as it may read them.
    end = p == anchor ? nullptr : p;
    view.updateActiveElement();
}

void Selection::extendFarEnd (const Cursor& caret)
{
    // Without an end there is nothing to enlarge, so this is a plain extension.
    if (end == nullptr)
    {
        extendTo (caret);
        return;
    }

    auto* p = caret.getArea() != nullptr ? clampToAnchorBuffer (caret.positionArea()) : nullptr;
    if (p == nullptr)
        return;
    auto [lo, hi] = orderedRange();
    AreaBase* newAnchor = nullptr;
    // The selection grows and does not shrink: with 4 to 7 selected, a place at 2 keeps 7 as the
    // anchor, a place at 9 keeps 4, and a place at 5 changes nothing.
    if (AreaBase::isBefore (p, lo))
        newAnchor = hi;
    else if (AreaBase::isBefore (hi, p))
        newAnchor = lo;
    if (newAnchor == nullptr)
        return;

    repaintRange (lo, hi);
    repaintRange (newAnchor, p);
    updateStyleCounts (newAnchor, p);
    anchor = newAnchor;
    end = p;
    view.updateActiveElement();
}

void Selection::setHoverArea (AreaBase* area, bool mark)
{
    if (hoverFrozen)
        return;
    // The student view shows no hover frames; a null area here also clears those on show.
    if (view.studentView)
        area = nullptr;

    // The frame is drawn whether or not mark is set; mark decides just whether the area is
    // remembered.
    hoverArea = mark ? area : nullptr;
    auto old = std::move (hoverBoxes);
    hoverBoxes.clear();

    if (auto* block = area != nullptr ? area->firstBlockAncestor() : nullptr)
    {
        auto add = [&] (const AreaBase* a) {
            const auto& b = a->getBounds();
            if (! b.isIndexable())
                return;
            AreaBox box;
            box.minX = b.minX - 6.0f;
            box.maxX = b.maxX + 6.0f;
            box.minY = b.minY - 3.0f;
            box.maxY = b.maxY + 3.0f;
            // A box that was already on show is taken out of the old list and not repainted. What
            // remains in that list at the end has vanished and is repainted there, so moving
            // within one block repaints nothing.
            if (auto it = std::find (old.begin(), old.end(), box); it != old.end())
                old.erase (it);
            else
                repaintBox (box);
            hoverBoxes.push_back (box);
        };

        // The parts of one block element: the areas of the same element around it.
        const auto* element = block->getBufferElement();
        AreaBase* first = block;
        // A block split into several parts gets a frame around each; the walk goes back to the
        // first part and then forward while the element stays the same. A block without an element
        // gets just its own frame.
        if (element != nullptr)
            for (auto* p = first->previousElementArea(); p != nullptr && p->getBufferElement() == element; p = p->previousElementArea())
                first = p;
        for (AreaBase* a = first; a != nullptr; a = a->nextElementArea())
        {
            if (a != block && (element == nullptr || a->getBufferElement() != element))
                break;
            add (a);
            if (element == nullptr)
                break;
        }
    }

    for (const auto& box : old)
        repaintBox (box);
}

void Selection::forgetArea (const AreaBase* gone) noexcept
{
    // Without its anchor a selection means nothing, so both ends go. Losing the end alone keeps
    // the anchor, and a later extension can start from it.
    if (anchor == gone)
        anchor = end = nullptr;
    if (end == gone)
        end = nullptr;
    if (hoverArea == gone)
        hoverArea = nullptr;
}

void Selection::attach (const juce::ValueTree& style)
{
    // Leaves the old style tree first, so that changes to it no longer reach this selection; this
    // also drops the selected range.
    detach();
    styleTree = style;
    styleTree.addListener (this);
}

void Selection::detach()
{
    // The listener has to be removed while styleTree still refers to the old tree.
    styleTree.removeListener (this);
    styleTree = {};
    anchor = end = nullptr;
    boldCount = italicCount = selectedCount = 0;
}

void Selection::paint (juce::Graphics& g)
{
    // The areas are read below, so the layout must not change during the painting.
    ScopedLayoutLock lock;
    if (! hasSelection() && hoverBoxes.empty())
        return;

    const auto clip = g.getClipBounds().toFloat();
    // The clip is in pixels and the boxes are in layout units, so the clip is converted once and
    // boxes outside it are skipped.
    const auto visible = AreaBox::fromBounds (clip.getX() * view.inverseScaleX, clip.getY() * view.inverseScaleY,
                                              clip.getWidth() * view.inverseScaleX, clip.getHeight() * view.inverseScaleY);
    g.addTransform (juce::AffineTransform::scale (view.scaleX, view.scaleY));
    g.setColour (colour);

    auto meets = [&visible] (const AreaBox& b) {
        return b.minX <= visible.maxX && b.maxX >= visible.minX && b.minY <= visible.maxY && b.maxY >= visible.minY;
    };

    for (const auto& b : hoverBoxes)
        if (meets (b))
            g.drawRoundedRectangle (b.minX, b.minY, b.width(), b.height(), 3.0f, 2.0f);

    if (hasSelection())
    {
        auto [lo, hi] = orderedRange();
        // Walks up to the later end without filling it, and passes over areas that have no usable
        // bounds.
        for (auto* a = lo; a != nullptr && a != hi; a = a->nextElementArea())
            if (const auto& b = a->getBounds(); b.isIndexable() && meets (b))
                g.fillRect (b.minX - 1.0f, b.minY - 1.0f, b.width() + 2.0f, b.height() + 2.0f);
    }
}

juce::Range<int> Selection::getHighlightedRegion() const
{
    // Text input sees a selection just while the caret is in text. The numbers are element indexes
    // in the buffer, the same kind that setHighlightedRegion takes.
    if (! view.cursor.isTextInputActive() || ! hasSelection())
        return {};
    auto [lo, hi] = orderedRange();
    return { lo->getElementIndex(), hi->getElementIndex() };
}

AreaBase* Selection::findByIndex (int index, std::initializer_list<AreaBase*> candidates) const
{
    // Starts from the candidate nearest in index to keep the walk short: with candidates at 3 and
    // 40, a search for 38 goes back two steps from 40. Null candidates are skipped, and the result
    // is null when no area has the index.
    AreaBase* start = nullptr;
    int distance = std::numeric_limits<int>::max();
    for (auto* c : candidates)
        if (c != nullptr && std::abs (c->getElementIndex() - index) < distance)
        {
            distance = std::abs (c->getElementIndex() - index);
            start = c;
        }
    auto* a = start;
    while (a != nullptr && a->getElementIndex() < index)
        a = a->nextElementArea();
    while (a != nullptr && a->getElementIndex() > index)
        a = a->previousElementArea();
    return a != nullptr && a->getElementIndex() == index ? a : nullptr;
}

void Selection::setHighlightedRegion (juce::Range<int> range, Cursor& caret)
{
    auto* startArea = findByIndex (range.getStart(), { caret.getArea(), anchor, end });
    // The start just found is a candidate too, as the end of a short range is close to it.
    auto* endArea = findByIndex (range.getEnd(), { caret.getArea(), anchor, end, startArea });
    if (startArea == nullptr || endArea == nullptr)
        return;
    // Sets the anchor at the start and then extends to the end, which leaves the caret at the
    // range's end. An empty range leaves an anchor and no selection.
    caret.setArea (startArea, Cursor::Edge::leading);
    startAt (caret);
    caret.setArea (endArea, Cursor::Edge::leading);
    extendTo (caret);
}

void Selection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // While view.updatingActiveElement is set, a change in the style tree is not carried over to
    // the selected elements.
    if (view.updatingActiveElement || tree != styleTree)
        return;
    applyStyleProperty (tree.getType(), property);
}

void Selection::applyStyleProperty (const juce::Identifier& type, const juce::Identifier& property)
{
    if (! hasSelection() || anchor == end || view.document == nullptr)
        return;

    const auto value = styleTree.getProperty (property);
    auto [lo, hi] = orderedRange();

    if (type == juce::Identifier ("glyph") && (property == DocumentKeys::bold || property == DocumentKeys::italic))
    {
        int& count = property == DocumentKeys::bold ? boldCount : italicCount;
        count = 0;
        if (static_cast<bool> (value))
            for (auto* a = lo; a != nullptr && a != hi; a = a->nextElementArea())
                ++count;
    }

    AreaBase* last = nullptr;
    auto& undo = view.document->getUndoManager();
    // Elements of another type than the style's are passed over. Progress is marked once, at the
    // last element changed, rather than for each.
    for (auto* a = lo; a != nullptr && a != hi; a = a->nextElementArea())
        if (auto tree = a->getElementTree(); tree.hasType (type))
        {
            tree.setProperty (property, value, &undo);
            last = a;
        }
    if (last != nullptr)
        last->markProgress();
}

//==============================================================================
// Editing at the caret.
bool Cursor::typeCharacter (juce::juce_wchar character, int font)
{
    if (area == nullptr || view.isEditingLocked())
        return false;
    // A carriage return becomes a line feed. Of the other characters below 32, line feed and tab
    // go in and the rest are refused before anything is erased.
    if (character == 13)
        character = 10;
    if (character < 32 && character != 10 && character != 9)
        return false;

    // Typing over a selection replaces it: the erasure and the character are one step.
    auto& selection = view.getSelection();
    const bool replacing = selection.hasSelection() && selection.eraseSelection (*this);

    // Read after the erasing, which has moved the caret off the erased areas.
    auto* target = positionArea();
    if (target == nullptr || target->getBuffer() == nullptr)
        return false;
    auto* buffer = target->getBuffer();
    auto& undoManager = view.document->getUndoManager();
    const auto style = view.document->getTypingAttributes();
    // The highest index allowed is the last element's, so the new one goes in before it and not
    // behind: in a buffer of 3, an index of 3 becomes 2.
    const int index = std::clamp (target->currentElementIndex(), 0, std::max (0, static_cast<int> (buffer->size()) - 1));

    if (buffer->accepts ("glyph"))
    {
        // eraseSelection has already begun a transaction, and another here would split the
        // replacement into two undo steps.
        if (! replacing)
            undoManager.beginNewTransaction();
        if (! buffer->insertElement (index, DocumentBufferElement::makeGlyph (character, style, font), &undoManager))
            return false;
        if (character == 10)
        {
            // Behind a new line end the caret belongs at the start of the following line, which is
            // the front of the old target.
            area = target;
            edge = Edge::leading;
            lineEndMode = 0;
        }
        else
        {
            area = target->previousElementArea();
            edge = Edge::trailing;
            lineEndMode = 1;
        }
    }
    else if (buffer->accepts ("vl2textBox"))
    {
        // A buffer of objects takes no glyphs, so the character is wrapped in a new text box.
        auto box = std::make_unique<DocumentBufferElement> (juce::Identifier ("vl2textBox"));
        auto* boxBuffer = Element::getOrCreateTextBoxBuffer (box->getTree(), false);
        if (boxBuffer == nullptr)
            return false;
        auto glyph = DocumentBufferElement::makeGlyph (character, style, font);
        // The glyph goes in without the undo manager because the box is not in the document yet;
        // undoing the insertion of the box takes its text along.
        if (! boxBuffer->insertElement (0, std::move (glyph), nullptr))
            return false;
        if (! replacing)
            undoManager.beginNewTransaction();
        if (! buffer->insertElement (index, std::move (box), &undoManager))
            return false;
        AreaBase* glyphArea = nullptr;
        if (auto* created = view.layoutEngine.getLastCreatedArea())
            glyphArea = view.layoutEngine.nextDrawable (created);
        if (glyphArea == nullptr)
            glyphArea = target->previousElementArea();
        if (character == 10 && glyphArea != nullptr && glyphArea->nextElementArea() != nullptr)
        {
            area = glyphArea->nextElementArea();
            edge = Edge::leading;
            lineEndMode = 0;
        }
        else
        {
            area = glyphArea;
            edge = Edge::trailing;
            lineEndMode = 1;
        }
    }
    else
    {
        return false;
    }

    if (area == nullptr)
        area = target;
    // Leaves an empty selection anchored at the new place, so that a following extension starts
    // there.
    selection.startAt (*this);
    stopBlinking();
    return true;
}

bool Cursor::typeText (const juce::String& text)
{
    bool typed = false;
    for (auto c : text)
        typed = typeCharacter (c, DocumentBufferElement::noFont) || typed;
    return typed;
}

bool Cursor::deleteCharacter (bool forward)
{
    if (area == nullptr || view.isEditingLocked())
        return false;

    AreaBase* victim = nullptr;
    // The two edges name the same place from different sides. Behind "a" in "ab", erasing
    // backwards takes a and forwards takes b; in front of "b" the result is the same.
    if (edge == Edge::leading)
        victim = forward ? area : area->previousElementArea();
    else
        victim = forward ? area->nextElementArea() : area;
    // Nothing at a buffer's start or before its end of text.
    if (victim == nullptr || victim->isEndOfText() || victim->getBuffer() == nullptr
        || victim->getBuffer() != area->getBuffer())
        return false;

    // The caret leaves the victim before it is erased, as its area goes with the element.
    if (victim == area)
    {
        if (edge == Edge::leading)
        {
            area = victim->nextElementArea();
        }
        else
        {
            auto* previous = victim->previousElementArea();
            // Staying behind a line end would put the caret on the row above, so it goes to the
            // front of what follows instead.
            if (previous == nullptr || previous->endsLine())
            {
                area = victim->nextElementArea();
                edge = Edge::leading;
            }
            else
            {
                area = previous;
            }
        }
    }

    auto* buffer = victim->getBuffer();
    const int index = victim->currentElementIndex();
    auto& undoManager = view.document->getUndoManager();
    undoManager.beginNewTransaction();
    const bool erased = undoManager.perform (new DocumentBufferEraseElementsAction (buffer, index));
    if (area == nullptr)
        area = view.layoutEngine.firstElementArea();
    // Keeps the next update from moving the caret to the other side of a line end.
    lineEndMode = 2;
    view.getSelection().startAt (*this);
    stopBlinking();
    return erased;
}

//==============================================================================
bool Selection::eraseSelection (Cursor& caret)
{
    if (anchor == nullptr || end == nullptr || anchor == end || view.isEditingLocked())
        return false;

    auto [first, second] = orderedRange();
    // Puts the two ends in document order for the walk below, which goes back from end to anchor.
    anchor = first;
    end = second;

    if (caret.isAfter())
    {
        // After a line's end the caret shows at the start of the next row, where the stretch was.
        caret.setLineEndMode (1);
        if (auto* before = anchor->previousElementArea())
            caret.setArea (before, Cursor::Edge::trailing);
        else
            caret.setArea (end, Cursor::Edge::leading);
    }
    else
    {
        // The end is not part of the range, so its area is a place for the caret outside what is
        // erased.
        caret.setArea (end, Cursor::Edge::leading);
    }
    repaintRange (anchor, end);

    auto& undoManager = view.document->getUndoManager();
    // Callers that insert afterwards begin no transaction of their own, which makes the
    // replacement one undo step.
    undoManager.beginNewTransaction();
    bool erased = false;
    bool firstRun = true;
    auto* last = end->previousElementArea();
    // Going backwards keeps the indexes valid: erasing a later run does not shift the elements of
    // an earlier one in the same buffer.
    while (last != nullptr)
    {
        // A run: the consecutive areas of one buffer, walking back from last.
        auto* buffer = last->getBuffer();
        auto* start = last;
        bool reachedAnchor = start == anchor;
        while (! reachedAnchor)
        {
            auto* previous = start->previousElementArea();
            if (previous == nullptr || previous->getBuffer() != buffer)
                break;
            start = previous;
            reachedAnchor = start == anchor;
        }

        bool coverLast = true;
        if (firstRun)
        {
            // The end of text is not erased with the run it closes.
            coverLast = ! last->isEndOfText();
        }
        else
        {
            const auto tree = last->getElementTree();
            auto* inner = Element::getBuffer (tree);
            // In later runs the last element stays when it has a buffer that still holds elements;
            // one without a buffer, or whose buffer is now empty, goes with the run.
            coverLast = ! tree.hasProperty ("buffer") || inner == nullptr || inner->size() == 0;
        }
        const int from = start->currentElementIndex();
        // The upper index is exclusive: a run from 2 to 5 erases 2 to 6 when the last is covered
        // and 2 to 5 when it is not.
        const int to = last->currentElementIndex() + (coverLast ? 1 : 0);
        // The next run's start is fetched before the erasing, while the areas of this run can
        // still be asked.
        auto* next = reachedAnchor ? nullptr : start->previousElementArea();
        if (buffer != nullptr && from < to)
            erased = undoManager.perform (new DocumentBufferEraseElementsAction (buffer, from, to)) || erased;
        firstRun = false;
        last = next;
    }

    anchor = end = nullptr;
    boldCount = italicCount = selectedCount = 0;
    caret.stopBlinking();
    return erased;
}

bool Selection::eraseSelected (Cursor& caret)
{
    // eraseSelection takes no lock itself; this holds one for the whole erasure.
    ScopedLayoutLock lock;
    return eraseSelection (caret);
}

//==============================================================================
// Copy, cut and paste.
bool Selection::copySelection (bool cut)
{
    ScopedLayoutLock lock;
    auto* clipboard = view.host.getClipboard();
    if (clipboard == nullptr || anchor == nullptr || end == nullptr || anchor == end)
        return false;
    // Refused before the clipboard is touched, so a cut that cannot happen leaves its contents.
    if (cut && view.isEditingLocked())
        return false;

    auto [first, second] = orderedRange();
    std::vector<AreaBase*> copied;
    for (auto* a = first; a != nullptr && a != second; a = a->nextElementArea())
    {
        const auto tree = a->getElementTree();
        // Elements with a buffer of their own and ends of text are not copied; a selection of
        // nothing else fails before the clipboard is cleared.
        if (! tree.isValid() || tree.hasProperty ("buffer") || a->isEndOfText())
            continue;
        // A split element shows in several areas; it is copied once.
        if (! copied.empty() && copied.back()->getBufferElement() == a->getBufferElement())
            continue;
        copied.push_back (a);
    }
    if (copied.empty())
        return false;

    clipboard->clear();
    for (auto* a : copied)
    {
        const auto tree = a->getElementTree();
        clipboard->addElement (tree);
        if (const int c = DocumentBufferElement::getCharacter (tree); c != 0)
            clipboard->addCharacter (static_cast<juce::juce_wchar> (c));
    }
    // The system gets the same text that the clipboard object keeps. paste compares the two to
    // tell whether the copied elements are still current.
    clipboard->copyTextToSystem (clipboard->getText());
    if (! cut)
        return true;

    // Cut erases exactly the copied elements (containers and their ends stay), a run of
    // neighbours in one buffer at a time, from the last backwards.
    auto& caret = view.cursor;
    if (caret.isAfter())
    {
        caret.setLineEndMode (1);
        if (auto* before = first->previousElementArea())
            caret.setArea (before, Cursor::Edge::trailing);
        else
            caret.setArea (second, Cursor::Edge::leading);
    }
    else
    {
        caret.setArea (second, Cursor::Edge::leading);
    }
    repaintRange (first, second);
    auto& undoManager = view.document->getUndoManager();
    undoManager.beginNewTransaction();
    for (size_t i = copied.size(); i > 0;)
    {
        auto* last = copied[--i];
        auto* buffer = last->getBuffer();
        int from = last->currentElementIndex();
        const int to = from + 1;
        // Gathers neighbours into one action: copied indexes 2, 3, 4 and 7 of one buffer erase 7
        // to 8 first and then 2 to 5. The later run goes first, so the lower indexes still hold.
        while (i > 0 && copied[i - 1]->getBuffer() == buffer && copied[i - 1]->currentElementIndex() == from - 1)
        {
            --i;
            from = copied[i]->currentElementIndex();
        }
        if (buffer != nullptr)
            undoManager.perform (new DocumentBufferEraseElementsAction (buffer, from, to));
    }
    anchor = end = nullptr;
    boldCount = italicCount = selectedCount = 0;
    caret.stopBlinking();
    return true;
}

bool Cursor::paste()
{
    ScopedLayoutLock lock;
    auto* clipboard = view.host.getClipboard();
    if (clipboard == nullptr || area == nullptr || view.isEditingLocked())
        return false;

    auto& selection = view.getSelection();
    const auto systemText = clipboard->getSystemText();
    // The copied elements are used while the system text still equals theirs. After another
    // program has copied something the two differ, and the system text is pasted instead.
    const bool ours = clipboard->getNumElements() > 0 && systemText == clipboard->getText();
    // Checked before the selection is erased, so that pasting nothing does not delete it.
    if (! ours && systemText.isEmpty())
        return false;
    // Pasting over a selection replaces it in one step, as typing does.
    const bool replacing = selection.hasSelection() && selection.eraseSelection (*this);

    auto* target = positionArea();
    if (target == nullptr || target->getBuffer() == nullptr)
        return false;
    auto* buffer = target->getBuffer();
    const int index = std::clamp (target->currentElementIndex(), 0, std::max (0, static_cast<int> (buffer->size()) - 1));
    auto& undoManager = view.document->getUndoManager();
    if (! replacing)
        undoManager.beginNewTransaction();

    int inserted = 0;
    if (ours)
    {
        // The clipboard makes elements for this document, and they go in together with one call.
        const auto trees = clipboard->makeElementsFor (*view.document);
        const juce::ValueTree* position = trees.data();
        inserted = buffer->insertElements (position, trees.data() + trees.size(), index, &undoManager);
    }
    else
    {
        // Text from another program goes in as if typed; a buffer of objects wraps it.
        std::vector<juce::ValueTree> glyphs;
        const auto style = view.document->getTypingAttributes();
        // "\r\n" and a lone "\r" are each one line end.
        for (const auto c : prim::withUnixLineEnds (systemText))
        {
            // The same characters are refused as in typeCharacter.
            if (c < 32 && c != 10 && c != 9)
                continue;
            glyphs.push_back (DocumentBufferElement::makeGlyph (c, style, DocumentBufferElement::noFont)->getTree());
        }
        const juce::ValueTree* position = glyphs.data();
        inserted = buffer->insertElements (position, glyphs.data() + glyphs.size(), index, &undoManager);
    }
    if (inserted == 0)
        return false;

    // The insertion went in before the target, so the area now in front of it is the last one
    // pasted and the caret goes behind that.
    if (auto* last = target->previousElementArea())
    {
        area = last;
        edge = Edge::trailing;
    }
    update (false);
    // Anchored after the update, so that the anchor matches the place where the caret is shown.
    selection.startAt (*this);
    return true;
}
