/*
 * Drives the MIDI playback manager through a rig that holds a score, a transport tree and, as a
 * rule, a transport bar, and checks the messages it sends. A press on the bar or a change to the
 * tree reaches the manager, which renders the score and feeds the events to its playback thread.
 * The tests stop that thread and tick it themselves, so positions are exact; one test runs the
 * real thread instead. Button clicks and the end of playback arrive as posted messages, so the
 * message loop has to be pumped before their effect shows.
 */
#include "TestAudioDevices.h"
#include "WindowEvents.h"
#include "PlaybackScores.h"

#include "document/ManagerTestSupport.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/PieceFixtures.h"
#include "playback/MidiManager.h"
#include "playback/Transport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using namespace playbackscores;

namespace midimanagertest
{
// The manager with its output recorded (it still goes on to the player's collector).
class RecordingManager : public MidiManager
{
public:
    using MidiManager::MidiManager;

    void output (const juce::MidiMessage& message) override
    {
        {
            // The inner scope frees the mutex before the base class sends the message on, so a
            // slow send does not hold up takeSent.
            const std::lock_guard<std::mutex> guard (mutex);
            sent.push_back (message);
        }
        MidiManager::output (message);
    }

    std::vector<juce::MidiMessage> takeSent()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        auto taken = std::move (sent);
        // A moved-from vector is valid but its contents are unspecified, so it is cleared. Each
        // message is thus handed out once, and a second take shows just what was sent since the
        // first.
        sent.clear();
        return taken;
    }

private:
    // Guards sent: with the real thread running, messages can be added while the test takes them.
    std::mutex mutex;
    std::vector<juce::MidiMessage> sent;
};

// The two flags keep a note on of velocity 0 apart from a note off: isNoteOn (true) counts it as
// an on, and isNoteOff (false) does not count it as an off. With the gain at 0 a C5 therefore
// reads "on 72 0" and not "off 72". Messages of other kinds are left out.
juce::StringArray notesOf (const std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray lines;
    for (const auto& m : messages)
        if (m.isNoteOn (true))
            lines.add ("on " + juce::String (m.getNoteNumber()) + " " + juce::String (m.getVelocity()));
        else if (m.isNoteOff (false))
            lines.add ("off " + juce::String (m.getNoteNumber()));
    return lines;
}

int allSoundOffs (const std::vector<juce::MidiMessage>& messages)
{
    int count = 0;
    for (const auto& m : messages)
        count += m.isAllSoundOff() ? 1 : 0;
    return count;
}

// A document manager with fakes, a score element in a document, a manager with no audio
// device and no piano, and (unless asked otherwise) a transport bar whose tree the manager
// adopted. stepped stops the manager's thread so that the test ticks it.
struct Rig
{
    explicit Rig (const juce::String& text, bool stepped = true, bool withBar = true,
                  juce::AudioDeviceManager* devices = nullptr)
        : deviceManager (devices)
    {
        // An empty text gives a score without any content, which the test of a score that renders
        // nothing relies on. release() gives up the parsed score's smart pointer, so the score is
        // not deleted when the temporary goes.
        flow = new Vl2NotationFlow (piecetest::context(), &document.getDocumentProxy(),
                                    text.isEmpty() ? new menc::Music (graph::analysisNodeFactory())
                                                   : musicOf (text).release());
        score.setProperty ("notation", juce::var (new Veltrana2Notation (flow)), nullptr);
        // With the thread left running, it and the test would both call tick, and the positions
        // the tests expect could not be relied on.
        if (stepped)
            manager.getThread().stop();
        if (withBar)
        {
            bar = std::make_unique<Transport>();
            manager.setTransportState (bar->getTransport());
        }
    }

    ~Rig()
    {
        // The manager lets go of the tree before the bar that owns it is destroyed. A test that
        // has destroyed the bar itself skips this block and has to call resetTransportState on its
        // own. The pump comes last, so that messages still waiting are delivered while the members
        // exist.
        if (bar != nullptr)
        {
            manager.resetTransportState();
            bar.reset();
        }
        pump();
    }

