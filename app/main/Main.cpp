#include "app/Globals.h"
#include "app/Veltrana3.h"
#include "playback/MidiManager.h"

namespace
{
// What the application makes through the subsystems above it, set before it starts.
[[maybe_unused]] const bool factoriesSet = []
{
    // Made after the audio device opens.
    getApplicationFactories().makeMidiManager = []
    {
        return std::make_unique<MidiManager> (getDocumentManager(), &getAudioDeviceManager(), getResourcesFolder());
    };
    return true;
}();
} // namespace

START_JUCE_APPLICATION (Veltrana3)
