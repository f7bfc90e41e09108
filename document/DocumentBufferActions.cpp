/*
 * Moves one run of elements between a buffer and an action through insertRange and eraseRange, for
 * two mirrored edits. The size of the action's own vector tells where the run is: end - first
 * elements when the action holds it, none when the buffer does. Both directions check that before
 * touching the buffer, so a call out of turn answers false.
 */
#include "document/DocumentBufferActions.h"

DocumentBufferInsertElementsAction::DocumentBufferInsertElementsAction (DocumentBuffer::Ptr b, int index,
                                                                        std::unique_ptr<DocumentBufferElement> element)
    : buffer (std::move (b)), first (index), end (index + 1)
{
    elements.push_back (std::move (element));
}

DocumentBufferInsertElementsAction::DocumentBufferInsertElementsAction (DocumentBuffer::Ptr b, int index,
                                                                        ElementVector::iterator rangeBegin,
                                                                        ElementVector::iterator rangeEnd)
    : buffer (std::move (b)), first (index), end (index + static_cast<int> (rangeEnd - rangeBegin))
{
    elements.reserve (static_cast<std::size_t> (rangeEnd - rangeBegin));

    // The caller's range keeps its length but is left with null pointers. Three elements given for
    // index 5 make first 5 and end 8.
    for (auto it = rangeBegin; it != rangeEnd; ++it)
        elements.push_back (std::move (*it));
}

bool DocumentBufferInsertElementsAction::perform()
{
    // The run is outside the buffer exactly while the action is not in effect.
    if (buffer == nullptr || elements.size() != static_cast<std::size_t> (end - first))
        return false;

    return buffer->insertRange (first, elements);
}

bool DocumentBufferInsertElementsAction::undo()
{
    // Leftover elements would mean that the insertion is not in effect; a successful perform must
    // therefore leave the vector empty.
    if (buffer == nullptr || ! elements.empty())
        return false;

    return buffer->eraseRange (first, end, elements);
}

//==============================================================================
DocumentBufferEraseElementsAction::DocumentBufferEraseElementsAction (DocumentBuffer::Ptr b, int firstIndex, int endIndex)
    : buffer (std::move (b)), first (firstIndex), end (endIndex)
{
}

DocumentBufferEraseElementsAction::DocumentBufferEraseElementsAction (DocumentBuffer::Ptr b, int index)
    : DocumentBufferEraseElementsAction (std::move (b), index, index + 1)
{
}

bool DocumentBufferEraseElementsAction::perform()
{
    if (buffer == nullptr || ! elements.empty())
        return false;

    return buffer->eraseRange (first, end, elements);
}

bool DocumentBufferEraseElementsAction::undo()
{
    if (buffer == nullptr || elements.size() != static_cast<std::size_t> (end - first))
        return false;

    return buffer->insertRange (first, elements);
}
