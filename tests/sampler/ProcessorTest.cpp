/*
 * Drives the sampler processor with small instruments written to a temporary folder and with real
 * banks, and checks what it loads, renders and saves. A typical test writes WAV and SFZ files,
 * hands the SFZ path to the processor, then reads the loaded sound or the rendered frames. A sound
 * loaded with changeInstrumentFileNow() or setStateInformation() is read as soon as the call
 * returns, while changeInstrumentFile() must be followed by waitForLoad() first. Where a scratch
 * folder is used it is declared before the processor, so the processor is destroyed before its
 * files are removed.
 */
#include "SamplerFixtures.h"

#include "playback/sampler/SamplerAudioProcessor.h"

#include <gtest/gtest.h>

using namespace sampler;
using namespace samplertest;

namespace
{
// A folder of its own for each test, removed at the end.
struct Scratch
{
    // Supplies only a unique path, at which the constructor makes a folder. It must stay declared
    // above folder, which is initialised from it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    Scratch() { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
};

// A 16-bit mono WAV of a 441 Hz sine, with a sampler-chunk loop when loopEnd > loopStart.
void writeSineWav (const juce::File& file, int frames, double rate = 44100.0, int loopStart = 0, int loopEnd = 0)
{
    // A juce::FileOutputStream on an existing file appends to it, so an old file has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    juce::StringPairArray meta;
    // With the default 0 and 0 no loop metadata is set, and the file is written without a loop.
    if (loopEnd > loopStart)
    {
        meta.set ("NumSampleLoops", "1");
        meta.set ("Loop0Start", juce::String (loopStart));
        meta.set ("Loop0End", juce::String (loopEnd));
        meta.set ("Loop0Type", "0");
        meta.set ("Loop0Identifier", "0");
        meta.set ("MidiUnityNote", "60");
    }
    // The writer completes the WAV header when it is destroyed, so the file is whole only once
    // this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, meta, 0));
    ASSERT_NE (writer, nullptr);
    auto data = sineFrames (441.0, rate, frames, 0.5f);
    writer->writeFromAudioSampleBuffer (*data, 0, frames);
}

// Goes through the same bytes a host would store, so the tests see the saved JSON and not the
// processor's own fields.
juce::var stateOf (SamplerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::JSON::parse (block.toString());
}
} // namespace

TEST (Processor, InstrumentKindFollowsTheExactExtension)
{
    // The extension counts when it is all lower or all upper case; mixed case falls through to
    // SFZ. Only the type of the created sound is checked, so these files need not exist.
    const std::pair<const char*, bool> cases[] { { "piano.sf2", true }, { "piano.SF2", true }, { "piano.Sf2", false },
                                                 { "piano.sfz", false }, { "piano", false } };
    for (const auto& [name, isBank] : cases)
    {
        auto sound = SamplerAudioProcessor::createSound (juce::File ("/somewhere").getChildFile (name));
        EXPECT_EQ (dynamic_cast<SF2Sound*> (sound.get()) != nullptr, isBank) << name;
    }

    // An SF2 bank named piano.Sf2 is read as SFZ text: no regions, no crash.
    Scratch s;
    auto file = s.folder.getChildFile ("piano.Sf2");
    const auto bytes = sineBank().bytes();
    file.replaceWithData (bytes.data(), bytes.size());
    SamplerAudioProcessor p;
    p.changeInstrumentFileNow (file);
    // A file that exists but yields no regions still leaves a sound, unlike a missing file, after
    // which currentSound() is null.
    ASSERT_NE (p.currentSound(), nullptr);
    EXPECT_EQ (dynamic_cast<SF2Sound*> (p.currentSound()), nullptr);
    EXPECT_EQ (p.currentSound()->getNumRegions(), 0);
}

TEST (Processor, PlaysMidiThroughItsBlock)
{
    Scratch s;
    writeSineWav (s.folder.getChildFile ("sine.wav"), 44100);
    s.folder.getChildFile ("sine.sfz").replaceWithText ("<region> sample=sine.wav\n");
    SamplerAudioProcessor p;
    EXPECT_EQ (p.getName(), "Sampler");
    EXPECT_EQ (p.getSynth().getNumVoices(), 128);
    p.prepareToPlay (44100.0, 512);
    p.changeInstrumentFileNow (s.folder.getChildFile ("sine.sfz"));
    ASSERT_NE (p.currentSound(), nullptr);
    EXPECT_TRUE (p.currentSound()->getErrors().isEmpty());

    juce::AudioBuffer<float> out (2, 4410);
    out.setSample (0, 0, 99.0f);   // cleared before rendering
    juce::MidiBuffer midi;
    // The region names no key, so it answers to note 72. That is an octave above the default
    // centre of 60, which doubles the file's 441 Hz to 882 Hz.
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 0);
    p.processBlock (out, midi);
    EXPECT_NEAR (frequency (out, 0, 0, 4410, 44100.0), 882.0, 2.0);
    // The expected level is 0.5 * 0.891 * 0.5, about 0.223. A sine with a peak of 0.5 has an rms
    // of 0.354, so each channel carries about 0.63 of the file's level.
    EXPECT_NEAR (rms (out, 1, 0, 4410), 0.5 * std::pow (10.0, -1.0 / 20.0) * 0.5, 5e-3);
    EXPECT_LT (std::abs (out.getSample (0, 0)), 1.0f);
}

