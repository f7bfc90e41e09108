/*
 * Plays the active score: it renders the notation to a MIDI sequence, hands the events out as they
 * fall due, and passes them through a message collector to a sampler. Changes to the transport
 * tree steer it through valueTreePropertyChanged, which starts, pauses or rewinds. While playback
 * runs, the playback thread takes due events through fill, and a timer keeps the playhead in step
 * with the thread's position. The sequence, the event index and the column lists are shared
 * between threads and are replaced only under the playback thread's lock. At the end of the score,
 * fill posts a click on the transport to the message thread, so stopping takes the same path as a
 * click by the user.
 */
#include "playback/MidiManager.h"

#include "document/Vl2NotationFlow.h"
#include "music/Music.h"
#include "playback/ScoreToMidi.h"

#include <algorithm>

namespace
{
// Finds the place by halving and puts the message after those that compare equal, so messages of
// the same rank keep their order of arrival. With a batch ranked 1, 2, 2, 3 and a new 2, low ends
// at 3, behind both twos. The batch owns the message from then on.
void insertInOrder (juce::OwnedArray<juce::MidiMessage>& batch, juce::MidiMessage* message)
{
    int low = 0, high = batch.size();
    while (low < high)
    {
        const int middle = (low + high) / 2;
        if (MidiPlaybackThread::compareMessages (batch.getUnchecked (middle), message) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    batch.insert (low, message);
}

// Null for an empty notation and for one of another kind, so callers need just one test. The
// pointer holds no reference: the caller must keep its Ptr for as long as it uses the flow.
Vl2NotationFlow* flowOf (const DocumentNotation::Ptr& notation)
{
    return dynamic_cast<Vl2NotationFlow*> (notation.get());
}
} // namespace

// Copies the events due by state.position and moves state.eventIndex past them. With a position of
// 1.0 and events at 0.5 (note), 2.0 (song position) and 2.0 (note), it copies the first, skips the
// second and stops at the third, leaving the index at 2.
void fillFromSequence (const juce::MidiMessageSequence& sequence, juce::OwnedArray<juce::MidiMessage>& batch,
                       PlaybackState& state)
{
    // The count in the state may differ from the sequence's own; the smaller one keeps the index
    // within both.
    const int count = std::min (state.eventCount, sequence.getNumEvents());
    // rewind gives the thread an index of -1, which is read here as the first event.
    int index = std::max (0, state.eventIndex);
    for (; index < count; ++index)
    {
        const juce::MidiMessage& message = sequence.getEventPointer (index)->message;
        // Channel 0 means no channel message, such as the song positions that mark columns. They
        // are passed over before the time is compared, so they never hold up the index.
        if (message.getChannel() == 0)
            continue;
        if (message.getTimeStamp() > state.position)
            break;
        insertInOrder (batch, new juce::MidiMessage (message));
    }
    // The index never moves back, even when it already lies past the count.
    state.eventIndex = std::max (state.eventIndex, index);
}

//==============================================================================
void MidiManager::AudioCallback::audioDeviceIOCallbackWithContext (const float* const* in, int ins, float* const* out,
                                                                 int outs, int samples,
                                                                 const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext (in, ins, out, outs, samples, context);
}

void MidiManager::AudioCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
    if (device != nullptr)
        primeMidiBuffer (*device);
    // Set last: until then, output restarts the collector's clock for each message, as nothing
    // regular drains it yet.
    running = true;
}

void MidiManager::AudioCallback::primeMidiBuffer (juce::AudioIODevice& device)
{
    // The player copies each block's messages into a buffer of its own that grows on the
    // audio thread whenever a block brings more than any before. One block of messages the
    // instrument ignores, run here before the device starts, makes it large enough for any
    // block playback brings.
    auto& collector = player.getMidiMessageCollector();
    const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    for (int i = 0; i < primedMessages; ++i)
    {
        juce::MidiMessage sensing (0xfe);
        // The collector expects times in seconds of the high resolution millisecond counter, the
        // same clock that output uses.
        sensing.setTimeStamp (now);
        collector.addMessageToQueue (sensing);
    }
    // At least one frame and one channel keep the buffers from being empty when the device reports
    // zero; the player is still told the real channel counts.
    const int frames = std::max (1, device.getCurrentBufferSizeSamples());
    const int ins = device.getActiveInputChannels().countNumberOfSetBits();
    const int outs = device.getActiveOutputChannels().countNumberOfSetBits();
    juce::AudioBuffer<float> input (std::max (1, ins), frames), output (std::max (1, outs), frames);
    input.clear();
    // Runs one block on the calling thread, which drains the queued messages; the sound goes into
    // a local buffer and is dropped.
    player.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), ins, output.getArrayOfWritePointers(),
                                             outs, frames, {});
}

