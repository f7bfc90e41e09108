/*
 * Feeds short SFZ texts from memory to the reader and checks the Sound that results: its regions
 * and their values, the samples they share, and the errors and warnings, compared as ordered
 * lists. A table covers the messages, and separate tests cover group values, paths, note names,
 * numbers and text cut short at any byte. Only the missing-file test has the Sound open its file
 * itself. The last test uses no text and asks a Region set up by hand which notes it accepts.
 */
#include "SamplerFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

using namespace sampler;

namespace
{
// The path only serves to resolve sample names, so a.wav becomes /instruments/a.wav; the text
// itself comes from memory. The counted Ptr keeps the Sound alive for the caller.
Sound::Ptr read (const std::string& text)
{
    Sound::Ptr sound = new Sound (juce::File ("/instruments/test.sfz"));
    sound->readSfz (text.data(), text.size());
    return sound;
}

// Order and repeats are kept, so a comparison also checks the order of the messages and how often
// each is given.
juce::StringArray list (std::initializer_list<const char*> texts)
{
    juce::StringArray a;
    for (auto* t : texts)
        a.add (t);
    return a;
}
} // namespace

// One text and the result expected of it. The name becomes part of the GoogleTest name, so it must
// be unique and hold only letters, digits and underscores. Empty braces mean no messages.
struct SfzCase
{
    const char* name;
    std::string text;
    int regions;
    juce::StringArray errors;
    juce::StringArray warnings;
};

class SfzTexts : public testing::TestWithParam<SfzCase> {};

TEST_P (SfzTexts, GivesRegionsErrorsAndWarnings)
{
    const auto& c = GetParam();
    auto sound = read (c.text);
    EXPECT_EQ (sound->getNumRegions(), c.regions);
    EXPECT_EQ (sound->getErrors(), c.errors);
    EXPECT_EQ (sound->getWarnings(), c.warnings);
}

