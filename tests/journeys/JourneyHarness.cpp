/*
 * Runs the whole application inside the test process and plays a person's part in it. start()
 * points the cloud client at a local service, wires the application and opens its main window; the
 * calls that touch the application need it to have succeeded, and the destructor takes everything
 * down and restores the environment. Clicks and keys mostly go in through the window's peer, while
 * some document helpers call the view directly. waitFor() runs messages until a condition holds,
 * because much of what a click sets off ends in posted calls, animations or background layout. The
 * functions at the end write score documents to disk without a running journey.
 */
#include "JourneyHarness.h"

#include "analysis/AssessmentType.h"
#include "analysis/AnalysisType.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/AppServices.h"
#include "app/main/ApplicationWiring.h"
#include "app/ui/PanelFactories.h"
#include "cloud/AssignmentPanel.h"
#include "cloud/AssignmentRows.h"
#include "cloud/CloudProtocol.h"
#include "cloud/SignInDialog.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "engraving/Stamp.h"
#include "layout/AreaBase.h"
#include "layout/BlockAreas.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "layout/NotationAreas.h"
#include "layout/PageAreas.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"
#include "tools/view-document/ViewScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace journey
{
namespace
{
// The application's own steps, less what lies outside the program: the desktop's secret
// store and the sound device. The resources are the build's.
struct JourneySteps : StartupSteps
{
    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
    std::unique_ptr<Globals> createGlobals (PasswordStore* passwords) override
    {
        return std::make_unique<Globals> (juce::File (VELTRANA_RESOURCES_DIR), passwords);
    }
    void openAudioDevice (juce::AudioDeviceManager&, const juce::XmlElement*) override {}
};

// The framework tells a double click from two clicks by time and place; each click of a
// journey is a click of its own.
juce::int64 nextEventTime()
{
    // Static, so that event times go on rising from one harness to the next within the same
    // process.
    static juce::int64 last = 0;
    // A whole second lies beyond the framework's double-click interval. Two events sent at clock
    // time 5000 get 5000 and 6000, so a burst of events runs ahead of the real clock and is never
    // stamped backwards.
    last = std::max (last + 1000, juce::Time::currentTimeMillis());
    return last;
}

// The windows on the desktop other than the one given, by their names.
juce::StringArray windowsOnTheDesktop (const juce::Component* except = nullptr)
{
    // A window without a name is listed as "(unnamed)", so that it is legible in the message when
    // the destructor compares this list with an empty one.
    juce::StringArray names;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != except)
            names.add (window->getName().isEmpty() ? juce::String ("(unnamed)") : window->getName());
    return names;
}

// Whether a pop-up menu's window is on the desktop (the framework names them "menu"). A
// dismissed menu leaves the modal stack at once and its window goes from a posted call.
bool anyMenuWindowShown() { return windowsOnTheDesktop().contains ("menu"); }
} // namespace

// Nothing of the application starts here. A test first asks whyItCannotRun(), skips if there is a
// reason, and only then calls start().
Harness::Harness (const juce::StringArray& serviceArguments) : service (serviceArguments)
{
    // The value is copied because the pointer from getenv may not survive the setenv in start().
    // An empty optional means the variable was not set at all, and the destructor then unsets it
    // again instead of leaving it empty.
    if (const char* previous = std::getenv (cloudUrlVariable))
        previousCloudUrl = juce::String (previous);
}

Harness::~Harness()
{
    // Null when start() was never called or did not get as far as making the application, as in a
    // skipped test. The clean-up after this block runs in that case too.
    if (application != nullptr)
    {
        // A menu left open would outlive the application whose items it shows: a journey
        // ends with its menus gone (one that stopped early has them taken away here).
        EXPECT_FALSE (anyMenuWindowShown()) << "a menu is left open at the journey's end";
        juce::PopupMenu::dismissAllActiveMenus();
        waitFor ([] { return ! anyMenuWindowShown(); }, 5000);
        // With the flag off, no document counts as holding unsaved work when the shutdown closes
        // it.
        for (auto* document : getDocumentManager().getDocuments())
            document->setModified (false);
        // start() made the main window the command target. It is cleared before the shutdown
        // destroys that window, or the command manager would keep a dangling pointer.
        getCommandManager().setFirstCommandTarget (nullptr);
        application->shutdown();
        application = nullptr;
        // The application takes every window of its own with it: nothing of one journey is
        // left on the screen (or in the framework's hands) for the next.
        EXPECT_EQ (windowsOnTheDesktop(), juce::StringArray()) << "windows left after the application's end";
    }
    // These factories belong to the process, not to the harness. They are emptied so that the next
    // harness starts from its own wiring.
    getPanelFactories().clear();
    getApplicationFactories().makeNetworkManager = nullptr;
    getApplicationFactories().makeDocumentView = nullptr;
    // Released only after the application: its shutdown and the waits above still need the
    // framework's message loop.
    gui = nullptr;
    workFolder.deleteRecursively();
    if (previousCloudUrl.has_value())
        setenv (cloudUrlVariable, previousCloudUrl->toRawUTF8(), 1);
    else
        unsetenv (cloudUrlVariable);
}

