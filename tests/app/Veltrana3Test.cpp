/*
 * Runs the real application class through start-up, shut-down, command handling, quitting and
 * automatic sign-in, with its outward steps replaced by recorders. A RecordingSteps is handed to a
 * TestApp, and it and the fakes it builds append to one shared Log, also from their destructors,
 * so the order of creation and teardown can be compared as a list of strings. Alerts are kept with
 * their callbacks instead of being shown, so a test moves a quit forward by answering them one at
 * a time. The fixture owns the Log, which has to outlive the app, and a test that initialises an
 * app shuts it down before it is destroyed.
 */
#include "AppTestSupport.h"
#include "app/Commands.h"
#include "document/Document.h"
#include "document/storage/DocumentStorage.h"

#include <gtest/gtest.h>

namespace
{
using Log = std::vector<juce::String>;

// The destructor entry shows when the application lets go of the object, which is how the tests
// see teardown order. The Log is held by reference, so it must outlive the object; the same goes
// for the other fakes.
struct RecordingNetwork : NetworkManagerBase
{
    explicit RecordingNetwork (Log& l) : log (l) {}
    ~RecordingNetwork() override { log.push_back ("~network"); }
    juce::ValueTree getUserData() override { return userData; }
    Log& log;
    juce::ValueTree userData { "UserData" };
};

struct RecordingMidi : MidiManagerBase
{
    explicit RecordingMidi (Log& l) : log (l) {}
    ~RecordingMidi() override { log.push_back ("~midi"); }
    void setTransportState (const juce::ValueTree&) override { log.push_back ("midi transport"); }
    void resetTransportState() override { log.push_back ("midi reset transport"); }
    void allSoundOff() override { log.push_back ("midi all sound off"); }
    void playTestChords() override { log.push_back ("midi test chords"); }
    Log& log;
};

struct RecordingMenu : juce::MenuBarModel
{
    explicit RecordingMenu (Log& l) : log (l) {}
    ~RecordingMenu() override { log.push_back ("~menu"); }
    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
    void menuItemSelected (int, int) override {}
    Log& log;
};

struct RecordingGlobals : Globals
{
    // Hands on a null password store, so an app built with these globals has no store to wait for.
    // The slow store test at the end replaces this step for that reason.
    RecordingGlobals (Log& l, const juce::File& resources) : Globals (resources, nullptr, getSettingsFile()), log (l) {}
    // A derived destructor runs before the base one, so this entry marks the start of the teardown
    // of the globals, while the resources held by the base still exist.
    ~RecordingGlobals() override { log.push_back ("~globals"); }
    Log& log;
};

// Every step of start-up and shut-down, recorded in order.
struct RecordingSteps : StartupSteps
{
    explicit RecordingSteps (Log& l) : log (l) {}

