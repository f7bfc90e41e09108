/*
 * Runs the application's life: start-up, quitting, signing out and shutdown, and the services the
 * document manager asks of its host. Start-up goes through an injected StartupSteps object, whose
 * order matters because later steps use what earlier ones made, and a fatal failure sets a flag
 * that ends the sequence. Quitting, closing the main window and signing out share one chain of
 * save prompts, which runs its final action only if no prompt is cancelled and no save fails.
 * Shutdown releases users before the things they point at, guided by flags that record how far
 * start-up came. The free functions at the end reach the parts through the running application
 * object.
 */
#include "app/Veltrana3.h"

#include "app/MainMenuModel.h"

#include "app/Commands.h"
#include "app/GradingCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/NetworkJob.h"
#include "app/Pages.h"
#include "document/ElementTrees.h"
#include "document/SaveToCache.h"
#include "layout/LayoutThread.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

// Shown until the document view is joined: the document's name on an empty page.
class BlankDocumentView : public ViewBase
{
public:
    explicit BlankDocumentView (Document& d) : document (&d) {}
    Document* getDocument() override { return document; }
    juce::Component* getComponent() override { return &component; }
    juce::String getViewName() override { return document != nullptr ? document->getFile().getFileName() : juce::String(); }
    void setDocument (Document* d) override { document = d; }

private:
    // Not owned. It may become null through setDocument, which is why getViewName tests it before
    // asking for the file.
    Document* document;
    juce::Component component;
};
} // namespace

// The one set of factories, built on the first call, so it can be filled before an application
// object exists. Each use below tests its factory first, because an unset one is allowed.
ApplicationFactories& getApplicationFactories()
{
    static ApplicationFactories factories;
    return factories;
}

//==============================================================================
std::unique_ptr<PasswordStore> StartupSteps::createPasswordStore() { return createDesktopPasswordStore(); }

// The password store is lent, not handed over: the caller keeps it alive longer than the Globals
// object.
std::unique_ptr<Globals> StartupSteps::createGlobals (PasswordStore* passwords)
{
    return std::make_unique<Globals> (getResourcesFolder(), passwords);
}

std::unique_ptr<NetworkManagerBase> StartupSteps::createNetworkManager()
{
    // Without a factory the result is null and the program runs without a network manager;
    // getUserData then falls back to the empty user data.
    auto& make = getApplicationFactories().makeNetworkManager;
    return make ? make() : nullptr;
}

void StartupSteps::loadSettings (Globals& globals) { globals.loadSettings(); }

void StartupSteps::createCommands() { Commands::createCommands(); }

// Registration calls back into the target's getAllCommands and getCommandInfo. The command objects
// must exist by then, since getCommandInfo leaves a record unfilled when it finds no command.
void StartupSteps::registerCommands (juce::ApplicationCommandManager& manager, juce::ApplicationCommandTarget& target)
{
    manager.registerAllCommandsForTarget (&target);
}

// Returns true only when Xerces is ready. The caller keeps that result, because a successful
// Initialize has to be matched by one Terminate.
bool StartupSteps::initialiseXmlParser()
{
    try
    {
        xercesc::XMLPlatformUtils::Initialize ("en_US");
        return true;
    }
    catch (const xercesc::XMLException& error)
    {
        // The parser's own text is not shown; the alert names the failure.
        char* text = xercesc::XMLString::transcode (error.getMessage());
        // The transcoded text is a buffer owned by the caller and has to go back through the
        // Xerces release function, not through delete.
        xercesc::XMLString::release (&text);
        return false;
    }
}

// Asks for no input and two output channels. A null savedState, as when no audio settings are
// stored, lets the framework choose the default device.
void StartupSteps::openAudioDevice (juce::AudioDeviceManager& manager, const juce::XmlElement* savedState)
{
    // The error text is not shown: the framework falls back to the default device.
    (void) manager.initialise (0, 2, savedState, true, {}, nullptr);
}

std::unique_ptr<MidiManagerBase> StartupSteps::createMidiManager()
{
    auto& make = getApplicationFactories().makeMidiManager;
    return make ? make() : nullptr;
}

std::unique_ptr<juce::MenuBarModel> StartupSteps::createMainMenuModel (juce::ApplicationCommandManager& manager)
{
    // Unlike the network and MIDI managers, the menu model is not left out when no factory is set:
    // the built-in one takes its place.
    auto& make = getApplicationFactories().makeMainMenuModel;
    return make ? make (manager) : std::make_unique<MainMenuModel> (manager);
}

