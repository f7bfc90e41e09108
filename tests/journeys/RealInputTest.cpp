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

//==============================================================================
Vl2NotationFlow* firstScoreOf (Document& document)
{
    Vl2NotationFlow* first = nullptr;
    document.forEachElement ([&] (const juce::ValueTree& tree) {
        if (first == nullptr)
            first = dynamic_cast<Vl2NotationFlow*> (Element::getNotation (tree).get());
    });
    return first;
}

// The highest note of the score (the caller holds the score's lock).
graph::NoteNode* highestNote (Vl2NotationFlow& score)
{
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    score.getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    graph::NoteNode* highest = nullptr;
    for (auto* node : nodes)
        if (auto* note = dynamic_cast<graph::NoteNode*> (node); note != nullptr && ! note->isRest())
            if (highest == nullptr || note->staffPosition() > highest->staffPosition())
                highest = note;
    return highest;
}

// The soprano's F5 is the score's one highest note.
const char* const plainProgression = "key: C major\n"
                                     "meter: 4/4\n"
                                     "S: E5:1/2 F5 | D5 E5\n"
                                     "A: G4:1/2 A4 | B4 G4\n"
                                     "T: C4:1/2 C4 | G3 G3\n"
                                     "B: C3:1/2 F2 | G2 C3\n";

// The application started, the role given, the document file opened in front and laid out,
// the keyboard on the window; the reason on failure.
struct RealInputJourney
{
    juce::String start (int role, const juce::File& file)
    {
        if (! h.start())
            return h.failure;
        h.getApplication().getUserData().setProperty ("role", role, nullptr);
        getDocumentManager().openWithChooser (file);
        view = h.getActiveDocumentView();
        if (view == nullptr || ! h.waitForLayout (*view))
            return "the document did not open";
        if (! input.focusWindow (h.getWindow()))
            return input.lastError;
        if (! h.waitFor ([this] { return view->hasKeyboardFocus (true); }, 5000))
            return "the page does not have the keyboard";
        return {};
    }

    // As start, on plainProgression written to plain.vlt in the harness's folder.
    juce::String startOnPlainScore (int role)
    {
        const auto file = h.folder().getChildFile ("plain.vlt");
        juce::String error;
        if (! journey::writePlainScore (file, error, plainProgression))
            return "the score was not written: " + error;
        return start (role, file);
    }

