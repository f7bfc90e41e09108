/*
 * Drives the playback thread against a client whose script takes the place of a score, mostly by
 * calling tick by hand so that no real time passes. A tick calls the client's fill, which hands
 * over the messages that are due and moves the event index in the shared state; the thread sends
 * them back through output, where they are recorded. A test first sets the end and, where needed,
 * the position, then unpauses, then ticks. Two tests start the real thread instead, and one
 * repositions from a second thread while a tick is under way.
 */
#include "playback/MidiPlaybackThread.h"
#include "support/CpuGrowth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace playbackthreadtest
{
// Hands over scripted messages when the position reaches their beat, and records what the
// thread sends back.
struct ScriptedClient : MidiPlaybackThread::MidiPlaybackClient
{
    void fill (juce::OwnedArray<juce::MidiMessage>& batch, PlaybackState& state) override
    {
        ++fills;
        // The loop stops at the first message that is not yet due, so a script must be in time
        // order. The cursor is the state's own index, which lets setPosition move it. With
        // handAheadBeats at 10.0, a message at beat 2.0 is handed over at position 0.0.
        while (state.eventIndex < (int) script.size() && script[(size_t) state.eventIndex].getTimeStamp() <= state.position
               + (handAheadBeats))
        {
            // The batch owns and deletes its messages, so it gets a heap copy and the script stays
            // whole.
            batch.add (new juce::MidiMessage (script[(size_t) state.eventIndex]));
            ++state.eventIndex;
        }
        // Runs inside the tick, after the hand-over, so a test can act while the thread is in the
        // middle of its work.
        if (duringFill)
            duringFill();
    }

    void output (const juce::MidiMessage& message) override
    {
        sent.push_back (message);
        // Raised after the push, so a count of 2 seen from another thread means both messages have
        // been stored.
        ++sentCount;
    }

    juce::StringArray sentText() const
    {
        juce::StringArray lines;
        for (const auto& m : sent)
            lines.add (m.getDescription());
        return lines;
    }

    std::vector<juce::MidiMessage> script;
    double handAheadBeats = 0.0;
    std::vector<juce::MidiMessage> sent;
    std::function<void()> duringFill;
    int fills = 0;
    // The one record that may be read while the real thread runs; the vector itself is read only
    // once that thread has stopped.
    std::atomic<int> sentCount { 0 };
};

juce::MidiMessage at (juce::MidiMessage m, double beats)
{
    m.setTimeStamp (beats);
    return m;
}

TEST (MidiPlaybackThread, ANewThreadIsPausedAndSendsNothing)
{
    ScriptedClient client;
    client.script = { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0) };
    MidiPlaybackThread thread (&client, 100, 88.0);
    thread.setEnd (1.0, 1);
    EXPECT_EQ (thread.getThreadName(), "Midi Playback Thread");
    EXPECT_TRUE (thread.isPaused());
    // A paused tick returns without asking the client for anything, which the fill count of 0
    // confirms.
    EXPECT_EQ (thread.tick(), MidiPlaybackThread::Next::waitUntilWoken);
    EXPECT_TRUE (client.sent.empty());
    EXPECT_EQ (client.fills, 0);
    thread.setPaused (false);
    // This tick sends the only event, which uses up the event count of 1, yet it still answers
    // waitTick: the end is acted on by the tick after it.
    EXPECT_EQ (thread.tick(), MidiPlaybackThread::Next::waitTick);
    ASSERT_EQ (client.sent.size(), 1u);
    EXPECT_TRUE (client.sent[0].isNoteOn());
}

TEST (MidiPlaybackThread, FinishedStates)
{
    // The limit lies half a tick past the end: with ticks of 0.01 and an end of 4.0, position
    // 4.005 still plays and 4.0051 is finished. Using up the events finishes early, as 3 of 3 does
    // at beat 3.0, unless the count is 0. A stop request finishes at once, whatever the position.
    const struct { double position, end; int index, count; bool stop, finished; } cases[] = {
        { 4.005, 4.0, 0, 0, false, false },
        { 4.0051, 4.0, 0, 0, false, true },
        { 3.0, 4.0, 2, 3, false, false },
        { 3.0, 4.0, 3, 3, false, true },
        { 3.0, 4.0, 0, 0, false, false },   // no events: only the end counts
        { 0.0, 4.0, 0, 3, true, true },
    };
    for (const auto& c : cases)
    {
        PlaybackState s;
        s.position = c.position;
        s.end = c.end;
        s.tickLength = 0.01;
        s.eventIndex = c.index;
        s.eventCount = c.count;
        s.stopRequested = c.stop;
        EXPECT_EQ (s.isFinished(), c.finished) << c.position << " " << c.end << " " << c.index << "/" << c.count;
    }
}

