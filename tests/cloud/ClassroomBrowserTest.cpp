/*
 * Drives the assignment browser and the sign-in dialog inside a main component, against a
 * classroom service that runs as its own local process. The rig ties client, job pool, documents
 * and panel together; the test then walks through one session in order: sign in, list the sets,
 * open a set, download and open a document. Each stage needs the state the one before it left.
 * Requests are worked on the pool's thread while the test runs the message loop to see their
 * results, and a delay set on the service holds the in-between states long enough to check them.
 */
#include "app/MainComponent.h"
#include "app/NetworkJob.h"
#include "cloud/BrowserTestSupport.h"
#include "cloud/ClassroomService.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace browsertest;

namespace
{
// The browser and the sign-in dialog in a main component, on a cloud client that talks to
// the local classroom service through the one-thread job pool, as in the application.
struct ClassroomRig : WithGui, cloudtest::CloudClientParts
{
    ClassroomRig()
    {
        // Without the service, client, main and panel stay null, so a test must ask
        // service.isRunning() before it touches them.
        if (! service.isRunning())
            return;
        NetworkManager::Services s;
        // The launcher and the transport are handed over by address; both live in members declared
        // before the client, so they are destroyed after it.
        s.jobs = &launcher;
        s.hasMainWindow = [] { return true; };
        // The main component is made after the client, so it is looked up at each call and gives
        // null until it exists.
        s.events = [this]() -> CloudEvents* { return main != nullptr ? dynamic_cast<CloudEvents*> (main->getAssignmentPanel()) : nullptr; };
        s.isLabBuild = [] { return false; };
        s.transport = &service.getTransport();
        s.endpoint = [this] { return service.getEndpoint(); };
        client = makeClient (s);

        // Set before the main component is built from this tree; the test's last part reads the
        // visible flag back as false.
        guiSettings.setProperty (settingsKeys::assignmentPanelLocation, 4, nullptr);
        guiSettings.setProperty (settingsKeys::assignmentPanelVisible, true, nullptr);
        main = makeBrowserMainComponent (*client, *documents, guiSettings, icons);
        panel = dynamic_cast<AssignmentPanel*> (main->getAssignmentPanel());
        panel->setBounds (0, 96, 600, 400);
    }

    ~ClassroomRig()
    {
        // The order matters: stop the jobs, let the message loop deliver what they posted while
        // the panel still exists, drop the main component, then close the documents and untie the
        // client from them.
        pool.removeAllJobs (true, 10000);
        BrowserRig::pump (20);
        main.reset();
        releaseClient();
    }

    struct PoolLauncher : JobLauncher
    {
        explicit PoolLauncher (juce::ThreadPool& p) : pool (p) {}
        void launchJob (std::unique_ptr<AsyncCallbacks> job) override { NetworkJob::launch (pool, std::move (job)); }
        juce::ThreadPool& pool;
    };

    LocalClassroomService service;
    juce::ThreadPool pool { 1 };
    PoolLauncher launcher { pool };
    std::unique_ptr<NetworkManager> client;
    juce::ValueTree guiSettings { settingsKeys::guiSettings };
    SquareIcons icons;
    std::unique_ptr<MainComponent> main;
    // Owned by the main component, so it is invalid once main is reset.
    AssignmentPanel* panel = nullptr;
};
} // namespace