    std::unique_ptr<PasswordStore> createPasswordStore() override { log.push_back ("password store"); return nullptr; }
    // The step is logged before the object is built, so "globals" stands in the log even when a
    // font or image then turns out to be unusable.
    std::unique_ptr<Globals> createGlobals (PasswordStore*) override
    {
        log.push_back ("globals");
        return std::make_unique<RecordingGlobals> (log, resources);
    }
    std::unique_ptr<NetworkManagerBase> createNetworkManager() override
    {
        log.push_back ("network");
        return std::make_unique<RecordingNetwork> (log);
    }
    // The real loading still runs after the entry, because the settings file decides the first
    // window, the audio state and the sign-in that later steps see.
    void loadSettings (Globals& globals) override { log.push_back ("settings"); StartupSteps::loadSettings (globals); }
    // Only logged, so starting an app leaves the command registry alone. The test that needs a
    // command fills the registry itself.
    void createCommands() override { log.push_back ("commands"); }
    void registerCommands (juce::ApplicationCommandManager& m, juce::ApplicationCommandTarget& t) override
    {
        log.push_back ("register");
        StartupSteps::registerCommands (m, t);
    }
    bool initialiseXmlParser() override
    {
        log.push_back ("xml");
        // With xmlWorks false the && stops before the real initialisation, so the parser is not
        // started and there is nothing to terminate afterwards.
        return xmlWorks && StartupSteps::initialiseXmlParser();
    }
    void openAudioDevice (juce::AudioDeviceManager&, const juce::XmlElement* state) override
    {
        // The tag name tells the two cases apart: "audio" without saved state, "audio DEVICESETUP"
        // when the settings hold such an element. No device is opened.
        log.push_back (state != nullptr ? "audio " + state->getTagName() : juce::String ("audio"));
    }
    std::unique_ptr<MidiManagerBase> createMidiManager() override
    {
        log.push_back ("midi");
        return std::make_unique<RecordingMidi> (log);
    }
    std::unique_ptr<juce::MenuBarModel> createMainMenuModel (juce::ApplicationCommandManager&) override
    {
        log.push_back ("menu");
        return std::make_unique<RecordingMenu> (log);
    }
    void startLayoutThread() override { log.push_back ("layout start"); }
    // Only the page number is recorded and no window is made, so code that runs after start-up has
    // to cope with a null main window.
    void openFirstWindow (Veltrana3&, int page) override { log.push_back ("window " + juce::String (page)); }
    void postToMessageThread (std::function<void()> call) override
    {
        log.push_back ("post");
        // The call is stored and not run, so a test can check that it was posted and then choose
        // to run it or drop it.
        posted.push_back (std::move (call));
    }
    void writeBrowserEmulation (const juce::String& key, int value) override
    {
        log.push_back ("browser " + juce::String (value));
        // The key is checked here on each call because the log keeps only the value.
        EXPECT_EQ (key, "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                        "FEATURE_BROWSER_EMULATION\\Veltrana3.exe");
    }
    void showFatalAlert (const juce::String& message) override { log.push_back ("alert " + message); }
    void closeAll (DocumentManager& documents) override { log.push_back ("close all"); StartupSteps::closeAll (documents); }
    void stopLayoutThread() override { log.push_back ("layout stop"); }
    void deleteCommands() override { log.push_back ("delete commands"); }
    void waitForLayoutThread() override { log.push_back ("layout wait"); }
    void terminateXmlParser() override { log.push_back ("xml end"); StartupSteps::terminateXmlParser(); }

    Log& log;
    // Read when the globals are created, so a test that wants a damaged folder has to replace it
    // before initialise.
    juce::File resources { VELTRANA_RESOURCES_DIR };
    bool xmlWorks = true;
    std::vector<std::function<void()>> posted;
};

struct FakeMainWindow : MainWindowBase
{
    std::pair<int, int> getViewportSize() override { return { 800, 600 }; }
};

struct Alert
{
    juce::String title, message;
    std::vector<juce::String> buttons;
    int width;
    // Takes the number made by alertDialogAnswer, not a plain button index.
    std::function<void (int)> answer;
};

// The application with its alerts, main window and save chooser in the test's hands.
struct TestApp : Veltrana3
{
    explicit TestApp (std::unique_ptr<StartupSteps> steps) : Veltrana3 (std::move (steps)) {}

    void showAlert (AlertDialogRecord record, std::function<void (int)> onAnswer) override
    {
        // Returns without calling onAnswer, so whatever asked the question stays suspended until
        // the test answers.
        alerts.push_back ({ record.title, record.message, record.buttons, record.width, std::move (onAnswer) });
    }
    std::unique_ptr<MainWindowBase> createMainWindow() override { return std::make_unique<FakeMainWindow>(); }
    std::optional<juce::File> browseForFileToSave (const juce::String&, const juce::File&, const juce::String&, bool) override
    {
        ++saveChoosers;
        // An empty optional acts as a chooser that gave no file, which the quit tests use to make
        // a save fail.
        return saveTo;
    }

    // Answers the newest alert with the button of that text.
    void answer (const juce::String& button)
    {
        auto& alert = alerts.back();
        const auto it = std::find (alert.buttons.begin(), alert.buttons.end(), button);
        // The assertion returns from this function on a mismatch, so an unknown button text fails
        // the test without the callback being run on an index past the end.
        ASSERT_NE (it, alert.buttons.end()) << button;
        // The number depends on both position and button count: "Cancel" among "Don't Save",
        // "Cancel", "Save..." is passed as index 1 of 3.
        alert.answer (alertDialogAnswer (int (it - alert.buttons.begin()), int (alert.buttons.size())));
    }