    // As start, on a copy of a document of the tools' examples (such as
    // "view-document/box.vlt") in the harness's folder.
    juce::String startOnExample (int role, const juce::String& example)
    {
        const auto file = h.folder().getChildFile (example.fromLastOccurrenceOf ("/", false, false));
        if (! file.getParentDirectory().createDirectory()
            || ! juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/examples/" + example).copyFileTo (file))
            return "the example " + example + " was not copied";
        return start (role, file);
    }
    journey::Harness h;
    RealInput input;
    DocumentView* view = nullptr;
};

// Ctrl+Z, Ctrl+R and Ctrl+S arrive with their control characters; with the score's focus
// they still reach the commands: a note moved by Up goes back by one Ctrl+Z, comes again by
// Ctrl+R, and Ctrl+S saves.
TEST (RealInput, CtrlZRAndSReachTheCommandsWhileTheScoreHasTheFocus)
{
    RealInputJourney j;
    if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_EQ (j.startOnPlainScore (4), "");
    auto& input = j.input;
    auto* view = j.view;
    auto* document = j.h.getActiveDocument();
    auto* score = firstScoreOf (*document);
    ASSERT_NE (score, nullptr);
    graph::NoteNode* note = nullptr;
    {
        ScopedObjectLock lock (*score);
        note = highestNote (*score);
    }
    ASSERT_NE (note, nullptr);
    const auto position = [&] { ScopedObjectLock lock (*score); return note->staffPosition(); };
    const int f5 = position();

    std::optional<juce::Point<int>> at;
    ASSERT_TRUE (j.h.waitFor ([&] { return (at = j.h.findDrawnNode ([note] (graph::MusicNode& n) { return &n == note; })).has_value(); }))
        << "the note is not drawn";
    ASSERT_TRUE (input.click (*view, *at)) << input.lastError;
    ASSERT_NE (view->getCursor().getScoreFocus(), nullptr) << "the click gave the score no focus";
    {
        ScopedObjectLock lock (*score);
        ASSERT_EQ (score->getEditTarget(), note) << "the click did not choose the note";
    }

    ASSERT_TRUE (input.key ("Up")) << input.lastError;
    EXPECT_EQ (position(), f5 + 1) << "Up did not move the note";
    EXPECT_TRUE (document->isModified());
    ASSERT_TRUE (input.key ("ctrl+z")) << input.lastError;
    EXPECT_EQ (position(), f5) << "Ctrl+Z did not undo the move";
    ASSERT_TRUE (input.key ("ctrl+r")) << input.lastError;
    EXPECT_EQ (position(), f5 + 1) << "Ctrl+R did not redo the move";
    ASSERT_TRUE (input.key ("ctrl+s")) << input.lastError;
    EXPECT_TRUE (j.h.waitFor ([&] { return ! document->isModified(); }, 5000)) << "Ctrl+S did not save";
    // The score still has the keys that are its own.
    ASSERT_TRUE (input.key ("Down")) << input.lastError;
    EXPECT_EQ (position(), f5);
}

//==============================================================================
// The text of a container (a text box), newlines as '\n'.
juce::String textOf (const juce::ValueTree& container)
{
    juce::String text;
    if (auto* buffer = Element::getBuffer (container))
        for (int i = 0; i < (int) buffer->size(); ++i)
            if (const int c = DocumentBufferElement::getCharacter (buffer->getElementTree (i)); c > 0)
                text << juce::String::charToString ((juce::juce_wchar) c);
    // The end of the text is no character of it.
    return text.trimCharactersAtEnd ("\n");
}

juce::ValueTree firstTextBox (Document& document)
{
    auto* buffer = document.getDocumentBuffer();
    for (int i = 0; buffer != nullptr && i < (int) buffer->size(); ++i)
        if (auto tree = buffer->getElementTree (i); Element::getBuffer (tree) != nullptr)
            return tree;
    return {};
}

// Tab in a text box is no text and keeps the keyboard on the page: "ab", Tab, "c" types
// "abc" at once and at a person's pace, and the page still has the keys afterwards.
TEST (RealInput, NothingTypedAfterTabInATextBoxIsLost)
{
    for (const int pace : { 0, 60 })
    {
        SCOPED_TRACE (pace);
        RealInputJourney j;
        if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
            GTEST_SKIP() << why;
        ASSERT_EQ (j.startOnExample (4, "view-document/box.vlt"), "");
        auto* view = j.view;
        auto box = firstTextBox (*j.h.getActiveDocument());
        ASSERT_TRUE (box.isValid());
        const auto before = textOf (box);
        ASSERT_EQ (before, "inside the box");

        // A click on the box's "s" (its fourth character) puts the caret beside it.
        auto at = j.h.boxOf (*view, [&] (AreaBase& a) {
            return a.showsBufferElement() && a.getElementTree() == Element::getBuffer (box)->getElementTree (3);
        });
        ASSERT_TRUE (at.has_value());
        const juce::Point<int> pixel (juce::roundToInt ((at->minX + at->maxX) / 2 * view->getScaleX()),
                                      juce::roundToInt ((at->minY + at->maxY) / 2 * view->getScaleY()));
        ASSERT_TRUE (j.input.click (*view, pixel)) << j.input.lastError;
        ASSERT_TRUE (j.input.type ("ab\tc", pace)) << j.input.lastError;
        ASSERT_TRUE (j.h.waitForLayout (*view));
        const auto after = textOf (box);
        EXPECT_EQ (after.length(), before.length() + 3) << after;
        EXPECT_TRUE (after.contains ("abc")) << after;
        EXPECT_TRUE (view->hasKeyboardFocus (false)) << "Tab took the keyboard from the page";
        // Space types a space (it does not scroll the page).
        ASSERT_TRUE (j.input.type (" d", pace)) << j.input.lastError;
        ASSERT_TRUE (j.h.waitForLayout (*view));
        EXPECT_TRUE (textOf (box).contains ("abc d")) << textOf (box);
    }
}

//==============================================================================
// Eight chords in C major, I IV V I vi ii V I, in quarter notes.
const char* const eightChords = "key: C major\n"
                                "meter: 4/4\n"
                                "S: E5:1/4 F5 D5 E5 | C5 D5 D5 E5\n"
                                "A: G4:1/4 A4 B4 G4 | A4 A4 B4 G4\n"
                                "T: C4:1/4 C4 G3 C4 | E4 F3 G3 C4\n"
                                "B: C3:1/4 F2 G2 C3 | A2 D3 G2 C3\n";

// The answers the student typed under each sonority of the front view's first score, in
// score order ("" for none).
juce::StringArray answersInScoreOrder (journey::Harness& h)
{
    juce::StringArray texts;
    auto* document = h.getActiveDocument();
    auto* score = document != nullptr ? firstScoreOf (*document) : nullptr;
    if (score == nullptr)
        return texts;
    ScopedLayoutLock lock;
    ScopedObjectLock objectLock (*score);
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (score->getMusic()->getTop(), tokens);
    for (const auto* token : tokens)
        if (! token->noteNodes.isEmpty())
            texts.add (token->studentAnalysis.getText());
    return texts;
}

// The application started with a student signed in, and a Roman numeral exercise of the
// progression opened as a download's completion opens it: an assignment of the type (with
// its other fields), its copies going to its cache and upload queue folders; the reason on
// failure.
juce::String openAsAssignment (RealInputJourney& j, const char* progression, juce::ValueTree assignment)
{
    const auto file = j.h.folder().getChildFile ("exercise.vlt");
    juce::String error;
    if (! journey::writeRomanNumeralExercise (file, error, progression))
        return error;
    if (! j.h.start())
        return j.h.failure;
    j.h.getApplication().getUserData().setProperty ("role", 1, nullptr);
    const AssignmentInstanceKey key { "course", "set", "exercise" };
    auto stream = file.createInputStream();
    j.h.folder().getChildFile ("cache").createDirectory();
    j.h.folder().getChildFile ("queue").createDirectory();
    auto [document, opened] = getDocumentManager().openFromStream (*stream, file.getFileName(), false, &key);
    if (document == nullptr)
        return "the exercise did not open";
    document->setAssignmentInfo (CourseData::make(), assignment, key, j.h.folder().getChildFile ("cache").getFullPathName(),
                                 j.h.folder().getChildFile ("queue").getFullPathName());
    getDocumentManager().bringToFront (*opened);
    return {};
}

// A student's timed exercise of the progression, opened as a download's completion opens
// it and started by the top bar's Timer button; the reason on failure.
juce::String startTimedExercise (RealInputJourney& j, const char* progression)
{
    auto assignment = AssignmentData::make();
    assignment.setProperty ("assignmenttype", 0x200 | 2, nullptr);
    assignment.setProperty ("timedassignmenttime", 600, nullptr);
    if (const auto why = openAsAssignment (j, progression, assignment); why.isNotEmpty())
        return why;
    j.view = j.h.getActiveDocumentView();
    if (j.view == nullptr || ! j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }))
        return "no view";
    if (! j.input.focusWindow (j.h.getWindow()))
        return j.input.lastError;
    auto& timer = j.h.getTopBar().timerButton.getButton();
    if (! j.h.waitFor ([&] { return timer.isShowing() && timer.isEnabled(); }))
        return "no timer button";
    if (! j.input.click (timer))
        return j.input.lastError;
    if (! j.h.waitFor ([&] { return j.view->isAssignmentTimerRunning(); }))
        return "the timer did not start";
    if (! j.h.waitForLayout (*j.view))
        return "no layout";
    return {};
}

