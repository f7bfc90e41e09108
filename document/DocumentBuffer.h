#pragma once

#include "document/GapBuffer.h"

#include <juce_data_structures/juce_data_structures.h>

#include <boost/container/small_vector.hpp>

#include <memory>
#include <vector>

class DocumentBuffer;
class DocumentBufferElement;

// The storage under every document buffer: the elements, owned, in a gap buffer.
using DocumentBufferStorage = GapBuffer<std::unique_ptr<DocumentBufferElement>, 1>;

//==============================================================================
// Follows one element of a document buffer (layout areas derive from it). A listener is
// attached to at most one element; destroying either side detaches them.
class DocumentBufferListener
{
public:
    DocumentBufferListener() = default;
    // A copy follows the same element as the original.
    DocumentBufferListener (const DocumentBufferListener& other);
    DocumentBufferListener& operator= (const DocumentBufferListener&) = delete;

    // An element was inserted in front of the one this listener follows.
    virtual void elementInsertedBefore (DocumentBufferElement* inserted);
    // The element this listener follows was moved out of its buffer; the position is where
    // it stood, valid until the buffer changes again.
    virtual void elementErased (DocumentBufferStorage::iterator position) = 0;
    // The element this listener follows now stands at this index.
    virtual void indexChanged (int newIndex);
    // A property of the element's tree changed. The element listens to its tree once for all
    // its listeners, for as long as it has any, so a listener needs no listener of the tree
    // of its own.
    virtual void elementTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property);

    // Detaches the listener from its element.
    virtual ~DocumentBufferListener();

    // Attaches the listener to the element (detaching it from any other first); null only
    // detaches.
    void attachTo (DocumentBufferElement* element);
    void detach();

    // The element followed, or null while detached.
    DocumentBufferElement* getElement() const noexcept { return element; }

private:
    friend class DocumentBufferElement;
    DocumentBufferElement* element = nullptr;
};

//==============================================================================
// One entry of a document buffer: an element tree and the listeners that follow it.
class DocumentBufferElement : private juce::ValueTree::Listener
{
public:
    using ListenerList = boost::container::small_vector<DocumentBufferListener*, 1>;

    // A new, empty tree of the type.
    explicit DocumentBufferElement (const juce::Identifier& type);
    // With share set the element holds the given tree itself; otherwise a copy of it
    // without "marginIcons" (icons belong to the element they were attached to).
    DocumentBufferElement (const juce::ValueTree& tree, bool share);

    // Detaches every listener first.
    ~DocumentBufferElement() override;

    DocumentBufferElement (const DocumentBufferElement&) = delete;
    DocumentBufferElement& operator= (const DocumentBufferElement&) = delete;

    const juce::ValueTree& getTree() const noexcept { return tree; }
    juce::Identifier getType() const { return tree.getType(); }
    const ListenerList& getListeners() const noexcept { return listeners; }

    // A new "glyph" element with all properties of the style tree (less "marginIcons"),
    // "character" set to the code point and "font" set to the font, unless the font is
    // noFont.
    static constexpr int noFont = 4;
    static std::unique_ptr<DocumentBufferElement> makeGlyph (juce::juce_wchar character,
                                                             const juce::ValueTree& style, int font);

    // 0 for a tree that is not a "glyph"; otherwise its "character", where a missing
    // "character" or 0 reads as 10 (line feed): a terminator.
    static int getCharacter (const juce::ValueTree& tree);
    int getCharacter() const { return getCharacter (tree); }

    // Tell every attached listener, in order of attachment. A listener that detaches
    // during the call is not called afterwards.
    void notifyInsertedBefore (DocumentBufferElement* inserted);
    void notifyErased (DocumentBufferStorage::iterator position);
    void notifyIndexChanged (int newIndex);

private:
    friend class DocumentBufferListener;

    template <typename Call>
    void forEachListener (Call&& call);
    void keepScoreOfQuestion();
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    // A listener leaves the list (its slot is emptied instead while the list is being told of
    // a property change); the last to leave ends the listening to the tree.
    void removeListener (DocumentBufferListener* listener);
    void stopListeningToTree();

    ListenerList listeners;
    juce::ValueTree tree;
};

// A new element holding a copy of the tree (without "marginIcons").
std::unique_ptr<DocumentBufferElement> makeBufferElement (const juce::ValueTree& tree);