    std::vector<Alert> alerts;
    std::optional<juce::File> saveTo;
    int saveChoosers = 0;
};

struct TimerView : ViewBase
{
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return "timed"; }
    // Reporting the timer as not stopped is what makes the application refuse to quit.
    bool isAssignmentTimerStopped() override { return false; }
    juce::Component component;
};

struct AppTest : ::testing::Test
{
    // Declared first so that JUCE is running before the other members exist and is torn down after
    // them, including the app that QuitTest adds as a member.
    juce::ScopedJuceInitialiser_GUI gui;
    ScopedConfigHome config;
    Log log;

    // The adjust function runs while the steps are still owned here, before the app exists, so its
    // changes are in place for the whole start-up. It is called before makeApp returns, so it may
    // capture locals by reference.
    std::unique_ptr<TestApp> makeApp (std::function<void (RecordingSteps&)> adjust = nullptr)
    {
        auto steps = std::make_unique<RecordingSteps> (log);
        if (adjust)
            adjust (*steps);
        // The raw pointer is taken before the move. The app owns the steps from then on, so
        // stepsSeen is valid only as long as that app lives.
        stepsSeen = steps.get();
        return std::make_unique<TestApp> (std::move (steps));
    }

    // Reads JUCE's own stop flag, which no test here resets, so once one quit has gone through, a
    // later check in the same test can't tell a new request from the old one.
    bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

    RecordingSteps* stepsSeen = nullptr;
};

// The sequence for a start without saved settings: audio has no state, the first window is page 2,
// and no "post" appears because automatic sign-in is off.
const Log startUp { "password store", "globals", "network", "settings", "commands", "register", "xml", "audio", "midi",
                    "menu", "layout start", "window 2", "browser 11000" };
// Entries with "~" come from the fakes' destructors, the others from steps. Documents close first,
// while every manager still exists, and the globals go after the midi, menu and network objects.
const Log shutDown { "close all", "~midi", "layout stop", "~menu", "delete commands", "~network", "~globals",
                     "layout wait", "xml end" };
} // namespace

TEST_F (AppTest, StartsAndStopsInOrder)
{
    auto app = makeApp();
    EXPECT_EQ (app->getApplicationName(), "Veltrana3");
    EXPECT_EQ (app->getApplicationVersion(), "3.0.30");
    EXPECT_TRUE (app->moreThanOneInstanceAllowed());
    // Constructing the app must not create the globals; that is left to initialise.
    EXPECT_EQ (getGlobals(), nullptr);

    app->initialise ({});
    EXPECT_EQ (log, startUp);
    EXPECT_TRUE (app->isInitialised());
    EXPECT_FALSE (app->hasFatalError());
    ASSERT_NE (getGlobals(), nullptr);
    EXPECT_NE (getNetworkManager(), nullptr);
    EXPECT_NE (getMidiManager(), nullptr);
    EXPECT_NE (getMainMenuModel(), nullptr);
    EXPECT_EQ (getApp(), app.get());

    // Cleared so that the next comparison sees only what shutdown adds.
    log.clear();
    app->shutdown();
    EXPECT_EQ (log, shutDown);
    // The global accessors must fall back to null, or later code could reach objects that are
    // already destroyed.
    EXPECT_EQ (getGlobals(), nullptr);
    EXPECT_EQ (getNetworkManager(), nullptr);
    EXPECT_EQ (getMidiManager(), nullptr);
    EXPECT_EQ (getMainMenuModel(), nullptr);
}

// Holds the job pool's one thread until the pool is told to stop.
struct PoolHoldingJob : AsyncCallbacks
{
    explicit PoolHoldingJob (juce::WaitableEvent& startedEvent) : started (startedEvent) {}
    void work() override
    {
        started.signal();
        // JUCE gives null when the caller is not on a pool thread. The loop then ends at once
        // instead of spinning for good.
        auto* poolJob = juce::ThreadPoolJob::getCurrentThreadPoolJob();
        // Each pass waits up to 20 ms on a fresh event that nobody signals, which makes it a short
        // sleep, so a request to exit is noticed within about that time.
        while (poolJob != nullptr && ! poolJob->shouldExit())
            juce::WaitableEvent().wait (20);
    }
    void completion() override {}
    juce::WaitableEvent& started;
};