// Clicks the n-th drawn analysis token of the front view and waits until its editor has the
// keyboard; the reason on failure.
juce::String openTokenEditor (RealInputJourney& j, int n)
{
    // A person clicks the page once it stands still: a panel sliding in or a layout still
    // to come moves the systems (and takes an open editor's system away).
    if (! j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }) || ! j.h.waitForLayout (*j.view))
        return "the page did not come to rest";
    std::optional<juce::Point<int>> token;
    if (! j.h.waitFor ([&] { return (token = j.h.findAnalysisToken (n)).has_value(); }))
        return "no analysis token drawn";
    if (! j.input.click (*j.view, *token))
        return j.input.lastError;
    bool opened = false;
    if (! j.h.waitFor ([&] {
            auto* editor = j.view->getTokenEditor();
            opened = opened || editor != nullptr;
            return editor != nullptr && editor->getTextEditor().hasKeyboardFocus (false); }, 15000))
        return opened ? "the token editor opened but has not the keyboard" : "no token editor opened";
    return {};
}

// Seven answers typed with Tab between them land in seven entries, at 0 ms between the keys
// (all of them at once) as at a person's pace.
TEST (RealInput, SevenAnswersTypedWithTabLandInSevenEntries)
{
    const juce::StringArray answers { "I", "IV", "V", "I", "vi", "ii", "V" };
    for (const int pace : { 0, 30 })
    {
        SCOPED_TRACE (pace);
        RealInputJourney j;
        if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
            GTEST_SKIP() << why;
        ASSERT_EQ (startTimedExercise (j, eightChords), "");
        ASSERT_EQ (openTokenEditor (j, 1), "");
        ASSERT_TRUE (j.input.type (answers.joinIntoString ("\t"), pace)) << j.input.lastError;
        ASSERT_TRUE (j.input.key ("Return")) << j.input.lastError;
        ASSERT_TRUE (j.h.waitFor ([&] { return j.view->getTokenEditor() == nullptr; }, 5000)) << "return did not close the editor";
        auto expected = answers;
        expected.add ("");
        EXPECT_EQ (answersInScoreOrder (j.h).joinIntoString ("|"), expected.joinIntoString ("|"));
    }
}