void StartupSteps::startLayoutThread() { getLayoutThread().startThread(); }

// Page 1 opens a new document and page 2 the welcome page; other values open the bare main window.
// Page 1 without a document view factory also ends at the bare window: the first test fails, 1 is
// not 2, so the last branch runs.
void StartupSteps::openFirstWindow (Veltrana3& app, int startupPage)
{
    (void) app;
    auto& documents = getDocumentManager();
    auto& factories = getApplicationFactories();
    if (startupPage == 1 && factories.makeDocumentView)
        documents.newDocument (true);
    else if (startupPage == 2)
        documents.addView (factories.makeWelcomeView ? factories.makeWelcomeView() : std::make_unique<WelcomeComponent>(), true);
    else
        documents.getOrCreateMainWindow();
    // The window and its first page are complete: their first picture goes on the display at
    // once, rather than at the framework's next repaint tick (up to a display frame later).
    // Under a window manager that has not yet put the window up, the framework paints it
    // again when it is shown.
    if (auto* window = dynamic_cast<juce::Component*> (documents.getMainWindow()))
        if (auto* peer = window->getPeer(); peer != nullptr && window->isShowing())
            peer->performAnyPendingRepaintsNow();
}

// The call runs later from the message loop, never inside this function, so whatever it captures
// must still be valid or be checked by then.
void StartupSteps::postToMessageThread (std::function<void()> call) { juce::MessageManager::callAsync (std::move (call)); }

void StartupSteps::writeBrowserEmulation (const juce::String&, int) {}

// Returns at once, while the alert is still on screen. The process ends when the alert is
// dismissed, through the callback, which the framework owns and deletes. Code after a fatal
// failure therefore goes on running and has to stop by itself.
void StartupSteps::showFatalAlert (const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", message, {}, nullptr,
                                            new CatastrophicErrorCallback());
}

void StartupSteps::closeAll (DocumentManager& documents) { documents.closeAll(); }

void StartupSteps::stopLayoutThread() { getLayoutThread().stop(); }

void StartupSteps::deleteCommands() { Commands::deleteCommands(); }

// The -1 means no time limit: shutdown continues only after the layout thread has ended.
void StartupSteps::waitForLayoutThread() { getLayoutThread().waitForThreadToExit (-1); }

void StartupSteps::terminateXmlParser() { xercesc::XMLPlatformUtils::Terminate(); }

//==============================================================================
void CatastrophicErrorCallback::modalStateFinished (int)
{
    // _Exit runs no destructors or exit handlers and need not flush streams, so buffered output is
    // written first.
    std::fflush (nullptr);
    std::_Exit (1);
}

// Waits half a second so that the dismissed modal components can finish before quitting is tried
// again.
AsyncQuitRetrier::AsyncQuitRetrier() { startTimer (500); }

void AsyncQuitRetrier::timerCallback()
{
    stopTimer();
    // The object owns itself and ends here, so nothing after this line may touch a member. If
    // modal components are still open, the new quit request creates a fresh retrier.
    delete this;
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
DocumentNotation::Ptr Veltrana3::NotationMaker::createNotation (Veltrana2DocumentProxy& proxy)
{
    // The factory exists only between its creation in startUp and its release in shutdown; outside
    // that span the result is null.
    return factory != nullptr ? factory->createNotation (proxy) : nullptr;
}

// The document manager receives the address of notations while its factory is still unset. startUp
// fills the factory in later, and the manager needs no second call for it.
Veltrana3::Veltrana3 (std::unique_ptr<StartupSteps> startupSteps)
    : steps (std::move (startupSteps)),
      documentManager (*this, DocumentServices { this, nullptr, &notations, emptyUserData, nullptr })
{
}

Veltrana3::~Veltrana3()
{
    // Needed only when shutdown has not already restored the handler. The installed one captures
    // this and must not outlive the object.
    if (fatalHandlerInstalled)
        setFatalErrorHandler (std::move (previousFatalHandler));
    // Turns the weak references held by waiting callbacks to null before the members are
    // destroyed.
    masterReference.clear();
}

void Veltrana3::initialise (const juce::String&)
{
    // Without a display there is nowhere to put a window (and the framework's window code
    // assumes a screen): say so and end at once, before anything is made or written. The
    // process ends here rather than through the message loop and shutdown, whose timers and
    // window code also assume a screen.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fputs ("Veltrana cannot start: no display is available. Set DISPLAY to a running X server.\n", stderr);
        std::fflush (stderr);
        std::_Exit (1);
    }
    // Every fatal start-up failure comes here: one alert, and start-up stops at that step.
    previousFatalHandler = setFatalErrorHandler ([this] (const juce::String& message)
    {
        // The alert does not block, so this flag is what makes startUp stop at its next check.
        fatalError = true;
        steps->showFatalAlert (message);
    });
    fatalHandlerInstalled = true;
    startUp();
}