TEST_F (AppTest, ShutdownWithAnUploadCopyStillQueuedLeavesTheCopy)
{
    auto app = makeApp();
    app->initialise ({});
    auto [document, view] = getDocumentManager().newDocument (true);
    ASSERT_NE (document, nullptr);

    // The Uuid gives each run a folder of its own, so a file left by an earlier run can't satisfy
    // the checks below.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("veltrana-shutdown-copy-" + juce::Uuid().toString());
    const auto queue = folder.getChildFile ("queue");
    ASSERT_TRUE (folder.getChildFile ("cache").createDirectory());
    ASSERT_TRUE (queue.createDirectory());
    document->setInstanceIdUnique ("u4");
    juce::ValueTree assignment ("AssignmentData");
    assignment.setProperty ("assignmenttype", 2, nullptr);
    // The three ids and the unique instance id form the name of the queued file: c1, s2, d3 and u4
    // become "c1_s2_d3_u4.vlt".
    document->setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, { "c1", "s2", "d3" },
                                 folder.getChildFile ("cache").getFullPathName(), queue.getFullPathName());

    // The pool is busy, so the copy's job waits behind the holding job.
    juce::WaitableEvent started;
    app->launchJob (std::make_unique<PoolHoldingJob> (started));
    // Without this wait the copy might be queued before the holding job has taken the thread, and
    // could then finish too early. The ten second limit turns a stuck pool into a failure instead
    // of a hang.
    ASSERT_TRUE (started.wait (10000));
    ASSERT_TRUE (document->saveToCacheNow().wasOk());
    // The expected bytes are built now because shutdown closes the document and its root would no
    // longer be there to read.
    juce::MemoryOutputStream expected;
    DocumentStorage::writeMagic (expected);
    DocumentStorage::writeToStorage (document->getRoot(), expected);
    const auto queued = queue.getChildFile ("c1_s2_d3_u4.vlt");
    // Shows that the copy is really still waiting; otherwise the check after shutdown would prove
    // nothing.
    EXPECT_FALSE (queued.exists());

    document->setModified (false);
    // Stopping the pool releases the holding job, and the waiting copy still has to be on disk by
    // the time shutdown returns.
    app->shutdown();
    juce::MemoryBlock written;
    EXPECT_TRUE (queued.loadFileAsData (written));
    EXPECT_EQ (written, expected.getMemoryBlock());
    // A leftover .tmp file would mean the copy was not carried through to its final name.
    EXPECT_FALSE (queue.getChildFile ("c1_s2_d3_u4.tmp").exists());
    folder.deleteRecursively();
}

TEST_F (AppTest, TheSettingsChooseTheFirstWindowAndTheSavedAudioState)
{
    struct Case
    {
        const char* startupPage;
        bool automatic;
        const char* window;
    };
    // Pages 0 and 1 are taken as given, while 7 falls back to page 2, the same page as with no
    // setting at all.
    for (const auto& c : { Case { "0", false, "window 0" }, Case { "1", true, "window 1" }, Case { "7", false, "window 2" } })
    {
        // The file is rewritten before each app is made, since the settings are read during
        // initialise.
        config.settingsFile().getParentDirectory().createDirectory();
        config.settingsFile().replaceWithText (
            juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n")
            + "<VALUE name=\"startupPage\" val=\"" + c.startupPage + "\"/>\n"
            + "<VALUE name=\"automaticSignin\" val=\"" + (c.automatic ? "1" : "0") + "\"/>\n"
            + "<VALUE name=\"audioSettings\"><DEVICESETUP deviceType=\"ALSA\"/></VALUE>\n</PROPERTIES>\n");
        log.clear();
        auto app = makeApp();
        app->initialise ({});
        EXPECT_NE (std::find (log.begin(), log.end(), "audio DEVICESETUP"), log.end()) << c.startupPage;
        EXPECT_NE (std::find (log.begin(), log.end(), c.window), log.end()) << c.startupPage;
        // Automatic sign-in is posted once, between the first window and the browser value.
        const auto post = std::find (log.begin(), log.end(), "post");
        EXPECT_EQ (post != log.end(), c.automatic) << c.startupPage;
        if (c.automatic)
        {
            // The neighbours of the entry pin its position: the sign-in may be posted only after
            // the first window has been opened.
            EXPECT_EQ (*(post - 1), c.window);
            EXPECT_EQ (*(post + 1), "browser 11000");
            // Run without a main window, it invokes nothing.
            ASSERT_EQ (stepsSeen->posted.size(), 1u);
            stepsSeen->posted.front()();
        }
        app->shutdown();
    }
}