// With the token editor open, the first Ctrl+S saves what was typed (a teacher's answer) and
// the first Ctrl+G grades (a student's).
TEST (RealInput, TheFirstCtrlSOrCtrlGWithTheTokenEditorOpenSavesOrGrades)
{
    {
        RealInputJourney j;
        if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
            GTEST_SKIP() << why;
        const auto file = j.h.folder().getChildFile ("entry.vlt");
        juce::String error;
        ASSERT_TRUE (journey::writeRomanNumeralExercise (file, error)) << error;
        ASSERT_EQ (j.start (4, file), "");
        ASSERT_EQ (openTokenEditor (j, 1), "");
        ASSERT_TRUE (j.input.type ("IV")) << j.input.lastError;
        ASSERT_TRUE (j.h.getActiveDocument()->isModified());
        ASSERT_TRUE (j.input.key ("ctrl+s")) << j.input.lastError;
        EXPECT_EQ (j.view->getTokenEditor(), nullptr);
        EXPECT_TRUE (j.h.waitFor ([&] { return ! j.h.getActiveDocument()->isModified(); }, 5000)) << "the first Ctrl+S did not save";
    }
    {
        RealInputJourney j;
        ASSERT_EQ (startTimedExercise (j, journey::cadenceProgression), "");
        ASSERT_EQ (openTokenEditor (j, 1), "");
        ASSERT_TRUE (j.input.type ("I")) << j.input.lastError;
        auto* document = j.h.getActiveDocument();
        ASSERT_TRUE (j.input.key ("ctrl+g")) << j.input.lastError;
        EXPECT_TRUE (j.h.waitFor ([&] { return document->hasGradeReport(); }, 10000)) << "the first Ctrl+G did not grade";
        EXPECT_EQ (answersInScoreOrder (j.h)[0], "I");
    }
}

