/*
 * Checks the sampler's voices and amplitude envelope against values worked out by hand from SFZ
 * opcodes. Most tests build an instrument from region text with sineInstrument, give it to a Rig,
 * start a note on the rig's synth, then read the voice's numbers or render audio and measure it.
 * Rendering moves time forward: successive render calls continue the same note, so the order of
 * noteOn, render and noteOff is part of what a test states. The last test drives an EG directly,
 * without a synth.
 */
#include "SamplerFixtures.h"

#include <gtest/gtest.h>

using namespace sampler;
using namespace samplertest;

namespace
{
// Takes an amplitude ratio, not a power: 0.5 gives about -6 dB, and 0 gives minus infinity.
double dB (double gain) { return 20.0 * std::log10 (gain); }
}

TEST (Voice, GainAndPan)
{
    struct Case { const char* opcodes; float velocity; double left, right; };
    // A note at full velocity lies 1 dB below unity, about 0.891.
    const double full = std::pow (10.0, -1.0 / 20.0);
    // Velocity acts squared: 64/127 gives 4096/16129, about 0.254, which is the 11.9 dB drop
    // checked at the end of the test.
    const double v64 = full * 64.0 * 64.0 / 16129.0;
    // A centred note has sqrt(0.5) of the gain on each side, so the power of both sides adds up to
    // that of a hard-panned one. pan=1e9 must act as pan=100. With amp_veltrack=0 the velocity of
    // 0.2 has no effect, which leaves -1 - 6 = -7 dB. At -200 dB the gain is far below the 1e-5
    // tolerance, so it counts as 0.
    const Case cases[] {
        { "", 1.0f, full * std::sqrt (0.5), full * std::sqrt (0.5) },
        { "", 64.0f / 127.0f, v64 * std::sqrt (0.5), v64 * std::sqrt (0.5) },
        { "pan=100", 1.0f, 0.0, full },
        { "pan=-100", 1.0f, full, 0.0 },
        { "pan=1e9", 1.0f, 0.0, full },
        { "volume=-6 amp_veltrack=0", 0.2f, std::pow (10.0, -7.0 / 20.0) * std::sqrt (0.5), std::pow (10.0, -7.0 / 20.0) * std::sqrt (0.5) },
        { "volume=-200", 1.0f, 0.0, 0.0 } };
    for (const auto& c : cases)
    {
        Rig rig (sineInstrument (std::string ("<region> sample=s.wav ") + c.opcodes));
        rig.synth.noteOn (1, 60, c.velocity);
        const Voice* v = rig.voice (0);
        ASSERT_NE (v->getRegion(), nullptr) << c.opcodes;
        EXPECT_NEAR (v->getNoteGainLeft(), c.left, 1e-5) << c.opcodes;
        EXPECT_NEAR (v->getNoteGainRight(), c.right, 1e-5) << c.opcodes;
    }
    EXPECT_NEAR (dB (full) - dB (v64), 11.9, 0.05);
}

TEST (Voice, PitchRatio)
{
    struct Case { const char* opcodes; int note; double sampleRate; int wheel; double ratio; };
    // The ratio is sample frames read per output frame: 2 to the power of semitones/12, times the
    // sample's rate over the output's 44100. So note 72 from a 22050 Hz sample gives 2 * 0.5 = 1,
    // and a keytrack of 50 % turns 24 keys into 12 semitones. The wheel has 8192 steps below its
    // centre but 8191 above, and 16383 must still reach the full two semitones. The huge
    // transposes pin the limits of the ratio, 1e6 and 2 to the power of -100.
    const Case cases[] {
        { "", 72, 44100.0, 8192, 2.0 },
        { "", 72, 22050.0, 8192, 1.0 },
        { "", 60, 48000.0, 8192, 48000.0 / 44100.0 },
        { "tune=50", 60, 44100.0, 8192, std::pow (2.0, 0.5 / 12.0) },
        { "tune=-50", 60, 44100.0, 8192, std::pow (2.0, -0.5 / 12.0) },
        { "transpose=12", 60, 44100.0, 8192, 2.0 },
        { "pitch_keytrack=0", 84, 44100.0, 8192, 1.0 },
        { "pitch_keytrack=50", 84, 44100.0, 8192, 2.0 },
        { "pitch_keycenter=48", 60, 44100.0, 8192, 2.0 },
        { "", 60, 44100.0, 16383, std::pow (2.0, 2.0 / 12.0) },
        { "", 60, 44100.0, 0, std::pow (2.0, -2.0 / 12.0) },
        { "bend_up=1200", 60, 44100.0, 16383, 2.0 },
        { "transpose=2000000000", 60, 44100.0, 8192, 1.0e6 },
        { "transpose=-2000000000", 60, 44100.0, 8192, std::pow (2.0, -100.0) } };
    for (const auto& c : cases)
    {
        auto sound = sineInstrument (std::string ("<region> sample=s.wav ") + c.opcodes, 441.0, c.sampleRate);
        Rig rig (sound);
        rig.synth.noteOn (1, c.note, 1.0f);
        // The wheel moves after the note has started, so the ratio of a voice already sounding has
        // to follow it.
        rig.synth.handlePitchWheel (1, c.wheel);
        ASSERT_TRUE (rig.voice (0)->isVoiceActive()) << c.opcodes;
        // The quotient is compared, not the difference: against 2 to the power of -100 an absolute
        // tolerance would accept any tiny ratio.
        EXPECT_NEAR (rig.voice (0)->getPitchRatio() / c.ratio, 1.0, 1e-9) << c.opcodes << " " << c.note;
    }
}