void Veltrana3::startUp()
{
    passwordStore = steps->createPasswordStore();
    globals = steps->createGlobals (passwordStore.get());
    // Everything below needs usable globals. Returning here leaves initialised and the two step
    // flags false, so shutdown skips the matching clean-up.
    if (fatalError || globals == nullptr || ! globals->isUsable())
        return;
    notations.factory = std::make_unique<Vl2NotationFactory> (globals->fontSet);

    networkManager = steps->createNetworkManager();
    // The cast gives null when the network manager is not also a CloudData; its user data is
    // passed on all the same.
    if (networkManager != nullptr)
        documentManager.setCloudClient (dynamic_cast<CloudData*> (networkManager.get()), networkManager->getUserData());
    steps->loadSettings (*globals);
    steps->createCommands();
    steps->registerCommands (commandManager, *this);

    xmlParserReady = steps->initialiseXmlParser();
    if (! xmlParserReady)
        showFatalErrorAndExit ("The Xerces library could not be initialized.");
    // Catches a fatal failure reported by any step since the first check, before the audio device,
    // the layout thread or a window is started.
    if (fatalError)
        return;

    {
        // The stored state may be missing, which leaves a null pointer. The block frees the parsed
        // XML as soon as the device has been opened.
        std::unique_ptr<juce::XmlElement> audioState (globals->getPropertiesFile().getXmlValue (settingsKeys::fileAudioSettings));
        steps->openAudioDevice (audioDeviceManager, audioState.get());
    }
    midiManager = steps->createMidiManager();
    mainMenuModel = steps->createMainMenuModel (commandManager);
    steps->startLayoutThread();
    layoutThreadStarted = true;
    steps->openFirstWindow (*this, globals->getStartupPage());

    if (globals->getAutomaticSignIn())
    {
        // The dialog signs in with the stored password: the secret store answers first.
        globals->whenPasswordLookedUp ([this, weak = juce::WeakReference<Veltrana3> (this)]
        {
            // The look-up can answer after the application object has gone, so the weak reference
            // is tested before steps is reached through this.
            if (weak == nullptr)
                return;
            steps->postToMessageThread ([weak]
            {
                // Tested again because the object or its main window may have gone between posting
                // the call and running it. Signing in shows a dialog and needs that window.
                if (weak == nullptr || weak->documentManager.getMainWindow() == nullptr)
                    return;
                juce::ApplicationCommandTarget::InvocationInfo info (makeCommandId (Commands::signInAutomatically, 0));
                // The false asks for a direct call: the command has run by the time invoke
                // returns.
                weak->commandManager.invoke (info, false);
            });
        }, passwordLookUpTimeoutMs);
    }
    steps->writeBrowserEmulation (browserEmulationKey, browserEmulationValue);
    // Set last, so showStartupPageWhenNothingIsShown cannot open a second first page while
    // start-up is still at work.
    initialised = true;
}

// Also works after a startUp that stopped early: the flags say whether the layout thread and the
// XML parser were started, and the pointers may already be null. The order below keeps each object
// alive until its users have gone.
void Veltrana3::shutdown()
{
    steps->closeAll (documentManager);
    midiManager = nullptr;
    if (layoutThreadStarted)
        steps->stopLayoutThread();
    mainMenuModel = nullptr;
    steps->deleteCommands();
    // Copies of documents waiting in the pool are written before it drops its queued jobs.
    SaveToCache::finishPendingWrites();
    // The pool stops before the cloud client goes: no work runs against a deleted client.
    threadPool.removeAllJobs (true, 30000);
    // The document manager holds a bare pointer to the cloud client, so it is detached before the
    // network manager is deleted.
    documentManager.setCloudClient (nullptr, emptyUserData);
    networkManager = nullptr;
    // Built from the font set in globals, so it goes before globals does.
    notations.factory = nullptr;
    // The grade report pages shown in this run go with it.
    if (globals != nullptr)
        Commands::removeGradeReportPages();
    // Globals was given a bare pointer to the password store and therefore goes first.
    globals = nullptr;
    passwordStore = nullptr;
    if (layoutThreadStarted)
        steps->waitForLayoutThread();
    layoutThreadStarted = false;
    if (xmlParserReady)
        steps->terminateXmlParser();
    xmlParserReady = false;
    initialised = false;
    if (fatalHandlerInstalled)
        setFatalErrorHandler (std::move (previousFatalHandler));
    // The saved handler has been moved from; clearing the flag keeps the destructor from
    // installing it a second time.
    fatalHandlerInstalled = false;
}

