// The view, zoom, panel and settings commands, the account, role and help commands and the
// developer commands on the real main window (needs a display).

#include "WindowTestSupport.h"
#include "app/AccountCommands.h"
#include "app/Commands.h"
#include "app/DeveloperCommands.h"
#include "app/MainComponent.h"
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "app/ServerSite.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/ViewCommands.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/DocumentServices.h"
#include "document/ElementTrees.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// The cloud client as the commands see it: signed in or not, with the user's cache folders
// (empty while signed out, as the real client's).
struct FamiliesFakeCloud : NetworkManagerBase, CloudData
{
    // juce::ValueTree is a handle to a shared node, so the copy returned here and the userData
    // member are the same data: a property a caller sets or listens to is the one the test sets.
    juce::ValueTree getUserData() override { return userData; }
    juce::ValueTree findAssignmentData (const AssignmentInstanceKey&, const juce::Identifier&) override { return {}; }
    bool isSignedIn() override { return signedIn; }
    // Signed out, the three folder getters give an empty juce::File and not a missing path. Code
    // that goes on to use such a file without checking it may end up working relative to the
    // current directory, which is what the cache test sets a trap for.
    juce::File getCachedAssignmentsFolder() override { return signedIn ? userFolder.getChildFile ("ca") : juce::File(); }
    juce::File getUploadQueueFolder() override { return signedIn ? userFolder.getChildFile ("q") : juce::File(); }
    juce::File getAssignmentRecordsFolder() override { return signedIn ? userFolder.getChildFile ("ar") : juce::File(); }
    // The flag falls before the role changes, because setProperty calls the tree's listeners
    // before it returns: whoever reacts to role 0 already finds isSignedIn() false. The counter
    // lets a test tell one sign-out from a repeated one.
    void signOut() override
    {
        ++signOuts;
        signedIn = false;
        userData.setProperty ("role", 0, nullptr);
    }
    // Nothing is fetched; the four arguments are kept as one line joined by spaces. The developer
    // test splits that line again at the spaces, so it gets four parts only while no argument
    // holds a space itself.
    void fetchSubmittedDocument (const juce::String& course, const juce::String& set, const juce::String& doc,
                                 const juce::String& instance) override
    {
        fetched.add (course + " " + set + " " + doc + " " + instance);
    }

    juce::ValueTree userData { "UserData" };
    bool signedIn = false;
    int signOuts = 0;
    juce::StringArray fetched;
    juce::File userFolder;
};

// Takes the place of the MIDI manager so that no device is needed. The transport calls do nothing,
// and the test chords are counted so that a test can demand exactly one call.
struct FamiliesFakeMidi : MidiManagerBase
{
    void setTransportState (const juce::ValueTree&) override {}
    void resetTransportState() override {}
    void allSoundOff() override {}
    void playTestChords() override { ++testChords; }
    int testChords = 0;
};

// These three carry data between the fixture and the start-up steps, which the application creates
// its managers through. The pointers own nothing: the managers are handed over as unique_ptr, so
// the pointers are good only while the application lives, and TearDown() clears them after it has
// gone.
FamiliesFakeCloud* familiesCloud = nullptr;
FamiliesFakeMidi* familiesMidi = nullptr;
bool familiesWithMidi = false;

// The headless steps with the fake cloud client and, when asked, the fake MIDI manager.
struct FamiliesTestSteps : HeadlessWindowSteps
{
    std::unique_ptr<NetworkManagerBase> createNetworkManager() override
    {
        // The address is taken before the return, since after it the unique_ptr has moved to the
        // caller and the fixture would have no way to reach the fake.
        auto cloud = std::make_unique<FamiliesFakeCloud>();
        familiesCloud = cloud.get();
        return cloud;
    }
    std::unique_ptr<MidiManagerBase> createMidiManager() override
    {
        // Null stands for an application without MIDI. The big table runs that way and expects
        // "Test Playback" to be disabled even with a document in front; start (true) gives the
        // other case.
        if (! familiesWithMidi)
            return nullptr;
        auto midi = std::make_unique<FamiliesFakeMidi>();
        familiesMidi = midi.get();
        return midi;
    }
};

// A sign-in dialog as the cloud client's: its "Sign In" button counts the presses.
struct FamiliesSignInDialog : Dialog
{
    FamiliesSignInDialog() : Dialog (panelIds::signInDialog, false)
    {
        setSize (422, 220);
        addAndMakeVisible (signInButton);
        // The handler captures the dialog itself, which is fine because the button is a member and
        // goes with it. It writes through the shared counter, so a count already made stays
        // readable after the dialog is deleted.
        signInButton.onClick = [this] { ++*presses; };
    }
    juce::TextButton signInButton { "Sign In" };
    // Shared with the fixture's lastPresses, because one test closes the dialog first and reads
    // the count afterwards; a plain int member would be gone by then.
    std::shared_ptr<int> presses = std::make_shared<int> (0);
};

// The notifications panel: a read-only text area.
struct FamiliesNotifications : Panel
{
    FamiliesNotifications() : Panel (panelIds::serverNotifications, panelPlacement::hosted)
    {
        setSize (300, 202);
        addAndMakeVisible (text);
        text.setReadOnly (true);
    }
    // Public so that the panel test can read back the text the command put in. Nothing in this
    // class fills it.
    juce::TextEditor text;
};

// A view without a document whose assignment timer counts as running, because
// isAssignmentTimerStopped() says false. That alone makes "Sign Out" unavailable in the "timer"
// row of the table, while the same user with an ordinary document in front may sign out.
struct FamiliesTimerView : ViewBase
{
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return "timed"; }
    bool isAssignmentTimerStopped() override { return false; }
    juce::Component component;
};