TEST (Processor, WavLoopsAndLengths)
{
    Scratch s;
    // The loop end is inclusive: 100 to 1099 is 1000 frames, ten whole periods of 441 Hz at 44100
    // Hz, so the loop joins without a jump.
    writeSineWav (s.folder.getChildFile ("looped.wav"), 4410, 44100.0, 100, 1099);
    writeSineWav (s.folder.getChildFile ("plain.wav"), 4410);
    // At 100 Hz ten minutes is only 60000 frames, which keeps the file small. The next file is a
    // single frame over that limit.
    writeSineWav (s.folder.getChildFile ("ten-minutes.wav"), 60000, 100.0);
    writeSineWav (s.folder.getChildFile ("longer.wav"), 60001, 100.0);
    // A header that claims 4 GB of frames in a small file.
    writeSineWav (s.folder.getChildFile ("claims-4-gb.wav"), 1000);
    {
        juce::MemoryBlock bytes;
        s.folder.getChildFile ("claims-4-gb.wav").loadFileAsData (bytes);
        auto* b = static_cast<uint8_t*> (bytes.getData());
        // Finds the chunk id "data" and overwrites the four size bytes after it. They are
        // little-endian, so ff ff ff f0 reads as 0xf0ffffff, the 4043309055 in the expected
        // message. The bound i + 8 keeps both the comparison and the writes inside the block.
        for (size_t i = 0; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (b + i, "data", 4) == 0)
                b[i + 4] = b[i + 5] = b[i + 6] = 0xff, b[i + 7] = 0xf0;
        s.folder.getChildFile ("claims-4-gb.wav").replaceWithData (bytes.getData(), bytes.getSize());
    }
    s.folder.getChildFile ("not-audio.wav").replaceWithText ("hello");
    // One region to a line, because the expected errors cite these line numbers.
    s.folder.getChildFile ("i.sfz").replaceWithText ("<region> sample=looped.wav key=60\n<region> sample=plain.wav key=62\n"
                                                     "<region> sample=ten-minutes.wav key=64\n<region> sample=longer.wav key=65\n"
                                                     "<region> sample=claims-4-gb.wav key=66\n<region> sample=not-audio.wav key=67\n"
                                                     "<region> sample=missing.wav key=68\n");
    SamplerAudioProcessor p;
    p.changeInstrumentFileNow (s.folder.getChildFile ("i.sfz"));
    auto* sound = p.currentSound();
    ASSERT_NE (sound, nullptr);
    // Each refused sample is named with its reason and the line of the region naming it.
    EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
               "Couldn't load sample \"claims-4-gb.wav\": damaged sound: chunk \"data\" claims 4043309055 bytes, more than "
               "the file holds (line 5).\n"
               "Couldn't load sample \"longer.wav\": it claims 60,001 frames, more than the 60,000 a sample may have at 100 Hz "
               "(line 4).\n"
               "Couldn't load sample \"missing.wav\": there is no such file (line 7).\n"
               "Couldn't load sample \"not-audio.wav\": not a WAV, AIFF or FLAC sound (line 6).");
    const Sample& looped = *sound->getRegion (0)->sample;
    EXPECT_EQ (looped.getLoopStart(), 100);
    EXPECT_EQ (looped.getLoopEnd(), 1099);
    EXPECT_EQ (looped.getLength(), 4410);
    // The buffer holds four frames more than the sample's length, so getLength() and not the
    // buffer size tells where the sound ends.
    EXPECT_EQ (looped.getBuffer()->getNumSamples(), 4414);
    EXPECT_EQ (sound->getRegion (1)->sample->getLoopEnd(), 0);
    EXPECT_EQ (sound->getRegion (2)->sample->getLength(), 60000);
    // A refused sample keeps its region and its Sample object; only the buffer is null, so code
    // that plays a region has to check for that.
    EXPECT_EQ (sound->getRegion (4)->sample->getBuffer(), nullptr);

    // The looped sample sounds on past its end, the plain one stops; the refused ones are silent.
    p.prepareToPlay (44100.0, 512);
    Synth& synth = p.getSynth();
    synth.noteOn (1, 60, 1.0f);
    synth.noteOn (1, 62, 1.0f);
    for (int note : { 65, 66, 67, 68 })
        synth.noteOn (1, note, 1.0f);
    // 8820 frames is twice the length of either file and no note is released, so a voice still
    // active afterwards must be looping.
    juce::AudioBuffer<float> out (2, 8820);
    juce::MidiBuffer none;
    synth.renderNextBlock (out, none, 0, 8820);
    int active = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        active += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    EXPECT_EQ (active, 1);
}

