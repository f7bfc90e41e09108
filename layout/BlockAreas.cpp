/*
 * Lays out and paints the blocks of a page: text boxes, multiple-choice questions and images. The
 * containers work alike: prepareLayout resets the state, placeChild gives a child its box or
 * returns true when it belongs in a later part, and the placed, unplaced and moved callbacks keep
 * a tracker of child bottoms from which the container sets its own bottom. A multiple-choice block
 * holds a question and a band of columns, the columns hold answers, and the answers hold lines, so
 * a height change travels upwards through these callbacks. A container that is split goes on in a
 * continuation that shares its identity and buffer key but starts without children. Images take
 * their height from stored properties and ask the document for pixels while painting.
 */
#include "layout/BlockAreas.h"

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "layout/AreaFactories.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"

#include <cmath>
#include <limits>

namespace
{
namespace BK
{
// These are property names, except answerType, which is the type of an answer's tree.
const juce::Identifier columnsPerLine ("columnsPerLine"), multipleCorrect ("multipleCorrect"), isSelected ("isSelected"),
    isCorrect ("isCorrect"), resourceHash ("resourceHash"), justification ("justification"), scaleFactor ("scaleFactor"),
    imageHeight ("imageHeight"), imageWidth ("imageWidth"), id ("id"), answerType ("MultipleChoiceAnswer");
}


// The bottom below which paged content may not end; infinite for the growing page.
float pageContentBottom (const AreaBase* area)
{
    if (DocumentArea::layoutModeOf (area) == 0)
        return std::numeric_limits<float>::infinity();
    // Without an enclosing page content, or while its box is not indexable, the limit is infinite
    // too. Tests such as y + h > bottom are then false, and nothing is sent to another page.
    if (auto* content = enclosingArea<PageContentArea> (area); content != nullptr && content->getBounds().isIndexable())
        return content->getBounds().maxY;
    return std::numeric_limits<float>::infinity();
}

// The top of a child stacked in the container: the bottom of the nearest earlier sibling
// that spans the full width, else the container's top.
float stackedTop (AreaContainerBase& container, AreaContainerBase::ChildIterator child)
{
    // Stepping back before looking keeps the child itself out of the search.
    for (auto it = child; it != container.getChildren().begin();)
    {
        --it;
        // A NaN width marks a sibling that spans the full width; those with a width of their own
        // are passed over. If a line ends at 80 and an item 40 wide follows it, the next child
        // starts at 80, beside that item.
        if (std::isnan (it->size().first))
            return it->getBounds().isIndexable() ? it->getBounds().maxY : container.getBounds().minY;
    }
    return container.getBounds().minY;
}

// Places a child of a block below its predecessors, past obstacles, at the block's full
// width; true when it does not fit the page (never for the first child, nor on the
// growing page).
bool stackChild (AreaContainerBase& container, AreaContainerBase::ChildIterator child, float w, float h)
{
    auto& engine = container.getEngine();
    const auto& box = container.getBounds();
    // On the growing page every child counts as first, which switches off both fit tests below. A
    // real first child is taken even when it is too tall, because refusing it would leave this
    // part of the block empty.
    const bool first = DocumentArea::layoutModeOf (&container) == 0 || child == container.getChildren().begin();
    const float bottom = pageContentBottom (&container);
    const float y = stackedTop (container, child);

    // An unusable height becomes 0; a NaN would spread into the box and make the comparisons with
    // the bottom false.
    if (! std::isfinite (h) || h < 0.0f)
        h = 0.0f;

    // Tests the place the child would have without obstacles. With a bottom of 1000, y at 980 and
    // a height of 30, the end is 1010 and the child goes to the next part.
    if (! first && y + h > bottom)
        return true;

    // A full-width child has no width of its own, so the search is given 200 as the width it
    // needs.
    const auto found = engine.findFreeSpan ({ box.minX, y, box.maxX, y + h }, std::isnan (w) ? 200.0f : w, h);

    // The span found may lie lower than y, so the fit is tested again.
    if (! first && found.maxY > bottom)
        return true;

    // Only the vertical position of the span is used; the child still gets the full width of the
    // block.
    const float top = found.isIndexable() ? found.minY : y;
    child->setBox ({ box.minX, top, box.maxX, top + h });
    return false;
}

// Empties the tracker and refills it with the first child's bottom when that is placed;
// the cached result then describes this state.
void restartTracker (MaxTracker& tracker, AreaContainerBase& container)
{
    // The slot must survive the replacement, because the children's keys are asked for by slot.
    // Callers forget the placements after the first child beforehand, so the first is the one
    // child that can still count.
    tracker = MaxTracker (tracker.getSlot());
    auto& children = container.getChildren();

    if (! children.empty() && children.front().isPlaced())
        tracker.insert (children.front().trackerKey (tracker.getSlot()), children.front().getBounds().maxY);

    // The result is dropped on purpose: the height functions act when refresh returns true, and
    // this state is their starting point, not a change.
    tracker.refresh();
}

// These three address a child's entry by its key for the tracker's slot, so a removal or an update
// meets the entry that the insertion made.
void trackPlaced (MaxTracker& t, AreaBase* child) { t.insert (child->trackerKey (t.getSlot()), child->getBounds().maxY); }
void trackUnplaced (MaxTracker& t, AreaBase* child) { t.remove (child->trackerKey (t.getSlot())); }
void trackMoved (MaxTracker& t, AreaBase* child) { t.update (child->trackerKey (t.getSlot()), child->getBounds().maxY); }

// The tree of a text box whose buffer exists before an area listens to the tree (making it
// sets a property).
juce::ValueTree withTextBoxBuffer (DocumentBufferElement* element)
{
    auto tree = element != nullptr ? element->getTree() : juce::ValueTree();
    if (tree.isValid())
        Element::getOrCreateTextBoxBuffer (tree, false);
    return tree;
}

// Like the text box version, this runs in the constructor's initialiser list, before the base
// class receives the tree.
juce::ValueTree withQuestionBufferAndAnswers (DocumentBufferElement* element)
{
    auto tree = element != nullptr ? element->getTree() : juce::ValueTree();
    if (tree.isValid())
    {
        Element::getOrCreateBuffer (tree, false);
        // Called for its effect on the tree; the constructor asks for the answers again when it
        // builds the columns.
        MultipleChoice::getAnswersTree (tree);
    }
    return tree;
}

// The tree is passed by value, but a ValueTree refers to shared data, so the buffer is set up in
// the document's own answer.
juce::ValueTree withAnswerBuffer (juce::ValueTree answer)
{
    if (answer.isValid())
        Element::getOrCreateAnswerBuffer (answer, false);
    return answer;
}

// Takes the vector by value and moves every area into the container, which owns them from then on.
void appendAll (AreaContainerBase& container, std::vector<std::unique_ptr<AreaBase>> areas)
{
    for (auto& a : areas)
        container.appendChild (std::move (a));
}

// Null while the engine has no view, so callers test the result before using it.
Document* documentOf (const LayoutEngine& engine)
{
    return engine.getView() != nullptr ? engine.getView()->getLayoutDocument() : nullptr;
}
} // namespace

