// The in-place analysis token editor on a typeset score in a real document view, driven by
// view-document's script language; and deleting a marked margin icon.

#include "WindowEvents.h"
#include "document/Document.h"
#include "document/DocumentBufferActions.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/AnalysisTokenEditor.h"
#include "layout/DocumentView.h"
#include "layout/MarginAreas.h"
#include "layout/NotationAreas.h"
#include "tools/view-document/ViewScript.h"

#include <gtest/gtest.h>

#include <thread>

// The framework instance the view tests share (DocumentViewTest.cpp).
extern juce::ScopedJuceInitialiser_GUI* documentViewTestGui;

namespace tokeneditortest
{
void keepGui()
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    if (documentViewTestGui == nullptr)
        documentViewTestGui = new juce::ScopedJuceInitialiser_GUI();
}

viewscript::Resources& resources()
{
    static viewscript::Resources shared;
    static const juce::String error = shared.load (juce::File (VELTRANA_RESOURCES_DIR));
    EXPECT_TRUE (error.isEmpty()) << error;
    return shared;
}

juce::File example (const char* name)
{
    return juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/examples/view-document").getChildFile (name);
}

// Runs the ";"-separated lines; what they printed, " | " between lines.
juce::String run (viewscript::Session& session, const juce::String& script)
{
    juce::StringArray lines, out;
    lines.addTokens (script, ";", "");
    for (const auto& line : lines)
    {
        const auto error = session.run (line, out);
        EXPECT_TRUE (error.isEmpty()) << line << ": " << error;
    }
    return out.joinIntoString (" | ");
}

// The document manager's part, counting the hidden explanation tips.
class TipCountingHooks : public DocumentManagerHooks
{
public:
    void documentModifiedChanged (Document&) override {}
    void setActiveElement (const juce::ValueTree&, const juce::ValueTree&) override {}
    void setCacheState (const AssignmentFileKey&, int, int) override {}
    void uploadQueuedFiles() override {}
    void reportSaveFailure (const AssignmentFileKey&, const juce::String&) override {}
    void gradeReportCleared (Document&) override {}
    void hideAnnotationTip() override { ++hides; }
    int hides = 0;
};

// text.vlt with the two bars of cadence.txt inserted before its text (element 0): a
// teacher's score, or an exercise in roman numerals for a student.
std::unique_ptr<viewscript::Session> openScore (bool exercise, DocumentManagerHooks* hooks = nullptr)
{
    keepGui();
    auto session = std::make_unique<viewscript::Session> (resources());
    session->managerHooks = hooks;
    const auto error = session->open (example ("text.vlt"), "text.vlt");
    EXPECT_TRUE (error.isEmpty()) << error;
    run (*session, "caret 0 before;score cadence.txt");
    if (exercise)
    {
        session->host.setRole (1);
        auto flow = Element::getNotation (session->getDocument().getDocumentBuffer()->getElementTree (0));
        auto* score = dynamic_cast<Vl2NotationFlow*> (flow.get());
        EXPECT_NE (score, nullptr);
        if (score != nullptr)
        {
            ScopedLayoutLock lock (session->getView().getLayoutEngine());
            ScopedObjectLock objectLock (*score);
            score->setAssessmentType (0x111); // roman numeral analysis
            score->requestRelayout (false, nullptr);
        }
        session->settle();
    }
    return session;
}

Vl2NotationFlow* scoreOf (viewscript::Session& session)
{
    auto flow = Element::getNotation (session.getDocument().getDocumentBuffer()->getElementTree (0));
    return dynamic_cast<Vl2NotationFlow*> (flow.get());
}

juce::String editorLine (viewscript::Session& session)
{
    juce::StringArray out;
    session.run ("print", out);
    return out[out.size() - 1];
}

juce::MemoryBlock savedBytes (viewscript::Session& session)
{
    juce::MemoryOutputStream stream;
    EXPECT_TRUE (session.getDocument().saveToStream (stream).wasOk());
    return stream.getMemoryBlock();
}

struct KeyCase
{
    bool exercise;
    const char* script;
    const char* editor;  // the last print line
    const char* answers; // the score's answers afterwards
    bool errorColour;    // the field shows the error colour (only while open)
};

