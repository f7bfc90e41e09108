/*
 * Turns copied elements into detached entries and back into trees. addElement serialises a score
 * while holding its lock, and makeElementsFor later reads those bytes into a notation obtained
 * from the target document. Reading leaves the entries unchanged, so one copy can be pasted
 * repeatedly. Text travels separately from the elements.
 */
#include "layout/ApplicationClipboard.h"

#include "document/Document.h"
#include "document/DocumentNotation.h"

void ApplicationClipboard::clear()
{
    elements.clear();
    // Pending characters must go too, or the next getText would append them to the emptied text.
    characters.reset();
    text.clear();
}

const juce::String& ApplicationClipboard::getText() const
{
    if (characters.getDataSize() > 0)
    {
        text += characters.toUTF8();
        // Emptied once joined, so a second call does not append the same characters again.
        characters.reset();
    }
    return text;
}

void ApplicationClipboard::addElement (const juce::ValueTree& element)
{
    Entry entry;
    entry.tree = element.createCopy();
    if (auto notation = Element::getNotation (element))
    {
        // Only the copy loses the property; the source element keeps its live notation.
        entry.tree.removeProperty ("notation", nullptr);
        juce::MemoryOutputStream out (entry.payload, false);
        ScopedObjectLock lock (notation);
        entry.hasNotation = notation->writePayload (out);
        // Trims the payload to the bytes written, since its size is later given to OpenContext.
        out.flush();
        if (! entry.hasNotation)
            return; // a score that cannot be written cannot be pasted either
    }
    elements.push_back (std::move (entry));
}

std::vector<juce::ValueTree> ApplicationClipboard::makeElementsFor (Document& document) const
{
    std::vector<juce::ValueTree> trees;
    for (const auto& entry : elements)
    {
        auto tree = entry.tree.createCopy();
        if (entry.hasNotation)
        {
            auto notation = document.makeNotation();
            if (notation == nullptr)
                continue;
            juce::MemoryInputStream in (entry.payload, false);
            bool read = false;
            {
                // The copied score is read as a file of its size would be.
                prim::OpenContext open ("the copied score", entry.payload.getSize());
                juce::String problem;
                ScopedObjectLock lock (notation);
                read = notation->readPayload (in, open, problem);
            }
            // Skips this element only, so the result can be shorter than getNumElements.
            if (! read)
                continue;
            document.setNotation (tree, notation, nullptr);
        }
        trees.push_back (tree);
    }
    return trees;
}
