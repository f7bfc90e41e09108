#pragma once

#include "playback/sampler/Sound.h"

#include <array>

namespace sampler
{

class Voice;

// Chooses the regions to start for each note on and note off: exclusive groups, first,
// legato and release triggers.
class Synth : public juce::Synthesiser
{
public:
    void noteOn (int channel, int note, float velocity) override;
    void noteOff (int channel, int note, float velocity, bool allowTailOff) override;

    // Silences every voice and puts the given sound (or none) in place of the ones playing,
    // under the synthesiser's lock; returns the sound it took out, so that the caller frees
    // it outside the lock and off the audio thread.
    Sound::Ptr replaceSound (Sound::Ptr sound);

    Sound* firstSound() const;
    // The lock that rendering and note events hold.
    const juce::CriticalSection& getRenderLock() const { return lock; }
    int getNoteVelocity (int note) const { return note >= 0 && note < 128 ? noteVelocities[(size_t) note] : 0; }
    // How many times a region has been given a voice since the synthesiser was made.
    std::uint64_t getVoiceStarts() const { return voiceStarts; }

protected:
    // The framework's choice of a voice to steal, without its list of candidates (which it
    // frees and allocates again on every call, on the audio thread).
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int channel, int note) const override;

private:
    void startRegion (Voice* voice, const Region* region, Sound* sound, int channel, int note, float velocity);

    std::array<int32_t, 128> noteVelocities {};
    std::uint64_t voiceStarts = 0;
};

} // namespace sampler