    juce::ValueTree& tree() { return bar != nullptr ? bar->getTransport() : manager.getTransport(); }
    void select() { documents.setActiveElement (score, container); }
    // Ticks until the thread's position passes beats (or it pauses itself).
    void tickTo (double beats)
    {
        auto& thread = manager.getThread();
        // The margin of 1e-9 absorbs rounding: a position that sums to a hair under the wanted
        // beat counts as reached and does not cost one more tick. Position only moves forward
        // here, so a test must ask for rising beats.
        while (thread.getPosition() < beats - 1e-9 && thread.tick() == MidiPlaybackThread::Next::waitTick)
        {
        }
    }
    void tickToEnd()
    {
        while (manager.getThread().tick() == MidiPlaybackThread::Next::waitTick)
        {
        }
    }
    // Needed after triggerClick, which only posts the click, and after the end of playback, which
    // is posted too. Without it the checks that follow would see the state from before the press.
    static void pump (int milliseconds = 5)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
        deliverPostedMessages();
    }
    // Counts the clicks asked for through the tree, not the user's presses: after one press and a
    // run to the end it is 1, not 2.
    int clicks() { return tree().getProperty (TransportIds::clickPlayPause, 0); }

    // The order of the members matters. The manager is built from documents, deviceManager and
    // resources, so they come before it, and members are destroyed in reverse order, so the
    // manager goes before them.
    mgrtest::ManagerFixture fixture;
    DocumentManager documents { fixture.shell, fixture.services };
    mgrtest::TempFolder resources;
    Document document { fixture.fakes.services() };
    Vl2NotationFlow::Ptr flow;
    juce::ValueTree score { "vl2notation" }, container { "document" };
    juce::AudioDeviceManager* deviceManager = nullptr;
    RecordingManager manager { documents, deviceManager, resources.folder };
    std::unique_ptr<Transport> bar;
};

// Four quarter notes, one to a beat: 72 at beat 0, 74 at 1, 76 at 2 and 77 at 3. The beats that
// tests tick to, such as 1.5 or 2.5, fall in the middle of a note.
const juce::String scale = sopranoOnly ("C5 D5 E5 F5 |");

TEST (MidiManager, TransportTreeDefaults)
{
    auto tree = makeTransportData();
    EXPECT_EQ (tree.getType().toString(), "TransportData");
    EXPECT_DOUBLE_EQ (getTransportGain (tree), 1.0);
    EXPECT_DOUBLE_EQ (getTransportTempo (tree), 88.0);
    EXPECT_DOUBLE_EQ (getTransportPosition (tree), 0.0);
    EXPECT_FALSE (isTransportPlaying (tree));
    EXPECT_FALSE (isTransportEnabled (tree));
    clickTransportPlayPause (tree, nullptr);
    clickTransportPlayPause (tree, nullptr);
    triggerTransportRewind (tree, nullptr);
    // The property is a counter and not a flag: two clicks leave 2. A ValueTree tells its
    // listeners only about a value that differs, so counting up makes each click a change they
    // see. The name is checked as the tree spells it.
    EXPECT_EQ ((int) tree.getProperty ("TransportClickPlayPlause"), 2);
    EXPECT_EQ ((int) tree.getProperty ("TransportRewind"), 1);
}

TEST (MidiManager, ItsOwnFirstTreeDoesNotReachIt)
{
    Rig rig (scale, true, false);
    rig.select();
    // Setting play on the tree the manager made for itself has no effect; a tree has to be handed
    // over with setTransportState before its changes drive playback.
    setTransportPlaying (rig.manager.getTransport(), true, nullptr);
    EXPECT_TRUE (rig.manager.getThread().isPaused());
    EXPECT_EQ (rig.manager.getSequence().getNumEvents(), 0);
}

TEST (MidiManager, SelectingAScoreEnablesTheBarByItsPlaybackSetting)
{
    for (const bool enabled : { true, false })
    {
        Rig rig (scale);
        // Set before select, because selecting the score is what carries the setting to the tree
        // and the bar.
        rig.flow->PlaybackEnabled = enabled;
        rig.select();
        EXPECT_EQ (isTransportEnabled (rig.tree()), enabled);
        EXPECT_EQ (rig.bar->isEnabled(), enabled);
        rig.documents.setActiveElement (juce::ValueTree ("textbox"), rig.container);
        EXPECT_FALSE (isTransportEnabled (rig.tree()));
    }
}

