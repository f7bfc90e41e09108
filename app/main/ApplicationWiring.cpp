/*
 * Connects the application core to the layers above it by storing callbacks in shared registries,
 * and installs the document import and the default look-and-feel for the lifetime of the
 * application object. wireApplication() runs three fill functions, one per registry. Most of what
 * they store is lambdas that look up the main window, the application or the globals when they
 * run, so the registries can be filled before those objects exist. Veltrana3WithImport then hands
 * out pointers to two of its own members and takes them back in its destructor.
 */
#include "app/main/ApplicationWiring.h"

#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/PlayerWindows.h"
#include "app/ShellViewHost.h"
#include "app/TopBar.h"
#include "app/ui/PanelFactories.h"
#include "cloud/CloudPanels.h"
#include "cloud/NetworkManager.h"
#include "document/ElementTrees.h"
#include "generators/GeneratorPanels.h"
#include "musicxml/dialogs/ScoreDialogs.h"
#include "panels/ElementPanels.h"
#include "panels/GradingScaleDialog.h"
#include "panels/MusicControls.h"
#include "panels/ScoreAssessmentDialog.h"
#include "playback/DroppedFiles.h"
#include "playback/MediaLinks.h"
#include "playback/MidiManager.h"
#include "playback/StreamingControls.h"
#include "playback/Transport.h"
#include "playback/WebPlayer.h"

namespace
{
// Null when there is no main window or when it is of another class than MainWindow. The callbacks
// below ask for it on each call instead of keeping a pointer, and do nothing when it is null.
MainWindow* getShellMainWindow() { return dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()); }

void wireApplicationFactories()
{
    auto& factories = getApplicationFactories();
    factories.makeNetworkManager = [] { return std::make_unique<NetworkManager> (NetworkManager::makeApplicationServices()); };
    // Made after the audio device opens.
    factories.makeMidiManager = []
    {
        auto manager = std::make_unique<MidiManager> (getDocumentManager(), &getAudioDeviceManager(), getResourcesFolder());
        MidiManager::Messages messages;
        messages.showAlert = [] (AlertDialogRecord record)
        {
            if (auto* window = getShellMainWindow())
                window->getMainComponent().showDialog (std::make_unique<AlertDialog> (std::move (record)));
        };
        messages.showAudioSettings = []
        {
            if (auto* window = getShellMainWindow())
                showAudioSettingsDialog (window->getMainComponent());
        };
        // The messages are filled completely first, since this call moves them into the manager.
        manager->setMessages (std::move (messages));
        return manager;
    };
    factories.makeDocumentView = [] (Document& document) { return makeShellDocumentView (document); };
}

// The transport bar, the players of streaming links and the element factory of dropped and
// chosen files.
void wirePlaybackServices()
{
    auto& services = getPlaybackServices();
    services.makeTransport = []
    {
        auto transport = std::make_unique<Transport>();
        // Taken before the move in the next statement, which leaves the local pointer null.
        auto state = transport->getTransport();
        return PlaybackServices::TransportParts { std::move (transport), state };
    };
    services.makeMediaPlayer = []
    {
        WebPlayer::Services player;
        player.network = [] { return getNetworkManager(); };
        player.userRole = []
        {
            // Without an application object the role reads as 0.
            auto* app = getApp();
            return app != nullptr ? app->getUserRole() : 0;
        };
        player.showAlert = [] (AlertDialogRecord record)
        {
            if (auto* window = getShellMainWindow())
                window->getMainComponent().showDialog (std::make_unique<AlertDialog> (std::move (record)));
        };
        return std::make_unique<WebPlayer> (std::move (player));
    };
    // The true keeps the query parameters in the address; without it the text would end before the
    // question mark.
    services.videoEmbedUrl = [] (const juce::String& link) { return makeVideoEmbedUrl (link).toString (true); };
    services.messagePage = [] (const juce::String& title, const juce::String& text) { return WebPlayer::makeMessagePage (title, text); };
    services.createElementFromDroppedFile = [] (juce::ValueTree resources, const juce::File& file, Document& document)
    { return createElementFromDroppedFile (resources, file, document); };
    services.readInternetShortcut = [] (const juce::File& file) { return readInternetShortcut (file); };
}

void wirePanelFactories()
{
    auto& panels = getPanelFactories();
    // The host is given as a function, not as a value, so the settings folder is looked up when
    // that function runs. Without globals the template folder is the empty file.
    registerGeneratorPanels (panels,
                             []
                             {
                                 auto* globals = getGlobals();
                                 return GeneratorHost { &getDocumentManager(), getApp(), globals,
                                                        globals != nullptr ? globals->getSettingsFolder().getChildFile ("Score Templates")
                                                                           : juce::File() };
                             });
    registerScoreDialogs (panels);
    registerGradingScaleDialog (panels);
    registerScoreAssessmentDialog (panels);
    registerElementPanels (panels,
                           []
                           {
                               // The last member is itself a function: it reads the user data anew
                               // on each call, so a change of user shows up without registering
                               // the panels again. Without an application the answer is false.
                               return ElementPanelHost { &getDocumentManager(), &getIconCache(), getGlobals(),
                                                         [] { return getApp() != nullptr && UserData::isStudent (getApp()->getUserData()); } };
                           });
    registerMusicPanels (panels);
    registerStreamingControls (panels, StreamingControlsHost { [] { return getDocumentManager().getActiveDocument(); },
                                                               [] (const juce::ValueTree& link)
                                                               {
                                                                   if (auto* window = getShellMainWindow())
                                                                       window->openAudioPlayer (link);
                                                               },
                                                               [] (const juce::ValueTree& link)
                                                               {
                                                                   if (auto* window = getShellMainWindow())
                                                                       window->openVideoPlayer (link);
                                                               } });
    registerCloudPanels (panels);
}
} // namespace

bool wireApplication()
{
    // Lives as long as the process. It is tested only after the registries are filled, so a
    // repeated call refills them and skips just the step below.
    static bool wired = false;
    wireApplicationFactories();
    wirePlaybackServices();
    wirePanelFactories();
    if (wired)
        return false;
    // The browser's child process (the same executable) leaves quietly on SIGTERM.
    protectWebBrowserChildProcess();
    wired = true;
    return true;
}

juce::Typeface::Ptr ApplicationLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // A null typeface means none was read ahead for this font, and the base class then finds one.
    if (auto typeface = typefaceReadAhead (font))
        return typeface;
    return Veltrana3LookAndFeel::getTypefaceForFont (font);
}

// The base class is constructed first, then the two members, so neither is registered anywhere
// while the Veltrana3 constructor runs. The import gets a function instead of the font set itself:
// it yields null as long as there are no globals, and the address of their fontSet afterwards.
Veltrana3WithImport::Veltrana3WithImport (std::unique_ptr<StartupSteps> steps)
    : Veltrana3 (std::move (steps)),
      import ([] {
          auto* globals = getGlobals();
          return globals != nullptr ? &globals->fontSet : nullptr;
      })
{
    // Both calls pass the address of a member, which the destructor has to withdraw.
    getDocumentManager().setPreviousGenerationImport (&import);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

// The body runs before the members are destroyed and before the base destructor, so both pointers
// are withdrawn while their targets still exist.
Veltrana3WithImport::~Veltrana3WithImport()
{
    // A default that someone else has set since then stays in place. Null makes the framework fall
    // back to its own default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    getDocumentManager().setPreviousGenerationImport (nullptr);
}
