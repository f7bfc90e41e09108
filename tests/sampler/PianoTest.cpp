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

TEST (Piano, ANoteOfTheBankAndOfItsConversionAgree)
{
    auto bank = load (juce::File (VELTRANA_FLUID_SF2));
    EXPECT_EQ (bank->subsoundLabel (0), "0: Yamaha Grand Piano");
    EXPECT_EQ (bank->getNumRegions(), 360);
    auto piano = load (juce::File (VELTRANA_PIANO_SFZ));
    for (const auto& [note, velocity] : { std::pair { 60, 100.0f / 127.0f }, std::pair { 33, 1.0f }, std::pair { 96, 0.3f } })
    {
        auto a = playNote (bank, note, velocity);
        auto b = playNote (piano, note, velocity);
        EXPECT_GT (rms (a, 0, 0, 13230), 0.01) << note;
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        EXPECT_LT (largest, 1e-3f) << note;
    }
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