// The answers of the two bars as the teacher opens them: I IV V7 I, vi ii6 V I.
const KeyCase keyCases[] = {
    // Each parsable text is the answer at once; the field starts wholly selected.
    { false, "token 0 2;type V", "editor \"V\"", "answers C:I V V7 I vi ii6 V I", false },
    { false, "token 0 2;type V7", "editor \"V7\"", "answers C:I V7 V7 I vi ii6 V I", false },
    // An unparsable text is the answer as typed (drawn marked, no readable prefix kept) and
    // shows the error colour; return keeps the editor open, and a parsable text afterwards
    // is taken again.
    { false, "token 0 2;type V7q", "editor \"V7q\"", "answers C:I V7q V7 I vi ii6 V I", true },
    { false, "token 0 2;type V7q;key return", "editor \"V7q\"", "answers C:I V7q V7 I vi ii6 V I", true },
    { false, "token 0 2;type V7q;key backspace", "editor \"V7\"", "answers C:I V7 V7 I vi ii6 V I", false },
    // A parsable return closes the editor.
    { false, "token 0 2;type ii6;key return", "editor none", "answers C:I ii6 V7 I vi ii6 V I", false },
    // Ctrl+right and Tab go to the next token, Ctrl+left and Shift+Tab to the previous one.
    { false, "token 0 1;key ctrl+right", "editor \"IV\"", "answers C:I IV V7 I vi ii6 V I", false },
    { false, "token 0 1;key tab;key tab", "editor \"V7\"", "answers C:I IV V7 I vi ii6 V I", false },
    { false, "token 0 3;key ctrl+left", "editor \"IV\"", "answers C:I IV V7 I vi ii6 V I", false },
    { false, "token 0 5;key shift+tab", "editor \"I\"", "answers C:I IV V7 I vi ii6 V I", false },
    // From the first bar's last token into the second bar, typing on the way.
    { false, "token 0 4;type I6;key tab;type IV", "editor \"IV\"", "answers C:I IV V7 I6 IV ii6 V I", false },
    // 32 characters at most.
    { false, "token 0 2;type 1234567890123456789012345678901234567890", "editor \"12345678901234567890123456789012\"",
      "answers C:I 12345678901234567890123456789012 V7 I vi ii6 V I", true },
    // A click elsewhere closes the editor.
    { false, "token 0 2;type V;click 400 1000", "editor none", "answers C:I V V7 I vi ii6 V I", false },
    // A student's text is kept as typed, and return always closes the editor.
    // The exercise asks for an answer under each of the eight chords only, not under the
    // opening barline, clef, key, meter or barline columns.
    { true, "token 0 2;type IV", "editor \"IV\"", "answers - IV - - - - - -", false },
    { true, "token 0 2;type zz", "editor \"zz\"", "answers - zz - - - - - -", false },
    { true, "token 0 2;type zz;key return", "editor none", "answers - zz - - - - - -", false },
};

class TokenEditorKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (TokenEditorKeys, KeysCommitMoveAndClose)
{
    const auto& c = GetParam();
    auto session = openScore (c.exercise);
    run (*session, c.script);
    EXPECT_EQ (editorLine (*session), juce::String (c.editor)) << c.script;
    EXPECT_EQ (run (*session, "answers 0"), juce::String (c.answers)) << c.script;
    if (auto* editor = session->getView().getTokenEditor())
    {
        const auto background = editor->getTextEditor().findColour (juce::TextEditor::backgroundColourId);
        EXPECT_EQ (background, c.errorColour ? AnalysisTokenEditor::errorColour() : juce::Colours::white) << c.script;
    }
}

INSTANTIATE_TEST_SUITE_P (Scripts, TokenEditorKeys, ::testing::ValuesIn (keyCases));