TEST (Voice, RenderedSineHasThePitchAndLevelOfItsNote)
{
    struct Case { int note; const char* opcodes; double hz; double level; };
    const double gain = std::pow (10.0, -1.0 / 20.0) * std::sqrt (0.5);
    const Case cases[] {
        { 60, "", 441.0, gain },
        { 72, "", 882.0, gain },
        { 55, "", 441.0 * std::pow (2.0, -5.0 / 12.0), gain },
        { 60, "tune=50", 441.0 * std::pow (2.0, 0.5 / 12.0), gain },
        { 60, "volume=-12", 441.0, gain * std::pow (10.0, -12.0 / 20.0) } };
    for (const auto& c : cases)
    {
        Rig rig (sineInstrument (std::string ("<region> sample=s.wav ") + c.opcodes));
        rig.synth.noteOn (1, c.note, 1.0f);
        auto out = rig.render (22050);
        for (int channel : { 0, 1 })
        {
            // The window starts at frame 1000 and is 20000 frames long, which keeps the start of
            // the note out of the measure.
            EXPECT_NEAR (frequency (out, channel, 1000, 20000, 44100.0), c.hz, c.hz * 1e-3) << c.note << c.opcodes;
            // The RMS of a sine is its peak divided by sqrt(2).
            EXPECT_NEAR (rms (out, channel, 1000, 20000), c.level / std::sqrt (2.0), c.level * 5e-3) << c.note << c.opcodes;
        }
    }
}

TEST (Voice, MonoOutputTakesTheMeanOfBothSides)
{
    Rig rig (sineInstrument ("<region> sample=s.wav pan=100"));
    rig.synth.noteOn (1, 60, 1.0f);
    auto out = rig.render (4410, 1);
    // Panned hard right, the left side is 0 and the right about 0.891, so the mean is half of
    // that.
    EXPECT_NEAR (rms (out, 0, 0, 4410), std::pow (10.0, -1.0 / 20.0) * 0.5 / std::sqrt (2.0), 2e-3);
}

TEST (Voice, LoopsOnlyWhereTheyAreGiven)
{
    struct Case { const char* opcodes; int64_t sampleLoopStart, sampleLoopEnd; bool soundsAfterTheSample; };
    const Case cases[] {
        { "", 0, 0, false },                                         // no loop points: plays once
        { "", 100, 1099, true },                                     // the sample's loop
        { "loop_mode=no_loop", 100, 1099, false },
        { "loop_mode=one_shot", 100, 1099, false },
        { "loop_mode=loop_continuous loop_start=100 loop_end=1099", 0, 0, true },
        { "loop_mode=loop_continuous loop_start=100 loop_end=44100", 0, 0, false },   // past the sample's end
        { "loop_mode=loop_continuous loop_start=-100 loop_end=1099", 0, 0, false },
        { "", 100, 900000, false } };
    for (const auto& c : cases)
    {
        // The sample is 44100 frames long, and note 72 reads it at twice the speed, so without a
        // loop it ends after 22050 output frames. The loop from 100 to 1099 includes both ends:
        // 1000 frames, or ten whole periods of 100 frames, so the sine joins itself without a
        // jump. As the end is inclusive, 44100 is already one past the last frame.
        Rig rig (sineInstrument (std::string ("<region> sample=s.wav ") + c.opcodes, 441.0, 44100.0, 44100,
                                 c.sampleLoopStart, c.sampleLoopEnd));
        rig.synth.noteOn (1, 72, 1.0f);
        auto out = rig.render (30000);
        EXPECT_EQ (rig.activeVoices(), c.soundsAfterTheSample ? 1 : 0) << c.opcodes;
        if (c.soundsAfterTheSample)
        {
            // Frames 25000 to 28999 lie after the sample's own end, so what sounds here comes from
            // the loop, still at 882 Hz.
            EXPECT_NEAR (frequency (out, 0, 25000, 4000, 44100.0), 882.0, 1.0) << c.opcodes;
            EXPECT_GT (rms (out, 0, 25000, 4000), 0.3) << c.opcodes;
        }
        else
            EXPECT_EQ (rms (out, 0, 22100, 7000), 0.0) << c.opcodes;
    }
}

