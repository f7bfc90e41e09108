#pragma once

#include <optional>

// Keys and the pointer as a person uses them: every event goes through the X server (its
// XTest extension), which hands it to the window that has the keyboard or lies under the
// pointer, as it hands a person's; the application reads it from its own connection in its
// message loop, exactly as it reads a person's. A key therefore arrives as X delivers it:
// ctrl+S is the key code 's' with the text character 0x13, Tab is the Tab key, a drag is a
// button press, motion events and a release, with whatever the application posted to itself
// in between.
//
// Pace: with pauseMs 0 the events of one call reach the application together, as a fast
// typist's or a busy program's do (the application reads them one after another with no
// posted message delivered between them); with a pause the message loop runs between two
// events for that long, as it does between a person's keys. Every call ends by letting the
// application read and handle all that was sent and deliver what that posted (settle).
//
// Use: one RealInput per test, made after the application's window shows; focusWindow once
// (as a window manager gives the keyboard to a window that is clicked), then keys, typing,
// clicks and drags. The calls return false (with the reason in lastError) when the events
// cannot be sent or the application does not read them within the time.
//
//     RealInput input;
//     ASSERT_TRUE (input.whyItCannotRun().isEmpty()) << input.whyItCannotRun();
//     input.focusWindow (*window);
//     input.click (view, { 40, 60 });
//     input.type ("I\tV\tvi");          // Tab at 0 ms between the answers
//     input.type ("ab", 120);           // a person's pace: 120 ms between the keys
//     input.key ("ctrl+z");
//     input.drag (view, from, to, 60);

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class RealInput
{
public:
    // Opens a connection of its own to the X server of DISPLAY (the one the application uses).
    RealInput();
    ~RealInput();
    RealInput (const RealInput&) = delete;
    RealInput& operator= (const RealInput&) = delete;

    // Why events cannot be sent here (no display, no XTest extension); empty where they can.
    juce::String whyItCannotRun() const;

    // Gives the keyboard (the X input focus) to the window of the component, as a window
    // manager does when a person clicks into a window, and lets the application learn it.
    bool focusWindow (juce::Component& anyComponentOfTheWindow);
    // Whether the X input focus is on the component's window (or a window inside it).
    bool windowHasKeyboard (juce::Component& anyComponentOfTheWindow) const;

    //==========================================================================
    // Keys. A key is named as X names it, with modifiers joined by '+': "ctrl+s", "ctrl+S"
    // (with Shift), "shift+Tab", "Tab", "Return", "Escape", "BackSpace", "Delete", "Up",
    // "ctrl+Up", "ctrl+equal", "ctrl+minus", "ctrl+comma", "a", "alt+x". The modifiers are
    // "ctrl", "shift" and "alt". A single character names the key that types it (Shift
    // added when the keymap has it on the second level).
    bool key (const juce::String& combo);
    // The keys one after another, pauseMs between two of them.
    bool keys (const juce::StringArray& combos, int pauseMs = 0);
    // Types the text, a key press and release per character: '\t' is Tab, '\n' Return and
    // '\b' BackSpace; a character the keymap lacks is put on a spare key for the harness's
    // life (as a person's input method would give it), pauseMs between two keys.
    bool type (const juce::String& text, int pauseMs = 0);

    //==========================================================================
    // The pointer, at a point of the component in its own (logical) pixels; the events go
    // to whatever window and component lie under that point on the screen.
    bool moveTo (juce::Component& component, juce::Point<int> local);
    // The left button pressed and released where the pointer is.
    bool pressButton();
    bool releaseButton();
    // Moves there (the component's centre when no point is given), presses and releases the
    // left button. As a person clicks what they see, what is pending (a layout, a component
    // shown or moved) is handled first and the pointer goes where the component is then;
    // false when it is not showing. A click within the framework's double-click time and
    // distance of the previous one makes a double click, as a person's would: wait between
    // two clicks at one place when that matters.
    bool click (juce::Component& component, std::optional<juce::Point<int>> local = std::nullopt);
    // Moves there and turns the mouse wheel by `notches`: positive towards the person (the
    // page moves up, showing what lies below), negative away; each notch is a press and
    // release of the wheel's button.
    bool wheel (juce::Component& component, juce::Point<int> local, int notches);
    // Moves to `from`, presses the left button, makes `moves` motion events evenly to `to`
    // (pauseMs between two of them), releases there.
    bool drag (juce::Component& component, juce::Point<int> from, juce::Point<int> to, int moves, int pauseMs = 0);

    //==========================================================================
    // Has the X server handle every event sent so far, and nothing more: the application is
    // not woken and reads them in its own time, as it reads a person's.
    bool sendNow();
    // What the X server shows of the component's window in the area (in the component's own
    // pixels), as a person sees it; an invalid image when it cannot be read.
    juce::Image windowPicture (juce::Component& component, juce::Rectangle<int> local);

    //==========================================================================
    // Runs the message loop until the application has read and handled every event sent so
    // far and the messages that posted (and what those post) have been delivered; false when
    // that has not happened within the time.
    bool settle (int timeoutMs = 10000);
    // Runs the message loop for this long (a person's pause).
    static void pause (int milliseconds);

    juce::String lastError;

private:
    struct Connection;
    bool sendKey (const juce::String& combo);
    bool sendKeySym (unsigned long keySym, std::vector<unsigned long> modifierKeySyms);
    bool afterEvent (int pauseMs);
    bool wakeApplication();

    std::unique_ptr<Connection> x;
};