TEST (TokenEditor, IsTheTextFieldTheScoreAsksFor)
{
    auto session = openScore (false);
    run (*session, "token 0 2");
    auto* editor = session->getView().getTokenEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "AnalysisTokenEditor");
    EXPECT_EQ (editor->getParentComponent(), &session->getView());
    EXPECT_EQ (editor->getBounds().getWidth(), 48);
    EXPECT_EQ (editor->getBounds().getHeight(), 24);
    EXPECT_FALSE (editor->isStudentMode());
    EXPECT_EQ (editor->getDisplayStyle(), 1);
    EXPECT_NE (editor->getAnchorArea(), nullptr);
    auto& field = editor->getTextEditor();
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, 0, 48, 24));
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colours::black);
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightedTextColourId), juce::Colours::black);
    EXPECT_EQ (AnalysisTokenEditor::errorColour(), juce::Colour (0xffffcfbc));
    // One editor at a time: opening another token replaces it.
    run (*session, "token 0 3");
    int editors = 0;
    for (auto* child : session->getView().getChildren())
        editors += dynamic_cast<AnalysisTokenEditor*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (editors, 1);
    EXPECT_EQ (editorLine (*session), "editor \"V7\"");
}

TEST (TokenEditor, AClickElsewhereClosesTheEditorAndHidesTheTip)
{
    TipCountingHooks hooks;
    auto session = openScore (false, &hooks);
    run (*session, "token 0 2");
    ASSERT_NE (session->getView().getTokenEditor(), nullptr);
    const int before = hooks.hides;
    run (*session, "click 400 1000");
    EXPECT_EQ (session->getView().getTokenEditor(), nullptr);
    pumpWindowEventsUntil ([&] { return hooks.hides != before; });
    EXPECT_EQ (hooks.hides, before + 1);
    // Without an editor a press hides nothing more.
    run (*session, "click 400 1000");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    deliverPostedMessages(); // a hide posted by mistake would have arrived now
    EXPECT_EQ (hooks.hides, before + 1);
}

TEST (TokenEditor, NudgesStopAtTheViewsEdges)
{
    auto session = openScore (false);
    run (*session, "token 0 2");
    auto* editor = session->getView().getTokenEditor();
    ASSERT_NE (editor, nullptr);
    const int width = session->getView().getWidth(), height = session->getView().getHeight();

    struct Nudge
    {
        juce::Point<int> from;
        const char* key;
        juce::Point<int> to;
    };
    const Nudge nudges[] = {
        { { 100, 100 }, "key ctrl+shift+right", { 124, 100 } },
        { { 100, 100 }, "key ctrl+alt+left", { 76, 100 } },
        { { 100, 100 }, "key ctrl+shift+up", { 100, 90 } },
        { { 100, 100 }, "key ctrl+alt+down", { 100, 110 } },
        // At the edges nothing moves.
        { { width - 48, 100 }, "key ctrl+shift+right", { width - 48, 100 } },
        { { width - 60, 100 }, "key ctrl+shift+right", { width - 60, 100 } },
        { { 20, 100 }, "key ctrl+shift+left", { 20, 100 } },
        { { 100, 5 }, "key ctrl+shift+up", { 100, 5 } },
        { { 100, height - 30 }, "key ctrl+shift+down", { 100, height - 30 } },
    };
    for (const auto& n : nudges)
    {
        editor->setTopLeftPosition (n.from);
        run (*session, n.key);
        ASSERT_EQ (session->getView().getTokenEditor(), editor) << n.key;
        EXPECT_EQ (editor->getPosition(), n.to) << n.key << " from " << n.from.toString();
    }
    // Ctrl+Shift with ">" and "<" nudge as well.
    editor->setTopLeftPosition (100, 100);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('>', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, '>'),
                                     &editor->getTextEditor()));
    EXPECT_EQ (editor->getX(), 124);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('<', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, '<'),
                                     &editor->getTextEditor()));
    EXPECT_EQ (editor->getX(), 100);
    // Plain arrows are the field's own.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::leftKey), &editor->getTextEditor()));
}