//==============================================================================
// The ordered child elements of one container element (the document's flow, a text box,
// a multiple-choice question or answer, a header or footer), held in the container tree's
// "buffer" property. Undoable changes go through DocumentBufferInsertElementsAction and
// DocumentBufferEraseElementsAction; the gap-buffer operations change the buffer directly,
// without undo and without telling listeners.
class DocumentBuffer : public juce::DynamicObject, public DocumentBufferStorage
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DocumentBuffer>;
    // The elements that an undo action holds while they are outside the buffer.
    using ElementList = boost::container::small_vector<std::unique_ptr<DocumentBufferElement>, 1>;

    // With withTerminator set the buffer starts with one terminator (an empty "glyph").
    DocumentBuffer (const juce::Identifier& ownerType, bool withTerminator);
    ~DocumentBuffer() override;

    const juce::Identifier& getOwnerType() const noexcept { return ownerType; }

    // Removes every element, without undo and without telling listeners.
    using DocumentBufferStorage::clear;

    // Whether an element of the type may stand in this buffer.
    bool accepts (const juce::Identifier& elementType) const;
    // The type of the element that holds a run of the rejected type in this buffer
    // ("vl2textBox" for "glyph" in a "document" buffer); the null identifier when none.
    juce::Identifier getWrapperTypeFor (const juce::Identifier& elementType) const;

    // One "glyph" per character of the text (styled by the style tree) inserted at the
    // index as one undoable insertion. Nothing happens, and no action is recorded, for
    // empty text. False when nothing was inserted.
    bool insertText (const juce::String& text, const juce::ValueTree& style, int index,
                     juce::UndoManager& undoManager);

    // Inserts copies of the trees from position up to end at the index, advancing position
    // over them. Runs the buffer accepts go in as they are; a run it rejects goes into a new
    // wrapper element when there is a wrapper type for it (the wrapper takes the trees it
    // accepts and stops at the first it rejects), else each rejected tree is skipped. With
    // an undo manager each run and each wrapper is one undoable insertion; without one the
    // elements go straight into the buffer, telling no listener. Returns the number of
    // elements inserted; none when the index lies outside the buffer.
    int insertElements (const juce::ValueTree*& position, const juce::ValueTree* end, int index,
                        juce::UndoManager* undoManager);

    // Inserts one element at the index: through the undo manager as an undoable insertion,
    // or, without one, moved in at once (telling the listeners). False when the index lies
    // outside the buffer; the element is then destroyed.
    bool insertElement (int index, std::unique_ptr<DocumentBufferElement> element, juce::UndoManager* undoManager);

    // The moves of the undo actions. insertRange moves the list's elements, in order, in
    // front of the element at the index and leaves the list empty; the element behind the
    // run hears of each inserted element and then of its new index. eraseRange moves the
    // elements from first up to end into the list (replacing its contents); each removed
    // element tells its listeners where it stood, and the element behind the range hears
    // its new index. Both change nothing and answer false for indices outside the buffer.
    bool insertRange (int index, ElementList& elements);
    bool eraseRange (int first, int end, ElementList& elements);

    // The index of the element, searched outwards from a hint: when the key differs from
    // the last key, the given hint is used and the key kept; otherwise the hint left by the
    // last hit (its index + 1). A visit of the elements in order under one key therefore
    // finds each at the first look. -1 for an element that is not in the buffer.
    int indexOf (const DocumentBufferElement* element, int key, int hint);
    int getSearchHint() const noexcept { return searchHint; }
    int getSearchKey() const noexcept { return searchKey; }

    // The element at the index, or null outside the buffer.
    DocumentBufferElement* getElement (int index) const;
    // Its tree, or an invalid tree outside the buffer.
    juce::ValueTree getElementTree (int index) const;

    // An independent buffer of the same owner type holding copies of every element tree,
    // in order, without "marginIcons", and with no terminator of its own.
    juce::DynamicObject::Ptr clone() override;

private:
    bool isValidInsertIndex (int index) const noexcept;
    int insertRun (const juce::ValueTree*& position, const juce::ValueTree* end, int index,
                   juce::UndoManager* undoManager, bool stopAtRejected);
    void insertWithoutUndo (int index, std::vector<std::unique_ptr<DocumentBufferElement>>& elements);

    juce::Identifier ownerType;
    int searchHint = 0;
    int searchKey = 0;
};

//==============================================================================
// The buffer of a container tree, created when the tree has none and stored in its
// "buffer" property without undo: with a terminator unless empty is set. The tree's
// property owns the buffer. A "buffer" value that is not a buffer is replaced.
namespace Element
{
DocumentBuffer* getOrCreateBufferOfType (juce::ValueTree container, const juce::Identifier& ownerType, bool empty);
DocumentBuffer* getOrCreateBuffer (juce::ValueTree multipleChoice, bool empty);       // "MultipleChoice"
DocumentBuffer* getOrCreateAnswerBuffer (juce::ValueTree answer, bool empty);          // "MultipleChoiceAnswer"
DocumentBuffer* getOrCreateTextBoxBuffer (juce::ValueTree textBox, bool empty);        // "vl2textBox"
DocumentBuffer* getOrCreateHeaderFooterBuffer (juce::ValueTree headerFooter, bool empty); // "headerFooter"
// The buffer a tree holds, or null.
DocumentBuffer* getBuffer (const juce::ValueTree& container);
} // namespace Element

// The text of a question or answer: appended without undo and without telling listeners
// to the element's buffer, one "glyph" per character, then one terminator.
namespace MultipleChoice
{
void setQuestionText (juce::ValueTree question, const juce::String& text);
}

namespace MultipleChoiceAnswer
{
void setText (juce::ValueTree answer, const juce::String& text);
}