TEST (MidiPlaybackThread, SteppedTickByTickItPlaysToTheEndThenPausesItself)
{
    ScriptedClient client;
    client.script = { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0),
                      at (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 100), 0.5) };
    MidiPlaybackThread thread (&client, 100, 60.0);
    // Position 0.51 is not beyond the end by half a tick, so here it is the event count that ends
    // the play: both events are used up after the tick at 0.50.
    thread.setEnd (0.51, 2);
    thread.setPosition (0.0, 0);
    thread.setPaused (false);
    int ticks = 0;
    // The call that answers waitUntilWoken ends the loop uncounted; it is the 52nd, and it pauses
    // the thread without moving the position.
    while (thread.tick() == MidiPlaybackThread::Next::waitTick)
        ++ticks;
    // Ticks at 0.00 ... 0.50: the note off is due at the 51st.
    EXPECT_EQ (ticks, 51);
    EXPECT_TRUE (thread.isPaused());
    // The position is reached in steps of a hundredth of a beat, so it is compared with a
    // tolerance for rounding.
    EXPECT_NEAR (thread.getPosition(), 0.51, 1e-9);
    ASSERT_EQ (client.sent.size(), 2u);
    EXPECT_TRUE (client.sent[1].isNoteOff());
    EXPECT_EQ (thread.tick(), MidiPlaybackThread::Next::waitUntilWoken);
}

TEST (MidiPlaybackThread, ANoteOffAndANoteOnAtOneBeatGoNoteOffFirst)
{
    ScriptedClient client;
    // The second message is a note on with velocity 0, which MIDI treats as a note off, so it must
    // move ahead with the real note off. Within each group the script's order has to survive: 60
    // before 61, then note 62 before the controller.
    client.script = { at (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 1.0),
                      at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 1.0),
                      at (juce::MidiMessage::controllerEvent (1, 7, 100), 1.0),
                      at (juce::MidiMessage::noteOff (1, 61), 1.0) };
    MidiPlaybackThread thread (&client, 100, 60.0);
    thread.setEnd (2.0, 4);
    // Starting at beat 1.0 with index 0 makes all four messages due in a single tick.
    thread.setPosition (1.0, 0);
    thread.setPaused (false);
    thread.tick();
    ASSERT_EQ (client.sent.size(), 4u);
    juce::StringArray expected;
    expected.add (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0).getDescription());
    expected.add (juce::MidiMessage::noteOff (1, 61).getDescription());
    expected.add (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90).getDescription());
    expected.add (juce::MidiMessage::controllerEvent (1, 7, 100).getDescription());
    EXPECT_EQ (client.sentText().joinIntoString ("|"), expected.joinIntoString ("|"));
}

