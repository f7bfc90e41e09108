// The SFZ fuzz target's input: the instrument's text and its sample files, written into a
// folder of the target's own before the instrument is read from there. Names that could
// lead outside the folder, and parts past the bounds, are never written.

#include "fuzz/SamplerFuzzInput.h"
#include "support/SoundBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sfzfuzzinputtest
{
namespace fs = std::filesystem;

std::string part (const std::string& nameLine, const std::string& bytes = {})
{
    return std::string (sampler_fuzz::fileMarker) + nameLine + "\n" + bytes;
}

sampler_fuzz::SfzInput split (const std::string& input)
{
    return sampler_fuzz::splitSfzInput (reinterpret_cast<const std::uint8_t*> (input.data()), input.size());
}

TEST (SfzFuzzInput, NamesThatCouldLeaveTheFolderAreSkipped)
{
    struct Case
    {
        const char* nameLine;
        bool kept;
    };
    const Case cases[] = {
        { "a.wav", true },
        { "sub/deep/er/a.wav", true },
        { "link.wav -> sub/a.wav", true },
        { "folder -> sub", true },
        { "/etc/passwd", false },
        { "../a.wav", false },
        { "sub/../../a.wav", false },
        { "./a.wav", false },
        { "sub//a.wav", false },
        { "sub/", false },
        { "", false },
        { "a/b/c/d/e.wav", false },
        { "back\\slash.wav", false },
        { "new\rline.wav", false },
        { "link.wav -> ../outside.wav", false },
        { "link.wav -> /tmp/outside.wav", false },
        { "link.wav -> ", false },
        { "folder -> .", false },
        // The instrument's own file name may be a file part (the text replaces it), never a
        // folder or a link.
        { "instrument.sfz", true },
        { "instrument.sfz.wav", true },
        { "sub/instrument.sfz/a.wav", true },
        { "instrument.sfz/x", false },
        { "instrument.sfz/deep/a.wav", false },
        { "instrument.sfz -> a.wav", false },
    };
    for (const auto& c : cases)
    {
        const std::string bytes = "<region> sample=a.wav\n" + part (c.nameLine, "RIFF");
        const auto input = split (bytes); // views into bytes
        EXPECT_EQ (input.text, "<region> sample=a.wav\n") << c.nameLine;
        EXPECT_EQ (input.files.size(), c.kept ? 1u : 0u) << c.nameLine;
        EXPECT_EQ (input.skipped, c.kept ? 0u : 1u) << c.nameLine;
    }
}

TEST (SfzFuzzInput, PartsPastTheBoundsAreSkipped)
{
    std::string input = "text";
    for (size_t i = 0; i < sampler_fuzz::maxFiles + 3; ++i)
        input += part ("f" + std::to_string (i) + ".wav", "x");
    input += part ("large.wav", std::string (sampler_fuzz::maxFileBytes + 1, 'x'));
    const auto read = split (input);
    ASSERT_EQ (read.files.size(), sampler_fuzz::maxFiles);
    EXPECT_EQ (read.skipped, 4u);
    EXPECT_EQ (read.files.front().name, "f0.wav");
    EXPECT_EQ (read.files.front().bytes, "x");
    EXPECT_EQ (read.files.back().name, "f" + std::to_string (sampler_fuzz::maxFiles - 1) + ".wav");
}

// An instrument whose samples are a file, a link to it and the same file through a link to its
// folder: all three regions play the one sample read from the file; a name that would leave
// the folder is written nowhere; the next input's folder holds only its own files.
TEST (SfzFuzzInput, SamplesAreReadFromRealFilesAndLinksInTheFolder)
{
    juce::WavAudioFormat wav;
    const auto tone = soundbytes::encodeTone (wav, 16, 1, 400, 22050.0);
    const std::string toneBytes (tone.begin(), tone.end());
    const std::string input = "<region> sample=real/tone.wav key=60\n<region> sample=link.wav key=61\n"
                              "<region> sample=folder/tone.wav key=62\n"
                            + part ("real/tone.wav", toneBytes) + part ("link.wav -> real/tone.wav")
                            + part ("folder -> real") + part ("../escaped.wav", toneBytes);
    const auto& folder = sampler_fuzz::instrumentFolder();
    const auto escaped = folder.parent_path() / "escaped.wav";
    fs::remove (escaped);

    const auto outcome = sampler_fuzz::readSfzInputInFolder (reinterpret_cast<const std::uint8_t*> (input.data()), input.size());
    EXPECT_EQ (outcome.regions, 3);
    EXPECT_EQ (outcome.samplesLoaded, 1);
    EXPECT_TRUE (fs::is_symlink (folder / "link.wav"));
    EXPECT_TRUE (fs::is_symlink (folder / "folder"));
    EXPECT_EQ (fs::file_size (folder / "real/tone.wav"), toneBytes.size());
    EXPECT_FALSE (fs::exists (escaped));

    const std::string next = "<region> sample=other.wav\n" + part ("other.wav", "not a sound");
    const auto nextOutcome = sampler_fuzz::readSfzInputInFolder (reinterpret_cast<const std::uint8_t*> (next.data()), next.size());
    EXPECT_EQ (nextOutcome.regions, 1);
    EXPECT_EQ (nextOutcome.samplesLoaded, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "instrument.sfz", "other.wav" }));
}

// A part named into the instrument's own file name is passed over: the instrument is still
// written and read from its text, and its regions play the samples the other parts hold.
TEST (SfzFuzzInput, PartsTakingTheInstrumentsOwnNameLeaveItAFile)
{
    juce::WavAudioFormat wav;
    const auto tone = soundbytes::encodeTone (wav, 16, 1, 400, 22050.0);
    const std::string toneBytes (tone.begin(), tone.end());
    const std::string text = "<region> sample=tone.wav key=60\n<region> sample=instrument.sfz/x.wav key=61\n";
    for (const auto& taking : { part ("instrument.sfz/x.wav", toneBytes), part ("instrument.sfz -> tone.wav") })
    {
        const std::string input = text + part ("tone.wav", toneBytes) + taking;
        const auto outcome = sampler_fuzz::readSfzInputInFolder (reinterpret_cast<const std::uint8_t*> (input.data()), input.size());
        EXPECT_EQ (outcome.regions, 2);
        EXPECT_EQ (outcome.samplesLoaded, 1);
        const auto instrument = sampler_fuzz::instrumentFolder() / sampler_fuzz::instrumentFileName;
        EXPECT_TRUE (fs::is_regular_file (fs::symlink_status (instrument)));
        EXPECT_EQ (fs::file_size (instrument), text.size());
    }
}
} // namespace sfzfuzzinputtest
