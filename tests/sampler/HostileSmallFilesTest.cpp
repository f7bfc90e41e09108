// An instrument names its samples: a sample whose header claims a rate no instrument needs is
// refused before a frame is decoded, and a path that leads out of the instrument's folder is
// refused by name before anything is opened.

#include "playback/sampler/Sound.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
using hostilefiles::Bytes;

sampler::Sound::Ptr loadInstrument (const juce::File& sfz)
{
    sampler::Sound::Ptr sound = new sampler::Sound (sfz);
    sound->buildRegions();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    sound->loadSampleData (formats, nullptr, nullptr);
    return sound;
}
} // namespace

TEST (HostileSmallFiles, SamplesPastTheRateOrLengthBoundsAreRefused)
{
    const auto folder = juce::File::createTempFile ("hostile-samples");
    ASSERT_TRUE (folder.createDirectory());
    const auto sfz = folder.getChildFile ("one.sfz");
    sfz.replaceWithText ("<region> sample=sample.flac\n");
    const auto flac = folder.getChildFile ("sample.flac");

    struct Row
    {
        const char* name;
        Bytes bytes;
        bool loads;
    };
    const Row rows[] = {
        { "655,350 Hz for 600 s in 800 KB", hostilefiles::flacClaiming (655350, 1, 655350ull * 600, 72000), false },
        { "655,350 Hz for 16 blocks", hostilefiles::flacClaiming (655350, 1, 16 * 4096, 16), false },
        { "44,100 Hz, 2^24 + 4096 frames", hostilefiles::flacClaiming (44100, 1, (1ull << 24) + 4096, 4097), false },
        { "44,100 Hz for 16 blocks", hostilefiles::flacClaiming (44100, 1, 16 * 4096, 16), true },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.bytes.size(), size_t (1) << 20);
        flac.replaceWithData (row.bytes.data(), row.bytes.size());
        const auto sound = loadInstrument (sfz);
        if (row.loads)
        {
            EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
            ASSERT_EQ (sound->getNumRegions(), 1);
            ASSERT_NE (sound->getRegion (0)->sample, nullptr);
            EXPECT_EQ (sound->getRegion (0)->sample->getLength(), 16 * 4096);
        }
        else
        {
            EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Couldn't load sample \"sample.flac\"" }));
        }
    }
    folder.deleteRecursively();
}

TEST (HostileSmallFiles, SamplePathsLeadingOutOfTheInstrumentsFolderAreRefusedByName)
{
    const auto root = juce::File::createTempFile ("hostile-paths");
    const auto folder = root.getChildFile ("instrument");
    ASSERT_TRUE (folder.createDirectory());
    // A sound that would load, beside the instrument's folder and inside it.
    const Bytes good = hostilefiles::flacClaiming (44100, 1, 4096, 1);
    root.getChildFile ("outside.flac").replaceWithData (good.data(), good.size());
    folder.getChildFile ("inside.flac").replaceWithData (good.data(), good.size());
    const auto sfz = folder.getChildFile ("paths.sfz");
    // A name from the home folder of a user who does not exist stays a relative name, longer
    // than the folder's.
    const juce::String longName = juce::String ("no-such-user-") + juce::String::repeatedString ("x", 200) + ".flac";
    sfz.replaceWithText (juce::String ("<region> key=60 sample=../outside.flac\n"
                         "<region> key=61 sample=/etc/passwd\n"
                         "<region> key=62 sample=sub/../../outside.flac\n"
                         "<region> key=63 sample=inside.flac\n"
                         "<region> key=65 sample=~/outside.flac\n<region> key=66 sample=~")
                         + longName + "\n<control> default_path=../\n<region> key=64 sample=outside.flac\n");
    const auto sound = loadInstrument (sfz);
    juce::StringArray expected;
    for (const auto& [path, line] : std::initializer_list<std::pair<juce::String, int>> {
             { "../outside.flac", 1 }, { "/etc/passwd", 2 }, { "sub/../../outside.flac", 3 }, { "~/outside.flac", 5 },
             { "~" + longName, 6 }, { "../outside.flac", 8 } })
        expected.add ("Sample path \"" + path + "\" leads outside the instrument's folder (line " + juce::String (line) + ").");
    EXPECT_EQ (sound->getErrors(), expected);
    ASSERT_EQ (sound->getNumRegions(), 7);
    for (int i = 0; i < sound->getNumRegions(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sound->getRegion (i)->sample != nullptr, sound->getRegion (i)->lokey == 63);
    }
    root.deleteRecursively();
}

namespace
{
// Writes the instrument's SFZ text as "instrument.sfz" and its samples into folder.
juce::File writeInstrument (const juce::File& folder, const hostilefiles::Instrument& instrument)
{
    for (int i = 1; i <= instrument.count; ++i)
        folder.getChildFile ("s" + juce::String (i) + ".flac").replaceWithData (instrument.sample.data(), instrument.sample.size());
    const auto sfz = folder.getChildFile ("instrument.sfz");
    sfz.replaceWithText (instrument.sfz);
    return sfz;
}

juce::String overBudget (int sample)
{
    return "Couldn't load sample \"s" + juce::String (sample)
           + ".flac\": the instrument's samples would hold more than 16777216 sample values (64 MiB)";
}
} // namespace

