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
#include "playback/MidiManager.h"
#include "playback/Transport.h"

namespace
{
// What the application makes through the subsystems above it, set before it starts.
[[maybe_unused]] const bool factoriesSet = []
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
    registerCloudPanels (getPanelFactories());
    return true;
}();
} // namespace

// The application with the import of previous-generation documents, which converts over
// the engraving context of Globals once that exists.
class Veltrana3WithImport : public Veltrana3
{
public:
    Veltrana3WithImport() { getDocumentManager().setPreviousGenerationImport (&import); }
    ~Veltrana3WithImport() override { getDocumentManager().setPreviousGenerationImport (nullptr); }

private:
    Vl2DocumentImport import { [] { auto* globals = getGlobals(); return globals != nullptr ? &globals->fontSet : nullptr; } };
};

START_JUCE_APPLICATION (Veltrana3WithImport)
