// An instrument names its samples: a sample whose header claims a rate no instrument needs is
// refused before a frame is decoded, a path that leads out of the instrument's folder is
// refused by name before anything is opened, and every sample decoded is charged to the
// instrument's one open context, sized by the instrument file and its samples' files.

#include "SamplerFixtures.h"
#include "primitives/OpenContext.h"
#include "playback/sampler/Sound.h"
#include "support/HostileBanks.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
using hostilefiles::Bytes;
using Cost = prim::OpenContext::Cost;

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
        const char* reason; // null: it loads
    };
    const Row rows[] = {
        { "655,350 Hz for 600 s in 800 KB", hostilefiles::flacClaiming (655350, 1, 655350ull * 600, 72000),
          "its rate of 655,350 Hz is above the 192,000 Hz a sample may have" },
        { "655,350 Hz for 16 blocks", hostilefiles::flacClaiming (655350, 1, 16 * 4096, 16),
          "its rate of 655,350 Hz is above the 192,000 Hz a sample may have" },
        { "44,100 Hz, 2^24 + 4096 frames", hostilefiles::flacClaiming (44100, 1, (1ull << 24) + 4096, 4097),
          "it claims 16,781,312 frames, more than the 16,777,216 a sample may have at 44,100 Hz" },
        { "44,100 Hz for 16 blocks", hostilefiles::flacClaiming (44100, 1, 16 * 4096, 16), nullptr },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.bytes.size(), size_t (1) << 20);
        flac.replaceWithData (row.bytes.data(), row.bytes.size());
        const auto sound = loadInstrument (sfz);
        if (row.reason == nullptr)
        {
            EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
            ASSERT_EQ (sound->getNumRegions(), 1);
            ASSERT_NE (sound->getRegion (0)->sample, nullptr);
            EXPECT_EQ (sound->getRegion (0)->sample->getLength(), 16 * 4096);
            EXPECT_EQ (sound->getOpenContext().getSpent (Cost::sampleValues), 16u * 4096u);
        }
        else
        {
            EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
                       "Couldn't load sample \"sample.flac\": " + std::string (row.reason) + " (line 1).");
            // Refused from its header: nothing was decoded.
            EXPECT_EQ (sound->getOpenContext().getSpent (Cost::sampleValues), 0u);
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