// After the editor closes, undo gives the entry as it opened and the saved bytes of before;
// redo the committed answer and the bytes after the edit.
TEST (TokenEditor, OneUndoStepPerOpenedToken)
{
    auto session = openScore (false);
    const auto before = savedBytes (*session);
    run (*session, "token 0 2;type vi;key backspace;key backspace;type V;key return");
    const auto edited = savedBytes (*session);
    EXPECT_NE (edited, before);
    EXPECT_EQ (run (*session, "answers 0"), "answers C:I V V7 I vi ii6 V I");

    EXPECT_TRUE (session->getView().undo());
    session->settle();
    EXPECT_EQ (run (*session, "answers 0"), "answers C:I IV V7 I vi ii6 V I");
    EXPECT_EQ (savedBytes (*session), before);

    EXPECT_TRUE (session->getView().redo());
    session->settle();
    EXPECT_EQ (run (*session, "answers 0"), "answers C:I V V7 I vi ii6 V I");
    EXPECT_EQ (savedBytes (*session), edited);

    // Two tokens edited in one go: two steps, undone one after the other.
    run (*session, "token 0 3;type I;key tab;type V;key return");
    EXPECT_EQ (run (*session, "answers 0"), "answers C:I V I V vi ii6 V I");
    EXPECT_TRUE (session->getView().undo());
    session->settle();
    EXPECT_EQ (run (*session, "answers 0"), "answers C:I V I I vi ii6 V I");
    EXPECT_TRUE (session->getView().undo());
    session->settle();
    EXPECT_EQ (savedBytes (*session), edited);
}

// Three moves in a row: each deletes the editor whose key callback runs and opens the next
// one; nothing touches the deleted one (the sanitizer run checks).
TEST (TokenEditor, ThreeMovesLeaveOneLiveEditor)
{
    auto session = openScore (false);
    run (*session, "token 0 1;key ctrl+right;key tab;key ctrl+left");
    auto* editor = session->getView().getTokenEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "IV");
    EXPECT_EQ (editor->getParentComponent(), &session->getView());
    // Past the last token nothing moves.
    run (*session, "token 0 8;key ctrl+right;key tab");
    EXPECT_EQ (editorLine (*session), "editor \"I\"");
}

// The view's pointer is cleared whatever the score's state when the editor goes, so the view
// never deletes it a second time.
TEST (TokenEditor, ClosingClearsTheViewsPointerEvenWithoutTheScoresArea)
{
    auto session = openScore (false);
    run (*session, "token 0 2");
    auto* score = scoreOf (*session);
    ASSERT_NE (score, nullptr);
    auto* host = score->hostArea;
    {
        ScopedLayoutLock lock;
        score->hostArea = nullptr;
    }
    delete session->getView().getTokenEditor();
    EXPECT_EQ (session->getView().getTokenEditor(), nullptr);
    {
        ScopedLayoutLock lock;
        score->hostArea = host;
    }
    session->getView().closeAnalysisTokenEditor();
    EXPECT_EQ (editorLine (*session), "editor none");
}

// A pass on the layout thread that drops the anchor area only clears the anchor; the editor
// closes on the message thread.
TEST (TokenEditor, AnAreaDroppedOnTheLayoutThreadClosesTheEditorLater)
{
    auto session = openScore (false);
    run (*session, "token 0 2");
    auto* editor = session->getView().getTokenEditor();
    ASSERT_NE (editor, nullptr);
    auto* anchor = editor->getAnchorArea();
    ASSERT_NE (anchor, nullptr);

    std::thread layoutThread ([&] {
        ScopedLayoutLock lock;
        session->getView().forgetArea (*anchor);
    });
    layoutThread.join();
    ASSERT_EQ (session->getView().getTokenEditor(), editor);
    EXPECT_EQ (editor->getAnchorArea(), nullptr);

    pumpWindowEventsUntil ([&] { return session->getView().getTokenEditor() == nullptr; });
    EXPECT_EQ (session->getView().getTokenEditor(), nullptr);
}

// Removing the score removes its system areas: the editor anchored there closes.
TEST (TokenEditor, RemovingTheScoreClosesItsEditor)
{
    auto session = openScore (false);
    run (*session, "token 0 2;type V");
    {
        ScopedLayoutLock lock (session->getView().getLayoutEngine());
        auto& undoManager = session->getDocument().getUndoManager();
        undoManager.beginNewTransaction();
        undoManager.perform (new DocumentBufferEraseElementsAction (session->getDocument().getDocumentBuffer(), 0));
    }
    session->settle();
    EXPECT_EQ (session->getView().getTokenEditor(), nullptr);
    EXPECT_TRUE (session->getView().undo());
    session->settle();
    EXPECT_EQ (run (*session, "answers 0"), "answers C:I V V7 I vi ii6 V I");
}

