#pragma once

// Messages of the program's readers that carry their line as " (line N)" in the text, as the
// tools print them: "FILE:N: message".

#include <juce_core/juce_core.h>

namespace toolcommon
{
// "name:N: message" with " (line N)" (and a full stop right after it) taken out of the
// message; "name:fallbackLine: message" when the message names no line.
inline juce::String locatedMessage (const juce::String& name, const juce::String& message, int fallbackLine)
{
    const auto at = message.lastIndexOf (" (line ");
    const auto close = at < 0 ? -1 : message.indexOfChar (at, ')');
    if (close > at + 7)
    {
        const auto line = message.substring (at + 7, close);
        if (line.containsOnly ("0123456789"))
        {
            auto rest = message.substring (close + 1);
            if (rest == ".")
                rest = {};
            return name + ":" + line + ": " + message.substring (0, at) + rest;
        }
    }
    return name + ":" + juce::String (fallbackLine) + ": " + message;
}
} // namespace toolcommon
