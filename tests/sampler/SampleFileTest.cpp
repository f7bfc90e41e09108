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
    // (written so that no bytes make an empty file, not none)
    wav.deleteFile();
    wav.create();
    wav.appendData (sample.data(), sample.size());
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

    // Each refused with its reason and the line of the region that names it.
    struct Row
    {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Row rows[] = {
        { "data claims 4 GB", claimsData, "damaged sound: chunk \"data\" claims 4294967280 bytes, more than the file holds" },
        { "LIST claims 4 GB", claimsList, "damaged sound: chunk \"LIST\" claims 4294967280 bytes, more than the file holds" },
        { "smpl claims 2 GB", claimsSmpl, "damaged sound: chunk \"smpl\" claims 2147483632 bytes, more than the file holds" },
        { "cut short", cut, "damaged sound: chunk \"data\" claims 1000 bytes, more than the file holds" },
        { "empty", {}, "the file is empty" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        sampler::Sound::Ptr sound;
        EXPECT_EQ (loadErrors (folder, row.bytes, sound).joinIntoString ("\n").toStdString(),
                   "Couldn't load sample \"sample.wav\": " + std::string (row.reason) + " (line 1).");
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