//==============================================================================
Veltrana2TextBoxArea::Veltrana2TextBoxArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaContainerBase (e, withTextBoxBuffer (be), b, be)
{
    // The key must be set before the lines are made: they are built from this buffer, and
    // acceptsChild compares their key with it.
    bufferKey = Element::getBuffer (getElementTree());
    appendAll (*this, AreaFactory::linesOfBuffer (e, bufferKey));
}

// Used by the question area, whose text buffer is chosen by the caller and which has no buffer
// element of its own.
Veltrana2TextBoxArea::Veltrana2TextBoxArea (LayoutEngine& e, const juce::ValueTree& tree, DocumentBuffer* key)
    : AreaContainerBase (e, tree), bufferKey (key)
{
    appendAll (*this, AreaFactory::linesOfBuffer (e, bufferKey));
}

// Copies the buffer key so that this part accepts the same lines as the one it continues, but
// makes no lines itself; making them would show the text twice.
Veltrana2TextBoxArea::Veltrana2TextBoxArea (ContinuationTag, const Veltrana2TextBoxArea& o)
    : AreaContainerBase (ContinuationOf { o }), bufferKey (o.bufferKey)
{
}

bool Veltrana2TextBoxArea::acceptsChild (const AreaBase* child) const
{
    auto* line = dynamic_cast<const TextRowsArea*> (child);
    return line != nullptr && line->getBufferKey() == bufferKey;
}

// The order matters: the placements are forgotten first, then the tracker is refilled from what is
// left, and the first row's height is noted as the value blockHeight compares with.
void Veltrana2TextBoxArea::prepareLayout()
{
    forgetPlacementsAfterFirst();
    restartTracker (bottomTracker, *this);
    firstRowHeight = firstPartHeight<TextRowArea> (this);
}

bool Veltrana2TextBoxArea::placeChild (ChildIterator child, float w, float h) { return stackChild (*this, child, w, h); }

void Veltrana2TextBoxArea::childPlaced (AreaBase* child)
{
    trackPlaced (bottomTracker, child);
    blockHeight();
}

void Veltrana2TextBoxArea::childUnplaced (AreaBase* child)
{
    trackUnplaced (bottomTracker, child);
    blockHeight();
}

void Veltrana2TextBoxArea::childMoved (AreaBase* child)
{
    trackMoved (bottomTracker, child);
    blockHeight();
}

// Run after every change to a child. It first checks whether the first row has changed its height,
// then brings the bottom of the block up to date.
void Veltrana2TextBoxArea::blockHeight()
{
    const float first = firstPartHeight<TextRowArea> (this);

    if (layoutDiffers (first, firstRowHeight))
    {
        // Stored before the restart, so that callbacks during the new layout find no difference
        // and do not restart it again.
        firstRowHeight = first;
        engine.restartFrom (this);
    }

    // The bottom is touched only when the tracker reports a change, and it is kept from rising
    // above the top. With the top at 100 and lines ending at 120 and 140, it becomes 140.
    if (bottomTracker.refresh() && bounds.isIndexable())
        setBottom (std::max (bounds.minY, bottomTracker.getResult()));
}

std::unique_ptr<AreaBase> Veltrana2TextBoxArea::createAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* be)
{
    return AreaFactory::forTextElement (engine, b, be);
}

std::unique_ptr<AreaContainerBase> Veltrana2TextBoxArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2TextBoxArea (ContinuationTag {}, *this));
}

// Turns the infinite bottom of an unlimited page into NaN, the value used here for no limit.
float Veltrana2TextBoxArea::lineBottomLimit() const
{
    const float bottom = pageContentBottom (this);
    return std::isfinite (bottom) ? bottom : AreaBox::nan;
}

