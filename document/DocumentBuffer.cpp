/*
 * Keeps the ordered elements of a container tree in a gap buffer and lets listeners follow single
 * elements while the buffer changes. A buffer hangs on its container tree as a property, so the
 * tree's lifetime carries the buffer's. Undoable insertions are wrapped in an action given to the
 * undo manager, while other paths write straight into the storage and tell nobody. insertRange and
 * eraseRange finish changing the storage before they notify, so listeners see the new layout.
 * Listener and element point at each other, and both sides have to be updated together when they
 * part.
 */
#include "document/DocumentBuffer.h"

#include "document/DocumentBufferActions.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"

#include <algorithm>
#include <new>

namespace K = DocumentKeys;

//==============================================================================
DocumentBufferListener::DocumentBufferListener (const DocumentBufferListener& other)
{
    // The new listener's own pointer is still null here, so attachTo adds it to the followed
    // element's list as a further entry. Copying a detached listener passes null and leaves the
    // copy detached.
    attachTo (other.element);
}

void DocumentBufferListener::elementInsertedBefore (DocumentBufferElement*) {}

void DocumentBufferListener::indexChanged (int) {}

void DocumentBufferListener::elementTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}

DocumentBufferListener::~DocumentBufferListener()
{
    detach();
}

void DocumentBufferListener::attachTo (DocumentBufferElement* newElement)
{
    // Attaching again to the same element must not add a second entry, or the listener would be
    // told twice. It also keeps its place in the order of telling.
    if (newElement == element)
        return;

    detach();

    if (newElement != nullptr)
    {
        // This test has to come before push_back: an empty list means the element is not yet
        // registered with its tree. Emptied slots still count as entries, so a listener joining
        // during a property change does not register the element again.
        if (newElement->listeners.empty())
            newElement->tree.addListener (newElement);
        newElement->listeners.push_back (this);
        element = newElement;
    }
}

void DocumentBufferListener::detach()
{
    if (element == nullptr)
        return;

    // The element drops its pointer to this listener first, while the link to the element is still
    // known; clearing the link first would leave a stale entry in the list.
    element->removeListener (this);
    element = nullptr;
}

//==============================================================================
namespace
{
// The elements whose listeners are being told of a property change, innermost first (a
// listener may change another element's tree meanwhile), on this thread. A listener that
// leaves one of them empties its slot, so that the telling goes on over the list it started
// with.
struct PropertyChangeTelling
{
    const DocumentBufferElement* element;
    bool leftSlots;
    PropertyChangeTelling* outer;
};

// Head of a linked list whose nodes live on the stack of the running valueTreePropertyChanged
// calls; null when no property change is being told on this thread.
thread_local PropertyChangeTelling* tellings = nullptr;

PropertyChangeTelling* tellingOf (const DocumentBufferElement* element)
{
    for (auto* t = tellings; t != nullptr; t = t->outer)
        if (t->element == element)
            return t;
    return nullptr;
}
} // namespace

void DocumentBufferElement::removeListener (DocumentBufferListener* listener)
{
    // The telling loop goes by index, so entries must not shift under it. With listeners A, B, C,
    // where A leaves while being told, the list becomes null, B, C and index 1 is still B. Erasing
    // A would move B to index 0 and the loop would skip it.
    if (auto* telling = tellingOf (this))
    {
        std::replace (listeners.begin(), listeners.end(), listener, static_cast<DocumentBufferListener*> (nullptr));
        telling->leftSlots = true;
        return;
    }

    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());

    if (listeners.empty())
        stopListeningToTree();
}

void DocumentBufferElement::stopListeningToTree()
{
    tree.removeListener (this);
    // The framework keeps a handle's list of listeners (room for eight) when its last listener
    // leaves; a new handle of the same tree in its place gives the list back, so that an
    // element no view shows any more holds no more than it did before one showed it.
    juce::ValueTree same (tree);
    // The local copy holds the shared tree while the member is destroyed and rebuilt in the same
    // storage. The copy has to be made before the destructor runs, or nothing would be left to
    // rebuild from.
    tree.~ValueTree();
    new (&tree) juce::ValueTree (std::move (same));
}

