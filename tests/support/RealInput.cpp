// Compiled on its own (not in a batch): it sees the framework's X declarations, which the
// other sources must not.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "RealInput.h"

#include <X11/extensions/XTest.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
// The application's own connection (the framework's), or null before its first window.
::Display* applicationDisplay()
{
    // Asks for the framework's X system without creating it, so this helper never opens the
    // application's connection itself. A null result makes settle() fail with a message instead of
    // waiting for a reader that does not exist.
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

::Window windowOf (juce::Component& component)
{
    // Zero stands for "no window" throughout this file, and callers test for it before handing the
    // handle to an X request.
    auto* peer = component.getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

// Whether `inner` is `outer` or lies inside it.
bool isInside (::Display* display, ::Window inner, ::Window outer)
{
    // Climbs from `inner` towards the root by asking the server for each window's parent. The
    // comparison comes before the query, so a window directly under the root is still matched
    // before the walk ends there.
    for (::Window w = inner; w != 0;)
    {
        if (w == outer)
            return true;
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return false;
        // XQueryTree allocates the list of children at every step. The walk needs only the parent,
        // but the list still has to be freed.
        if (children != nullptr)
            XFree (children);
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

// Key syms of printable Latin-1 characters equal their character codes, and other characters carry
// the Unicode offset 0x01000000. So 'é' (0xE9) stays 0xE9, while U+20AC becomes 0x010020AC.
// Control characters are mapped to their named keys first, and a line feed and a carriage return
// both press Return.
KeySym keySymOfCharacter (juce::juce_wchar c)
{
    switch (c)
    {
        case '\t': return XK_Tab;
        case '\n':
        case '\r': return XK_Return;
        case '\b': return XK_BackSpace;
        case 27: return XK_Escape;
        default: break;
    }
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return (KeySym) c;
    return (KeySym) (0x01000000 | (unsigned int) c);
}
} // namespace

// A second connection to the X server, separate from the application's, so that the fake input
// reaches the framework through the server as events from outside the process. It owns the
// connection and the changes made to the server's keymap.
struct RealInput::Connection
{
    ::Display* display = nullptr;
    bool hasXTest = false;
    int minKeyCode = 8, maxKeyCode = 255;
    // Spare key codes given a key sym for the harness's life (restored at its end).
    std::map<KeySym, KeyCode> borrowed;
    std::vector<KeyCode> spare;

    Connection()
    {
        // A null name makes Xlib read DISPLAY. On failure the object stays usable as a value:
        // `display` is null and `hasXTest` false, which whyItCannotRun() turns into a message.
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        hasXTest = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;
        XDisplayKeycodes (display, &minKeyCode, &maxKeyCode);
        // Key codes with no key sym at all, from the top (the keymap's own keys lie low).
        int perCode = 0;
        // The mapping is one flat array with `perCode` key syms for each code, starting at
        // `minKeyCode`. With a minimum of 8 and 7 syms a code, those of code 10 begin at index (10
        // - 8) * 7 = 14. A code counts as spare only if every one of its levels is NoSymbol.
        const int count = maxKeyCode - minKeyCode + 1;
        KeySym* map = XGetKeyboardMapping (display, (KeyCode) minKeyCode, count, &perCode);
        if (map != nullptr)
        {
            for (int code = maxKeyCode; code >= minKeyCode; --code)
            {
                bool empty = true;
                for (int level = 0; level < perCode; ++level)
                    empty = empty && map[(code - minKeyCode) * perCode + level] == NoSymbol;
                if (empty)
                    spare.push_back ((KeyCode) code);
            }
            XFree (map);
        }
    }

    // The keymap belongs to the server, not to this connection, so borrowed codes would keep their
    // key syms for later clients. Clearing them restores their earlier state exactly, since only
    // codes without any key sym were lent. This must happen before the connection closes.
    ~Connection()
    {
        if (display == nullptr)
            return;
        for (const auto& [sym, code] : borrowed)
        {
            KeySym none[2] = { NoSymbol, NoSymbol };
            XChangeKeyboardMapping (display, code, 2, none, 1);
        }
        XSync (display, False);
        XCloseDisplay (display);
    }

    // The key code and level (0 plain, 1 with Shift) that type the key sym; a spare key
    // code is given it when the keymap has none.
    bool find (KeySym sym, KeyCode& code, int& level)
    {
        // A key sym that was lent a code before gets the same one again; otherwise repeated
        // characters would use up the spare codes.
        if (auto it = borrowed.find (sym); it != borrowed.end())
        {
            code = it->second;
            level = 0;
            return true;
        }
        // Searches the first group of the keymap, plain level before Shift level for each code. On
        // a layout where 'A' is the shifted 'a' key, the result is that key's code with level 1,
        // and sendKeySym() then adds Shift.
        for (int c = minKeyCode; c <= maxKeyCode; ++c)
            for (int l = 0; l < 2; ++l)
                if (XkbKeycodeToKeysym (display, (KeyCode) c, 0, l) == sym)
                {
                    code = (KeyCode) c;
                    level = l;
                    return true;
                }
        if (spare.empty())
            return false;
        code = spare.back();
        spare.pop_back();
        // Both levels get the same key sym, so the key types it whether or not a modifier of the
        // combination holds Shift.
        KeySym syms[2] = { sym, sym };
        XChangeKeyboardMapping (display, code, 2, syms, 1);
        XSync (display, False);
        borrowed[sym] = code;
        level = 0;
        return true;
    }

    // The last argument of the XTest call is a delay in milliseconds; CurrentTime is 0, so the
    // event is due at once. The call only queues the request, and the caller flushes or syncs.
    void sendKey (KeyCode code, bool down) { XTestFakeKeyEvent (display, code, down ? True : False, CurrentTime); }
    KeyCode codeOf (KeySym sym) const { return XKeysymToKeycode (display, sym); }
};

RealInput::RealInput() : x (std::make_unique<Connection>()) {}

RealInput::~RealInput()
{
    // Releasing a key that is not down does no harm, so the releases need no record of what was
    // pressed. Button 1 can still be down when drag() gave up midway. settle() runs while `x` is
    // alive, and the Connection's destructor restores the keymap afterwards.
    if (x->display != nullptr)
    {
        // No key or button is left held for the next test.
        for (auto sym : { XK_Shift_L, XK_Control_L, XK_Alt_L })
            if (auto code = x->codeOf (sym); code != 0)
                x->sendKey (code, false);
        XTestFakeButtonEvent (x->display, 1, False, CurrentTime);
        settle (5000);
    }
}

// An empty string means that input can be sent. The order names the first cause: without a
// connection `hasXTest` is false too, so the connection has to be checked before the extension.
juce::String RealInput::whyItCannotRun() const
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs a display (the test scripts start Xvfb)";
    if (x->display == nullptr)
        return "cannot connect to the X server of DISPLAY";
    if (! x->hasXTest)
        return "the X server has no XTest extension";
    return {};
}

// Sets the focus directly at the server, without a click. A true result means that the application
// has read the resulting events, not that it holds the focus; windowHasKeyboard() asks the server
// for that.
bool RealInput::focusWindow (juce::Component& component)
{
    if (! whyItCannotRun().isEmpty())
    {
        lastError = whyItCannotRun();
        return false;
    }
    const auto window = windowOf (*component.getTopLevelComponent());
    if (window == 0)
    {
        lastError = "the component has no window";
        return false;
    }
    XSetInputFocus (x->display, window, RevertToParent, CurrentTime);
    XSync (x->display, False);
    return settle();
}

bool RealInput::windowHasKeyboard (juce::Component& component) const
{
    const auto window = windowOf (*component.getTopLevelComponent());
    if (x->display == nullptr || window == 0)
        return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus (x->display, &focus, &revert);
    // The focus can also be None (0) or PointerRoot, which are not windows. Both are ruled out
    // before isInside() would query them. The framework may give the focus to a window inside the
    // top-level one, so equality alone would not be enough.
    return focus != 0 && focus != PointerRoot && isInside (x->display, focus, window);
}

//==============================================================================
bool RealInput::sendKey (const juce::String& combo)
{
    // The last part names the key; a '+' that ends the combination is the plus key.
    const int split = combo.length() > 1 ? combo.substring (0, combo.length() - 1).lastIndexOfChar ('+') : -1;
    // For "ctrl+shift+a" the split is at 10, leaving "a" as the key and "ctrl+shift" as modifiers.
    // For "ctrl++" the final '+' is left out of the search, so the split is at 4 and the key is
    // "+". With no split, -1 + 1 makes the whole text the name.
    const auto name = combo.substring (split + 1);
    juce::StringArray parts;
    if (split > 0)
        parts.addTokens (combo.substring (0, split), "+", {});
    parts.removeEmptyStrings();

    std::vector<unsigned long> modifiers;
    for (const auto& m : parts)
    {
        if (m.equalsIgnoreCase ("ctrl") || m.equalsIgnoreCase ("control"))
            modifiers.push_back (XK_Control_L);
        else if (m.equalsIgnoreCase ("shift"))
            modifiers.push_back (XK_Shift_L);
        else if (m.equalsIgnoreCase ("alt"))
            modifiers.push_back (XK_Alt_L);
        else
        {
            lastError = "unknown modifier \"" + m + "\" in \"" + combo + "\"";
            return false;
        }
    }
    // Longer names go to Xlib and follow its spelling, including case: "Return", "Page_Up", "F5".
    // Modifier names above are matched without regard to case.
    const KeySym sym = name.length() == 1 ? keySymOfCharacter (name[0]) : XStringToKeysym (name.toRawUTF8());
    if (sym == NoSymbol)
    {
        lastError = "no key \"" + name + "\" in \"" + combo + "\"";
        return false;
    }
    return sendKeySym (sym, modifiers);
}

// The common end of sendKey() and type(). It sends the whole press and release but does not wait
// for the application, so a true result means only "sent"; the public callers follow it with
// settle().
bool RealInput::sendKeySym (unsigned long sym, std::vector<unsigned long> modifiers)
{
    if (! whyItCannotRun().isEmpty())
    {
        lastError = whyItCannotRun();
        return false;
    }
    KeyCode code = 0;
    int level = 0;
    if (! x->find ((KeySym) sym, code, level))
    {
        lastError = "the keymap has no key for the key sym " + juce::String::toHexString ((juce::int64) sym) + " and no spare key";
        return false;
    }
    // Adds Shift for a character on the shifted level unless the combination already names it, so
    // that it is pressed once.
    if (level == 1 && std::find (modifiers.begin(), modifiers.end(), (unsigned long) XK_Shift_L) == modifiers.end())
        modifiers.push_back (XK_Shift_L);

    // Records only the modifiers that have a key code, so exactly those pressed are released, in
    // reverse order.
    std::vector<KeyCode> held;
    for (auto m : modifiers)
        if (auto c = x->codeOf ((KeySym) m); c != 0)
        {
            x->sendKey (c, true);
            held.push_back (c);
        }
    x->sendKey (code, true);
    x->sendKey (code, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        x->sendKey (*it, false);
    XFlush (x->display);
    return true;
}

// Runs between two events of a series. With no pause the events go out back to back and the
// application may meet several at once; with a pause, each is handled first and the wait starts
// after that.
bool RealInput::afterEvent (int pauseMs)
{
    if (pauseMs <= 0)
        return true;
    if (! settle())
        return false;
    pause (pauseMs);
    return true;
}

bool RealInput::key (const juce::String& combo) { return sendKey (combo) && settle(); }

bool RealInput::keys (const juce::StringArray& combos, int pauseMs)
{
    // The pause falls between combinations and not after the last, whose handling the final
    // settle() awaits. The first failure ends the series and leaves its reason in `lastError`.
    for (int i = 0; i < combos.size(); ++i)
        if (! sendKey (combos[i]) || (i + 1 < combos.size() && ! afterEvent (pauseMs)))
            return false;
    return settle();
}

bool RealInput::type (const juce::String& text, int pauseMs)
{
    int i = 0;
    const int count = text.length();
    for (auto c : text)
    {
        ++i;
        if (! sendKeySym (keySymOfCharacter (c), {}) || (i < count && ! afterEvent (pauseMs)))
            return false;
    }
    return settle();
}

//==============================================================================
bool RealInput::moveTo (juce::Component& component, juce::Point<int> local)
{
    if (! whyItCannotRun().isEmpty())
    {
        lastError = whyItCannotRun();
        return false;
    }
    // XTest takes the server's pixels, while components use logical units. On a single display at
    // scale 2, the global point (100, 50) is sent as (200, 100).
    const auto logical = component.localPointToGlobal (local);
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
    XTestFakeMotionEvent (x->display, DefaultScreen (x->display), physical.x, physical.y, CurrentTime);
    XFlush (x->display);
    return true;
}

bool RealInput::pressButton()
{
    if (x->display == nullptr)
        return false;
    XTestFakeButtonEvent (x->display, 1, True, CurrentTime);
    XFlush (x->display);
    return true;
}

bool RealInput::releaseButton()
{
    if (x->display == nullptr)
        return false;
    XTestFakeButtonEvent (x->display, 1, False, CurrentTime);
    XFlush (x->display);
    return true;
}

bool RealInput::click (juce::Component& component, std::optional<juce::Point<int>> local)
{
    // Handles what is already pending first, so that the target is computed from the component's
    // current position.
    if (! settle())
        return false;
    // Where the pointer went is checked once the move is handled: a component that moved
    // meanwhile (an update the move let through) is followed, a few times at most.
    for (int attempt = 0;; ++attempt)
    {
        // The centre is taken anew on each pass, so a component that was resized is followed as
        // well as one that moved. Attempts run from 0 to 4, at most five moves.
        const auto at = local.value_or (component.getLocalBounds().getCentre());
        const auto onScreen = component.localPointToGlobal (at);
        if (! moveTo (component, at) || ! settle())
            return false;
        if (component.localPointToGlobal (local.value_or (component.getLocalBounds().getCentre())) == onScreen)
            break;
        if (attempt == 4)
        {
            lastError = "the component kept moving under the pointer";
            return false;
        }
    }
    // Checked after the move, because handling it may have hidden the component; the button would
    // then press whatever lies beneath.
    if (! component.isShowing())
    {
        lastError = "the component to click is not showing";
        return false;
    }
    return pressButton() && releaseButton() && settle();
}

bool RealInput::wheel (juce::Component& component, juce::Point<int> local, int notches)
{
    if (! moveTo (component, local) || ! settle())
        return false;
    // X reports the wheel as buttons 4 (away from the person) and 5 (towards).
    const unsigned int button = notches < 0 ? 4 : 5;
    // A count of -3 presses and releases button 4 three times; 0 only moves the pointer.
    for (int i = 0; i < std::abs (notches); ++i)
    {
        XTestFakeButtonEvent (x->display, button, True, CurrentTime);
        XTestFakeButtonEvent (x->display, button, False, CurrentTime);
    }
    XFlush (x->display);
    return settle();
}

bool RealInput::drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int moves, int pauseMs)
{
    if (! moveTo (component, from) || ! settle() || ! pressButton() || ! afterEvent (pauseMs))
        return false;
    // At least one move, which also keeps the division below from having a zero divisor. From (10,
    // 10) to (50, 30) in 4 moves the pointer visits (20, 15), (30, 20), (40, 25) and (50, 30). The
    // last factor is exactly 1, so the drag ends on `to`.
    moves = std::max (1, moves);
    for (int i = 1; i <= moves; ++i)
    {
        const auto t = static_cast<float> (i) / static_cast<float> (moves);
        const auto at = (from.toFloat() + (to - from).toFloat() * t).roundToInt();
        if (! moveTo (component, at) || ! afterEvent (pauseMs))
            return false;
    }
    return releaseButton() && settle();
}

//==============================================================================
bool RealInput::settle (int timeoutMs)
{
    // Waits in stages: the server handles the requests, the application empties its connection,
    // then the messages it posted are delivered. It runs the message loop itself, so it belongs on
    // the message thread.
    if (x->display == nullptr)
        return false;
    // The server has handled every request of this connection, the fake events among them,
    // and sent what they caused to the application's connection.
    XSync (x->display, False);
    auto* app = applicationDisplay();
    if (app == nullptr)
    {
        lastError = "the application has no connection to the X server";
        return false;
    }
    const int fd = ConnectionNumber (app);
    const auto drained = [app, fd]
    {
        // The lock keeps other threads off the framework's connection during the look. `unread`
        // counts bytes still in the socket, `queued` the events Xlib already holds; QueuedAlready
        // counts them without reading more.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        int unread = 0;
        if (::ioctl (fd, FIONREAD, &unread) != 0)
            unread = 0;
        const int queued = XEventsQueued (app, QueuedAlready);
        return std::pair<int, int> { unread, queued };
    };
    // One deadline covers both the reading of events and the posted messages below.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto* messages = juce::MessageManager::getInstance();
    // Twice drained, with the loop run in between: a read that was under way is finished.
    for (int quiet = 0; quiet < 2;)
    {
        if (juce::Time::getMillisecondCounter() >= until)
        {
            lastError = "the application did not read the events within " + juce::String (timeoutMs) + " ms";
            return false;
        }
        messages->runDispatchLoopUntil (1);
        const auto [unread, queued] = drained();
        // The framework reads its connection when data arrives on it; events that one of its
        // own round trips has already queued wait for the next arrival, which a person's
        // next move or key would bring. An ignored message to one of its windows brings it;
        // with no window left, nothing is waiting for them.
        const bool waiting = unread == 0 && queued > 0 && wakeApplication();
        // Unread bytes or a wake-up start the count again. Passes that find 32, 0 and 0 unread
        // bytes with nothing queued give 0, 1 and 2, which ends the loop.
        quiet = unread == 0 && ! waiting ? quiet + 1 : 0;
    }
    // What the events posted, and what that posts.
    for (int round = 0; round < 3; ++round)
    {
        // The flag is shared with the callback because a timeout can return from here before the
        // callback has run. Posted messages arrive in order, so its arrival shows that those
        // posted earlier were delivered; each further round covers what they posted in turn.
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        while (! delivered->load())
        {
            if (juce::Time::getMillisecondCounter() >= until)
            {
                lastError = "the application's posted messages did not arrive within " + juce::String (timeoutMs) + " ms";
                return false;
            }
            messages->runDispatchLoopUntil (1);
        }
    }
    return true;
}

bool RealInput::sendNow()
{
    // Waits for the server only and does not run the application's message loop, unlike settle().
    if (x->display == nullptr)
        return false;
    XSync (x->display, False);
    return true;
}

// Reads the pixels the server holds for the window instead of painting the component again. It
// does not run the message loop, so repaints still pending are not in the picture. An empty image
// means no window, no overlap or a failed read.
juce::Image RealInput::windowPicture (juce::Component& component, juce::Rectangle<int> local)
{
    auto* top = component.getTopLevelComponent();
    const auto window = windowOf (*top);
    if (x->display == nullptr || window == 0)
        return {};
    // In the window's pixels, inside the window.
    const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
    // At scale 2, an area of (10, 20) sized 30 by 40 in the top-level component becomes (20, 40)
    // sized 60 by 80. The intersection is needed because XGetImage fails for a rectangle that
    // reaches outside the window.
    const auto area = (top->getLocalArea (&component, local).toDouble() * scale).toNearestInt()
                          .getIntersection ((top->getLocalBounds().toDouble() * scale).toNearestInt());
    if (area.isEmpty())
        return {};
    XSync (x->display, False);
    auto* picture = XGetImage (x->display, window, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                               (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (picture == nullptr)
        return {};
    const auto channel = [] (unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return (juce::uint8) 0;
        // The shift is the position of the mask's lowest set bit, and the value is then stretched
        // to 0..255. With mask 0xf800 the shift is 11 and the maximum 31, so a value of 16 gives
        // 16 * 255 / 31 = 131. A zero mask has returned already, as this loop would not end on it.
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const auto value = (pixel & mask) >> shift;
        const auto maximum = mask >> shift;
        return (juce::uint8) (value * 255 / maximum);
    };
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto pixel = XGetPixel (picture, px, py);
            image.setPixelAt (px, py, juce::Colour (channel (pixel, picture->red_mask), channel (pixel, picture->green_mask),
                                                    channel (pixel, picture->blue_mask)));
        }
    XDestroyImage (picture);
    return image;
}

bool RealInput::wakeApplication()
{
    // One message to the first component with a window is enough, since the framework's windows
    // share one connection. With an empty event mask, X delivers it to the client that created the
    // window.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i); component != nullptr && component->getPeer() != nullptr)
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = windowOf (*component);
            event.xclient.message_type = XInternAtom (x->display, "VELTRANA_TEST_WAKE_UP", False);
            event.xclient.format = 32;
            XSendEvent (x->display, event.xclient.window, False, NoEventMask, &event);
            XSync (x->display, False);
            return true;
        }
    return false;
}

void RealInput::pause (int milliseconds)
{
    // Runs the message loop instead of sleeping, so timers, repaints and animations continue
    // during the pause.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (
            (int) std::max<juce::uint32> (1, until - juce::Time::getMillisecondCounter()));
}
