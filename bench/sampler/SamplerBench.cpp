// The piano's speed: rendering 32 voices against real time, and loading the instrument.

#include "playback/sampler/SamplerAudioProcessor.h"
#include "playback/sampler/Voice.h"

#include <benchmark/benchmark.h>

namespace
{
const juce::File piano (VELTRANA_RESOURCES_DIR "/G800-A112-Piano1d-2-3f.sfz");

sampler::Sound::Ptr loadPiano()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto sound = sampler::SamplerAudioProcessor::createSound (piano);
    sound->buildRegions();
    sound->loadSampleData (formats, nullptr, nullptr);
    return sound;
}

// 32 piano voices (16 notes, each a left and a right region) held over 512-frame blocks at
// 44100 Hz; "realtime" is how many times faster than real time the blocks render (the
// target is at least 20).
void BM_Piano32Voices (benchmark::State& state)
{
    auto sound = loadPiano();
    sampler::Synth synth;
    for (int i = 0; i < 128; ++i)
        synth.addVoice (new sampler::Voice());
    synth.setCurrentPlaybackSampleRate (44100.0);
    synth.replaceSound (sound);
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer none;
    auto strike = [&]
    {
        for (int i = 0; i < 16; ++i)
            synth.noteOn (1, 36 + i * 3, 0.5f + 0.03f * (float) i);
    };
    strike();
    int64_t blocks = 0;
    for (auto _ : state)
    {
        out.clear();
        synth.renderNextBlock (out, none, 0, 512);
        benchmark::DoNotOptimize (out.getReadPointer (0));
        // Keep 32 voices sounding: strike again every second of output.
        if (++blocks % 86 == 0)
        {
            state.PauseTiming();
            strike();
            state.ResumeTiming();
        }
    }
    int active = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    state.counters["voices"] = active;
    const double audioSeconds = (double) blocks * 512.0 / 44100.0;
    state.counters["realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    synth.replaceSound (nullptr);
}
BENCHMARK (BM_Piano32Voices)->Unit (benchmark::kMicrosecond);

// Reading the piano's SFZ text and its 40 WAV files (target: under 1 s).
void BM_LoadPiano (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto sound = loadPiano();
        benchmark::DoNotOptimize (sound.get());
        if (! sound->getErrors().isEmpty())
            state.SkipWithError ("the piano did not load");
    }
}
BENCHMARK (BM_LoadPiano)->Unit (benchmark::kMillisecond);
} // namespace