//==============================================================================
Veltrana2MCQuestionArea::Veltrana2MCQuestionArea (LayoutEngine& e, const juce::ValueTree& multipleChoice)
    : Veltrana2TextBoxArea (e, multipleChoice, Element::getOrCreateBuffer (multipleChoice, false))
{
}

// Overridden so that the next part is a question again. The inherited version would make a plain
// text box, which acceptsChild of the multiple-choice block refuses.
std::unique_ptr<AreaContainerBase> Veltrana2MCQuestionArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2MCQuestionArea (ContinuationTag {}, *this));
}

//==============================================================================
Veltrana2MultipleChoiceArea::Veltrana2MultipleChoiceArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaContainerBase (e, withQuestionBufferAndAnswers (be), b, be)
{
    // Applied in this body and not by the base constructor, during which a virtual call does not
    // yet reach this class. The values pass through elementPropertyChanged, so loading and editing
    // share the same correction.
    static const juce::Identifier initial[] { BK::columnsPerLine, BK::multipleCorrect };
    engine.applyElementProperties (*this, initial);

    const auto tree = getElementTree();
    bufferKey = Element::getBuffer (tree);
    // The question goes in before the columns, since children are stacked in their order and
    // multipleChoiceHeight looks for the question at the front. Both carry the block's buffer key,
    // which acceptsChild checks.
    appendChild (AreaFactory::question (e, tree));
    appendChild (AreaFactory::columns (e, MultipleChoice::getAnswersTree (tree), bufferKey));
}

// The settings are copied from the earlier part instead of being read from the tree again. This
// part may come to hold nothing but the columns, so its first child need not be a question.
Veltrana2MultipleChoiceArea::Veltrana2MultipleChoiceArea (ContinuationTag, const Veltrana2MultipleChoiceArea& o)
    : AreaContainerBase (ContinuationOf { o }), columnsPerLine (o.columnsPerLine), bufferKey (o.bufferKey),
      multipleCorrect (o.multipleCorrect)
{
}

void Veltrana2MultipleChoiceArea::elementPropertyChanged (const juce::Identifier& property)
{
    const auto tree = getElementTree();

    if (property == BK::columnsPerLine)
    {
        columnsPerLine = static_cast<int> (tree.getProperty (BK::columnsPerLine, 1));
        // The column count is a divisor when answers and widths are shared out, so zero and
        // negative values become 1.
        if (columnsPerLine <= 0)
            columnsPerLine = 1;
    }
    else if (property == BK::multipleCorrect)
    {
        multipleCorrect = static_cast<bool> (tree.getProperty (BK::multipleCorrect, false));
    }
}

// Accepts a question or a band of columns only if it was built for the same buffer, which keeps
// the parts of two multiple-choice blocks apart.
bool Veltrana2MultipleChoiceArea::acceptsChild (const AreaBase* child) const
{
    if (auto* q = dynamic_cast<const Veltrana2MCQuestionArea*> (child))
        return q->getBufferKey() == bufferKey;
    if (auto* c = dynamic_cast<const Veltrana2MCColumnsArea*> (child))
        return c->getBufferKey() == bufferKey;
    return false;
}

void Veltrana2MultipleChoiceArea::prepareLayout()
{
    forgetPlacementsAfterFirst();
    restartTracker (bottomTracker, *this);
    firstRowHeight = firstPartHeight<TextRowArea> (this);
    // Starts from the child whose placement was kept: with the top at 100 and its bottom at 160,
    // the height is 60. Without a usable box it is 0.
    contentHeight = bounds.isIndexable() ? std::max (0.0f, bottomTracker.getResult() - bounds.minY) : 0.0f;
}

bool Veltrana2MultipleChoiceArea::placeChild (ChildIterator child, float w, float h)
{
    return stackChild (*this, child, w, h);
}

void Veltrana2MultipleChoiceArea::childPlaced (AreaBase* child)
{
    trackPlaced (bottomTracker, child);
    multipleChoiceHeight();
}

void Veltrana2MultipleChoiceArea::childUnplaced (AreaBase* child)
{
    trackUnplaced (bottomTracker, child);
    multipleChoiceHeight();
}

void Veltrana2MultipleChoiceArea::childMoved (AreaBase* child)
{
    trackMoved (bottomTracker, child);
    multipleChoiceHeight();
}

// Works like blockHeight, with two additions: it moves children that end below the page, and it
// has the area after the block laid out again.
void Veltrana2MultipleChoiceArea::multipleChoiceHeight()
{
    const float first = firstPartHeight<TextRowArea> (this);

    if (layoutDiffers (first, firstRowHeight))
    {
        firstRowHeight = first;
        // Only a part that begins with the question restarts for its first row; a part that begins
        // with the columns just records the new height.
        if (! getChildren().empty() && dynamic_cast<const Veltrana2MCQuestionArea*> (&getChildren().front()) != nullptr)
            engine.restartFrom (this);
    }

    if (! bottomTracker.refresh() || ! bounds.isIndexable())
        return;

    // The lower bound of 0 keeps the bottom from rising above the top of the block.
    contentHeight = std::max (0.0f, bottomTracker.getResult() - bounds.minY);
    const float newBottom = bounds.minY + contentHeight;

    // Past the page's bottom, the question is laid out again so that what does not fit moves
    // to the next page. Only a child after the first can move: when the first alone reaches
    // past the page (answers taller than a page, in the part of the question that holds
    // them), laying out again would only place it again where it is, for every answer it
    // grows by.
    if (DocumentArea::layoutModeOf (this) != 0 && newBottom > pageContentBottom (this)
        && laterChildReachesBelow (pageContentBottom (this)))
    {
        // Returns without setting the bottom, because the new layout places the children again and
        // comes back here with their new positions.
        engine.restartFrom (this);
        return;
    }

    setBottom (newBottom);
    // What follows is stacked below this block, so it has to be placed again once the bottom has
    // changed.
    engine.restartFrom (followingArea());
}