// A sample is the file its name resolves to: an instrument folder holding links to itself
// ("s" and "t" to ".") lets 1,000 regions name one sample under 1,000 spellings, and a link
// to the file or a hard link names it once more. It is read, decoded and charged once, its
// bytes counted once in the instrument's allowance; a name that resolves through a link to
// outside the folder is refused by name, and one that names no file is one sample that
// does not load.
TEST (HostileSmallFiles, OneSampleUnderManySpellingsIsReadOnce)
{
    const auto root = juce::File::createTempFile ("hostile-spellings");
    const auto folder = root.getChildFile ("instrument");
    ASSERT_TRUE (folder.createDirectory());
    const Bytes sample = hostilefiles::flacClaiming (44100, 1, 16 * 4096, 16);
    const auto a = folder.getChildFile ("a.flac");
    a.replaceWithData (sample.data(), sample.size());
    root.getChildFile ("outside.flac").replaceWithData (sample.data(), sample.size());
    for (const char* self : { "s", "t" })
        ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile (self), ".", false));
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("out"), "..", false));
    ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("c.flac"), "a.flac", false));
    ASSERT_EQ (::link (a.getFullPathName().toRawUTF8(), folder.getChildFile ("b.flac").getFullPathName().toRawUTF8()), 0);

    const int spellings = 1000;
    const std::string sfz = hostilebanks::spelledInstrument (spellings, "a.flac")
                            + "<region> sample=c.flac\n<region> sample=t/s/b.flac\n"      // lines 1001, 1002
                              "<region> sample=out/outside.flac\n<region> sample=s/t/out/instrument/a.flac\n" // 1003, 1004
                              "<region> sample=s/out/outside.flac\n"                        // 1005
                              "<region> sample=missing.flac\n<region> sample=s/t/missing.flac\n"; // 1006, 1007
    const auto file = folder.getChildFile ("spellings.sfz");
    file.replaceWithData (sfz.data(), sfz.size());
    const auto sound = loadInstrument (file);

    juce::StringArray expected;
    for (const auto& [path, line] : std::initializer_list<std::pair<juce::String, int>> { { "out/outside.flac", 1003 },
                                                                                           { "s/out/outside.flac", 1005 } })
        expected.add ("Sample path \"" + path + "\" leads outside the instrument's folder (line " + juce::String (line) + ").");
    expected.add ("Couldn't load sample \"missing.flac\": there is no such file (line 1006).");
    EXPECT_EQ (sound->getErrors(), expected);
    EXPECT_EQ (sound->getUnloadedSampleCount(), 3);

    // Two samples: the file and the missing one, each under its resolved name.
    ASSERT_EQ (sound->getSamples().size(), 2u);
    const auto& loaded = *sound->getSamples().begin()->second;
    EXPECT_EQ (loaded.getFile().getFileName(), "a.flac");
    EXPECT_EQ (loaded.getLine(), 1);
    ASSERT_NE (loaded.getBuffer(), nullptr);
    ASSERT_EQ (sound->getNumRegions(), spellings + 7);
    for (int i = 0; i < sound->getNumRegions(); ++i)
    {
        SCOPED_TRACE (i);
        const bool outside = i == spellings + 2 || i == spellings + 4;
        const bool missing = i >= spellings + 5;
        EXPECT_EQ (sound->getRegion (i)->sample == &loaded, ! outside && ! missing);
        EXPECT_EQ (sound->getRegion (i)->sample == nullptr, outside);
    }
    EXPECT_EQ (sound->getRegion (spellings + 5)->sample, sound->getRegion (spellings + 6)->sample);
    const auto& context = sound->getOpenContext();
    EXPECT_EQ (context.getSpent (Cost::sampleValues), 16u * 4096u);
    EXPECT_EQ (context.getFileBytes(), sfz.size() + sample.size());
    root.deleteRecursively();
}

namespace
{
// The first `characters` characters of a text, as an error names a long path.
juce::String firstOf (const std::string& text, int characters)
{
    return juce::String (text.substr (0, (size_t) characters)) + "...";
}
} // namespace