// Returns the reason for skipping, or an empty string when the journey can run.
juce::String Harness::whyItCannotRun() const
{
    if (std::getenv ("DISPLAY") == nullptr)
        return "needs a display (the test scripts start Xvfb)";
    if (! service.isRunning())
        return "the local classroom service cannot start here (python3)";
    return {};
}

// Both folders are the local service's own, so a test can look at its files directly rather than
// ask over the network.
juce::File Harness::getServedDocumentsFolder() const { return service.getDataFolder().getChildFile ("documents"); }
juce::File Harness::getUploadsFolder() const { return service.getDataFolder().getChildFile ("uploads"); }

bool Harness::start()
{
    workFolder.createDirectory();
    // The cloud client finds the service through its address variable, as a person's does.
    setenv (cloudUrlVariable, service.getBase().toRawUTF8(), 1);
    // The framework takes the process for a standalone application when this pointer is set. The
    // function returns null because the harness makes and owns the application itself, a few lines
    // below.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // The message manager has to exist before the application is built, since starting it already
    // creates windows and posts messages.
    gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    wireApplication();
    application = std::make_unique<JourneyApp> (std::make_unique<JourneySteps>());
    application->initialise ({});
    // initialise() returns nothing, so whether it worked is asked afterwards.
    if (! application->isInitialised())
    {
        failure = "the application did not start";
        return false;
    }
    auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
    if (window == nullptr)
    {
        failure = "the application opened no main window";
        return false;
    }
    // Other programs on the display may hold the focus: commands go to the window.
    getCommandManager().setFirstCommandTarget (window);
    // A fixed size keeps layout and click positions the same whatever the display's size.
    window->setBounds (0, 0, 1200, 780);
    // The peer matters as much as being visible: click() and pressKey() deliver their events
    // through it and do nothing without one.
    if (! waitFor ([window] { return window->isShowing() && window->getPeer() != nullptr; }))
    {
        failure = "the main window does not show";
        return false;
    }
    // Panels that are still sliding would move out from under the first click.
    return waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
}

// Dereferences the cast unchecked, so call it only after start() has found the main window and
// before the application is shut down.
MainWindow& Harness::getWindow()
{
    return *dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
}

//==============================================================================
juce::Component* Harness::componentAt (juce::Component& target, juce::Point<int> local)
{
    // The search starts at the top-level component, not at the target, so the result is whatever
    // lies in front at that point, including something that covers the target.
    auto* top = target.getTopLevelComponent();
    const auto inTop = top->getLocalPoint (&target, local);
    return top->getComponentAt (inTop);
}

void Harness::sendMouse (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys buttons)
{
    // The framework works out press and release from the change in held buttons between two
    // events. The modifiers passed here are therefore the state after the event, and an empty set
    // following a held button is the release.
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           nextEventTime());
}

bool Harness::click (juce::Component& target, std::optional<juce::Point<int>> local)
{
    // Without a point the target's centre is clicked; a given point is in the target's own
    // coordinates.
    const auto point = local.value_or (target.getLocalBounds().getCentre());
    auto* under = componentAt (target, point);
    // A child of the target counts as the target, such as a label inside a button. Anything else
    // in front, such as a dialog or an overlay, makes the click fail before any event is sent, as
    // it would stop a person.
    if (under == nullptr || ! (under == &target || target.isParentOf (under)))
        return false;
    auto* top = target.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;
    const auto at = top->getLocalPoint (&target, point).toFloat();
    // The first event only moves the mouse there, so that the target sees it enter before the
    // button goes down.
    sendMouse (*peer, at, {});
    sendMouse (*peer, at, juce::ModifierKeys::leftButtonModifier);
    sendMouse (*peer, at, {});
    // Move away, so that the next click somewhere is a click of its own.
    sendMouse (*peer, { 1.0f, 1.0f }, {});
    // True says that the events were delivered, not that their effect has come about; callers wait
    // for that themselves.
    return true;
}

void Harness::pressKey (const juce::KeyPress& key)
{
    // The peer hands the key to the component that has the keyboard focus. A journey therefore
    // clicks a field before it types into it.
    if (auto* peer = getWindow().getPeer())
        peer->handleKeyPress (key);
}

