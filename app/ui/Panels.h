#pragma once

#include "primitives/AlertDialogRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class DocumentManager;
class DocumentViewBase;
class EditPanel;
class ViewBase;
class Dialog;
class FloatingPanel;

namespace graph
{
class Node;
class AnalysisToken;
} // namespace graph

// Placement codes: where the main component puts a panel.
namespace panelPlacement
{
inline constexpr int hosted = 0;
inline constexpr int left = 1;
inline constexpr int right = 2;
inline constexpr int top = 4;
} // namespace panelPlacement

// The panel identifiers, also used as component ids and by commands.
namespace panelIds
{
inline const juce::Identifier editPanel ("EditPanel");
inline const juce::Identifier textControls ("TextControls");
inline const juce::Identifier imageControls ("ImageControls");
inline const juce::Identifier musicControls ("MusicControls");
inline const juce::Identifier notationControls ("NotationControls");
inline const juce::Identifier analysisControls ("AnalysisControls");
inline const juce::Identifier assessmentControls ("AssessmentControls");
inline const juce::Identifier multipleChoiceControls ("MultipleChoiceControls");
inline const juce::Identifier pageSetupControls ("PageSetupControls");
inline const juce::Identifier applicationControls ("ApplicationControls");
inline const juce::Identifier streamingVideoControls ("StreamingVideoControls");
inline const juce::Identifier streamingAudioControls ("StreamingAudioControls");
inline const juce::Identifier satbGeneratorControls ("SATBGeneratorControls");
inline const juce::Identifier romanGeneratorControls ("RomanGeneratorControls");
inline const juce::Identifier chordGeneratorControls ("ChordGeneratorControls");
inline const juce::Identifier scaleGeneratorControls ("ScaleGeneratorControls");
inline const juce::Identifier intervalGeneratorControls ("IntervalGeneratorControls");
inline const juce::Identifier pitchGeneratorControls ("PitchGeneratorControls");
inline const juce::Identifier notationPanel ("NotationPanel");
inline const juce::Identifier tipPanel ("TipPanel");
inline const juce::Identifier videoPlayer ("VideoPlayer");
inline const juce::Identifier audioPlayer ("AudioPlayer");
inline const juce::Identifier alertDialog ("AlertDialog");
inline const juce::Identifier audioSettingsDialog ("AudioSettingsDialog");
inline const juce::Identifier gradingScaleDialog ("GradingScaleDialog");
inline const juce::Identifier scoreAssessmentDialog ("ScoreAssessmentDialog");
inline const juce::Identifier scoreChooserDialog ("ScoreChooserDialog");
inline const juce::Identifier musicXmlDialog ("MusicXmlDialog");
inline const juce::Identifier signInDialog ("SignInDialog");
inline const juce::Identifier serverNotifications ("ServerNotifications");
// The assignment browser (a side or drop-down panel).
inline const juce::Identifier assignmentPanel ("AssignmentPanel");
} // namespace panelIds

// What hosts the in-window dialogs and floating panels (the main component). Dialogs and
// floating panels find it among their parents.
class DialogHost
{
public:
    virtual ~DialogHost() = default;
    // Takes the dialog, puts it on top and slides it in.
    virtual void showDialog (std::unique_ptr<Dialog> dialog) = 0;
    // Slides the dialog (null: the top one) out and destroys it; a dialog that is not on the
    // stack, or an empty stack, changes nothing.
    virtual void closeDialog (Dialog* dialog) = 0;
    // Destroys a floating panel of the host; a foreign one changes nothing.
    virtual void removeFloatingPanel (FloatingPanel* panel) = 0;
};

// The base of every side panel, inspector panel, floating panel and dialog.
class Panel : public juce::Component
{
public:
    Panel (const juce::Identifier& name, int placement);

    const juce::Identifier& getIdentifier() const noexcept { return name; }
    void setPlacement (int newPlacement) noexcept { placement = newPlacement; }
    int getPlacement() const noexcept { return placement; }
    // Calls shownChanged when the flag changes.
    void setShown (bool shouldBeShown);
    bool isShown() const noexcept { return shown; }

    virtual void shownChanged (bool) {}

private:
    juce::Identifier name;
    int placement;
    bool shown = false;

    JUCE_DECLARE_NON_COPYABLE (Panel)
};

