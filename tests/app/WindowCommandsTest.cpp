/*
 * Runs the real application with its main window on a display and checks what a user meets:
 * command names and states, alerts, dropped files, panels, uploads and cover sheets. The fixture
 * starts application and window before a test and takes them down in the reverse order. A test
 * sets the user's role, acts through the window's peer, the command manager or the document
 * manager, and reads the outcome from the main component and the document manager. Role, documents
 * and dialogs stay as they are between steps of one test, so the loops over cases clear them.
 * Results that arrive by message or slide have to be pumped before they are checked.
 */
#include "WindowTestSupport.h"
#include "analysis/GradeData.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "app/ShellViewHost.h"
#include "app/AppServices.h"
#include "layout/DocumentView.h"
#include "app/AccountCommands.h"
#include "app/Commands.h"
#include "app/FileCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

namespace
{
// The real application whose file choosers the test answers.
struct ScriptedChooserApp : Veltrana3
{
    ScriptedChooserApp() : Veltrana3 (std::make_unique<HeadlessWindowSteps>()) {}
    // Answers with no file, as if the chooser had been cancelled, so a test sees that Open asked
    // without any document being opened. Title and pattern are logged as one entry, for example
    // "Open File *.vlt".
    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File&, const juce::String& pattern) override
    {
        openChoosers.add (title + " " + pattern);
        return std::nullopt;
    }
    // The title is logged whatever the answer is, so the number of entries tells how often saving
    // had to ask. The answer is saveTo, which is empty until a test sets it.
    std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File&, const juce::String&, bool) override
    {
        saveChoosers.add (title);
        return saveTo;
    }
    // Nothing clears these logs while the application lives, so a count covers the whole test up
    // to that point. A new application per test starts them empty.
    juce::StringArray openChoosers, saveChoosers;
    // Stays set after it has been used. A test that loops over cases has to reset it, or a later
    // save would find the old answer.
    std::optional<juce::File> saveTo;
};

// A view whose assignment timer runs.
struct RunningTimerView : ViewBase
{
    // The component is a plain member, so this pointer is good for as long as the view lives.
    // Whoever takes the view through addView decides how long that is.
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return "timed"; }
    // Code that asks the view about its timer finds it running, although there is no assignment
    // and no clock behind it. The timer can therefore not run out during a test.
    bool isAssignmentTimerStopped() override { return false; }
    juce::Component component;
};

// Holds one application per test together with the folder its files go to. The order of the
// members matters: some initialisers read earlier members, and destruction goes backwards through
// the list.
struct WindowCommandsTest : ::testing::Test
{
    // Builds from the bottom up: JUCE, then the application, then its window. Leaving early by a
    // skip keeps app null, and TearDown, which gtest still calls after a skip, relies on that to
    // know how much there is to undo.
    void SetUp() override
    {
        // Under X11 a window needs a display. The check comes before JUCE is started, so that a
        // machine without one reports a skip and not a failure.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // The fixture makes the application object itself, so JUCE's hook for making one is given
        // a function that makes none.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        // Brings up JUCE's message manager, which components and timers need; it has to exist
        // before the application is constructed.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        app = std::make_unique<ScriptedChooserApp>();
        // A fatal failure inside a helper ends just the helper. The macro carries it over to
        // SetUp, so the lines below do not go on with a window that may be missing.
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        // Other test programs share the display and may hold its focus; the command manager
        // then finds no focused window of ours, so the window is named as the first target.
        getCommandManager().setFirstCommandTarget (window);
        // TemporaryFile picks an unused path but creates nothing there. Here that path becomes a
        // folder.
        folder.createDirectory();
    }
    void TearDown() override
    {
        // A test that gave the shell's document view is undone here, also when it stopped early.
        getApplicationFactories().makeDocumentView = nullptr;
        // app is null when SetUp skipped. No window was made then and no folder, so there is
        // nothing to take down.
        if (app == nullptr)
            return;
        closeDialogs();
        // The application goes while JUCE is still up, and only then is gui released: windows and
        // timers must not outlive the message manager. The dialogs were closed before, while their
        // window still existed.
        shutDownWindowApp (app);
        gui = nullptr;
        // The folder holds the documents that the test wrote, and a plain delete fails on a folder
        // that is not empty.
        folder.deleteRecursively();
    }

    // Changes the property without an undo manager, and listeners of the tree run before this
    // returns. The tests below treat 1 as a student, 4 as a teacher, and 0, 2 and 8 as signed out
    // when keys are pressed.
    void setRole (int role) { app->getUserData().setProperty ("role", role, nullptr); }
    MainComponent& content() { return window->getMainComponent(); }
    // Closing a dialog can leave messages behind, so they are delivered here; otherwise the next
    // case could start with leftovers from the last one.
    void closeDialogs()
    {
        closeOpenDialogs (window);
        EXPECT_TRUE (deliverPostedMessages());
    }
    // The dialog added last has the highest index, so with two open it is number 1. The result is
    // null when no dialog is open and also when the top one is not an AlertDialog, which is why
    // callers assert it before use.
    AlertDialog* topAlert()
    {
        return content().hasOpenDialog() ? dynamic_cast<AlertDialog*> (content().getDialog (content().getNumDialogs() - 1))
                                         : nullptr;
    }
    // Asks the window itself, not the command manager, so the answer is the window's own view of
    // the command. The application can answer differently for the same id.
    juce::ApplicationCommandInfo windowInfo (Commands::Id id, int sub = 0)
    {
        juce::ApplicationCommandInfo info (makeCommandId (id, sub));
        window->getCommandInfo (info.commandID, info);
        return info;
    }
    // A new info carries no flags, so enabled means that the window did not set isDisabled while
    // filling it in.
    bool windowEnabled (Commands::Id id, int sub = 0) { return (windowInfo (id, sub).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
    // Goes in through the native peer, the way a key event from the system does, so focus, key
    // mappings and open dialogs have their say. The modifier is Ctrl on Linux and Windows and Cmd
    // on a Mac. The result tells whether something used the key.
    bool pressKey (int character)
    {
        return window->getPeer()->handleKeyPress (juce::KeyPress (character, juce::ModifierKeys::commandModifier, 0));
    }
    // The front document's name.
    juce::String frontName()
    {
        // Null when no document is active, for example with the welcome page in front. The name is
        // then empty, which differs from "Untitled".
        auto* document = getDocumentManager().getActiveDocument();
        return document != nullptr ? document->getFile().getFileNameWithoutExtension() : juce::String();
    }
    // A saved document file in the test folder.
    juce::File writeDocument (const juce::String& name)
    {
        Document document;
        const auto file = folder.getChildFile (name);
        // The ASSERT macros return without a value and so cannot stand in a function that returns
        // a File. A failed save is reported here and the test goes on.
        EXPECT_TRUE (document.saveToFile (file).wasOk());
        return file;
    }

    // Made with the fixture, before SetUp starts the application, and as the first member
    // destroyed last, after app and gui. The application thus has this config home for its whole
    // life.
    std::unique_ptr<ScopedConfigHome> config = std::make_unique<ScopedConfigHome>();
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<ScriptedChooserApp> app;
    // A plain pointer that owns nothing. initialiseWindowApp fills it in, and it must not be used
    // once shutDownWindowApp has run.
    MainWindow* window = nullptr;
    juce::TemporaryFile folderFile;
    // Reads folderFile and therefore has to be declared after it, since members are initialised in
    // the order of their declaration.
    juce::File folder = folderFile.getFile();
};
} // namespace

TEST_F (WindowCommandsTest, TheWindowHasItsTitleSizeAndCommandKeys)
{
    EXPECT_EQ (window->getName(), "Veltrana 3");
    // The size is read from the content component because a native title bar and frame are not
    // part of it.
    EXPECT_EQ (window->getContentComponent()->getBounds().getWidth(), MainWindow::defaultWidth);
    EXPECT_EQ (window->getContentComponent()->getHeight(), MainWindow::defaultHeight);
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());
    // darker divides the colour channels by 1 plus the amount, so azure's red of 240 becomes 240 /
    // 1.02, cut to 235.
    EXPECT_EQ (window->getBackgroundColour(), juce::Colours::azure.darker (0.02f));