TEST_F (AppTest, StartUpStopsAtAFatalError)
{
    struct Case
    {
        const char* name;
        // Maps a file name to its new content. In the cases below, empty content goes with a
        // missing file and other text with a file that can't be read as a font.
        std::map<juce::String, juce::String> resourceChanges;
        bool xmlWorks;
        juce::String message; // empty: the missing file's load message
        const char* failingFile;
        // The steps expected before the alert. A bad resource stops right after "globals", so the
        // network is not created, while a parser failure comes only after "xml".
        Log lastSteps;
    };
    const Case cases[] {
        { "missing text font", { { "GentiumPlus-R.ttf", "" } }, true, {}, "GentiumPlus-R.ttf", { "password store", "globals" } },
        { "a file that is no font", { { "BravuraText.otf", "not a font" } }, true, {}, "BravuraText.otf", { "password store", "globals" } },
        { "missing glyph font", { { "Bravura.glyphfont", "" } }, true, {}, "Bravura.glyphfont", { "password store", "globals" } },
        { "missing link icon", { { "videolinkicon.png", "" } }, true, {}, "videolinkicon.png", { "password store", "globals" } },
        { "parser", {}, false, "The Xerces library could not be initialized.", "",
          { "password store", "globals", "network", "settings", "commands", "register", "xml" } },
    };
    for (const auto& c : cases)
    {
        ResourceFolder resources (c.resourceChanges);
        log.clear();
        auto app = makeApp ([&] (RecordingSteps& steps)
        {
            steps.resources = resources.folder;
            steps.xmlWorks = c.xmlWorks;
        });
        app->initialise ({});
        EXPECT_TRUE (app->hasFatalError()) << c.name;
        EXPECT_FALSE (app->isInitialised()) << c.name;

        // The wording follows the extension: "videolinkicon.png" is reported as an image file,
        // "Bravura.glyphfont" as a font file.
        const auto message = c.message.isNotEmpty()
            ? c.message
            : "Could not load " + juce::String (juce::File (c.failingFile).hasFileExtension ("png") ? "image" : "font")
                  + " file \"" + resources.folder.getChildFile (c.failingFile).getFullPathName()
                  + "\".  Please make sure Veltrana3 is installed correctly and try again.";
        Log expected = c.lastSteps;
        expected.push_back ("alert " + message);
        // Comparing the whole log shows both that the alert came exactly once and that no further
        // step ran after the failure.
        EXPECT_EQ (log, expected) << c.name;
        EXPECT_EQ (getDocumentManager().getMainWindow(), nullptr) << c.name;

        // A later failure shows no second alert.
        showFatalErrorAndExit ("second");
        EXPECT_EQ (log.back(), "alert " + message) << c.name;

        // Shut-down after a partial start touches only what was started.
        log.clear();
        app->shutdown();
        // Neither the layout thread nor the parser was started in these cases, so waiting for one
        // or terminating the other would act on something that doesn't exist.
        EXPECT_EQ (std::find (log.begin(), log.end(), "layout wait"), log.end()) << c.name;
        EXPECT_EQ (std::find (log.begin(), log.end(), "xml end"), log.end()) << c.name;
    }
}