// An inspector panel hosted by the edit panel.
class ControlPanel : public Panel
{
public:
    ControlPanel (const juce::Identifier& name, EditPanel* owner);

    EditPanel* getOwner() const noexcept { return owner; }
    // The local bounds less 8 pixels left and right.
    juce::Rectangle<int> getContentBounds() const;

private:
    EditPanel* owner;
};

// A panel laid across the top of the document viewport (the notation and tip panels).
class ContextualPanel : public Panel
{
public:
    ContextualPanel (const juce::Identifier& name, juce::Component* owner);

    juce::Component* getOwner() const noexcept { return owner; }
    // The height the panel wants for the width; the current height unless overridden.
    virtual int getPreferredHeight (int width);

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    juce::Component* owner;
};

// An inspector panel with a strip of tabs at its top; the subclass shows the selected tab's
// content below the strip.
class TabbedControlPanel : public ControlPanel
{
public:
    TabbedControlPanel (const juce::Identifier& name, EditPanel* owner);

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    void resized() override;

private:
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
};

// A movable frame with a close button around a hosted component, drawn inside the main
// window.
class FloatingPanel : public Panel, public juce::Button::Listener
{
public:
    FloatingPanel (const juce::Identifier& name, std::unique_ptr<juce::Component> content);
    ~FloatingPanel() override;

    juce::Component* getContentComponent() const noexcept { return content.get(); }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    // Size = content + (48, 40).
    void fitToContent();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void buttonClicked (juce::Button* button) override;

    // Hands the panel to the host among its parents, which destroys it; without a host it
    // stays.
    void closePanel();

    // Controls that keep their own dragging.
    static bool isInteractiveComponent (const juce::Component* component);

private:
    std::unique_ptr<juce::Component> content;
    juce::DrawableButton closeButton { "Close", juce::DrawableButton::ImageRaw };
    int dragStartX = 0, dragStartY = 0;
};

// An in-window dialog at the top centre of the main window. A dialog taller than the window
// that shows it keeps its size and scrolls: its top lies above the window's top by the
// distance scrolled, a scroll bar at its right spans the part in sight, and the mouse wheel
// and the keyboard focus (a control given the focus comes into sight) scroll it, so that
// every control, its buttons too, can be reached.
class Dialog : public Panel
{
public:
    Dialog (const juce::Identifier& name, bool modal,
            std::unique_ptr<juce::ModalComponentManager::Callback> modalCallback = nullptr);
    ~Dialog() override;

    void paint (juce::Graphics& g) override;
    // The local bounds less 16 pixels left and right.
    juce::Rectangle<int> getContentBounds() const;
    bool isFlagSet() const noexcept { return modal; }
    void setCallback (std::function<void()> f) { callback = std::move (f); }
    std::function<void()> getCallback() const { return callback; }
    void invokeCallback();
    // The modal callback, handed over (once) to the modal state.
    std::unique_ptr<juce::ModalComponentManager::Callback> releaseModalCallback() { return std::move (modalCallback); }

    // Hands the dialog to the host among its parents, which slides it out and destroys it;
    // without a host nothing happens.
    virtual void close();

    // Whether the dialog is taller than its window and scrolls; its scroll bar; how far it
    // is scrolled (0: its top at the window's top).
    bool isScrolling() const noexcept;
    juce::ScrollBar& getScrollBar() noexcept;
    int getScrolledDistance() const noexcept;
    // Scrolls so that the area (in the dialog's coordinates) is in sight, as far as the
    // dialog reaches; nothing when the dialog does not scroll.
    void scrollToShow (juce::Rectangle<int> area);

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

private:
    class Scroller;
    bool modal;
    std::unique_ptr<juce::ModalComponentManager::Callback> modalCallback;
    std::function<void()> callback;
    std::unique_ptr<Scroller> scroller;
};

// The message of an alert: its text wrapped at the label's width, each line centred, the
// whole centred in the label. A text taller than the label scrolls (a scroll bar at the
// right, and the mouse wheel), from its first line.
class AlertMessageLabel : public juce::Label, private juce::ScrollBar::Listener
{
public:
    AlertMessageLabel();
    ~AlertMessageLabel() override;

    // The lines of the text at this width in the font: the text's own lines, wrapped between
    // words, and a word wider than the line (such as a grammar's content model) broken after
    // its last punctuation that fits, or else after its last character that fits. Trailing
    // white space is left out.
    static juce::StringArray wrapLines (const juce::String& text, const juce::Font& font, float width);