void MidiManager::AudioCallback::audioDeviceStopped()
{
    running = false;
    player.audioDeviceStopped();
}

void MidiManager::AudioCallback::audioDeviceError (const juce::String& message)
{
    player.audioDeviceError (message);
}

//==============================================================================
MidiManager::MidiManager (DocumentManager& documents, juce::AudioDeviceManager* devices, const juce::File& resourcesFolder)
    : ActiveDocumentElementListener (documents), transport (makeTransportData()), deviceManager (devices)
{
    // Both names refer to the same shared tree. The separate handle lets fill read it under the
    // thread's lock without touching transport, which the message thread uses without that lock.
    endTree = transport;
    // Until a device runs the player, its collector is kept from counting time since boot.
    player.getMidiMessageCollector().reset (44100.0);
    thread = std::make_unique<MidiPlaybackThread> (this, 100, 60.0);
    thread->startThread();
    if (deviceManager != nullptr)
        deviceManager->addAudioCallback (&audioCallback);
    processor = std::make_unique<sampler::SamplerAudioProcessor>();
    // The player does not own the processor, so the destructor has to detach it before the
    // processor goes.
    player.setProcessor (processor.get());
    loadPianoSound (resourcesFolder);
}

MidiManager::~MidiManager()
{
    playheadTimer.stopTimer();
    setPlayhead (nullptr);
    // The thread ends before the sound-off messages are queued; otherwise a note it still plays
    // could follow them.
    thread->stop();
    allSoundOff();
    if (deviceManager != nullptr)
        deviceManager->removeAudioCallback (&audioCallback);
    player.setProcessor (nullptr);
    if (listening)
        transport.removeListener (this);
}

void MidiManager::loadPianoSound (const juce::File& resourcesFolder)
{
    processor->changeInstrumentFile (resourcesFolder.getChildFile (pianoFileName));
}

//==============================================================================
void MidiManager::setTransportState (const juce::ValueTree& tree)
{
    // JUCE keeps listeners with the ValueTree object, not with the shared data, so a listener left
    // on here would be carried through the assignment below.
    if (listening)
        transport.removeListener (this);
    transport = tree;
    transport.addListener (this);
    listening = true;
    // fill copies endTree on the playback thread, so it must not be replaced during that copy.
    const juce::ScopedLock sl (thread->getLock());
    endTree = transport;
}

void MidiManager::resetTransportState()
{
    if (listening)
        transport.removeListener (this);
    // The fresh tree has no listener: changes to it start nothing until setTransportState supplies
    // another.
    listening = false;
    transport = makeTransportData();
    const juce::ScopedLock sl (thread->getLock());
    endTree = transport;
}

void MidiManager::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == TransportIds::playing)
    {
        if (isTransportPlaying (transport))
            play();
        else
            pause();
    }
    else if (property == TransportIds::gain)
    {
        thread->setGain (getTransportGain (transport));
    }
    else if (property == TransportIds::tempo)
    {
        thread->setTempo (getTransportTempo (transport));
    }
    else if (property == TransportIds::rewind)
    {
        // The click stops a playing transport first, so that it does not go on showing playback
        // after the rewind. The value of the property is not read; a change is the signal.
        if (isTransportPlaying (transport))
            clickTransportPlayPause (transport, nullptr);
        rewind();
    }
    else if (property == TransportIds::playRefused)
    {
        explainNothingToPlay();
    }
}

bool MidiManager::isInterestedIn (const juce::ValueTree& element, const juce::ValueTree&)
{
    return element.hasType ("vl2notation");
}

void MidiManager::activeElementChanged (Document*, const juce::ValueTree& element, const juce::ValueTree&)
{
    activeElement = element;
    bool enabled = false;
    const auto notation = Element::getNotation (element);
    if (auto* flow = flowOf (notation))
    {
        // Held only while the flow is asked. The transport changes after the release, so its
        // listeners do not run under the notation's lock.
        ScopedObjectLock lock (notation);
        enabled = flow->isPlaybackEnabled();
    }
    setTransportEnabled (transport, enabled);
}

void MidiManager::activeElementDeselected()
{
    // rewind pauses the thread itself, so silence does not depend on this change being reported
    // back here.
    if (isTransportPlaying (transport))
        setTransportPlaying (transport, false, this);
    rewind();
    activeElement = {};
    setTransportEnabled (transport, false);
}