void Harness::type (const juce::String& text)
{
    // Each character goes in as its own key press without modifiers; a capital is carried by its
    // text character, not by a held Shift.
    for (auto c : text)
        pressKey (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

bool Harness::waitFor (std::function<bool()> condition, int timeoutMs)
{
    // Messages run during the wait and may delete or rebuild components, so a pointer found before
    // a wait should be looked up again unless its owner is known to stay.
    return runMessagesUntil (std::move (condition), timeoutMs);
}

void Harness::settle() { deliverPostedMessages(); }

bool Harness::press (juce::Button& button)
{
    // The result is kept before settle(), and the button is not touched after it: the messages
    // delivered there may take the button away.
    const bool done = clickAndWaitForTheClick (button);
    settle();
    return done;
}

bool Harness::invoke (Commands::Id id, int subIndex)
{
    juce::ApplicationCommandInfo info (0);
    const auto command = makeCommandId (id, subIndex);
    // The lookup fills in info, so the flags are read only once a target was found. A disabled
    // command is refused here, as a greyed menu item would refuse it.
    if (! getCommandManager().getTargetForCommand (command, info) || (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
        return false;
    // False means not asynchronously: the command has run by the time the call returns, and
    // settle() then delivers what it posted.
    const bool done = getCommandManager().invokeDirectly (command, false);
    settle();
    return done;
}

namespace
{
// Searches depth first and matches by accessibility title, since the framework keeps its menu item
// classes to itself. An item that is not showing is passed over, but its children are still
// searched.
juce::Component* findMenuItem (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && child->isShowing() && handler->getTitle() == text)
            return child;
        if (auto* found = findMenuItem (*child, text))
            return found;
    }
    return nullptr;
}
} // namespace

bool Harness::useMenuItem (const juce::String& menuTitle, const juce::String& itemText)
{
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (getWindow().getMenuBarComponent());
    if (bar == nullptr || bar->getModel() == nullptr)
        return false;
    // showMenu() takes the position in this same list of names, and the title has to match
    // exactly.
    const int index = bar->getModel()->getMenuBarNames().indexOf (menuTitle);
    if (index < 0)
        return false;
    bar->showMenu (index);
    return chooseOpenMenuItem (itemText);
}

juce::Component* Harness::findOpenMenuItem (const juce::String& itemText)
{
    juce::Component* item = nullptr;
    auto& desktop = juce::Desktop::getInstance();
    // A pop-up menu is a desktop window of its own, so every window but the main one is searched.
    // The search repeats for up to five seconds because the menu may appear only after further
    // messages; the result is null if the item never shows.
    waitFor ([&]
    {
        for (int i = 0; i < desktop.getNumComponents() && item == nullptr; ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window != &getWindow())
                item = findMenuItem (*window, itemText);
        return item != nullptr;
    }, 5000);
    return item;
}

bool Harness::isMenuItemEnabled (juce::Component& item)
{
    // The menu gives a disabled plain item no role a screen reader could act on.
    auto* handler = item.getAccessibilityHandler();
    return handler != nullptr && handler->getRole() != juce::AccessibilityRole::ignored;
}

bool Harness::chooseOpenMenuItem (const juce::String& itemText)
{
    // Taken when the menu has already been asked to open, so counting from here cannot wait too
    // little. If finding the item takes 150 ms, the pause below lasts about another 250 ms.
    const auto opened = juce::Time::getMillisecondCounter();
    auto* item = findOpenMenuItem (itemText);
    // This counts every modal component, not only menus, so it holds only when nothing modal is
    // left at all.
    const auto menusGone = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; };
    if (item == nullptr || ! isMenuItemEnabled (*item))
    {
        // A missing or disabled item would otherwise leave the menu open, to block later clicks
        // and fail the destructor's check.
        juce::PopupMenu::dismissAllActiveMenus();
        waitFor ([&] { return menusGone() && ! anyMenuWindowShown(); }, 5000);
        return false;
    }
    // The menu ignores a release that comes too soon after it opened.
    waitFor ([opened] { return juce::Time::getMillisecondCounter() > opened + 400; }, 2000);
    // The menu may have made its items anew meanwhile (the wait runs its messages): the item
    // is looked up again rather than used from before.
    item = findOpenMenuItem (itemText);
    // The same test as before the pause, because the item may have gone or been disabled when the
    // menu was rebuilt.
    if (item == nullptr || ! isMenuItemEnabled (*item))
    {
        juce::PopupMenu::dismissAllActiveMenus();
        waitFor ([&] { return menusGone() && ! anyMenuWindowShown(); }, 5000);
        return false;
    }
    // The item is chosen as the menu's own press action chooses it (a click on it by the
    // peer's mouse events comes and goes between two of the menu's looks at the mouse).
    auto* handler = item->getAccessibilityHandler();
    if (handler == nullptr || ! handler->getActions().invoke (juce::AccessibilityActionType::press))
        return false;
    // The result is kept rather than returned at once, so that the mouse is moved away and the
    // messages delivered even if the menu stays.
    const bool gone = waitFor (menusGone, 5000);
    // The mouse rests over the page, away from the menu bar (which opens its menus under a
    // mouse that passes over it while it is active).
    if (auto* windowPeer = getWindow().getPeer())
        sendMouse (*windowPeer, getWindow().getLocalBounds().getCentre().toFloat(), {});
    settle();
    // The menu's window goes from a posted call after the menu has closed.
    return gone && waitFor ([] { return ! anyMenuWindowShown(); }, 5000);
}

//==============================================================================
SignInDialog* Harness::openSignInDialog()
{
    // Used before the click as well as after it: a dialog that is already open is returned without
    // touching the button. Call this signed out, since the same button serves the account menu
    // while someone is signed in.
    const auto find = [this] { return dynamic_cast<SignInDialog*> (getMainComponent().findDialog (panelIds::signInDialog)); };
    if (auto* open = find())
        return open;
    if (! click (getTopBar().signInButton))
    {
        failure = "the Sign In button cannot be clicked";
        return nullptr;
    }
    SignInDialog* dialog = nullptr;
    if (! waitFor ([&] { return (dialog = find()) != nullptr; }))
    {
        failure = "Sign In opened no sign-in dialog";
        return nullptr;
    }
    // The fields and buttons move with the dialog until its animation ends, and a click aimed at
    // them could miss.
    waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    return dialog;
}

namespace
{
// Clicks the dialog's button and waits until the dialog has gone and the account's name is
// on the top bar's button.
bool finishSignIn (Harness& h, SignInDialog& dialog, juce::Button& button)
{
    if (! h.click (button))
    {
        h.failure = "the dialog's " + button.getButtonText() + " button cannot be clicked";
        return false;
    }
    if (! h.waitFor ([&h] { return h.getMainComponent().findDialog (panelIds::signInDialog) == nullptr; }))
    {
        // The wait failed because the dialog was still found, so its status label can be read for
        // the reason.
        h.failure = "the sign-in dialog stays: " + dialog.getStatusLabel().getText();
        return false;
    }
    // Any text other than "Sign In" counts as the account's name; signOutByTopBar() waits for the
    // opposite change.
    if (! h.waitFor ([&h] { return h.getTopBar().signInButton.getButtonText() != "Sign In"; }))
    {
        h.failure = "the account's name does not appear on the Sign In button";
        return false;
    }
    return true;
}
} // namespace

bool Harness::signIn (const Account& account)
{
    auto* dialog = openSignInDialog();
    if (dialog == nullptr)
        return false;
    // The click gives the field the focus that type() depends on, and selecting everything makes
    // the typed text replace whatever the field already holds.
    click (dialog->getEmailEditor());
    dialog->getEmailEditor().selectAll();
    type (account.email);
    click (dialog->getPasswordEditor());
    dialog->getPasswordEditor().selectAll();
    type (account.password);
    if (! finishSignIn (*this, *dialog, dialog->getSignInButton()))
        return false;
    // The name on the button is not enough: the sign-in counts as done once the application's role
    // is no longer 0.
    return waitFor ([this] { return application->getUserRole() != 0; });
}

bool Harness::signInAsGuest()
{
    auto* dialog = openSignInDialog();
    return dialog != nullptr && finishSignIn (*this, *dialog, dialog->getGuestButton());
}

bool Harness::signOutByTopBar()
{
    auto& button = getTopBar().signInButton;
    // The person clicks once the browser and the panels of the sign-in have come to rest.
    waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    if (! click (button))
    {
        failure = "the account's button cannot be clicked";
        return false;
    }
    // If the item is missing, chooseOpenMenuItem() has already dismissed the menu, so the failure
    // leaves nothing open.
    if (! chooseOpenMenuItem ("Sign Out"))
    {
        failure = "no Sign Out in the account menu";
        return false;
    }
    if (! waitFor ([&] { return button.getButtonText() == "Sign In"; }))
    {
        failure = "Sign Out did nothing";
        return false;
    }
    return true;
}

AlertDialog* Harness::findAlert (const juce::String& title)
{
    auto& main = getMainComponent();
    // Goes from the last dialog to the first, so of two alerts with the same title the later one
    // in the list is found.
    for (int i = main.getNumDialogs(); --i >= 0;)
        if (auto* alert = dynamic_cast<AlertDialog*> (main.getDialog (i)); alert != nullptr && alert->getTitleLabel().getText() == title)
            return alert;
    return nullptr;
}

bool Harness::answerAlert (const juce::String& title, const juce::String& buttonText)
{
    AlertDialog* alert = nullptr;
    if (! waitFor ([&] { return (alert = findAlert (title)) != nullptr; }))
        return false;
    waitFor ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    // The text must match exactly, including case: "Ok" does not find "OK". The click's own result
    // is returned, and waiting for the alert to go is left to the caller.
    for (int i = 0; i < alert->getNumButtons(); ++i)
        if (alert->getButton (i).getButtonText() == buttonText)
            return click (alert->getButton (i));
    return false;
}

//==============================================================================
AssignmentPanel* Harness::getBrowser() { return dynamic_cast<AssignmentPanel*> (getMainComponent().getAssignmentPanel()); }

bool Harness::openAssignmentSet (const juce::String& setTitle)
{
    auto* browser = getBrowser();
    if (browser == nullptr)
        return false;
    AssignmentSetItem* set = nullptr;
    if (! waitFor ([&]
        {
            // The root is asked for anew on each pass, since rows appear as the service's answers
            // arrive and there may be no root yet.
            auto* root = browser->getRootItem();
            // A row's text carries a number before the title: "2. Getting started" is compared as
            // "Getting started". Only the first ". " is cut at, so "1. Op. 3" gives "Op. 3", and a
            // row without one gives an empty string and does not match. Of two sets with the same
            // title the last is taken.
            for (int i = 0; root != nullptr && i < root->getNumSubItems(); ++i)
                if (auto* item = dynamic_cast<AssignmentSetItem*> (root->getSubItem (i));
                    item != nullptr && item->getRowText().fromFirstOccurrenceOf (". ", false, false) == setTitle)
                    set = item;
            return set != nullptr;
        }))
        return false;
    if (! openBrowserRow (*set))
        return false;
    // An open row may still be without its documents, so the set's fetch state is waited for
    // before a caller looks for their buttons.
    return waitFor ([set] { return set->hasFetchState (2); });
}

// The row must be closed on entry, because a click on the triangle turns it over and would close
// an open one.
bool Harness::openBrowserRow (juce::TreeViewItem& item)
{
    auto* tree = item.getOwnerView();
    if (tree == nullptr)
        return false;
    // While a fetch runs the browser swallows clicks; the person waits for it.
    if (auto* browser = getBrowser(); browser != nullptr && ! waitFor ([browser] { return ! browser->hasFetchingOverlay(); }))
        return false;
    // Scrolling comes before the click, since click() refuses a point that lies outside the
    // visible part of the tree.
    tree->scrollToKeepItemVisible (&item);
    settle();
    // False asks for the position within the tree's content, the same component that is clicked,
    // so the scroll offset needs no correction. With a row starting at x 48 and an indent of 24,
    // the click goes to x 36.
    const auto row = item.getItemPosition (false);
    // The disclosure triangle sits in the indent left of the row's content.
    const juce::Point<int> triangle (row.getX() - tree->getIndentSize() / 2, row.getCentreY());
    auto* content = tree->getViewport()->getViewedComponent();
    if (content == nullptr || ! click (*content, triangle))
        return false;
    return waitFor ([&item] { return item.isOpen(); });
}

juce::Button* Harness::findActionButton (const juce::String& course, const juce::String& set, const juce::String& document)
{
    auto* browser = getBrowser();
    auto* item = browser != nullptr ? browser->findDocItem ({ course, set, document }) : nullptr;
    // The tree keeps components only for rows on or near the screen, so a row scrolled far out of
    // view gives null even though its item exists. Tests therefore ask for the button repeatedly
    // inside waitFor().
    auto* wrapper = item != nullptr ? browser->getTree().getItemComponent (item) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // The tree puts the row's own component inside a wrapper, so the row is looked for among the
    // wrapper's children.
    for (auto* child : wrapper->getChildren())
        if (auto* row = dynamic_cast<AssignmentDocItemComponent*> (child))
            return &row->getActionButton();
    return nullptr;
}

// Null when no document is open, and also when the active view is of another kind.
DocumentView* Harness::getActiveDocumentView() { return dynamic_cast<DocumentView*> (getDocumentManager().getActiveView()); }
Document* Harness::getActiveDocument() { return getDocumentManager().getActiveDocument(); }

bool Harness::waitForLayout (DocumentView& view)
{
    const bool done = waitFor ([&view] {
        // The lock is taken anew on each pass and released between passes. Holding it over the
        // whole wait would keep the layout thread from emptying the queue that is being watched.
        ScopedLayoutLock lock;
        const auto& queue = getLayoutThread().getQueue();
        return std::find (queue.begin(), queue.end(), view.getLayoutEngine()) == queue.end();
    });
    // Leaving the queue is not the end of it: what the layout posted for the view is delivered
    // here.
    settle();
    return done;
}

std::optional<AreaBox> Harness::boxOf (DocumentView& view, const std::function<bool (AreaBase&)>& match)
{
    // The predicate runs under this lock, so it must not wait for layout or keep the area it is
    // given. The box is returned by value, in layout units, and can be used after the lock is
    // gone.
    ScopedLayoutLock lock (view.getLayoutEngine());
    // A plain walk: the layout's own walk would mark the areas it passes as laid out.
    for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        if (a->isPlaced() && a->getBounds().isIndexable() && match (*a))
            return a->getBounds();
    return std::nullopt;
}

bool Harness::drag (DocumentView& view, juce::Point<float> from, juce::Point<float> to, int moves)
{
    // Callers give layout units, and the mouse needs pixels: at a scale of 1.5 the point (100, 40)
    // becomes (150, 60).
    const auto pixels = [&view] (juce::Point<float> p) {
        return juce::Point<float> (p.x * view.getScaleX(), p.y * view.getScaleY()).roundToInt();
    };
    // Only the starting point is checked for something in front of the view; the drag may end
    // anywhere.
    auto* under = componentAt (view, pixels (from));
    auto* top = view.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (under == nullptr || ! (under == &view || view.isParentOf (under)) || peer == nullptr)
        return false;
    const auto at = [&] (juce::Point<float> p) { return top->getLocalPoint (&view, pixels (p)).toFloat(); };
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    sendMouse (*peer, at (from), {});
    sendMouse (*peer, at (from), held);
    // With four moves the mouse stops at a quarter, half, three quarters and the whole of the way,
    // so it reaches the end with the button still held and the release adds no further movement.
    for (int i = 1; i <= moves; ++i)
        sendMouse (*peer, at (from + (to - from) * (static_cast<float> (i) / static_cast<float> (moves))), held);
    sendMouse (*peer, at (to), {});
    sendMouse (*peer, { 1.0f, 1.0f }, {});
    settle();
    return true;
}

void Harness::clickAt (DocumentView& view, float x, float y)
{
    // These calls go straight to the view in layout units, past the peer. Unlike click(), this
    // also works for a place that is scrolled out of sight or covered.
    view.pressAt (x, y, {});
    view.releaseAt (x, y, {});
    settle();
}

void Harness::clickOn (DocumentView& view, const juce::ValueTree& element)
{
    // boxOf() has released the layout lock by the time the click is made. If several areas show
    // the element, the first in layout order is clicked.
    if (auto box = boxOf (view, [&element] (AreaBase& a) { return a.showsBufferElement() && a.getElementTree() == element; }))
        clickAt (view, (box->minX + box->maxX) / 2, (box->minY + box->maxY) / 2);
    else
        ADD_FAILURE() << "no area shows the element";
}

void Harness::clickInto (DocumentView& view, const juce::ValueTree& container)
{
    // The click goes to the first element of the container's own text, so an empty container
    // offers nothing to aim at and fails the test.
    auto* buffer = Element::getBuffer (container);
    if (buffer == nullptr || buffer->size() == 0)
    {
        ADD_FAILURE() << "the container has no text";
        return;
    }
    clickOn (view, buffer->getElementTree (0));
}

void Harness::clickOnAnswerText (DocumentView& view, const juce::ValueTree& answer)
{
    auto box = boxOf (view, [&answer] (AreaBase& a) {
        return dynamic_cast<Veltrana2MCAnswerArea*> (&a) != nullptr && a.getElementTree() == answer;
    });
    if (! box)
    {
        ADD_FAILURE() << "no area shows the answer";
        return;
    }
    // The click lands 10 units to the right of the marker strip, because the strip is where the
    // answer's box is ticked. With a strip of 20 and an area starting at x 50, that is x 80.
    clickAt (view, box->minX + Veltrana2MCAnswerArea::markerStrip + 10.0f, (box->minY + box->maxY) / 2);
}

void Harness::clickBelowEverything (DocumentView& view)
{
    float bottom = 0.0f;
    std::optional<AreaBox> page;
    {
        // The lock covers only the walk; its block ends before clickAt(), so the click is handled
        // without it.
        ScopedLayoutLock lock (view.getLayoutEngine());
        for (auto* a = view.getLayoutEngine()->getRoot(); a != nullptr; a = a->next())
        {
            // The first page gives the horizontal middle and the lower limit of the click.
            if (dynamic_cast<PageArea*> (a) != nullptr && ! page)
                page = a->getBounds();
            // Only elements of the document's top-level text count, so text inside a container
            // does not move the result by itself.
            if (a->showsBufferElement() && a->getBuffer() == Element::getBuffer (view.getDocument()->getDocumentTree())
                && a->getBounds().isIndexable())
                bottom = std::max (bottom, a->getBounds().maxY);
        }
    }
    if (! page)
    {
        ADD_FAILURE() << "no page";
        return;
    }
    // Aims 20 units below the lowest element but stays at least 120 above the page's end. With a
    // bottom of 300 and a page ending at 1000 it clicks at 320; in an empty document bottom is 0
    // and it clicks at 20.
    clickAt (view, (page->minX + page->maxX) / 2, std::min (bottom + 20.0f, page->maxY - 120.0f));
}

void Harness::type (DocumentView& view, const juce::String& text)
{
    // The keys are handed to the view itself, so unlike the other type() this needs no keyboard
    // focus.
    for (auto c : text)
        view.keyPressed (juce::KeyPress ((int) c, {}, c));
    settle();
}

float Harness::pageWidth (DocumentView& view)
{
    // The width of the first placed page, or 0 when none has been laid out yet.
    auto box = boxOf (view, [] (AreaBase& a) { return dynamic_cast<PageArea*> (&a) != nullptr; });
    return box ? box->width() : 0.0f;
}

std::optional<juce::Point<int>> Harness::findAnalysisToken (int n)
{
    auto* view = getActiveDocumentView();
    if (view == nullptr)
        return std::nullopt;
    // The layout lock is taken first and the notation's object lock second. The other functions
    // here that need both keep this order, since taking them in opposite orders on two threads
    // could deadlock.
    ScopedLayoutLock lock (view->getLayoutEngine());
    Veltrana2NotationArea* area = nullptr;
    for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr && area == nullptr; a = a->next())
        if (auto* score = dynamic_cast<Veltrana2NotationArea*> (a); score != nullptr && score->getNotation() != nullptr)
            area = score;
    if (area == nullptr)
        return std::nullopt;
    auto* flow = area->getNotation();
    ScopedObjectLock objectLock (flow);
    // Everything below relies on at least one region, because heights are measured from the first.
    if (flow->regions.empty() || flow->getMusic() == nullptr)
        return std::nullopt;

    // The tokens of sonorities as the last painting drew them, with their systems.
    struct Drawn
    {
        int system;
        Box2 bounds;
    };
    std::vector<Drawn> drawn;
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    // Fetches nodes and links together, although only the nodes are used here.
    flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (auto* node : nodes)
    {
        // A token without notes is not counted, and neither is one whose island has no stamp, so n
        // numbers only tokens that have been drawn.
        auto* token = dynamic_cast<graph::AnalysisToken*> (node);
        auto* island = token != nullptr && token->noteNodes.size() > 0 ? token->island() : nullptr;
        auto* s = island != nullptr ? modern::stamp (*static_cast<graph::MusicNode*> (island)) : nullptr;
        if (s == nullptr)
            continue;
        for (auto& item : s->graphics)
            if (item->node == token && ! item->drawnBounds.isEmpty() && item->drawnBounds.a.x >= 0.0f)
            {
                // Ordered on a copy, so the bounds kept by the drawing stay as they were.
                auto b = item->drawnBounds;
                b.order();
                // Turns the upward drawing coordinate into a distance downwards from the first
                // region's top. With a first height of 200 and a y of -1 this gives 300; if the
                // regions start at 0 and 250 and are each 200 high, the first ends at 200 and the
                // second at 450, so the token belongs to system 1.
                const float sy = flow->regions.front()->size.y - 100.0f * b.a.y;
                // Stays 0 when no region reaches down that far.
                int system = 0;
                for (std::size_t i = 0; i < flow->regions.size(); ++i)
                    if (flow->regions[i]->top + flow->regions[i]->size.y > sy)
                    {
                        system = static_cast<int> (i);
                        break;
                    }
                drawn.push_back ({ system, b });
                // One graphic is enough: a token drawn in several pieces still counts once.
                break;
            }
    }
    // The graph's order is not the order on the page. Sorting by system and then by left edge puts
    // the tokens in reading order, which is what n counts.
    std::stable_sort (drawn.begin(), drawn.end(), [] (const Drawn& l, const Drawn& r)
    { return l.system != r.system ? l.system < r.system : l.bounds.a.x < r.bounds.a.x; });
    if (n < 1 || n > (int) drawn.size())
        return std::nullopt;

    // n starts at 1, so the first token is at index 0; anything out of range has already returned.
    const auto& chosen = drawn[(size_t) n - 1];
    const auto centre = viewscript::drawnCentre (*area, chosen.system, chosen.bounds);
    if (! centre)
        return std::nullopt;
    return juce::Point<int> ((int) std::ceil (centre->x * view->getScaleX()), (int) std::ceil (centre->y * view->getScaleY()));
}