TEST_F (AppTest, ForwardsCommandsToTheRegistry)
{
    struct Recorded
    {
        int performed = 0, lastSub = -1, lastRole = -1;
        bool sawWindow = false;
    };
    // Static because the methods of a local class can't use the function's automatic variables. It
    // is reset on the next line since a static keeps its values if the test is repeated in one
    // process.
    static Recorded recorded;
    recorded = {};
    struct NewDocument : Commands::AppCommandBase
    {
        juce::String getName (int) override { return "New Document"; }
        juce::KeyPress getDefaultKeyPress() override { return juce::KeyPress ('n', juce::ModifierKeys::commandModifier, 0); }
        bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int sub) override
        {
            recorded.lastRole = role;
            recorded.lastSub = sub;
            // Refusing only role 1 lets the test see from the enabled flag that the role handed in
            // was a different one.
            return role != 1;
        }
        void perform (Veltrana3&, MainWindowBase* window, Document*, int sub) override
        {
            ++recorded.performed;
            recorded.lastSub = sub;
            recorded.sawWindow = window != nullptr;
        }
    };
    // Fills the shared registry directly, as the app is not initialised in this test and the
    // recorded createCommands step would only log.
    Commands::createCommands ({ { Commands::newDocument, [] { return std::make_unique<NewDocument>(); } } });

    auto app = makeApp();
    juce::Array<juce::CommandID> ids;
    app->getAllCommands (ids);
    // 262144 is 4 << 16, the id of newDocument with sub index 0. The other two are 1 << 16 and 2
    // << 16, and are listed although this test creates no command for them.
    EXPECT_EQ (ids, (juce::Array<juce::CommandID> { 262144, 65536, 131072 }));
    EXPECT_EQ (makeCommandId (Commands::newDocument, 0), 262144);
    // The command number sits above the low 16 bits and the sub index in them: 72 << 16 is
    // 4718592, and with 590 the id is 4719182.
    EXPECT_EQ (makeCommandId (Commands::helpHowTo, 590), (72 << 16) | 590);
    EXPECT_EQ (getCommandIdOf (makeCommandId (Commands::helpHowTo, 590)), 72);
    EXPECT_EQ (getSubIndexOf (makeCommandId (Commands::helpHowTo, 590)), 590);
    // A sub index has room for 16 bits only: 0x12345 needs 17, so it comes back as 0x2345.
    EXPECT_EQ (getSubIndexOf (makeCommandId (Commands::showWelcome, 0x12345)), 0x2345);

    juce::ApplicationCommandInfo info (makeCommandId (Commands::newDocument, 0));
    app->getCommandInfo (info.commandID, info);
    EXPECT_EQ (info.shortName, "New Document");
    EXPECT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_TRUE ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
    EXPECT_EQ (recorded.lastRole, 0); // nobody signed in: the empty user data

    // A command without an entry leaves the info as it was.
    juce::ApplicationCommandInfo none (makeCommandId (Commands::showAbout, 0));
    none.shortName = "unchanged";
    app->getCommandInfo (none.commandID, none);
    EXPECT_EQ (none.shortName, "unchanged");

    EXPECT_TRUE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (makeCommandId (Commands::newDocument, 7))));
    EXPECT_EQ (recorded.performed, 1);
    EXPECT_EQ (recorded.lastSub, 7);
    // No main window exists here, so a command has to accept a null window pointer.
    EXPECT_FALSE (recorded.sawWindow);
    // False tells JUCE that this target did not handle the command.
    EXPECT_FALSE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (makeCommandId (Commands::showAbout, 0))));

    // The registry outlives the app and the recorded deleteCommands step only logs, so the test
    // has to empty it itself or its local command would stay behind for later tests.
    Commands::deleteCommands();
    EXPECT_EQ (Commands::getCommand (Commands::newDocument), nullptr);
    EXPECT_GE (Commands::getNumEntries(), 1u);
}

namespace
{
struct QuitTest : AppTest
{
    // Base members are constructed first, so JUCE, the config home and the log are ready when
    // makeApp runs, and they are still there when the app is destroyed.
    std::unique_ptr<TestApp> app = makeApp();
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();
    // Not owned: the document manager holds the documents, and a pointer is dead once its document
    // has been closed.
    std::vector<Document*> documents;

    void SetUp() override
    {
        folder.createDirectory();
        app->initialise ({});
        ASSERT_TRUE (app->isInitialised());
    }
    void TearDown() override
    {
        app->shutdown();
        folder.deleteRecursively();
    }

    void openModified (std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            auto [document, view] = getDocumentManager().newDocument (false);
            // The file is only assigned, not written. Its name is what the save prompt quotes, and
            // the prompts follow the order of opening.
            document->setFile (folder.getChildFile (name));
            document->setModified (true);
            documents.push_back (document);
        }
    }

    std::vector<juce::String> promptMessages() const
    {
        std::vector<juce::String> messages;
        for (const auto& alert : app->alerts)
            messages.push_back (alert.message);
        return messages;
    }
};
} // namespace

