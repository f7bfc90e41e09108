/*
 * Checks what SF2Sound makes of a bank: its presets, regions, sample buffer, warnings and errors.
 * Most tests start from sineBank or oneZone, change the bank, pass its bytes to readBank and
 * compare the regions that come out. A change to the structs gives well-formed tables with unusual
 * contents, while a change to the bytes breaks the tables themselves. Where the moment between the
 * two loading steps matters, or no file can be opened, a test calls the steps itself, regions
 * before sample data.
 */
#include "SamplerFixtures.h"

#include <gtest/gtest.h>

using namespace sampler;
using namespace samplertest;

namespace
{
// A bank with one instrument of one sample zone, the zone's generators given.
Bank oneZone (std::vector<Gen> instrumentGens, SampleDef sample = { "s", 0, 100, 0, 0, 44100, 60, 0 },
              std::vector<Gen> presetGens = {})
{
    Bank bank;
    // 200 frames of one constant value, so a test can predict what any decoded frame should be.
    bank.data.assign (200, 1000);
    bank.samples.push_back (sample);
    // The links to the sample and the instrument are appended after the caller's generators, as
    // the format wants them last in their zones.
    instrumentGens.push_back ({ 53, 0 });
    bank.instruments.push_back ({ "I", { Zone { instrumentGens } } });
    presetGens.push_back ({ 41, 0 });
    bank.presets.push_back ({ "P", 0, 0, { Zone { presetGens } } });
    return bank;
}

// The reference points into the sound, so the sound must outlive it. A wrong count is reported
// without ending the test.
const Region& onlyRegion (const SF2Sound& sound)
{
    EXPECT_EQ (sound.getNumRegions(), 1);
    return *sound.getRegion (0);
}
} // namespace

TEST (Sf2Reader, PresetsSortByBankThenNumber)
{
    Bank bank = sineBank();
    // Given out of order. Sorted by bank and then number they become 0/0, 0/1, 8/4 and 128/0, and
    // labels leave out the bank when it is 0. Rhodes has no zones, so selecting it later must
    // leave no regions.
    bank.presets = { { "Drums", 0, 128, { Zone { { { 41, 0 } } } } },
                     { "A", 1, 0, { Zone { { { 41, 0 } } } } },
                     { "B", 0, 0, { Zone { { { 41, 0 } } } } },
                     { "Rhodes", 4, 8, {} } };
    auto sound = readBank (bank.bytes());
    ASSERT_EQ (sound->subsoundCount(), 4);
    EXPECT_EQ (sound->subsoundLabel (0), "0: B");
    EXPECT_EQ (sound->subsoundLabel (1), "1: A");
    EXPECT_EQ (sound->subsoundLabel (2), "8/4: Rhodes");
    EXPECT_EQ (sound->subsoundLabel (3), "128/0: Drums");
    // One past the last preset gives an empty label.
    EXPECT_EQ (sound->subsoundLabel (4), "");
    EXPECT_EQ (sound->currentSubsound(), 0);
    EXPECT_EQ (sound->getNumRegions(), 1);
    EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");

    sound->selectSubsound (2);
    EXPECT_EQ (sound->currentSubsound(), 2);
    EXPECT_EQ (sound->getNumRegions(), 0);
    // An index outside the presets changes nothing.
    for (int index : { -1, 4, 1000 })
    {
        sound->selectSubsound (index);
        EXPECT_EQ (sound->currentSubsound(), 2);
    }
}

TEST (Sf2Reader, NamesOfTwentyBytesAreCut)
{
    Bank bank = sineBank();
    // 26 letters fill the 20-byte field with no zero at its end, so the reader has to stop at the
    // field's width.
    bank.presets[0].name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto sound = readBank (bank.bytes());
    EXPECT_EQ (sound->subsoundLabel (0), "0: ABCDEFGHIJKLMNOPQRST");
}