// Sample paths that spell far more than they cost to read: each path is looked at once in
// a number of system lookups that does not grow with its folders (counted), a path longer
// than the system opens is refused by its length, and every new text of a path is charged to
// the instrument's open context, which refuses an instrument that names too much.
TEST (HostileSmallFiles, SamplePathsThatSpellMuchCostLittleOrAreRefused)
{
    struct Row
    {
        const char* name;
        std::string sfz;
        int regions;                    // made
        int samples;                    // named (loaded or not)
        std::uint64_t mostLookups;
        std::vector<juce::String> errors; // the first ones (each a prefix of the error listed)
        int errorsListed;
    };
    const std::string dotDots = hostilebanks::pathOfDotDots (199990);
    const Row rows[] = {
        { "one path of 199,990 'a/../' in 1 MB", dotDots, 1, 0, 0,
          { "Sample path \"" + firstOf (dotDots.substr (16), 256) + "\" is longer than the 4,095 bytes a path may have (line 1)." }, 1 },
        { "one path of 800 'a/../' in 4 KB", hostilebanks::pathOfDotDots (800), 1, 1, 3, {}, 0 },
        { "250 paths of 1,990 missing folders each", hostilebanks::deepMissingPaths (250, 1990), 250, 250, 250 * 16,
          { "Couldn't load sample \"0.wav\": there is no such file (line 1).", "Couldn't load sample \"1.wav\": there is no such file (line 2)." },
          101 },
        { "40,000 missing samples in one folder", hostilebanks::manyMissingSamples (40000), 40000, 40000, 40000 + 16,
          { "Couldn't load sample \"0.wav\": there is no such file (line 1).", "Couldn't load sample \"1.wav\": there is no such file (line 2)." },
          101 },
        { "44,000 samples under a default path of 4,000 bytes", hostilebanks::samplesUnderALongDefaultPath (2000, 44000), 0, -1,
          ~std::uint64_t (0), { "Couldn't read the instrument: the sample path of line " }, 1 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.sfz.size(), size_t (1) << 20);
        const auto folder = juce::File::createTempFile ("hostile-paths");
        ASSERT_TRUE (folder.createDirectory());
        const Bytes wav = hostilebanks::silentWav (64);
        folder.getChildFile ("a.wav").replaceWithData (wav.data(), wav.size());
        const auto sfz = folder.getChildFile ("paths.sfz");
        sfz.replaceWithData (row.sfz.data(), row.sfz.size());
        const auto sound = loadInstrument (sfz);

        EXPECT_EQ (sound->getNumRegions(), row.regions);
        if (row.samples >= 0)
        {
            EXPECT_EQ ((int) sound->getSamples().size(), row.samples);
        }
        EXPECT_LE (sound->getPathLookups(), row.mostLookups);
        const auto& errors = sound->getErrors();
        ASSERT_EQ (errors.size(), row.errorsListed) << errors.joinIntoString ("\n").substring (0, 2000);
        for (size_t i = 0; i < row.errors.size(); ++i)
            EXPECT_TRUE (errors[(int) i].startsWith (row.errors[i])) << errors[(int) i].substring (0, 400);
        const auto& context = sound->getOpenContext();
        for (const auto cost : { Cost::objects, Cost::elementMemory })
            EXPECT_LE (context.getSpent (cost), context.getAllowance (cost));
        if (row.regions == 0)
        {
            EXPECT_TRUE (context.wasRefused());
            EXPECT_TRUE (errors[0].contains ("bytes of sequence memory")) << errors[0];
        }
        if (row.samples == 1)
        {
            // "a/../a/../a.wav" is a.wav, read.
            const auto& sample = *sound->getSamples().begin()->second;
            EXPECT_EQ (sample.getFile(), folder.getChildFile ("a.wav"));
            EXPECT_NE (sample.getBuffer(), nullptr);
        }
        if (row.errorsListed == 101)
        {
            EXPECT_EQ (errors[100], "... and " + juce::String (prim::withSeparators ((std::uint64_t) row.samples - 100)) + " more errors.");
        }
        folder.deleteRecursively();
    }
}

