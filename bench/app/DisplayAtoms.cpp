// Compiled apart from the batches: it includes Xlib, whose macros clash with other sources.

#include "bench/app/AppBenchSupport.h"

#include <X11/Xlib.h>

#include <cstdlib>

void internWindowManagerAtoms()
{
    // The framework's window system looks these names up once, when it starts, without
    // creating them; on a display without a window manager they do not exist until some
    // client makes them. A benchmark that started the window system first (a snapshot of
    // the main component) left them at 0, and the next benchmark's real window then failed
    // with BadAtom on ChangeProperty. The connection stays open: a display whose last client
    // leaves is reset, and its atoms with it.
    static Display* const display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;
    if (display == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_MENU",
                              "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                              "_NET_FRAME_EXTENTS", "_NET_WM_STATE_FULLSCREEN" })
        XInternAtom (display, name, False);
    XSync (display, False);
}