TEST (MidiManager, PlayingRendersTheScoreAndFeedsTheThread)
{
    Rig rig (scale);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    EXPECT_TRUE (isTransportPlaying (rig.tree()));
    EXPECT_TRUE (rig.bar->isShowingPause());
    EXPECT_FALSE (rig.manager.getThread().isPaused());
    // The four quarters last 4 beats, and the thread's end lies 0.01 beat behind them.
    EXPECT_DOUBLE_EQ (rig.manager.getThread().getState().end, 4.01);
    EXPECT_DOUBLE_EQ (rig.manager.getThread().getTempo(), 88.0);
    EXPECT_DOUBLE_EQ (rig.manager.getThread().getGain(), 1.0);
    // Throws away what starting playback has sent, so the next take holds just the ticked part.
    rig.manager.takeSent();
    rig.tickTo (2.5);
    // At beat 2.5 the first two notes are over and the third, begun at beat 2, still sounds, so 76
    // has an on and no off.
    EXPECT_EQ (notesOf (rig.manager.takeSent()).joinIntoString (","), "on 72 127,off 72,on 74 122,off 74,on 76 126");
}

TEST (MidiManager, TempoAndGainChangesReachTheThread)
{
    Rig rig (scale);
    rig.select();
    setTransportPlaying (rig.tree(), true, nullptr);
    setTransportTempo (rig.tree(), 120.0, nullptr);
    // At 120 beats a minute a beat lasts 500 ms, so a tick of 5 ms is a hundredth of a beat.
    EXPECT_DOUBLE_EQ (rig.manager.getThread().tickMilliseconds(), 5.0);
    setTransportGain (rig.tree(), 0.0, nullptr);
    rig.manager.takeSent();
    rig.tickTo (1.5);
    // Gain 0 silences the note ons; playback goes on.
    EXPECT_EQ (notesOf (rig.manager.takeSent()).joinIntoString (","), "on 72 0,off 72,on 74 0");
    EXPECT_FALSE (rig.manager.getThread().isPaused());
}

TEST (MidiManager, PlayAfterAPauseInWhichANoteWasAddedPlaysIt)
{
    Rig rig (scale);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickTo (1.5);
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
    EXPECT_TRUE (rig.manager.getThread().isPaused());
    // One all-sound-off for each of the 16 MIDI channels. The take also removes the notes played
    // so far, so the last check of this test sees only what follows the pause.
    EXPECT_EQ (allSoundOffs (rig.manager.takeSent()), 16);

    // A G5 above the soprano's E5 (the third chord) and a C4 in the first chord, before the
    // paused position.
    {
        // The score is locked while its graph is changed, and the block frees the lock before play
        // is pressed again.
        ScopedObjectLock lock (rig.flow.get());
        int chord = 0;
        for (graph::Node* column = rig.flow->getMusic()->getTop(); column != nullptr; column = nextColumn (column))
        {
            graph::Node* token = column->next (graph::TokenLink, graph::forward);
            auto* chordToken = dynamic_cast<graph::ChordToken*> (token);
            // Columns without a chord are passed over uncounted, so chord numbers 0 to 3 stand for
            // the four notes of the scale.
            if (chordToken == nullptr)
                continue;
            if (chord == 0 || chord == 2)
            {
                auto* note = new graph::NoteNode;
                note->pitch = StaffPitchWord (PitchWord::parse (chord == 0 ? "C4" : "G5"), 1);
                chordToken->addLink (note, graph::NoteLink, graph::forward);
            }
            ++chord;
        }
        // Shows that the walk met all four chords, and so that both notes were added where the
        // expected text needs them.
        ASSERT_EQ (chord, 4);
    }
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    EXPECT_TRUE (isTransportPlaying (rig.tree()));
    rig.tickTo (3.5);
    // Playback goes on from beat 1.5 in a fresh rendering. The D5 gets its off but no second on,
    // the E5 (76) and the added G5 (79) start together at beat 2, and the added C4 (60) is not
    // heard, as its chord lies before the paused position.
    EXPECT_EQ (notesOf (rig.manager.takeSent()).joinIntoString (","), "off 74,on 76 126,on 79 126,off 76,off 79,on 77 122");
}