// The samples of one instrument share one budget of decoded values: many small files that
// each claim the most one sample may hold are refused one by one, before they are decoded.
TEST (HostileSmallFiles, AnInstrumentsSamplesShareOneBudget)
{
    struct Row
    {
        const char* name;
        hostilefiles::Instrument instrument;
        int loaded; // the first samples (in path order) that load; the others are refused
    };
    const Row rows[] = {
        { "8 stereo samples of 2^24 frames in 512 KB",
          hostilefiles::instrumentOfSamples (8, hostilefiles::flacClaiming (44100, 2, 1ull << 24, 4096)), 0 },
        { "2 stereo samples of 2^22 frames",
          hostilefiles::instrumentOfSamples (2, hostilefiles::flacClaiming (44100, 2, 1ull << 22, 1024)), 1 },
        { "3 mono samples of 2^21 frames", hostilefiles::instrumentOfSamples (3, hostilefiles::flacClaiming (44100, 1, 1ull << 21, 512)),
          3 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.instrument.sample.size() * (size_t) row.instrument.count, size_t (1) << 20);
        const auto folder = juce::File::createTempFile ("hostile-instrument");
        ASSERT_TRUE (folder.createDirectory());
        const auto sound = loadInstrument (writeInstrument (folder, row.instrument));
        juce::StringArray expected;
        for (int i = row.loaded + 1; i <= row.instrument.count; ++i)
            expected.add (overBudget (i));
        EXPECT_EQ (sound->getErrors(), expected);
        EXPECT_EQ (sound->getUnloadedSampleCount(), row.instrument.count - row.loaded);
        ASSERT_EQ (sound->getNumRegions(), row.instrument.count);
        for (int i = 0; i < sound->getNumRegions(); ++i)
        {
            SCOPED_TRACE (i);
            const auto* sample = sound->getRegion (i)->sample;
            ASSERT_NE (sample, nullptr);
            EXPECT_EQ (sample->getBuffer() != nullptr, i < row.loaded);
        }
        folder.deleteRecursively();
    }
}

#ifdef VELTRANA_SAMPLER_RENDER
// sampler-render renders nothing, and writes no file, when a sample of the instrument did not
// load: it exits 2 naming the instrument (and the line of a refused path).
TEST (HostileSmallFiles, SamplerRenderRefusesAnInstrumentWithoutAllItsSamples)
{
    struct Row
    {
        const char* name;
        hostilefiles::Instrument instrument;
        std::vector<juce::String> messages; // each must appear in the standard error
    };
    auto outsidePath = hostilefiles::instrumentOfSamples (1, hostilefiles::flacClaiming (44100, 1, 4096, 1));
    outsidePath.sfz += "<region> key=70 sample=../outside.flac\n";
    const Row rows[] = {
        { "8 stereo samples of 2^24 frames in 512 KB",
          hostilefiles::instrumentOfSamples (8, hostilefiles::flacClaiming (44100, 2, 1ull << 24, 4096)),
          { "instrument.sfz:0: error: " + overBudget (1), "instrument.sfz:0: error: " + overBudget (8),
            "sampler-render: instrument.sfz: 8 samples cannot be loaded; nothing is rendered" } },
        { "a path out of the instrument's folder",
          outsidePath,
          { "instrument.sfz:2: error: Sample path \"../outside.flac\" leads outside the instrument's folder",
            "sampler-render: instrument.sfz: 1 sample cannot be loaded; nothing is rendered" } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto root = juce::File::createTempFile ("hostile-render");
        const auto folder = root.getChildFile ("instrument");
        ASSERT_TRUE (folder.createDirectory());
        writeInstrument (folder, row.instrument);
        const auto good = hostilefiles::flacClaiming (44100, 1, 4096, 1);
        root.getChildFile ("outside.flac").replaceWithData (good.data(), good.size());

        juce::ChildProcess tool;
        const auto out = folder.getChildFile ("out.wav");
        // The tool names files relative to its working folder; a shell sets it.
        const juce::String command = "cd " + folder.getFullPathName().quoted ('\'') + " && exec "
                                     + juce::String (VELTRANA_SAMPLER_RENDER).quoted ('\'')
                                     + " instrument.sfz 60/100/0.5 out.wav";
        juce::StringArray arguments { "/bin/sh", "-c" };
        arguments.add (command);
        ASSERT_TRUE (tool.start (arguments, juce::ChildProcess::wantStdErr));
        const auto errors = tool.readAllProcessOutput();
        ASSERT_TRUE (tool.waitForProcessToFinish (60000));
        EXPECT_EQ (tool.getExitCode(), 2u) << errors;
        for (const auto& message : row.messages)
            EXPECT_TRUE (errors.contains (message)) << message << "\nin:\n" << errors;
        EXPECT_FALSE (out.exists());
        root.deleteRecursively();
    }
}
#endif
