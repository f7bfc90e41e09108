#pragma once

#include "app/AppServices.h"
#include "app/Globals.h"
#include "app/PasswordStore.h"
#include "app/ui/IconCache.h"
#include "document/DocumentManager.h"
#include "document/Vl2NotationFlow.h"
#include "primitives/FatalError.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

class Veltrana3;

// The steps that start and stop the application, each one call, so that a test can record
// their order or replace one. The defaults are the application's own.
class StartupSteps
{
public:
    virtual ~StartupSteps() = default;

    virtual std::unique_ptr<PasswordStore> createPasswordStore();
    virtual std::unique_ptr<Globals> createGlobals (PasswordStore* passwords);
    virtual std::unique_ptr<NetworkManagerBase> createNetworkManager();
    virtual void loadSettings (Globals& globals);
    virtual void createCommands();
    virtual void registerCommands (juce::ApplicationCommandManager& manager, juce::ApplicationCommandTarget& target);
    // Initialises the XML parser (Xerces-C, locale "en_US"); false when it fails.
    virtual bool initialiseXmlParser();
    virtual void openAudioDevice (juce::AudioDeviceManager& manager, const juce::XmlElement* savedState);
    virtual std::unique_ptr<MidiManagerBase> createMidiManager();
    virtual std::unique_ptr<juce::MenuBarModel> createMainMenuModel (juce::ApplicationCommandManager& manager);
    virtual void startLayoutThread();
    // Opens the main window with the start-up page and paints its first picture at once.
    virtual void openFirstWindow (Veltrana3& app, int startupPage);
    virtual void postToMessageThread (std::function<void()> call);
    // Makes an embedded browser run in a given mode where the platform needs it; there is
    // nothing to emulate on Linux.
    virtual void writeBrowserEmulation (const juce::String& keyPath, int value);
    // Shows the fatal-error alert; dismissing it ends the process with code 1.
    virtual void showFatalAlert (const juce::String& message);

    virtual void closeAll (DocumentManager& documents);
    virtual void stopLayoutThread();
    virtual void deleteCommands();
    virtual void waitForLayoutThread();
    virtual void terminateXmlParser();
};

// The one application object: owns the process-wide services, starts and stops them in
// order, enforces the quit rules and is the command target of last resort.
class Veltrana3 : public juce::JUCEApplication, public DocumentShell, public JobLauncher
{
public:
    explicit Veltrana3 (std::unique_ptr<StartupSteps> steps = std::make_unique<StartupSteps>());
    ~Veltrana3() override;

    static constexpr const char* applicationName = "Veltrana3";
    static constexpr const char* applicationVersion = "3.0.30";
    static constexpr const char* browserEmulationKey =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION\\Veltrana3.exe";
    static constexpr int browserEmulationValue = 11000;
    // How long the automatic sign-in waits for the desktop's secret store to answer.
    static constexpr int passwordLookUpTimeoutMs = 10000;

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return applicationVersion; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // The save-prompt chain over the documents from the index on; quits after the last.
    void confirmCloseDocuments (std::vector<Document*> documents, size_t index);
    // The same chain under another title ("Don't Save", "Cancel", "Save..." for each document
    // still open): after the last answer it calls then; "Cancel" or a save that fails or is
    // cancelled ends the chain without calling it.
    void askToSaveEach (std::vector<Document*> documents, size_t index, const juce::String& title,
                        std::function<void()> then);
    // Sign-out: every open document of the user who leaves is closed, after the question for
    // each modified one that is not an assignment (an assignment's work in progress goes to
    // the cache as before); "Cancel" keeps the user signed in with everything open.
    void signOutClosingDocuments();
    // The main window's close button: the save prompts, then quit.
    void closeMainWindow();
    // Once the last view has closed and the window stays: the page the preferences name for
    // the start (the welcome page, a new document, or none), as at start. Nothing while a
    // view is open or the application quits.
    void showStartupPageWhenNothingIsShown();

    bool isSavePromptOpen() const noexcept { return savePromptOpen; }
    // True once a fatal error was reported; start-up stops at the failing step.
    bool hasFatalError() const noexcept { return fatalError; }
    bool isInitialised() const noexcept { return initialised; }
    int getUserRole() const;
    juce::ValueTree getUserData() const;

