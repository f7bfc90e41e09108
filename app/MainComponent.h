#pragma once

#include "app/TopBar.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/DocumentManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Shows the active view's component and tells the view its visible size; the wheel
// scrolls it anywhere over the viewport.
class MainViewport : public juce::Viewport
{
public:
    explicit MainViewport (DocumentManager& manager);
    void resized() override;
    // The keys that scroll (Home, End, the arrows, Page Up and Page Down, when the view does
    // not use them) move the view at once.
    bool keyPressed (const juce::KeyPress& key) override;

private:
    DocumentManager& documents;
};

// The main window's content: the top bar's strip, the assignment browser, the viewport with
// the active view, the edit panel, and on top of them the in-window dialogs, floating and
// contextual panels and the active assignment's cover sheet.
class MainComponent : public juce::Component,
                      public ActiveViewOrDocumentListener,
                      public DialogHost,
                      private juce::FocusChangeListener
{
public:
    static constexpr int topBarHeight = 96;
    static constexpr int slideMilliseconds = 400;

    // icons may be null (the edit panel then has no picture).
    MainComponent (DocumentManager& manager, IconSource* icons);
    ~MainComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void activeDocumentChanged (Document*) override {}
    void activeViewChanged (ViewBase* view) override;

    // Side panels.
    void setPanelShown (Panel& panel, bool shown);
    void setAssignmentPanelLocation (int location);
    AssignmentBrowserPanel* getAssignmentPanel() const noexcept { return assignmentPanel.get(); }
    EditPanel& getEditPanel() noexcept { return *editPanel; }
    MainViewport& getViewport() noexcept { return *viewport; }
    juce::Component& getTopBarArea() noexcept { return *topBar; }
    TopBar& getTopBar() noexcept { return *topBar; }

    // Dialogs (DialogHost).
    void showDialog (std::unique_ptr<Dialog> dialog) override;
    void closeDialog (Dialog* dialog) override;
    Dialog* findDialog (const juce::Identifier& id) const;
    bool hasOpenDialog() const noexcept { return ! dialogStack.empty(); }
    int getNumDialogs() const noexcept { return (int) dialogStack.size(); }
    Dialog* getDialog (int index) const { return dialogStack[(size_t) index].get(); }

    // Floating panels.
    FloatingPanel* addFloatingPanel (const juce::Identifier& id, std::unique_ptr<juce::Component> content);
    FloatingPanel* findFloatingPanel (const juce::Identifier& id) const;
    void removeFloatingPanel (FloatingPanel* panel) override;
    int getNumFloatingPanels() const noexcept { return (int) floatingPanels.size(); }
    FloatingPanel* getFloatingPanel (int index) const
    {
        return index >= 0 && index < getNumFloatingPanels() ? floatingPanels[(size_t) index].get() : nullptr;
    }

    // Contextual panels.
    ContextualPanel* findContextualPanel (const juce::Identifier& id) const;
    void showContextualPanel (ContextualPanel* panel);
    void hideContextualPanel (ContextualPanel* panel);
    void positionContextualPanel();
    ContextualPanel* getShownContextualPanel() const noexcept { return shownContextualPanel; }
    void showTip (const AnnotationTip& tip);
    void hideTip();

    // Views.
    DocumentViewBase* getActiveDocumentView() const;
    juce::Component* getCoverSheet() const;
    // Shows the active document view's cover sheet, when it has one, over the viewport below
    // the top bar (adding it on top of the children); called when the active view changes and
    // when the view adds or removes its sheet.
    void updateCoverSheet();
    // Lays the active view's cover sheet over the viewport.
    void placeCoverSheet();

    // The keys go back to the page: gives the keyboard focus to the active view unless a
    // dialog is open, the view is not on screen, or the focus is in a control that takes text
    // or already in the view. Called once a menu has closed, a dialog or alert has ended, a
    // command has run, or a button of the bar or a panel has been pressed.
    void returnKeyboardFocusToView();
    // The same once what is under way (a click, a menu's closing, a callback) has ended.
    void returnKeyboardFocusToViewSoon();

private:
    void globalFocusChanged (juce::Component* focused) override;

    DocumentManager& documents;
    std::unique_ptr<TopBarHost> topBarHost;
    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<AssignmentBrowserPanel> assignmentPanel;
    std::unique_ptr<MainViewport> viewport;
    std::unique_ptr<EditPanel> editPanel;
    std::vector<std::unique_ptr<Dialog>> dialogStack;
    std::vector<std::unique_ptr<FloatingPanel>> floatingPanels;
    ContextualPanel* shownContextualPanel = nullptr;
    std::vector<std::unique_ptr<ContextualPanel>> contextualPanels;
    // The cover sheet added for the view that was active before; its view may be gone.
    juce::Component::SafePointer<juce::Component> shownCoverSheet;

    JUCE_DECLARE_NON_COPYABLE (MainComponent)
};