TEST (Sf2Reader, FirstZoneWithoutSampleIsTheInstrumentDefault)
{
    Bank bank = oneZone ({});
    // Pan 500 is in tenths of a percent and reads as 100. In the key ranges the low byte is the
    // low key: 0x3c30 is 0x30 to 0x3c, which is 48 to 60. The amount 0xffff is -1 when read as
    // signed.
    bank.instruments[0].zones = { Zone { { { 17, 500 }, { 51, 3 } } },                        // global: pan right, +3
                                  Zone { { { 43, 0x3c30 }, { 53, 0 } } },                      // keys 48..60
                                  Zone { { { 43, 0x7f3d }, { 51, 0xffff }, { 53, 0 } } } };   // keys 61..127, -1
    auto sound = readBank (bank.bytes());
    // Three zones give two regions, as the first one supplies defaults and plays nothing itself.
    ASSERT_EQ (sound->getNumRegions(), 2);
    EXPECT_FLOAT_EQ (sound->getRegion (0)->pan, 100.0f);
    EXPECT_EQ (sound->getRegion (0)->transpose, 3);
    EXPECT_EQ (sound->getRegion (0)->lokey, 48);
    EXPECT_EQ (sound->getRegion (0)->hikey, 60);
    EXPECT_EQ (sound->getRegion (1)->transpose, 2);   // the zone's -1 adds to the default's 3
    EXPECT_FLOAT_EQ (sound->getRegion (1)->pan, 100.0f);

    // A first zone with a sample is no default.
    bank.instruments[0].zones[0].gens.push_back ({ 53, 0 });
    auto second = readBank (bank.bytes());
    ASSERT_EQ (second->getNumRegions(), 3);
    EXPECT_FLOAT_EQ (second->getRegion (1)->pan, 0.0f);
    EXPECT_EQ (second->getRegion (1)->transpose, 0);
}

TEST (Sf2Reader, SampleHeaderAndZoneOffsets)
{
    {
        // Generator 3 moves the loop end and generator 0 the start, so offset is 10 + 5 = 15. The
        // loop end lies far beyond the 200 frames of data and is still kept as computed. Loop
        // points alone do not turn looping on, since that takes generator 54.
        auto sound = readBank (oneZone ({ { 3, 7 }, { 0, 5 } }, { "s", 10, 150, 20, 5000, 44100, 62, -7 }).bytes());
        const auto& r = onlyRegion (*sound);
        EXPECT_EQ (r.loop_end, 5006);   // 5000 - 1 + 7
        EXPECT_EQ (r.loop_start, 20);
        EXPECT_EQ (r.offset, 15);
        EXPECT_EQ (r.end, 150);
        EXPECT_EQ (r.pitch_keycenter, 62);
        EXPECT_EQ (r.tune, -7);
        EXPECT_EQ (r.loop_mode, Region::no_loop);
    }
    {
        // A loop end of 0 in the header is not reduced by one, so the result is 0 + 7 = 7 and not
        // 6. Generator 58 replaces the header's root key of 62.
        auto sound = readBank (oneZone ({ { 3, 7 }, { 58, 50 } }, { "s", 0, 100, 0, 0, 44100, 62, 0 }).bytes());
        EXPECT_EQ (onlyRegion (*sound).loop_end, 7);
        EXPECT_EQ (onlyRegion (*sound).pitch_keycenter, 50);
    }
}