std::optional<juce::Point<int>> Harness::findDrawnNode (const std::function<bool (graph::MusicNode&)>& match)
{
    auto* view = getActiveDocumentView();
    if (view == nullptr)
        return std::nullopt;
    ScopedLayoutLock lock (view->getLayoutEngine());
    Veltrana2NotationArea* area = nullptr;
    for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr && area == nullptr; a = a->next())
        if (auto* score = dynamic_cast<Veltrana2NotationArea*> (a); score != nullptr && score->getNotation() != nullptr)
            area = score;
    if (area == nullptr)
        return std::nullopt;
    auto* flow = area->getNotation();
    ScopedObjectLock objectLock (flow);
    if (flow->regions.empty() || flow->getMusic() == nullptr)
        return std::nullopt;
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    flow->getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    // Compared by x alone across all systems, so a match further left in a later system wins over
    // one in the first.
    std::optional<Box2> leftmost;
    for (auto* node : nodes)
    {
        auto* music = dynamic_cast<graph::MusicNode*> (node);
        // The predicate is called with both locks held and should only look at the node.
        if (music == nullptr || ! match (*music))
            continue;
        // A note is drawn by its chord's island's stamp.
        graph::Node* holder = music;
        if (auto* token = dynamic_cast<graph::AnalysisToken*> (node))
            holder = token->island();
        else if (auto* note = dynamic_cast<graph::NoteNode*> (node))
        {
            // The link is followed backwards from the note to its chord. A note without a chord
            // has no holder and is skipped.
            graph::ChordToken* chord = nullptr;
            holder = note->findFirst (chord, graph::NoteLink, graph::backward) ? chord->island() : nullptr;
        }
        // The graphics are kept by the island, not by the node, so the stamp is asked of the
        // holder and then searched for the node itself.
        auto* s = holder != nullptr ? modern::stamp (*static_cast<graph::MusicNode*> (holder)) : nullptr;
        if (s == nullptr)
            continue;
        for (auto& item : s->graphics)
            if (item->node == music && ! item->drawnBounds.isEmpty() && item->drawnBounds.a.x >= 0.0f)
            {
                auto b = item->drawnBounds;
                b.order();
                if (! leftmost || b.a.x < leftmost->a.x)
                    leftmost = b;
                break;
            }
    }
    if (! leftmost)
        return std::nullopt;
    // The system is found as in findAnalysisToken(), by turning the drawn height into a distance
    // down the regions.
    const float sy = flow->regions.front()->size.y - 100.0f * leftmost->a.y;
    int system = 0;
    for (std::size_t i = 0; i < flow->regions.size(); ++i)
        if (flow->regions[i]->top + flow->regions[i]->size.y > sy)
        {
            system = static_cast<int> (i);
            break;
        }
    const auto centre = viewscript::drawnCentre (*area, system, *leftmost);
    if (! centre)
        return std::nullopt;
    return juce::Point<int> ((int) std::round (centre->x * view->getScaleX()), (int) std::round (centre->y * view->getScaleY()));
}