    const struct
    {
        Commands::Id id;
        int key;
        const char* name;
    } keyed[] = { { Commands::newDocument, 'n', "New Document" }, { Commands::openDocument, 'o', "Open Document..." }, { Commands::saveDocument, 's', "Save" }, { Commands::closeMainWindow, 'w', "Close Window" } };
    for (const auto& c : keyed)
    {
        // Looks in the command manager's register and not in the window, because key presses and
        // menus find a command there. A command that was never registered gives null.
        auto* info = getCommandManager().getCommandForID (makeCommandId (c.id, 0));
        ASSERT_NE (info, nullptr) << c.name;
        EXPECT_EQ (info->shortName, c.name);
        // Asserted and not just expected, since the next line reads element 0.
        ASSERT_EQ (info->defaultKeypresses.size(), 1) << c.name;
        EXPECT_EQ (info->defaultKeypresses[0], juce::KeyPress (c.key, juce::ModifierKeys::commandModifier, 0)) << c.name;
    }
    // KeyPress compares letters without regard to case, so the loop above would accept 'N' as
    // well. This pins that the lower-case code is kept: 'n' is 110, while 'N' is 78.
    EXPECT_EQ (juce::KeyPress ('n', juce::ModifierKeys::commandModifier, 0).getKeyCode(), 110);
}

TEST_F (WindowCommandsTest, ListsTheOpenRecentCommandsOfTheRecentFiles)
{
    // Asks the window again on each call, because the list changes with the recent files and with
    // the registered commands. ids keeps an older answer until it is assigned again.
    const auto listed = [this]
    {
        juce::Array<juce::CommandID> ids;
        window->getAllCommands (ids);
        return ids;
    };
    auto ids = listed();
    for (int id : ids)
        EXPECT_NE (getCommandIdOf (id), 6);
    // Ids without a command are left out; the listed ones keep their order.
    Commands::createCommands ({ { Commands::signIn, [] { return std::unique_ptr<Commands::AppCommandBase>(); } } });
    // The factory just given returns a null command, and an id without a command must not be
    // listed. indexOf gives -1 for an id it does not find.
    EXPECT_EQ (listed().indexOf (makeCommandId (Commands::signIn, 0)), -1);
    // Puts a working factory back. The rest of the test counts on a call with one entry leaving
    // the other commands as they were.
    Commands::createCommands ({ { Commands::signIn, [] { return std::unique_ptr<Commands::AppCommandBase> (std::make_unique<SignInCmd> (0)); } } });
    EXPECT_NE (listed().indexOf (makeCommandId (Commands::signIn, 0)), -1);
    EXPECT_LT (ids.indexOf (makeCommandId (Commands::openDocument, 0)), ids.indexOf (makeCommandId (Commands::saveDocument, 0)));
    EXPECT_EQ (ids.indexOf (makeCommandId (Commands::newDocument, 0)), -1); // the application lists it

    for (const char* name : { "a.vlt", "b.vlt", "c.vlt" })
        app->addRecentFile (writeDocument (name));
    ids = listed();
    // The recent files come directly after Open, with sub-indexes that start at 1. If Open is at
    // position p, the three files are at p + 1 to p + 3 and Clear Menu is at p + 4.
    const int open = ids.indexOf (makeCommandId (Commands::openDocument, 0));
    ASSERT_GE (open, 0);
    for (int sub = 1; sub <= 3; ++sub)
    {
        EXPECT_EQ (ids[open + sub], makeCommandId (Commands::openRecent, sub));
        // Being listed by the window is not enough: a menu invokes a recent file by its id through
        // the manager, so adding the file must have registered the command too.
        ASSERT_NE (getCommandManager().getCommandForID (makeCommandId (Commands::openRecent, sub)), nullptr);
        EXPECT_EQ (windowInfo (Commands::openRecent, sub).shortName, "Open Recent " + juce::String (sub));
    }
    EXPECT_EQ (ids[open + 4], makeCommandId (Commands::clearOpenRecent, 0));

    // "Clear Menu" is a teacher's; it empties the list and the window lists no recent file.
    setRole (0);
    EXPECT_FALSE (windowEnabled (Commands::clearOpenRecent));
    setRole (4);
    ASSERT_TRUE (windowEnabled (Commands::clearOpenRecent));
    // The argument false runs the command before the call returns, so the list can be read on the
    // next line without pumping messages.
    EXPECT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::clearOpenRecent, 0), false));
    for (int id : listed())
        EXPECT_NE (getCommandIdOf (id), 6);
}

