/*
 * Builds the request for an alert dialog and turns a button's position into the dialog's answer.
 */
#include "primitives/AlertDialogRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

void AlertDialogRecord::ComponentDeleter::operator() (juce::Component* component) const noexcept
{
    delete component;
}

AlertDialogRecord::AlertDialogRecord (const juce::String& title_, const juce::String& message_,
                                      const juce::String& button1, const juce::String& button2,
                                      const juce::String& button3)
    : title (title_), message (message_)
{
    buttons.push_back (button1);
    // An empty second text leaves no gap: the third then takes position 1.
    for (const auto* text : { &button2, &button3 })
        if (text->isNotEmpty())
            buttons.push_back (*text);
}

int alertDialogAnswer (int position, int count) noexcept
{
    if (position < 0 || position >= count)
        return -1;
    // Of three buttons, positions 0, 1 and 2 answer 2, 1 and 0.
    return count - 1 - position;
}