void DocumentBufferElement::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    PropertyChangeTelling telling { this, false, tellings };
    tellings = &telling;
    // The count is fixed before the first call. The loop uses indices and not iterators because a
    // listener joining meanwhile may make the list reallocate.
    const auto told = listeners.size();

    // Runs on both the normal and the throwing path. It takes this telling off the chain first,
    // then closes the emptied slots, which is possible now that this loop no longer depends on
    // their positions.
    const auto finish = [&]
    {
        tellings = telling.outer;
        if (telling.leftSlots)
        {
            listeners.erase (std::remove (listeners.begin(), listeners.end(), nullptr), listeners.end());
            // (The handle stays: the framework is still going through its listeners.)
            if (listeners.empty())
                tree.removeListener (this);
        }
    };

    try
    {
        // Listeners that join meanwhile are not told.
        for (std::size_t i = 0; i < told; ++i)
            if (auto* listener = listeners[i])
                listener->elementTreePropertyChanged (changed, property);
    }
    catch (...)
    {
        // The record lives in this stack frame, so it must be unlinked before the exception
        // leaves, or the thread's chain would point at a frame that is gone.
        finish();
        throw;
    }

    finish();
}

//==============================================================================
DocumentBufferElement::DocumentBufferElement (const juce::Identifier& type) : tree (type)
{
    keepScoreOfQuestion();
}

DocumentBufferElement::DocumentBufferElement (const juce::ValueTree& source, bool share)
    : tree (share ? source : source.createCopy())
{
    // A copy is a separate tree, so this leaves the source's icons in place. A shared tree is the
    // caller's own and keeps its properties.
    if (! share)
        tree.removeProperty (K::marginIcons, nullptr);

    keepScoreOfQuestion();
}

void DocumentBufferElement::keepScoreOfQuestion()
{
    // The element's own handle carries the score keeper, so a question in a document keeps
    // its score up to date for as long as it is part of the document.
    if (tree.hasType (K::multipleChoiceType))
        MultipleChoice::keepScore (tree);
}

DocumentBufferElement::~DocumentBufferElement()
{
    // Clearing the back pointers makes a later detach() by these listeners return at once instead
    // of reaching for a destroyed element.
    for (auto* listener : listeners)
        if (listener != nullptr)
            listener->element = nullptr;

    tree.removeListener (this);
}

// The order of steps matters: the style's properties are copied first, so that the character and
// font set afterwards win over any the style brings. With noFont the style's own font stays. The
// tree is new and held by nobody else, so the element shares it and saves a copy.
std::unique_ptr<DocumentBufferElement> DocumentBufferElement::makeGlyph (juce::juce_wchar character,
                                                                         const juce::ValueTree& style, int font)
{
    juce::ValueTree glyph (K::glyphType);

    if (style.isValid())
        glyph.copyPropertiesFrom (style, nullptr);

    glyph.removeProperty (K::marginIcons, nullptr);
    glyph.setProperty (K::character, static_cast<juce::int64> (character), nullptr);

    if (font != noFont)
        glyph.setProperty (K::font, font, nullptr);

    return std::make_unique<DocumentBufferElement> (glyph, true);
}

int DocumentBufferElement::getCharacter (const juce::ValueTree& tree)
{
    if (! tree.hasType (K::glyphType))
        return 0;

    const auto character = static_cast<int> (tree.getProperty (K::character, 0));
    // This is what makes a glyph built from its type alone, as the buffer's constructor adds, read
    // as a terminator.
    return character == 0 ? 10 : character;
}

// Walks a copy of the list and looks each entry up in the live list just before calling it, so a
// listener that has left, or was destroyed by an earlier call, is not touched. One that joins
// during the walk is not in the copy and is not told.
template <typename Call>
void DocumentBufferElement::forEachListener (Call&& call)
{
    // A listener may detach itself (or another) while it is told; only those still
    // attached are called.
    const auto snapshot = listeners;

    for (auto* listener : snapshot)
        if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            call (*listener);
}

void DocumentBufferElement::notifyInsertedBefore (DocumentBufferElement* inserted)
{
    forEachListener ([inserted] (DocumentBufferListener& l) { l.elementInsertedBefore (inserted); });
}

void DocumentBufferElement::notifyErased (DocumentBufferStorage::iterator position)
{
    forEachListener ([position] (DocumentBufferListener& l) { l.elementErased (position); });
}

