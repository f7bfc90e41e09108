/*
 * Plays notes on a synthesiser held by a Rig and checks which voices sound, for which regions and
 * for how long. A test builds an instrument from SFZ text or a bank, strikes and releases keys,
 * renders some samples and then looks at the voices. Time passes only through rendering, so a
 * voice released without a render after it still counts as active. Later tests cover voice
 * stealing, odd note numbers, MIDI events, replacing the sound and the lock around a preset
 * change.
 */
#include "SamplerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace sampler;
using namespace samplertest;

namespace
{
// Gives one entry for each active voice, in voice order, so a region played by two voices is
// listed twice. Releasing voices are included.
std::vector<const Region*> playingRegions (const Rig& rig)
{
    std::vector<const Region*> regions;
    for (int i = 0; i < rig.synth.getNumVoices(); ++i)
        if (rig.voice (i)->isVoiceActive())
            regions.push_back (rig.voice (i)->getRegion());
    return regions;
}
} // namespace

TEST (Synth, EveryAcceptingRegionStarts)
{
    auto sound = sineInstrument ("<region> sample=s.wav lokey=60 hikey=72\n<region> sample=s.wav lokey=64\n<region> sample=s.wav hikey=50");
    Rig rig (sound);
    rig.synth.noteOn (1, 66, 1.0f);
    auto regions = playingRegions (rig);
    ASSERT_EQ (regions.size(), 2u);
    EXPECT_NE (std::find (regions.begin(), regions.end(), sound->getRegion (0)), regions.end());
    EXPECT_NE (std::find (regions.begin(), regions.end(), sound->getRegion (1)), regions.end());
}

// Note 60 is struck with no key held and counts as first; 62 is struck while 60 is still down and
// counts as legato. The voice of 60 plays on, which makes two.
TEST (Synth, FirstAndLegatoRegions)
{
    auto sound = sineInstrument ("<region> sample=s.wav trigger=first volume=-3\n<region> sample=s.wav trigger=legato volume=-6");
    Rig rig (sound);
    rig.synth.noteOn (1, 60, 1.0f);
    ASSERT_EQ (playingRegions (rig), std::vector<const Region*> { sound->getRegion (0) });
    rig.synth.noteOn (1, 62, 1.0f);
    auto regions = playingRegions (rig);
    EXPECT_EQ (regions.size(), 2u);
    EXPECT_NE (std::find (regions.begin(), regions.end(), sound->getRegion (1)), regions.end());
    // Once every key is up, the next note is a first note again.
    rig.synth.noteOff (1, 60, 0.0f, true);
    rig.synth.noteOff (1, 62, 0.0f, true);
    rig.synth.noteOn (1, 64, 1.0f);
    regions = playingRegions (rig);
    // Nothing was rendered since the keys went up, so the voice of note 60 is still releasing and
    // counts beside the new one of note 64.
    EXPECT_EQ (std::count (regions.begin(), regions.end(), sound->getRegion (0)), 2);
}

// The region's own release of 1 s would keep the earlier voice going far longer. The restrike
// fades it over 10 ms instead, 441 samples at 44100 Hz: both voices are active after 440 samples,
// one after 444.
TEST (Synth, RestrikingAHeldKeyFadesTheEarlierVoiceOverTenMilliseconds)
{
    Rig rig (sineInstrument ("<region> sample=s.wav ampeg_release=1"));
    rig.synth.noteOn (1, 60, 1.0f);
    rig.render (100);
    rig.synth.noteOn (1, 60, 1.0f);
    EXPECT_EQ (rig.activeVoices(), 2);
    rig.render (440);
    EXPECT_EQ (rig.activeVoices(), 2);
    rig.render (4);
    EXPECT_EQ (rig.activeVoices(), 1);
}

TEST (Synth, OneShotIgnoresNoteOffAndRestrike)
{
    Rig rig (sineInstrument ("<region> sample=s.wav loop_mode=one_shot", 441.0, 44100.0, 4410));
    rig.synth.noteOn (1, 60, 1.0f);
    rig.synth.noteOff (1, 60, 0.0f, true);
    rig.synth.noteOn (1, 60, 1.0f);
    rig.render (2000);
    EXPECT_EQ (rig.activeVoices(), 2);
    const Voice* first = rig.voice (0);
    // The note-off and the second strike have both passed, yet the first voice has not entered its
    // release.
    EXPECT_EQ (first->getEnvelope().getSegment(), EG::inSustain);
    // 2000 + 2411 = 4411 samples, one more than the sample's 4410.
    rig.render (2411);
    EXPECT_EQ (rig.activeVoices(), 0);   // both played to the sample's end
}