// Runs the whole application around each test. SetUp() prepares JUCE and diverts addresses and
// folders into lists, the test calls start() for the application and its window, and TearDown()
// takes it all down in reverse. start() is separate so that a test can choose whether there is a
// MIDI manager before anything is created.
struct ShellCommandFamiliesTest : ::testing::Test
{
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp() at once and the test body does not run, but googletest still
        // calls TearDown(). Everything there therefore has to cope with an application, a window
        // and a JUCE initialiser that were never made.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // JUCE gets no application object from this hook, because start() makes the Veltrana3
        // itself with the test's own steps.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        // Has to come before any component, timer or posted message, and so before start().
        // TearDown() releases it after the application for the same reason.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        scratch.createDirectory();
        // Both hooks are process-wide and capture this fixture, so TearDown() must remove them
        // before the fixture dies. toString (true) keeps the query part of an address; without it
        // "support?article=594" and "support?article=585" would be recorded alike.
        DesktopServices::setUrlOpener ([this] (const juce::URL& url) { opened.add (url.toString (true)); });
        DesktopServices::setFolderRevealer ([this] (const juce::File& folder) { revealed.add (folder.getFullPathName()); });
    }
    void start (bool withMidi = false)
    {
        // Set before the application exists, since createMidiManager() reads it while the managers
        // are being made; setting it later would change nothing for this run.
        familiesWithMidi = withMidi;
        app = std::make_unique<Veltrana3> (std::make_unique<FamiliesTestSteps>());
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        // The global is filled by createNetworkManager(), so it can be read only after the
        // initialisation. The user folder is set last and is visible through the getters only once
        // a test sets signedIn.
        cloud = familiesCloud;
        ASSERT_NE (cloud, nullptr);
        cloud->userFolder = scratch.getChildFile ("user");
        // With a fixed first target the command manager does not look for one from the keyboard
        // focus, which on a test display may be anywhere or nowhere. Commands then reach this
        // window whichever component has the focus.
        getCommandManager().setFirstCommandTarget (window);
    }
    void TearDown() override
    {
        // The process-wide hooks and factories go first, so that nothing during the shutdown calls
        // a lambda that belongs to a finished test.
        DesktopServices::setUrlOpener (nullptr);
        DesktopServices::setFolderRevealer (nullptr);
        getPanelFactories().clear();
        getPlaybackServices().makeMediaPlayer = nullptr;
        getApplicationFactories().makeDocumentView = nullptr;
        // One test switches to site 1 and also expects site 2 to be ticked right after start(), so
        // the site is put back here whatever order the tests run in.
        setCurrentSite (2);
        if (app != nullptr)
        {
            // Dialogs are closed and their messages delivered while the window still exists. Only
            // then does the application shut down, and after it the JUCE initialiser that its
            // components depend on.
            closeDialogs();
            shutDownWindowApp (app);
        }
        familiesCloud = nullptr;
        familiesMidi = nullptr;
        gui = nullptr;
        scratch.deleteRecursively();
    }

    MainComponent& content() { return window->getMainComponent(); }
    // Closing may leave work in the message queue. Delivering it here means that a late callback
    // runs now and does not disturb the next table row or the shutdown.
    void closeDialogs()
    {
        closeOpenDialogs (window);
        EXPECT_TRUE (deliverPostedMessages());
    }
    // Writes the role straight into the user data, past the commands and the top bar. The numbers
    // as the commands name them are 0 "Unknown", 1 "Student" and 4 "Teacher"; the developer rows
    // use 8. It does not sign anyone in, so tests set the cloud's flag separately.
    void setRole (int role) { app->getUserData().setProperty ("role", role, nullptr); }
    // Asks the window itself and fills a fresh info, so the answer reflects the state at this
    // moment and not what the command manager stored when the commands were registered. The
    // command and its sub-index travel together in one id made by makeCommandId().
    juce::ApplicationCommandInfo windowInfo (Commands::Id id, int sub = 0)
    {
        juce::ApplicationCommandInfo info (makeCommandId (id, sub));
        window->getCommandInfo (info.commandID, info);
        return info;
    }
    // The false makes the call synchronous, so the effects a command has directly can be checked
    // on the next line. The result is false when no target performed the command, which is also
    // what a disabled one gives, so ASSERT_TRUE on it checks the enabling as well.
    bool invoke (Commands::Id id, int sub = 0) { return getCommandManager().invokeDirectly (makeCommandId (id, sub), false); }
    juce::File importedScores() { return getGlobals()->getSettingsFolder().getChildFile ("Imported Scores"); }
    // A new document in front, shown by the application's own document view.
    std::pair<Document*, DocumentView*> openDocumentView()
    {
        // The factory must be in place before newDocument(), which makes the view. It stays
        // registered until TearDown(), so documents made later in the same test get a real view
        // too. If the view is of another kind the cast gives null, hence the callers' ASSERT_NE.
        getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
        auto [document, view] = getDocumentManager().newDocument (true);
        return { document, dynamic_cast<DocumentView*> (view) };
    }
    FamiliesSignInDialog* registerSignInDialog()
    {
        lastSignIn = nullptr;
        // Registering makes no dialog. One is created when a command asks for the panel, so
        // lastSignIn and lastPresses have to be read after the command and describe the latest
        // dialog. The dialog belongs to whoever called the factory; lastSignIn is just a view of
        // it and does not notice when it is deleted.
        getPanelFactories().setPanel (panelIds::signInDialog, [this]
        {
            auto dialog = std::make_unique<FamiliesSignInDialog>();
            lastSignIn = dialog.get();
            lastPresses = dialog->presses;
            return dialog;
        });
        return nullptr;
    }

    // Created with the fixture, before SetUp() and start(), so the application starts with this
    // configuration home. Being the first member it is also destroyed last, after everything that
    // might still use the settings.
    std::unique_ptr<ScopedConfigHome> config = std::make_unique<ScopedConfigHome>();
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    MainWindow* window = nullptr;
    FamiliesFakeCloud* cloud = nullptr;
    juce::TemporaryFile scratchFile;
    // juce::TemporaryFile only picks an unused name; SetUp() makes a folder of that name. It is
    // declared after scratchFile because its initialiser reads it, and swapping the two would use
    // an object not yet constructed.
    juce::File scratch = scratchFile.getFile();
    juce::StringArray opened, revealed;
    FamiliesSignInDialog* lastSignIn = nullptr;
    std::shared_ptr<int> lastPresses;
};
} // namespace

