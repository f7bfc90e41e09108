#include "app/MainComponent.h"

#include "app/Globals.h"
#include "app/Veltrana3.h"

#include "app/ShellTopBarHost.h"
#include "app/ui/ShellColours.h"

#include <algorithm>

namespace
{
void animateTo (juce::Component& component, juce::Rectangle<int> target, bool proxy)
{
    juce::Desktop::getInstance().getAnimator().animateComponent (&component, target, 1.0f, MainComponent::slideMilliseconds,
                                                                  proxy, 0.0, 0.0);
}
} // namespace

//==============================================================================
MainViewport::MainViewport (DocumentManager& manager) : documents (manager)
{
    // The wheel scrolls the view wherever the pointer is over the viewport, also beside a
    // view narrower than the viewport (the framework's viewport lets the pointer through to
    // what lies under it there). A click there leaves the keyboard where it was.
    setInterceptsMouseClicks (true, true);
    setMouseClickGrabsKeyboardFocus (false);
}

void MainViewport::resized()
{
    juce::Viewport::resized();
    if (auto* view = documents.getActiveView())
        view->setViewSize (getWidth(), getHeight());
    // The cover sheet lies over the viewport however the viewport changes (a panel sliding
    // in or out beside it), so that it stays centred in what is shown.
    if (auto* main = dynamic_cast<MainComponent*> (getParentComponent()))
        main->placeCoverSheet();
}

bool MainViewport::keyPressed (const juce::KeyPress& key)
{
    if (! juce::Viewport::keyPressed (key))
        return false;
    // The framework's scroll bar takes the key and tells the viewport its new place only in a
    // later message; a change of the view's size before then (a layout pass that ends, the
    // document growing) sets the bar back to where the view still stands, and the key is
    // lost. The view goes to the bar's place now.
    getVerticalScrollBar().handleUpdateNowIfNeeded();
    getHorizontalScrollBar().handleUpdateNowIfNeeded();
    return true;
}

//==============================================================================
MainComponent::MainComponent (DocumentManager& manager, IconSource* icons)
    : ActiveViewOrDocumentListener (manager), documents (manager)
{
    if (auto panel = getPanelFactories().makePanel (panelIds::assignmentPanel))
        if (auto* browser = dynamic_cast<AssignmentBrowserPanel*> (panel.get()))
        {
            panel.release();
            assignmentPanel.reset (browser);
        }
    viewport = std::make_unique<MainViewport> (manager);
    editPanel = std::make_unique<EditPanel> (icons);
    topBarHost = std::make_unique<ShellTopBarHost> (manager, *this);
    topBar = std::make_unique<TopBar> (*topBarHost);
    if (auto* globals = getApp() != nullptr ? getGlobals() : nullptr)
        topBar->setLookAndFeel (&globals->largerLookAndFeel);
    setVisible (true);
    addAndMakeVisible (*topBar);
    // The first refresh: upload queue, icon style, everything, sign-in, role.
    for (auto change : { TopBarChange::uploadQueue, TopBarChange::iconStyle, TopBarChange::initial, TopBarChange::signIn,
                         TopBarChange::role })
        topBar->update (change);
    addAndMakeVisible (*viewport);
    if (assignmentPanel != nullptr)
        addAndMakeVisible (*assignmentPanel);
    addAndMakeVisible (*editPanel);
    if (auto* view = manager.getActiveView())
        viewport->setViewedComponent (view->getComponent(), false);
    for (const auto& id : { panelIds::notationPanel, panelIds::tipPanel })
        if (auto panel = getPanelFactories().makeContextualPanel (id, *this))
            contextualPanels.push_back (std::move (panel));
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

MainComponent::~MainComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    for (auto& dialog : dialogStack)
        if (dialog->isCurrentlyModal (false))
            dialog->exitModalState (0);
    dialogStack.clear();
    floatingPanels.clear();
    shownContextualPanel = nullptr;
    contextualPanels.clear();
    if (shownCoverSheet != nullptr)
        removeChildComponent (shownCoverSheet);
    viewport->setViewedComponent (nullptr, false);
    editPanel.reset();
    viewport.reset();
    assignmentPanel.reset();
    topBar.reset();
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    const int w = getWidth();
    topBar->setBounds (area.removeFromTop (topBarHeight));
    if (editPanel->isShown())
        editPanel->setBounds (area.removeFromRight (editPanel->getWidth()));
    else
        editPanel->setBounds (w, topBarHeight, editPanel->getWidth(), area.getHeight());
    if (auto* browser = assignmentPanel.get())
    {
        const int bw = browser->getWidth(), bh = browser->getHeight();
        if (browser->getPlacement() == panelPlacement::left)
        {
            if (browser->isShown())
                browser->setBounds (area.removeFromLeft (bw));
            else
                browser->setBounds (-bw, topBarHeight, bw, area.getHeight());
        }
        else if (browser->getPlacement() == panelPlacement::top)
            browser->setTopLeftPosition ((w - bw) / 2, browser->isShown() ? 0 : -bh);
    }
    viewport->setBounds (area);
    placeCoverSheet();
    for (auto& dialog : dialogStack)
        dialog->setTopLeftPosition ((w - dialog->getWidth()) / 2, dialog->getY());
    positionContextualPanel();
}

