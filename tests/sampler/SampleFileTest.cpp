// An instrument's sample files are outside bytes: read through the same checks as dropped
// sounds (every chunk within the file, a frame count the bytes can hold, data not cut
// short), never by the framework's readers.

#include "playback/sampler/Sound.h"
#include "support/SoundBytes.h"

#include <gtest/gtest.h>

namespace samplefiletest
{
using soundbytes::Bytes;

// An instrument of one region playing the sample, with the sample beside it.
juce::StringArray loadErrors (const juce::File& folder, const Bytes& sample, sampler::Sound::Ptr& sound)
{
    const auto wav = folder.getChildFile ("sample.wav");
    wav.replaceWithData (sample.data(), sample.size());
    const auto sfz = folder.getChildFile ("one.sfz");
    sfz.replaceWithText ("<region> sample=sample.wav\n");
    sound = new sampler::Sound (sfz);
    sound->buildRegions();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    sound->loadSampleData (formats, nullptr, nullptr);
    return sound->getErrors();
}

TEST (SampleFiles, HostileSamplesAreRefusedAndGoodOnesRead)
{
    const auto folder = juce::File::createTempFile ("samples");
    ASSERT_TRUE (folder.createDirectory());

    // The data chunk claims 4 GB in a 1 KB file; a chunk before it claims 4 GB; the
    // header's frame count is beyond the bytes; a 'smpl' chunk claims more than it holds.
    Bytes claimsData = soundbytes::handMadeWav ("data", 0xFFFFFFF0u, 1000);
    Bytes claimsList = soundbytes::handMadeWav ("LIST", 0xFFFFFFF0u, 380);
    Bytes claimsSmpl = soundbytes::handMadeWav ("smpl", 0x7FFFFFF0u, 380);
    juce::WavAudioFormat wav;
    const Bytes tone = soundbytes::encodeTone (wav, 16, 1, 500, 22050);
    Bytes cut (tone.begin(), tone.begin() + (long) tone.size() - 200);

    for (const auto& [name, bytes] : { std::pair { "data claims 4 GB", claimsData }, std::pair { "LIST claims 4 GB", claimsList },
                                       std::pair { "smpl claims 2 GB", claimsSmpl }, std::pair { "cut short", cut } })
    {
        SCOPED_TRACE (name);
        sampler::Sound::Ptr sound;
        EXPECT_EQ (loadErrors (folder, bytes, sound), juce::StringArray ({ "Couldn't load sample \"sample.wav\"" }));
    }

    sampler::Sound::Ptr sound;
    EXPECT_TRUE (loadErrors (folder, tone, sound).isEmpty());
    ASSERT_EQ (sound->getNumRegions(), 1);
    const auto* sample = sound->getRegion (0)->sample;
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->getLength(), 500);
    EXPECT_DOUBLE_EQ (sample->getSampleRate(), 22050.0);
    ASSERT_NE (sample->getBuffer(), nullptr);
    EXPECT_NEAR (sample->getBuffer()->getSample (0, 100), soundbytes::toneSample (0, 100), 1.0e-4);
    folder.deleteRecursively();
}
} // namespace samplefiletest