// One table: command, sub-index, role, signed in, an in-window dialog open, and the state
// set up before the query → enabled, ticked and name through the main window.
TEST_F (ShellCommandFamiliesTest, EnablingTicksAndNamesFollowRoleSignInDialogsAndSettings)
{
    start();
    // State words: "doc" a new document in front; "report" one with a grade report; "timer"
    // a view whose assignment timer runs; "style:N" the icon-button style; "loc:N" the
    // browser's place; "imported" a folder "Imported Scores" in the settings folder,
    // "importedFile" a file of that name; "signin" a sign-in dialog factory; "notify" a
    // notification text; "notices" a notifications panel factory; "player" a media player;
    // "settings" the settings folder made.
    const struct
    {
        // A row reads as a question and its answer. { showEditPanel, 0, 1, true, false, "doc",
        // false, false, ... } is a signed-in student with a document in front, who may not open
        // the edit panel; the next row changes the role to 4 and it becomes available. Rows often
        // come in such pairs that differ in one condition.
        Commands::Id id;
        int sub, role;
        bool signedIn, dialog;
        // Several words are separated by spaces and applied from left to right. "Show
        // Notifications" needs both: "notices" alone and "notify" alone leave it disabled, "notify
        // notices" enables it, and an open dialog disables it again.
        const char* state;
        // The two are independent. With "loc:2" neither location 1 nor location 4 is ticked, yet
        // both stay enabled.
        bool enabled, ticked;
        // A sub-index outside the known ones gives an empty name, but not always a disabled
        // command: icon style 4 and site 3 are enabled and nameless, while control panel 9 is
        // disabled and nameless.
        const char* name;
    } cases[] = {
        { Commands::showPreferences, 0, 1, false, false, "", true, false, "Preferences..." },
        { Commands::showAbout, 0, 0, false, true, "", true, false, "About Veltrana" },
        { Commands::showWelcome, 0, 0, false, false, "", true, false, "Show Welcome Page" },
        { Commands::iconButtonStyle, 1, 0, false, false, "style:1", true, true, "Icon" },
        { Commands::iconButtonStyle, 2, 0, false, false, "style:1", true, false, "Text" },
        { Commands::iconButtonStyle, 3, 0, false, false, "style:3", true, true, "Icon & Text" },
        { Commands::iconButtonStyle, 4, 0, false, false, "style:3", true, false, "" },
        { Commands::showEditPanel, 0, 1, true, false, "doc", false, false, "Show Edit Panel" },
        { Commands::showEditPanel, 0, 4, true, false, "doc", true, false, "Show Edit Panel" },
        { Commands::showEditPanel, 0, 0, false, false, "", true, false, "Show Edit Panel" },
        { Commands::hideEditPanel, 0, 1, true, false, "", true, false, "Hide Edit Panel" },
        { Commands::showAssignmentPanel, 0, 0, false, false, "", true, false, "Show Assignment Browser" },
        { Commands::hideAssignmentPanel, 0, 1, true, false, "", true, false, "Hide Assignment Browser" },
        { Commands::assignmentPanelLocation, 4, 0, false, false, "loc:4", true, true, "Drop Down" },
        { Commands::assignmentPanelLocation, 1, 0, false, false, "loc:4", true, false, "Left Panel" },
        { Commands::assignmentPanelLocation, 1, 0, false, false, "loc:1", true, true, "Left Panel" },
        { Commands::assignmentPanelLocation, 4, 0, false, false, "loc:1", true, false, "Drop Down" },
        { Commands::assignmentPanelLocation, 4, 0, false, false, "loc:2", true, false, "Drop Down" },
        { Commands::assignmentPanelLocation, 1, 0, false, false, "loc:2", true, false, "Left Panel" },
        { Commands::assignmentPanelLocation, 2, 0, false, false, "loc:2", true, false, "" },
        { Commands::showNotifications, 0, 1, true, false, "notices", false, false, "Show Notifications" },
        { Commands::showNotifications, 0, 1, true, false, "notify", false, false, "Show Notifications" },
        { Commands::showNotifications, 0, 1, true, false, "notify notices", true, false, "Show Notifications" },
        { Commands::showNotifications, 0, 1, true, true, "notify notices", false, false, "Show Notifications" },
        { Commands::zoomIn, 0, 4, true, false, "", false, false, "Zoom In" },
        { Commands::zoomIn, 0, 4, true, false, "doc", true, false, "Zoom In" },
        { Commands::zoomOut, 0, 1, true, false, "doc", true, false, "Zoom Out" },
        { Commands::zoomActualSize, 0, 0, false, false, "doc", true, false, "Zoom Actual Size" },
        { Commands::zoomFitWidth, 0, 0, false, false, "doc", true, false, "Zoom Fit Width" },
        { Commands::zoomFitPage, 0, 0, false, false, "", false, false, "Zoom Fit Page" },
        { Commands::testPlayback, 0, 4, true, false, "doc", false, false, "Test Playback" },
        { Commands::recordAudio, 0, 4, true, false, "doc", false, false, "Record Audio..." },
        { Commands::showAudioSettings, 0, 4, true, false, "", true, false, "Audio Settings..." },
        { Commands::showResourceManager, 0, 8, true, false, "doc", false, false, "Resource Manager..." },
        { Commands::clearImportedScores, 0, 4, true, false, "", false, false, "Clear Imported Scores" },
        { Commands::clearImportedScores, 0, 4, true, false, "imported", true, false, "Clear Imported Scores" },
        { Commands::clearImportedScores, 0, 4, true, false, "importedFile", false, false, "Clear Imported Scores" },
        { Commands::revealSettingsFolder, 0, 4, true, false, "settings", true, false, "Reveal Settings Folder" },
        { Commands::signIn, 0, 0, false, false, "", false, false, "Sign In..." },
        { Commands::signIn, 0, 0, false, false, "signin", true, false, "Sign In..." },
        { Commands::signIn, 0, 4, true, false, "signin", false, false, "Sign In..." },
        { Commands::signIn, 0, 0, false, true, "signin", false, false, "Sign In..." },
        { Commands::signInAutomatically, 0, 0, false, false, "signin", true, false, "Sign In Automatically" },
        { Commands::signInAutomatically, 0, 1, true, false, "signin", false, false, "Sign In Automatically" },
        { Commands::signInAutomatically, 0, 0, false, true, "signin", false, false, "Sign In Automatically" },
        { Commands::signOut, 0, 0, false, false, "", false, false, "Sign Out" },
        { Commands::signOut, 0, 1, true, false, "doc", true, false, "Sign Out" },
        { Commands::signOut, 0, 1, true, true, "", true, false, "Sign Out" },
        { Commands::signOut, 0, 1, true, false, "timer", false, false, "Sign Out" },
        { Commands::setUserRole, 4, 4, true, false, "", true, true, "Teacher" },
        { Commands::setUserRole, 1, 4, true, false, "", true, false, "Student" },
        { Commands::setUserRole, 1, 1, true, false, "", true, true, "Student" },
        { Commands::setUserRole, 4, 8, true, false, "", true, false, "Teacher" },
        { Commands::teacherDocumentation, 0, 4, true, false, "", true, false, "Teacher Documentation" },
        { Commands::helpHowTo, 585, 0, false, false, "", true, false, "Connecting to the Veltrana Cloud" },
        { Commands::helpHowTo, 587, 0, false, false, "", true, false, "Keyboard Shortcuts" },
        { Commands::helpHowTo, 594, 1, true, false, "", true, false, "Grading" },
        { Commands::helpHowTo, 600, 1, true, false, "", true, false, "" },
        { Commands::helpVisitWebsite, 0, 0, false, false, "", true, false, "Visit Veltrana Website" },
        { Commands::serverSite, 2, 8, true, false, "", true, true, "Live Site" },
        { Commands::serverSite, 1, 8, true, false, "", true, false, "Developer Site" },
        { Commands::serverSite, 0, 8, true, false, "", true, false, "Demo Site" },
        { Commands::serverSite, 3, 8, true, false, "", true, false, "" },
        { Commands::networkDebugging, 0, 8, true, false, "", true, false, "Network Debug Tracing" },
        { Commands::clearCacheDirectories, 0, 8, true, false, "", true, false, "Clear Cache Directories" },
        { Commands::switchRoles, 0, 0, true, false, "", true, true, "Unknown" },
        { Commands::switchRoles, 1, 0, true, false, "", true, false, "Student" },
        { Commands::switchRoles, 4, 4, true, false, "", true, true, "Teacher" },
        { Commands::selectControlPanel, 1, 8, true, false, "", true, false, "Text Controls" },
        { Commands::selectControlPanel, 5, 8, true, false, "", true, false, "Document Controls" },
        { Commands::selectControlPanel, 6, 8, true, false, "", false, false, "Application Controls" },
        { Commands::selectControlPanel, 8, 8, true, false, "", true, false, "Streaming Audio Controls" },
        { Commands::selectControlPanel, 9, 8, true, false, "", false, false, "" },
        { Commands::dumpGradeReport, 0, 8, true, false, "doc", false, false, "Dump Grade Report" },
        { Commands::dumpGradeReport, 0, 8, true, false, "report", true, false, "Dump Grade Report" },
        { Commands::firstSandbox, 1, 8, true, false, "", true, false, "First 1" },
        { Commands::secondSandbox, 3, 8, true, false, "", true, false, "Second 3" },
        { Commands::thirdSandbox, 4, 8, true, false, "", false, false, "Third 4" },
        { Commands::thirdSandbox, 4, 8, true, false, "player", true, false, "Third 4" },
        { Commands::thirdSandbox, 5, 8, true, false, "", true, false, "Third 5" },
    };

    for (const auto& c : cases)
    {
        // An empty state string gives no tokens at all, so such a row runs against the bare window
        // with its welcome page.
        const auto words = juce::StringArray::fromTokens (c.state, " ", {});
        SCOPED_TRACE (juce::String (c.id) + "/" + juce::String (c.sub) + " role " + juce::String (c.role)
                      + (c.signedIn ? " signed in" : "") + (c.dialog ? " dialog" : "") + " " + c.state);
        auto* globals = getGlobals();
        for (const auto& word : words)
        {
            if (word == "doc" || word == "report")
            {
                auto [document, view] = getDocumentManager().newDocument (true);
                // The child's type is all that the row supplies: a report tree with one
                // "Assessment" in it is enough to enable "Dump Grade Report", while the plain
                // "doc" row leaves the command disabled.
                if (word == "report")
                    document->getGradeReportTree().appendChild (juce::ValueTree ("Assessment"), nullptr);
            }
            else if (word == "timer")
                getDocumentManager().addView (std::make_unique<FamiliesTimerView>(), true);
            else if (word.startsWith ("style:"))
                globals->setIconButtonStyle (word.fromFirstOccurrenceOf (":", false, false).getIntValue());
            else if (word.startsWith ("loc:"))
                globals->setAssignmentPanelLocation (word.fromFirstOccurrenceOf (":", false, false).getIntValue());
            else if (word == "imported")
                ASSERT_TRUE (importedScores().createDirectory());
            else if (word == "importedFile")
                ASSERT_TRUE (importedScores().replaceWithText ("not a folder"));
            else if (word == "settings")
                ASSERT_TRUE (globals->getSettingsFolder().createDirectory());
            else if (word == "signin")
                registerSignInDialog();
            else if (word == "notify")
                app->getUserData().setProperty ("notification", "Quiz on Friday.", nullptr);
            else if (word == "notices")
                getPanelFactories().setPanel (panelIds::serverNotifications, [] { return std::make_unique<FamiliesNotifications>(); });
            else if (word == "player")
                getPlaybackServices().makeMediaPlayer = [] { return std::unique_ptr<MediaPlayer>(); };
        }
        if (c.dialog)
            content().showDialog (std::make_unique<Dialog> ("BusyDialog", false));
        // Set after all the state words, so documents, views and dialogs are created while signed
        // out with role 0 and the same for every row. The flag comes before the role because
        // setting the role calls listeners, which should find the matching sign-in state.
        cloud->signedIn = c.signedIn;
        setRole (c.role);

        const auto info = windowInfo (c.id, c.sub);
        // JUCE stores the opposite of what the table says, a disabled flag, so an unset bit means
        // enabled.
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.enabled);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isTicked) != 0, c.ticked);
        EXPECT_EQ (info.shortName, c.name);

        // Back to the welcome page alone, signed out, with the default settings.
        closeDialogs();
        // Each row must start from the same state, so the factories, views, files and settings
        // that a state word may have touched are all reset here. A new state word needs its own
        // undoing in this block, or it leaks into the rows below it.
        getPanelFactories().clear();
        getPlaybackServices().makeMediaPlayer = nullptr;
        for (auto* view : getDocumentManager().getViews())
            if (dynamic_cast<FamiliesTimerView*> (view) != nullptr)
                getDocumentManager().closeView (*view);
        for (auto* document : getDocumentManager().getDocuments())
        {
            // Cleared before the close so that a document changed by a row is not handed to
            // closeDocument() as one with unsaved changes.
            document->setModified (false);
            getDocumentManager().closeDocument (*document);
        }
        // Removes a folder with its contents as well as a plain file, and does nothing harmful
        // when neither exists, so one line undoes both "imported" and "importedFile". A leftover
        // folder would keep the "importedFile" row from writing its file.
        importedScores().deleteRecursively();
        app->getUserData().removeProperty ("notification", nullptr);
        globals->setIconButtonStyle (3);
        globals->setAssignmentPanelLocation (4);
        cloud->signedIn = false;
        setRole (0);
    }
}