INSTANTIATE_TEST_SUITE_P (Sfz, SfzTexts, testing::Values (
    SfzCase { "group_only", "<group> lokey=40 sample=a.wav\n", 0, {}, {} },
    SfzCase { "two_regions", "<group> lokey=40\n<region> sample=a.wav\n<region> sample=b.wav\n", 2, {}, {} },
    SfzCase { "unsupported_once", "<group> lochan=1\n<region> lochan=2 sample=a.wav\n<region> lochan=3\n", 2, {},
              list ({ "unsupported opcode: lochan" }) },
    SfzCase { "loop_sustain", "<region> loop_mode=loop_sustain\n<region> loop_mode=loop_sustain", 2, {},
              list ({ "unsupported opcode: loop_mode=loop_sustain" }) },
    SfzCase { "unterminated", "<region> sample=a.wav\n\n// a comment\n<region>\n\n<region> key=60\n<regi\non>\n<region>", 3,
              list ({ "Unterminated tag (line 7)." }), {} },
    SfzCase { "unterminated_at_end", "<region>\r\n\r<reg", 1, list ({ "Unterminated tag (line 3)." }), {} },
    SfzCase { "closing_bracket_last", "<region>", 1, {}, {} },
    SfzCase { "illegal_tag", "<reg> lokey=1\n<region>", 1,
              list ({ "Illegal tag (line 1).", "Setting a parameter outside a region or group (line 1)." }), {} },
    SfzCase { "malformed", "<region> lokey 60\n<region> hikey", 2,
              list ({ "Malformed parameter (line 1).", "Malformed parameter (line 1).", "Malformed parameter (line 2)." }), {} },
    SfzCase { "outside", "sample=a.wav lokey=3\n<region>", 1,
              list ({ "Adding sample outside a group or region (line 1).", "Setting a parameter outside a region or group (line 1)." }), {} },
    SfzCase { "empty_sample", "<region> sample=\n<region> sample=a=b lokey=2", 2,
              list ({ "Empty sample path (line 1).", "Empty sample path (line 2)." }), {} },
    SfzCase { "default_path_outside_control", "<region> default_path=x", 1,
              list ({ "\"default_path\" outside of <control> tag (line 1)." }), {} },
    SfzCase { "control_opcodes", "<control> octave_offset=1 default_path=s\n<region>", 1, {},
              list ({ "unsupported opcode: octave_offset (in <control>)" }) },
    SfzCase { "comments_and_blank_lines", "// top\n\n   \t\n<region> // after\n/ also", 1, {}, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// A region starts from its group's values, and what it sets itself stays its own: hikey=50 in the
// first region leaves the second at the default of 127.
TEST (SfzReader, GroupValuesReachEveryRegion)
{
    auto sound = read ("<group> lokey=40 volume=-3\n<region> sample=a.wav hikey=50\n<region> sample=b.wav\n");
    ASSERT_EQ (sound->getNumRegions(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (sound->getRegion (i)->lokey, 40);
        EXPECT_FLOAT_EQ (sound->getRegion (i)->volume, -3.0f);
    }
    EXPECT_EQ (sound->getRegion (0)->hikey, 50);
    EXPECT_EQ (sound->getRegion (1)->hikey, 127);
    EXPECT_NE (sound->getRegion (0)->sample, sound->getRegion (1)->sample);
    // A new group starts from the defaults.
    auto again = read ("<group> lokey=40\n<region>\n<group>\n<region>");
    EXPECT_EQ (again->getRegion (1)->lokey, 0);
}

// A path runs on to the next opcode or the end of the line, so the blank in "my piano" belongs to
// it, while the tab before hikey and the spaces after trailing.wav are dropped. Backslashes
// separate folders.
TEST (SfzReader, SamplePathsMayHoldBlanksAndBackslashes)
{
    auto sound = read ("<region> sample=my piano\\C4.wav lokey=60\n<region> sample=my piano\\C4.wav\t hikey=5\n"
                       "<region> sample=trailing.wav   \n");
    ASSERT_EQ (sound->getNumRegions(), 3);
    const auto* r = sound->getRegion (0);
    ASSERT_NE (r->sample, nullptr);
    EXPECT_EQ (r->sample->getFile(), juce::File ("/instruments/my piano/C4.wav"));
    EXPECT_EQ (r->lokey, 60);
    // A file named twice gives one shared sample object, hence two samples for three regions.
    EXPECT_EQ (sound->getRegion (1)->sample, r->sample);
    EXPECT_EQ (sound->getRegion (1)->hikey, 5);
    EXPECT_EQ (sound->getRegion (2)->sample->getFile(), juce::File ("/instruments/trailing.wav"));
    EXPECT_EQ (sound->getSamples().size(), 2u);
}

TEST (SfzReader, DefaultPathIsTheFolderOfLaterSamples)
{
    auto sound = read ("<control>\ndefault_path=samples\\piano\\\n<region> sample=C4.wav");
    ASSERT_EQ (sound->getNumRegions(), 1);
    EXPECT_EQ (sound->getRegion (0)->sample->getFile(), juce::File ("/instruments/samples/piano/C4.wav"));
}

// A note name is worth 12 * (octave + 1) plus its semitones above c: f#3 is 48 + 6 = 54, Bb2 is 36
// + 10 = 46. Without an octave, octave 0 is taken, so c# is 12 + 1 = 13. A letter that names no
// note still yields a key: x gives 9.
TEST (SfzReader, NoteValues)
{
    const std::pair<const char*, int> cases[] { { "c4", 60 }, { "a0", 21 }, { "f#3", 54 }, { "c-1", 0 }, { "Bb2", 46 },
                                                { "60", 60 }, { "c#", 13 }, { "x", 9 }, { "G", 19 } };
    for (const auto& [text, key] : cases)
    {
        auto sound = read (std::string ("<region> lokey=") + text);
        ASSERT_EQ (sound->getNumRegions(), 1) << text;
        EXPECT_EQ (sound->getRegion (0)->lokey, key) << text;
    }
    // One key opcode sets both key limits and the pitch centre, here to 72 + 3 = 75.
    auto keyed = read ("<region> key=d#5");
    EXPECT_EQ (keyed->getRegion (0)->lokey, 75);
    EXPECT_EQ (keyed->getRegion (0)->hikey, 75);
    EXPECT_EQ (keyed->getRegion (0)->pitch_keycenter, 75);
}

TEST (SfzReader, OpcodeValues)
{
    auto sound = read ("<region> lovel=10 hivel=99 trigger=release group=3 off_by=4 offset=100 end=900 loop_mode=one_shot "
                       "loop_start=5 loop_end=50 transpose=-2 tune=-30 pitch_keycenter=c5 pitch_keytrack=50 bend_up=100 "
                       "bend_down=-1200 volume=-6.5 pan=-25 amp_veltrack=80 ampeg_delay=0.1 ampeg_start=10 ampeg_attack=.2 "
                       "ampeg_hold=0.3 ampeg_decay=1e-1 ampeg_sustain=40 ampeg_release=2 ampeg_vel2attack=-0.1 "
                       "ampeg_vel2sustain=20 ampeg_vel2release=1.5\n"
                       "<region> trigger=first loop_mode=no_loop\n<region> trigger=legato loop_mode=loop_continuous\n"
                       "<region> trigger=whatever end=-1");
    ASSERT_EQ (sound->getNumRegions(), 4);
    const auto& r = *sound->getRegion (0);
    EXPECT_EQ (r.lovel, 10);
    EXPECT_EQ (r.hivel, 99);
    EXPECT_EQ (r.trigger, Region::release);
    EXPECT_EQ (r.group, 3);
    EXPECT_EQ (r.off_by, 4);
    EXPECT_EQ (r.offset, 100);
    EXPECT_EQ (r.end, 900);
    EXPECT_EQ (r.loop_mode, Region::one_shot);
    EXPECT_EQ (r.loop_start, 5);
    EXPECT_EQ (r.loop_end, 50);
    EXPECT_EQ (r.transpose, -2);
    EXPECT_EQ (r.tune, -30);
    EXPECT_EQ (r.pitch_keycenter, 72);
    EXPECT_EQ (r.pitch_keytrack, 50);
    EXPECT_EQ (r.bend_up, 100);
    EXPECT_EQ (r.bend_down, -1200);
    EXPECT_FLOAT_EQ (r.volume, -6.5f);
    EXPECT_FLOAT_EQ (r.pan, -25.0f);
    EXPECT_FLOAT_EQ (r.amp_veltrack, 80.0f);
    EXPECT_FLOAT_EQ (r.ampeg.delay, 0.1f);
    EXPECT_FLOAT_EQ (r.ampeg.start, 10.0f);
    EXPECT_FLOAT_EQ (r.ampeg.attack, 0.2f);
    EXPECT_FLOAT_EQ (r.ampeg.hold, 0.3f);
    EXPECT_FLOAT_EQ (r.ampeg.decay, 0.1f);
    EXPECT_FLOAT_EQ (r.ampeg.sustain, 40.0f);
    EXPECT_FLOAT_EQ (r.ampeg.release, 2.0f);
    EXPECT_FLOAT_EQ (r.ampeg_veltrack.attack, -0.1f);
    EXPECT_FLOAT_EQ (r.ampeg_veltrack.sustain, 20.0f);
    EXPECT_FLOAT_EQ (r.ampeg_veltrack.release, 1.5f);
    EXPECT_FLOAT_EQ (r.ampeg_veltrack.delay, 0.0f);
    EXPECT_EQ (sound->getRegion (1)->trigger, Region::first);
    EXPECT_EQ (sound->getRegion (1)->loop_mode, Region::no_loop);
    EXPECT_EQ (sound->getRegion (2)->trigger, Region::legato);
    EXPECT_EQ (sound->getRegion (2)->loop_mode, Region::loop_continuous);
    // An unknown trigger word leaves the region on attack. A negative end raises negative_end and
    // leaves end at 0, while end=900 above keeps the flag down.
    EXPECT_EQ (sound->getRegion (3)->trigger, Region::attack);
    EXPECT_TRUE (sound->getRegion (3)->negative_end);
    EXPECT_EQ (sound->getRegion (3)->end, 0);
    EXPECT_FALSE (r.negative_end);
}

// Numbers too large for their field stop at its limit instead of wrapping; offset is 64 bits wide,
// lovel and hikey 32. A number is read up to the first character that does not fit, so 12abc is
// 12, and x, with no digits, is 0.
TEST (SfzReader, OverflowingNumbersAreClamped)
{
    auto sound = read ("<region> offset=99999999999999999999999 lovel=-99999999999 hikey=999999999999 volume=1e999 "
                       "pan=-1e400 tune=12abc transpose=x");
    ASSERT_EQ (sound->getNumRegions(), 1);
    const auto& r = *sound->getRegion (0);
    EXPECT_EQ (r.offset, std::numeric_limits<int64_t>::max());
    EXPECT_EQ (r.lovel, std::numeric_limits<int32_t>::min());
    EXPECT_EQ (r.hikey, std::numeric_limits<int32_t>::max());
    EXPECT_FLOAT_EQ (r.volume, FLT_MAX);
    EXPECT_FLOAT_EQ (r.pan, -FLT_MAX);
    EXPECT_EQ (r.tune, 12);
    EXPECT_EQ (r.transpose, 0);
}

TEST (SfzReader, EveryPrefixOfATextReadsWithinIt)
{
    // Each cut ends the text inside some element: the reader must stop at the end of the
    // bytes given (the sanitizer build catches a read past them).
    const std::string text = "<control> default_path=a b\\\n<group> lokey=c#4 sample=x y.wav\r\n<region> key=f#3 end=-1 // c\r<region>";
    for (size_t n = 0; n <= text.size(); ++n)
    {
        // The copy ends where the text is cut. In the whole string, a read past the cut would
        // still land on valid characters and go unnoticed. At n = 0 the vector is empty and data()
        // may be null.
        std::vector<char> bytes (text.begin(), text.begin() + (std::ptrdiff_t) n);
        Sound::Ptr sound = new Sound (juce::File ("/instruments/test.sfz"));
        sound->readSfz (bytes.data(), bytes.size());
        // The full text holds two region tags, so no prefix can give more.
        EXPECT_LE (sound->getNumRegions(), 2);
    }
}

// buildRegions reads the file at the Sound's own path; when that fails, the error quotes the full
// path and no regions are left.
TEST (SfzReader, MissingFileIsOneError)
{
    Sound::Ptr sound = new Sound (juce::File ("/nonexistent/folder/none.sfz"));
    sound->buildRegions();
    EXPECT_EQ (sound->getNumRegions(), 0);
    EXPECT_EQ (sound->getErrors(), list ({ "Couldn't read \"/nonexistent/folder/none.sfz\"" }));
}

// Key and velocity limits are inclusive: note 40 at velocity 10 and note 50 at 100 pass, one step
// outside does not. An attack region also takes first and legato notes, but no release. The other
// kinds are stricter: a first region refuses both legato and a plain attack.
TEST (Region, Accepts)
{
    Region r;
    r.lokey = 40;
    r.hikey = 50;
    r.lovel = 10;
    r.hivel = 100;
    struct Case { Region::Trigger regionTrigger; int note, velocity; Region::Trigger given; bool accepted; };
    const Case cases[] {
        { Region::attack, 40, 10, Region::attack, true },   { Region::attack, 50, 100, Region::attack, true },
        { Region::attack, 39, 50, Region::attack, false },  { Region::attack, 51, 50, Region::attack, false },
        { Region::attack, 45, 9, Region::attack, false },   { Region::attack, 45, 101, Region::attack, false },
        { Region::attack, 45, 50, Region::first, true },    { Region::attack, 45, 50, Region::legato, true },
        { Region::attack, 45, 50, Region::release, false }, { Region::release, 45, 50, Region::release, true },
        { Region::release, 45, 50, Region::attack, false }, { Region::first, 45, 50, Region::legato, false },
        { Region::legato, 45, 50, Region::legato, true },   { Region::first, 45, 50, Region::attack, false } };
    for (const auto& c : cases)
    {
        r.trigger = c.regionTrigger;
        EXPECT_EQ (r.accepts (c.note, c.velocity, c.given), c.accepted)
            << c.regionTrigger << " " << c.note << " " << c.velocity << " " << c.given;
    }
}