//==============================================================================
void MidiManager::play()
{
    const auto notation = Element::getNotation (activeElement);
    auto* flow = flowOf (notation);
    if (flow == nullptr)
        return;
    // Held through the rendering and until playback resumes, so that the graph stays as it is
    // while it is walked.
    ScopedObjectLock lock (notation);
    menc::Music* music = flow->getMusic();
    if (music == nullptr)
        return;
    if (! openAudioDevice())
    {
        // Takes the transport out of playing, since nothing will sound.
        setTransportPlaying (transport, false, this);
        if (messages.showAlert)
        {
            // The callback captures a copy of showAudioSettings rather than this object, as the
            // alert may be answered after the manager is gone.
            AlertDialogRecord alert (noDeviceTitle, noDeviceMessage, "OK", audioSettingsButton);
            // The last button answers 0.
            alert.modalCallback.reset (juce::ModalCallbackFunction::create ([show = messages.showAudioSettings] (int result)
            {
                if (result == 0 && show)
                    show();
            }));
            messages.showAlert (std::move (alert));
        }
        return;
    }
    // setTransportState does not pass the gain and tempo of a new tree on to the thread, so they
    // are fetched at each start.
    thread->setGain (getTransportGain (transport));
    thread->setTempo (getTransportTempo (transport));
    // Another score, another notation or a finished run starts from zero; otherwise the score is
    // rendered anew, to take in edits, and goes on from the kept position.
    if (! isSameScore (music) || scoreElement != notation || isAtEnd())
    {
        // setPlayhead reaches the flow through scoreElement, so the old notation must lose its
        // playhead before the element changes.
        if (scoreElement != notation)
            setPlayhead (nullptr);
        scoreElement = notation;
        startScore (music);
    }
    else
    {
        restartScore (music);
    }
}

bool MidiManager::openAudioDevice()
{
    // Without a device manager, playback still runs: the thread advances and output keeps the
    // collector from growing.
    if (deviceManager == nullptr)
        return true;
    if (deviceManager->getCurrentAudioDevice() == nullptr)
    {
        // The device chosen last (kept in the manager's state) or else the default one; the
        // error text is not needed, the outcome is.
        const auto state = deviceManager->createStateXml();
        (void) deviceManager->initialise (0, 2, state.get(), true);
    }
    return deviceManager->getCurrentAudioDevice() != nullptr;
}

void MidiManager::explainNothingToPlay()
{
    if (! messages.showAlert)
        return;
    const auto notation = Element::getNotation (activeElement);
    if (auto* flow = flowOf (notation))
    {
        bool enabled = true;
        {
            // Released before the alert is shown, so the dialog does not hold up other users of
            // the notation.
            ScopedObjectLock lock (notation);
            enabled = flow->isPlaybackEnabled();
        }
        if (! enabled)
        {
            messages.showAlert (AlertDialogRecord (playbackOffTitle, playbackOffMessage, "OK"));
            return;
        }
    }
    messages.showAlert (AlertDialogRecord (nothingToPlayTitle, nothingToPlayMessage, "OK"));
}

void MidiManager::renderInto (menc::Music* music, juce::MidiMessageSequence& rendered, double& length) const
{
    graph::Node* top = music != nullptr ? music->getTop() : nullptr;
    length = 0.0;
    renderScoreToMidi (rendered, top, length);
}

void MidiManager::startScore (menc::Music* music)
{
    // Rendered before the thread's lock is taken, so the thread does not wait for it. After the
    // swap this holds the old events, which are deleted once the lock is released.
    juce::MidiMessageSequence rendered;
    double length = 0.0;
    renderInto (music, rendered, length);
    {
        const juce::ScopedLock sl (thread->getLock());
        score = music;
        sequence.swapWith (rendered);
        collectColumnTops (music);
        eventIndex = 0;
        position = length;
        cursor = nullptr;
        // Lies before every event, even one at time 0, so restartScore would count none as already
        // given.
        lastFillPosition = -1.0;
        thread->setEnd (length + 0.01, sequence.getNumEvents());
        thread->setPosition (0.0, 0);
    }
    resume();
}