TEST_F (ShellCommandFamiliesTest, TheKeysOfTheViewCommands)
{
    start();
    const struct
    {
        // The expected key code is written out beside the character, so the test checks the number
        // itself and not only that two KeyPress objects made the same way are equal.
        Commands::Id id;
        int character;
        int keyCode;
    } keys[] = { { Commands::showPreferences, ',', 44 }, { Commands::zoomIn, '=', 61 }, { Commands::zoomOut, '-', 45 }, { Commands::zoomActualSize, '0', 48 } };
    for (const auto& k : keys)
    {
        const auto* info = getCommandManager().getCommandForID (makeCommandId (k.id, 0));
        // Taken from the command manager's own list, since default keys are read from there. Null
        // means that the command was never registered, and the size check makes a second shortcut
        // for the same command a failure.
        ASSERT_NE (info, nullptr) << k.id;
        ASSERT_EQ (info->defaultKeypresses.size(), 1) << k.id;
        EXPECT_EQ (info->defaultKeypresses[0], juce::KeyPress (k.character, juce::ModifierKeys::commandModifier, 0)) << k.id;
        EXPECT_EQ (info->defaultKeypresses[0].getKeyCode(), k.keyCode) << k.id;
    }
    // ctrl+, through the window's peer opens the preferences.
    ASSERT_NE (window->getPeer(), nullptr);
    // Going through the peer tests the whole path of a key, from the native window over the
    // focused component to the key mappings. The checks above would pass even if the mappings were
    // never attached to the window.
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (',', juce::ModifierKeys::commandModifier, 0)));
    ASSERT_NE (getDocumentManager().getActiveView(), nullptr);
    EXPECT_EQ (getDocumentManager().getActiveView()->getViewName(), "Preferences");
}

TEST_F (ShellCommandFamiliesTest, ZoomStepsAsFloatsAndTheKeys)
{
    start();
    // The view queues its layout on the layout thread that exists when it is made.
    LayoutThread thread;
    auto [document, view] = openDocumentView();
    ASSERT_NE (view, nullptr);
    auto tree = document->getDocumentTree();
    // Reads the property anew on every call and as a double, so the comparisons below are exact.
    // They hold because the steps are calculated in float and widened when stored: one step from 1
    // is 1.10000002..., not 1.1.
    const auto stored = [&tree] { return static_cast<double> (tree.getProperty ("zoom")); };
    // The limits are fifteen steps from 1 in either direction, about 1.1 to the power 15 = 4.17725
    // and its inverse 0.239392, written with the exact digits of their float values.
    const double upper = 4.177248001098633, lower = 0.23939204216003418;

    // From 4.0 one step reaches the upper limit, and it stays there.
    tree.setProperty ("zoom", 4.0, nullptr);
    // 4.0 times 1.1 would be 4.4, above the limit of about 4.177, so the result is cut to the
    // limit. The second call shows that the command still runs there and changes nothing.
    ASSERT_TRUE (invoke (Commands::zoomIn));
    EXPECT_EQ (stored(), upper);
    ASSERT_TRUE (invoke (Commands::zoomIn));
    EXPECT_EQ (stored(), upper);

    // From 1, fifteen steps in reach it; fifteen out end just above the lower limit, the
    // sixteenth on it.
    document->setZoom (1.0f);
    for (int i = 0; i < 15; ++i)
        invoke (Commands::zoomIn);
    EXPECT_EQ (stored(), upper);
    document->setZoom (1.0f);
    for (int i = 0; i < 15; ++i)
        invoke (Commands::zoomOut);
    // Float rounding over fifteen divisions leaves the value one float step above the lower limit,
    // which is why this number differs from lower in the eighth decimal. A sixteenth step would
    // give about 0.2176 and is cut to the limit.
    EXPECT_EQ (stored(), 0.23939205706119537);
    invoke (Commands::zoomOut);
    EXPECT_EQ (stored(), lower);

    // The keys go through the window's peer; the laid-out view takes the new size at once.
    view->finishLayoutNow (thread);
    document->setZoom (1.0f);
    const int width = view->getWidth();
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('=', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (stored(), (double) 1.1f);
    EXPECT_GT (view->getWidth(), width);
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('-', juce::ModifierKeys::commandModifier, 0)));
    // 1.1f is slightly more than 1.1, so the product is about 1.00000002; rounding to float brings
    // it to exactly 1. One step in and one step out thus return to the start here.
    EXPECT_EQ (stored(), (double) (float) (1.1f * 0.9090909090909091));

    // In fit-width mode a step changes the zoom only.
    document->setZoomMode (1);
    document->setZoom (2.0f);
    invoke (Commands::zoomIn);
    EXPECT_EQ (stored(), (double) 2.2f);
    EXPECT_EQ (document->getZoomMode(), 1);

    // Actual size: mode 0, zoom 1 (also by ctrl+0).
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('0', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (document->getZoomMode(), 0);
    EXPECT_EQ (stored(), 1.0);

    // Fit width and fit page: modes 1 and 2, the zoom that fits the viewport.
    auto& viewport = content().getViewport();
    for (int mode : { 1, 2 })
    {
        ASSERT_TRUE (invoke (mode == 1 ? Commands::zoomFitWidth : Commands::zoomFitPage));
        EXPECT_EQ (document->getZoomMode(), mode);
        // The expected zoom comes from the view's own calculation with the viewport's present
        // size, so the test does not depend on the display or the window's dimensions. The result
        // is optional and must be checked before it is read.
        const auto fit = DocumentView::fitZoom (tree, mode, viewport.getWidth(), viewport.getHeight());
        ASSERT_TRUE (fit.has_value());
        EXPECT_EQ ((float) stored(), *fit) << mode;
    }
}