TEST (ClassroomBrowser, SignInBrowseAndDoAgainstTheLocalService)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
    ClassroomRig rig;
    if (! rig.service.isRunning())
        GTEST_SKIP() << "the local classroom service cannot start here (python3)";
    auto& panel = *rig.panel;
    EXPECT_EQ (panel.getTitleLabel().getText(), "Assignment Browser");

    // Sign in through the dialog while the service holds the request open.
    auto owned = std::make_unique<SignInDialog> (SignInServices { rig.client.get(), juce::ValueTree (settingsKeys::appSettings), false });
    // Ownership moves to the main component, so this pointer is good only until the dialog closes;
    // the wait for that looks the dialog up by its id instead.
    auto* dialog = owned.get();
    rig.main->showDialog (std::move (owned));
    // The blank after the address is part of the check: the sign-in has to succeed with it.
    dialog->getEmailEditor().setText ("student@classroom.test ", false);
    dialog->getPasswordEditor().setText ("student-pass", false);
    // The delay leaves a loaded machine time to look before the answer comes.
    ASSERT_TRUE (rig.service.control ("{\"delay\": 1.0}"));
    dialog->getSignInButton().triggerClick();
    ASSERT_TRUE (runMessagesUntil ([&] { return dialog->isBusy(); }));
    // The result is not tested here; after a timeout the checks below show which text was there
    // instead.
    runMessagesUntil ([&] { return dialog->getStatusLabel().getText() == "Connecting to Veltrana Cloud..."; });
    EXPECT_TRUE (dialog->isBusy());
    EXPECT_EQ (dialog->getStatusLabel().getText(), "Connecting to Veltrana Cloud...");
    EXPECT_FALSE (dialog->getSignInButton().isEnabled());
    ASSERT_TRUE (runMessagesUntil ([&] { return rig.main->findDialog (panelIds::signInDialog) == nullptr; }));
    EXPECT_TRUE (rig.client->isSignedIn());
    ASSERT_NE (rig.main->findFloatingPanel (panelIds::serverNotifications), nullptr);

    // The main window refreshes the browser when the permissions change: one course, its
    // sets fetched at once.
    panel.refresh();
    EXPECT_EQ (panel.getTitleLabel().getText(), "Harmony I");
    EXPECT_FALSE (panel.getCourseBox().isVisible());
    EXPECT_TRUE (panel.getCloseButton().isVisible());
    ASSERT_TRUE (runMessagesUntil ([&] { return rowTexts (panel).size() == 2; }));
    EXPECT_EQ (rowTexts (panel), juce::StringArray ({ "1. Cadences", "2. Chorales" }));

    // A set held open by the service: "Fetching..." and the overlay swallow the clicks.
    ASSERT_TRUE (rig.service.control ("{\"delay\": 1.0}"));
    auto* set = dynamic_cast<AssignmentSetItem*> (panel.getRootItem()->getSubItem (0));
    set->setOpen (true);
    runMessagesUntil ([&] { return set->getFetchingText() == "Fetching..." && panel.hasFetchingOverlay(); });
    EXPECT_EQ (set->getFetchingText(), "Fetching...");
    ASSERT_TRUE (panel.hasFetchingOverlay());
    // The point is the middle of the 600 by 400 panel, where the overlay has to win over the rows
    // beneath it.
    EXPECT_EQ (panel.getComponentAt (300, 200), panel.getFetchingOverlay());
    EXPECT_EQ (panel.getComponentAt (300, 200)->getMouseCursor(), panel.getFetchingOverlay()->getMouseCursor());
    ASSERT_TRUE (runMessagesUntil ([&] { return set->hasFetchState (2); }));
    EXPECT_FALSE (panel.hasFetchingOverlay());
    EXPECT_EQ (rowTexts (panel), juce::StringArray ({ "1. Cadences", "1. Cadences", "2. Practice cadences", "2. Chorales" }));

    // The required assignment's row: "Do" downloads and opens it; the drop-down closes.
    auto* doc = rig.panel->findDocItem ({ "course-harmony-1", "set-cadences", "doc-authentic" });
    ASSERT_NE (doc, nullptr);
    // The tree view needs the message loop to run before the new rows have components to find.
    BrowserRig::pump();
    auto* wrapper = panel.getTree().getItemComponent (doc);
    ASSERT_NE (wrapper, nullptr);
    AssignmentDocItemComponent* row = nullptr;
    for (auto* child : wrapper->getChildren())
        if (auto* r = dynamic_cast<AssignmentDocItemComponent*> (child))
            row = r;
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getActionButton().getButtonText(), "Do");
    EXPECT_EQ (row->getActionButton().getTooltip(), "Complete this timed required assignment.");
    EXPECT_TRUE (row->getActionButton().isEnabled());
    ASSERT_TRUE (rig.service.control ("{\"delay\": 0.8}"));
    row->getActionButton().triggerClick();
    // As checked here, state 1 holds while the request is under way and 2 once it is done.
    ASSERT_TRUE (runMessagesUntil ([&] { return doc->hasFetchState (1); }));
    EXPECT_TRUE (panel.hasFetchingOverlay());
    ASSERT_TRUE (runMessagesUntil ([&] { return doc->hasFetchState (2); }));
    EXPECT_FALSE (panel.hasFetchingOverlay());
    EXPECT_EQ (rig.documents->getNumDocuments(), 1);
    EXPECT_FALSE ((bool) rig.guiSettings[settingsKeys::assignmentPanelVisible]);
    EXPECT_TRUE (rig.shell.alerts.empty());
}