TEST (MidiPlaybackThread, CompareMessages)
{
    const auto on = at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 1.0);
    const auto off = at (juce::MidiMessage::noteOff (1, 60), 1.0);
    const auto zeroOn = at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 1.0);
    const auto early = at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0.5);
    const auto cc = at (juce::MidiMessage::controllerEvent (1, 7, 1), 1.0);
    // Time decides first, so the early note on precedes even a note off. At equal times note offs,
    // including velocity 0, come before everything else, and all other pairs tie. Because ties
    // give 0, keeping the script's order among them depends on a stable sort.
    const struct { const juce::MidiMessage *a, *b; int result; } cases[] = {
        { &early, &on, -1 }, { &on, &early, 1 }, { &off, &on, -1 }, { &on, &off, 1 }, { &zeroOn, &cc, -1 },
        { &on, &cc, 0 }, { &off, &zeroOn, 0 }, { &early, &off, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (MidiPlaybackThread::compareMessages (c.a, c.b), c.result)
            << c.a->getDescription() << " vs " << c.b->getDescription();
}

TEST (MidiPlaybackThread, PausingSilencesEveryChannelOnlyWhenMessagesAreQueued)
{
    ScriptedClient client;
    client.handAheadBeats = 10.0; // hands over the future note off at once: it waits in the queue
    client.script = { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0),
                      at (juce::MidiMessage::noteOff (1, 60), 2.0) };
    MidiPlaybackThread thread (&client, 100, 60.0);
    thread.setEnd (3.0, 2);
    thread.setPaused (false);
    thread.tick();
    // The note on at 0.0 has gone out; the note off at 2.0 is what remains.
    ASSERT_EQ (thread.getQueueSize(), 1);
    // Cleared so that what follows counts only the messages sent by pausing.
    client.sent.clear();
    thread.setPaused (true);
    // Pausing sends from within setPaused itself, with no further tick: one message for each of
    // the 16 MIDI channels.
    ASSERT_EQ (client.sent.size(), 16u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& m = client.sent[(size_t) channel - 1];
        EXPECT_TRUE (m.isAllSoundOff());
        EXPECT_EQ (m.getChannel(), channel);
        EXPECT_EQ (m.getControllerValue(), 0);
    }

    // With no events the queue stays empty, so the same steps must send nothing.
    ScriptedClient quiet;
    MidiPlaybackThread idle (&quiet, 100, 60.0);
    idle.setEnd (3.0, 0);
    idle.setPaused (false);
    idle.tick();
    idle.setPaused (true);
    EXPECT_TRUE (quiet.sent.empty());
}

TEST (MidiPlaybackThread, GainScalesNoteOnVelocitiesOnly)
{
    // The gain is held to 0 ... 1 before it is applied: 2.0 leaves 120 as 120 rather than raising
    // it to 127, and -1.0 gives 0. The product is rounded, not cut off: 0.25 x 127 = 31.75 becomes
    // 32.
    const struct { double gain; int velocity, heard; } cases[] = {
        { 0.5, 120, 60 }, { 1.0, 120, 120 }, { 0.0, 120, 0 }, { 2.0, 120, 120 }, { -1.0, 100, 0 }, { 0.25, 127, 32 } };
    for (const auto& c : cases)
    {
        ScriptedClient client;
        MidiPlaybackThread thread (&client, 100, 60.0);
        thread.setGain (c.gain);
        thread.sendMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) c.velocity));
        thread.sendMessage (juce::MidiMessage::noteOff (1, 60, (juce::uint8) c.velocity));
        ASSERT_EQ (client.sent.size(), 2u);
        EXPECT_EQ (client.sent[0].getVelocity(), c.heard) << "gain " << c.gain;
        EXPECT_EQ (client.sent[1].getVelocity(), c.velocity) << "gain " << c.gain;
    }
}

TEST (MidiPlaybackThread, TicksLastOneHundredthOfABeatAtTheTempo)
{
    // A beat lasts 60000 / tempo milliseconds and a tick is a hundredth of it, hence 600 / tempo:
    // 10 ms at 60. A tempo of 0 or less counts as 60, not as the 120 given to the constructor,
    // which would make 5 ms.
    const struct { double tempo, milliseconds; } cases[] = {
        { 60.0, 10.0 }, { 88.0, 600.0 / 88.0 }, { 208.0, 600.0 / 208.0 }, { 0.0, 10.0 }, { -5.0, 10.0 } };
    for (const auto& c : cases)
    {
        MidiPlaybackThread thread (nullptr, 100, 120.0);
        thread.setTempo (c.tempo);
        EXPECT_DOUBLE_EQ (thread.tickMilliseconds(), c.milliseconds) << "tempo " << c.tempo;
    }
}