TEST_F (QuitTest, EachModifiedDocumentIsOfferedForSaving)
{
    struct Case
    {
        const char* name;
        std::vector<juce::String> answers;
        bool saveSucceeds;
        size_t prompts;
        bool quits;
    };
    const Case cases[] {
        // The quit request stops the message loop for good: the quitting case comes last.
        { "cancel on the second", { "Don't Save", "Cancel" }, true, 2, false },
        { "a failed save stops", { "Don't Save", "Save..." }, false, 2, false },
        { "don't save all", { "Don't Save", "Don't Save", "Don't Save" }, true, 3, true },
    };
    for (const auto& c : cases)
    {
        // A case that did not quit leaves its three documents open, so they are closed before the
        // next one starts, and the stored pointers are dropped with them.
        getDocumentManager().closeAll();
        documents.clear();
        app->alerts.clear();
        openModified ({ "a.vlt", "b.vlt", "c.vlt" });
        app->saveTo = c.saveSucceeds ? std::optional<juce::File> (folder.getChildFile (juce::String (c.name) + ".vlt"))
                                     : std::nullopt;

        app->systemRequestedQuit();
        // Each answer brings up the next prompt or ends the quit. In the first case "Don't Save"
        // moves from a.vlt to b.vlt and "Cancel" stops there, giving two prompts and no quit.
        for (const auto& answer : c.answers)
        {
            ASSERT_TRUE (app->isSavePromptOpen()) << c.name;
            app->answer (answer);
        }
        EXPECT_FALSE (app->isSavePromptOpen()) << c.name;
        ASSERT_EQ (app->alerts.size(), c.prompts) << c.name;
        const char* names[] { "a.vlt", "b.vlt", "c.vlt" };
        for (size_t i = 0; i < c.prompts; ++i)
        {
            EXPECT_EQ (app->alerts[i].title, "Quit Veltrana");
            EXPECT_EQ (app->alerts[i].message, "Save changes made to \"" + juce::String (names[i]) + "\"?");
            EXPECT_EQ (app->alerts[i].buttons, (std::vector<juce::String> { "Don't Save", "Cancel", "Save..." }));
        }
        EXPECT_EQ (quitRequested(), c.quits) << c.name;
        if (! c.quits)
        {
            // All three must still be open: "Don't Save" on a.vlt may not close it while the quit
            // can still be called off.
            EXPECT_EQ (getDocumentManager().getNumDocuments(), 3) << c.name;
        }
    }
}

TEST_F (QuitTest, SavedDocumentsQuit)
{
    openModified ({ "a.vlt", "b.vlt" });
    app->saveTo = folder.getChildFile ("saved.vlt");
    app->systemRequestedQuit();
    app->answer ("Save...");
    // The chooser is used even though the document already has a file assigned.
    EXPECT_EQ (app->saveChoosers, 1);
    EXPECT_TRUE (folder.getChildFile ("saved.vlt").existsAsFile());
    EXPECT_FALSE (documents[0]->isModified());
    ASSERT_EQ (app->alerts.size(), 2u);
    // One saved document is not enough; the quit has to wait for the answer about b.vlt.
    EXPECT_FALSE (quitRequested());
    app->answer ("Save...");
    EXPECT_TRUE (quitRequested());
}

TEST_F (QuitTest, QuittingWithNothingModifiedAsksNothing)
{
    // A new document counts as unmodified, so an open document alone raises no prompt.
    getDocumentManager().newDocument (false);
    app->systemRequestedQuit();
    EXPECT_TRUE (app->alerts.empty());
    EXPECT_TRUE (quitRequested());
}

TEST_F (QuitTest, ARequestDuringAPromptIsIgnored)
{
    openModified ({ "a.vlt", "b.vlt" });
    app->systemRequestedQuit();
    ASSERT_EQ (app->alerts.size(), 1u);
    // Both ways of asking to quit are tried while the prompt for a.vlt is open. A second round
    // started here would put up another alert for the same document.
    app->systemRequestedQuit();
    app->closeMainWindow();
    EXPECT_EQ (app->alerts.size(), 1u);
    EXPECT_EQ (app->saveChoosers, 0);
    EXPECT_TRUE (app->isSavePromptOpen());

    app->answer ("Cancel");
    EXPECT_FALSE (quitRequested());
    EXPECT_EQ (getDocumentManager().getNumDocuments(), 2);
}