// A stored zoom of 0, below 0, NaN, infinite, tiny or huge still steps into the limits.
TEST_F (ShellCommandFamiliesTest, ADamagedStoredZoomStepsIntoTheLimits)
{
    start();
    auto [document, view] = getDocumentManager().newDocument (true);
    auto tree = document->getDocumentTree();
    const double upper = 4.177248001098633, lower = 0.23939204216003418;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // A juce::var so that the table can also hold "no value", the last row. The other columns
        // are the zoom after one step in and one step out from that same stored value.
        juce::var stored;
        // Two kinds of damage show here. Zero, negative, NaN, infinite and missing values count as
        // 1, so a step in gives 1.1f and a step out 0.909. A finite positive value is used as it
        // is and cut: 60 goes to the upper limit in both directions, 1.0e-30 to the lower.
        double in, out;
    } cases[] = {
        { 0.0, (double) 1.1f, (double) (float) 0.9090909090909091 },
        { -2.0, (double) 1.1f, (double) (float) 0.9090909090909091 },
        { nan, (double) 1.1f, (double) (float) 0.9090909090909091 },
        { inf, (double) 1.1f, (double) (float) 0.9090909090909091 },
        { -inf, (double) 1.1f, (double) (float) 0.9090909090909091 },
        { 1.0e-30, lower, lower },
        { 60.0, upper, upper },
        { 1.0e30, upper, upper },
        { juce::var(), (double) 1.1f, (double) (float) 0.9090909090909091 },
    };
    for (const auto& c : cases)
    {
        for (bool in : { true, false })
        {
            SCOPED_TRACE (c.stored.toString() + (in ? " in" : " out"));
            // Removing the property and storing an empty var are different states of the tree; the
            // last row means the former. The value is written again for each direction, since the
            // previous command has already replaced it.
            if (c.stored.isVoid())
                tree.removeProperty ("zoom", nullptr);
            else
                tree.setProperty ("zoom", c.stored, nullptr);
            ASSERT_TRUE (invoke (in ? Commands::zoomIn : Commands::zoomOut));
            const double result = tree.getProperty ("zoom");
            EXPECT_EQ (result, in ? c.in : c.out);
            // Every comparison with NaN is false, so these two range checks would also fail on a
            // NaN result, not just on one outside the limits.
            EXPECT_GE (result, lower);
            EXPECT_LE (result, upper);
        }
    }
    // The steps themselves keep every result between the limits.
    for (double z : { 0.0, -1.0, nan, inf, -inf, 1.0e-300, 0.2, 0.25, 3.9, 4.2, 1.0e300 })
        for (float result : { ZoomSteps::stepIn (z), ZoomSteps::stepOut (z) })
        {
            EXPECT_GE ((double) result, lower) << z;
            EXPECT_LE ((double) result, upper) << z;
        }
}

TEST_F (ShellCommandFamiliesTest, ThePagesComeOnceAndToTheFront)
{
    start();
    // The view name is how a page is recognised, so the names here are both what the user sees and
    // the key by which a second copy would be found. The welcome page is already open at the
    // start; the other two are made by their command.
    const struct
    {
        Commands::Id id;
        const char* name;
    } pages[] = { { Commands::showPreferences, "Preferences" }, { Commands::showAbout, "About Veltrana" }, { Commands::showWelcome, "Welcome To Veltrana!" } };
    for (const auto& page : pages)
    {
        SCOPED_TRACE (page.name);
        ASSERT_TRUE (invoke (page.id));
        ASSERT_NE (getDocumentManager().getActiveView(), nullptr);
        EXPECT_EQ (getDocumentManager().getActiveView()->getViewName(), page.name);
        // Another page in front, then the same command again: still one view of the name,
        // brought to the front.
        getDocumentManager().newDocument (true);
        ASSERT_TRUE (invoke (page.id));
        EXPECT_EQ (getDocumentManager().getActiveView()->getViewName(), page.name);
        // Counting all views catches what the front view alone cannot show: a second page of the
        // same name made in front of the first.
        int count = 0;
        for (auto* view : getDocumentManager().getViews())
            count += view->getViewName() == page.name ? 1 : 0;
        EXPECT_EQ (count, 1);
    }
}

TEST_F (ShellCommandFamiliesTest, PanelsStylesAndTheSettingsFolder)
{
    start();
    auto* globals = getGlobals();
    // The order matters for the edit panel: it is shown first, so the hide command after it has
    // something to hide. "Show Assignment Browser" is left to the sign-in test, because signed out
    // it opens the sign-in dialog.
    const struct
    {
        Commands::Id id;
        int sub;
        // Both the text printed on failure and the selector for the check below, by its beginning
        // or by the whole text. A new wording that matches no branch falls through to the test for
        // a hidden browser.
        const char* check;
    } cases[] = {
        { Commands::iconButtonStyle, 1, "style 1" }, { Commands::iconButtonStyle, 2, "style 2" }, { Commands::assignmentPanelLocation, 1, "location 1" }, { Commands::assignmentPanelLocation, 4, "location 4" },
        { Commands::showEditPanel, 0, "edit shown" }, { Commands::hideEditPanel, 0, "edit hidden" }, { Commands::hideAssignmentPanel, 0, "browser hidden" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (invoke (c.id, c.sub)) << c.check;
        const juce::String check (c.check);
        if (check.startsWith ("style"))
            EXPECT_EQ (globals->getIconButtonStyle(), c.sub);
        else if (check.startsWith ("location"))
            EXPECT_EQ (globals->getAssignmentPanelLocation(), c.sub);
        else if (check == "edit shown")
            EXPECT_TRUE (globals->isEditPanelVisible());
        else if (check == "edit hidden")
            EXPECT_FALSE (globals->isEditPanelVisible());
        else
            EXPECT_FALSE (globals->isAssignmentPanelVisible());
    }
    // The notifications panel floats with the user's text.
    app->getUserData().setProperty ("notification", "Quiz on Friday.", nullptr);
    // The text and the factory must both be there before the command, as the table shows that
    // either one alone leaves it disabled.
    getPanelFactories().setPanel (panelIds::serverNotifications, [] { return std::make_unique<FamiliesNotifications>(); });
    ASSERT_TRUE (invoke (Commands::showNotifications));
    auto* floating = content().findFloatingPanel (panelIds::serverNotifications);
    ASSERT_NE (floating, nullptr);
    juce::TextEditor* text = nullptr;
    // The panel may be wrapped by the floating window, so the walk goes down through the first
    // child of each component until a FamiliesNotifications turns up or there are no children
    // left. A wrapper that puts another child first would end in the null check below.
    for (juce::Component* c = floating; c != nullptr && text == nullptr; c = c->getNumChildComponents() > 0 ? c->getChildComponent (0) : nullptr)
        if (auto* panel = dynamic_cast<FamiliesNotifications*> (c))
            text = &panel->text;
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText(), "Quiz on Friday.");

    // The settings folder is revealed; the audio settings open as an in-window dialog.
    ASSERT_TRUE (globals->getSettingsFolder().createDirectory());
    ASSERT_TRUE (invoke (Commands::revealSettingsFolder));
    // Comparing the whole list also proves that the folder was revealed once and that nothing else
    // was.
    EXPECT_EQ (revealed, juce::StringArray (globals->getSettingsFolder().getFullPathName()));
    ASSERT_TRUE (invoke (Commands::showAudioSettings));
    ASSERT_TRUE (content().hasOpenDialog());
    // The last dialog is the newest. The check for an open dialog before it keeps the index from
    // becoming -1.
    EXPECT_NE (dynamic_cast<AudioSettingsDialog*> (content().getDialog (content().getNumDialogs() - 1)), nullptr);
}