TEST (Sf2Reader, GeneratorUnits)
{
    // The member pointer lets each row name the region field it checks.
    struct Case { uint16_t gen; int16_t amount; float Region::*field; float expected; };
    // Pan is divided by five, so -250 gives -50, and -700 is held at the limit of -100. An
    // attenuation of 300 lowers volume by 3.
    const Case cases[] {
        { 17, -250, &Region::pan, -50.0f },
        { 17, -700, &Region::pan, -100.0f },
        { 48, 300, &Region::volume, -3.0f } };
    for (const auto& c : cases)
    {
        auto sound = readBank (oneZone ({ { c.gen, (uint16_t) c.amount } }).bytes());
        EXPECT_NEAR (onlyRegion (*sound).*c.field, c.expected, 1e-4) << c.gen << " " << c.amount;
    }

    // Sustain is given as centibels below full level: 60 is 6 dB, and 10^(-6/20) is 50.1187
    // percent. A negative value would exceed full level and is held at 100, while 1440 is 144 dB
    // down, which is zero within the tolerance.
    struct Sustain { int16_t centibels; float percent; };
    for (const auto& s : { Sustain { 60, 50.1187f }, Sustain { 0, 100.0f }, Sustain { -50, 100.0f }, Sustain { 1440, 0.0f } })
    {
        auto sound = readBank (oneZone ({ { 37, (uint16_t) s.centibels } }).bytes());
        EXPECT_NEAR (onlyRegion (*sound).ampeg.sustain, s.percent, 1e-3) << s.centibels;
    }

    // Timecents: 1200 is two seconds, -1200 half a second, the defaults and anything under
    // 10 ms none; preset values add to the instrument's.
    auto times = readBank (oneZone ({ { 34, 1200 }, { 36, (uint16_t) -1200 }, { 38, (uint16_t) -8000 } },
                                    { "s", 0, 100, 0, 0, 44100, 60, 0 }, { { 34, 1200 } }).bytes());
    // Attack adds up to 1200 + 1200 = 2400 timecents, and 2^(2400/1200) is 4 s. Release at -8000
    // comes to about 9.8 ms, just under the limit, so it reads as 0.
    const auto& t = onlyRegion (*times);
    EXPECT_NEAR (t.ampeg.attack, 4.0f, 1e-4);
    EXPECT_NEAR (t.ampeg.decay, 0.5f, 1e-4);
    EXPECT_EQ (t.ampeg.release, 0.0f);
    EXPECT_EQ (t.ampeg.delay, 0.0f);
    EXPECT_EQ (t.ampeg.hold, 0.0f);
    EXPECT_EQ (t.pitch_keytrack, 100);
    EXPECT_EQ (t.amp_veltrack, 100.0f);

    // The temporary sound lives until the end of the return expression, long enough for loop_mode
    // to be copied out. Amount 2 has no loop meaning in the format and reads as no loop.
    auto modes = [] (uint16_t amount) { return onlyRegion (*readBank (oneZone ({ { 54, amount } }).bytes())).loop_mode; };
    EXPECT_EQ (modes (0), Region::no_loop);
    EXPECT_EQ (modes (1), Region::loop_continuous);
    EXPECT_EQ (modes (2), Region::no_loop);
    EXPECT_EQ (modes (3), Region::loop_sustain);

    // The velocity range comes from the instrument (0x6414 is 20 to 100) and the key range from
    // the preset (0x5010 is 16 to 80), so both levels must reach the region. The exclusive class
    // is unsigned, so 0xffff is 65535 and not -1. It sets group and off_by alike, which makes
    // notes of one class cut each other.
    auto ranges = readBank (oneZone ({ { 44, 0x6414 }, { 57, 0xffff } }, { "s", 0, 100, 0, 0, 44100, 60, 0 }, { { 43, 0x5010 } }).bytes());
    EXPECT_EQ (onlyRegion (*ranges).lokey, 16);
    EXPECT_EQ (onlyRegion (*ranges).hikey, 80);
    EXPECT_EQ (onlyRegion (*ranges).lovel, 20);
    EXPECT_EQ (onlyRegion (*ranges).hivel, 100);
    EXPECT_EQ (onlyRegion (*ranges).group, 65535);
    EXPECT_EQ (onlyRegion (*ranges).off_by, 65535);
}

TEST (Sf2Reader, ExtremeGainIsPinnedWithAWarning)
{
    // An attenuation of -700 would raise the volume by 7, and it is held at 6. The two filter
    // generators give one warning. The gain warning is expected last although its generator stands
    // first in the zone.
    auto sound = readBank (oneZone ({ { 48, (uint16_t) -700 }, { 8, 100 }, { 8, 200 } }).bytes());
    EXPECT_FLOAT_EQ (onlyRegion (*sound).volume, 6.0f);
    EXPECT_EQ (sound->getWarnings(), juce::StringArray ({ "unsupported opcode: initialFilterFc",
                                                          "unsupported opcode: extreme gain in initialAttenuation" }));
}