// With the page ending at 1000, a question ending at 300 and columns ending at 1040 give true.
// Columns that are the first child of their part give false, however far they reach. Children
// without a placement are passed over.
bool Veltrana2MultipleChoiceArea::laterChildReachesBelow (float bottom) const
{
    const auto& children = getChildren();

    for (auto it = children.begin(); it != children.end(); ++it)
        if (it != children.begin() && it->isPlaced() && it->getBounds().maxY > bottom)
            return true;

    return false;
}

std::unique_ptr<AreaContainerBase> Veltrana2MultipleChoiceArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2MultipleChoiceArea (ContinuationTag {}, *this));
}

float Veltrana2MultipleChoiceArea::lineBottomLimit() const
{
    const float bottom = pageContentBottom (this);
    return std::isfinite (bottom) ? bottom : AreaBox::nan;
}

//==============================================================================
Veltrana2MCColumnsArea::Veltrana2MCColumnsArea (LayoutEngine& e, const juce::ValueTree& answers, DocumentBuffer* key)
    : AreaContainerBase (e, answers), bufferKey (key)
{
    // One column starts with all the answers. During layout it refuses those beyond its share, and
    // they go on in continuation columns beside it.
    appendChild (AreaFactory::column (e, answers));
    // Counted after the column is filled, because the columns divide this total among themselves.
    answerCount = countAnswers();
}

Veltrana2MCColumnsArea::Veltrana2MCColumnsArea (ContinuationTag, const Veltrana2MCColumnsArea& o)
    : AreaContainerBase (ContinuationOf { o }), bufferKey (o.bufferKey)
{
}

// Counts over all columns, so the result stays the same however the answers are currently spread.
int Veltrana2MCColumnsArea::countAnswers() const
{
    int n = 0;
    for (auto& column : getChildren())
        if (auto* c = column.asContainer())
            for (auto& a : c->getChildren())
                n += dynamic_cast<const Veltrana2MCAnswerArea*> (&a) != nullptr ? 1 : 0;
    return n;
}

bool Veltrana2MCColumnsArea::acceptsChild (const AreaBase* child) const
{
    return dynamic_cast<const Veltrana2MCColumnArea*> (child) != nullptr;
}

// Sets the columns side by side from the top of the band. It ignores the offered width and does
// not refuse a child; the columns themselves decide how many answers they take.
bool Veltrana2MCColumnsArea::placeChild (ChildIterator child, float, float h)
{
    auto* column = dynamic_cast<Veltrana2MCColumnArea*> (&*child);
    const auto* mc = enclosingArea<Veltrana2MultipleChoiceArea> (this);
    const int n = mc != nullptr ? mc->getColumnsPerLine() : 1;

    if (! std::isfinite (h) || h < 0.0f)
        h = 0.0f;

    // The number continues from the column before, so columns are numbered from 0 in the order
    // they are placed.
    int i = 0;
    if (child != getChildren().begin())
        if (auto* previous = dynamic_cast<const Veltrana2MCColumnArea*> (&*std::prev (child)))
            i = previous->getColumnIndex() + 1;

    // Set before the column places its answers, because its share depends on this number.
    if (column != nullptr)
        column->setColumnIndex (i);

    const float bandWidth = bounds.width();
    const float leftShare = static_cast<float> (i) / static_cast<float> (n);
    const float rightShare = static_cast<float> (i + 1) / static_cast<float> (n);
    // The last column ends exactly at the band's edge, free of rounding. With three columns in a
    // band from 50 to 650, column 1 runs from 250 to 450 and column 2 from 450 to 650. A column
    // numbered 3 or more would get no width, as left is limited to right.
    const float right = i + 1 >= n ? bounds.maxX : bounds.minX + bandWidth * rightShare;
    const float left = std::min (bounds.minX + bandWidth * leftShare, right);
    child->setBox ({ left, bounds.minY, right, bounds.minY + h });
    return false;
}

void Veltrana2MCColumnsArea::childPlaced (AreaBase* child)
{
    trackPlaced (bottomTracker, child);
    bandHeight();
}

void Veltrana2MCColumnsArea::childUnplaced (AreaBase* child)
{
    trackUnplaced (bottomTracker, child);
    bandHeight();
}

void Veltrana2MCColumnsArea::childMoved (AreaBase* child)
{
    trackMoved (bottomTracker, child);
    bandHeight();
}

// The band is as tall as its tallest column: with the top at 100 and columns ending at 180 and
// 150, the height is 80 and the bottom 180.
void Veltrana2MCColumnsArea::bandHeight()
{
    if (! bottomTracker.refresh() || ! bounds.isIndexable())
        return;

    contentHeight = std::max (0.0f, bottomTracker.getResult() - bounds.minY);
    setBottom (bounds.minY + contentHeight);
}