TEST_F (WindowCommandsTest, EnablingFollowsRoleWindowDocumentAndState)
{
    // The state before the query: "welcome" leaves the welcome page in front, "new" makes an
    // untitled document, "saved" saves it once, "graded" gives it a grade report, "timer"
    // puts a view with a running assignment timer in front, "modal" shows an alert,
    // "import" registers the import dialog.
    const struct
    {
        Commands::Id id;
        int role;
        // Chooses who is asked. The two can disagree: behind an alert the window reports Open as
        // inactive for role 0, while the application reports it as active.
        bool throughWindow;
        const char* state;
        bool enabled;
        // The label is checked as well because it can depend on the role: newDocument reads "New
        // Window" for role 1 and "New Document" for roles 0 and 4.
        const char* name;
    } cases[] = {
        { Commands::newDocument, 0, true, "welcome", true, "New Document" },
        { Commands::newDocument, 4, true, "new", true, "New Document" },
        { Commands::newDocument, 1, true, "welcome", false, "New Window" },
        { Commands::newDocument, 1, false, "welcome", true, "New Window" },
        { Commands::newDocument, 0, true, "modal", false, "New Document" },
        { Commands::newDocument, 0, false, "modal", false, "New Document" },
        { Commands::openDocument, 0, true, "welcome", true, "Open Document..." },
        { Commands::openDocument, 1, true, "welcome", false, "Open Document..." },
        { Commands::openDocument, 2, true, "welcome", true, "Open Document..." },
        { Commands::openDocument, 8, true, "welcome", true, "Open Document..." },
        { Commands::openDocument, 0, true, "modal", false, "Open Document..." },
        { Commands::openDocument, 0, false, "modal", true, "Open Document..." },
        { Commands::importMusicXml, 4, true, "welcome", false, "Import MusicXml..." },
        { Commands::importMusicXml, 4, true, "import", true, "Import MusicXml..." },
        { Commands::importMusicXml, 0, true, "import", false, "Import MusicXml..." },
        { Commands::importMusicXml, 4, false, "import", false, "Import MusicXml..." },
        { Commands::saveDocument, 0, true, "welcome", false, "Save" },
        { Commands::saveDocument, 0, true, "new", true, "Save" },
        { Commands::saveDocument, 1, true, "new", false, "Save" },
        { Commands::saveDocument, 2, true, "new", true, "Save" },
        { Commands::saveDocument, 4, false, "new", false, "Save" },
        { Commands::saveDocumentAs, 4, true, "new", false, "Save As..." },
        { Commands::saveDocumentAs, 4, true, "saved", true, "Save As..." },
        { Commands::saveDocumentAs, 0, true, "saved", false, "Save As..." },
        { Commands::saveDocumentAs, 2, true, "saved", false, "Save As..." },
        { Commands::exportDocument, 1, true, "graded", true, "Export..." },
        { Commands::exportDocument, 1, true, "new", false, "Export..." },
        { Commands::exportDocument, 4, true, "graded", false, "Export..." },
        { Commands::uploadDocuments, 1, true, "new", false, "Upload..." },
        { Commands::closeDocumentOrView, 0, true, "new", true, "Close Document" },
        { Commands::closeDocumentOrView, 0, true, "timer", false, "Close Document" },
        { Commands::closeMainWindow, 0, true, "new", true, "Close Window" },
        // During a timer it stays active: it says why the window stays.
        { Commands::closeMainWindow, 0, true, "timer", true, "Close Window" },
        { Commands::pageSetup, 0, true, "new", true, "Page Setup..." },
        { Commands::pageSetup, 1, true, "new", false, "Page Setup..." },
        { Commands::pageSetup, 2, true, "new", false, "Page Setup..." },
        { Commands::pageSetup, 8, true, "new", true, "Page Setup..." },
        { Commands::pageSetup, 4, false, "new", false, "Page Setup..." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " role " + juce::String (c.role) + " " + c.state
                      + (c.throughWindow ? " window" : " application"));
        const juce::String state (c.state);
        // The state is built as role 4, which may create and save documents. The role under test
        // comes afterwards, so its limits cannot get in the way of the preparation.
        setRole (4);
        // These three states leave the welcome page in front. The others start from a new untitled
        // document, and "new" needs nothing more than that.
        if (state != "welcome" && state != "import" && state != "modal")
        {
            auto [document, view] = getDocumentManager().newDocument (true);
            if (state == "saved")
            {
                // Has to be set before the save, because a document without a file asks the
                // chooser where to go and an empty answer would leave it unsaved.
                app->saveTo = folder.getChildFile ("saved.vlt");
                ASSERT_TRUE (getDocumentManager().saveDocument (*document, false, false));
            }
            // One child in the report tree is enough for Export to treat the document as graded;
            // no grading is run.
            if (state == "graded")
                document->getGradeReportTree().appendChild (juce::ValueTree ("Assessment"), nullptr);
            // The timer view goes in front of the document just made. The document stays open
            // behind it, so Close Document is inactive because of the timer and not for want of a
            // document.
            if (state == "timer")
                getDocumentManager().addView (std::make_unique<RunningTimerView>(), true);
        }
        // The factory may return null because no dialog is opened here. That a factory is
        // registered is what makes Import available.
        if (state == "import")
            getPanelFactories().setPanel (panelIds::musicXmlDialog, [] { return nullptr; });
        if (state == "modal")
            content().showDialog (std::make_unique<AlertDialog> (AlertDialogRecord ("Busy", "Wait.", "Ok")));
        setRole (c.role);

        juce::ApplicationCommandInfo info (makeCommandId (c.id, 0));
        if (c.throughWindow)
            window->getCommandInfo (info.commandID, info);
        else
            app->getCommandInfo (info.commandID, info);
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, c.enabled);
        EXPECT_EQ (info.shortName, c.name);

        // Back to the welcome page alone.
        closeDialogs();
        // Without this the import dialog would stay registered for the cases that follow.
        getPanelFactories().clear();
        // The timer view belongs to no document, so it is closed by itself and not left to
        // closeAllDocuments.
        for (auto* view : getDocumentManager().getViews())
            if (dynamic_cast<RunningTimerView*> (view) != nullptr)
                getDocumentManager().closeView (*view);
        getDocumentManager().closeAllDocuments();
        app->saveTo.reset();
    }
}

TEST_F (WindowCommandsTest, KeysOfASignedOutUserCreateDocumentsAndAskToSignIn)
{
    for (int role : { 0, 2, 8 })
    {
        SCOPED_TRACE (role);
        setRole (role);
        // The names depend on what is open. With the two documents of the previous role gone, the
        // first new one is "Untitled" again and the second "Untitled 2".
        getDocumentManager().closeAllDocuments();
        EXPECT_TRUE (pressKey ('n'));
        EXPECT_EQ (frontName(), "Untitled");
        EXPECT_TRUE (pressKey ('n'));
        EXPECT_EQ (frontName(), "Untitled 2");

        const struct
        {
            int key;
            const char* title;
            const char* message;
        } refusals[] = {
            { 'o', "Open Document...", "Please Sign In to your Veltrana account before opening a document." },
            { 's', "Save Document...", "Please Sign In to your Veltrana account before saving a document." },
        };
        for (const auto& r : refusals)
        {
            // True although the command is refused: the key was used, and the alert is its answer.
            // An inactive command would show no alert at all.
            EXPECT_TRUE (pressKey (r.key));
            auto* alert = topAlert();
            ASSERT_NE (alert, nullptr) << r.title;
            EXPECT_EQ (content().getNumDialogs(), 1);
            EXPECT_EQ (alert->getTitleLabel().getText(), r.title);
            EXPECT_EQ (alert->getMessageLabel().getText(), r.message);
            ASSERT_EQ (alert->getNumButtons(), 1);
            EXPECT_EQ (alert->getButton (0).getButtonText(), "Ok");
            EXPECT_EQ (alert->getWidth(), 500);
            EXPECT_EQ (alert->getHeight(), 150);
            // While the alert is up every window command is inactive.
            EXPECT_FALSE (windowEnabled (Commands::newDocument));
            EXPECT_FALSE (windowEnabled (Commands::openDocument));
            // An open alert switches the window's commands off, so it has to go before the next
            // key can reach its command.
            closeDialogs();
        }
        // The logs are not cleared between roles, so this says that no role tried so far has
        // reached a chooser.
        EXPECT_TRUE (app->openChoosers.isEmpty());
        EXPECT_TRUE (app->saveChoosers.isEmpty());
    }
}

