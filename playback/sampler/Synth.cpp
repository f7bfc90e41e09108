#include "playback/sampler/Synth.h"

#include "playback/sampler/Voice.h"

#include <algorithm>

namespace sampler
{

Sound* Synth::firstSound() const
{
    return sounds.isEmpty() ? nullptr : dynamic_cast<Sound*> (sounds.getObjectPointerUnchecked (0));
}

void Synth::startRegion (Voice* voice, const Region* region, Sound* sound, int channel, int note, float velocity)
{
    if (voice == nullptr)
        return;
    // A stolen voice is stopped before the region is handed over, so that stopping it does
    // not forget the region it is about to play.
    if (voice->getCurrentlyPlayingSound() != nullptr)
        voice->stopNote (0.0f, false);
    voice->assignRegion (region);
    ++voiceStarts;
    startVoice (voice, sound, channel, note, velocity);
}

void Synth::noteOn (int channel, int note, float velocity)
{
    const juce::ScopedLock hold (lock);
    const int v = std::clamp ((int) (velocity * 127.0f), 0, 127);
    Sound* sound = firstSound();

    int group = 0;
    if (sound != nullptr)
        if (auto* region = sound->findRegion (note, v, Region::attack))
            group = region->group;
    if (group != 0)
        for (int i = voices.size(); --i >= 0;)
            if (auto* voice = dynamic_cast<Voice*> (voices.getUnchecked (i)); voice != nullptr && voice->exclusiveOffBy() == group)
                voice->chokeByGroup();

    bool anotherNoteHeld = false;
    for (int i = voices.size(); --i >= 0;)
    {
        auto* voice = dynamic_cast<Voice*> (voices.getUnchecked (i));
        if (voice == nullptr || ! voice->isPlayingChannel (channel) || ! voice->isHeldNote())
            continue;
        if (voice->getCurrentlyPlayingNote() == note)
        {
            if (! voice->isOneShot())
                voice->releaseQuickly();
        }
        else if (voice->isKeyDown() || voice->isSustainPedalDown())
            anotherNoteHeld = true;
    }

    if (note >= 0 && note < 128)
        noteVelocities[(size_t) note] = v;
    if (sound == nullptr)
        return;
    const auto trigger = anotherNoteHeld ? Region::legato : Region::first;
    // A note starts at most one region a voice, the first ones in the instrument's order:
    // past that, each region started would only take the voice of one started for this
    // same note, and an instrument that layers thousands of regions on a key would make one
    // note on cost thousands of voice searches on the audio thread. A region that cannot
    // sound takes no voice (it would silence one that plays).
    const int mostStarts = voices.size();
    int started = 0;
    for (int i = 0; i < sound->getNumRegions() && started < mostStarts; ++i)
    {
        const Region* region = sound->getRegion (i);
        if (! region->accepts (note, v, trigger) || ! Voice::canSound (*region))
            continue;
        auto* voice = dynamic_cast<Voice*> (findFreeVoice (sound, channel, note, isNoteStealingEnabled()));
        if (voice == nullptr)
            break;
        startRegion (voice, region, sound, channel, note, velocity);
        ++started;
    }
}

void Synth::noteOff (int channel, int note, float velocity, bool allowTailOff)
{
    const juce::ScopedLock hold (lock);
    juce::Synthesiser::noteOff (channel, note, velocity, allowTailOff);

    Sound* sound = firstSound();
    const int v = getNoteVelocity (note);
    // A key never struck has no velocity to release with.
    if (sound == nullptr || v <= 0)
        return;
    if (const Region* region = sound->findRegion (note, v, Region::release))
    {
        auto* voice = dynamic_cast<Voice*> (findFreeVoice (sound, channel, note, false));
        startRegion (voice, region, sound, channel, note, (float) v / 127.0f);
    }
}

juce::SynthesiserVoice* Synth::findVoiceToSteal (juce::SynthesiserSound* sound, int, int note) const
{
    // The lowest and the highest note still held are protected; released notes are not.
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;
    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (sound) || voice->isPlayingButReleased())
            continue;
        const int playing = voice->getCurrentlyPlayingNote();
        if (low == nullptr || playing < low->getCurrentlyPlayingNote())
            low = voice;
        if (top == nullptr || playing > top->getCurrentlyPlayingNote())
            top = voice;
    }
    if (top == low)
        top = nullptr;

    // The oldest voice that passes a test, in the framework's order of preference.
    auto oldest = [&] (auto&& passes) -> juce::SynthesiserVoice*
    {
        juce::SynthesiserVoice* found = nullptr;
        for (auto* voice : voices)
            if (voice->canPlaySound (sound) && passes (voice) && (found == nullptr || voice->wasStartedBefore (*found)))
                found = voice;
        return found;
    };
    auto unprotected = [&] (juce::SynthesiserVoice* v) { return v != low && v != top; };
    if (auto* v = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == note; }))
        return v;
    if (auto* v = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return v;
    if (auto* v = oldest (unprotected))
        return v;
    return top != nullptr ? top : low;
}

Sound::Ptr Synth::replaceSound (Sound::Ptr sound)
{
    Sound::Ptr old;
    if (sound != nullptr)
        sound->setPlayingLock (&lock);
    const juce::ScopedLock hold (lock);
    old = firstSound();
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingSound() != nullptr)
            voice->stopNote (0.0f, false);
    sounds.clear();
    if (sound != nullptr)
        sounds.add (sound);
    if (old != nullptr)
        old->setPlayingLock (nullptr);
    return old;
}

} // namespace sampler