//==============================================================================
const char* const cadenceProgression = "key: C major\n"
                                       "meter: 4/4\n"
                                       "S: E5:1/2 F5 | D5 E5\n"
                                       "A: G4:1/2 A4 | B4 G4\n"
                                       "T: C4:1/2 C4 | G3 G3\n"
                                       "B: C3:1/2 F2 | G2 C3\n";

namespace
{
// Turns a progression written as text into a saved document with a single notation: read the text,
// build the music, analyse it, wrap it in an element and save. Every failing step returns false
// with its reason in error.
bool writeScoreFile (const juce::File& target, juce::String& error, const char* progression, const char* sourceName,
                     const char* misalignedMessage, bool romanAssessment, int analysisType = AnalysisType::romanNumerals)
{
    const juce::String text (progression);
    menc::Score score;
    if (! progression::read (text, sourceName, score, error))
        return false;
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    // A false result is reported in the caller's words, since walk() itself gives no text.
    if (! music->walk (score, true))
    {
        error = misalignedMessage;
        return false;
    }
    static const modern::EngravingContext context;
    // Declared before the flow, which is given this document's proxy: locals are destroyed in
    // reverse order, so the local reference to the flow goes first.
    Document document;
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context, &document.getDocumentProxy(), music.release()));
    // Set before runAnalysis(), so that the analysis runs with the chosen type.
    flow->analysisType = (std::int16_t) analysisType;
    {
        ScopedLayoutLock lock;
        ScopedObjectLock objectLock (*flow);
        flow->runAnalysis();
        if (romanAssessment)
            flow->setAssessmentType (AssessmentTypes::romanAnalysis);
    }
    auto element = NotationElement::make();
    document.setNotation (element, flow.get(), nullptr);
    // The element becomes part of the document's text only here; setNotation() above has tied it
    // to its flow beforehand.
    document.getDocumentBuffer (true)->push_back (std::make_unique<DocumentBufferElement> (element, true));
    // The target may lie in a folder that does not exist yet.
    target.getParentDirectory().createDirectory();
    const auto saved = document.saveToFile (target);
    // Assigned on success too, when the message is empty, so an older text in error does not
    // remain.
    error = saved.getErrorMessage();
    return saved.wasOk();
}
} // namespace

bool writeRomanNumeralExercise (const juce::File& target, juce::String& error, const char* progression)
{
    // Keeps the default analysis type, Roman numerals, and turns the assessment on, which makes
    // the score an exercise to be answered.
    return writeScoreFile (target, error, progression, "exercise", "the exercise's voices do not line up", true);
}

bool writePlainScore (const juce::File& target, juce::String& error, const char* progression, int analysisType)
{
    // No assessment type is set, and the caller chooses the kind of analysis.
    return writeScoreFile (target, error, progression, "score", "the score's voices do not line up", false, analysisType);
}
} // namespace journey