TEST_F (WindowCommandsTest, ATeacherOpensWithTheChooserAndSavesANewDocumentToAChosenFile)
{
    setRole (4);
    EXPECT_TRUE (pressKey ('o'));
    // Exactly one entry, so the key asked once. The scripted answer was no file, and that must
    // pass in silence, without an error dialog.
    EXPECT_EQ (app->openChoosers, juce::StringArray ("Open File *.vlt"));
    EXPECT_FALSE (content().hasOpenDialog());

    EXPECT_TRUE (pressKey ('n'));
    // Save As needs a document that has been saved before; the new one has no file yet.
    EXPECT_FALSE (windowEnabled (Commands::saveDocumentAs));
    // Set before the key is pressed, since the chooser is asked while the key is being handled.
    app->saveTo = folder.getChildFile ("first.vlt");
    EXPECT_TRUE (pressKey ('s'));
    EXPECT_EQ (app->saveChoosers.size(), 1);
    EXPECT_TRUE (folder.getChildFile ("first.vlt").existsAsFile());
    EXPECT_TRUE (windowEnabled (Commands::saveDocumentAs));
    // Saved once, Save writes without asking again.
    EXPECT_TRUE (pressKey ('s'));
    // Still 1: the second save found the document's file and did not ask. A count of 2 would mean
    // that the first save had not given the document its file.
    EXPECT_EQ (app->saveChoosers.size(), 1);
}

TEST_F (WindowCommandsTest, AStudentGetsNewWindowAndNeitherOpenNorSave)
{
    setRole (1);
    EXPECT_EQ (windowInfo (Commands::newDocument).shortName, "New Window");
    EXPECT_FALSE (windowEnabled (Commands::newDocument));
    EXPECT_FALSE (windowEnabled (Commands::openDocument));
    const int documentsBefore = getDocumentManager().getNumDocuments();
    // The key may be used or not, and both are accepted. The check fails only when it was used and
    // the number of documents changed; && evaluates the key press first, so the count is read
    // after it.
    EXPECT_FALSE (pressKey ('n') && getDocumentManager().getNumDocuments() != documentsBefore);
    EXPECT_EQ (getDocumentManager().getNumDocuments(), documentsBefore);

    // Through the application target the command opens the window but no document.
    auto* command = Commands::getCommand (Commands::newDocument);
    ASSERT_NE (command, nullptr);
    // Called without a window and without a document, as when the application itself is the
    // target. An open window must be kept and not doubled, which the next two lines check.
    command->perform (*app, nullptr, nullptr, 0);
    EXPECT_EQ (getDocumentManager().getMainWindow(), window);
    EXPECT_EQ (getDocumentManager().getNumDocuments(), documentsBefore);
}

TEST_F (WindowCommandsTest, TheUploadAlertCountsTheQueueAndCancelLeavesIt)
{
    // A count of 1 needs "is", "file" and "it", while the larger counts take "are", "files" and
    // "them".
    const struct
    {
        int count;
        const char* message;
    } cases[] = {
        { 1, "There is 1 file in the upload queue. You can click Upload and attempt to transfer it to the server now, "
             "or cancel and use the File>Upload menu command later." },
        { 3, "There are 3 files in the upload queue. You can click Upload and attempt to transfer them to the server "
             "now, or cancel and use the File>Upload menu command later." },
        { 2, "There are 2 files in the upload queue. You can click Upload and attempt to transfer them to the server "
             "now, or cancel and use the File>Upload menu command later." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Commands::makeUploadMessage (c.count), c.message);

    setRole (1);
    auto* command = Commands::getCommand (Commands::uploadDocuments);
    ASSERT_NE (command, nullptr);
    // Compared with later values and not assumed to be 0, so the test holds whatever the queue
    // contains at the start.
    const int queued = getDocumentManager().getQueuedUploadCount();
    // Calls the command directly. The command manager would hold it back while it is inactive, and
    // the table above has Upload inactive for role 1 with a new document.
    command->perform (*app, window, nullptr, 0);
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Upload Files");
    EXPECT_EQ (alert->getMessageLabel().getText(), Commands::makeUploadMessage (queued));
    ASSERT_EQ (alert->getNumButtons(), 2);
    EXPECT_EQ (alert->getButton (0).getButtonText(), "Cancel");
    EXPECT_EQ (alert->getButton (1).getButtonText(), "Upload");
    EXPECT_EQ (alert->getWidth(), 400);
    EXPECT_EQ (alert->getHeight(), 200);
    // triggerClick posts the click and returns at once, so the alert is still there until events
    // have been pumped.
    alert->getButton (0).triggerClick();
    pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); });
    EXPECT_FALSE (content().hasOpenDialog());
    // Cancel closes the alert and no more; the waiting uploads have to survive it.
    EXPECT_EQ (getDocumentManager().getQueuedUploadCount(), queued);
}

