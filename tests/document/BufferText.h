#pragma once

// The text of a container's buffer (a text box, an answer) as a person reads it.

#include "document/DocumentBuffer.h"

#include <juce_core/juce_core.h>

// The characters of the container's buffer up to its end of text (a line end); empty where
// the container has no buffer.
inline juce::String textOf (const juce::ValueTree& container)
{
    juce::String text;
    if (auto* buffer = Element::getBuffer (container))
        for (int i = 0; auto* element = buffer->getElement (i); ++i)
        {
            if (element->getCharacter() == 10)
                break;
            text += juce::String::charToString ((juce::juce_wchar) element->getCharacter());
        }
    return text;
}
