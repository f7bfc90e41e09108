// Compiled on its own (not in a batch): it sees the framework's X declarations, which the
// other sources must not.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "app/WindowEventBacklog.h"

WindowEventBacklog::WindowEventBacklog (juce::Component& window)
    : frame (&window, [this] {
          // The frame only looks: the events are handled from the message loop, as the
          // connection's own are, since one of them may close the window whose frame this is.
          if (! posted && eventsWaiting())
          {
              posted = true;
              juce::MessageManager::callAsync ([alive = juce::WeakReference<WindowEventBacklog> (this)] {
                  if (alive != nullptr)
                      alive->posted = false;
                  handleWaitingEvents();
              });
          }
      })
{
}

bool WindowEventBacklog::eventsWaiting()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // The queue only: no read from the connection, no wait for the server.
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
}

bool WindowEventBacklog::handleWaitingEvents()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    auto& x = *juce::X11Symbols::getInstance();
    int waiting = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // The queue only: no read from the connection, no wait for the server.
        waiting = x.xEventsQueued (display, QueuedAlready);
        connection = x.xConnectionNumber (display);
    }
    if (waiting <= 0 || connection < 0)
        return false;
    // The framework's own handler of the connection, which handles everything queued.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
}
