#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window events that the framework has read off its X connection and left unhandled,
// handled at the window's next frame.
//
// The framework handles its X events when the connection has data to read. A call of its
// own that waits for the server (the sync with which it destroys a closed menu's or list's
// window, a question such as where the pointer is) reads every event that came before the
// answer into the connection's queue, where nothing then looks: the exposures of the area a
// closed menu, drop-down list, pop-up or dialog window covered, a button's release, a key,
// waited there until the next event (the pointer moving) came, and the menu's picture stayed
// on the window meanwhile. At each frame of the window (before it paints) whatever waits in
// the queue is handled as the connection's own events are.
class WindowEventBacklog
{
public:
    explicit WindowEventBacklog (juce::Component& window);

    // Handles the events that wait in the queue; false when none waited (or there is no X
    // connection).
    static bool handleWaitingEvents();

private:
    juce::VBlankAttachment frame;
};