TEST_F (WindowCommandsTest, ARunningAssignmentTimerKeepsTheWindowOpen)
{
    setRole (4);
    getDocumentManager().addView (std::make_unique<RunningTimerView>(), true);
    // Ctrl+W and the window's close button both keep the window and say why.
    const std::function<void()> closers[] = {
        [&] { EXPECT_TRUE (pressKey ('w')); },
        [&] { window->getPeer()->handleUserClosingWindow(); },
    };
    for (const auto& close : closers)
    {
        // The command stays active on purpose. An inactive one would swallow Ctrl+W without
        // telling the user why the window stays.
        EXPECT_TRUE (windowEnabled (Commands::closeMainWindow));
        close();
        auto* alert = topAlert();
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getTitleLabel().getText(), "Close Window");
        EXPECT_EQ (alert->getMessageLabel().getText(), "Sorry, you cannot close the window while an assignment timer is running.");
        ASSERT_EQ (alert->getNumButtons(), 1);
        EXPECT_EQ (alert->getButton (0).getButtonText(), "Ok");
        EXPECT_EQ (alert->getWidth(), 500);
        EXPECT_EQ (alert->getHeight(), 200);
        EXPECT_EQ (getDocumentManager().getMainWindow(), window);
        EXPECT_TRUE (window->isVisible());
        // The timer is looked at before any question about unsaved work, so no save prompt may
        // appear next to the refusal.
        EXPECT_FALSE (app->isSavePromptOpen());
        // Closed between the two ways, so that the alert found for the close button is its own and
        // not the one left by the key.
        closeDialogs();
    }
    // Asked again and again while the refusal is on screen (keys, the close button, the
    // system's quit), the window shows that one alert, not one more per request.
    EXPECT_TRUE (pressKey ('w'));
    ASSERT_NE (topAlert(), nullptr);
    // Three rounds with three requests each make nine further requests, none of which may add an
    // alert.
    for (int again = 0; again < 3; ++again)
    {
        pressKey ('w'); // (the alert on screen may hold the key back)
        window->getPeer()->handleUserClosingWindow();
        app->systemRequestedQuit();
    }
    // An alert could also arrive by a posted message. Delivering the messages first makes the
    // count below cover those too.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (content().getNumDialogs(), 1);
    // The last request was a quit, whose own alert has another title. "Close Window" shows that
    // the first alert stayed and was not replaced.
    EXPECT_EQ (topAlert()->getTitleLabel().getText(), "Close Window");
    // Once it is dismissed, the next request says it again.
    closeDialogs();
    ASSERT_FALSE (content().hasOpenDialog());
    app->systemRequestedQuit();
    ASSERT_NE (topAlert(), nullptr);
    EXPECT_EQ (topAlert()->getTitleLabel().getText(), "Quit Application");
    // The rule also holds the other way round: with the quit refusal on screen, a request to close
    // the window adds nothing.
    window->getPeer()->handleUserClosingWindow();
    EXPECT_EQ (content().getNumDialogs(), 1);
    closeDialogs();
    // A running timer refuses both closing and quitting, so its view is removed before TearDown
    // shuts the application down.
    for (auto* view : getDocumentManager().getViews())
        if (dynamic_cast<RunningTimerView*> (view) != nullptr)
            getDocumentManager().closeView (*view);
}

TEST_F (WindowCommandsTest, DropsAreFilteredAndAnsweredByRole)
{
    // Any number of .vlt files is accepted, but a picture, sound or link has to come alone. Two
    // pictures, a picture with a document, other types and an empty list are refused. The paths
    // are made up, so the names alone decide.
    const struct
    {
        juce::StringArray files;
        bool accepted;
    } filters[] = {
        { { "/a/x.vlt", "/a/y.vlt" }, true },
        { { "/a/x.vlt" }, true },
        { { "/a/p.png" }, true },
        { { "/a/s.wav" }, true },
        { { "/a/l.url" }, true },
        { { "/a/p.png", "/a/q.jpg" }, false },
        { { "/a/p.png", "/a/x.vlt" }, false },
        { { "/a/t.txt" }, false },
        { {}, false },
    };
    for (const auto& f : filters)
        EXPECT_EQ (window->isInterestedInFileDrag (f.files), f.accepted) << f.files.joinIntoString (",");

    // These files really exist, because dropping them opens them.
    const juce::StringArray documents { writeDocument ("one.vlt").getFullPathName(), writeDocument ("two.vlt").getFullPathName() };
    const struct
    {
        // Role 0 is asked to sign in, roles 1 and 2 get no answer at all, and roles 4 and 8 open
        // both files.
        int role;
        int alerts;
        int opened;
    } roles[] = { { 0, 1, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 4, 0, 2 }, { 8, 0, 2 } };
    for (const auto& r : roles)
    {
        SCOPED_TRACE (r.role);
        getDocumentManager().closeAllDocuments();
        setRole (r.role);
        window->filesDropped (documents, 10, 10);
        EXPECT_EQ (content().getNumDialogs(), r.alerts);
        // Entered for role 0 alone, the one row that expects an alert. The count above already
        // fails if another role shows one.
        if (auto* alert = topAlert())
        {
            EXPECT_EQ (alert->getTitleLabel().getText(), "Drag and Drop...");
            EXPECT_EQ (alert->getMessageLabel().getText(), "Please Sign In to your Veltrana account before opening documents.");
            EXPECT_EQ (alert->getWidth(), 500);
            EXPECT_EQ (alert->getHeight(), 150);
        }
        EXPECT_EQ (getDocumentManager().getNumDocuments(), r.opened);
        closeDialogs();
    }

    // A damaged document gets the loading error; the one after it still opens.
    getDocumentManager().closeAllDocuments();
    setRole (4);
    const auto damaged = folder.getChildFile ("damaged.vlt");
    damaged.replaceWithText ("not a document");
    // The damaged file comes first, which shows that its error does not end the loop over the
    // dropped files.
    window->filesDropped ({ damaged.getFullPathName(), documents[1] }, 0, 0);
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Loading Error");
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 1);
    EXPECT_EQ (frontName(), "two");
}

TEST_F (WindowCommandsTest, TheEditPanelFollowsTheViewAndTheRole)
{
    auto* globals = getGlobals();
    setRole (4);
    getDocumentManager().newDocument (true);
    EXPECT_TRUE (globals->isEditPanelVisible());
    // The setting changes at once, but the panel itself slides in as events are handled. First the
    // wait is for the panel to be shown, then for the slide to end.
    pumpWindowEventsUntil ([&] { return content().getEditPanel().isShown(); });
    EXPECT_TRUE (pumpWindowEventsUntilSlidesEnd());
    EXPECT_TRUE (content().getEditPanel().isShown());

    // A front view without document hides it.
    getDocumentManager().addView (std::make_unique<RunningTimerView>(), true);
    EXPECT_FALSE (globals->isEditPanelVisible());
    for (auto* view : getDocumentManager().getViews())
        if (dynamic_cast<RunningTimerView*> (view) != nullptr)
            getDocumentManager().closeView (*view);
    EXPECT_TRUE (globals->isEditPanelVisible());

    // Becoming a student hides it, clears the active element and the floating audio player.
    auto* document = getDocumentManager().getActiveDocument();
    ASSERT_NE (document, nullptr);
    // Two trees that belong to no document are enough, since the check below asks only whether an
    // active element is still set.
    juce::ValueTree element ("TextBox"), container ("document");
    document->setActiveElement (element, container);
    content().addFloatingPanel (panelIds::audioPlayer, std::make_unique<juce::Component>());
    // Makes sure the player is there, so that its absence after the change of role means
    // something.
    ASSERT_NE (content().findFloatingPanel (panelIds::audioPlayer), nullptr);
    setRole (1);
    EXPECT_FALSE (globals->isEditPanelVisible());
    EXPECT_FALSE (document->getActiveElement().isValid());
    EXPECT_EQ (content().findFloatingPanel (panelIds::audioPlayer), nullptr);
    // The setting was already off three lines up; this waits for the panel on screen to follow it.
    pumpWindowEventsUntil ([&] { return ! content().getEditPanel().isShown(); });
    EXPECT_TRUE (pumpWindowEventsUntilSlidesEnd());
    EXPECT_FALSE (content().getEditPanel().isShown());

    // A student's document view keeps it hidden.
    getDocumentManager().newDocument (true);
    EXPECT_FALSE (globals->isEditPanelVisible());

    // The video player preference takes the floating player away when it changes to a window
    // or the browser.
    for (int pref : { 2, 3 })
    {
        // Added again in each round because the previous one took it away. Setting the preference
        // to 1 first shows that this value keeps the player, and makes the step to 2 or 3 a real
        // change.
        content().addFloatingPanel (panelIds::videoPlayer, std::make_unique<juce::Component>());
        globals->setVideoPlayerPref (1);
        EXPECT_NE (content().findFloatingPanel (panelIds::videoPlayer), nullptr);
        globals->setVideoPlayerPref (pref);
        EXPECT_EQ (content().findFloatingPanel (panelIds::videoPlayer), nullptr) << pref;
    }
}