TEST_F (QuitTest, ADocumentClosedDuringAPromptIsSkipped)
{
    openModified ({ "a.vlt", "b.vlt", "c.vlt" });
    app->systemRequestedQuit();
    // The prompt for a.vlt is open and b.vlt is still to come, so the running quit must notice
    // that the document is gone before it asks about it or touches it.
    getDocumentManager().closeDocument (*documents[1]);
    app->answer ("Don't Save");
    ASSERT_EQ (app->alerts.size(), 2u);
    EXPECT_EQ (app->alerts[1].message, "Save changes made to \"c.vlt\"?");

    // Closed while its own prompt is open: "Save..." saves nothing and goes on.
    getDocumentManager().closeDocument (*documents[2]);
    app->answer ("Save...");
    EXPECT_EQ (app->saveChoosers, 0);
    EXPECT_TRUE (quitRequested());
}

TEST_F (QuitTest, ARunningAssignmentTimerRefusesTheQuit)
{
    openModified ({ "a.vlt" });
    getDocumentManager().addView (std::make_unique<TimerView>(), false);
    // Goes through TestApp::createMainWindow, so the window behind the timer view is the fake one.
    getDocumentManager().getOrCreateMainWindow();
    app->systemRequestedQuit();
    // The refusal is the only alert although a.vlt is modified, so the timer is checked before any
    // document is offered for saving.
    ASSERT_EQ (app->alerts.size(), 1u);
    EXPECT_EQ (app->alerts[0].title, "Quit Application");
    EXPECT_EQ (app->alerts[0].message, "Sorry, you cannot quit the app while an assignment timer is running.");
    EXPECT_EQ (app->alerts[0].buttons, (std::vector<juce::String> { "Ok" }));
    EXPECT_EQ (app->alerts[0].width, 500);
    EXPECT_FALSE (app->isSavePromptOpen());
    EXPECT_FALSE (quitRequested());
}

// Automatic sign-in presses the dialog's Sign In only once the secret store has answered with
// the password, however long the store takes.
TEST_F (AppTest, AutomaticSignInWaitsForTheSecretStoresPassword)
{
    ASSERT_TRUE (config.settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (config.settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                                        "  <VALUE name=\"email\" val=\"sam@school.test\"/>\n"
                                                        "  <VALUE name=\"automaticSignin\" val=\"1\"/>\n</PROPERTIES>\n"));
    struct SlowStoreSteps : RecordingSteps
    {
        using RecordingSteps::RecordingSteps;
        // Writes no log entry, as this test looks at the posted calls and the password, not at the
        // order of steps.
        std::unique_ptr<PasswordStore> createPasswordStore() override
        {
            auto made = std::make_unique<FakePasswordStore>();
            made->passwords["sam@school.test"] = "secret";
            // Look-ups stay unanswered until answerHeldLookUps is called, which stands in for a
            // slow store.
            made->held = true;
            // Kept as a raw pointer because ownership leaves with the return value; it is set only
            // once initialise has run this step.
            store = made.get();
            return made;
        }
        std::unique_ptr<Globals> createGlobals (PasswordStore* passwords) override
        {
            // Passes the store on, unlike the recording version, so the globals really ask it for
            // the password.
            return std::make_unique<Globals> (resources, passwords, getSettingsFile());
        }
        FakePasswordStore* store = nullptr;
    };
    auto steps = std::make_unique<SlowStoreSteps> (log);
    auto* slow = steps.get();
    TestApp app (std::move (steps));
    app.initialise ({});
    ASSERT_TRUE (app.isInitialised());
    ASSERT_NE (slow->store, nullptr);
    EXPECT_TRUE (slow->posted.empty()) << "the sign-in was posted before the store answered";
    EXPECT_EQ (getGlobals()->getSignInPassword(), "");

    // The checks that follow need no waiting, because the held answers are delivered within this
    // call.
    slow->store->answerHeldLookUps();
    ASSERT_EQ (slow->posted.size(), 1u);
    EXPECT_EQ (getGlobals()->getSignInPassword(), "secret");
    // The sign-in is dropped without being run; that it was posted after the answer is all the
    // test needs to know.
    slow->posted.clear();
    app.shutdown();
}