std::unique_ptr<AreaContainerBase> Veltrana2MCColumnsArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2MCColumnsArea (ContinuationTag {}, *this));
}

void Veltrana2MCColumnsArea::valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child)
{
    // Raised before the base class handles the new answer, so that a column placing it during that
    // call already finds the flag and recounts.
    answersChanged = true;
    AreaContainerBase::valueTreeChildAdded (parentTree, child);
}

void Veltrana2MCColumnsArea::valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int index)
{
    // Raised first for the same reason as when an answer is added.
    answersChanged = true;
    AreaContainerBase::valueTreeChildRemoved (parentTree, child, index);
}

// Finds the column and the area that belong to an answer's tree, or the place where a new answer
// goes. An empty pair means neither was found; a column with a null area means the end of that
// column.
std::pair<AreaContainerBase*, AreaBase*> Veltrana2MCColumnsArea::locateChild (const juce::ValueTree& child, int index)
{
    if (! child.hasType (BK::answerType) || index < 0)
        return {};

    // A removed or moved answer: its own area, wherever the columns put it.
    for (auto& column : getChildren())
        if (auto* c = column.asContainer())
            for (auto& a : c->getChildren())
                if (a.getElementTree() == child)
                    return { c, &a };

    // An answer that has left the tree has no position to insert at, so the search by index is
    // skipped.
    if (! child.getParent().isValid())
        return {};

    auto n = static_cast<unsigned> (index);

    for (auto& column : getChildren())
    {
        auto* c = column.asContainer();
        if (c == nullptr)
            continue;

        const auto count = static_cast<unsigned> (c->getChildren().size());

        // An index equal to the count stays in this column and means its end. With columns of 3
        // and 2 answers, index 3 gives the end of the first column, while index 4 leaves 1 and
        // gives the second answer of the second column.
        if (n > count)
        {
            n -= count;
            continue;
        }

        auto it = c->getChildren().begin();
        std::advance (it, static_cast<long> (n));
        return { c, it == c->getChildren().end() ? nullptr : &*it };
    }

    return {};
}

//==============================================================================
Veltrana2MCColumnArea::Veltrana2MCColumnArea (LayoutEngine& e, const juce::ValueTree& answers) : AreaContainerBase (e, answers)
{
    for (const auto& answer : answers)
        appendChild (AreaFactory::answer (e, answer));
}

Veltrana2MCColumnArea::Veltrana2MCColumnArea (ContinuationTag, const Veltrana2MCColumnArea& o)
    : AreaContainerBase (ContinuationOf { o })
{
}

bool Veltrana2MCColumnArea::acceptsChild (const AreaBase* child) const
{
    return dynamic_cast<const Veltrana2MCAnswerArea*> (child) != nullptr;
}

void Veltrana2MCColumnArea::prepareLayout()
{
    forgetPlacementsAfterFirst();
    restartTracker (bottomTracker, *this);
    // The first answer's height when it is still placed, otherwise 0; bandHeight replaces it as
    // more answers are placed.
    contentHeight = firstPartHeight<Veltrana2MCAnswerArea> (this);
}

// Stacks answers from the top of the column until its share is used up, then returns true so that
// the rest go to the next column. The page's bottom plays no part here.
bool Veltrana2MCColumnArea::placeChild (ChildIterator child, float, float h)
{
    auto* answer = dynamic_cast<Veltrana2MCAnswerArea*> (&*child);
    const auto* columns = dynamic_cast<const Veltrana2MCColumnsArea*> (parent.get());
    const auto* mc = enclosingArea<Veltrana2MultipleChoiceArea> (this);
    const int n = mc != nullptr ? mc->getColumnsPerLine() : 1;
    // The total covers all columns, not just this one, whose own number of children changes as
    // answers move on.
    const int total = columns != nullptr ? columns->getAnswerCount() : static_cast<int> (getChildren().size());
    const bool first = child == getChildren().begin();

    if (! std::isfinite (h) || h < 0.0f)
        h = 0.0f;

    // The position within this column, counted from 0 and continued from the answer before.
    int k = 0;
    if (! first)
        if (auto* previous = dynamic_cast<const Veltrana2MCAnswerArea*> (&*std::prev (child)))
            k = previous->getAnswerIndex() + 1;

    // The remainder goes to the leftmost columns, one answer apiece. Seven answers in three
    // columns give 7 / 3 = 2 with 1 left over, so the shares are 3, 2 and 2.
    const int quota = total / n + (columnIndex < total % n ? 1 : 0);

    // In the column with a share of 3, the answer at position 3 is refused. The first answer is
    // accepted whatever the share is, so a column that is given an answer does not stay empty.
    if (! first && k >= quota)
        return true;

    if (answer != nullptr)
        answer->setAnswerIndex (k);

    // Starts at the column's top for the first answer, and also when the one before has no usable
    // box.
    const float top = first || ! std::prev (child)->getBounds().isIndexable() ? bounds.minY
                                                                               : std::prev (child)->getBounds().maxY;
    child->setBox ({ bounds.minX, top, bounds.maxX, top + h });
    return false;
}

// The recount comes last, because it may restart the layout of all columns.
void Veltrana2MCColumnArea::childPlaced (AreaBase* child)
{
    trackPlaced (bottomTracker, child);
    bandHeight();
    recountAnswers();
}