// A path that leaves the instrument's folder and comes back into it, or names it from the
// root, names a sample inside it: the one file, read once.
TEST (HostileSmallFiles, PathsThatComeBackIntoTheInstrumentsFolderNameItsSamples)
{
    const auto root = juce::File::createTempFile ("hostile-back");
    const auto folder = root.getChildFile ("instrument");
    ASSERT_TRUE (folder.createDirectory());
    const Bytes wav = hostilebanks::silentWav (64);
    folder.getChildFile ("a.wav").replaceWithData (wav.data(), wav.size());
    const std::string sfz = "<region> key=60 sample=../instrument/a.wav\n"
                            "<region> key=61 sample=sub/../../instrument/./a.wav\n"
                            "<region> key=62 sample=" + folder.getChildFile ("a.wav").getFullPathName().toStdString() + "\n"
                            "<region> key=63 sample=" + folder.getFullPathName().toStdString() + "//x/.././a.wav\n"
                            "<control> default_path=../instrument/\n<region> key=64 sample=a.wav\n"
                            // A path from the root is taken without the default path, however long.
                            "<control> default_path=" + hostilebanks::repeated ("d/", 2100) + "\n"
                            "<region> key=65 sample=" + folder.getChildFile ("a.wav").getFullPathName().toStdString() + "\n";
    const auto file = folder.getChildFile ("back.sfz");
    file.replaceWithData (sfz.data(), sfz.size());
    const auto sound = loadInstrument (file);
    EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
    ASSERT_EQ (sound->getSamples().size(), 1u);
    const auto* sample = sound->getSamples().begin()->second.get();
    EXPECT_EQ (sample->getFile(), folder.getChildFile ("a.wav"));
    EXPECT_NE (sample->getBuffer(), nullptr);
    ASSERT_EQ (sound->getNumRegions(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (sound->getRegion (i)->sample, sample) << i;
    root.deleteRecursively();
}

// A text of a megabyte of errors, or of opcodes of their own names, lists the first hundred
// and counts the rest in one line.
TEST (HostileSmallFiles, ErrorsAndWarningsPastTheFirstHundredAreCounted)
{
    struct Row
    {
        const char* name;
        std::string sfz;
        juce::String first, hundredth, last;
    };
    const Row rows[] = {
        { "500,000 lines of no opcode", hostilebanks::linesOfErrors (500000), "Malformed parameter (line 1).",
          "Malformed parameter (line 100).", "... and 499,900 more errors." },
        { "101 lines of no opcode", hostilebanks::linesOfErrors (101), "Malformed parameter (line 1).",
          "Malformed parameter (line 100).", "... and 1 more error." },
        { "250,000 tags no instrument has", hostilebanks::repeated ("<x>\n", 250000), "Illegal tag (line 1).",
          "Illegal tag (line 100).", "... and 249,900 more errors." },
        // Warnings name each opcode once: a hundred names, then the new names counted.
        { "111,000 opcodes of their own names", "<region>\n" + hostilebanks::distinctOpcodes (111000), "unsupported opcode: o0",
          "unsupported opcode: o99", "... and 110,900 more unsupported opcodes." },
        { "101 opcodes, each 1,000 times", "<region>\n" + hostilebanks::repeated (hostilebanks::distinctOpcodes (101), 1000),
          "unsupported opcode: o0", "unsupported opcode: o99", "... and 1 more unsupported opcode." },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        sampler::Sound::Ptr sound = new sampler::Sound (juce::File ("/nonexistent/errors.sfz"));
        sound->readSfz (row.sfz.data(), row.sfz.size());
        const bool warnings = row.last.contains ("unsupported");
        const auto& listed = warnings ? sound->getWarnings() : sound->getErrors();
        EXPECT_TRUE ((warnings ? sound->getErrors() : sound->getWarnings()).isEmpty());
        ASSERT_EQ (listed.size(), sampler::Sound::mostErrorsListed + 1);
        EXPECT_EQ (listed[0], row.first);
        EXPECT_EQ (listed[99], row.hundredth);
        EXPECT_EQ (listed[100], row.last);
    }
}

namespace
{
// Writes the instrument's SFZ text as "instrument.sfz" and its samples into folder.
juce::File writeInstrument (const juce::File& folder, const hostilefiles::Instrument& instrument)
{
    for (int i = 1; i <= instrument.count; ++i)
        folder.getChildFile ("s" + juce::String (i) + ".flac").replaceWithData (instrument.sample.data(), instrument.sample.size());
    const auto sfz = folder.getChildFile ("instrument.sfz");
    sfz.replaceWithData (instrument.sfz.data(), instrument.sfz.size());
    return sfz;
}

// The bytes of the instrument: its text and every sample file.
std::uint64_t bytesOf (const hostilefiles::Instrument& instrument)
{
    return instrument.sfz.size() + (std::uint64_t) instrument.count * instrument.sample.size();
}

// The sample number of a sample's file name "s<n>.flac".
int numberOf (const sampler::Sample& sample)
{
    return sample.getFile().getFileNameWithoutExtension().substring (1).getIntValue();
}
} // namespace

// The samples of one instrument are charged to its one open context, sized by the instrument
// file and all its samples' files: every channel decoded (not only the two kept), before a
// frame is. The first sample refused stops the reading; it is named with the context's words
// and the line of its region, the samples after it as not read.
TEST (HostileSmallFiles, AnInstrumentsSamplesAreChargedToItsOpenContext)
{
    struct Row
    {
        const char* name;
        hostilefiles::Instrument instrument;
        std::uint64_t frames;
        std::uint64_t channels;
    };
    const Row rows[] = {
        { "8 stereo samples of 2^24 frames in 512 KB",
          hostilefiles::instrumentOfSamples (8, hostilefiles::flacClaiming (44100, 2, 1ull << 24, 4096)), 1ull << 24, 2 },
        { "3 stereo samples of 2^21 frames",
          hostilefiles::instrumentOfSamples (3, hostilefiles::flacClaiming (44100, 2, 1ull << 21, 512)), 1ull << 21, 2 },
        { "3 mono samples of 2^21 frames", hostilefiles::instrumentOfSamples (3, hostilefiles::flacClaiming (44100, 1, 1ull << 21, 512)),
          1ull << 21, 1 },
        { "8 eight-channel samples of 2^19 frames", hostilefiles::eightChannelSamples (8), 1ull << 19, 8 },
        { "32 stereo samples declaring 8,388,600 frames, cut short", hostilefiles::cutShortSamples (32), 8388600, 2 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto& instrument = row.instrument;
        EXPECT_LT (bytesOf (instrument), std::uint64_t (1) << 20);
        const auto folder = juce::File::createTempFile ("hostile-instrument");
        ASSERT_TRUE (folder.createDirectory());
        const auto sound = loadInstrument (writeInstrument (folder, instrument));
        const auto& context = sound->getOpenContext();
        EXPECT_EQ (context.getName(), "instrument.sfz");
        EXPECT_EQ (context.getFileBytes(), bytesOf (instrument));

        // As many whole samples as the allowance of the instrument's bytes pays for.
        const std::uint64_t each = row.frames * row.channels;
        const auto allowance = prim::OpenContext::allowanceFor (Cost::sampleValues, bytesOf (instrument));
        const int loaded = (int) std::min<std::uint64_t> (allowance / each, (std::uint64_t) instrument.count);
        EXPECT_EQ (context.getSpent (Cost::sampleValues), (std::uint64_t) loaded * each);
        EXPECT_EQ (sound->getUnloadedSampleCount(), instrument.count - loaded);

        juce::StringArray expected;
        int index = 0;
        for (const auto& [path, sample] : sound->getSamples())
        {
            SCOPED_TRACE (path);
            const int n = numberOf (*sample);
            EXPECT_EQ (sample->getBuffer() != nullptr, index < loaded);
            if (index < loaded)
            {
                EXPECT_EQ (sample->getLength(), (int64_t) row.frames);
                EXPECT_EQ (sample->getBuffer()->getNumChannels(), (int) std::min<std::uint64_t> (row.channels, 2));
            }
            else if (index == loaded)
            {
                const std::uint64_t left = allowance - (std::uint64_t) loaded * each;
                EXPECT_EQ (context.getProblem(), "decoding its " + prim::withSeparators (row.frames) + " frames of " + std::to_string (row.channels)
                                                     + (row.channels == 1 ? " channel" : " channels") + " needs " + prim::withSeparators (each)
                                                     + " decoded sample values, more than the " + prim::withSeparators (left) + " left of the "
                                                     + prim::withSeparators (allowance) + " decoded sample values that a file of "
                                                     + prim::withSeparators (bytesOf (instrument)) + " bytes may have");
                expected.add ("Couldn't load sample \"s" + juce::String (n) + ".flac\": " + context.getProblem() + " (line "
                              + juce::String (n) + ").");
            }
            else
            {
                expected.add ("Couldn't load sample \"s" + juce::String (n)
                              + ".flac\": not read, an earlier sample having been refused (line " + juce::String (n) + ").");
            }
            ++index;
        }
        EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(), expected.joinIntoString ("\n").toStdString());
        folder.deleteRecursively();
    }
}

// A sample cut short is refused after it was decoded, and what its decoding cost stays
// charged; the samples after it are still read while the allowance lasts.
TEST (HostileSmallFiles, ASampleCutShortStaysChargedAndTheNextIsStillRead)
{
    const auto folder = juce::File::createTempFile ("hostile-cut");
    ASSERT_TRUE (folder.createDirectory());
    const auto cut = hostilefiles::flacClaiming (44100, 2, 20 * 4096, 16);
    const auto whole = hostilefiles::flacClaiming (44100, 2, 8 * 4096, 8);
    folder.getChildFile ("a.flac").replaceWithData (cut.data(), cut.size());
    folder.getChildFile ("b.flac").replaceWithData (whole.data(), whole.size());
    const auto sfz = folder.getChildFile ("cut.sfz");
    sfz.replaceWithText ("// the first region's sample is cut short\n<region> key=60\nsample=a.flac\n<region> key=61 sample=b.flac\n");
    const auto sound = loadInstrument (sfz);
    EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
               "Couldn't load sample \"a.flac\": it is cut short at frame 65,536 of 81,920 declared (line 3).");
    EXPECT_EQ (sound->getOpenContext().getSpent (Cost::sampleValues), (20u + 8u) * 4096u * 2u);
    EXPECT_FALSE (sound->getOpenContext().wasRefused());
    ASSERT_EQ (sound->getNumRegions(), 2);
    EXPECT_EQ (sound->getRegion (0)->sample->getBuffer(), nullptr);
    ASSERT_NE (sound->getRegion (1)->sample->getBuffer(), nullptr);
    EXPECT_EQ (sound->getRegion (1)->sample->getLength(), 8 * 4096);
    EXPECT_EQ (sound->getUnloadedSampleCount(), 1);
    folder.deleteRecursively();
}

namespace
{
// A loading thread as the processor's: only asked, never run.
struct LoadingThread : juce::Thread
{
    LoadingThread() : juce::Thread ("SFZLoad") {}
    void run() override {}
};
} // namespace

// A load asked to stop (the processor's, when its instrument is replaced while the message
// thread waits) stops within a block of frames of the sample it is decoding, which stays
// unread, and reads no sample after it; a load not asked reads them all.
TEST (HostileSmallFiles, ALoadAskedToStopEndsWithinTheSampleItDecodes)
{
    const auto folder = juce::File::createTempFile ("hostile-stop");
    ASSERT_TRUE (folder.createDirectory());
    const auto instrument = hostilefiles::instrumentOfSamples (2, hostilefiles::flacClaiming (44100, 1, 1ull << 21, 512));
    const auto sfz = writeInstrument (folder, instrument);
    for (const bool stopped : { true, false })
    {
        SCOPED_TRACE (stopped ? "asked to stop" : "not asked");
        LoadingThread thread;
        if (stopped)
            thread.signalThreadShouldExit();
        sampler::Sound::Ptr sound = new sampler::Sound (sfz);
        sound->buildRegions();
        juce::AudioFormatManager formats;
        sound->loadSampleData (formats, nullptr, &thread);
        ASSERT_EQ (sound->getSamples().size(), 2u);
        for (const auto& [path, sample] : sound->getSamples())
            EXPECT_EQ (sample->getBuffer() != nullptr, ! stopped) << path;
        if (stopped)
        {
            EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Couldn't load sample \"s1.flac\": not read, the loading having been stopped (line 1)." }));
        }
        else
        {
            EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        }
    }
    folder.deleteRecursively();
}

#ifdef VELTRANA_SAMPLER_RENDER
// sampler-render renders nothing, and writes no file, when a sample of the instrument did not
// load: it exits 2 naming the instrument, the line of the region of each sample refused and
// the reason.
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
          { "instrument.sfz:1: error: Couldn't load sample \"s1.flac\": decoding its 16,777,216 frames of 2 channels needs "
            "33,554,432 decoded sample values, more than the ",
            "instrument.sfz:8: error: Couldn't load sample \"s8.flac\": not read, an earlier sample having been refused\n",
            "sampler-render: instrument.sfz: 8 samples cannot be loaded; nothing is rendered" } },
        { "32 stereo samples declaring 8,388,600 frames, cut short", hostilefiles::cutShortSamples (32),
          { "instrument.sfz:1: error: Couldn't load sample \"s1.flac\": decoding its 8,388,600 frames of 2 channels needs "
            "16,777,200 decoded sample values, more than the ",
            "instrument.sfz:32: error: Couldn't load sample \"s32.flac\": not read, an earlier sample having been refused\n",
            "sampler-render: instrument.sfz: 32 samples cannot be loaded; nothing is rendered" } },
        { "8 eight-channel samples of 2^19 frames", hostilefiles::eightChannelSamples (8),
          { "instrument.sfz:3: error: Couldn't load sample \"s3.flac\": decoding its 524,288 frames of 8 channels needs "
            "4,194,304 decoded sample values, more than the ",
            "sampler-render: instrument.sfz: 6 samples cannot be loaded; nothing is rendered" } },
        { "a stereo sample cut short within the allowance", hostilefiles::cutShortSamples (1, 20 * 4096, 16),
          { "instrument.sfz:1: error: Couldn't load sample \"s1.flac\": it is cut short at frame 65,536 of 81,920 declared\n",
            "sampler-render: instrument.sfz: 1 sample cannot be loaded; nothing is rendered" } },
        { "a sample path of 199,990 'a/../'", hostilefiles::Instrument { hostilebanks::pathOfDotDots (199990), {}, 0 },
          { "instrument.sfz:1: error: Sample path \"a/../a/../", "...\" is longer than the 4,095 bytes a path may have\n",
            "sampler-render: instrument.sfz: 1 sample cannot be loaded; nothing is rendered" } },
        { "44,000 samples under a default path of 4,000 bytes",
          hostilefiles::Instrument { hostilebanks::samplesUnderALongDefaultPath (2000, 44000), {}, 0 },
          { "instrument.sfz:0: error: Couldn't read the instrument: the sample path of line ",
            "sampler-render: instrument.sfz: cannot be read" } },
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

        const auto out = folder.getChildFile ("out.wav");
        juce::uint32 exitCode = 0;
        const auto errors = samplertest::runSamplerRender (folder, "instrument.sfz 60/100/0.5 out.wav", exitCode);
        EXPECT_EQ (exitCode, 2u) << errors;
        for (const auto& message : row.messages)
            EXPECT_TRUE (errors.contains (message)) << message << "\nin:\n" << errors;
        EXPECT_FALSE (out.exists());
        root.deleteRecursively();
    }
}

