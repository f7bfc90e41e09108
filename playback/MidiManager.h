#pragma once

#include "app/AppServices.h"
#include "document/DocumentManager.h"
#include "playback/MidiPlaybackThread.h"
#include "playback/TransportData.h"
#include "playback/sampler/SamplerAudioProcessor.h"
#include "primitives/AlertDialogRecord.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace graph
{
class Node;
}

namespace menc
{
class Music;
}

// Hands the events of a rendered sequence to the playback thread: from state.eventIndex on,
// events without a channel (song positions, meta events) are passed over whatever their
// time; the channel events due at state.position are copied into the batch in the thread's
// order. Moves state.eventIndex past what it consumed. Never reads past the sequence, however
// large state.eventCount is.
void fillFromSequence (const juce::MidiMessageSequence& sequence, juce::OwnedArray<juce::MidiMessage>& batch,
                       PlaybackState& state);

// Plays the active score element on the built-in piano: renders it into a MIDI sequence,
// feeds the sequence to the playback thread as its client and sends the thread's output to
// the sampler through a processor player on the audio device. Play, pause, rewind, tempo
// and gain come from the transport bar's "TransportData" tree. Message thread, except fill
// and output (the playback thread).
class MidiManager : public MidiPlaybackThread::MidiPlaybackClient,
                    public ActiveDocumentElementListener,
                    public juce::ValueTree::Listener,
                    public MidiManagerBase
{
public:
    // The piano's file name in the resources folder.
    static constexpr const char* pianoFileName = "G800-A112-Piano1d-2-3f.sfz";

    // How the manager tells the user why a play did not start: an alert, and the audio
    // settings window that the no-device alert offers. Either may be empty (nothing shown).
    struct Messages
    {
        std::function<void (AlertDialogRecord)> showAlert;
        std::function<void()> showAudioSettings;
    };
    // The texts of those alerts.
    static constexpr const char* noDeviceTitle = "No audio output device";
    static constexpr const char* noDeviceMessage =
        "Playback needs an audio output device, and none could be opened. Choose one in the audio settings.";
    static constexpr const char* audioSettingsButton = "Audio Settings...";
    static constexpr const char* nothingToPlayTitle = "Nothing to play";
    static constexpr const char* nothingToPlayMessage = "Select a score to play: click on it in the document, then press Play.";
    static constexpr const char* playbackOffTitle = "Playback is off";
    static constexpr const char* playbackOffMessage = "Playback is turned off for this score.";

    // Registers with the document manager, starts the (paused) playback thread, adds the
    // player to the device manager (none: nothing is heard, playback still runs) and starts
    // loading the piano from the resources folder.
    MidiManager (DocumentManager& documents, juce::AudioDeviceManager* devices, const juce::File& resourcesFolder);
    // Stops the thread and waits for its end before anything it uses goes.
    ~MidiManager() override;

    //==========================================================================
    void setMessages (Messages newMessages) { messages = std::move (newMessages); }

    //==========================================================================
    // MidiManagerBase.
    void setTransportState (const juce::ValueTree& transport) override;
    void resetTransportState() override;
    void allSoundOff() override;
    void playTestChords() override;

    //==========================================================================
    // Element and tree reactions.
    bool isInterestedIn (const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree& container) override;
    void activeElementDeselected() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    //==========================================================================
    // Playback control.
    // Plays the active score; without an audio device that can be opened (the device
    // manager has none running and none opens now) it sets "TransportPlaying" back to false
    // and shows the no-device alert instead. Without a device manager playback runs unheard.
    void play();
    // Whether the device manager runs a device, opening the last or the default one when
    // none runs; true without a device manager.
    bool openAudioDevice();
    // The alert for a play refused by the disabled bar: what to select, or that the
    // selected score's playback is off.
    void explainNothingToPlay();
    void startScore (menc::Music* score);
    void restartScore (menc::Music* score);
    void resume();
    void pause();
    void rewind();
    bool isSameScore (const menc::Music* score) const;
    bool isAtEnd() const;

    // Shows in the playing score where playback is: the column of the last song position at
    // or before the thread's position becomes the score's playhead (found by halves among the
    // columns' times, so a tick costs the same early and late in a long score). A timer calls it while
    // playback runs; a pause keeps the playhead, the end, a rewind and a deselection take it
    // away.
    void updatePlayhead();

    // Direct notes (velocity 0..1, channel 1..16), sent at once.
    void noteOn (int note, float velocity, int channel);
    void noteOff (int note, int channel);
    // The test chords' notes for a base note and a third above it (base + 15 or + 16).
    static std::array<int, 8> testChordNotes (int base, bool major);

    //==========================================================================
    // Client of the playback thread.
    void fill (juce::OwnedArray<juce::MidiMessage>& batch, PlaybackState& state) override;
    void output (const juce::MidiMessage& message) override;

    //==========================================================================
    juce::ValueTree& getTransport() noexcept { return transport; }
    MidiPlaybackThread& getThread() noexcept { return *thread; }
    sampler::SamplerAudioProcessor& getProcessor() noexcept { return *processor; }
    juce::AudioProcessorPlayer& getPlayer() noexcept { return player; }
    // The callback registered with the device manager (it runs the player).
    juce::AudioIODeviceCallback& getAudioCallback() noexcept { return audioCallback; }
    // A copy of the rendered sequence and the event index, taken under the thread's lock.
    juce::MidiMessageSequence getSequence() const;
    int getEventIndex() const;

private:
    // Moves the playhead while playback runs.
    class PlayheadTimer : public juce::Timer
    {
    public:
        explicit PlayheadTimer (MidiManager& m) : manager (m) {}
        void timerCallback() override { manager.updatePlayhead(); }

    private:
        MidiManager& manager;
    };
    static constexpr int playheadIntervalMs = 40;

    // Runs the player and knows whether a device is running it.
    class AudioCallback : public juce::AudioIODeviceCallback
    {
    public:
        explicit AudioCallback (juce::AudioProcessorPlayer& p) : player (p) {}
        void audioDeviceIOCallbackWithContext (const float* const* in, int ins, float* const* out, int outs, int samples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;
        void audioDeviceError (const juce::String& message) override;

        // Messages one block can bring without the player's buffer growing on the audio thread.
        static constexpr int primedMessages = 1024;

        juce::AudioProcessorPlayer& player;
        std::atomic<bool> running { false };

    private:
        void primeMidiBuffer (juce::AudioIODevice& device);
    };

    // Renders score into a new sequence and hands it over under the thread's lock, with the
    // thread's end; answers nothing, the caller sets the position.
    void renderInto (menc::Music* score, juce::MidiMessageSequence& rendered, double& length) const;
    void loadPianoSound (const juce::File& resourcesFolder);
    // The top island of every column the rendering walked, by song position.
    void collectColumnTops (menc::Music* score);
    void setPlayhead (const graph::Node* columnTop);

    juce::ValueTree activeElement;
    juce::ValueTree transport;
    juce::AudioDeviceManager* deviceManager = nullptr;
    std::unique_ptr<MidiPlaybackThread> thread;
    std::unique_ptr<sampler::SamplerAudioProcessor> processor;
    juce::AudioProcessorPlayer player { false };
    AudioCallback audioCallback { player };
    juce::MidiMessageSequence sequence;       // guarded by the thread's lock
    int eventIndex = 0;                       // guarded by the thread's lock
    double position = 0.0;
    const menc::Music* score = nullptr;       // identity only
    DocumentNotation::Ptr scoreElement;       // keeps the identity's element alive
    graph::Node* cursor = nullptr;
    double lastFillPosition = -1.0;           // the thread's position at its last fill; thread's lock
    bool listening = false;
    Messages messages;
    std::vector<const graph::Node*> columnTops; // guarded by the thread's lock
    std::vector<double> columnTimes;            // each column's song position, in beats; thread's lock
    PlayheadTimer playheadTimer { *this };
    juce::ValueTree endTree;                  // the tree the end notification clicks; thread's lock
};