void MainComponent::setPanelShown (Panel& panel, bool shown)
{
    if (panel.isShown() == shown)
        return;
    const int w = getWidth();
    const auto bounds = panel.getBounds();
    juce::Rectangle<int> target;
    switch (panel.getPlacement())
    {
        case panelPlacement::right:
            target = shown ? bounds.withX (w - bounds.getWidth()) : bounds.withX (w);
            animateTo (*viewport, viewport->getBounds().withRight (target.getX()), false);
            break;
        case panelPlacement::left:
            target = shown ? bounds.withX (0) : bounds.withX (-bounds.getWidth());
            animateTo (*viewport, viewport->getBounds().withLeft (target.getRight()), false);
            break;
        case panelPlacement::top:
            target = { (w - bounds.getWidth()) / 2, shown ? 0 : -bounds.getHeight(), bounds.getWidth(), bounds.getHeight() };
            break;
        default:
            break;
    }
    panel.setShown (shown);
    if (! target.isEmpty())
        animateTo (panel, target, true);
}

void MainComponent::setAssignmentPanelLocation (int location)
{
    if (auto* browser = assignmentPanel.get())
    {
        if (location == panelPlacement::top)
        {
            browser->setPlacement (panelPlacement::top);
            browser->setAlwaysOnTop (true);
            browser->setBounds ((getWidth() - 600) / 2, -400, 600, 400);
            browser->setCloseButtonVisible (true);
        }
        else if (location == panelPlacement::left)
        {
            browser->setPlacement (panelPlacement::left);
            browser->setAlwaysOnTop (false);
            browser->setSize (500, 400);
            browser->setBounds (-300, topBarHeight, 300, getHeight() - topBarHeight);
            browser->setCloseButtonVisible (false);
        }
    }
    resized();
}

//==============================================================================
void MainComponent::showDialog (std::unique_ptr<Dialog> owned)
{
    if (owned == nullptr)
        return;
    auto& dialog = *dialogStack.emplace_back (std::move (owned));
    addAndMakeVisible (dialog);
    dialog.setAlwaysOnTop (true);
    dialog.toFront (true);
    dialog.setTopLeftPosition ((getWidth() - dialog.getWidth()) / 2, -dialog.getHeight());
    setPanelShown (dialog, true);
    // The slide hides the dialog behind its sliding picture, above the top edge, and shows it
    // at the top when it ends; the modal state (which would end if the dialog were hidden
    // after entering it) shows it up there meanwhile.
    if (dialog.isFlagSet())
        dialog.enterModalState (true, dialog.releaseModalCallback().release(), false);
}

