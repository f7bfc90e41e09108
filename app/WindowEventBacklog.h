#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window events that the framework has read off its X connection and left unhandled,
// handled from the message loop as soon as the window's next frame finds them.
//
// The framework handles its X events when the connection has data to read. A call of its
// own that waits for the server (the sync with which it destroys a closed menu's or list's
// window, a question such as where the pointer is) reads every event that came before the
// answer into the connection's queue, where nothing then looks: the exposures of the area a
// closed menu, drop-down list, pop-up or dialog window covered, a button's release, a key,
// waited there until the next event (the pointer moving) came, and the menu's picture stayed
// on the window meanwhile. At each frame the window looks at the queue, and whatever waits
// there is handled next, from the message loop, as the connection's own events are.
class WindowEventBacklog
{
public:
    explicit WindowEventBacklog (juce::Component& window);

    // Handles the events that wait in the queue; false when none waited (or there is no X
    // connection).
    static bool handleWaitingEvents();

private:
    // True when events wait in the queue (false without an X connection).
    static bool eventsWaiting();

    // A handling is posted and has not run yet.
    bool posted = false;
    juce::VBlankAttachment frame;
    JUCE_DECLARE_WEAK_REFERENCEABLE (WindowEventBacklog)
};