void DocumentBufferElement::notifyIndexChanged (int newIndex)
{
    forEachListener ([newIndex] (DocumentBufferListener& l) { l.indexChanged (newIndex); });
}

std::unique_ptr<DocumentBufferElement> makeBufferElement (const juce::ValueTree& tree)
{
    return std::make_unique<DocumentBufferElement> (tree, false);
}

//==============================================================================
DocumentBuffer::DocumentBuffer (const juce::Identifier& owner, bool withTerminator) : ownerType (owner)
{
    if (withTerminator)
        emplace_back (std::make_unique<DocumentBufferElement> (K::glyphType));
}

DocumentBuffer::~DocumentBuffer() = default;

// An owner type not named here accepts nothing, and K::headerFooterType is one of those. Among the
// insertions of this class, insertRun is the one that asks; insertText and insertElement do not
// check the type.
bool DocumentBuffer::accepts (const juce::Identifier& type) const
{
    if (ownerType == K::documentType)
        return type == K::textBoxType || type == K::imageType || type == K::multipleChoiceType
               || type == K::notationType || type == K::lineBreakType || type == K::pageBreakType;

    if (ownerType == K::textBoxType || ownerType == K::multipleChoiceAnswerType || ownerType == K::multipleChoiceType)
        return type == K::glyphType;

    return false;
}

juce::Identifier DocumentBuffer::getWrapperTypeFor (const juce::Identifier& type) const
{
    if (ownerType == K::documentType && type == K::glyphType)
        return K::textBoxType;

    return {};
}

bool DocumentBuffer::isValidInsertIndex (int index) const noexcept
{
    // An index equal to the size is valid and means appending. The sign is tested first because a
    // negative index would become a huge value in the cast.
    return index >= 0 && static_cast<size_type> (index) <= size();
}

bool DocumentBuffer::insertText (const juce::String& text, const juce::ValueTree& style, int index,
                                 juce::UndoManager& undoManager)
{
    if (text.isEmpty() || ! isValidInsertIndex (index))
        return false;

    std::vector<std::unique_ptr<DocumentBufferElement>> glyphs;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        glyphs.push_back (DocumentBufferElement::makeGlyph (p.getAndAdvance(), style, DocumentBufferElement::noFont));

    // The undo manager takes ownership of the action. The whole text is one action, so one undo
    // step takes it out again.
    return undoManager.perform (new DocumentBufferInsertElementsAction (this, index, glyphs.begin(), glyphs.end()));
}

int DocumentBuffer::insertElements (const juce::ValueTree*& position, const juce::ValueTree* end, int index,
                                    juce::UndoManager* undoManager)
{
    return insertRun (position, end, index, undoManager, false);
}

void DocumentBuffer::insertWithoutUndo (int index, std::vector<std::unique_ptr<DocumentBufferElement>>& elements)
{
    insert (begin() + index, elements.begin(), elements.end());
    elements.clear();
}

// Alternates between collecting an accepted run and dealing with the tree that ended it. For a
// text box, two glyphs and an image going into a document buffer at 0: the text box goes in at 0,
// the glyphs share one new text box at 1, the image goes in at 2, and the result is 3, since a
// wrapper counts as one element whatever it holds.
int DocumentBuffer::insertRun (const juce::ValueTree*& position, const juce::ValueTree* end, int index,
                               juce::UndoManager* undoManager, bool stopAtRejected)
{
    if (! isValidInsertIndex (index))
        return 0;

    const int startIndex = index;

    for (;;)
    {
        std::vector<std::unique_ptr<DocumentBufferElement>> run;

        for (; position != end && accepts (position->getType()); ++position)
            run.push_back (makeBufferElement (*position));

        if (! run.empty())
        {
            // Taken before the insertion, because insertWithoutUndo leaves the run empty.
            const auto length = static_cast<int> (run.size());

            if (undoManager != nullptr)
                undoManager->perform (new DocumentBufferInsertElementsAction (this, index, run.begin(), run.end()));
            else
                insertWithoutUndo (index, run);

            index += length;
        }

        // Inside a wrapper, position is left on the rejected tree, so the outer call carries on
        // from there.
        if (position == end || stopAtRejected)
            break;

        const auto wrapperType = getWrapperTypeFor (position->getType());

        if (wrapperType.isNull())
        {
            ++position;
            continue;
        }

        auto wrapper = std::make_unique<DocumentBufferElement> (wrapperType);
        auto* wrapperBuffer = new DocumentBuffer (wrapperType, true);
        juce::ValueTree wrapperTree = wrapper->getTree();
        // The property takes a counted reference and so owns the new buffer; if the wrapper is
        // dropped below, the buffer goes with it. getTree() returns a const handle, so a second
        // handle to the same tree is used to set it.
        wrapperTree.setProperty (K::buffer, juce::var (wrapperBuffer), nullptr);

        // The wrapper takes the run it accepts and stops at the first tree it rejects, so
        // nothing after the run is lost to it.
        if (wrapperBuffer->insertRun (position, end, 0, nullptr, true) == 0)
        {
            ++position; // a wrapper that takes nothing would never advance
            continue;
        }

        // insertElement without an undo manager would tell the listeners, so the quiet path puts
        // the wrapper into a list of one and writes it directly.
        if (undoManager != nullptr)
            insertElement (index, std::move (wrapper), undoManager);
        else
        {
            std::vector<std::unique_ptr<DocumentBufferElement>> single;
            single.push_back (std::move (wrapper));
            insertWithoutUndo (index, single);
        }

        ++index;
    }

    return index - startIndex;
}