void MainComponent::closeDialog (Dialog* dialog)
{
    if (dialogStack.empty())
        return;
    if (dialog == nullptr)
        dialog = dialogStack.back().get();
    const auto it = std::find_if (dialogStack.begin(), dialogStack.end(), [dialog] (const auto& d) { return d.get() == dialog; });
    if (it == dialogStack.end())
        return;
    // The stack's entry is taken out first, so that a callback run from here finds the
    // stack without it.
    auto owned = std::move (*it);
    dialogStack.erase (it);
    if (owned->isCurrentlyModal (false))
        owned->exitModalState (0);
    // The keys that were the dialog's go to the page before the dialog leaves: removed with
    // the keyboard, it would hand it to whatever control the framework picks (a text field
    // of a panel, which then keeps it).
    if (dialogStack.empty() && owned->hasKeyboardFocus (true))
        returnKeyboardFocusToView();
    juce::Desktop::getInstance().getAnimator().cancelAnimation (owned.get(), false);
    setPanelShown (*owned, false);
    removeChildComponent (owned.get());
    if (dialogStack.empty())
        returnKeyboardFocusToViewSoon();
}

Dialog* MainComponent::findDialog (const juce::Identifier& id) const
{
    for (const auto& dialog : dialogStack)
        if (dialog->getIdentifier() == id)
            return dialog.get();
    return nullptr;
}

//==============================================================================
FloatingPanel* MainComponent::addFloatingPanel (const juce::Identifier& id, std::unique_ptr<juce::Component> content)
{
    auto& panel = *floatingPanels.emplace_back (std::make_unique<FloatingPanel> (id, std::move (content)));
    panel.setTopLeftPosition ((getWidth() - panel.getWidth()) / 2, (getHeight() - panel.getHeight()) / 2);
    addAndMakeVisible (panel);
    panel.toFront (false);
    return &panel;
}

FloatingPanel* MainComponent::findFloatingPanel (const juce::Identifier& id) const
{
    for (const auto& panel : floatingPanels)
        if (panel->getIdentifier() == id)
            return panel.get();
    return nullptr;
}

void MainComponent::removeFloatingPanel (FloatingPanel* panel)
{
    const auto it = std::find_if (floatingPanels.begin(), floatingPanels.end(), [panel] (const auto& p) { return p.get() == panel; });
    if (it == floatingPanels.end())
        return;
    // Destroyed once the current event has returned: the close button that asked is inside it.
    std::shared_ptr<FloatingPanel> gone (std::move (*it));
    floatingPanels.erase (it);
    removeChildComponent (gone.get());
    juce::MessageManager::callAsync ([gone] {});
}

//==============================================================================
ContextualPanel* MainComponent::findContextualPanel (const juce::Identifier& id) const
{
    for (const auto& panel : contextualPanels)
        if (panel->getIdentifier() == id)
            return panel.get();
    return nullptr;
}

void MainComponent::showContextualPanel (ContextualPanel* panel)
{
    if (panel == nullptr)
        return;
    if (shownContextualPanel != nullptr && shownContextualPanel != panel)
        hideContextualPanel (shownContextualPanel);
    addAndMakeVisible (*panel);
    shownContextualPanel = panel;
    positionContextualPanel();
}

void MainComponent::hideContextualPanel (ContextualPanel* panel)
{
    if (panel == nullptr)
        return;
    panel->setVisible (false);
    removeChildComponent (panel);
    if (shownContextualPanel == panel)
        shownContextualPanel = nullptr;
}

void MainComponent::positionContextualPanel()
{
    if (shownContextualPanel == nullptr)
        return;
    int width = editPanel->getX() - viewport->getX();
    if (viewport->isVerticalScrollBarShown())
        width -= viewport->getScrollBarThickness();
    width = std::max (0, width);
    shownContextualPanel->setBounds (viewport->getX(), viewport->getY(), width,
                                     shownContextualPanel->getPreferredHeight (width));
}