// The imported folder gets a subfolder with a file, a link to a file and a link to a folder, the
// last two pointing outside it. Clearing has to delete recursively, but remove a link as a link:
// following "folder link" would delete inner.xml, which belongs to someone else.
TEST_F (ShellCommandFamiliesTest, ClearImportedScoresKeepsTheTargetsOfLinks)
{
    start();
    const auto folder = importedScores();
    ASSERT_TRUE (folder.getChildFile ("Chorales").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Chorales").getChildFile ("one.xml").replaceWithText ("<score/>"));
    const auto outside = scratch.getChildFile ("kept.xml");
    ASSERT_TRUE (outside.replaceWithText ("<kept/>"));
    // In JUCE the object is the target and the argument is the link to be made, so link.xml
    // appears in the imported folder and points to kept.xml outside it.
    ASSERT_TRUE (outside.createSymbolicLink (folder.getChildFile ("link.xml"), true));
    const auto outsideFolder = scratch.getChildFile ("kept folder");
    ASSERT_TRUE (outsideFolder.getChildFile ("inner.xml").create());
    ASSERT_TRUE (outsideFolder.createSymbolicLink (folder.getChildFile ("folder link"), true));

    ASSERT_TRUE (invoke (Commands::clearImportedScores));
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (outside.loadFileAsString(), "<kept/>");
    EXPECT_TRUE (outsideFolder.getChildFile ("inner.xml").existsAsFile());
    // The command is available only while the folder exists, so clearing it switches the command
    // off at once.
    EXPECT_TRUE ((windowInfo (Commands::clearImportedScores).flags & juce::ApplicationCommandInfo::isDisabled) != 0);
}

// Four sign-ins share one window, so each part resets the state the previous one left. The fake
// dialog has no logic of its own: the test plays the server by setting the flag and role, and
// plays the finished dialog by calling its callback.
TEST_F (ShellCommandFamiliesTest, SignInWithTheDialogOfTheFactory)
{
    start();
    registerSignInDialog();
    auto& topBar = content().getTopBar();
    ASSERT_TRUE (topBar.signInButton.isEnabled());

    // Interactive: the top bar's button goes off, the dialog's completion shows the browser.
    ASSERT_TRUE (invoke (Commands::signIn));
    ASSERT_NE (lastSignIn, nullptr);
    // The dialog found in the window must be the very one the factory made, not another with the
    // same id.
    EXPECT_EQ (content().findDialog (panelIds::signInDialog), lastSignIn);
    EXPECT_FALSE (topBar.signInButton.isEnabled());
    EXPECT_TRUE ((windowInfo (Commands::signIn).flags & juce::ApplicationCommandInfo::isDisabled) != 0);
    EXPECT_TRUE ((windowInfo (Commands::signInAutomatically).flags & juce::ApplicationCommandInfo::isDisabled) != 0);
    // The account state has to be in place before the callback runs, since a real dialog reports
    // completion after the client has signed in.
    cloud->signedIn = true;
    setRole (1);
    lastSignIn->invokeCallback();
    EXPECT_TRUE (getGlobals()->isAssignmentPanelVisible());
    ASSERT_TRUE (deliverPostedMessages()); // a press wrongly posted would have run
    EXPECT_EQ (*lastPresses, 0);
    closeDialogs();

    // Automatic: no completion; the press is posted and clicks the dialog's button.
    cloud->signedIn = false;
    setRole (0);
    // The first part left the browser visible. Without hiding it here, the check at the end of
    // this part could not tell whether the automatic sign-in had shown it.
    getGlobals()->setAssignmentPanelVisible (false);
    ASSERT_TRUE (invoke (Commands::signInAutomatically));
    ASSERT_NE (lastSignIn, nullptr);
    // Still 0 directly after the command, because the press is only posted. Pressing the button
    // inside the command would make this fail.
    EXPECT_EQ (*lastPresses, 0);
    pumpWindowEventsUntil ([&] { return *lastPresses != 0; });
    EXPECT_EQ (*lastPresses, 1);
    // An interactive sign-in would show the browser at this point. The automatic one set no
    // completion, so calling back must leave the browser hidden.
    lastSignIn->invokeCallback();
    EXPECT_FALSE (getGlobals()->isAssignmentPanelVisible());
    closeDialogs();

    // An automatic sign-in whose dialog closed before the posted press ran presses nothing.
    ASSERT_TRUE (invoke (Commands::signInAutomatically));
    // A copy of the shared counter keeps it alive independently of the dialog, which is gone after
    // the next line while the posted press is still in the queue.
    auto presses = lastPresses;
    content().closeDialog (lastSignIn);
    ASSERT_TRUE (deliverPostedMessages()); // the posted press has run: it must press nothing
    EXPECT_EQ (*presses, 0);

    // Signed out, "Show Assignment Browser" signs in first.
    closeDialogs();
    ASSERT_TRUE (invoke (Commands::showAssignmentPanel));
    EXPECT_NE (content().findDialog (panelIds::signInDialog), nullptr);
    // The browser waits for the completion of the sign-in, so with the dialog still open it must
    // not be visible yet.
    EXPECT_FALSE (getGlobals()->isAssignmentPanelVisible());
}

TEST_F (ShellCommandFamiliesTest, SignOutHidesTheBrowserOnlyWhenShown)
{
    start();
    // Records the names of changed settings. The end state alone would not do, since the browser
    // is hidden after both rounds; what differs is whether the setting was changed on the way.
    struct Changes : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { names.add (p.toString()); }
        juce::StringArray names;
    } changes;
    // JUCE keeps listeners per ValueTree handle and not per node. The handle therefore has to be a
    // named variable that outlives the command, and the same one must be used to add and to remove
    // the listener.
    auto gui = getGlobals()->guiSettings;
    for (bool visible : { true, false })
    {
        cloud->signedIn = true;
        setRole (4);
        getGlobals()->setAssignmentPanelVisible (visible);
        // Added after the visibility has been set up, so that the test's own change is not
        // recorded as one made by the sign-out.
        gui.addListener (&changes);
        ASSERT_TRUE (invoke (Commands::signOut));
        gui.removeListener (&changes);
        EXPECT_FALSE (cloud->signedIn);
        EXPECT_FALSE (getGlobals()->isAssignmentPanelVisible());
        EXPECT_EQ (changes.names.contains ("assignmentPanelVisible"), visible) << visible;
        changes.names.clear();
    }
    // One sign-out per round: a hidden browser saves the change of the setting, not the call to
    // the client.
    EXPECT_EQ (cloud->signOuts, 2);
}

TEST_F (ShellCommandFamiliesTest, RolesAndHelpPages)
{
    start();
    cloud->signedIn = true;
    setRole (1);
    // "Teacher" presses the top bar's teacher button, whose handler sets the role.
    ASSERT_TRUE (invoke (Commands::setUserRole, 4));
    EXPECT_EQ (app->getUserRole(), 4);
    EXPECT_TRUE ((windowInfo (Commands::setUserRole, 4).flags & juce::ApplicationCommandInfo::isTicked) != 0);
    ASSERT_TRUE (invoke (Commands::setUserRole, 1));
    EXPECT_EQ (app->getUserRole(), 1);

    // Each address is the part after the site's root. The last row's is empty, so "Visit Website"
    // must open exactly the root.
    const struct
    {
        Commands::Id id;
        int sub;
        const char* address;
    } pages[] = {
        { Commands::helpHowTo, 594, "support?article=594" }, { Commands::helpHowTo, 585, "support?article=585" },
        { Commands::teacherDocumentation, 0, "support?category=84" }, { Commands::helpVisitWebsite, 0, "" },
    };
    for (const auto& page : pages)
    {
        // Cleared for each page so that the comparison with a one-element list shows a single
        // opening and not the sum of the earlier ones.
        opened.clear();
        ASSERT_TRUE (invoke (page.id, page.sub)) << page.address;
        EXPECT_EQ (opened, juce::StringArray (juce::String (WebPages::siteRoot) + page.address));
    }
    EXPECT_TRUE (juce::String (WebPages::siteRoot).startsWith ("https://"));
}