//==============================================================================
void Veltrana3::systemRequestedQuit()
{
    // A save prompt on screen answers for itself; dismissing it would pick "Save...".
    if (savePromptOpen)
        return;

    // A refusal ends the request here, before any dialog is dismissed or any save question asked.
    if (documentManager.getMainWindow() != nullptr && ! documentManager.allViewsAllowQuit())
    {
        // Asked again while the refusal is on screen, the one alert answers.
        auto* window = dynamic_cast<MainWindow*> (documentManager.getMainWindow());
        if (window != nullptr && window->isShowingTimerRefusal())
            return;
        AlertDialogRecord record (MainWindow::quitRefusalTitle, MainWindow::quitRefusalMessage, "Ok");
        record.width = 500;
        showAlert (std::move (record), nullptr);
        return;
    }
    makeRoomForPrompts();

    // True when something modal was open. Dismissal is completed later by the message loop, so the
    // request is repeated by a timer instead of carrying on with dialogs half closed.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        new AsyncQuitRetrier();
        return;
    }

    auto modified = documentManager.getModifiedDocuments();
    if (modified.empty())
    {
        quit();
        return;
    }
    documentManager.getOrCreateMainWindow();
    confirmCloseDocuments (std::move (modified), 0);
}

void Veltrana3::makeRoomForPrompts()
{
    if (auto* window = dynamic_cast<MainWindow*> (documentManager.getMainWindow()))
        window->ensureDialogFits (0, 200);
}

// Closing the main window quits the program. With no modified documents the list is empty and the
// chain goes straight to quit(); otherwise "Cancel" or a failed save leaves the window open.
void Veltrana3::closeMainWindow()
{
    if (savePromptOpen)
        return;
    makeRoomForPrompts();
    auto modified = documentManager.getModifiedDocuments();
    confirmCloseDocuments (std::move (modified), 0);
}

// Compares addresses and never reads through the pointer, so it can be asked about a document that
// has already been deleted.
bool Veltrana3::isOpen (const Document* document) const
{
    const auto open = documentManager.getDocuments();
    return std::find (open.begin(), open.end(), document) != open.end();
}