void MidiManager::restartScore (menc::Music* music)
{
    juce::MidiMessageSequence rendered;
    double length = 0.0;
    renderInto (music, rendered, length);
    {
        const juce::ScopedLock sl (thread->getLock());
        // Read under the same lock as the swap, so the thread cannot advance between the two.
        const double kept = thread->getPosition();
        score = music;
        sequence.swapWith (rendered);
        collectColumnTops (music);
        // The events the thread has already been given are those up to its last fill; the
        // kept index would count them in the old sequence, where an edit shifts them.
        int index = 0;
        // The comparison includes equality, as fillFromSequence hands out events at exactly its
        // position. With a last fill at 2.0 and events at 0, 1, 2 and 2.5, the index becomes 3. If
        // an edit leaves no later event, the index reaches the count and resume starts from the
        // beginning.
        while (index < sequence.getNumEvents() && sequence.getEventTime (index) <= lastFillPosition)
            ++index;
        eventIndex = index;
        position = length;
        cursor = nullptr;
        thread->setEnd (length + 0.01, sequence.getNumEvents());
        thread->setPosition (kept, index);
    }
    resume();
}

// Starts the thread from where the index and position stand, or from zero when every event has
// been given out. An empty sequence counts as such, since 0 is not below 0.
void MidiManager::resume()
{
    bool fromStart = false;
    {
        const juce::ScopedLock sl (thread->getLock());
        if (eventIndex >= sequence.getNumEvents())
        {
            fromStart = true;
            eventIndex = 0;
            lastFillPosition = -1.0;
            thread->setPosition (0.0, 0);
        }
    }
    if (fromStart)
        allSoundOff();
    // The thread is let go only after its index and position are settled.
    thread->setPaused (false);
    position = thread->getPosition();
    updatePlayhead();
    playheadTimer.startTimer (playheadIntervalMs);
}

void MidiManager::pause()
{
    // Paused before the sound-off messages, so that no further event from the thread follows them.
    thread->setPaused (true);
    allSoundOff();
    playheadTimer.stopTimer();
    if (isAtEnd())
        setPlayhead (nullptr);
    else
        updatePlayhead();
}

// Unlike pause, this forgets the score, so the next play finds no match in isSameScore and begins
// at zero.
void MidiManager::rewind()
{
    pause();
    // Must come before scoreElement is cleared below, as the flow is found through it.
    setPlayhead (nullptr);
    // Takes the old events out of the locked part, so they are deleted after the thread may run
    // again.
    juce::MidiMessageSequence old;
    {
        const juce::ScopedLock sl (thread->getLock());
        sequence.swapWith (old);
        position = 0.0;
        eventIndex = 0;
        lastFillPosition = -1.0;
        thread->setPosition (0.0, -1);
        thread->setEnd (0.0, 0);
        score = nullptr;
        cursor = nullptr;
        columnTops.clear();
        columnTimes.clear();
    }
    scoreElement = nullptr;
}

// Call it under the thread's lock and after the new sequence is swapped in, as the times are read
// from it. Entry k of columnTops belongs to entry k of columnTimes; the tops may be fewer when the
// graph ends first.
void MidiManager::collectColumnTops (menc::Music* music)
{
    // As many columns as the rendering gave song positions: a graph whose columns run in a
    // circle is walked no further than the rendering went. The k-th song position is the k-th
    // column's (its own number wraps at fourteen bits, the count does not).
    columnTimes.clear();
    for (int i = 0; i < sequence.getNumEvents(); ++i)
        if (sequence.getEventPointer (i)->message.isSongPositionPointer())
            columnTimes.push_back (sequence.getEventTime (i));
    columnTops.clear();
    graph::Node* column = music != nullptr ? topOfColumn (music->getTop()) : nullptr;
    for (; column != nullptr && columnTops.size() < columnTimes.size(); column = nextColumn (column))
        columnTops.push_back (column);
}

// With columns at 0, 1 and 2, a position of 0.5 shows the first and 1.0 shows the second. Without
// the small addition, 1.0 would still show the first.
void MidiManager::updatePlayhead()
{
    const graph::Node* top = nullptr;
    {
        const juce::ScopedLock sl (thread->getLock());
        const double at = thread->getPosition();
        // The last column whose song position comes before the thread's position (and a
        // hair after it): the columns' times rise, so each tick searches them by halves
        // instead of walking the sequence from its start.
        const auto after = std::lower_bound (columnTimes.begin(), columnTimes.end(), at + 1.0e-9);
        // No column has begun yet when the search ends at the first entry; the null top then
        // removes the playhead.
        if (after != columnTimes.begin())
        {
            const auto index = static_cast<std::size_t> (after - columnTimes.begin()) - 1;
            if (index < columnTops.size())
                top = columnTops[index];
        }
    }
    // Called after the thread's lock is released: play takes the notation's lock first and the
    // thread's second, and nesting them the other way here could deadlock.
    setPlayhead (top);
}