//==============================================================================
// A margin icon of box.vlt's first element, marked by a click.
struct MarkedIcon
{
    explicit MarkedIcon (bool student)
    {
        keepGui();
        session = std::make_unique<viewscript::Session> (resources());
        session->host.setRole (student ? 1 : 4);
        EXPECT_TRUE (session->open (example ("box.vlt"), "box.vlt").isEmpty());
        auto& document = session->getDocument();
        {
            ScopedLayoutLock lock (session->getView().getLayoutEngine());
            auto icon = MarginIconElement::make();
            MarginIconElement::setClickData (icon, juce::ValueTree ("StreamingAudioLink"));
            Element::attachMarginIcon (document.getDocumentBuffer()->getElementTree (0), document.getDocumentTree(), icon);
        }
        // The margin strip is made with the document's areas.
        session->getView().setDocument (&document);
        session->settle();
        document.getUndoManager().clearUndoHistory();
        margin = Element::getLeftMarginTree (document.getDocumentTree());
    }

    MarginIconArea* icon()
    {
        for (auto* a = session->getView().getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
            if (auto* i = dynamic_cast<MarginIconArea*> (a))
                return i;
        return nullptr;
    }

    void click()
    {
        auto* area = icon();
        ASSERT_NE (area, nullptr);
        const auto& b = area->getBounds();
        const float x = (b.minX + b.maxX) / 2.0f, y = (b.minY + b.maxY) / 2.0f;
        // Straight to the view: a script's layout step after each command refreshes the hover
        // outline, which drops the mark.
        session->getView().pressAt (x, y, juce::ModifierKeys::leftButtonModifier);
        session->getView().releaseAt (x, y, {});
    }

    void press (int keyCode) { session->getView().keyPressed (juce::KeyPress (keyCode)); }

    std::unique_ptr<viewscript::Session> session;
    juce::ValueTree margin;
};

TEST (MarginIconDeletion, BackspaceDeletesTheMarkedIconAsOneUndoStep)
{
    for (int key : { juce::KeyPress::backspaceKey, juce::KeyPress::deleteKey })
    {
        MarkedIcon marked (false);
        ASSERT_EQ (marked.margin.getNumChildren(), 1);
        marked.click();
        EXPECT_NE (marked.session->getView().getSelection().getHoverArea(), nullptr) << key;
        marked.press (key);
        marked.session->settle();
        EXPECT_EQ (marked.margin.getNumChildren(), 0) << key;
        EXPECT_EQ (marked.icon(), nullptr) << key;
        EXPECT_EQ (marked.session->getView().getSelection().getHoverArea(), nullptr) << key;
        // The text is untouched.
        EXPECT_EQ (marked.session->getDocument().getDocumentBuffer()->size(), 16) << key;
        EXPECT_TRUE (marked.session->getView().undo());
        marked.session->settle();
        EXPECT_EQ (marked.margin.getNumChildren(), 1) << key;
        EXPECT_NE (marked.icon(), nullptr) << key;
    }
}

TEST (MarginIconDeletion, OnlyAnIconInATeachersViewIsDeleted)
{
    // A student's click marks nothing: the key reaches no icon.
    MarkedIcon student (true);
    student.click();
    EXPECT_EQ (student.session->getView().getSelection().getHoverArea(), nullptr);
    student.press (juce::KeyPress::backspaceKey);
    EXPECT_EQ (student.margin.getNumChildren(), 1);
    EXPECT_FALSE (student.session->getView().deleteHoveredIcon (student.icon()));
    EXPECT_EQ (student.margin.getNumChildren(), 1);

    // Any other area is not deleted.
    MarkedIcon teacher (false);
    auto* box = viewscript::findByPath (*teacher.session->getView().getLayoutEngine(), "7");
    ASSERT_NE (box, nullptr);
    const auto size = teacher.session->getDocument().getDocumentBuffer()->size();
    {
        ScopedLayoutLock lock;
        EXPECT_FALSE (teacher.session->getView().deleteHoveredIcon (box));
        EXPECT_FALSE (teacher.session->getView().deleteHoveredIcon (nullptr));
    }
    EXPECT_EQ (teacher.session->getDocument().getDocumentBuffer()->size(), size);
    EXPECT_FALSE (teacher.session->getDocument().getUndoManager().canUndo());
}
} // namespace tokeneditortest