//==============================================================================
// After Teacher > Convert Score To Assessment, the keys reach the commands at once: Ctrl+S
// saves and Ctrl+O asks for a file, with no click on the page first.
TEST (RealInput, AfterConvertingAScoreTheKeysReachTheCommands)
{
    RealInputJourney j;
    if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_EQ (j.startOnPlainScore (4), "");
    auto* document = j.h.getActiveDocument();

    // The caret into the score (a click on its note), then the menu's item.
    std::optional<juce::Point<int>> at;
    ASSERT_TRUE (j.h.waitFor ([&] { return (at = j.h.findDrawnNode ([] (graph::MusicNode& n) {
                                                return dynamic_cast<graph::NoteNode*> (&n) != nullptr; })).has_value(); }));
    ASSERT_TRUE (j.input.click (*j.view, *at)) << j.input.lastError;
    ASSERT_TRUE (j.h.useMenuItem ("Teacher", "Convert Score To Assessment"));
    ScoreAssessmentDialog* dialog = nullptr;
    ASSERT_TRUE (j.h.waitFor ([&] { return (dialog = j.h.dialog<ScoreAssessmentDialog> (panelIds::scoreAssessmentDialog)) != nullptr; }));
    ASSERT_TRUE (j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    if (dialog->getTypeBox().getSelectedId() == 0)
        dialog->getTypeBox().setSelectedItemIndex (0);
    ASSERT_TRUE (j.input.click (dialog->getConvertButton())) << j.input.lastError;
    ASSERT_TRUE (j.h.waitFor ([&] { return j.h.dialog<ScoreAssessmentDialog> (panelIds::scoreAssessmentDialog) == nullptr; }))
        << "the dialog stays";
    ASSERT_TRUE (j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (j.input.settle());
    ASSERT_TRUE (document->isModified());

    ASSERT_TRUE (j.input.key ("ctrl+s")) << j.input.lastError;
    EXPECT_TRUE (j.h.waitFor ([&] { return ! document->isModified(); }, 3000)) << "Ctrl+S did nothing after the conversion";
    ASSERT_TRUE (j.input.key ("ctrl+o")) << j.input.lastError;
    EXPECT_TRUE (j.h.waitFor ([&] { return j.h.getApplication().openChooserTitles.size() == 1; }, 3000))
        << "Ctrl+O did nothing after the conversion";
}

// After a student's Grade (the top bar's button, the alert's Grade), the view's keys reach
// the commands: Ctrl+= and Ctrl+- zoom, Ctrl+, shows the preferences.
TEST (RealInput, AfterGradingTheZoomAndPreferencesKeysWork)
{
    RealInputJourney j;
    if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_EQ (startTimedExercise (j, journey::cadenceProgression), "");
    ASSERT_EQ (openTokenEditor (j, 1), "");
    ASSERT_TRUE (j.input.type ("I\n")) << j.input.lastError;
    auto* document = j.h.getActiveDocument();
    auto& bar = j.h.getTopBar();
    ASSERT_TRUE (j.input.click (bar.gradeButton.getButton())) << j.input.lastError;
    AlertDialog* alert = nullptr;
    ASSERT_TRUE (j.h.waitFor ([&] { return (alert = j.h.findAlert ("Grade Document")) != nullptr; }));
    ASSERT_TRUE (j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    juce::Button* grade = nullptr;
    for (int i = 0; i < alert->getNumButtons(); ++i)
        if (alert->getButton (i).getButtonText() == "Grade")
            grade = &alert->getButton (i);
    ASSERT_NE (grade, nullptr);
    ASSERT_TRUE (j.input.click (*grade)) << j.input.lastError;
    ASSERT_TRUE (j.h.waitFor ([&] { return document->hasGradeReport(); })) << "not graded";
    ASSERT_TRUE (j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (j.input.settle());
    EXPECT_EQ (j.h.getMainComponent().getNumDialogs(), 0);
    EXPECT_TRUE (j.view->hasKeyboardFocus (true)) << "the page does not have the keyboard after grading";

    const auto zoom = [&] { return (float) document->getDocumentTree().getProperty ("zoom", 1.0f); };
    const float before = zoom();
    ASSERT_TRUE (j.input.key ("ctrl+equal")) << j.input.lastError;
    EXPECT_GT (zoom(), before) << "Ctrl+= did nothing after grading";
    const float larger = zoom();
    ASSERT_TRUE (j.input.key ("ctrl+minus")) << j.input.lastError;
    EXPECT_LT (zoom(), larger) << "Ctrl+- did nothing after grading";
    ASSERT_TRUE (j.input.key ("ctrl+comma")) << j.input.lastError;
    EXPECT_TRUE (j.h.waitFor ([] { return getDocumentManager().getActiveView() != nullptr
                                          && dynamic_cast<DocumentView*> (getDocumentManager().getActiveView()) == nullptr; }, 3000))
        << "Ctrl+, did not show the preferences";
}

//==============================================================================
// The share of the pixels of two pictures of one size that have (nearly) one colour.
float sameShare (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds() || a.getWidth() * a.getHeight() == 0)
        return 0.0f;
    int same = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) <= 12 && std::abs (p.getGreen() - q.getGreen()) <= 12
                && std::abs (p.getBlue() - q.getBlue()) <= 12)
                ++same;
        }
    return (float) same / (float) (a.getWidth() * a.getHeight());
}

// The areas of the window that the windows of the open menus cover, in the window's pixels.
std::vector<juce::Rectangle<int>> menuAreasOver (juce::Component& window)
{
    std::vector<juce::Rectangle<int>> areas;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* menu = desktop.getComponent (i); menu != nullptr && menu != &window && menu->isShowing())
            if (const auto area = window.getLocalArea (nullptr, menu->getScreenBounds()).getIntersection (window.getLocalBounds());
                ! area.isEmpty())
                areas.push_back (area);
    return areas;
}