TEST (Voice, LoopSustainLoopsWhileHeldThenPlaysToTheEnd)
{
    auto sound = sineInstrument ("<region> sample=s.wav loop_start=100 loop_end=1099 ampeg_release=100", 441.0, 44100.0, 4410);
    // The mode is set on the region itself, before the note starts.
    const_cast<Region*> (sound->getRegion (0))->loop_mode = Region::loop_sustain;
    Rig rig (sound);
    rig.synth.noteOn (1, 60, 1.0f);
    rig.render (10000);
    EXPECT_EQ (rig.activeVoices(), 1);
    rig.synth.noteOff (1, 60, 0.0f, true);
    // From anywhere in the loop at most 4310 frames remain to the sample's end, fewer than the
    // 4410 rendered. The 100 s release has hardly begun by then, so it is the end of the sample
    // that stops the voice.
    rig.render (4410);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST (Voice, OutOfSampleStartsNothing)
{
    // In turn: one past the last frame, before the first, a number too large for 64 bits, a
    // negative end, and an end before the start.
    for (const char* opcodes : { "offset=44100", "offset=-1", "offset=99999999999999999999", "end=-1", "offset=500 end=400" })
    {
        Rig rig (sineInstrument (std::string ("<region> sample=s.wav ") + opcodes));
        rig.synth.noteOn (1, 60, 1.0f);
        rig.render (64);
        EXPECT_EQ (rig.activeVoices(), 0) << opcodes;
    }
    // A region whose end lies inside the sample stops there.
    Rig rig (sineInstrument ("<region> sample=s.wav end=999"));
    rig.synth.noteOn (1, 60, 1.0f);
    // end is inclusive, so frames 0 to 999 play: after 999 of them one is left, and two more
    // frames go past it.
    rig.render (999);
    EXPECT_EQ (rig.activeVoices(), 1);
    rig.render (2);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST (Voice, SampleWithoutDataOrRateStartsNothing)
{
    Sound::Ptr unloaded = new Sound (juce::File ("/nonexistent/x.sfz"));
    const std::string text = "<region> sample=never.wav";
    // The region is parsed but its sample gets no data, so a note finds a region with nothing to
    // play.
    unloaded->readSfz (text.data(), text.size());
    Rig a (unloaded);
    a.synth.noteOn (1, 60, 1.0f);
    EXPECT_EQ (a.activeVoices(), 0);

    Rig b (sineInstrument ("<region> sample=s.wav", 441.0, 0.0));
    b.synth.noteOn (1, 60, 1.0f);
    EXPECT_EQ (b.activeVoices(), 0);

    // An output rate of 0 (before the device is prepared) divides nothing.
    Rig c (sineInstrument ("<region> sample=s.wav"), 4, 0.0);
    c.synth.noteOn (1, 60, 1.0f);
    auto out = c.render (64);
    EXPECT_EQ (c.activeVoices(), 0);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
}

TEST (Envelope, Segments)
{
    // Attack 0.1 s, hold 0.1 s, decay to a 50 % sustain, release 0.5 s, on a constant sample.
    auto sound = sineInstrument ("<region> sample=s.wav ampeg_attack=0.1 ampeg_hold=0.1 ampeg_decay=0.2 ampeg_sustain=50 "
                                 "ampeg_release=0.5 loop_mode=loop_continuous loop_start=0 loop_end=99");
    // With a sample of constant 1 the output is the note's gain times the envelope, so levels can
    // be read frame by frame. The buffer holds four more ones past the stated length of 100, so
    // reading slightly beyond the end gives 1 too. The swap comes before the note starts.
    for (auto& [path, sample] : sound->getSamples())
    {
        auto ones = std::make_unique<juce::AudioBuffer<float>> (1, 104);
        for (int i = 0; i < 104; ++i)
            ones->setSample (0, i, 1.0f);
        sample->setData (std::move (ones), 44100.0, 100);
    }
    Rig rig (sound);
    rig.synth.noteOn (1, 60, 1.0f);
    const double g = std::pow (10.0, -1.0 / 20.0) * std::sqrt (0.5);
    auto out = rig.render (44100);
    auto level = [&] (int frame) { return out.getSample (0, frame) / g; };
    EXPECT_NEAR (level (0), 0.0, 1e-3);
    // Halfway through the 4410 frames of attack the level is half: the attack is linear.
    EXPECT_NEAR (level (2205), 0.5, 1e-3);
    EXPECT_NEAR (level (4409), 1.0, 1e-3);
    EXPECT_NEAR (level (6615), 1.0, 1e-6);
    // The decay starts at frame 8820, so 380 frames in, the level must have left 1 without having
    // dropped straight to the sustain.
    EXPECT_LT (level (9200), 0.99);
    EXPECT_GT (level (9200), 0.51);
    EXPECT_NEAR (level (30000), 0.5, 1e-3);
    EXPECT_EQ (rig.voice (0)->getEnvelope().getSegment(), EG::inSustain);

    rig.synth.noteOff (1, 60, 0.0f, true);
    auto tail = rig.render (22050);
    EXPECT_EQ (rig.voice (0)->getEnvelope().getSegment(), EG::inRelease);
    // The release starts from the sustain level of 0.5, which the checks below divide out.
    EXPECT_NEAR (tail.getSample (0, 0) / g, 0.5, 1e-3);
    // About 80 dB over the release time.
    EXPECT_NEAR (dB (tail.getSample (0, 11025) / g / 0.5), -40.0, 0.5);
    EXPECT_NEAR (dB (tail.getSample (0, 22049) / g / 0.5), -80.0, 0.5);
    rig.render (22100);
    EXPECT_EQ (rig.activeVoices(), 0);
}

TEST (Envelope, ZeroLengthSegmentsDivideNothing)
{
    // These lengths come to less than one frame, to more frames than an integer holds, or to a
    // negative time, and the levels lie far outside 0 to 100 %. The note is also released, so that
    // the release runs on whatever level was reached.
    for (const char* opcodes : { "ampeg_attack=1e-6", "ampeg_delay=1e-9 ampeg_hold=1e-9 ampeg_decay=1e-9 ampeg_sustain=30",
                                 "ampeg_attack=1e30 ampeg_start=50", "ampeg_decay=1e30 ampeg_sustain=0", "ampeg_release=-5",
                                 "ampeg_sustain=1e9", "ampeg_start=200 ampeg_attack=0.01" })
    {
        Rig rig (sineInstrument (std::string ("<region> sample=s.wav ") + opcodes));
        rig.synth.noteOn (1, 60, 1.0f);
        auto out = rig.render (4410);
        rig.synth.noteOff (1, 60, 0.0f, true);
        auto tail = rig.render (4410);
        for (const auto* b : { &out, &tail })
            for (int i = 0; i < 4410; ++i)
                ASSERT_TRUE (std::isfinite (b->getSample (0, i)) && std::abs (b->getSample (0, i)) <= 1.0f) << opcodes << " " << i;
    }
    // The attack starts at the start level and ends at full level, never above it.
    Rig rig (sineInstrument ("<region> sample=s.wav ampeg_start=50 ampeg_attack=0.1"));
    rig.synth.noteOn (1, 60, 1.0f);
    auto out = rig.render (8820);
    // From 50 % the attack may climb only the other half; a slope meant for the whole range would
    // end at 1.5 times the gain.
    EXPECT_LE (out.getMagnitude (0, 0, 8820), std::pow (10.0, -1.0 / 20.0) * std::sqrt (0.5) + 1e-4);
}

TEST (Envelope, VelocityTracking)
{
    EG eg;
    EnvelopeParameters p;
    p.attack = 0.1f;
    p.sustain = 50.0f;
    EnvelopeParameters tracking;
    tracking.clear();
    tracking.attack = 0.2f;
    tracking.sustain = 80.0f;
    eg.begin (p, 0.5f, 1000.0, &tracking);
    EXPECT_EQ (eg.getSegment(), EG::inAttack);
    // Tracking adds its value times the velocity: 0.1 + 0.5 * 0.2 = 0.2 s, or 200 samples at 1000
    // Hz.
    EXPECT_EQ (eg.samplesUntilNextSegment, 200);
    eg.begin (p, 1.0f, 1000.0, &tracking);
    eg.advanceSegment();   // to hold (none), decay (none), sustain
    EXPECT_EQ (eg.getSegment(), EG::inSustain);
    EXPECT_FLOAT_EQ (eg.level, 1.0f);   // 50 + 80, clamped to 100
    eg.releaseFast();
    EXPECT_EQ (eg.samplesUntilNextSegment, 10);
    // The fast release takes 10 ms and falls in a straight line from the current level: -1.0 over
    // 10 samples.
    EXPECT_FLOAT_EQ (eg.slope, -0.1f);
    EG atZeroRate;
    // At a rate of 0 no segment has a length in samples, so both kinds of release must finish at
    // once rather than wait for samples to pass.
    atZeroRate.begin (p, 1.0f, 0.0, nullptr);
    atZeroRate.releaseFast();
    EXPECT_TRUE (atZeroRate.isDone());
    atZeroRate.begin (p, 1.0f, 0.0, nullptr);
    atZeroRate.release();
    EXPECT_TRUE (atZeroRate.isDone());
}