bool DocumentBuffer::insertElement (int index, std::unique_ptr<DocumentBufferElement> element,
                                    juce::UndoManager* undoManager)
{
    auto action = std::make_unique<DocumentBufferInsertElementsAction> (this, index, std::move (element));

    // release() hands the action to the undo manager. Without one, the action is performed once
    // and destroyed on return.
    if (undoManager != nullptr)
        return undoManager->perform (action.release());

    return action->perform();
}

bool DocumentBuffer::insertRange (int index, ElementList& elements)
{
    if (! isValidInsertIndex (index))
        return false;

    const auto count = static_cast<difference_type> (elements.size());
    auto inserted = insert (begin() + index, elements.begin(), elements.end());
    elements.clear();

    // An empty insertion moves nothing, so the element behind it has no news to hear.
    if (count == 0)
        return true;

    auto following = inserted + count;

    if (following != end())
    {
        auto& next = **following;

        // Inserting X and Y at 2 in front of C tells C about X, then Y, then its new index 4.
        // After appending there is no element behind the run and nobody is told.
        for (auto it = inserted; it != following; ++it)
            next.notifyInsertedBefore (it->get());

        next.notifyIndexChanged (index + static_cast<int> (count));
    }

    return true;
}

bool DocumentBuffer::eraseRange (int first, int last, ElementList& elements)
{
    if (first < 0 || last < first || static_cast<size_type> (last) > size())
        return false;

    // Destroys whatever the list still held; the removed elements are then moved in, which keeps
    // them and their listeners alive outside the buffer.
    elements.clear();
    auto from = begin() + first;
    const auto to = from + (last - first);

    for (auto it = from; it != to; ++it)
        elements.push_back (std::move (*it));

    auto position = erase (from, to);

    // Told after the gap is closed, so the removed elements share one position. Erasing 1 up to 3
    // from A, B, C, D gives the listeners of B and C the place where D now stands, and D hears
    // index 1. A listener must not change the buffer here, since the position is used again for
    // the next one.
    for (auto& removed : elements)
        removed->notifyErased (position);

    if (position != end())
        (*position)->notifyIndexChanged (first);

    return true;
}

// Looks at the hint, then alternates between the next element forward and the next one back. With
// five elements and a hint of 2 the order is 2, 3, 1, 4, 0. A miss costs a look at the whole
// buffer and leaves the hint where it was.
int DocumentBuffer::indexOf (const DocumentBufferElement* element, int key, int hint)
{
    if (key != searchKey)
    {
        searchKey = key;
        searchHint = hint;
    }

    const auto count = static_cast<int> (size());

    if (count == 0)
        return -1;

    // A hit on the last of five elements leaves the hint 5, which is brought back to 4 here. The
    // empty buffer has to be ruled out before, as the upper bound would be -1.
    int back = std::clamp (searchHint, 0, count - 1);
    int forward = back;
    auto backCursor = begin() + back;
    auto forwardCursor = backCursor;

    auto hit = [this] (int index)
    {
        searchHint = index + 1;
        return index;
    };

    for (;;)
    {
        if (backCursor->get() == element)
            return hit (back);

        bool moved = false;

        if (back > 0)
        {
            --back;
            --backCursor;
            moved = true;
        }

        if (forward < count - 1)
        {
            ++forward;
            ++forwardCursor;
            moved = true;

            if (forwardCursor->get() == element)
                return hit (forward);
        }

        // Both cursors stood at the ends and every element has been looked at.
        if (! moved)
            return -1;
    }
}