    // The height the text takes wrapped at a label of this width, borders included.
    int getHeightForWidth (int width) const;
    // Whether the text is taller than the label, which then scrolls.
    bool isScrolling() const { return scrollBar.isVisible(); }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    // The lines as drawn now, and where they are drawn, in the label's coordinates (beyond the
    // label's bounds where it scrolls).
    juce::StringArray getLines() const { return wrapLines (getText(), getFont(), getTextWidth()); }
    juce::Rectangle<float> getTextBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    void textWasChanged() override;
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }
    float getTextWidth() const;
    float getTextHeight (float width) const;

    juce::ScrollBar scrollBar { true };
};

// A message with a title and one to three buttons. The alert is as high as asked, or higher
// to show its whole message, but never higher than the window that shows it: its message
// scrolls then.
class AlertDialog : public Dialog, public juce::Button::Listener
{
public:
    explicit AlertDialog (AlertDialogRecord record);
    ~AlertDialog() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void parentHierarchyChanged() override { fitHeight(); }
    void parentSizeChanged() override { fitHeight(); }

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    AlertMessageLabel& getMessageLabel() noexcept { return messageLabel; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }
    juce::TextButton& getButton (int index) { return *buttons[(size_t) index]; }
    // The answer of the last pressed button; -1 before any.
    int getResult() const noexcept { return result; }

    // The height that shows everything: the title, the whole message at the alert's width and
    // the buttons, and never less than asked.
    virtual int getPreferredHeight();
    // Sets the height to the preferred one, but not beyond the parent's height.
    void fitHeight();

    // Above and below the message: the title (40), the gaps (16 each) and the button row (28).
    static constexpr int heightAroundMessage = 40 + 16 + 28 + 16;

protected:
    void setMinimumHeight (int height) { minimumHeight = height; }
    int getMinimumHeight() const noexcept { return minimumHeight; }

private:
    juce::Label titleLabel;
    AlertMessageLabel messageLabel;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    int result = -1;
    bool keepOpen = false;
    int minimumHeight = 0;
};

// A section's title row with a rule along its top.
class SectionHeader : public juce::Component
{
public:
    explicit SectionHeader (const juce::String& title);

    void setTopRule (bool shouldDraw);
    bool hasTopRule() const noexcept { return topRule; }
    const juce::String& getTitle() const noexcept { return title; }
    void paint (juce::Graphics& g) override;

private:
    juce::String title;
    bool topRule = true;
};

// The default sans-serif font of the height, slanted: its italic face, or its oblique face
// where the family names its slanted face so (as DejaVu Sans does).
juce::Font slantedFont (float height);

// The shared sizing and styling of the panels' controls.
void fitLabelToText (juce::Label& label, int height);
void fitLabelToText24 (juce::Label& label);
void fitToggleToText (juce::ToggleButton& toggle, int height);
void fitToggleToText24 (juce::ToggleButton& toggle);
void fitButtonToText (juce::TextButton& button, int height);
void fitButtonToText28 (juce::TextButton& button);
void fitComboBoxToItems (juce::ComboBox& box);
void stylePanelSlider (juce::Slider& slider);
void styleItalicLabel (juce::Label& label);
void styleSmallLabel (juce::Label& label);
void styleReadOnlyTextEditor (juce::TextEditor& editor);
void styleTitleLabel (juce::Label& label, const juce::String& text);
void setWidthScaled (juce::Component& component, float factor);
// Cuts a row of height h off the top of area and returns the w × h rectangle centred in it.
juce::Rectangle<int> centreInRow (juce::Rectangle<int>& area, int w, int h);
juce::Rectangle<int> centreInRow (juce::Rectangle<int>& area, const juce::Component& component);
int centredX (const juce::Component& component, juce::Rectangle<int> rect);

// The manager's active view as a document view; null when there is none or it is a page.
DocumentViewBase* getActiveDocumentView (DocumentManager& manager);

// A disabled, always-on-top cover over the parent with the busy cursor; owned by the caller.
std::unique_ptr<juce::Component> createBusyOverlay (juce::Component& parent);

// The analysis tokens of a theory line, column by column from the start node's row, that
// hold an analysis. Links that run in a circle end the walk.
void collectTheoryLineTokens (graph::Node* start, std::vector<graph::AnalysisToken*>& tokens);