TEST (MidiPlaybackThread, ARepositionDuringATickIsKept)
{
    ScriptedClient client;
    client.script = { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0),
                      at (juce::MidiMessage::noteOff (1, 60), 4.0) };
    MidiPlaybackThread thread (&client, 100, 60.0);
    thread.setEnd (5.0, 2);
    thread.setPaused (false);
    std::thread other;
    std::atomic<bool> repositioned { false };
    client.duringFill = [&]
    {
        // Starts the second thread once only; assigning to a std::thread that is still joinable
        // would end the program.
        if (other.joinable())
            return;
        // The flag is set after setPosition returns, so it stays false for as long as that call is
        // held up by the tick.
        other = std::thread ([&] { thread.setPosition (3.0, 1); repositioned = true; });
        // The other thread must wait for this tick to end.
        juce::Thread::sleep (20);
        EXPECT_FALSE (repositioned.load());
    };
    thread.tick();
    other.join();
    EXPECT_TRUE (repositioned.load());
    // The tick's own advance from 0.0 must not overwrite the position set meanwhile, nor its event
    // index the new one.
    EXPECT_DOUBLE_EQ (thread.getPosition(), 3.0);
    EXPECT_EQ (thread.getState().eventIndex, 1);
}

TEST (MidiPlaybackThread, DestroyingAPausedRunningThreadWakesAndJoinsIt)
{
    ScriptedClient client;
    auto thread = std::make_unique<MidiPlaybackThread> (&client, 100, 60.0);
    thread->startThread();
    juce::Thread::sleep (5); // let it reach its wait
    EXPECT_TRUE (thread->isThreadRunning());
    // Stop returns only when the thread has ended, though it was waiting while paused with nothing
    // due to wake it.
    thread->stop();
    EXPECT_FALSE (thread->isThreadRunning());
    thread.reset();
}

TEST (MidiPlaybackThread, ARunningThreadPlaysItsScriptAndGoesIdle)
{
    ScriptedClient client;
    client.script = { at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0),
                      at (juce::MidiMessage::noteOff (1, 60), 0.05) };
    MidiPlaybackThread thread (&client, 100, 208.0);
    thread.setEnd (0.06, 2);
    thread.startThread();
    thread.setPaused (false);
    // Bounds the wait, so a thread that never goes idle fails the test instead of hanging it. The
    // script itself needs only about 14 ms: 0.05 beats at tempo 208.
    const auto limit = juce::Time::getMillisecondCounter() + 20000;
    while (! (thread.isPaused() && client.sentCount >= 2) && juce::Time::getMillisecondCounter() < limit)
        juce::Thread::sleep (2);
    EXPECT_TRUE (thread.isPaused());
    // Joined before the recorded messages are read, as the playback thread writes that vector.
    thread.stop();
    ASSERT_EQ (client.sent.size(), 2u);
    EXPECT_TRUE (client.sent[0].isNoteOn());
    EXPECT_TRUE (client.sent[1].isNoteOff());
}
// Many messages at one moment (a chord of a great many voices) are queued and sent in one
// tick in work linear in their count: taking each off the front of the batch, and then of
// the queue, moved all the others every time.
TEST (MidiPlaybackThread, AMomentOfManyMessagesIsSentInLinearWork)
{
    // The client is declared first so that the thread, which keeps a pointer to it, is destroyed
    // first. Each run lives on the heap, so that pointer stays good when the run is handed on.
    struct Run
    {
        ScriptedClient client;
        std::unique_ptr<MidiPlaybackThread> thread;
    };
    const auto make = [] (std::int64_t count)
    {
        auto run = std::make_unique<Run>();
        for (std::int64_t i = 0; i < count; ++i)
            run->client.script.push_back (at (juce::MidiMessage::noteOn (1, 60 + (int) (i % 12), (juce::uint8) 100), 0.0));
        run->thread = std::make_unique<MidiPlaybackThread> (&run->client, 100, 88.0);
        run->thread->setEnd (1.0, (int) count);
        run->thread->setPaused (false);
        return run;
    };
    std::size_t sentAt8N = 0;
    const auto growth = cpugrowth::measure (4000, make,
                                            [&] (std::unique_ptr<Run>& run)
                                            {
                                                run->thread->tick();
                                                // Overwritten by each run, so it ends up holding the
                                                // count of the last one, eight times the base size:
                                                // 8 x 4000 = 32000.
                                                sentAt8N = run->client.sent.size();
                                            });
    EXPECT_EQ (sentAt8N, 32000u);
    EXPECT_LT (growth.ratio(), cpugrowth::growthLimit) << growth.describe();
}

} // namespace playbackthreadtest