TEST (Sf2Reader, ModulatorsWarnOnce)
{
    Bank bank = sineBank();
    // Three modulators over both levels still give a single warning.
    bank.instruments[0].zones[0].modulators = 2;
    bank.presets[0].zones[0].modulators = 1;
    auto sound = readBank (bank.bytes());
    EXPECT_EQ (sound->getWarnings(), juce::StringArray ({ "unsupported opcode: any modulator" }));
}

TEST (Sf2Reader, SampleRatesShareOneBuffer)
{
    Bank bank = oneZone ({});
    // Sample objects are kept per rate, so this second rate brings a second object over the same
    // decoded data.
    bank.samples.push_back ({ "t", 100, 190, 0, 0, 22050, 60, 0 });
    bank.instruments[0].zones.push_back (Zone { { { 53, 1 } } });
    auto sound = readBank (bank.bytes());
    ASSERT_EQ (sound->getNumRegions(), 2);
    EXPECT_EQ (sound->numSampleRates(), 2);
    const Sample* a = sound->getRegion (0)->sample;
    const Sample* b = sound->getRegion (1)->sample;
    ASSERT_NE (a, b);
    EXPECT_EQ (a->getSampleRate(), 44100.0);
    EXPECT_EQ (b->getSampleRate(), 22050.0);
    ASSERT_NE (a->getBuffer(), nullptr);
    EXPECT_EQ (a->getBuffer(), b->getBuffer());
    EXPECT_EQ (a->getBuffer(), sound->getSampleBuffer());
    // The length is that of the bank's whole data, not of the 100 or 90 frames each header covers.
    // Regions mark out their part with offset and end.
    EXPECT_EQ (a->getLength(), 200);
    EXPECT_FLOAT_EQ (a->getBuffer()->getSample (0, 5), 1000.0f / 32767.0f);
}

// The bank's sample data is charged to the bank's open context before it is decoded; a bank
// whose context cannot pay for it keeps its regions, silent, with the context's words.
TEST (Sf2Reader, SampleDataIsChargedToTheBanksOpenContext)
{
    const auto bytes = sineBank().bytes();
    // The charge covers the whole data chunk, so the padding after the sine counts too.
    const auto frames = (std::uint64_t) sineBank().data.size();
    auto paid = readBank (bytes);
    EXPECT_TRUE (paid->getErrors().isEmpty());
    EXPECT_EQ (paid->getOpenContext().getSpent (prim::OpenContext::Cost::sampleValues), frames);

    // Goes through readBank's two steps by hand, so that the budget can be used up between them.
    SF2Sound::Ptr refused = new SF2Sound (juce::File ("/nonexistent/bank.sf2"));
    refused->buildRegionsFrom (streamOf (bytes));
    auto& context = refused->getOpenContext();
    const auto left = context.getLeft (prim::OpenContext::Cost::sampleValues);
    // Leaves one value too few: left - (left - frames + 1) is frames - 1, or 44,145 against the
    // 44,146 needed.
    ASSERT_TRUE (context.charge (prim::OpenContext::Cost::sampleValues, left - frames + 1, "other samples"));
    refused->loadSampleDataFrom (streamOf (bytes), nullptr);
    EXPECT_EQ (refused->getSampleBuffer(), nullptr);
    ASSERT_EQ (refused->getNumRegions(), 1);
    EXPECT_EQ (refused->getRegion (0)->sample->getBuffer(), nullptr);
    EXPECT_EQ (refused->getErrors().joinIntoString ("\n").toStdString(),
               "Couldn't load the bank's sample data: " + context.getProblem());
    // (the sine bank's 44,100 frames and its 46 frames of padding)
    ASSERT_EQ (frames, 44146u);
    // Searching backwards from position 0 matches only at the start, so this is a prefix test. The
    // end of the message, after "left of the", is not checked.
    EXPECT_EQ (context.getProblem().rfind ("decoding the bank's sample data needs 44,146 decoded sample values, more than the "
                                           "44,145 left of the ",
                                           0),
               0u)
        << context.getProblem();
    // The bank read from bytes in hand is sized by them.
    EXPECT_EQ (context.getFileBytes(), bytes.size());
}

