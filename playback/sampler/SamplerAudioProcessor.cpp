/*
 * Plays one instrument file at a time: audio blocks are rendered by the synth, while a load builds
 * a separate sound and hands it over only once it is complete. Both ways of changing the file end
 * a running load first, so soundFile is not written while the load thread reads it. Restoring
 * saved state loads on the calling thread, because a subsound can be selected only on a sound
 * already in the synth.
 */
#include "playback/sampler/SamplerAudioProcessor.h"

#include "playback/sampler/SF2Sound.h"
#include "primitives/StrictJson.h"
#include "playback/sampler/Voice.h"

namespace sampler
{

SamplerAudioProcessor::SamplerAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    formatManager.registerBasicFormats();
    for (int i = 0; i < voiceCount; ++i)
        synth.addVoice (new Voice());
}

SamplerAudioProcessor::~SamplerAudioProcessor()
{
    // The load thread uses the synth and soundFile through its reference to this object, so it
    // must end before they are destroyed.
    stopLoading();
    synth.replaceSound (nullptr);
}

void SamplerAudioProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    keyboardState.reset();
}

void SamplerAudioProcessor::releaseResources()
{
    keyboardState.reset();
}

void SamplerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int frames = buffer.getNumSamples();
    // Merges notes played on the keyboard state into the MIDI buffer, so it has to run before the
    // synth reads that buffer.
    keyboardState.processNextMidiBuffer (midi, 0, frames, true);
    buffer.clear();
    synth.renderNextBlock (buffer, midi, 0, frames);
}

Sound::Ptr SamplerAudioProcessor::createSound (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    if (extension == ".sf2" || extension == ".SF2")
        return new SF2Sound (file);
    return new Sound (file);
}

void SamplerAudioProcessor::loadInstrument (juce::Thread* thread)
{
    // The old sound is freed here, on the loading thread, outside the synthesiser's lock.
    synth.replaceSound (nullptr);
    // The old sound is already gone here, so a missing file leaves the synth silent.
    if (! soundFile.existsAsFile())
        return;
    Sound::Ptr sound = createSound (soundFile);
    // Regions come first: for an SFZ file, reading them collects the samples that loadSampleData
    // then reads.
    sound->buildRegions();
    sound->loadSampleData (formatManager, nullptr, thread);
    // A stopped load may hold only some of its samples, so the sound is dropped instead of
    // installed.
    if (thread != nullptr && thread->threadShouldExit())
        return;
    synth.replaceSound (sound);
}

void SamplerAudioProcessor::stopLoading()
{
    // The load checks between samples and ends soon; it is never killed, and a thread that
    // still runs is never started again.
    loadThread.signalThreadShouldExit();
    loadThread.waitForThreadToExit (-1);
}

void SamplerAudioProcessor::changeInstrumentFile (const juce::File& file)
{
    stopLoading();
    soundFile = file;
    loadThread.startThread();
}

void SamplerAudioProcessor::changeInstrumentFileNow (const juce::File& file)
{
    stopLoading();
    soundFile = file;
    loadInstrument (nullptr);
}

void SamplerAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto* state = new juce::DynamicObject();
    state->setProperty ("sfzFilePath", soundFile.getFullPathName());
    // Subsound 0 is left out; on restoring, the absent property is neither integer type, so
    // nothing is selected.
    if (auto* sound = currentSound(); sound != nullptr && sound->currentSubsound() != 0)
        state->setProperty ("subsound", sound->currentSubsound());
    const auto text = juce::JSON::toString (juce::var (state), false, 15);
    destination.reset();
    destination.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void SamplerAudioProcessor::setStateInformation (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    juce::var state;
    if (parseStrictJson (data, (size_t) size, state).failed())
        return;
    const auto path = state.getProperty ("sfzFilePath", juce::var());
    // Returning here keeps the current instrument.
    if (! path.isString() || path.toString().isEmpty() || ! juce::File::isAbsolutePath (path.toString()))
        return;
    changeInstrumentFileNow (juce::File (path.toString()));
    const auto subsound = state.getProperty ("subsound", juce::var());
    if (auto* sound = currentSound(); sound != nullptr && (subsound.isInt() || subsound.isInt64()))
        sound->selectSubsound ((int) subsound);
}

} // namespace sampler
