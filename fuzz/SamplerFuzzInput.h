#pragma once

// What the sampler's fuzz targets do with one input: read it as SFZ text or as an SF2 bank,
// then play a few notes of every region list it made, with a short sine standing in for each
// SFZ sample. Returns the number of regions read (the replay checks that seeds reach them).

#include "sampler/SamplerFixtures.h"

namespace sampler_fuzz
{

inline int playSome (sampler::Sound::Ptr sound)
{
    samplertest::Rig rig (sound, 8);
    for (int note : { 0, 21, 60, 61, 108, 127 })
    {
        rig.synth.noteOn (1, note, 0.9f);
        rig.render (64);
        rig.synth.handlePitchWheel (1, 16383);
        rig.synth.noteOff (1, note, 0.0f, true);
        rig.render (64);
    }
    return sound->getNumRegions();
}

inline int readSfzInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    return playSome (samplertest::sineInstrument (text, 441.0, 44100.0, 256, 10, 200));
}

inline int readSf2Input (const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes (data, data + size);
    auto bank = samplertest::readBank (bytes);
    int regions = 0;
    for (int i = 0; i < std::min (bank->subsoundCount(), 4); ++i)
    {
        bank->selectSubsound (i);
        regions += playSome (bank);
    }
    return regions;
}

} // namespace sampler_fuzz
