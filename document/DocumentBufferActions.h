#pragma once

#include "document/DocumentBuffer.h"

// The two undoable changes of a document buffer, each the other's inverse. The elements
// that are outside the buffer live in the action, so undo and redo move the very same
// element objects (with their trees and listeners) back and forth. Each action counts 10
// units and never merges with another. An index range outside the buffer changes nothing
// and perform or undo answers false.

// Puts a run of elements into a buffer at an index; holds them while it is not in effect.
class DocumentBufferInsertElementsAction : public juce::UndoableAction
{
public:
    DocumentBufferInsertElementsAction (DocumentBuffer::Ptr buffer, int index,
                                        std::unique_ptr<DocumentBufferElement> element);

    using ElementVector = std::vector<std::unique_ptr<DocumentBufferElement>>;
    DocumentBufferInsertElementsAction (DocumentBuffer::Ptr buffer, int index, ElementVector::iterator begin,
                                        ElementVector::iterator end);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    int getFirst() const noexcept { return first; }
    int getEnd() const noexcept { return end; }
    const DocumentBuffer::ElementList& getElements() const noexcept { return elements; }

private:
    DocumentBuffer::Ptr buffer;
    int first, end;
    DocumentBuffer::ElementList elements;
};

// Takes a run of elements out of a buffer; holds them while it is in effect.
class DocumentBufferEraseElementsAction : public juce::UndoableAction
{
public:
    DocumentBufferEraseElementsAction (DocumentBuffer::Ptr buffer, int first, int end);
    DocumentBufferEraseElementsAction (DocumentBuffer::Ptr buffer, int index);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 10; }
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override { return nullptr; }

    int getFirst() const noexcept { return first; }
    int getEnd() const noexcept { return end; }
    const DocumentBuffer::ElementList& getElements() const noexcept { return elements; }

private:
    DocumentBuffer::Ptr buffer;
    int first, end;
    DocumentBuffer::ElementList elements;
};