TEST_F (WindowCommandsTest, DeselectingAScoreClosesItsAssessmentDialog)
{
    const struct
    {
        const char* containerType;
        bool dialogStays;
    } cases[] = { { "vl2notation", false }, { "vl2textBox", true } };
    for (const auto& c : cases)
    {
        auto [document, view] = getDocumentManager().newDocument (true);
        content().showDialog (std::make_unique<Dialog> (panelIds::scoreAssessmentDialog, false));
        ASSERT_NE (content().findDialog (panelIds::scoreAssessmentDialog), nullptr);
        // The window is told directly, without a selection in the document. The deselection that
        // follows carries no arguments, so the window has to remember the container type from this
        // call.
        window->activeElementChanged (document, juce::ValueTree ("element"), juce::ValueTree (c.containerType));
        window->activeElementDeselected();
        // Only a notation container closes the assessment dialog; leaving a text box must not
        // touch it.
        EXPECT_EQ (content().findDialog (panelIds::scoreAssessmentDialog) != nullptr, c.dialogStays) << c.containerType;
        closeDialogs();
    }
}

// The top bar's buttons reach their commands through the application's command manager,
// which knows each command by its id and sub-index.
TEST_F (WindowCommandsTest, TheTopBarsButtonsInvokeTheirCommands)
{
    auto& bar = content().getTopBar();
    const auto newFront = [] { return getDocumentManager().newDocument (true).first; };
    // One button to try. before builds the situation, button is looked up when it is needed, and
    // done is polled while events are pumped, so it may be called many times.
    struct Case
    {
        const char* name;
        std::function<juce::Button&()> button;
        std::function<void()> before;
        std::function<bool()> done;
    };
    // Shared by the lambdas below, which capture it by reference: before sets it and the Grade
    // case reads it in done. It has to be declared ahead of the table.
    Document* document = nullptr;
    const Case cases[] = {
        { "Controls shows the edit panel", [&]() -> juce::Button& { return bar.controlsButton.getButton(); },
          [] { getGlobals()->setEditPanelVisible (false); }, [] { return getGlobals()->isEditPanelVisible(); } },
        { "Controls hides the edit panel", [&]() -> juce::Button& { return bar.controlsButton.getButton(); },
          [] { getGlobals()->setEditPanelVisible (true); }, [] { return ! getGlobals()->isEditPanelVisible(); } },
        { "the close button closes the front document", [&]() -> juce::Button& { return bar.documentControls.closeButton; },
          [&] { document = newFront(); }, [] { return getDocumentManager().getNumDocuments() == 0; } },
        { "Grade asks, and its alert's Grade grades", [&]() -> juce::Button& { return bar.gradeButton.getButton(); },
          [&]
          {
              setRole (1);
              document = newFront();
              juce::ValueTree assignment (DocumentKeys::assignmentDataType);
              assignment.setProperty ("assignmenttype", 2, nullptr);
              document->setAssignmentInfo ({}, assignment, { "course", "set", "document" }, {}, {});
              // The assignment arrived after the document had come to the front, so the bar is
              // told to look again; Grade must be enabled when the loop checks it.
              bar.update (TopBarChange::activeView);
          },
          [&]
          {
              // Runs on each poll. As long as the alert is up it clicks Grade; on later polls
              // there is no such alert and just the result is looked at.
              if (auto* alert = topAlert(); alert != nullptr && alert->getTitleLabel().getText() == "Grade Document")
                  for (int i = 0; i < alert->getNumButtons(); ++i)
                      if (alert->getButton (i).getButtonText() == "Grade")
                      {
                          // The click destroys the alert together with its buttons, so the loop
                          // has to be left at once: its condition would read the alert again.
                          clickAndWaitForTheClick (alert->getButton (i)); // the alert goes
                          break;
                      }
              // The property is absent until grading has written a score, so its presence means
              // that the work is done, whatever the score is.
              return document->getGradeReportTree().hasProperty (GradeKeys::percentCorrect);
          } },
    };
    for (const auto& c : cases)
    {
        c.before();
        // A button may still be moving with a sliding panel, and a click needs it in its final
        // place.
        pumpWindowEventsUntilSlidesEnd();
        ASSERT_TRUE (c.button().isEnabled()) << c.name;
        ASSERT_TRUE (clickAndWaitForTheClick (c.button())) << c.name;
        EXPECT_TRUE (pumpWindowEventsUntil (c.done)) << c.name;
        closeDialogs();
        // A modified document could ask whether to save it when it is closed, which would stop the
        // loop at a prompt.
        for (auto* open : getDocumentManager().getDocuments())
            open->setModified (false);
        getDocumentManager().closeAllDocuments();
        setRole (0);
    }
}

// The upload alert follows the upload queue as it changes, and asks to upload it again.
TEST_F (WindowCommandsTest, TheUploadAlertFollowsTheQueueAndOffersTheUpload)
{
    auto& alertButton = content().getTopBar().uploadAlertButton;
    EXPECT_FALSE (alertButton.isVisible());
    setRole (1);
    // The key names one attempt. The same key is reported below first as failed and then as sent,
    // and that is how the queue finds the entry to remove.
    const AssignmentFileKey key ("course", "set", "document", "5f3a");

    // The upload job reports a failure: the document waits in the queue.
    getDocumentManager().uploadFinished ({}, { { key, 1303 } });
    EXPECT_TRUE (alertButton.isVisible());
    ASSERT_TRUE (clickAndWaitForTheClick (alertButton));
    auto* alert = topAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getTitleLabel().getText(), "Upload Files");
    closeDialogs();

    // A later upload sends it: the alert goes.
    getDocumentManager().uploadFinished ({ key }, {});
    EXPECT_FALSE (alertButton.isVisible());
    setRole (0);
}