    // DocumentShell.
    std::unique_ptr<ViewBase> makeDocumentView (Document& document) override;
    std::optional<juce::File> browseForFileToOpen (const juce::String& title, const juce::File& start,
                                                   const juce::String& pattern) override;
    std::optional<juce::File> browseForFileToSave (const juce::String& title, const juce::File& start,
                                                   const juce::String& pattern, bool warnAboutOverwriting) override;
    void showAlert (AlertDialogRecord record, std::function<void (int)> onAnswer) override;
    void addRecentFile (const juce::File& file) override;
    void updateTopBar (TopBarChange change) override;
    std::unique_ptr<MainWindowBase> createMainWindow() override;
    void giveKeyboardFocus (ViewBase& view) override;
    void setSavePromptOpen (bool open) override { savePromptOpen = open; }
    void showAnnotationTip (const AnnotationTip& tip) override;
    void hideAnnotationTip() override;

    // JobLauncher: the one-thread job pool, completions on the message thread.
    void launchJob (std::unique_ptr<AsyncCallbacks> job) override;

private:
    friend juce::ApplicationCommandManager& getCommandManager();
    friend juce::AudioDeviceManager& getAudioDeviceManager();
    friend DocumentManager& getDocumentManager();
    friend IconCache& getIconCache();
// The application's one-thread job pool (cloud jobs and the document cache jobs).
juce::ThreadPool& getNetworkThreadPool();
    friend Globals* getGlobals();
    friend NetworkManagerBase* getNetworkManager();
    friend MidiManagerBase* getMidiManager();
    friend juce::MenuBarModel* getMainMenuModel();
    friend juce::ThreadPool& getNetworkThreadPool();

    // Scores are made with the engraving resources of Globals once it exists.
    class NotationMaker : public NotationFactory
    {
    public:
        DocumentNotation::Ptr createNotation (Veltrana2DocumentProxy& proxy) override;
        std::unique_ptr<Vl2NotationFactory> factory;
    };

    void startUp();
    // Moves the floating panels and the video player's window out of the band where the
    // quit and close prompts slide in.
    void makeRoomForPrompts();
    bool isOpen (const Document* document) const;

    std::unique_ptr<StartupSteps> steps;
    juce::ValueTree emptyUserData { "UserData" };
    NotationMaker notations;
    std::unique_ptr<PasswordStore> passwordStore;

    bool savePromptOpen = false;
    juce::ApplicationCommandManager commandManager;
    juce::AudioDeviceManager audioDeviceManager;
    juce::UndoManager undoManager { 30000, 30 };
    juce::TooltipWindow tooltipWindow { nullptr, 1000 };
    juce::ThreadPool threadPool { 1 };
    juce::CriticalSection lock;
    DocumentManager documentManager;
    IconCache iconCache;
    std::unique_ptr<Globals> globals;
    std::unique_ptr<NetworkManagerBase> networkManager;
    std::unique_ptr<juce::MenuBarModel> mainMenuModel;
    std::unique_ptr<MidiManagerBase> midiManager;

    bool fatalError = false;
    bool initialised = false;
    bool xmlParserReady = false;
    bool layoutThreadStarted = false;
    // The application's fatal-error handler is installed from initialise to shutdown (or
    // destruction) and the former one put back then.
    FatalErrorHandler previousFatalHandler;
    bool fatalHandlerInstalled = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Veltrana3)
    JUCE_DECLARE_NON_COPYABLE (Veltrana3)
};

// The shared services, reached from every part of the program; they assume the application
// object exists.
Veltrana3* getApp();
DocumentManager& getDocumentManager();
Globals* getGlobals();
NetworkManagerBase* getNetworkManager();
juce::MenuBarModel* getMainMenuModel();
MidiManagerBase* getMidiManager();
juce::ApplicationCommandManager& getCommandManager();
juce::AudioDeviceManager& getAudioDeviceManager();
IconCache& getIconCache();

// The fatal-error alert's completion: ends the process at once with exit code 1, without
// shutting down and without waiting for any thread.
class CatastrophicErrorCallback : public juce::ModalComponentManager::Callback
{
public:
    void modalStateFinished (int returnValue) override;
};

// Repeats the quit request 500 ms after modal components were dismissed.
class AsyncQuitRetrier : private juce::Timer
{
public:
    AsyncQuitRetrier();

private:
    void timerCallback() override;
};
