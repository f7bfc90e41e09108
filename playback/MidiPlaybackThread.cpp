#include "playback/MidiPlaybackThread.h"

#include <cmath>
#include <memory>

MidiPlaybackThread::MidiPlaybackThread (MidiPlaybackClient* playbackClient, int ticks, double startTempo)
    : juce::Thread ("Midi Playback Thread"), client (playbackClient), ticksPerBeat (std::max (1, ticks))
{
    state.tickLength = 1.0 / ticksPerBeat;
    setTempo (startTempo);
}

MidiPlaybackThread::~MidiPlaybackThread()
{
    stop();
}

void MidiPlaybackThread::stop()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void MidiPlaybackThread::setEnd (double end, int eventCount)
{
    const juce::ScopedLock sl (lock);
    state.end = end;
    state.eventCount = eventCount;
}

double MidiPlaybackThread::getPosition() const
{
    const juce::ScopedLock sl (lock);
    return state.position;
}

void MidiPlaybackThread::setPosition (double position, int eventIndex)
{
    const juce::ScopedLock sl (lock);
    state.position = position;
    if (eventIndex >= 0)
        state.eventIndex = eventIndex;
}

void MidiPlaybackThread::setTempo (double beatsPerMinute)
{
    const juce::ScopedLock sl (lock);
    tempo = beatsPerMinute > 0.0 ? beatsPerMinute : 60.0;
}

double MidiPlaybackThread::getTempo() const
{
    const juce::ScopedLock sl (lock);
    return tempo;
}

void MidiPlaybackThread::setGain (double newGain)
{
    const juce::ScopedLock sl (lock);
    gain = std::isnan (newGain) ? 1.0 : juce::jlimit (0.0, 1.0, newGain);
}

double MidiPlaybackThread::getGain() const
{
    const juce::ScopedLock sl (lock);
    return gain;
}

void MidiPlaybackThread::setPaused (bool shouldPause)
{
    const juce::ScopedLock sl (lock);
    if (shouldPause == paused)
        return;
    paused = shouldPause;
    if (! paused)
        notify();
    else if (! queue.isEmpty())
        silenceAllChannels();
}

bool MidiPlaybackThread::isPaused() const
{
    const juce::ScopedLock sl (lock);
    return paused;
}

PlaybackState MidiPlaybackThread::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

int MidiPlaybackThread::getQueueSize() const
{
    const juce::ScopedLock sl (lock);
    return queue.size();
}

void MidiPlaybackThread::sendMessage (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);
    if (client == nullptr)
        return;
    if (message.isNoteOn() && gain < 1.0)
    {
        juce::MidiMessage scaled (message);
        scaled.setVelocity (static_cast<float> (message.getFloatVelocity() * gain));
        client->output (scaled);
        return;
    }
    client->output (message);
}

void MidiPlaybackThread::silenceAllChannels()
{
    for (int channel = 1; channel <= 16; ++channel)
        sendMessage (juce::MidiMessage::allSoundOff (channel));
}

int MidiPlaybackThread::compareMessages (const juce::MidiMessage* a, const juce::MidiMessage* b) noexcept
{
    if (a->getTimeStamp() < b->getTimeStamp())
        return -1;
    if (a->getTimeStamp() > b->getTimeStamp())
        return 1;
    const bool offA = a->isNoteOff (true), offB = b->isNoteOff (true);
    if (offA && ! offB)
        return -1;
    if (offB && ! offA)
        return 1;
    return 0;
}

void MidiPlaybackThread::insertSorted (juce::MidiMessage* message)
{
    // After every message that compares equal to it: the first index that sorts after it.
    int low = 0, high = queue.size();
    while (low < high)
    {
        const int middle = (low + high) / 2;
        if (compareMessages (queue.getUnchecked (middle), message) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    queue.insert (low, message);
}

void MidiPlaybackThread::sendDue (double now)
{
    // The due messages are sent in order and then taken off the front together: one at a
    // time would move the rest of the queue for each.
    int due = 0;
    while (due < queue.size() && queue.getUnchecked (due)->getTimeStamp() <= now)
        sendMessage (*queue.getUnchecked (due++));
    queue.removeRange (0, due, true);
}

double MidiPlaybackThread::tickMilliseconds() const
{
    const juce::ScopedLock sl (lock);
    return state.tickLength / tempo * 60000.0;
}

MidiPlaybackThread::Next MidiPlaybackThread::tick()
{
    // The whole pass holds the lock, fill included: a reposition, rewind or new sequence
    // made on another thread lands between two ticks and is never written over by a
    // tick's copy of the state.
    const juce::ScopedLock sl (lock);
    if (paused)
        return Next::waitUntilWoken;

    if (state.isFinished())
    {
        if (queue.isEmpty())
        {
            paused = true;
            return Next::again;
        }
        sendDue (state.position);
        state.position += state.tickLength;
        return Next::waitTick;
    }

    const double now = state.position;
    PlaybackState copy = state;
    batch.clearQuick (true);
    if (client != nullptr)
        client->fill (batch, copy);
    // The queue takes each message of the batch over; the batch lets them go at once.
    for (auto* message : batch)
        insertSorted (message);
    batch.clearQuick (false);
    state = copy;
    sendDue (now);
    state.position += state.tickLength;
    return Next::waitTick;
}

void MidiPlaybackThread::run()
{
    double due = juce::Time::getMillisecondCounterHiRes();
    while (! threadShouldExit())
    {
        const Next next = tick();
        if (next == Next::waitUntilWoken)
        {
            wait (-1);
            due = juce::Time::getMillisecondCounterHiRes();
            continue;
        }
        if (next == Next::again)
            continue;

        // Each tick is due one tick length after the one before, measured on the clock, so
        // the time spent in a tick and the wait's whole milliseconds do not add up; a tick
        // made late is caught up. After a stall of more than a tenth of a second the schedule
        // starts again from now instead of rushing through the music missed.
        const double length = tickMilliseconds();
        double now = juce::Time::getMillisecondCounterHiRes();
        due += length;
        if (due < now - 100.0)
            due = now;
        while (now < due && ! threadShouldExit())
        {
            wait (std::max (1, static_cast<int> (std::ceil (due - now))));
            now = juce::Time::getMillisecondCounterHiRes();
        }
    }
}