TEST (MidiManager, TheEndClicksTheBarBackToPlayAndTheNextPlayStartsOver)
{
    Rig rig (scale);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickToEnd();
    // Four notes, each with an on and an off.
    EXPECT_EQ (notesOf (rig.manager.takeSent()).size(), 8);
    EXPECT_TRUE (rig.manager.isAtEnd());
    Rig::pump (20);
    EXPECT_EQ (rig.clicks(), 1);
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
    EXPECT_FALSE (rig.bar->isShowingPause());
    EXPECT_TRUE (rig.manager.getThread().isPaused());

    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickTo (0.5);
    // The position went back to the start: a play that resumed at the end would send no C5 here.
    EXPECT_EQ (notesOf (rig.manager.takeSent()).joinIntoString (","), "on 72 127");
}

TEST (MidiManager, AnEndReachedAfterTheUserPausedNeverRestartsPlay)
{
    Rig rig (scale);
    rig.select();
    setTransportPlaying (rig.tree(), true, nullptr);
    rig.tickToEnd();           // the end is posted ...
    // The order is the point of the test: the pause comes before the pump delivers the end. The
    // click for the end toggles play, so if it were still made here it would start playback again.
    setTransportPlaying (rig.tree(), false, nullptr);   // ... and the user pauses first
    Rig::pump (20);
    EXPECT_EQ (rig.clicks(), 0);
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
}

TEST (MidiManager, AScoreThatRendersNothingStillEnds)
{
    Rig rig ("");
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    // Even without notes the ticks have to run out; otherwise the bar would go on showing pause.
    rig.tickToEnd();
    Rig::pump (20);
    EXPECT_EQ (rig.clicks(), 1);
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
    EXPECT_FALSE (rig.bar->isShowingPause());
}

TEST (MidiManager, DeselectingAPlayingScoreStopsRewindsAndDisablesTheBar)
{
    Rig rig (scale);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickTo (1.5);
    // Nothing is pumped between this call and the checks, so the stop, the rewind and the disabled
    // bar must all take effect inside it.
    rig.documents.setActiveElement (juce::ValueTree ("textbox"), rig.container);
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
    EXPECT_FALSE (rig.bar->isShowingPause());
    EXPECT_FALSE (rig.bar->isEnabled());
    EXPECT_TRUE (rig.manager.getThread().isPaused());
    EXPECT_EQ (rig.manager.getSequence().getNumEvents(), 0);
    EXPECT_DOUBLE_EQ (rig.manager.getThread().getPosition(), 0.0);
    EXPECT_EQ (rig.manager.getThread().getState().eventCount, 0);
}

TEST (MidiManager, RewindWhilePlayingClicksTheBarAndRewinds)
{
    Rig rig (scale);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickTo (2.5);
    rig.bar->getRewindButton().triggerClick();
    Rig::pump (20);
    EXPECT_EQ (rig.clicks(), 1);
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
    // Rewinding drops the rendered events, so the next play renders the score again and begins
    // with its first note.
    EXPECT_EQ (rig.manager.getSequence().getNumEvents(), 0);
    rig.manager.takeSent();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickTo (0.5);
    EXPECT_EQ (notesOf (rig.manager.takeSent()).joinIntoString (","), "on 72 127");
}

TEST (MidiManager, DestroyingTheBarWhilePlayingPauses)
{
    Rig rig (scale);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    EXPECT_FALSE (rig.manager.getThread().isPaused());
    // Destroying the bar alone has to pause the thread, before any message is pumped. As the bar
    // is gone, the rig's destructor will not release the tree, which is why the test does so at
    // its end.
    rig.bar.reset();
    EXPECT_TRUE (rig.manager.getThread().isPaused());
    rig.manager.resetTransportState();
}