// Attempts held back after a lasting refusal: the Upload dialog counts only what Upload
// sends, names each held-back attempt with the refusal's text, and its Discard takes one out
// of the queue; with nothing left to send, Upload is disabled, and the dialog goes once the
// queue is empty.
TEST_F (WindowCommandsTest, TheUploadDialogCountsHeldBackAttemptsApartAndDiscardsThem)
{
    setRole (1);
    auto& documents = getDocumentManager();
    documents.startCacheTracking();
    auto& alertButton = content().getTopBar().uploadAlertButton;
    const AssignmentFileKey waiting ("course", "set", "quiz", "5f3a"), refused ("course", "set", "practice", "77b0"),
        demo ("demo", "set", "tour", "9c01");
    // Clicks the alert button and returns the dialog that opens. Slides are waited for before the
    // click, so the button is in place, and after it, so the dialog's layout can be measured. Null
    // means that the click failed or that another dialog is on top.
    const auto openDialog = [&]() -> UploadFilesDialog*
    {
        pumpWindowEventsUntilSlidesEnd();
        if (! clickAndWaitForTheClick (alertButton))
            return nullptr;
        pumpWindowEventsUntilSlidesEnd();
        return dynamic_cast<UploadFilesDialog*> (topAlert());
    };
    const auto rowTexts = [] (UploadFilesDialog& dialog)
    {
        juce::StringArray texts;
        for (const auto& row : dialog.getHeldBackRows())
            texts.add (row.label->getText());
        return texts;
    };

    // Three failures with different codes: here 1303 leaves its attempt to be sent again, while
    // 1402 and 1404 hold theirs back.
    documents.uploadFinished ({}, { { waiting, 1303 }, { refused, 1402 }, { demo, 1404 } });
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr) << "the upload alert opens no Upload dialog";
    // One and not three, because the two held-back attempts are not counted among the files that
    // Upload would send.
    EXPECT_EQ (dialog->getMessageLabel().getText(), Commands::makeUploadMessage (1));
    EXPECT_EQ (rowTexts (*dialog).joinIntoString ("|"), "practice: You have already submitted this assignment before.|"
                                                         "tour: You cannot submit an assignment in the demo course.");
    EXPECT_TRUE (dialog->getHeldBackHeading().isVisible());
    EXPECT_TRUE (dialog->getUploadButton().isEnabled());
    // Everything lies inside the dialog, the held-back rows between the message and the buttons.
    for (const auto& row : dialog->getHeldBackRows())
    {
        // Checks the layout from top to bottom: message, rows, then buttons, with the discard
        // buttons inside the dialog and enough width left for the refusal text.
        EXPECT_TRUE (dialog->getLocalBounds().contains (row.discard->getBounds()));
        EXPECT_GE (row.label->getY(), dialog->getMessageLabel().getBottom());
        EXPECT_LE (row.discard->getBottom(), dialog->getUploadButton().getY());
        EXPECT_GT (row.label->getWidth(), 200);
    }
    // Writes a picture of the window only when the variable names a folder; an ordinary run leaves
    // no file behind.
    if (const char* dir = std::getenv ("VELTRANA_SCREENSHOT_DIR"))
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("upload-dialog.png"));
        // FileOutputStream appends to a file that exists. Going back to the start and truncating
        // makes a second run replace the old picture.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (content().createComponentSnapshot (content().getLocalBounds()), out);
    }

    // Discard the first: its row goes, Upload still sends the one that waits.
    ASSERT_TRUE (clickAndWaitForTheClick (*dialog->getHeldBackRows()[0].discard));
    // The same dialog object has to stay open and update its rows, since the pointer is used again
    // below.
    EXPECT_EQ (topAlert(), dialog);
    EXPECT_EQ (rowTexts (*dialog).joinIntoString ("|"), "tour: You cannot submit an assignment in the demo course.");
    // Three queued less one discarded leaves two. The message still says 1 because the held-back
    // "tour" is not counted in it.
    EXPECT_EQ (documents.getQueuedUploadCount(), 2);
    EXPECT_EQ (dialog->getMessageLabel().getText(), Commands::makeUploadMessage (1));
    ASSERT_TRUE (clickAndWaitForTheClick (dialog->getButton (0))); // "Cancel"
    // The dialog is gone after this, and the pointer must not be used until openDialog gives a new
    // one. Asserted, because the next click needs the window free.
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); }));

    // The waiting one sent, the held-back one refused again: Upload would send nothing.
    documents.uploadFinished ({ waiting }, { { demo, 1404 } });
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getMessageLabel().getText().startsWith ("No file in the upload queue can be sent."));
    EXPECT_FALSE (dialog->getUploadButton().isEnabled());
    // Asserted before element 0 is used. The row left is the "tour" attempt, the last entry in the
    // queue.
    ASSERT_EQ (dialog->getHeldBackRows().size(), 1u);
    ASSERT_TRUE (clickAndWaitForTheClick (*dialog->getHeldBackRows()[0].discard));
    // Discarding the last entry empties the queue, and the dialog then closes without a click on
    // Cancel.
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return ! content().hasOpenDialog(); })) << "the empty queue's dialog stays";
    EXPECT_FALSE (documents.hasQueuedUploads());
    EXPECT_FALSE (alertButton.isVisible());
    setRole (0);
}

