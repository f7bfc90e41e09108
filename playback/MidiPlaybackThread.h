#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>

// The playback state the thread shares with its client.
struct PlaybackState
{
    double position = 0.0;      // beats
    double end = 0.0;           // beats
    double tickLength = 0.01;   // beats per tick
    std::int32_t eventIndex = 0;
    std::int32_t eventCount = 0;
    bool stopRequested = false;

    // Stopped, past the end by more than half a tick, or every event handed over.
    bool isFinished() const noexcept
    {
        return stopRequested || position > end + tickLength / 2.0 || (eventCount > 0 && eventIndex >= eventCount);
    }
};

// A thread that plays MIDI messages in musical time: one tick per loop, it asks the client
// for the messages due at its position, queues them in time order and sends the queued
// messages whose time has come back through the client. Ticks follow the clock, so the
// tempo set is the tempo heard. Message time stamps inside the thread are beats.
class MidiPlaybackThread : public juce::Thread
{
public:
    struct MidiPlaybackClient
    {
        // Appends the messages due at state.position (the thread takes them) and moves
        // state.eventIndex past what it handed over. Called on the playback thread with the
        // thread's lock held.
        virtual void fill (juce::OwnedArray<juce::MidiMessage>& batch, PlaybackState& state) = 0;
        // Sends one message to the instrument.
        virtual void output (const juce::MidiMessage& message) = 0;
        virtual ~MidiPlaybackClient() = default;
    };

    // Paused, gain 1, not started.
    MidiPlaybackThread (MidiPlaybackClient* client, int ticksPerBeat, double tempo);
    // Stops the thread (waking it if paused) and waits for it to end.
    ~MidiPlaybackThread() override;

    void setEnd (double end, int eventCount);
    double getPosition() const;
    // eventIndex -1 leaves the index as it is.
    void setPosition (double position, int eventIndex);
    // 0 or less plays at 60.
    void setTempo (double beatsPerMinute);
    double getTempo() const;
    // Clamped to 0..1.
    void setGain (double gain);
    double getGain() const;
    // Clearing the flag wakes the thread; setting it while messages are queued silences
    // every channel.
    void setPaused (bool paused);
    bool isPaused() const;
    PlaybackState getState() const;
    int getQueueSize() const;

    // Scales a note on's velocity by the gain, then hands the message to the client.
    void sendMessage (const juce::MidiMessage& message);
    // All sound off (controller 120, value 0) on channels 1 to 16.
    void silenceAllChannels();
    // Earlier time first; at equal times a note off sorts first.
    static int compareMessages (const juce::MidiMessage* a, const juce::MidiMessage* b) noexcept;

    // What run() does after one pass of its loop.
    enum class Next
    {
        waitUntilWoken, // paused
        again,          // at once
        waitTick        // one tick at the tempo
    };
    // One pass of the tick loop without its wait: the offline renderers call it in
    // virtual time.
    Next tick();
    // The length of one tick at the current tempo, in milliseconds.
    double tickMilliseconds() const;

    // Asks the thread to end, wakes it and waits for its end (no time-out, no kill).
    void stop();

    // The lock that guards the state, the queue, the flags, tempo and gain. A client hands a
    // new sequence over while holding it, so that fill never sees one being rebuilt.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    void run() override;

private:
    void insertSorted (juce::MidiMessage* message);
    void sendDue (double now);

    juce::OwnedArray<juce::MidiMessage> queue;
    PlaybackState state;
    MidiPlaybackClient* client;
    juce::CriticalSection lock;
    bool paused = true;
    double tempo = 60.0;
    double gain = 1.0;
    std::int32_t ticksPerBeat;
    juce::OwnedArray<juce::MidiMessage> batch;
};