void MidiManager::setPlayhead (const graph::Node* columnTop)
{
    if (auto* flow = flowOf (scoreElement))
    {
        // play already holds this lock when it reaches this point through resume, so the lock must
        // be one that a thread can take twice.
        ScopedObjectLock lock (scoreElement);
        flow->setPlayhead (columnTop);
    }
}

bool MidiManager::isSameScore (const menc::Music* music) const
{
    // The null test matters because rewind sets score to null, which would otherwise match a
    // missing music.
    return music != nullptr && music == score;
}

bool MidiManager::isAtEnd() const
{
    const juce::ScopedLock sl (thread->getLock());
    // Also true for an empty sequence, as after a rewind.
    return eventIndex >= sequence.getNumEvents();
}

juce::MidiMessageSequence MidiManager::getSequence() const
{
    const juce::ScopedLock sl (thread->getLock());
    // The copy is made before the lock is released, so the caller's sequence is independent of
    // later swaps.
    return sequence;
}

int MidiManager::getEventIndex() const
{
    const juce::ScopedLock sl (thread->getLock());
    return eventIndex;
}

//==============================================================================
void MidiManager::fill (juce::OwnedArray<juce::MidiMessage>& batch, PlaybackState& state)
{
    // The thread holds its lock, under which the message thread also replaces the sequence.
    fillFromSequence (sequence, batch, state);
    // Kept for the message thread: resume and isAtEnd read the index, restartScore the position.
    eventIndex = state.eventIndex;
    lastFillPosition = state.position;

    // The end: every event handed over, or (for a rendering without events) the next tick
    // passes the end. The posted function holds the tree, not this manager, and clicks only
    // while the score is still playing.
    PlaybackState next = state;
    next.position += next.tickLength;
    if (state.isFinished() || next.isFinished())
    {
        juce::MessageManager::callAsync ([tree = endTree]() mutable
        {
            // Several fills may post this before the pause takes effect. The first click stops
            // playback; the test keeps a later one from starting it again.
            if (isTransportPlaying (tree))
                clickTransportPlayPause (tree, nullptr);
        });
    }
}

void MidiManager::output (const juce::MidiMessage& message)
{
    auto& collector = player.getMidiMessageCollector();
    // Without a running device nothing drains the collector: start its clock again so that
    // it neither grows nor counts time it was not run.
    if (! audioCallback.running)
        collector.reset (44100.0);
    juce::MidiMessage stamped (message);
    // The message carries its time in the score, while the collector needs the present clock time,
    // so a copy is stamped.
    stamped.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector.addMessageToQueue (stamped);
}

void MidiManager::allSoundOff()
{
    for (int channel = 1; channel <= 16; ++channel)
        output (juce::MidiMessage::allSoundOff (channel));
}

//==============================================================================
void MidiManager::noteOn (int note, float velocity, int channel)
{
    // JUCE takes the channel first, unlike the parameters of this method.
    output (juce::MidiMessage::noteOn (channel, note, velocity));
}

void MidiManager::noteOff (int note, int channel)
{
    output (juce::MidiMessage::noteOff (channel, note));
}

// The first four notes form the major chord on the fifth, the last four the chord on the base;
// major only raises the latter's third. Base 43 in major gives 50, 57, 62, 66, then 43, 59, 62,
// 67; in minor, 59 becomes 58.
std::array<int, 8> MidiManager::testChordNotes (int base, bool major)
{
    return { base + 7, base + 14, base + 19, base + 23, base, base + (major ? 16 : 15), base + 19, base + 24 };
}

// Blocks the caller for about 250 ms: the first chord sounds from 0 to 100, the second from 150 to
// 250. Each wait is counted from the start, so delays do not add up.
void MidiManager::playTestChords()
{
    auto& random = juce::Random::getSystemRandom();
    // The base lies between 43 and 55, so the highest note is at most 79.
    const int base = 43 + random.nextInt (13);
    const auto notes = testChordNotes (base, random.nextBool());
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto chord = [this, &notes] (int first, bool on)
    {
        for (int i = first; i < first + 4; ++i)
            if (on)
                noteOn (notes[static_cast<std::size_t> (i)], 0.8f, 1);
            else
                noteOff (notes[static_cast<std::size_t> (i)], 1);
    };
    chord (0, true);
    juce::Time::waitForMillisecondCounter (static_cast<juce::uint32> (start + 100.0));
    chord (0, false);
    juce::Time::waitForMillisecondCounter (static_cast<juce::uint32> (start + 150.0));
    chord (4, true);
    juce::Time::waitForMillisecondCounter (static_cast<juce::uint32> (start + 250.0));
    chord (4, false);
}