TEST (Synth, ExclusiveGroupsChoke)
{
    // Closed and open hi-hat: the closed one (group 1) cuts the open one (off_by 1).
    auto sound = sineInstrument ("<region> sample=s.wav key=42 group=1\n<region> sample=s.wav key=46 group=2 off_by=1 ampeg_release=2");
    Rig rig (sound);
    rig.synth.noteOn (1, 46, 1.0f);
    // With its key up, the open hi-hat would still ring for 2 s. The closed one then cuts it
    // within 442 samples, so the choke also reaches voices already in release.
    rig.synth.noteOff (1, 46, 0.0f, true);
    rig.render (100);
    EXPECT_EQ (rig.activeVoices(), 1);
    rig.synth.noteOn (1, 42, 1.0f);
    rig.render (442);
    ASSERT_EQ (playingRegions (rig), std::vector<const Region*> { sound->getRegion (0) });
}

TEST (Synth, ReleaseRegionsPlayAfterNoteOffAtTheStruckVelocity)
{
    auto sound = sineInstrument ("<region> sample=s.wav key=60\n<region> sample=s.wav key=60 trigger=release lovel=50");
    Rig rig (sound);
    rig.synth.noteOn (1, 60, 100.0f / 127.0f);
    EXPECT_EQ (playingRegions (rig), std::vector<const Region*> { sound->getRegion (0) });
    rig.synth.noteOff (1, 60, 0.0f, true);
    // Expected left gain at velocity 100: one decibel down (0.891), times the velocity squared
    // over 127 squared (0.620), times the square root of a half for centre pan (0.707), about
    // 0.391. The note-off carries velocity 0, so a region using that instead would fall below
    // lovel=50 and not start.
    const double v100 = std::pow (10.0, -1.0 / 20.0) * 100.0 * 100.0 / 16129.0 * std::sqrt (0.5);
    bool found = false;
    for (int i = 0; i < rig.synth.getNumVoices(); ++i)
        if (rig.voice (i)->isVoiceActive() && rig.voice (i)->getRegion() == sound->getRegion (1))
        {
            found = true;
            EXPECT_NEAR (rig.voice (i)->getNoteGainLeft(), v100, 1e-4);
        }
    EXPECT_TRUE (found);
    EXPECT_EQ (rig.synth.getNoteVelocity (60), 100);

    // Struck softer than the region's velocities: no release region.
    Rig soft (sound);
    soft.synth.noteOn (1, 60, 20.0f / 127.0f);
    soft.synth.noteOff (1, 60, 0.0f, true);
    // The one active voice is the struck note in its release; velocity 20 is under the release
    // region's lovel of 50.
    EXPECT_EQ (soft.activeVoices(), 1);

    // A key never struck has no release to play.
    Rig unstruck (sineInstrument ("<region> sample=s.wav trigger=release"));
    unstruck.synth.noteOff (1, 61, 0.0f, true);
    EXPECT_EQ (unstruck.activeVoices(), 0);
}

// The 2 s release keeps the only voice busy at note-off. A release region may take a free voice
// but does not steal one.
TEST (Synth, ReleaseRegionWithoutAFreeVoiceStartsNone)
{
    auto sound = sineInstrument ("<region> sample=s.wav key=60 ampeg_release=2\n<region> sample=s.wav key=60 trigger=release");
    Rig rig (sound, 1);
    rig.synth.noteOn (1, 60, 1.0f);
    rig.synth.noteOff (1, 60, 0.0f, true);
    ASSERT_EQ (rig.activeVoices(), 1);
    EXPECT_EQ (rig.voice (0)->getRegion(), sound->getRegion (0));   // the releasing note, not stolen
}

// After 128 notes no voice is free, so the other 72 must each steal one. They strike notes 0 to 71
// again, on the same channels as before, since 128 is a multiple of 16.
TEST (Synth, StealsVoicesBeyondItsCount)
{
    auto sound = sineInstrument ("<region> sample=s.wav");
    Rig rig (sound, 128);
    for (int i = 0; i < 200; ++i)
        rig.synth.noteOn (1 + i % 16, i % 128, 1.0f);
    EXPECT_EQ (rig.activeVoices(), 128);
    auto out = rig.render (512);
    EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 512)));
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ (rig.voice (i)->getRegion(), sound->getRegion (0));
}

