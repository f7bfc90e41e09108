// Keys, Tab, clicks and drags sent through the X server to the application's window
// (tests/support/RealInput.h), as a person sends them, with the message loop running as it
// runs for a person: at 0 ms between keys and at a person's pace.

#include "JourneyHarness.h"
#include "support/RealInput.h"

#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/ViewCommands.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"
#include "panels/ScoreAssessmentDialog.h"
#include "music/Music.h"
#include "music/graph/MusicNodes.h"

#include <gtest/gtest.h>

// The file's names apart from the other journeys' (one batch compiles them together).
namespace RealInputTest
{

// A window whose one component keeps the keys the framework hands it.
struct KeyRecorder : juce::Component
{
    KeyRecorder() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

struct RecordingWindow
{
    RecordingWindow()
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&recorder, false);
        window.setBounds (20, 20, 300, 200);
        recorder.setBounds (0, 0, 300, 180);
        window.setVisible (true);
    }
    ~RecordingWindow() { window.setContentNonOwned (nullptr, false); }
    KeyRecorder recorder;
    juce::DocumentWindow window { "keys", juce::Colours::grey, 0, true };
};

juce::String describe (const juce::KeyPress& key)
{
    return juce::String::toHexString (key.getKeyCode()) + "/" + juce::String::toHexString ((int) key.getTextCharacter()) + "/"
           + juce::String (key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers);
}

// The keys as X delivers them: what the view's key table names "as X delivers it". A
// control letter carries its control character, Tab and the arrows no text, a shifted
// letter its capital.
TEST (RealInput, KeysArriveAsTheXServerDeliversThem)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    // As an application, so that the framework installs its X error handlers (an Xvfb
    // without a window manager lacks atoms that window creation names).
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    RealInput input;
    ASSERT_TRUE (input.whyItCannotRun().isEmpty()) << input.whyItCannotRun();
    RecordingWindow w;
    ASSERT_TRUE (input.focusWindow (w.window)) << input.lastError;
    w.recorder.grabKeyboardFocus();
    ASSERT_TRUE (input.settle()) << input.lastError;
    ASSERT_TRUE (w.recorder.hasKeyboardFocus (false));

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const std::pair<const char*, juce::KeyPress> rows[] = {
        { "a", juce::KeyPress ('a', {}, 'a') },
        { "A", juce::KeyPress ('A', shift, 'A') },
        { "ctrl+s", juce::KeyPress ('s', ctrl, 0x13) },
        { "ctrl+z", juce::KeyPress ('z', ctrl, 0x1a) },
        { "ctrl+g", juce::KeyPress ('g', ctrl, 0x07) },
        { "ctrl+equal", juce::KeyPress ('=', ctrl, '=') },
        { "ctrl+comma", juce::KeyPress (',', ctrl, ',') },
        { "Tab", juce::KeyPress (juce::KeyPress::tabKey, {}, '\t') },
        { "shift+Tab", juce::KeyPress (juce::KeyPress::tabKey, shift, 0) },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey, {}, '\r') },
        { "BackSpace", juce::KeyPress (juce::KeyPress::backspaceKey, {}, 8) },
        { "Up", juce::KeyPress (juce::KeyPress::upKey, {}, 0) },
    };
    for (const auto& [combo, expected] : rows)
    {
        SCOPED_TRACE (combo);
        w.recorder.keys.clear();
        ASSERT_TRUE (input.key (combo)) << input.lastError;
        ASSERT_EQ (w.recorder.keys.size(), 1u);
        EXPECT_EQ (describe (w.recorder.keys.front()), describe (expected));
    }

    // Typed text at 0 ms and at a person's pace, a character the keymap lacks among it.
    const juce::String text (juce::CharPointer_UTF8 ("ii\xc3\xb8" "42\tV"));
    for (const int pace : { 0, 40 })
    {
        w.recorder.keys.clear();
        ASSERT_TRUE (input.type (text, pace)) << input.lastError;
        juce::String typed;
        for (const auto& k : w.recorder.keys)
            typed << juce::String::charToString (k.getKeyCode() == juce::KeyPress::tabKey ? '\t' : k.getTextCharacter());
        EXPECT_EQ (typed, text) << pace;
    }
}
} // namespace RealInputTest
