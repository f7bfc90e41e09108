#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Document;

//==============================================================================
// What copy and cut leave for paste: the copied elements and their text. A score's notation
// is kept as its payload bytes, never as the live object, so that every paste (into any
// document) makes a score of its own. The system clipboard receives the text only.
class ApplicationClipboard
{
public:
    virtual ~ApplicationClipboard() = default;

    void clear();
    // Appends a copy of the element tree (a score's notation as its payload bytes).
    void addElement (const juce::ValueTree& element);
    // Characters are gathered in a stream and joined to the text once it is asked for: a
    // string grown by each would be walked and copied anew for every one.
    void addCharacter (juce::juce_wchar character) { characters.appendUTF8Char (character); }

    // Copies of the elements for the document: each score gets a new notation read from
    // the kept bytes; a score whose bytes the document cannot read is left out.
    std::vector<juce::ValueTree> makeElementsFor (Document& document) const;

    const juce::String& getText() const;
    size_t getNumElements() const noexcept { return elements.size(); }

    // The system clipboard, replaceable where there is none (tools and tests).
    virtual void copyTextToSystem (const juce::String& newText) { juce::SystemClipboard::copyTextToClipboard (newText); }
    virtual juce::String getSystemText() { return juce::SystemClipboard::getTextFromClipboard(); }

private:
    struct Entry
    {
        juce::ValueTree tree;      // without "notation"
        juce::MemoryBlock payload; // the notation's bytes
        bool hasNotation = false;
    };
    std::vector<Entry> elements;
    mutable juce::MemoryOutputStream characters; // added since the text was last asked for
    mutable juce::String text;
};