void Veltrana2MCColumnArea::childUnplaced (AreaBase* child)
{
    trackUnplaced (bottomTracker, child);
    bandHeight();
    recountAnswers();
}

// A move leaves the number of answers as it was, so there is no recount here.
void Veltrana2MCColumnArea::childMoved (AreaBase* child)
{
    trackMoved (bottomTracker, child);
    bandHeight();
}

void Veltrana2MCColumnArea::bandHeight()
{
    if (! bottomTracker.refresh() || ! bounds.isIndexable())
        return;

    contentHeight = std::max (0.0f, bottomTracker.getResult() - bounds.minY);
    setBottom (bounds.minY + contentHeight);
}

// Updates the total kept by the enclosing columns area, but only after answers were added to or
// removed from the tree; ordinary placing leaves the flag down and costs no count.
void Veltrana2MCColumnArea::recountAnswers()
{
    auto* columns = dynamic_cast<Veltrana2MCColumnsArea*> (parent.get());
    if (columns == nullptr || ! columns->answersChanged)
        return;

    // Lowered before the restart, so that callbacks during the new layout do not count again.
    columns->answersChanged = false;
    const int n = columns->countAnswers();

    if (n != columns->answerCount)
    {
        columns->answerCount = n;
        // All columns are laid out again, since a new total can change any share: going from 6 to
        // 7 answers in three columns turns 2, 2, 2 into 3, 2, 2.
        engine.restartFrom (columns);
    }
}

std::unique_ptr<AreaBase> Veltrana2MCColumnArea::createAreaForChildElement (const juce::ValueTree& tree)
{
    // Child trees of another type get no area in a column.
    if (! tree.hasType (BK::answerType))
        return {};
    return AreaFactory::answer (engine, tree);
}

std::unique_ptr<AreaContainerBase> Veltrana2MCColumnArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2MCColumnArea (ContinuationTag {}, *this));
}

//==============================================================================
Veltrana2MCAnswerArea::Veltrana2MCAnswerArea (LayoutEngine& e, const juce::ValueTree& answer)
    : AreaContainerBase (e, withAnswerBuffer (answer))
{
    static const juce::Identifier initial[] { BK::isSelected, BK::isCorrect };
    engine.applyElementProperties (*this, initial);
    bufferKey = Element::getBuffer (getElementTree());
    appendAll (*this, AreaFactory::linesOfBuffer (e, bufferKey));
    // Registers for gradeDisplayChanged; the marker's colour depends on whether grades are shown.
    engine.addGradeDisplayArea (this);
}

Veltrana2MCAnswerArea::Veltrana2MCAnswerArea (ContinuationTag, const Veltrana2MCAnswerArea& o)
    : AreaContainerBase (ContinuationOf { o }), bufferKey (o.bufferKey), selected (o.selected), correct (o.correct)
{
    // The continuation is an area of its own with its own marker, so it registers as well. Its two
    // flags are copied, not read from the tree.
    engine.addGradeDisplayArea (this);
}

void Veltrana2MCAnswerArea::elementPropertyChanged (const juce::Identifier& property)
{
    const auto tree = getElementTree();

    if (property == BK::isSelected)
        selected = static_cast<bool> (tree.getProperty (BK::isSelected, false));
    else if (property == BK::isCorrect)
        correct = static_cast<bool> (tree.getProperty (BK::isCorrect, false));
}

bool Veltrana2MCAnswerArea::acceptsChild (const AreaBase* child) const
{
    auto* line = dynamic_cast<const TextRowsArea*> (child);
    return line != nullptr && line->getBufferKey() == bufferKey;
}

void Veltrana2MCAnswerArea::prepareLayout()
{
    forgetPlacementsAfterFirst();
    restartTracker (bottomTracker, *this);
    firstLineHeight = firstPartHeight<TextRowsArea> (this);
}

// Stacks lines to the right of the strip kept free for the marker. It does not refuse a line, even
// past the page's bottom, so an answer is not split here.
bool Veltrana2MCAnswerArea::placeChild (ChildIterator child, float, float h)
{
    if (! std::isfinite (h) || h < 0.0f)
        h = 0.0f;

    const float y = stackedTop (*this, child);
    const float left = bounds.minX + markerStrip;
    // In a column narrower than the strip the right edge is held at the left one, which gives a
    // width of 0 instead of a negative one.
    child->setBox ({ left, y, std::max (bounds.maxX, left), y + h });
    return false;
}

void Veltrana2MCAnswerArea::childPlaced (AreaBase* child)
{
    trackPlaced (bottomTracker, child);
    answerHeight();
}

void Veltrana2MCAnswerArea::childUnplaced (AreaBase* child)
{
    trackUnplaced (bottomTracker, child);
    answerHeight();
}

void Veltrana2MCAnswerArea::childMoved (AreaBase* child)
{
    trackMoved (bottomTracker, child);
    answerHeight();
}

// Unlike a text box, an answer does not restart its layout when the first line's height changes;
// it notes the value and adjusts its bottom.
void Veltrana2MCAnswerArea::answerHeight()
{
    const float first = firstPartHeight<TextRowsArea> (this);

    if (layoutDiffers (first, firstLineHeight))
        firstLineHeight = first;

    if (bottomTracker.refresh() && bounds.isIndexable())
        setBottom (std::max (bounds.minY, bottomTracker.getResult()));
}