void MainComponent::showTip (const AnnotationTip& tip)
{
    if (auto* panel = dynamic_cast<TipPanelBase*> (findContextualPanel (panelIds::tipPanel)))
    {
        panel->setTip (tip);
        showContextualPanel (panel);
    }
}

void MainComponent::hideTip()
{
    if (auto* panel = findContextualPanel (panelIds::tipPanel); panel != nullptr && panel == shownContextualPanel)
        hideContextualPanel (panel);
}

//==============================================================================
DocumentViewBase* MainComponent::getActiveDocumentView() const { return ::getActiveDocumentView (documents); }

juce::Component* MainComponent::getCoverSheet() const
{
    auto* view = getActiveDocumentView();
    return view != nullptr ? view->getCoverSheetComponent() : nullptr;
}

void MainComponent::activeViewChanged (ViewBase* view)
{
    // The explanation of a marked error belongs to the view it was shown for.
    hideTip();
    if (auto* previous = shownCoverSheet.getComponent())
    {
        previous->setVisible (false);
        removeChildComponent (previous);
    }
    shownCoverSheet = nullptr;
    viewport->setViewedComponent (view != nullptr ? view->getComponent() : nullptr, false);
    if (view != nullptr)
        view->setViewSize (viewport->getWidth(), viewport->getHeight());
    updateCoverSheet();
    topBar->updateDocumentControls();
}

void MainComponent::updateCoverSheet()
{
    auto* sheet = getCoverSheet();
    if (shownCoverSheet.getComponent() != sheet)
    {
        if (auto* previous = shownCoverSheet.getComponent())
        {
            previous->setVisible (false);
            removeChildComponent (previous);
        }
        shownCoverSheet = nullptr;
        if (sheet != nullptr)
        {
            // Taken from wherever it was made (its view), on top of everything here.
            addChildComponent (sheet);
            sheet->toFront (false);
            shownCoverSheet = sheet;
        }
    }
    if (sheet != nullptr)
    {
        placeCoverSheet();
        sheet->setVisible (true);
    }
}

void MainComponent::placeCoverSheet()
{
    // Over the viewport, below the top bar.
    if (auto* sheet = shownCoverSheet.getComponent(); sheet != nullptr && viewport != nullptr)
        sheet->setBounds (viewport->getX(), topBarHeight, viewport->getWidth(), viewport->getHeight());
}

//==============================================================================
namespace
{
// A control that takes typed text keeps the keys (a text field, an editable label's editor).
bool takesText (juce::Component* component)
{
    return dynamic_cast<juce::TextInputTarget*> (component) != nullptr;
}
} // namespace

void MainComponent::returnKeyboardFocusToView()
{
    auto* view = documents.getActiveView();
    auto* page = view != nullptr ? view->getComponent() : nullptr;
    if (page == nullptr || ! page->isShowing() || hasOpenDialog() || ! isParentOf (page))
        return;
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == page || page->isParentOf (focused))
        return;
    // Text typed into a field of a panel, or into a window of its own, stays there.
    if (focused != nullptr && takesText (focused))
        return;
    page->grabKeyboardFocus();
}

void MainComponent::returnKeyboardFocusToViewSoon()
{
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (auto* main = self.getComponent())
            main->returnKeyboardFocusToView();
    });
}

void MainComponent::globalFocusChanged (juce::Component* focused)
{
    // A click on a button of the bar or of a panel takes the focus; the keys go back to the
    // page once the click is over. Buttons of dialogs keep it (return and escape answer them).
    if (focused == nullptr || ! isParentOf (focused) || dynamic_cast<juce::Button*> (focused) == nullptr)
        return;
    if (focused->findParentComponentOfClass<Dialog>() != nullptr)
        return;
    // The framework reports focus changes after the event that made them: a press of the
    // mouse a moment ago gave the button the focus (not a key that moved it there).
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (! mouse.isDragging() && juce::Time::getCurrentTime() - mouse.getLastMouseDownTime() > juce::RelativeTime::seconds (2.0))
        return;
    returnKeyboardFocusToViewSoon();
}