// One way to damage a bank. changeBank edits the structs before they are written and changeBytes
// edits the finished file; either may be empty. The region count says how much of the bank must
// survive.
struct DamagedCase
{
    const char* name;
    std::function<void (Bank&)> changeBank;
    std::function<void (std::vector<uint8_t>&)> changeBytes;
    juce::String error;
    int regions;
};

class DamagedBanks : public testing::TestWithParam<DamagedCase> {};

TEST_P (DamagedBanks, KeepWhatTheyReadWithAnError)
{
    const auto& c = GetParam();
    Bank bank = sineBank();
    // A second copy of the zone makes the undamaged bank give two regions. A result of 1 then
    // shows that the bad zone was dropped and the good one kept.
    bank.instruments[0].zones.push_back (bank.instruments[0].zones[0]);
    if (c.changeBank)
        c.changeBank (bank);
    auto bytes = bank.bytes();
    if (c.changeBytes)
        c.changeBytes (bytes);
    auto sound = readBank (bytes);
    // The error has to be among those reported, and others may stand beside it.
    EXPECT_TRUE (sound->getErrors().contains (c.error)) << sound->getErrors().joinIntoString ("\n");
    EXPECT_EQ (sound->getNumRegions(), c.regions);
}

// Byte offsets count from a chunk's id: 8 skips the id and size, then whole records are skipped to
// reach a field. In phdr, 8 + 38 + 24 is the bag index of the second, terminal record, which ends
// the first preset's zones. In ibag, 8 + 8 is the third bag, so just the second zone's range
// breaks and one region remains. A list's size stands four bytes before its type, hence the - 4
// for pdta. A phdr size of 37 is one byte short of a single record.
INSTANTIATE_TEST_SUITE_P (Sf2, DamagedBanks, testing::Values (
    DamagedCase { "sample_index", [] (Bank& b) { b.instruments[0].zones[1].gens.back().amount = 1; }, {}, "Sample out of range.", 1 },
    DamagedCase { "sample_index_far", [] (Bank& b) { b.instruments[0].zones[0].gens.back().amount = 60000; }, {}, "Sample out of range.", 1 },
    DamagedCase { "instrument_index", [] (Bank& b) { b.presets[0].zones.push_back (Zone { { { 41, 1 } } }); }, {}, "Instrument out of range.", 2 },
    DamagedCase { "no_pdta", {}, [] (auto& bytes) { bytes[findId (bytes, "pdta")] = 'x'; }, "Invalid SF2 file (missing or incomplete hydra).", 0 },
    DamagedCase { "no_igen", {}, [] (auto& bytes) { bytes[findId (bytes, "igen")] = 'x'; }, "Invalid SF2 file (missing or incomplete hydra).", 0 },
    DamagedCase { "preset_bag_past_table", {}, [] (auto& bytes) { bytes[findId (bytes, "phdr") + 8 + 38 + 24] = 200; },
                  "Invalid SF2 file (zones of preset \"Sine\" out of range).", 0 },
    DamagedCase { "preset_gen_past_table", {}, [] (auto& bytes) { bytes[findId (bytes, "pbag") + 8 + 4] = 90; },
                  "Invalid SF2 file (generators of preset \"Sine\" out of range).", 0 },
    DamagedCase { "instrument_bag_past_table", {}, [] (auto& bytes) { bytes[findId (bytes, "inst") + 8 + 22 + 20] = 9; },
                  "Invalid SF2 file (zones of instrument 0 out of range).", 0 },
    DamagedCase { "instrument_gen_past_table", {}, [] (auto& bytes) { bytes[findId (bytes, "ibag") + 8 + 8] = 99; },
                  "Invalid SF2 file (generators of instrument 0 out of range).", 1 },
    DamagedCase { "list_under_four_bytes", {}, [] (auto& bytes) { set32 (bytes, findId (bytes, "pdta") - 4, 2); },
                  "Invalid SF2 file (list chunk shorter than its type).", 0 },
    DamagedCase { "table_past_the_file", {}, [] (auto& bytes) { set32 (bytes, findId (bytes, "shdr") + 4, 4600000); },
                  "Invalid SF2 file (chunk \"shdr\" runs past the end of its container).", 2 },
    DamagedCase { "phdr_cut_short", {}, [] (auto& bytes) { set32 (bytes, findId (bytes, "phdr") + 4, 37); },
                  "Invalid SF2 file (missing or incomplete hydra).", 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Sf2Reader, SampleDataChecks)
{
    {
        auto bytes = sineBank().bytes();
        // Renaming the id hides the chunk from the reader. The tables sit in another list, so the
        // region is still built, but its sample has no buffer.
        bytes[findId (bytes, "smpl")] = 'x';
        auto sound = readBank (bytes);
        EXPECT_TRUE (sound->getErrors().contains ("SF2 is missing its \"smpl\" chunk.")) << sound->getErrors().joinIntoString ("\n");
        EXPECT_EQ (sound->getSampleBuffer(), nullptr);
        EXPECT_EQ (sound->getRegion (0)->sample->getBuffer(), nullptr);
    }
    {
        // A frame count claimed past the file reads the frames there.
        auto bytes = sineBank().bytes();
        // The claim is about 2 GB, while the whole file is under 90,000 bytes, or 45,000 frames.
        // The bound of 60000 therefore fails if the claimed size is believed.
        set32 (bytes, findId (bytes, "smpl") + 4, 0x7ffffff0);
        auto sound = readBank (bytes);
        ASSERT_NE (sound->getSampleBuffer(), nullptr);
        EXPECT_LT (sound->getSampleBuffer()->getNumSamples(), 60000);
        EXPECT_FALSE (sound->getErrors().isEmpty());
    }
}

TEST (Sf2Reader, EveryPrefixOfABankReadsSafely)
{
    const auto bytes = sineBank().bytes();
    // Cut every few bytes through the tables, and near the end of each chunk.
    for (size_t n = 0; n < bytes.size(); n += (n < bytes.size() - 600 ? 997 : 3))
    {
        // The loop starts with an empty file and stops short of the full length, so each cut has
        // lost something and must report an error. Steps of 997 cross the long sample data
        // quickly. The last 600 bytes, which hold the tables, are cut every 3 bytes.
        std::vector<uint8_t> cut (bytes.begin(), bytes.begin() + (std::ptrdiff_t) n);
        auto sound = readBank (cut);
        EXPECT_FALSE (sound->getErrors().isEmpty()) << n;
        EXPECT_LE (sound->getNumRegions(), 1);
    }
    auto whole = readBank (bytes);
    EXPECT_TRUE (whole->getErrors().isEmpty());
}

TEST (Sf2Reader, UnreadableFile)
{
    SF2Sound::Ptr sound = new SF2Sound (juce::File ("/nonexistent/bank.sf2"));
    // Building regions and loading data each try to open the file and each add their own error,
    // which is why the same message is expected twice.
    sound->buildRegions();
    juce::AudioFormatManager formats;
    sound->loadSampleData (formats, nullptr, nullptr);
    EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Couldn't open file.", "Couldn't open file." }));
    EXPECT_EQ (sound->subsoundCount(), 0);
    EXPECT_EQ (sound->getNumRegions(), 0);
    // With no presets even index 0 is out of range, and selecting it must change nothing.
    sound->selectSubsound (0);
    EXPECT_EQ (sound->getNumRegions(), 0);
}
