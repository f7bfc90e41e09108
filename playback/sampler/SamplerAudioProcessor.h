#pragma once

#include "playback/sampler/Synth.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sampler
{

// The sampler as an audio processor: 128 voices, the instrument loaded on a thread.
class SamplerAudioProcessor : public juce::AudioProcessor
{
public:
    SamplerAudioProcessor();
    ~SamplerAudioProcessor() override;

    const juce::String getName() const override { return "Sampler"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    // Waits for a running load to end, then loads the file on the load thread.
    void changeInstrumentFile (const juce::File& file);
    // Loads the file on the calling thread.
    void changeInstrumentFileNow (const juce::File& file);
    Sound* currentSound() const { return synth.firstSound(); }
    juce::File getInstrumentFile() const { return soundFile; }
    // True while the load thread runs.
    bool isLoading() const { return loadThread.isThreadRunning(); }
    void waitForLoad() { loadThread.waitForThreadToExit (-1); }

    Synth& getSynth() { return synth; }
    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }

    // A new, unread instrument for a file: an SF2 bank for ".sf2" or ".SF2", otherwise SFZ.
    static Sound::Ptr createSound (const juce::File& file);

    static constexpr int voiceCount = 128;

private:
    class LoadThread : public juce::Thread
    {
    public:
        explicit LoadThread (SamplerAudioProcessor& p) : juce::Thread ("SFZLoad"), processor (p) {}
        void run() override { processor.loadInstrument (this); }

    private:
        SamplerAudioProcessor& processor;
    };

    void loadInstrument (juce::Thread* thread);
    void stopLoading();

    juce::MidiKeyboardState keyboardState;
    juce::File soundFile;
    Synth synth;
    juce::AudioFormatManager formatManager;
    LoadThread loadThread { *this };
};

} // namespace sampler
