#include "app/main/ApplicationWiring.h"

#include "app/Globals.h"
#include "app/ShellViewHost.h"
#include "app/TopBar.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "cloud/CloudPanels.h"
#include "cloud/NetworkManager.h"
#include "generators/GeneratorPanels.h"
#include "legacy/Vl2Import.h"
#include "musicxml/dialogs/ScoreDialogs.h"
#include "panels/GradingScaleDialog.h"
#include "panels/ScoreAssessmentDialog.h"
#include "document/ElementTrees.h"
#include "panels/ElementPanels.h"
#include "panels/MusicControls.h"
#include "playback/MidiManager.h"
#include "playback/Transport.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "playback/DroppedFiles.h"
#include "playback/MediaLinks.h"
#include "playback/StreamingControls.h"
#include "playback/WebPlayer.h"

void wireApplication()
{
    getApplicationFactories().makeNetworkManager = [] { return std::make_unique<NetworkManager> (NetworkManager::makeApplicationServices()); };
    // Made after the audio device opens.
    getApplicationFactories().makeMidiManager = []
    {
        return std::make_unique<MidiManager> (getDocumentManager(), &getAudioDeviceManager(), getResourcesFolder());
    };
    getApplicationFactories().makeDocumentView = [] (Document& document) { return makeShellDocumentView (document); };
    getPlaybackServices().makeTransport = []
    {
        auto transport = std::make_unique<Transport>();
        auto state = transport->getTransport();
        return PlaybackServices::TransportParts { std::move (transport), state };
    };
    registerGeneratorPanels (getPanelFactories(), [] { return GeneratorHost { &getDocumentManager(), getApp(), getGlobals(),
                                                                                 getGlobals() != nullptr ? getGlobals()->getSettingsFolder().getChildFile ("Score Templates")
                                                                                                         : juce::File() }; });
    registerScoreDialogs (getPanelFactories());
    registerGradingScaleDialog (getPanelFactories());
    registerScoreAssessmentDialog (getPanelFactories());
    registerElementPanels (getPanelFactories(), [] {
        return ElementPanelHost { &getDocumentManager(), &getIconCache(), getGlobals(),
                                      [] { return getApp() != nullptr && UserData::isStudent (getApp()->getUserData()); } };
    });
    registerMusicPanels (getPanelFactories());
    protectWebBrowserChildProcess();
    // The players of streaming links, their inspector panels and the element factory of
    // dropped and chosen files.
    getPlaybackServices().makeMediaPlayer = []
    {
        WebPlayer::Services services;
        services.network = [] { return getNetworkManager(); };
        services.userRole = [] { auto* app = getApp(); return app != nullptr ? app->getUserRole() : 0; };
        services.showAlert = [] (AlertDialogRecord record)
        {
            if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
                window->getMainComponent().showDialog (std::make_unique<AlertDialog> (std::move (record)));
        };
        return std::make_unique<WebPlayer> (std::move (services));
    };
    getPlaybackServices().videoEmbedUrl = [] (const juce::String& link) { return makeVideoEmbedUrl (link).toString (true); };
    getPlaybackServices().messagePage = [] (const juce::String& title, const juce::String& text)
    { return WebPlayer::makeMessagePage (title, text); };
    getPlaybackServices().createElementFromDroppedFile = [] (juce::ValueTree resources, const juce::File& file, Document& document)
    { return createElementFromDroppedFile (resources, file, document); };
    getPlaybackServices().readInternetShortcut = [] (const juce::File& file) { return readInternetShortcut (file); };
    registerStreamingControls (getPanelFactories(),
                               StreamingControlsHost { [] { return getDocumentManager().getActiveDocument(); },
                                                       [] (const juce::ValueTree& link)
                                                       {
                                                           if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
                                                               window->openAudioPlayer (link);
                                                       },
                                                       [] (const juce::ValueTree& link)
                                                       {
                                                           if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
                                                               window->openVideoPlayer (link);
                                                       } });
    registerCloudPanels (getPanelFactories());
}