TEST (MidiManager, PlaysAScoreThroughWithoutAnAudioDevice)
{
    // The real thread, at the fastest tempo: two beats of eighths.
    Rig rig (sopranoOnly ("C5/8 D5/8 E5/8 F5/8 |", 1, "meter: 2/4\n").replace ("r/1", "r/2"), false);
    // A beat lasts about 288 ms at 208 beats a minute, so the two beats take about 0.6 s. The 20
    // seconds allowed below are a limit for a slow machine; the wait ends as soon as the bar is
    // back to play.
    setTransportTempo (rig.tree(), 208.0, nullptr);
    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    pumpWindowEventsUntil ([&] { return rig.clicks() == 1 && ! isTransportPlaying (rig.tree()); }, 20000);
    EXPECT_FALSE (isTransportPlaying (rig.tree()));
    EXPECT_FALSE (rig.bar->isShowingPause());
    EXPECT_EQ (notesOf (rig.manager.takeSent()).joinIntoString (","),
               "on 72 127,off 72,on 74 120,off 74,on 76 122,off 76,on 77 120,off 77");
}

TEST (MidiManager, TheEndNotificationOutlivesTheManager)
{
    // A ValueTree is a shared handle to its data, so this outer one keeps the data alive after the
    // rig is gone and can be read at the end.
    juce::ValueTree tree;
    {
        Rig rig (scale, true, false);
        tree = makeTransportData();
        rig.manager.setTransportState (tree);
        rig.select();
        setTransportPlaying (tree, true, nullptr);
        rig.tickToEnd();
        // The end has been posted but not delivered when the manager lets go of the tree. The
        // click still arrives, so the notification must not depend on the manager holding it.
        rig.manager.resetTransportState();
    }
    Rig::pump (20);
    EXPECT_EQ ((int) tree.getProperty ("TransportClickPlayPlause"), 1);
}

TEST (MidiManager, TestChordsResolveADominantInARandomKey)
{
    // Notes 0 to 3 are the dominant and 4 to 7 the chord it resolves to. With base 48 the first
    // chord is 55, 62, 67, 71; the second has 48 at the bottom, 72 at the top, and 64 (major) or
    // 63 (minor) as its third.
    for (int base = 43; base <= 55; ++base)
        for (const bool major : { false, true })
        {
            const auto notes = MidiManager::testChordNotes (base, major);
            EXPECT_EQ (notes[0], base + 7);
            EXPECT_EQ (notes[1], base + 14);
            EXPECT_EQ (notes[2], base + 19);
            EXPECT_EQ (notes[3], base + 23);
            EXPECT_EQ (notes[4], base);
            EXPECT_EQ (notes[5], base + (major ? 16 : 15));
            EXPECT_EQ (notes[7], base + 24);
        }

    Rig rig (scale);
    rig.manager.playTestChords();
    const auto sent = rig.manager.takeSent();
    ASSERT_EQ (sent.size(), 16u);
    // The key is random, so it is worked out from what was sent: the first note lies 7 above the
    // base. The ninth to twelfth messages start the second chord, so sent[9] is its third and
    // tells major from minor.
    const int base = sent[0].getNoteNumber() - 7;
    EXPECT_GE (base, 43);
    EXPECT_LE (base, 55);
    const int third = sent[9].getNoteNumber();
    EXPECT_TRUE (third == base + 15 || third == base + 16);
    const auto expected = MidiManager::testChordNotes (base, third == base + 16);
    for (int i = 0; i < 16; ++i)
    {
        const auto& m = sent[(size_t) i];
        // The 16 messages come in fours: first chord on, off, second chord on, off. For i = 13, i
        // / 4 is 3, an odd group and so an off, and the note is expected[1 * 4 + 1], the third.
        const bool on = (i / 4) % 2 == 0;
        EXPECT_EQ (m.isNoteOn(), on) << i;
        EXPECT_EQ (m.getNoteNumber(), expected[(size_t) ((i / 8) * 4 + i % 4)]) << i;
        EXPECT_EQ (m.getChannel(), 1);
        if (on)
        {
            EXPECT_EQ (m.getVelocity(), 102) << i; // 0.8 of 127
        }
    }
}

//==============================================================================
// A device manager that knows only the test device type (no system device is scanned).
std::unique_ptr<juce::AudioDeviceManager> testDevices (const juce::StringArray& outputNames)
{
    auto devices = std::make_unique<juce::AudioDeviceManager>();
    // The device manager creates the system's device types only while its list of types is empty,
    // so adding one first keeps them out.
    devices->addAudioDeviceType (std::make_unique<testaudio::TestDeviceType> (outputNames));
    return devices;
}