Veltrana2MCAnswerArea::Marker Veltrana2MCAnswerArea::marker() const
{
    Marker m;
    const auto* mc = enclosingArea<Veltrana2MultipleChoiceArea> (this);
    const bool multiple = mc != nullptr && mc->isMultipleCorrect();
    // With several correct answers allowed, any mismatch is wrong, including a correct answer left
    // unselected. Otherwise only a selected incorrect answer is wrong, so a correct one left
    // unselected is not marked.
    m.wrong = multiple ? selected != correct : (selected && ! correct);
    // Red needs both a wrong state and grades on display, so without grades the marker does not
    // give the solution away.
    m.colour = m.wrong && engine.getShowsGrades() ? juce::Colours::red : juce::Colours::black;
    m.filled = selected;

    const juce::Rectangle<float> strip { bounds.minX, bounds.minY, markerStrip, bounds.height() };
    // The square is centred over the answer's whole height, so it moves down as lines are added.
    m.square = juce::Rectangle<float> (markerSide, markerSide).withCentre (strip.getCentre());
    return m;
}

void Veltrana2MCAnswerArea::paint (juce::Graphics& g)
{
    if (! bounds.isIndexable())
        return;

    const auto m = marker();
    g.setColour (m.colour);
    g.drawRect (m.square, 1.0f);

    // The inset leaves a gap between the frame and the filling.
    if (m.filled)
        g.fillRect (m.square.reduced (3.0f));
}

void Veltrana2MCAnswerArea::gradeDisplayChanged (bool showing)
{
    if (! showing)
        engine.repaintArea (*this);
}

std::unique_ptr<AreaBase> Veltrana2MCAnswerArea::createAreaForBufferElement (DocumentBuffer* b, DocumentBufferElement* be)
{
    return AreaFactory::forTextElement (engine, b, be);
}

std::unique_ptr<AreaContainerBase> Veltrana2MCAnswerArea::createContinuation()
{
    return std::unique_ptr<AreaContainerBase> (new Veltrana2MCAnswerArea (ContinuationTag {}, *this));
}

//==============================================================================
Veltrana2ImageArea::Veltrana2ImageArea (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
    : AreaDrawableBase (e, be != nullptr ? be->getTree() : juce::ValueTree(), b, be)
{
    // The resource and the scale both lead to computeHeight, so the height is right whichever of
    // them is applied last.
    static const juce::Identifier initial[] { BK::resourceHash, BK::justification, BK::scaleFactor };
    engine.applyElementProperties (*this, initial);
}

void Veltrana2ImageArea::elementPropertyChanged (const juce::Identifier& property)
{
    const auto tree = getElementTree();

    if (property == BK::resourceHash)
    {
        resourceHash = tree.getProperty (BK::resourceHash).toString();
        findResource();
        // A new picture brings its own height.
        computeHeight();
    }
    else if (property == BK::justification)
    {
        justification = static_cast<int> (tree.getProperty (BK::justification, 0));
    }
    else if (property == BK::scaleFactor)
    {
        const auto value = static_cast<double> (tree.getProperty (BK::scaleFactor, 1.0));
        // A negative or non-finite scale falls back to 1. Zero is kept: it gives a height of 0,
        // and paint then draws nothing.
        scaleFactor = std::isfinite (value) && value >= 0.0 ? static_cast<float> (value) : 1.0f;
        computeHeight();
    }
}

void Veltrana2ImageArea::findResource()
{
    // Cleared first, so that an empty or unknown hash does not keep the height of the previous
    // picture.
    resource = {};

    if (resourceHash.isEmpty())
        return;

    if (auto* document = documentOf (engine))
        resource = engine.findResource (document->getResourceManagerTree(), resourceHash);
}

// Multiplies the height stored with the resource by the scale, so layout needs no decoded picture:
// 300 at a scale of 0.5 gives 150. Without a resource the height is 0.
void Veltrana2ImageArea::computeHeight()
{
    double stored = resource.isValid() ? static_cast<double> (resource.getProperty (BK::imageHeight, 0.0)) : 0.0;

    if (! std::isfinite (stored) || stored < 0.0)
        stored = 0.0;

    height = static_cast<float> (stored) * scaleFactor;

    // The product can overflow a float although both factors are finite.
    if (! std::isfinite (height))
        height = 0.0f;
}

juce::Image Veltrana2ImageArea::picture() const
{
    if (auto* document = documentOf (engine); document != nullptr && resourceHash.isNotEmpty())
        return document->getCachedImage (juce::Uuid (resourceHash));
    return {};
}

juce::Rectangle<int> Veltrana2ImageArea::pictureSize() const
{
    if (auto* document = documentOf (engine); document != nullptr && resourceHash.isNotEmpty())
        return document->getPictureSize (juce::Uuid (resourceHash));
    return {};
}

// The scaled width is limited to the area's width, but the height is not reduced with it; paint
// fits the picture into this box. A picture of 800 by 400 at scale 1 in an area 600 wide gets a
// box of 600 by 400 and is drawn 600 by 300.
juce::Rectangle<float> Veltrana2ImageArea::pictureBox (int pictureWidth) const
{
    const float w = std::min (static_cast<float> (pictureWidth) * scaleFactor, bounds.width());
    float x = bounds.maxX - w;

    // Justification 0 puts the box at the left and 2 in the middle; any other value leaves it at
    // the right edge.
    if (justification == 0)
        x = bounds.minX;
    else if (justification == 2)
        x = bounds.minX + (bounds.width() - w) / 2.0f;

    return { x, bounds.minY, w, height };
}

void Veltrana2ImageArea::paint (juce::Graphics& g)
{
    auto* document = documentOf (engine);

    // The height test is written as a negation so that a NaN would also end the painting here.
    if (document == nullptr || resourceHash.isEmpty() || ! bounds.isIndexable() || ! (height > 0.0f))
        return;

    const auto size = pictureSize();

    if (size.isEmpty())
    {
        // A picture that cannot be shown says why, in its place.
        const auto problem = document->getImageProblem (juce::Uuid (resourceHash));
        // With neither a size nor a problem to report, the place stays blank.
        if (problem.isNotEmpty())
            paintRefusal (g, problem);
        return;
    }

    // The picture keeps its proportions inside its box and is only ever reduced; it is
    // decoded at the size it covers on the device, no larger.
    const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::onlyReduceInSize)
                            .appliedTo (size.toFloat(), pictureBox (size.getWidth()));
    // Converts layout units to device pixels: a width of 300 at a factor of 2 asks for 600 pixels.
    // Rounding up keeps the decoded picture from falling short of the area it covers.
    const float scale = std::abs (g.getInternalContext().getPhysicalPixelScaleFactor());
    const int pixelsWide = (int) std::ceil (placed.getWidth() * scale);
    const int pixelsHigh = (int) std::ceil (placed.getHeight() * scale);

    if (pixelsWide <= 0 || pixelsHigh <= 0 || ! std::isfinite (placed.getWidth() * scale))
        return;

    const auto image = document->getPicture (juce::Uuid (resourceHash), pixelsWide, pixelsHigh);

    // The proportions are already settled in the target rectangle, so stretching merely evens out
    // the rounding to whole pixels.
    if (image.isValid())
        g.drawImage (image, placed, juce::RectanglePlacement::stretchToFit, false);
    else if (const auto problem = document->getImageProblem (juce::Uuid (resourceHash)); problem.isNotEmpty())
        paintRefusal (g, problem);
    else
    {
        // Still being decoded: its place, until it is drawn.
        g.setColour (juce::Colour (0xffeeeeee));
        g.fillRect (placed);
    }
}