// An instrument that layers many regions on every key: a note starts at most one region a
// voice, the first ones in the instrument's order, and regions that cannot sound (no sample,
// a start past the sample's end) take no voice; counted by the synthesiser's starts.
TEST (Synth, ANoteStartsAtMostOneRegionAVoice)
{
    struct Row
    {
        const char* name;
        std::string sfz;
        std::vector<int> notes;      // struck one after another, held
        std::uint64_t starts;        // regions given a voice in all
        int active;                  // voices sounding at the end
        int firstPlaying, lastPlaying; // the regions sounding, by index, when one note is struck
    };
    auto repeated = [] (const std::string& line, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += line;
        return text;
    };
    const std::string layers = repeated ("<region> sample=s.wav\n", 40);
    // With 8 voices, one note starts 8 of the 40 layers, regions 0 to 7. In the chord each of 16
    // notes starts 8 again, 128 in all, though only 8 sound at the end; the -1 skips the check of
    // which ones. In the last two rows regions 0 to 19 cannot sound and use up none of the limit,
    // so 20 to 22 still start.
    const Row rows[] = {
        { "40 layers, one note", layers, { 60 }, 8, 8, 0, 7 },
        { "40 layers, a chord of 16 notes", layers, { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 }, 16 * 8, 8, -1, -1 },
        { "20 layers without a sample, then 3",
          repeated ("<region> key=60\n", 20) + repeated ("<region> sample=s.wav\n", 3), { 60 }, 3, 3, 20, 22 },
        { "20 layers starting past the sample's end, then 3",
          repeated ("<region> sample=s.wav offset=50000\n", 20) + repeated ("<region> sample=s.wav\n", 3), { 60 }, 3, 3, 20, 22 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto sound = sineInstrument (row.sfz);
        Rig rig (sound, 8);
        for (int note : row.notes)
            rig.synth.noteOn (1, note, 1.0f);
        EXPECT_EQ (rig.synth.getVoiceStarts(), row.starts);
        EXPECT_EQ (rig.activeVoices(), row.active);
        if (row.firstPlaying < 0)
            continue;
        std::vector<const Region*> expected;
        for (int i = row.firstPlaying; i <= row.lastPlaying; ++i)
            expected.push_back (sound->getRegion (i));
        auto playing = playingRegions (rig);
        // Voice order need not follow region order, so both lists are sorted by address and
        // compared as sets.
        std::sort (playing.begin(), playing.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (playing, expected);
        auto out = rig.render (512);
        EXPECT_GT (out.getMagnitude (0, 512), 0.0f);
    }
}

TEST (Synth, StealingSparesTheLowestAndHighestHeldNotes)
{
    struct Case { std::vector<int> held; std::vector<int> released; int next; int stolen; };
    const Case cases[] {
        { { 60, 62, 64 }, {}, 67, 62 },          // the middle note
        { { 60, 62, 64 }, { 62 }, 67, 62 },      // a released note first
        { { 60, 64, 62, 65 }, {}, 67, 64 },      // the oldest unprotected
        { { 60, 64, 62 }, {}, 62, 62 },          // the same note
        { { 60, 64 }, {}, 67, 64 } };            // only protected notes: the top one
    for (const auto& c : cases)
    {
        // There are as many voices as held notes, so the next note has to steal. The 1 s release
        // keeps a released voice occupied too.
        Rig rig (sineInstrument ("<region> sample=s.wav ampeg_release=1"), (int) c.held.size());
        for (int note : c.held)
        {
            rig.synth.noteOn (1, note, 1.0f);
            rig.render (16);
        }
        for (int note : c.released)
            rig.synth.noteOff (1, note, 0.0f, true);
        std::vector<int> before;
        for (int i = 0; i < rig.synth.getNumVoices(); ++i)
            before.push_back (rig.synth.getVoice (i)->getCurrentlyPlayingNote());
        rig.synth.noteOn (1, c.next, 1.0f);
        int stolen = -1;
        // A stolen voice normally shows a new note number. When the next note steals its own
        // earlier voice the number stays the same, 62 to 62, so the second condition finds it by
        // the old note.
        for (int i = 0; i < rig.synth.getNumVoices(); ++i)
            if (rig.synth.getVoice (i)->getCurrentlyPlayingNote() != before[(size_t) i] || before[(size_t) i] == c.next)
                stolen = before[(size_t) i];
        EXPECT_EQ (stolen, c.stolen) << c.next;
    }
}

// The regions' key limits let -1 and 128 through, so the regions alone would not stop these notes.
// No velocity is recorded for a number outside 0 to 127, and asking for it gives 0.
TEST (Synth, NotesOutsideTheMidiRangeAreHarmless)
{
    Rig rig (sineInstrument ("<region> sample=s.wav lokey=-1000 hikey=1000 trigger=attack\n<region> sample=s.wav trigger=release lokey=-1000 hikey=1000"));
    for (int note : { -1, 128, 100000, -100000 })
    {
        rig.synth.noteOn (1, note, 1.0f);
        rig.synth.noteOff (1, note, 0.0f, true);
        EXPECT_EQ (rig.synth.getNoteVelocity (note), 0);
    }
    auto out = rig.render (256);
    EXPECT_TRUE (std::isfinite (out.getMagnitude (0, 256)));
}

TEST (Synth, AllSoundOffAndTheWheelReachEveryVoice)
{
    Rig rig (sineInstrument ("<region> sample=s.wav"));
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);
    // The wheel moves at sample 10, when both voices are already playing. 16383 is its top
    // position, by default a bend of two semitones, a ratio of about 1.122.
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 10);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    rig.synth.renderNextBlock (out, midi, 0, 512);
    EXPECT_EQ (rig.activeVoices(), 2);
    EXPECT_NEAR (rig.voice (0)->getPitchRatio(), std::pow (2.0, 2.0 / 12.0), 1e-9);
    midi.clear();
    midi.addEvent (juce::MidiMessage::allSoundOff (1), 0);
    rig.synth.renderNextBlock (out, midi, 0, 512);
    EXPECT_EQ (rig.activeVoices(), 0);   // default release of 10 ms
}