// The alerts the manager asks to show, and the audio settings it asks to open.
struct Shown
{
    std::vector<AlertDialogRecord> alerts;
    int audioSettings = 0;

    // Both callbacks hold a pointer to this object, so it has to outlive the manager they are
    // given to. The tests declare it before the rig for that reason.
    MidiManager::Messages messages()
    {
        return { [this] (AlertDialogRecord record) { alerts.push_back (std::move (record)); },
                 [this] { ++audioSettings; } };
    }
    static juce::String describe (const AlertDialogRecord& record)
    {
        juce::StringArray buttons;
        for (const auto& b : record.buttons)
            buttons.add (b);
        return record.title + " | " + record.message + " | " + buttons.joinIntoString (",");
    }
};

TEST (MidiManager, PlayWithoutAnAudioDeviceThatOpensSaysSoAndOffersTheSettings)
{
    const juce::String noDevice = juce::String ("No audio output device | ") + MidiManager::noDeviceMessage + " | OK,Audio Settings...";
    const struct
    {
        juce::StringArray outputs;
        bool plays;
    } cases[] = {
        { {}, false },                       // no output device at all
        { { "Broken" }, false },             // one that cannot be opened
        { { "Broken", "Speakers" }, true },  // the default one opens now
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.outputs.joinIntoString (","));
        auto devices = testDevices (c.outputs);
        Shown shown;
        {
            // The rig stands in a block of its own, so it is destroyed before shown and the
            // devices its manager points to.
            Rig rig (scale, true, true, devices.get());
            rig.manager.setMessages (shown.messages());
            rig.select();
            ASSERT_TRUE (rig.bar->isEnabled());
            rig.bar->getPlayPauseButton().triggerClick();
            Rig::pump();
            EXPECT_EQ (isTransportPlaying (rig.tree()), c.plays);
            EXPECT_EQ (rig.bar->isShowingPause(), c.plays);
            EXPECT_EQ (rig.manager.getThread().isPaused(), ! c.plays);
            EXPECT_EQ (rig.manager.getSequence().getNumEvents() > 0, c.plays);
            // The press itself opens the device, so one is open afterwards exactly when the score
            // plays.
            EXPECT_EQ (devices->getCurrentAudioDevice() != nullptr, c.plays);
            if (c.plays)
            {
                EXPECT_TRUE (shown.alerts.empty());
                EXPECT_EQ (devices->getCurrentAudioDevice()->getName(), "Speakers");
                // The checks below are about the alert, which a row that plays must not have
                // caused.
                continue;
            }
            ASSERT_EQ (shown.alerts.size(), 1u);
            EXPECT_EQ (Shown::describe (shown.alerts[0]), noDevice);
            // "Audio Settings..." (the last button answers 0) opens the settings; "OK" does not.
            ASSERT_NE (shown.alerts[0].modalCallback, nullptr);
            shown.alerts[0].modalCallback->modalStateFinished (1);
            EXPECT_EQ (shown.audioSettings, 0);
            shown.alerts[0].modalCallback->modalStateFinished (0);
            EXPECT_EQ (shown.audioSettings, 1);
            // Pressed again, it says so again.
            rig.bar->getPlayPauseButton().triggerClick();
            Rig::pump();
            EXPECT_EQ (shown.alerts.size(), 2u);
            EXPECT_FALSE (isTransportPlaying (rig.tree()));
        }
    }
}

// Clicks the component as the user does: a press and a release through its window's peer.
void clickThroughWindow (juce::Component& target)
{
    // The peer works in the window's coordinates, so the centre of the target is converted to
    // them. The window then finds the component under the point itself, which lets a press land on
    // a disabled button as a real one does.
    auto* top = target.getTopLevelComponent();
    auto* peer = top->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = top->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    // Static, so that event times go on rising by 50 ms across calls and a later click never
    // carries an earlier time.
    static juce::int64 time = 1000;
    for (const auto buttons : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 50);
}