// Does nothing during start-up, after shutdown, while any view is open, or once the message loop
// has been told to stop; a window opened then would appear in the middle of quitting.
void Veltrana3::showStartupPageWhenNothingIsShown()
{
    if (! initialised || globals == nullptr || ! documentManager.getViews().empty()
        || juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return;
    steps->openFirstWindow (*this, globals->getStartupPage());
}

void Veltrana3::confirmCloseDocuments (std::vector<Document*> documents, size_t index)
{
    askToSaveEach (std::move (documents), index, "Quit Veltrana", [this] { quit(); });
}

// Asks about one document at a time, and each answer calls this again with the next index. With A,
// B and C, if B is closed while A's prompt waits, the call with index 1 skips to 2 and asks about
// C; after C the index is 3, the list is used up and then() runs. An empty list runs then() at
// once. "Cancel" or a failed save ends the chain without then().
void Veltrana3::askToSaveEach (std::vector<Document*> documents, size_t index, const juce::String& title,
                               std::function<void()> then)
{
    if (savePromptOpen)
        return;

    // A document closed while an earlier prompt waited is no longer asked about.
    while (index < documents.size() && ! isOpen (documents[index]))
        ++index;
    if (index >= documents.size())
    {
        if (then != nullptr)
            then();
        return;
    }

    Document* document = documents[index];
    AlertDialogRecord record (title, "Save changes made to \"" + document->getFile().getFileName() + "\"?",
                              "Don't Save", "Cancel", "Save...");
    // Holds off further quit, close and sign-out requests until the answer arrives, so two chains
    // never run together.
    savePromptOpen = true;
    showAlert (std::move (record),
               [weak = juce::WeakReference<Veltrana3> (this), documents, index, document, title, then] (int answer)
    {
        if (weak == nullptr)
            return;
        // Cleared before the chain goes on, or the next call would be turned away by its own
        // guard.
        weak->savePromptOpen = false;
        if (answer == 1)
            return; // "Cancel": everything stays open
        // 2 is "Don't Save"; any answer other than 1 or 2, including the 0 of a dismissed dialog,
        // saves. The document may have been closed while the prompt waited, so isOpen is asked
        // before the pointer is used, and a closed one simply counts as done.
        if (answer != 2 && weak->isOpen (document) && ! weak->documentManager.saveDocument (*document, false, false))
            return; // the save failed or was cancelled: the chain stops
        weak->askToSaveEach (documents, index + 1, title, then);
    });
}

// The sign-out itself is the chain's last action, so "Cancel" or a failed save leaves the user
// signed in with the documents open. With nothing to ask about, it happens at once.
void Veltrana3::signOutClosingDocuments()
{
    if (savePromptOpen)
        return;
    std::vector<Document*> asked;
    for (auto* document : documentManager.getDocuments())
        if (document->isModified() && ! document->isAssignment())
            asked.push_back (document);
    makeRoomForPrompts();
    askToSaveEach (std::move (asked), 0, "Sign Out", [weak = juce::WeakReference<Veltrana3> (this)]
    {
        if (weak == nullptr)
            return;
        // What is left unsaved was answered "Don't Save": nothing of the user who leaves stays
        // open for the next one. Assignments keep their work in the cache.
        weak->documentManager.closeAllDocuments();
        if (auto* network = weak->networkManager.get())
            network->signOut();
        if (auto* settings = weak->globals.get())
        {
            // The next person at this computer signs in with what they type: the password of
            // the one who left is forgotten (the e-mail stays in the dialog).
            settings->forgetSignInPassword();
            if (settings->isAssignmentPanelVisible())
                settings->setAssignmentPanelVisible (false);
        }
    });
}

//==============================================================================
void Veltrana3::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (makeCommandId (Commands::newDocument, 0));
    commands.add (makeCommandId (Commands::showPreferences, 0));
    commands.add (makeCommandId (Commands::showAbout, 0));
}

// Called at registration and again when the framework refreshes command states. The id carries
// both the command and a sub-index, which are taken apart here and joined by makeCommandId.
void Veltrana3::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const int sub = getSubIndexOf (commandID);
    auto* command = Commands::getCommand (getCommandIdOf (commandID));
    if (command == nullptr)
        return;
    result.shortName = command->getName (sub);
    result.description = {};
    result.categoryName = {};
    result.flags = 0;
    if (const auto key = command->getDefaultKeyPress(); key.isValid())
        result.defaultKeypresses.add (key);
    // The command is judged without a window or document, by the user's role and sub-index;
    // perform later passes the real ones.
    result.setActive (command->isEnabled (*this, nullptr, nullptr, getUserRole(), sub));
}

bool Veltrana3::perform (const InvocationInfo& info)
{
    auto* command = Commands::getCommand (getCommandIdOf (info.commandID));
    // An id with no command object belongs to the framework, such as its standard quit command,
    // and the base class handles it.
    if (command == nullptr)
        return juce::JUCEApplication::perform (info);

    // The main window's active document arrives with the main window's own interface.
    MainWindowBase* window = documentManager.getMainWindow();
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    // May be null, either without a MainWindow or with no active document; the command is
    // performed all the same and has to cope with that.
    Document* document = mainWindow != nullptr ? mainWindow->getActiveDocument() : nullptr;
    command->perform (*this, window, document, getSubIndexOf (info.commandID));
    return true;
}

juce::ValueTree Veltrana3::getUserData() const
{
    return networkManager != nullptr ? networkManager->getUserData() : emptyUserData;
}

int Veltrana3::getUserRole() const
{
    return UserData::getUserRole (getUserData());
}

//==============================================================================
std::unique_ptr<ViewBase> Veltrana3::makeDocumentView (Document& document)
{
    auto& make = getApplicationFactories().makeDocumentView;
    // The blank view steps in both when no factory is set and when the factory returns null, so
    // the result is never null.
    if (make)
        if (auto view = make (document))
            return view;
    return std::make_unique<BlankDocumentView> (document);
}

