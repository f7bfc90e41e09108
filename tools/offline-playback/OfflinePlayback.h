#pragma once

// Plays a score the way the application does (rendered sequence, the playback manager's fill,
// the playback thread's ticks, the sampler processor), but in virtual time: each tick of the
// thread is followed by the audio of one tick's length, so a score renders as fast as the
// machine allows. For the play-score tool, the tests and the benchmarks.

#include "playback/MidiPlaybackThread.h"
#include "playback/sampler/SamplerAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace offline
{
constexpr double sampleRate = 44100.0;
constexpr int maxBlock = 512;

// One line per sequence event: beats with three decimals, then "on KEY VEL", "off KEY VEL",
// "spp N", "key COUNT major|minor" or "meter N/D" (other events: "other" and their bytes).
juce::String describeEvent (const juce::MidiMessage& message);
// Every event's line, then "length BEATS".
juce::StringArray describeSequence (const juce::MidiMessageSequence& sequence, double length);

struct Result
{
    std::int64_t frames = 0;     // audio frames rendered
    int ticks = 0;               // ticks of the playback thread
    int messagesSent = 0;        // messages the thread sent to the processor
    bool silentAtEnd = false;    // every voice had ended when the audio stopped
};

// Plays sequence (length in beats) at tempo on processor (prepared here at 44100 Hz), handing
// each block of audio to audio (may be empty), until the thread has finished and every voice
// is silent, or tailSeconds after the last tick.
Result play (const juce::MidiMessageSequence& sequence, double length, double tempo,
             sampler::SamplerAudioProcessor& processor,
             const std::function<void (const juce::AudioBuffer<float>&, int frames)>& audio,
             double tailSeconds = 30.0);
} // namespace offline