// Without a test's opener, addresses go to the desktop's opener program. When it cannot be
// started or fails, an alert shows the address, and its "Copy Address" copies it; when it
// succeeds, nothing is shown.
TEST_F (ShellCommandFamiliesTest, AnAddressNoBrowserTookIsShownInAnAlert)
{
    start();
    // Takes away the recording hook set in SetUp(), so the address goes down the real path that
    // starts an external program.
    DesktopServices::setUrlOpener (nullptr);
    const auto help = juce::String (WebPages::siteRoot) + "support?article=587";
    const struct
    {
        // Three outcomes: a path that cannot be started, "false", which starts and exits with an
        // error, and "true", which exits with 0. The first two must look the same to the user.
        const char* program;
        bool alert;
    } openers[] = { { "/nonexistent/xdg-open", true }, { "false", true }, { "true", false } };
    for (const auto& opener : openers)
    {
        closeDialogs();
        DesktopServices::setOpenerProgram (opener.program);
        ASSERT_TRUE (invoke (Commands::helpHowTo, 587)) << opener.program;
        if (! opener.alert)
        {
            // The opener ends with 0 at once; nothing is to come.
            pumpWindowEventsFor (300);
            EXPECT_FALSE (content().hasOpenDialog()) << opener.program;
            continue;
        }
        // The outcome of the program arrives through the event loop, so the alert is not there yet
        // when the command returns.
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return content().getNumDialogs() == 1; })) << opener.program;
        auto* alert = dynamic_cast<AlertDialog*> (content().getDialog (0));
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getTitleLabel().getText(), "Web Page");
        EXPECT_TRUE (alert->getMessageLabel().getText().contains (help)) << alert->getMessageLabel().getText();
        // Both failing openers copy the same address. Overwriting the clipboard first makes sure
        // that the second round cannot pass on what the first one left there.
        juce::SystemClipboard::copyTextToClipboard ("before");
        alert->getButton (0).triggerClick(); // "Copy Address"
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); }));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), help) << opener.program;
    }
    // TearDown() resets the opener hook but not this program name, so it is cleared here for the
    // tests that follow.
    DesktopServices::setOpenerProgram ({});
}

// A mail address goes to the mail program: when none takes it, the alert says so (not that no
// web browser could be started), and "Copy Address" copies the mailbox alone.
TEST_F (ShellCommandFamiliesTest, AMailAddressNoMailProgramTookIsShownInAnAlert)
{
    start();
    DesktopServices::setUrlOpener (nullptr);
    DesktopServices::setOpenerProgram ("false");
    // The address carries a scheme and an encoded subject on purpose: the copied text must be the
    // mailbox without "mailto:" and without the part after the question mark.
    DesktopServices::openUrl (juce::URL ("mailto:teacher@school.test?subject=Harmony%20I"));
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return content().getNumDialogs() == 1; }));
    auto* alert = dynamic_cast<AlertDialog*> (content().getDialog (0));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Email");
    const auto message = alert->getMessageLabel().getText();
    EXPECT_TRUE (message.startsWith ("No mail program could be started")) << message;
    EXPECT_TRUE (message.contains ("teacher@school.test")) << message;
    EXPECT_FALSE (message.containsIgnoreCase ("browser")) << message;
    juce::SystemClipboard::copyTextToClipboard ("before");
    alert->getButton (0).triggerClick(); // "Copy Address"
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); }));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "teacher@school.test");
    DesktopServices::setOpenerProgram ({});
}

// Closing the last document brings back the page the preferences name for the start, as at
// start: the welcome page, a new document, or nothing. Closing the welcome page itself
// leaves the window empty.
TEST_F (ShellCommandFamiliesTest, ClosingTheLastDocumentShowsTheStartupPageAgain)
{
    start();
    cloud->signedIn = true;
    setRole (4);
    auto& documents = getDocumentManager();
    const auto closeFront = [&]
    {
        // The number of views is taken before the command because the closing finishes later,
        // through the event loop. Waiting for fewer views, not for none, also works when several
        // are open.
        const auto before = documents.getViews().size();
        ASSERT_TRUE (invoke (Commands::closeDocumentOrView));
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return documents.getViews().size() < before; }));
        ASSERT_TRUE (deliverPostedMessages()); // the start-up page is posted after the closing
    };
    // The welcome page of the start goes by itself: nothing comes back.
    while (! documents.getViews().empty())
        ASSERT_NO_FATAL_FAILURE (closeFront());
    EXPECT_TRUE (documents.getViews().empty());

    const struct
    {
        // 2 brings back the welcome page, 1 a new document and 0 nothing. Each round sets it
        // before the last document closes, as that is when the preference is used.
        int startupPage;
        const char* front; // the view name in front after the close; empty: no view
    } cases[] = { { 2, welcomeViewName }, { 1, "document" }, { 0, "" } };
    for (const auto& c : cases)
    {
        getGlobals()->setStartupPage (c.startupPage);
        openDocumentView();
        // The window was emptied above and is emptied again after each round, so the new document
        // is the single view and closing it is closing the last one.
        ASSERT_EQ (documents.getViews().size(), 1u);
        ASSERT_NO_FATAL_FAILURE (closeFront());
        const auto views = documents.getViews();
        if (juce::String (c.front).isEmpty())
        {
            EXPECT_TRUE (views.empty()) << c.startupPage;
            continue;
        }
        ASSERT_TRUE (pumpWindowEventsUntil ([&] { return documents.getActiveView() != nullptr; })) << c.startupPage;
        auto* front = documents.getActiveView();
        if (juce::String (c.front) == "document")
            EXPECT_NE (front->getDocument(), nullptr) << c.startupPage;
        else
            EXPECT_EQ (front->getViewName(), c.front) << c.startupPage;
        // The front view must also be the component shown in the viewport. A view that is
        // registered as active but never put on screen would pass the earlier checks.
        EXPECT_EQ (content().getViewport().getViewedComponent(), front->getComponent()) << c.startupPage;
        // Changed before the closing, because otherwise closing the returned document would bring
        // up yet another page and the window would not stay empty for the next round.
        getGlobals()->setStartupPage (0); // the welcome page or the new document goes for good
        while (! documents.getViews().empty())
            documents.closeView (*documents.getViews().front());
        ASSERT_TRUE (deliverPostedMessages());
        ASSERT_TRUE (documents.getViews().empty());
    }
}