TEST (Processor, StateNamesTheInstrumentAndThePreset)
{
    Scratch s;
    s.folder.getChildFile ("a.sfz").replaceWithText ("<region> sample=none.wav\n");
    SamplerAudioProcessor p;
    p.changeInstrumentFileNow (s.folder.getChildFile ("a.sfz"));
    auto state = stateOf (p);
    EXPECT_EQ (state.getProperty ("sfzFilePath", {}).toString(), s.folder.getChildFile ("a.sfz").getFullPathName());
    // An SFZ instrument saves no "subsound" at all; for a bank the selected preset is saved.
    EXPECT_FALSE (state.hasProperty ("subsound"));

    p.changeInstrumentFileNow (juce::File (VELTRANA_TIMGM_SF2));
    ASSERT_NE (p.currentSound(), nullptr);
    p.currentSound()->selectSubsound (3);
    state = stateOf (p);
    EXPECT_EQ ((int) state.getProperty ("subsound", {}), 3);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_TRUE (saved.toString().contains ("\n"));   // not on one line

    SamplerAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_NE (restored.currentSound(), nullptr);
    // The preset was chosen on the other processor, so 3 can only have come from the saved text.
    EXPECT_EQ (restored.currentSound()->currentSubsound(), 3);
    EXPECT_EQ (restored.getInstrumentFile(), juce::File (VELTRANA_TIMGM_SF2));

    // Texts that are not such a state change nothing.
    for (const char* text : { "not json", "{\"subsound\": 2}", "{\"sfzFilePath\": \"\"}", "{\"sfzFilePath\": 5}", "[1,2]" })
    {
        restored.setStateInformation (text, (int) std::strlen (text));
        ASSERT_NE (restored.currentSound(), nullptr) << text;
        // The text holding only "subsound" would show up here as preset 2 if it were applied
        // without a file path.
        EXPECT_EQ (restored.currentSound()->currentSubsound(), 3) << text;
    }
    // A missing file leaves no sound and plays silence.
    const char* missing = "{\"sfzFilePath\": \"/nonexistent/x.sfz\"}";
    restored.setStateInformation (missing, (int) std::strlen (missing));
    EXPECT_EQ (restored.currentSound(), nullptr);
}

TEST (Processor, ANewFileWaitsForTheRunningLoadThenLoads)
{
    Scratch s;
    s.folder.getChildFile ("small.sfz").replaceWithText ("<region> sample=none.wav\n");
    SamplerAudioProcessor p;
    p.changeInstrumentFile (juce::File (VELTRANA_FLUID_SF2));
    // Requested without waiting for the bank, whose load may still be running. The later request
    // must win, whichever of the two would finish first.
    p.changeInstrumentFile (s.folder.getChildFile ("small.sfz"));
    p.waitForLoad();
    ASSERT_NE (p.currentSound(), nullptr);
    EXPECT_EQ (p.currentSound()->getFile(), s.folder.getChildFile ("small.sfz"));

    // Loading again and again never leaves two loads running, nor a half-built sound.
    for (int i = 0; i < 5; ++i)
        p.changeInstrumentFile (i % 2 == 0 ? juce::File (VELTRANA_TIMGM_SF2) : s.folder.getChildFile ("small.sfz"));
    // Even turns ask for the bank, so the last request, i = 4, is the bank, and that is the sound
    // expected once the wait ends.
    p.waitForLoad();
    ASSERT_NE (p.currentSound(), nullptr);
    EXPECT_EQ (p.currentSound()->getFile(), juce::File (VELTRANA_TIMGM_SF2));
    // The full count of presets shows that the bank was completely read by the time waitForLoad()
    // returned.
    EXPECT_EQ (p.currentSound()->subsoundCount(), 136);
}
