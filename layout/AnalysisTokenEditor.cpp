#include "layout/AnalysisTokenEditor.h"

#include "document/LayoutLock.h"
#include "layout/DocumentView.h"
#include "layout/NotationAreas.h"
#include "music/Music.h"

namespace
{
AnalysisTokenEditorLogic::Role roleFor (const Vl2NotationFlow& flow)
{
    return flow.isAssessment() ? AnalysisTokenEditorLogic::Role::student : AnalysisTokenEditorLogic::Role::teacher;
}

const menc::ScoreInfo* scoreInfoOf (const Vl2NotationFlow& flow)
{
    const auto* music = flow.getMusic();
    return music != nullptr ? &music->scoreInfo : nullptr;
}
} // namespace

AnalysisTokenEditor::AnalysisTokenEditor (DocumentView& owner, Vl2NotationFlow& score, graph::AnalysisToken& token,
                                          Veltrana2NotationSystemArea* anchor)
    : AnalysisTokenEditorLogic (token, score.theoryLineDisplayStyle, roleFor (score), scoreInfoOf (score)),
      view (&owner),
      flow (&score),
      displayStyle (score.theoryLineDisplayStyle),
      studentMode (score.isAssessment()),
      editedToken (token)
{
    setName ("AnalysisTokenEditor");
    setSize (editorWidth, editorHeight);
    setVisible (true);

    addAndMakeVisible (textEditor);
    textEditor.addKeyListener (this);
    textEditor.addListener (this);
    textEditor.setBounds (0, 0, editorWidth, editorHeight);
    textEditor.setColour (juce::TextEditor::backgroundColourId, isTextDimmed() ? errorColour() : juce::Colours::white);
    textEditor.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    textEditor.setWantsKeyboardFocus (true);
    textEditor.setInputRestrictions (maximumLength, {});

    // The answer as it stands (the logic formatted it when it was made), without a change
    // notification, wholly selected so that typing replaces it.
    textEditor.setText (fieldText(), false);
    textEditor.selectAll();
    committedText = textEditor.getText();

    owner.tokenEditor = this;
    owner.tokenEditorAnchor.store (anchor);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

void AnalysisTokenEditor::focusOfChildComponentChanged (FocusChangeType)
{
    fieldHasKeyboard = textEditor.hasKeyboardFocus (false);
}

void AnalysisTokenEditor::globalFocusChanged (juce::Component* focused)
{
    // Taken without the field being told: only the window's hand-over of the keyboard to the
    // control that had it before does that. A change the field is told of (a click or Tab
    // elsewhere) clears the flag first and is left alone.
    const bool takenSilently = fieldHasKeyboard && focused != nullptr && focused != &textEditor
                               && focused->getTopLevelComponent() == getTopLevelComponent();
    if (takenSilently && textEditor.isShowing())
        textEditor.grabKeyboardFocus();
    fieldHasKeyboard = textEditor.hasKeyboardFocus (false);
}

AnalysisTokenEditor::~AnalysisTokenEditor()
{
    // Always, whether or not the score still has its area: a view left pointing here would
    // delete the editor a second time.
    if (view != nullptr && view->tokenEditor == this)
    {
        view->tokenEditor = nullptr;
        view->tokenEditorAnchor.store (nullptr);
    }
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    textEditor.removeListener (this);
    textEditor.removeKeyListener (this);
}

Veltrana2NotationSystemArea* AnalysisTokenEditor::getAnchorArea() const noexcept
{
    return view != nullptr && view->tokenEditor == this ? view->tokenEditorAnchor.load() : nullptr;
}

void AnalysisTokenEditor::resized() { textEditor.setBounds (getLocalBounds()); }

bool AnalysisTokenEditor::commitToken()
{
    const auto typed = textEditor.getText();
    committedText = typed;
    bool committed = false;
    {
        // The layout thread reads the entry while it typesets the score.
        ScopedLayoutLock lock;
        ScopedObjectLock objectLock (*flow);
        const auto outcome = AnalysisTokenEditorLogic::commitToken (typed);
        committed = isCommitted (outcome);
        // A teacher's unreadable text is not committed (the editor stays open) but is the
        // entry now, drawn marked.
        if (changesEntry (outcome))
        {
            flow->requestRelayout (false, nullptr);
            // The pending analysis edit takes the entry as its redo state.
            flow->finishAnalysisEdit();
        }
    }
    textEditor.setColour (juce::TextEditor::backgroundColourId, committed ? juce::Colours::white : errorColour());
    textEditor.repaint();
    return committed;
}

void AnalysisTokenEditor::commitTypedText()
{
    if (textEditor.getText() != committedText)
        commitToken();
}

void AnalysisTokenEditor::textEditorTextChanged (juce::TextEditor&) { commitToken(); }

void AnalysisTokenEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (commitToken())
        delete this; // the field's callback checks for its own deletion
}

void AnalysisTokenEditor::moveToToken (bool forward)
{
    // The field tells of its changes by a posted message; keys that arrive together (a
    // quick typist, a busy program) bring the move before it. What was typed goes into
    // the entry before the editor moves on and goes.
    commitTypedText();
    // Locals only from the move on: it deletes this editor when it opens the next one.
    auto score = flow;
    auto* token = &editedToken;
    ScopedLayoutLock lock;
    ScopedObjectLock objectLock (*score);
    NotationSystemArea* anchor = getAnchorArea();
    score->MoveAnalysisTokenEditor (token, forward, anchor);
}

void AnalysisTokenEditor::nudge (int dx, int dy)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    const auto moved = getBounds().translated (dx, dy);
    if (moved.getX() < 0 || moved.getY() < 0 || moved.getRight() > parent->getWidth() || moved.getBottom() > parent->getHeight())
        return;
    setBounds (moved);
}

bool AnalysisTokenEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A key typed into the entry while the page is scrolled away from it brings it back.
    if (view != nullptr && getParentComponent() == view)
        view->revealArea (getBounds());
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool ctrl = mods.isCtrlDown();
    const bool nudging = ctrl && (mods.isAltDown() || mods.isShiftDown());

    if (code == juce::KeyPress::tabKey && ! ctrl && ! mods.isAltDown())
    {
        moveToToken (! mods.isShiftDown());
        return true;
    }
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey)
    {
        if (nudging)
        {
            if (code == juce::KeyPress::rightKey)
                nudge (24, 0);
            else if (code == juce::KeyPress::leftKey)
                nudge (-24, 0);
            else if (code == juce::KeyPress::upKey)
                nudge (0, -10);
            else
                nudge (0, 10);
            return true;
        }
        if (ctrl && (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey))
        {
            moveToToken (code == juce::KeyPress::rightKey);
            return true;
        }
        return false;
    }
    if (ctrl && mods.isShiftDown() && ! mods.isAltDown())
    {
        const auto c = key.getTextCharacter();
        if (c == '>' || code == '>' || code == '.')
        {
            nudge (24, 0);
            return true;
        }
        if (c == '<' || code == '<' || code == ',')
        {
            nudge (-24, 0);
            return true;
        }
    }
    return false;
}