TEST (MidiManager, PlayPressedOnTheDisabledBarSaysWhatToSelect)
{
    // The click needs a real window with a peer, which addToDesktop cannot give without a display.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";
    const struct
    {
        const char* selection;
        juce::String alert;
    } cases[] = {
        { "nothing", juce::String ("Nothing to play | ") + MidiManager::nothingToPlayMessage + " | OK" },
        { "text box", juce::String ("Nothing to play | ") + MidiManager::nothingToPlayMessage + " | OK" },
        { "score without playback", juce::String ("Playback is off | ") + MidiManager::playbackOffMessage + " | OK" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selection);
        Shown shown;
        Rig rig (scale);
        rig.manager.setMessages (shown.messages());
        const juce::String selection (c.selection);
        // The row "nothing" matches neither branch and leaves the selection empty.
        if (selection == "text box")
            rig.documents.setActiveElement (juce::ValueTree ("textbox"), rig.container);
        if (selection == "score without playback")
        {
            rig.flow->PlaybackEnabled = false;
            rig.select();
        }
        // The top bar makes the bar disabled until a playable score is selected.
        rig.bar->setEnabled (isTransportEnabled (rig.tree()));
        ASSERT_FALSE (rig.bar->getPlayPauseButton().isEnabled());
        rig.bar->addToDesktop (0);
        rig.bar->setVisible (true);
        clickThroughWindow (rig.bar->getPlayPauseButton());
        Rig::pump();
        ASSERT_EQ (shown.alerts.size(), 1u);
        EXPECT_EQ (Shown::describe (shown.alerts[0]), c.alert);
        EXPECT_FALSE (isTransportPlaying (rig.tree()));
        EXPECT_FALSE (rig.bar->isShowingPause());
        EXPECT_TRUE (rig.manager.getThread().isPaused());
        // A click beside the button says nothing.
        clickThroughWindow (rig.bar->getMuteButton());
        Rig::pump();
        EXPECT_EQ (shown.alerts.size(), 1u);
        // Takes the window away before the rig is destroyed at the end of the row.
        rig.bar->removeFromDesktop();
    }
}

// The score's playhead box in its first system, empty without one.
Box2 playheadBox (Vl2NotationFlow& flow)
{
    // Holds a reference to the score for as long as it is locked.
    const Vl2NotationFlow::Ptr held (&flow);
    ScopedObjectLock lock (held);
    Box2 box;
    if (! flow.findPlayheadBox (0, box))
        return {};
    return box;
}