// A menu item clicked through the X server (the pointer then rests where the item was):
// the panel opens, and the area that the menu's windows covered shows again what the window
// paints there, with no other event (no move of the pointer) to bring it.
TEST (RealInput, TheAreaAClosedMenuCoveredIsPaintedAgainAtOnce)
{
    struct Case
    {
        const char* menu;
        const char* submenu;
        const char* item;
        const char* panel;
    };
    const Case cases[] = {
        { "File", nullptr, "Page Setup...", "PageSetupControls" },
        { "Insert", "Score Generators", "Show Roman Generator", "RomanGeneratorControls" },
        { "Insert", "Score Generators", "Show Pitch Generator", "PitchGeneratorControls" },
    };
    RealInputJourney j;
    if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    ASSERT_EQ (j.startOnPlainScore (4), "");
    auto& window = j.h.getWindow();
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window.getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    auto& input = j.input;
    const auto menusGone = [&] {
        return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 && menuAreasOver (window).empty();
    };
    // The exposures were left unhandled now and then (in one or two tries of ten): each item
    // is chosen three times.
    const int rounds = 3;
    for (int t = 0; t < rounds * (int) std::size (cases); ++t)
    {
        const auto& c = cases[(size_t) t % std::size (cases)];
        SCOPED_TRACE (juce::String (c.item) + ", try " + juce::String (t / (int) std::size (cases) + 1));
        // The menu's title on the bar clicked through the X server, as a person opens it (the
        // bar's children are its titles, in order).
        const int index = bar->getModel()->getMenuBarNames().indexOf (c.menu);
        ASSERT_TRUE (juce::isPositiveAndBelow (index, bar->getNumChildComponents()));
        auto* title = bar->getChildComponent (index);
        ASSERT_TRUE (input.click (*title)) << input.lastError;
        juce::Component* item = nullptr;
        if (c.submenu != nullptr)
        {
            auto* parent = j.h.findOpenMenuItem (c.submenu);
            ASSERT_NE (parent, nullptr);
            ASSERT_TRUE (input.moveTo (*parent, parent->getLocalBounds().getCentre()) && input.sendNow());
        }
        ASSERT_NE (item = j.h.findOpenMenuItem (c.item), nullptr);
        // A person reads the menu before choosing (the menu ignores a release that comes
        // too soon after it opened).
        RealInput::pause (400);
        ASSERT_NE (item = j.h.findOpenMenuItem (c.item), nullptr);
        const auto areas = menuAreasOver (window);
        ASSERT_FALSE (areas.empty());
        ASSERT_TRUE (input.moveTo (*item, item->getLocalBounds().getCentre()) && input.sendNow());
        RealInput::pause (100);
        // What the server shows there now: the menu.
        std::vector<juce::Image> menuPictures;
        for (const auto& area : areas)
            menuPictures.push_back (input.windowPicture (window, area));
        ASSERT_TRUE (input.pressButton() && input.releaseButton() && input.sendNow());

        ASSERT_TRUE (j.h.waitFor (menusGone, 5000)) << "the menu did not close";
        EXPECT_TRUE (j.h.waitFor ([&] { return j.h.panel<juce::Component> (juce::Identifier (c.panel)) != nullptr
                                                && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 5000))
            << "the panel did not open";
        for (size_t i = 0; i < areas.size(); ++i)
        {
            const auto& area = areas[i];
            SCOPED_TRACE (area.toString());
            float share = 0.0f;
            // Within a person's glance: what the window paints there shows on the screen.
            j.h.waitFor ([&] { return (share = sameShare (input.windowPicture (window, area), window.createComponentSnapshot (area, true)))
                                      >= 0.9f; }, 2000);
            EXPECT_GE (share, 0.9f) << "the area of the closed menu is not painted again";
            EXPECT_LT (sameShare (input.windowPicture (window, area), menuPictures[i]), 0.9f) << "the menu's picture stays";
        }
    }
}

//==============================================================================
// A key that types or moves the caret while the page is scrolled away from it (PageDown)
// brings the caret back into sight.
TEST (RealInput, AKeyThatTypesOrMovesTheCaretBringsItIntoSight)
{
    for (const char* key : { "z", "Left", "BackSpace" })
    {
        SCOPED_TRACE (key);
        RealInputJourney j;
        if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
            GTEST_SKIP() << why;
        ASSERT_EQ (j.startOnExample (4, "view-document/box.vlt"), "");
        auto* view = j.view;
        auto* viewport = view->findParentComponentOfClass<juce::Viewport>();
        ASSERT_NE (viewport, nullptr);
        auto box = firstTextBox (*j.h.getActiveDocument());
        ASSERT_TRUE (box.isValid());
        const auto before = textOf (box);

        // The caret into the box's text, then the page scrolled away from it.
        auto at = j.h.boxOf (*view, [&] (AreaBase& a) {
            return a.showsBufferElement() && a.getElementTree() == Element::getBuffer (box)->getElementTree (3);
        });
        ASSERT_TRUE (at.has_value());
        const juce::Point<int> pixel (juce::roundToInt ((at->minX + at->maxX) / 2 * view->getScaleX()),
                                      juce::roundToInt ((at->minY + at->maxY) / 2 * view->getScaleY()));
        ASSERT_TRUE (j.input.click (*view, pixel)) << j.input.lastError;
        const auto caretInSight = [&] { return viewport->getViewArea().intersects (view->getCursor().getBounds()); };
        ASSERT_TRUE (caretInSight());
        for (int page = 0; page < 3 && caretInSight(); ++page)
            ASSERT_TRUE (j.input.key ("Next")) << j.input.lastError;
        ASSERT_FALSE (caretInSight()) << "PageDown did not scroll the caret out of sight";
        ASSERT_TRUE (view->hasKeyboardFocus (true));

        ASSERT_TRUE (j.input.key (key)) << j.input.lastError;
        ASSERT_TRUE (j.h.waitForLayout (*view));
        ASSERT_TRUE (j.input.settle());
        EXPECT_TRUE (caretInSight()) << "the caret stays out of sight: " << view->getCursor().getBounds().toString()
                                     << " outside " << viewport->getViewArea().toString();
        if (juce::String (key) == "z")
        {
            EXPECT_TRUE (textOf (box).contains ("z")) << textOf (box);
        }
        if (juce::String (key) == "BackSpace")
        {
            EXPECT_EQ (textOf (box).length(), before.length() - 1) << textOf (box);
        }
    }
}

//==============================================================================
// A click on the OK of a required (untimed) assignment's cover sheet acts at once, also when
// the application asks the X server something (here: which window has the keyboard) between the
// button's press and its release, as its own work between a person's press and release does
// (the focus that the press moves): the release is handled without another event.
TEST (RealInput, AClickOnTheCoverSheetsOkActsWhenTheApplicationAsksTheServerBetweenPressAndRelease)
{
    RealInputJourney j;
    if (const auto why = j.h.whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    auto assignment = AssignmentData::make();
    assignment.setProperty ("assignmenttype", 2, nullptr);
    assignment.setProperty ("title", "Required work", nullptr);
    ASSERT_EQ (openAsAssignment (j, journey::cadenceProgression, assignment), "");
    auto& main = j.h.getMainComponent();
    ASSERT_TRUE (j.h.waitFor ([&] { return main.getCoverSheet() != nullptr && main.getCoverSheet()->isShowing(); }))
        << "no cover sheet";
    ASSERT_TRUE (j.h.waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
    ASSERT_TRUE (j.input.focusWindow (j.h.getWindow())) << j.input.lastError;
    juce::Button* ok = nullptr;
    for (auto* child : main.getCoverSheet()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);
    ASSERT_TRUE (ok->isShowing() && ok->isEnabled());

    ASSERT_TRUE (j.input.moveTo (*ok, ok->getLocalBounds().getCentre()) && j.input.settle()) << j.input.lastError;
    ASSERT_TRUE (j.input.pressButton() && j.input.sendNow());
    ASSERT_TRUE (j.h.waitFor ([&] { return ok->isDown(); }, 5000)) << "the press did not arrive";
    // A person holds the button a moment: its pressed picture is drawn meanwhile, and the
    // server has nothing more to tell the application.
    RealInput::pause (300);
    // The release is at the application's connection when the application next waits for
    // an answer of the server.
    ASSERT_TRUE (j.input.releaseButton() && j.input.sendNow());
    ASSERT_NE (j.h.getWindow().getPeer(), nullptr);
    (void) j.h.getWindow().getPeer()->isFocused();
    // The application runs on its own (nothing is sent to wake it).
    EXPECT_TRUE (j.h.waitFor ([&] { return main.getCoverSheet() == nullptr; }, 3000)) << "the click on OK did nothing";
}
} // namespace RealInputTest