DocumentBufferElement* DocumentBuffer::getElement (int index) const
{
    if (index < 0 || static_cast<size_type> (index) >= size())
        return nullptr;

    return (*this)[static_cast<size_type> (index)].get();
}

juce::ValueTree DocumentBuffer::getElementTree (int index) const
{
    // The returned handle refers to the element's own tree, so changes made through it reach the
    // element.
    if (auto* element = getElement (index))
        return element->getTree();

    return {};
}

juce::DynamicObject::Ptr DocumentBuffer::clone()
{
    // Starts without a terminator because those of the source are copied along with the other
    // elements; a further one would make the copy longer than the original.
    auto copy = new DocumentBuffer (ownerType, false);

    for (const auto& element : static_cast<const DocumentBufferStorage&> (*this))
        copy->emplace_back (makeBufferElement (element->getTree()));

    return copy;
}

//==============================================================================
namespace Element
{
DocumentBuffer* getBuffer (const juce::ValueTree& container)
{
    // A missing property or a value that is not an object gives a null pointer, and the cast turns
    // an object of another class into null too.
    return dynamic_cast<DocumentBuffer*> (container.getProperty (K::buffer).getDynamicObject());
}

// The container is passed by value, but a tree handle shares its data, so the property set here
// appears in the caller's tree. An existing buffer is returned as it is, without regard to
// ownerType or empty.
DocumentBuffer* getOrCreateBufferOfType (juce::ValueTree container, const juce::Identifier& ownerType, bool empty)
{
    if (auto* existing = getBuffer (container))
        return existing;

    // Tested before the buffer is made: an invalid tree cannot hold the property that would own
    // it.
    if (! container.isValid())
        return nullptr;

    auto* buffer = new DocumentBuffer (ownerType, ! empty);
    container.setProperty (K::buffer, juce::var (buffer), nullptr);
    return buffer;
}

DocumentBuffer* getOrCreateBuffer (juce::ValueTree q, bool empty) { return getOrCreateBufferOfType (q, K::multipleChoiceType, empty); }
DocumentBuffer* getOrCreateAnswerBuffer (juce::ValueTree a, bool empty) { return getOrCreateBufferOfType (a, K::multipleChoiceAnswerType, empty); }
DocumentBuffer* getOrCreateTextBoxBuffer (juce::ValueTree t, bool empty) { return getOrCreateBufferOfType (t, K::textBoxType, empty); }
DocumentBuffer* getOrCreateHeaderFooterBuffer (juce::ValueTree h, bool empty) { return getOrCreateBufferOfType (h, K::headerFooterType, empty); }
} // namespace Element

namespace
{
void appendText (DocumentBuffer& buffer, const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        juce::ValueTree glyph (K::glyphType);
        glyph.setProperty (K::character, static_cast<juce::int64> (p.getAndAdvance()), nullptr);
        buffer.emplace_back (makeBufferElement (glyph));
    }

    // Added for empty text too, so "ab" gives three elements and "" gives one.
    buffer.emplace_back (std::make_unique<DocumentBufferElement> (K::glyphType));
}
} // namespace

void MultipleChoice::setQuestionText (juce::ValueTree question, const juce::String& text)
{
    // Asking for an empty buffer matters when one is created here: its own terminator would
    // otherwise stand in front of the text. A buffer that already has content keeps it, and the
    // text goes behind it.
    if (auto* buffer = Element::getOrCreateBuffer (question, true))
        appendText (*buffer, text);
}

void MultipleChoiceAnswer::setText (juce::ValueTree answer, const juce::String& text)
{
    // A second call adds another text with its own terminator and does not replace the first. An
    // invalid answer tree yields no buffer, and nothing happens.
    if (auto* buffer = Element::getOrCreateAnswerBuffer (answer, true))
        appendText (*buffer, text);
}