// Blocks in a modal loop until the chooser closes; an empty result means the user cancelled. The
// system's own dialog is used where there is one.
std::optional<juce::File> Veltrana3::browseForFileToOpen (const juce::String& title, const juce::File& start,
                                                          const juce::String& pattern)
{
    juce::FileChooser chooser (title, start, pattern, juce::FileChooser::isPlatformDialogAvailable());
    if (chooser.browseForFileToOpen())
        return chooser.getResult();
    return std::nullopt;
}

std::optional<juce::File> Veltrana3::browseForFileToSave (const juce::String& title, const juce::File& start,
                                                          const juce::String& pattern, bool warnAboutOverwriting)
{
    juce::FileChooser chooser (title, start, pattern, juce::FileChooser::isPlatformDialogAvailable());
    if (chooser.browseForFileToSave (warnAboutOverwriting))
        return chooser.getResult();
    return std::nullopt;
}

// Creates the main window if necessary, so an alert can be raised with none open. The answer comes
// through onAnswer, which may be null when nobody needs it; work that depends on the answer
// belongs there and not after the call.
void Veltrana3::showAlert (AlertDialogRecord record, std::function<void (int)> onAnswer)
{
    auto* window = dynamic_cast<MainWindow*> (documentManager.getOrCreateMainWindow());
    if (window == nullptr)
        return;
    if (onAnswer != nullptr)
        record.modalCallback.reset (juce::ModalCallbackFunction::create ([onAnswer] (int answer) { onAnswer (answer); }));
    window->getMainComponent().showDialog (std::make_unique<AlertDialog> (std::move (record)));
}

void Veltrana3::showAnnotationTip (const AnnotationTip& tip)
{
    // Uses the existing window only: unlike an alert, a tip is not worth opening one for.
    if (auto* window = dynamic_cast<MainWindow*> (documentManager.getMainWindow()))
        window->getMainComponent().showTip (tip);
}

void Veltrana3::hideAnnotationTip()
{
    if (auto* window = dynamic_cast<MainWindow*> (documentManager.getMainWindow()))
        window->getMainComponent().hideTip();
}

void Veltrana3::addRecentFile (const juce::File& file)
{
    // The stored list is updated before the window is told, so the window refreshes from the new
    // entries.
    if (globals != nullptr)
        globals->addRecentFile (file);
    if (auto* window = dynamic_cast<MainWindow*> (documentManager.getMainWindow()))
        window->recentFilesChanged();
}

void Veltrana3::updateTopBar (TopBarChange change)
{
    // The native title bar keeps the application's title; the front view's name and state
    // belong to the top bar. The window's commands follow the new state.
    if (auto* window = dynamic_cast<MainWindow*> (documentManager.getMainWindow()))
    {
        window->getMainComponent().getTopBar().update (change);
        commandManager.commandStatusChanged();
    }
}

std::unique_ptr<MainWindowBase> Veltrana3::createMainWindow()
{
    return std::make_unique<MainWindow>();
}

void Veltrana3::giveKeyboardFocus (ViewBase& view)
{
    // The framework gives keyboard focus only to components on screen, so a hidden view is passed
    // over.
    if (auto* component = view.getComponent(); component != nullptr && component->isShowing())
        component->grabKeyboardFocus();
}

// Ownership of the job passes on with the call. shutdown interrupts what still runs in this pool
// and waits up to 30 seconds for it, before the network manager is deleted.
void Veltrana3::launchJob (std::unique_ptr<AsyncCallbacks> job)
{
    NetworkJob::launch (threadPool, std::move (job));
}

juce::ThreadPool& getNetworkThreadPool() { return getApp()->threadPool; }

//==============================================================================
Veltrana3* getApp() { return dynamic_cast<Veltrana3*> (juce::JUCEApplicationBase::getInstance()); }
// This and the accessors below use getApp() without a test, so they may be called only while the
// application object exists. Those returning pointers can still give null: getNetworkManager(),
// for example, does so before startUp has made the manager, after shutdown, and when no factory is
// set.
DocumentManager& getDocumentManager() { return getApp()->documentManager; }
Globals* getGlobals() { return getApp()->globals.get(); }
NetworkManagerBase* getNetworkManager() { return getApp()->networkManager.get(); }
juce::MenuBarModel* getMainMenuModel() { return getApp()->mainMenuModel.get(); }
MidiManagerBase* getMidiManager() { return getApp()->midiManager.get(); }
juce::ApplicationCommandManager& getCommandManager() { return getApp()->commandManager; }
juce::AudioDeviceManager& getAudioDeviceManager() { return getApp()->audioDeviceManager; }
IconCache& getIconCache() { return getApp()->iconCache; }
