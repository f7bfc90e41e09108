#include "SamplerFixtures.h"

#include "playback/sampler/SamplerAudioProcessor.h"

#include <gtest/gtest.h>

using namespace sampler;
using namespace samplertest;

namespace
{
Sound::Ptr load (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto sound = SamplerAudioProcessor::createSound (file);
    sound->buildRegions();
    sound->loadSampleData (formats, nullptr, nullptr);
    return sound;
}

juce::AudioBuffer<float> playNote (Sound::Ptr sound, int note, float velocity)
{
    Rig rig (sound, 16);
    rig.synth.noteOn (1, note, velocity);
    auto held = rig.render (13230);
    rig.synth.noteOff (1, note, 0.0f, true);
    auto released = rig.render (8820);
    juce::AudioBuffer<float> all (2, 22050);
    for (int c = 0; c < 2; ++c)
    {
        all.copyFrom (c, 0, held, c, 0, 13230);
        all.copyFrom (c, 13230, released, c, 0, 8820);
    }
    return all;
}
} // namespace

TEST (Piano, TheBuiltPianoLoadsCleanly)
{
    auto piano = load (juce::File (VELTRANA_PIANO_SFZ));
    EXPECT_TRUE (piano->getErrors().isEmpty()) << piano->getErrors().joinIntoString ("\n");
    EXPECT_TRUE (piano->getWarnings().isEmpty()) << piano->getWarnings().joinIntoString ("\n");
    EXPECT_EQ (piano->getNumRegions(), 360);
    for (int i = 0; i < piano->getNumRegions(); ++i)
        ASSERT_NE (piano->getRegion (i)->sample->getBuffer(), nullptr) << i;
}

// The program's own instruments load within what their files allow, and what they cost is
// what was decoded: every frame of every sample (the piano's WAV files are mono), the bank's
// one buffer of frames.
TEST (Piano, TheProgramsInstrumentsAreChargedWhatTheyDecodeWithinTheirAllowance)
{
    for (const char* path : { VELTRANA_PIANO_SFZ, VELTRANA_TIMGM_SF2 })
    {
        SCOPED_TRACE (path);
        const juce::File file (path);
        auto sound = load (file);
        EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        const auto& context = sound->getOpenContext();
        EXPECT_EQ (context.getName(), file.getFileName().toStdString());
        EXPECT_FALSE (context.wasRefused());
        std::uint64_t bytes = (std::uint64_t) file.getSize(), decoded = 0;
        if (auto* bank = dynamic_cast<SF2Sound*> (sound.get()))
        {
            ASSERT_NE (bank->getSampleBuffer(), nullptr);
            decoded = (std::uint64_t) bank->getSampleBuffer()->getNumSamples();
        }
        else
        {
            for (const auto& [samplePath, sample] : sound->getSamples())
            {
                bytes += (std::uint64_t) sample->getFile().getSize();
                decoded += (std::uint64_t) sample->getLength() * (std::uint64_t) sample->getBuffer()->getNumChannels();
            }
        }
        EXPECT_EQ (context.getFileBytes(), bytes);
        EXPECT_EQ (context.getSpent (prim::OpenContext::Cost::sampleValues), decoded);
        EXPECT_GT (decoded, 1000000u);
        // Room to spare: an instrument of the same kind twice as dense still loads.
        EXPECT_LE (2 * decoded, context.getAllowance (prim::OpenContext::Cost::sampleValues));
    }
}

TEST (Piano, ANoteOfTheBankAndOfItsConversionAgree)
{
    auto bank = load (juce::File (VELTRANA_FLUID_SF2));
    EXPECT_EQ (bank->subsoundLabel (0), "0: Yamaha Grand Piano");
    EXPECT_EQ (bank->getNumRegions(), 360);
    auto piano = load (juce::File (VELTRANA_PIANO_SFZ));
    ASSERT_EQ (piano->getNumRegions(), 360);
    // The conversion plays every region 12 dB below the bank, the rest unchanged.
    const float headroom = std::pow (10.0f, -12.0f / 20.0f);
    for (int i = 0; i < 360; ++i)
        EXPECT_NEAR (piano->getRegion (i)->volume, bank->getRegion (i)->volume - 12.0f, 1e-4f) << i;
    for (const auto& [note, velocity] : { std::pair { 60, 100.0f / 127.0f }, std::pair { 33, 1.0f }, std::pair { 96, 0.3f } })
    {
        auto a = playNote (bank, note, velocity);
        auto b = playNote (piano, note, velocity);
        EXPECT_GT (rms (a, 0, 0, 13230), 0.01) << note;
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) * headroom - b.getSample (c, i)));
        EXPECT_LT (largest, 1e-3f) << note;
    }
}

namespace
{
// Plays the keys together at one velocity through the sampler processor, as the playback
// does, for half a second held and a quarter second released; the largest absolute output.
float pianoChordPeak (const std::vector<int>& keys, int velocity)
{
    SamplerAudioProcessor processor;
    processor.changeInstrumentFileNow (juce::File (VELTRANA_PIANO_SFZ));
    constexpr int block = 512;
    processor.prepareToPlay (44100.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    float peak = 0.0f;
    for (int b = 0; b < 65; ++b)
    {
        juce::MidiBuffer midi;
        for (int key : keys)
        {
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0);
            if (b == 43)
                midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        }
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, block));
    }
    processor.releaseResources();
    return peak;
}
} // namespace

TEST (Piano, FourPartChordsAtFullVelocityStayBelowFullScale)
{
    const std::vector<std::vector<int>> chords {
        { 48, 55, 64, 72 },   // C major, open position
        { 60, 64, 67, 72 },   // C major, close position
        { 43, 59, 62, 67 },   // G major, wide
        { 36, 48, 60, 72 },   // four octaves of C
        { 76, 79, 84, 88 },   // high and close
        { 21, 28, 33, 40 },   // the lowest keys
    };
    for (const auto& chord : chords)
    {
        const float peak = pianoChordPeak (chord, 127);
        EXPECT_LT (peak, 1.0f) << chord[0] << " " << chord[1] << " " << chord[2] << " " << chord[3];
        EXPECT_GT (peak, 0.15f) << chord[0];
    }
}

TEST (Piano, EveryKeyAloneIsAudibleAndLeavesRoomForFour)
{
    // One key at full velocity: clearly heard, and at most a quarter of full scale, so that
    // no four keys together can reach it.
    float loudest = 0.0f;
    for (int key = 21; key <= 108; key += 3)
    {
        const float peak = pianoChordPeak ({ key }, 127);
        EXPECT_GT (peak, 0.1f) << key;
        EXPECT_LT (peak, 0.25f) << key;
        loudest = std::max (loudest, peak);
    }
    EXPECT_GT (loudest, 0.2f);
}

TEST (Piano, TestBankPresetsInOrder)
{
    auto bank = load (juce::File (VELTRANA_TIMGM_SF2));
    auto* sf2 = dynamic_cast<SF2Sound*> (bank.get());
    ASSERT_NE (sf2, nullptr);
    ASSERT_EQ (sf2->subsoundCount(), 136);
    for (int i = 1; i < sf2->subsoundCount(); ++i)
    {
        const auto* a = sf2->getPreset (i - 1);
        const auto* b = sf2->getPreset (i);
        EXPECT_TRUE (a->bank < b->bank || (a->bank == b->bank && a->preset <= b->preset)) << i;
    }
    EXPECT_TRUE (sf2->subsoundLabel (0).startsWith ("0: "));
    EXPECT_TRUE (sf2->subsoundLabel (135).startsWith ("128/"));
}