// One long scenario: the site, the roles, the cache folders signed in and signed out, and a fetch
// through the second sandbox. The later parts depend on the sign-in flag set in the earlier ones,
// so their order has to stay.
TEST_F (ShellCommandFamiliesTest, DeveloperCommandsSiteRolesAndCaches)
{
    start();
    // At start the live site carries the tick; the developer site takes it.
    EXPECT_TRUE ((windowInfo (Commands::serverSite, 2).flags & juce::ApplicationCommandInfo::isTicked) != 0);
    ASSERT_TRUE (invoke (Commands::serverSite, 1));
    EXPECT_TRUE (isCurrentSite (1));
    EXPECT_TRUE ((windowInfo (Commands::serverSite, 1).flags & juce::ApplicationCommandInfo::isTicked) != 0);
    EXPECT_FALSE ((windowInfo (Commands::serverSite, 2).flags & juce::ApplicationCommandInfo::isTicked) != 0);
    // Network tracing is inert.
    ASSERT_TRUE (invoke (Commands::networkDebugging));
    EXPECT_TRUE (isCurrentSite (1));
    EXPECT_FALSE ((windowInfo (Commands::networkDebugging).flags & juce::ApplicationCommandInfo::isTicked) != 0);

    // "Unknown" sets role 0 while the user stays signed in.
    cloud->signedIn = true;
    setRole (4);
    ASSERT_TRUE (invoke (Commands::switchRoles, 0));
    EXPECT_EQ (app->getUserRole(), 0);
    EXPECT_TRUE (cloud->signedIn);
    EXPECT_TRUE ((windowInfo (Commands::switchRoles, 0).flags & juce::ApplicationCommandInfo::isTicked) != 0);

    // The caches: only the files directly in "ca", "q" and "ar" go, and the states are
    // forgotten.
    const auto makeFiles = [this]
    {
        for (const char* name : { "ca", "q", "ar" })
        {
            auto folder = scratch.getChildFile ("user").getChildFile (name);
            EXPECT_TRUE (folder.getChildFile ("sub").createDirectory());
            EXPECT_TRUE (folder.getChildFile ("a.vlt").replaceWithText ("a"));
            EXPECT_TRUE (folder.getChildFile ("b.vlt").replaceWithText ("b"));
            EXPECT_TRUE (folder.getChildFile ("sub").getChildFile ("c.vlt").replaceWithText ("c"));
        }
    };
    const auto countAll = [this]
    {
        int n = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (scratch.getChildFile ("user"), true, "*", juce::File::findFiles))
            n += entry.getFile().existsAsFile() ? 1 : 0;
        return n;
    };
    makeFiles();
    ASSERT_EQ (countAll(), 9);
    // Asking for an entry creates it, so this one line gives the document manager a remembered
    // state for the clearing to forget.
    getDocumentManager().getCacheEntry (AssignmentFileKey { { "course", "set", "doc" }, "1" }).state = 2;
    ASSERT_EQ (getDocumentManager().getNumCacheEntries(), 1u);
    ASSERT_TRUE (invoke (Commands::clearCacheDirectories));
    EXPECT_EQ (countAll(), 3);
    for (const char* name : { "ca", "q", "ar" })
    {
        EXPECT_TRUE (scratch.getChildFile ("user").getChildFile (name).isDirectory()) << name;
        EXPECT_TRUE (scratch.getChildFile ("user").getChildFile (name).getChildFile ("sub").getChildFile ("c.vlt").existsAsFile());
    }
    EXPECT_EQ (getDocumentManager().getNumCacheEntries(), 0u);

    // Signed out the folders are unknown: nothing goes, whatever the working folder holds;
    // the first sandbox's item 3 does the same.
    makeFiles();
    cloud->signedIn = false;
    const auto working = juce::File::getCurrentWorkingDirectory();
    // The trap: the working directory is the cache folder itself. If the empty files the client
    // returns while signed out were treated as relative paths, a.vlt and b.vlt here would be
    // deleted and the count would fall below nine.
    scratch.getChildFile ("user").getChildFile ("ca").setAsCurrentWorkingDirectory();
    ASSERT_TRUE (invoke (Commands::clearCacheDirectories));
    ASSERT_TRUE (invoke (Commands::firstSandbox, 3));
    // Put back before the fixture deletes the scratch folder, which would otherwise be the
    // process's working directory.
    working.setAsCurrentWorkingDirectory();
    EXPECT_EQ (countAll(), 9);
    cloud->signedIn = true;
    // The same command that did nothing a moment ago now clears the folders, which shows that the
    // sign-in made the difference and not an item without effect.
    ASSERT_TRUE (invoke (Commands::firstSandbox, 3));
    EXPECT_EQ (countAll(), 3);

    // The second sandbox's item 2 fetches the test submission.
    ASSERT_TRUE (invoke (Commands::secondSandbox, 2));
    ASSERT_EQ (cloud->fetched.size(), 1);
    const auto parts = juce::StringArray::fromTokens (cloud->fetched[0], " ", {});
    // The fake joined the four arguments with spaces; four parts mean that none was empty or held
    // a space. The lengths and the hexadecimal check test the form of the identifiers without
    // repeating them here.
    ASSERT_EQ (parts.size(), 4);
    EXPECT_EQ (parts[0].length(), 36);
    EXPECT_EQ (parts[1].length(), 7);
    EXPECT_EQ (parts[2].length(), 10);
    EXPECT_EQ (parts[3].length(), 32);
    EXPECT_TRUE (parts[3].containsOnly ("0123456789abcdef"));
}

TEST_F (ShellCommandFamiliesTest, TheStudentIdStampIsUndoneByUndo)
{
    start();
    auto [document, view] = openDocumentView();
    ASSERT_NE (view, nullptr);
    ASSERT_TRUE (invoke (Commands::firstSandbox, 4));
    auto page = document->getDocumentTree().getChildWithName ("page");
    ASSERT_TRUE (page.isValid());
    // The stamp is expected as the last child of the page, so this is both its index and the
    // number of children the page must have again after the undo.
    const int before = page.getNumChildren() - 1;
    ASSERT_EQ (page.getNumChildren(), before + 1);
    auto stamp = page.getChild (before);
    EXPECT_EQ (stamp.getType().toString(), "studentID");
    EXPECT_EQ ((int) stamp.getProperty ("y"), 20);
    auto* buffer = Element::getBuffer (stamp);
    ASSERT_NE (buffer, nullptr);
    juce::String text;
    // The text lies in the element's buffer one character at a time. Character 10, the line feed,
    // is part of the buffer's content but not of the visible text, so it is skipped and "abcd"
    // remains.
    for (int i = 0; i < (int) buffer->size(); ++i)
        if (const int character = DocumentBufferElement::getCharacter (buffer->getElementTree (i)); character != 10)
            text << juce::String::charToString ((juce::juce_wchar) character);
    EXPECT_EQ (text, "abcd");
    // A single undo has to take back the whole stamp. If inserting it and setting its text or
    // position were separate steps, the page would still have the extra child here.
    ASSERT_TRUE (invoke (Commands::editUndo));
    EXPECT_EQ (page.getNumChildren(), before);
}

// The counterpart of the table's row for this command: there a document is open but the MIDI
// manager is missing and the command is disabled; here there is a manager, no document is opened
// and the command works.
TEST_F (ShellCommandFamiliesTest, TestPlaybackNeedsThePlaybackManager)
{
    start (true);
    ASSERT_NE (familiesMidi, nullptr);
    EXPECT_FALSE ((windowInfo (Commands::testPlayback).flags & juce::ApplicationCommandInfo::isDisabled) != 0);
    ASSERT_TRUE (invoke (Commands::testPlayback));
    EXPECT_EQ (familiesMidi->testChords, 1);
}

TEST_F (ShellCommandFamiliesTest, TheDeveloperMenuHoldsTheSandboxes)
{
    start();
    auto* model = dynamic_cast<MainMenuModel*> (getMainMenuModel());
    ASSERT_NE (model, nullptr);
    const auto developer = model->getMenuForIndex (0, "Developer");
    juce::StringArray lines;
    // The true makes the iterator go down into submenus, so the nested menus come out as one flat
    // list with every submenu's title directly before its items. The menu is held in a variable
    // because the iterator works on it.
    for (juce::PopupMenu::MenuItemIterator it (developer, true); it.next();)
    {
        const auto& item = it.getItem();
        // A title has item id 0 and gives its text alone, such as "First". An item that runs a
        // command gets the command and sub-index unpacked from its id, as in "Print Layout Tree
        // 69/1", so the test covers the wiring of the menu and not just its wording.
        lines.add (item.isSeparator ? juce::String ("---")
                                    : item.text + (item.itemID != 0 ? " " + juce::String (getCommandIdOf (item.itemID)) + "/"
                                                                          + juce::String (getSubIndexOf (item.itemID))
                                                                    : juce::String()));
    }
    const auto text = lines.joinIntoString ("\n");
    // A search for one unbroken piece of text: other developer items may come before or after it,
    // but within the sandboxes any change of order, wording or command number fails. The numbers
    // 69, 70 and 71 are the three sandbox commands.
    EXPECT_TRUE (text.contains ("---\nSandboxes\nFirst\nPrint Layout Tree 69/1\nPrint Focused Components 69/2\n"
                                "Clear Cache Directories 69/3\nTest Student ID Stamp 69/4\nCrash the App 69/5\n"
                                "Second\nSecond sandbox #1 70/1\nSecond sandbox #2 70/2\nSecond sandbox #3 70/3\n"
                                "Second sandbox #4 70/4\nSecond sandbox #5 70/5\n"
                                "Third\nPrint Document Data 71/1\nPrint Document Display Data 71/2\nSandbox #3 71/3\n"
                                "Play Video 71/4\nSandbox #5 71/5"))
        << text;
}