juce::String Veltrana2ImageArea::refusalText (const juce::String& problem)
{
    // A picture refused for its size (larger than any picture may be, more work than its
    // bytes or what is left of the document file's allowance may take, more memory than
    // there is) shows when it is smaller; a damaged one, or bytes that are no picture, when
    // it is put in again from a good copy.
    const auto tooLarge = problem.startsWith ("picture of ") || problem.startsWith ("not enough memory");
    // The advice is chosen by how the problem text begins, so rewording those messages where they
    // are made also changes the advice given here.
    const auto advice = tooLarge ? "Use a smaller picture." : "Insert the picture again from an intact file.";
    return "Picture not shown: " + problem + ". " + advice;
}

// Gives the same sentence that paint shows, or an empty string when there is no problem to report.
juce::String Veltrana2ImageArea::getRefusal() const
{
    auto* document = documentOf (engine);
    if (document == nullptr || resourceHash.isEmpty())
        return {};
    const auto problem = document->getImageProblem (juce::Uuid (resourceHash));
    return problem.isEmpty() ? juce::String() : refusalText (problem);
}

// Uses the stored width, because a refused picture may have no readable size. Without one the
// area's width is taken, which pictureBox still scales: 600 at a scale of 0.5 gives a box 300
// wide. The cap at 1.0e9 keeps the conversion to int in range.
juce::Rectangle<float> Veltrana2ImageArea::refusalBox() const
{
    const float storedWidth = resource.isValid() ? static_cast<float> (resource.getProperty (BK::imageWidth, 0.0)) : 0.0f;
    return pictureBox (std::isfinite (storedWidth) && storedWidth > 0.0f ? static_cast<int> (std::min (storedWidth, 1.0e9f))
                                                                         : static_cast<int> (bounds.width()));
}

void Veltrana2ImageArea::paintRefusal (juce::Graphics& g, const juce::String& problem) const
{
    const auto area = refusalBox();
    if (area.isEmpty())
        return;
    g.setColour (juce::Colour (0xfff4f4f4));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff9a9a9a));
    g.drawRect (area, 1.0f);
    // The text takes 40 percent of the box's height, limited to between 1 and 14: a box 20 high
    // gives 8, one 50 high gives 14.
    const float fontHeight = juce::jlimit (1.0f, 14.0f, area.getHeight() * 0.4f);
    // A box this small shows the grey frame without text.
    if (area.getHeight() < 6.0f || area.getWidth() < 12.0f)
        return;
    g.setColour (juce::Colour (0xff5a5a5a));
    g.setFont (juce::Font (fontHeight));
    // The margin of 4 on both sides takes 8 off the height, and the rest decides the number of
    // lines: 50 high at font height 14 gives 42 / 14 = 3. At least one line is allowed, and the
    // text may be squeezed to 0.8 of its width.
    g.drawFittedText (refusalText (problem), area.reduced (4.0f).toNearestInt(), juce::Justification::centred,
                      juce::jmax (1, (int) ((area.getHeight() - 8.0f) / fontHeight)), 0.8f);
}