// sampler-render plays an instrument that names its one sample under 1,000 spellings, and
// refuses one whose name leads through a link to outside its folder, naming the line.
TEST (HostileSmallFiles, SamplerRenderReadsASampleSpelledManyWaysOnceAndRefusesALinkOut)
{
    struct Row
    {
        const char* name;
        std::string more;       // regions after the 1,000 spellings
        juce::uint32 exitCode;
        const char* message;    // in the standard error, when refused
    };
    const Row rows[] = {
        { "1,000 spellings of one sample", "", 0, nullptr },
        { "and a name through a link out", "<region> key=60 sample=s/out/outside.flac\n", 2,
          "instrument.sfz:1001: error: Sample path \"s/out/outside.flac\" leads outside the instrument's folder" },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto root = juce::File::createTempFile ("hostile-render-spellings");
        const auto folder = root.getChildFile ("instrument");
        ASSERT_TRUE (folder.createDirectory());
        const Bytes sample = hostilefiles::flacClaiming (44100, 1, 16 * 4096, 16);
        folder.getChildFile ("a.flac").replaceWithData (sample.data(), sample.size());
        root.getChildFile ("outside.flac").replaceWithData (sample.data(), sample.size());
        for (const char* self : { "s", "t" })
            ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile (self), ".", false));
        ASSERT_TRUE (juce::File::createSymbolicLink (folder.getChildFile ("out"), "..", false));
        const std::string sfz = hostilebanks::spelledInstrument (1000, "a.flac") + row.more;
        folder.getChildFile ("instrument.sfz").replaceWithData (sfz.data(), sfz.size());
        juce::uint32 exitCode = 0;
        const auto errors = samplertest::runSamplerRender (folder, "instrument.sfz 60/100/0.5 out.wav", exitCode);
        EXPECT_EQ (exitCode, row.exitCode) << errors;
        EXPECT_EQ (folder.getChildFile ("out.wav").existsAsFile(), row.exitCode == 0);
        if (row.message != nullptr)
            EXPECT_TRUE (errors.contains (row.message)) << errors;
        else
            EXPECT_TRUE (errors.isEmpty()) << errors;
        root.deleteRecursively();
    }
}
#endif
