// The top bar's buttons and the registered commands through the real command manager, with
// the real main window of the application wired as main wires it as their target.
#include "WiredApplication.h"
#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Pages.h"
#include "app/TopBar.h"
#include "app/ui/Panels.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

namespace topbarcommandstest
{
struct TopBarCommands : WiredApplication
{
    TopBar& bar() { return window->getMainComponent().getTopBar(); }
    MainComponent& content() { return window->getMainComponent(); }
    void setRole (int role)
    {
        app->getUserData().setProperty ("role", role, nullptr);
        deliverPostedMessages();
    }
    // Clicks the button as the user does; true when the condition holds afterwards (within
    // a generous time).
    bool click (juce::Button& button, std::function<bool()> until)
    {
        return clickAndWaitForTheClick (button) && pumpWindowEventsUntil (std::move (until));
    }
    AlertDialog* topAlert()
    {
        return content().hasOpenDialog() ? dynamic_cast<AlertDialog*> (content().getDialog (content().getNumDialogs() - 1))
                                         : nullptr;
    }
    Document* openAnsweredAssignment() { return ::openAnsweredAssignment (layoutThread, folder); }

    LayoutThread layoutThread;
    juce::TemporaryFile folderFile;
    juce::File folder = assignmentFolderIn (folderFile);
};

// Each button of the bar invokes its command through the command manager, which finds it
// under the id the window registered.
TEST_F (TopBarCommands, EveryButtonReachesItsCommand)
{
    auto& globals = *getGlobals();
    setRole (4);

    // The controls button shows and hides the edit panel.
    const bool editPanelShown = globals.isEditPanelVisible();
    EXPECT_TRUE (click (bar().controlsButton.getButton(), [&] { return globals.isEditPanelVisible() != editPanelShown; }));
    EXPECT_TRUE (click (bar().controlsButton.getButton(), [&] { return globals.isEditPanelVisible() == editPanelShown; }));

    // A user allowed both roles switches between them with the role buttons.
    app->getUserData().setProperty ("permissions", 4, nullptr);
    setRole (4);
    bar().update (TopBarChange::role);
    ASSERT_TRUE (bar().studentButton.isVisible());
    EXPECT_TRUE (click (bar().studentButton, [&] { return app->getUserRole() == 1; }));
    EXPECT_TRUE (click (bar().teacherButton, [&] { return app->getUserRole() == 4; }));

    // The window-menu button opens the menu of open views.
    EXPECT_TRUE (click (bar().documentControls.windowMenuButton, [] { return juce::PopupMenu::dismissAllActiveMenus(); }));
    ASSERT_TRUE (pumpWindowEventsUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    // The document's close button closes the front document.
    getDocumentManager().newDocument (true);
    deliverPostedMessages();
    const int documents = getDocumentManager().getNumDocuments();
    EXPECT_TRUE (click (bar().documentControls.closeButton, [&] { return getDocumentManager().getNumDocuments() == documents - 1; }));

    // Signed out, the sign-in button and the content button run the sign-in command, whose
    // perform turns the sign-in button off while its dialog is up.
    setRole (0);
    pumpWindowEventsUntilSlidesEnd();
    for (juce::Button* button : std::initializer_list<juce::Button*> { &bar().signInButton, &bar().contentButton.getButton() })
    {
        bar().setSignInEnabled (true);
        EXPECT_TRUE (click (*button, [&] { return ! bar().signInButton.isEnabled(); }));
        closeOpenDialogs (window);
        pumpWindowEventsUntilSlidesEnd();
    }
}

// Every command the window registers is found by the command manager under the id the menus
// and the bar use, with the window as its target and a name.
TEST_F (TopBarCommands, EveryRegisteredCommandHasTheWindowAsTarget)
{
    juce::Array<juce::CommandID> ids;
    window->getAllCommands (ids);
    ASSERT_FALSE (ids.isEmpty());
    for (const auto id : ids)
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        EXPECT_NE (Commands::getCommand (getCommandIdOf (id)), nullptr);
        ASSERT_NE (getCommandManager().getCommandForID (id), nullptr);
        juce::ApplicationCommandInfo info (id);
        EXPECT_EQ (getCommandManager().getTargetForCommand (id, info), window);
        EXPECT_TRUE (getCommandManager().getNameOfCommand (id).isNotEmpty());
    }
}

// Commands of each family invoked through the command manager reach their perform: each
// changes what it is there to change.
TEST_F (TopBarCommands, InvokedCommandsReachTheirPerform)
{
    setRole (4);
    auto& globals = *getGlobals();
    auto invoke = [] (Commands::Id id, int sub = 0) { return getCommandManager().invokeDirectly (makeCommandId (id, sub), false); };
    auto frontName = [] {
        auto* view = getDocumentManager().getActiveView();
        return view != nullptr ? view->getViewName() : juce::String();
    };

    const int documents = getDocumentManager().getNumDocuments();
    ASSERT_TRUE (invoke (Commands::newDocument));
    EXPECT_EQ (getDocumentManager().getNumDocuments(), documents + 1);
    auto* document = getDocumentManager().getActiveDocument();
    ASSERT_NE (document, nullptr);
    if (auto* view = dynamic_cast<DocumentView*> (getDocumentManager().getActiveView()))
        view->finishLayoutNow (layoutThread);
    pumpWindowEventsUntil ([&] { return window->canInsert(); });

    const float zoom = document->getZoom();
    ASSERT_TRUE (invoke (Commands::zoomIn));
    EXPECT_GT (document->getZoom(), zoom);
    ASSERT_TRUE (invoke (Commands::zoomOut));
    EXPECT_FLOAT_EQ (document->getZoom(), zoom);

    ASSERT_TRUE (invoke (Commands::insertPageBreak));
    EXPECT_EQ (Element::getBuffer (document->getDocumentTree())->getElementTree (0).getType().toString(), "pageBreak");
    ASSERT_TRUE (invoke (Commands::editUndo));
    EXPECT_NE (Element::getBuffer (document->getDocumentTree())->getElementTree (0).getType().toString(), "pageBreak");

    const bool editPanelShown = globals.isEditPanelVisible();
    ASSERT_TRUE (invoke (editPanelShown ? Commands::hideEditPanel : Commands::showEditPanel));
    EXPECT_NE (globals.isEditPanelVisible(), editPanelShown);
    for (int style : { 1, 2, 3 })
    {
        ASSERT_TRUE (invoke (Commands::iconButtonStyle, style));
        EXPECT_EQ (globals.getIconButtonStyle(), style);
    }

    ASSERT_TRUE (invoke (Commands::showAbout));
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return frontName() == aboutViewName; })) << frontName();
    ASSERT_TRUE (invoke (Commands::closeDocumentOrView));
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return frontName() != aboutViewName; }));

    // Refused where its rule says so: grading is for students.
    EXPECT_FALSE (invoke (Commands::gradeDocument));
}
} // namespace topbarcommandstest