// When a timed assignment's time runs out, the document is graded on the grade command's
// path, which holds the layout lock so that no layout pass reads the scores meanwhile.
TEST_F (WindowCommandsTest, TimeUpGradesWhileHoldingTheLayoutLock)
{
    // Whether another thread finds the layout lock taken (this thread may hold it).
    const auto lockIsHeld = []
    {
        bool held = false;
        // The probe needs a thread of its own: the thread that holds a mutex cannot find out by
        // try_lock, which succeeds on a recursive mutex and is undefined on a plain one.
        std::thread other ([&held]
        {
            auto& mutex = getLayoutLockShared().mutex;
            // A try that succeeds takes the lock, so it is given back at once; otherwise the probe
            // would block the layout itself.
            held = ! mutex.try_lock();
            if (! held)
                mutex.unlock();
        });
        // The join comes before held is read, so the two threads do not use it at the same time.
        other.join();
        return held;
    };
    // Records whether the layout lock was taken at the moment the score was written. ValueTree
    // calls its listeners inside the property change, so the probe runs while the grading code is
    // still at work and not after it.
    struct GradingWatch : juce::ValueTree::Listener
    {
        explicit GradingWatch (std::function<bool()> probe) : lockIsHeld (std::move (probe)) {}
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            // Other properties change in the same tree, and other trees may change too; only the
            // score in the grade report marks the grading.
            if (tree.hasType (GradeKeys::gradeReportType) && property == GradeKeys::percentCorrect)
                heldWhileGrading = lockIsHeld();
        }
        std::function<bool()> lockIsHeld;
        // Empty until the score is written, so a document that was not graded can be told from one
        // graded without the lock.
        std::optional<bool> heldWhileGrading;
    };

    // Set before newDocument, which then makes a real DocumentView; the cast below depends on it.
    // TearDown takes the factory away again, so other tests are not affected.
    getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
    setRole (1);
    auto [document, view] = getDocumentManager().newDocument (true);
    auto* timed = dynamic_cast<DocumentView*> (view);
    ASSERT_NE (timed, nullptr);
    juce::ValueTree assignment (DocumentKeys::assignmentDataType);
    // Gives 0x202, which is 514: the type 2 that the Grade button's case uses, with one more bit
    // set.
    assignment.setProperty ("assignmenttype", 0x200 | 2, nullptr);
    // A small value, so that the time runs out while the test waits for it.
    assignment.setProperty ("timedassignmenttime", 1, nullptr);
    document->setAssignmentInfo ({}, assignment, { "course", "set", "document" }, {}, {});
    GradingWatch watch (lockIsHeld);
    // Kept in a variable on purpose. JUCE ties listeners to the ValueTree object they were added
    // to, so a listener on a temporary would be gone with it.
    auto root = document->getRoot();
    // A listener on the root also hears of changes further down, which is how it sees the grade
    // report.
    root.addListener (&watch);
    ASSERT_TRUE (timed->canStartAssignmentTimer());

    timed->startAssignmentTimer();
    // Nothing in the test asks for the grading; it has to come from the timer while events are
    // pumped.
    EXPECT_TRUE (pumpWindowEventsUntil ([&] { return watch.heldWhileGrading.has_value(); })) << "the time ran out ungraded";
    EXPECT_EQ (watch.heldWhileGrading, std::optional<bool> (true));
    EXPECT_TRUE (timed->isAssignmentTimerStopped());
    root.removeListener (&watch);
}

// An assignment's cover sheet lies over the viewport below the top bar from the moment its
// view adds it, whatever the view does with its own size afterwards.
TEST_F (WindowCommandsTest, TheCoverSheetLiesOverTheViewportBelowTheTopBar)
{
    getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
    setRole (1);
    auto [document, view] = getDocumentManager().newDocument (true);
    ASSERT_NE (dynamic_cast<DocumentView*> (view), nullptr);
    juce::ValueTree assignment (DocumentKeys::assignmentDataType);
    assignment.setProperty ("assignmenttype", 0x200 | 2, nullptr);
    assignment.setProperty ("timedassignmenttime", 60, nullptr);
    document->setAssignmentInfo ({}, assignment, { "course", "set", "document" }, {}, {});

    // Read straight after the assignment was set, with no events pumped in between, so the sheet
    // has to be in place by the time that call returns.
    auto* sheet = content().getCoverSheet();
    ASSERT_NE (sheet, nullptr);
    const auto viewport = content().getViewport().getBounds();
    // Left edge and size come from the viewport, while the top is the height of the top bar.
    const juce::Rectangle<int> expected (viewport.getX(), TopBar::height, viewport.getWidth(), viewport.getHeight());
    // Translates the sheet's bounds from its parent to the main component, so the comparison holds
    // whichever component the sheet was put into.
    const auto placed = [&] { return content().getLocalArea (sheet->getParentComponent(), sheet->getBounds()); };
    EXPECT_EQ (placed(), expected);
    // Takes a point halfway down the bar. If the sheet reached over the bar, the hit would be the
    // sheet or something on it and not the bar or one of its children.
    auto* hit = content().getComponentAt (juce::Point<int> (viewport.getCentreX(), TopBar::height / 2));
    EXPECT_TRUE (hit == &content().getTopBar() || content().getTopBar().isParentOf (hit)) << "the sheet covers the top bar";
    // The view grows as its layout goes on; the sheet stays where it is.
    view->getComponent()->setSize (view->getComponent()->getWidth() + 40, view->getComponent()->getHeight() + 400);
    EXPECT_EQ (placed(), expected);
}

// The sheet is centred in what the viewport shows: when the edit panel slides away after the
// sheet was laid out, the sheet widens with the viewport and its block stays in the middle.
TEST_F (WindowCommandsTest, TheCoverSheetStaysCentredWhenTheEditPanelHides)
{
    getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
    // A teacher, because the edit panel is hidden for a student and there would be nothing to
    // slide away.
    setRole (4);
    auto [document, view] = getDocumentManager().newDocument (true);
    ASSERT_NE (dynamic_cast<DocumentView*> (view), nullptr);
    // The panel must be fully out before the sheet is laid out, so that the sheet starts with the
    // narrow viewport.
    pumpWindowEventsUntil ([&] { return content().getEditPanel().isShown(); });
    ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
    juce::ValueTree assignment (DocumentKeys::assignmentDataType);
    assignment.setProperty ("assignmenttype", 2, nullptr);
    assignment.setProperty ("title", "Cadences", nullptr);
    document->setAssignmentInfo ({}, assignment, { "course", "set", "document" }, {}, {});
    auto* sheet = content().getCoverSheet();
    ASSERT_NE (sheet, nullptr);
    juce::Button* ok = nullptr;
    // The button is found by its text among the sheet's direct children, so its bounds are
    // relative to the sheet and can be compared with the sheet's width.
    for (auto* child : sheet->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "OK")
            ok = button;
    ASSERT_NE (ok, nullptr);

    const auto placed = [&] { return content().getLocalArea (sheet->getParentComponent(), sheet->getBounds()); };
    // Worked out anew on each call, because the viewport's width changes during this test.
    const auto overViewport = [&]
    {
        const auto viewport = content().getViewport().getBounds();
        return juce::Rectangle<int> (viewport.getX(), TopBar::height, viewport.getWidth(), viewport.getHeight());
    };
    const int narrow = content().getViewport().getWidth();
    EXPECT_EQ (placed(), overViewport());
    // One pixel is allowed for halves that are cut off. A button 75 wide centred in 800 starts at
    // 362, and its centre is 362 + 37 = 399, not 400.
    EXPECT_NEAR (ok->getBounds().getCentreX(), sheet->getWidth() / 2, 1);

    // The command runs at once, but the panel leaves by sliding, so the new width is there only
    // after the waits below.
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::hideEditPanel, 0), false));
    pumpWindowEventsUntil ([&] { return ! content().getEditPanel().isShown(); });
    ASSERT_TRUE (pumpWindowEventsUntilSlidesEnd());
    // Without a wider viewport the checks below would repeat the earlier ones and pass for a sheet
    // that did not follow.
    ASSERT_GT (content().getViewport().getWidth(), narrow);
    EXPECT_EQ (placed(), overViewport());
    EXPECT_NEAR (ok->getBounds().getCentreX(), sheet->getWidth() / 2, 1);
}