TEST (MidiManager, ThePlayheadFollowsThePositionAndLeavesAtTheEnd)
{
    Rig rig (scale);
    {
        ScopedObjectLock lock (rig.flow);
        // The width must leave the whole scale in one system, as the checks below look at the
        // first system alone; the ASSERT after typesetting makes sure of it.
        rig.flow->firstWidth = rig.flow->width = 650.0f;
        // Keeps what typesetting prints out of the test's output; the captured text is dropped.
        testing::internal::CaptureStdout();
        rig.flow->typeset (false);
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ (rig.flow->systems.size(), 1u);
    const auto& system = rig.flow->systems.front();
    rig.select();
    EXPECT_EQ (rig.flow->getPlayhead(), nullptr);
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();

    // Each quarter of the scale moves the playhead right, onto the note that sounds, over
    // the system's height.
    std::vector<Box2> boxes;
    for (const double beats : { 0.5, 1.5, 2.5, 3.5 })
    {
        SCOPED_TRACE (beats);
        rig.tickTo (beats);
        // What the manager's timer does while playback runs.
        rig.manager.updatePlayhead();
        const Box2 box = playheadBox (*rig.flow);
        ASSERT_FALSE (box.isEmpty());
        if (! boxes.empty())
        {
            // Compares with the right edge of the previous box, not its left, so the boxes may not
            // even overlap.
            EXPECT_GT (box.left(), boxes.back().right());
        }
        EXPECT_FLOAT_EQ (box.bottom(), system.bounds.bottom());
        EXPECT_FLOAT_EQ (box.top(), system.bounds.top());
        EXPECT_GT (box.width(), 1.0f);
        EXPECT_LT (box.width(), 5.0f);
        boxes.push_back (box);
    }
    // Each box holds the note head of its column: the stamp on the staff row there.
    for (std::size_t i = 0; i < boxes.size(); ++i)
    {
        int found = 0;
        for (std::size_t j = 0; j < system.columns.size(); ++j)
        {
            const Box2 ink = system.columns[j].inkAt (0);
            if (! system.columns[j].holdsTokenOfKind (graph::NodeKind::ChordToken) || ink.isEmpty())
                continue;
            // The column's position plus the middle of its ink: ink from 1 to 4 in a column at 100
            // gives 102.5. Exactly one chord's centre may fall inside each box, so a box that is
            // too wide or stands between two notes fails.
            const float centre = system.xPositions[j] + (ink.left() + ink.right()) / 2.0f;
            if (centre > boxes[i].left() && centre < boxes[i].right())
                ++found;
        }
        EXPECT_EQ (found, 1) << i;
    }

    // A pause keeps the playhead where playback will go on.
    const auto* paused = rig.flow->getPlayhead();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    EXPECT_EQ (rig.flow->getPlayhead(), paused);
    // Rules out that the comparison above passed with no playhead on either side.
    EXPECT_NE (paused, nullptr);
    // Played to the end, it goes.
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickToEnd();
    ASSERT_TRUE (pumpWindowEventsUntil ([&] { return ! isTransportPlaying (rig.tree()); }));
    EXPECT_EQ (rig.flow->getPlayhead(), nullptr);
    // Rewinding while playing takes it away too.
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    rig.tickTo (1.5);
    rig.manager.updatePlayhead();
    ASSERT_NE (rig.flow->getPlayhead(), nullptr);
    rig.bar->getRewindButton().triggerClick();
    Rig::pump();
    EXPECT_EQ (rig.flow->getPlayhead(), nullptr);
}

// A song position's own number wraps at fourteen bits; the playhead counts the columns, so
// in a score of more columns than that it stands on the column that sounds, not on one
// 16,384 columns before it.
TEST (MidiManager, ThePlayheadFindsItsColumnPastFourteenBitsOfSongPositions)
{
    Rig rig (sopranoOnly (juce::String::repeatedString ("C5 D5 E5 F5 | ", 4200), 4200));
    menc::Music* music = rig.flow->getMusic();
    ASSERT_NE (music, nullptr);
    const Rendered rendered = render (*music);
    std::vector<double> columnTimes;
    for (int i = 0; i < rendered.sequence.getNumEvents(); ++i)
        if (rendered.sequence.getEventPointer (i)->message.isSongPositionPointer())
            columnTimes.push_back (rendered.sequence.getEventTime (i));
    // 4,200 measures of four chords are 16,800 chords, more than the 16,384 values that fourteen
    // bits can count.
    ASSERT_GT (columnTimes.size(), 16384u + 300u);
    std::vector<const graph::Node*> columns;
    for (graph::Node* column = topOfColumn (music->getTop()); column != nullptr; column = nextColumn (column))
        columns.push_back (column);
    // One song position for each column, in the same order, so an index k means the same column in
    // both lists.
    ASSERT_EQ (columns.size(), columnTimes.size());

    rig.select();
    rig.bar->getPlayPauseButton().triggerClick();
    Rig::pump();
    // Columns before, at and after the wrap, each at a time of its own.
    for (const std::size_t k : { std::size_t (200), std::size_t (16383), std::size_t (16384), std::size_t (16390),
                                 columnTimes.size() - 2 })
    {
        SCOPED_TRACE (k);
        // The next column must start later; with two columns at one time, the position could not
        // tell which of them sounds. The indices rise because tickTo only goes forward, and the
        // last is size - 2 so that k + 1 exists.
        ASSERT_LT (columnTimes[k], columnTimes[k + 1]);
        rig.tickTo (columnTimes[k]);
        ASSERT_GE (rig.manager.getThread().getPosition(), columnTimes[k]);
        ASSERT_LT (rig.manager.getThread().getPosition(), columnTimes[k + 1]);
        rig.manager.updatePlayhead();
        // A playhead that used the wrapped number would stand on column 0 for k = 16,384 and on
        // column 6 for k = 16,390.
        EXPECT_EQ (rig.flow->getPlayhead(), columns[k]);
    }
}
} // namespace midimanagertest