TEST (Synth, ReplacingTheSoundSilencesEveryVoiceAndHandsTheOldOneBack)
{
    auto first = sineInstrument ("<region> sample=s.wav");
    Rig rig (first);
    rig.synth.noteOn (1, 60, 1.0f);
    rig.synth.noteOn (1, 62, 1.0f);
    // Taken after the notes are struck, so it counts 4: this test's pointer, the synthesiser's and
    // one for each voice. The swap drops three and hands one back, leaving 2, then 1 once old is
    // cleared.
    const int references = first->getReferenceCount();
    auto old = rig.synth.replaceSound (sineInstrument ("<region> sample=s.wav"));
    EXPECT_EQ (old.get(), first.get());
    EXPECT_EQ (rig.activeVoices(), 0);
    // The synthesiser's and both voices' references are gone; the one handed back remains.
    EXPECT_EQ (first->getReferenceCount(), references - 3 + 1);
    old = nullptr;
    EXPECT_EQ (first->getReferenceCount(), 1);
}

TEST (Synth, PresetsAreSwappedUnderTheSynthesisersLock)
{
    Bank bank = sineBank();
    bank.presets.push_back ({ "Second", 1, 0, {} });
    auto sound = readBank (bank.bytes());
    Rig rig (sound);
    std::atomic<bool> swapped { false };
    // Declared outside the locked block because the join must come after the lock is released;
    // joining while holding it would wait forever for a thread that is itself waiting for the
    // lock.
    std::thread other;
    {
        const juce::ScopedLock hold (rig.synth.getRenderLock());
        other = std::thread ([&] { sound->selectSubsound (1); swapped = true; });
        // While the audio thread would hold the lock, the swap cannot happen.
        bool early = false;
        // Yielding up to 20000 times gives the other thread a chance to run and reach the lock;
        // the loop ends at once if the swap gets through.
        for (int i = 0; i < 20000 && ! early; ++i)
        {
            std::this_thread::yield();
            early = swapped.load();
        }
        EXPECT_FALSE (early);
    }
    other.join();
    EXPECT_TRUE (swapped.load());
    EXPECT_EQ (sound->currentSubsound(), 1);
    // The second preset was added with an empty list, so having no regions shows that the swap
    // took effect.
    EXPECT_EQ (sound->getNumRegions(), 0);
}
