#pragma once

#include "analysis/AnalysisTokenEditorLogic.h"
#include "document/Vl2NotationFlow.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DocumentView;
class Veltrana2NotationSystemArea;

//==============================================================================
// The in-place editor of one analysis token: a small text field over the score, centred
// under the token. Every change of its text is parsed into the token's entry (the student's
// answer on an assessment score, else the teacher's) and re-typesets the score; a teacher's
// text that does not parse leaves the entry as it was and turns the field pale salmon.
// Return closes it after a successful commit. Ctrl+left/right and Tab (Shift+Tab) move it to
// the previous or next token; Ctrl+Shift (or Ctrl+Alt) with the arrows nudge it.
//
// The score creates it through its view (DocumentView::createTokenEditor), which then
// places and shows it; the view owns the pointer and closes it on any other key or press.
class AnalysisTokenEditor : public juce::Component,
                            public juce::TextEditor::Listener,
                            public juce::KeyListener,
                            public AnalysisTokenEditorLogic,
                            private juce::FocusChangeListener
{
public:
    static constexpr int editorWidth = 48;
    static constexpr int editorHeight = 24;
    static constexpr int maximumLength = 32;

    // The field's background after a teacher's text that does not parse.
    static juce::Colour errorColour() { return juce::Colour (0xffffa07a).interpolatedWith (juce::Colours::white, 0.5f); }

    // The flow shows the token in the anchor system area of the view.
    AnalysisTokenEditor (DocumentView& view, Vl2NotationFlow& flow, graph::AnalysisToken& token,
                         Veltrana2NotationSystemArea* anchorArea);
    ~AnalysisTokenEditor() override;

    // Parses the field's text into the entry (under the layout lock it takes); true when the
    // entry took it (a student's text always), false for a teacher's unparsable text.
    bool commitToken();
    // Commits the field's text when it differs from what was last committed (or shown at the
    // start): the field reports a change only through a posted message, so a key or command
    // that closes the editor first would lose the last keys typed. The caller holds no
    // layout lock.
    void commitTypedText();

    // Moves the editor to the next (or previous) analysis token of the score under the
    // layout lock and the score's lock. The editor may be gone afterwards: the caller must
    // not touch it again.
    void moveToToken (bool forward);

    // The system area that shows the token; null once it went away. The view keeps it, so
    // that the layout thread, which drops areas, never touches the editor.
    Veltrana2NotationSystemArea* getAnchorArea() const noexcept;

    Vl2NotationFlow* getFlow() const noexcept { return flow.get(); }
    const graph::AnalysisToken& getToken() const noexcept { return editedToken; }
    bool isStudentMode() const noexcept { return studentMode; }
    std::int16_t getDisplayStyle() const noexcept { return displayStyle; }
    juce::TextEditor& getTextEditor() noexcept { return textEditor; }
    juce::String getText() const { return textEditor.getText(); }

    // Component.
    void resized() override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    // TextEditor::Listener.
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    // KeyListener (on the text field): the token moves and nudges; false leaves the key to
    // the field.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;

private:
    // Moves by dx, dy pixels unless an edge would leave the parent.
    void nudge (int dx, int dy);

    juce::Component::SafePointer<DocumentView> view;
    Vl2NotationFlow::Ptr flow;
    const std::int16_t displayStyle;
    const bool studentMode;
    graph::AnalysisToken& editedToken;
    juce::TextEditor textEditor;
    // The text last committed, or shown when the editor opened.
    juce::String committedText;
    // Whether the field has the keyboard as far as it was told (a change of focus that it was
    // not told of leaves this set).
    bool fieldHasKeyboard = false;

    // A click that opens the editor may reach the window before the system has handed the
    // window the keyboard again (after a pop-up menu such as a drop-down list's had it). The
    // field takes the keyboard at once; when the hand-over comes, the window gives the
    // keyboard to the control that had it before the menu, without telling the field. The
    // field takes it back then.
    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE (AnalysisTokenEditor)
};
