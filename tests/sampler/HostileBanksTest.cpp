// A bank's regions cost memory the bank's bytes do not hold: a preset that names its
// instrument n times over an instrument that names its sample n times makes n x n of them.
// Every region is charged to the bank's (or instrument's) open context before it is made, and
// one refused refuses the whole instrument with words that name what exceeded what; the
// program's own instruments still load whole, each region charged once.

#include "SamplerFixtures.h"
#include "primitives/OpenContext.h"
#include "support/HostileBanks.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <string>

using namespace sampler;
using Cost = prim::OpenContext::Cost;

TEST (HostileBanks, RegionsPastTheBanksAllowanceRefuseTheBank)
{
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t regionsEach; // the regions a naming of the instrument makes
    };
    const Row rows[] = {
        { "1,100 x 1,100 in 9 KB", hostilebanks::squareBank (1100), 1100 },
        { "4,100 x 4,100 in 33 KB", hostilebanks::squareBank (4100), 4100 },
        { "4,000 zones x 4,000 zones in 64 KB", hostilebanks::squareBank (4000, true), 4000 },
        { "65,535 x 65,535 in 525 KB", hostilebanks::squareBank (65535), 65535 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.bytes.size(), size_t (1) << 20);
        const auto sound = samplertest::readBank (row.bytes);
        const auto& context = sound->getOpenContext();
        // Sequence memory is what runs out first: as many namings as it pays for were made,
        // then the bank was dropped whole, and no sample data was decoded for it.
        const auto memory = context.getAllowance (Cost::elementMemory);
        const std::uint64_t batch = row.regionsEach * Sound::regionBytes;
        const std::uint64_t made = memory / batch * row.regionsEach;
        EXPECT_EQ (context.getSpent (Cost::objects), made);
        EXPECT_EQ (context.getSpent (Cost::elementMemory), made * Sound::regionBytes);
        EXPECT_LE (context.getSpent (Cost::objects), context.getAllowance (Cost::objects));
        const std::string regions = row.regionsEach == 1 ? " region" : " regions";
        EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
                   "Couldn't read the bank's presets: preset \"Square\", naming instrument \"I\" of "
                       + std::to_string (row.regionsEach) + regions + " after " + std::to_string (made) + " of its own, needs "
                       + prim::withSeparators (batch) + " bytes of sequence memory, more than the " + prim::withSeparators (memory - made * Sound::regionBytes)
                       + " left of the " + prim::withSeparators (memory) + " bytes of sequence memory that a file of "
                       + prim::withSeparators (row.bytes.size()) + " bytes may have.");
        EXPECT_EQ (sound->subsoundCount(), 0);
        EXPECT_EQ (sound->getNumRegions(), 0);
        EXPECT_EQ (sound->getSampleBuffer(), nullptr);
        EXPECT_EQ (context.getSpent (Cost::sampleValues), 0u);
    }
}

TEST (HostileBanks, BanksWithinTheirAllowanceLoadWhole)
{
    {
        // 300 x 300 regions: 90,000 made, each charged once.
        const auto sound = samplertest::readBank (hostilebanks::squareBank (300));
        EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        ASSERT_EQ (sound->getNumRegions(), 90000);
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::objects), 90000u);
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::elementMemory), 90000u * Sound::regionBytes);
        const auto& region = *sound->getRegion (89999);
        ASSERT_NE (region.sample, nullptr);
        ASSERT_NE (region.sample->getBuffer(), nullptr);
        EXPECT_EQ (region.end, 32);
        EXPECT_EQ (region.loop_end, 23);
    }
    {
        // An instrument of 65,535 generators that name no sample, named 65,535 times: its
        // generators are read once, and it makes no region.
        const auto sound = samplertest::readBank (hostilebanks::squareBankOfNoSamples (65535));
        EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        EXPECT_EQ (sound->getWarnings(), juce::StringArray ({ "unsupported opcode: modLfoToPitch" }));
        EXPECT_EQ (sound->subsoundCount(), 1);
        EXPECT_EQ (sound->getNumRegions(), 0);
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::objects), 0u);
    }
}

// An instrument read once serves every preset zone that names it: the zone's key and
// velocity ranges apply where the instrument's zones set none, and its relative values are
// added to each region.
TEST (HostileBanks, AnInstrumentNamedAgainTakesEachPresetZonesRangesAndOffsets)
{
    samplertest::Bank bank;
    bank.data.assign (200, 1000);
    bank.samples.push_back ({ "s", 0, 100, 10, 90, 44100, 60, 0 });
    bank.instruments.push_back (
        { "I",
          { samplertest::Zone { { { 44, 100 | (110 << 8) } } },     // global zone: velocities 100-110
            samplertest::Zone { { { 53, 0 } } },                     // inherits them
            samplertest::Zone { { { 43, 40 | (50 << 8) }, { 53, 0 } } } } }); // keys of its own
    bank.presets.push_back ({ "P",
                              0,
                              0,
                              { samplertest::Zone { { { 43, 10 | (20 << 8) }, { 44, 1 | (2 << 8) }, { 41, 0 } } },
                                samplertest::Zone { { { 43, 30 | (35 << 8) }, { 52, 7 }, { 41, 0 } } } } });
    const auto sound = samplertest::readBank (bank.bytes());
    EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
    ASSERT_EQ (sound->getNumRegions(), 4);
    struct Expected
    {
        int lokey, hikey, lovel, hivel, tune;
    };
    const Expected expected[] = { { 10, 20, 100, 110, 0 }, { 40, 50, 100, 110, 0 }, { 30, 35, 100, 110, 7 }, { 40, 50, 100, 110, 7 } };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto& r = *sound->getRegion (i);
        EXPECT_EQ (r.lokey, expected[i].lokey);
        EXPECT_EQ (r.hikey, expected[i].hikey);
        EXPECT_EQ (r.lovel, expected[i].lovel);
        EXPECT_EQ (r.hivel, expected[i].hivel);
        EXPECT_EQ (r.tune, expected[i].tune);
        EXPECT_EQ (r.loop_end, 89);
    }
    // Without the global zone's velocities, the preset zone's apply.
    bank.instruments[0].zones[0].gens = { { 54, 1 } };
    const auto second = samplertest::readBank (bank.bytes());
    ASSERT_EQ (second->getNumRegions(), 4);
    EXPECT_EQ (second->getRegion (0)->lovel, 1);
    EXPECT_EQ (second->getRegion (0)->hivel, 2);
    EXPECT_EQ (second->getRegion (0)->loop_mode, Region::loop_continuous);
    EXPECT_EQ (second->getRegion (2)->lovel, 0);
    EXPECT_EQ (second->getRegion (2)->hivel, 127);
}

// An SFZ instrument's regions are charged too: past its allowance it is refused whole, the
// region that went past it named by its line.
TEST (HostileBanks, SfzRegionsPastTheAllowanceRefuseTheInstrument)
{
    // Read from memory, the instrument is sized by no file: the floor alone.
    const std::uint64_t memory = prim::OpenContext::allowanceFor (Cost::elementMemory, 0);
    const std::uint64_t fit = memory / Sound::regionBytes;
    std::string text;
    for (std::uint64_t i = 0; i < fit + 10; ++i)
        text += "<region>\n";
    Sound::Ptr sound = new Sound (juce::File ("/nonexistent/many.sfz"));
    sound->readSfz (text.data(), text.size());
    EXPECT_EQ (sound->getNumRegions(), 0);
    EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
               "Couldn't read the instrument: the region of line " + std::to_string (fit + 1) + " needs "
                   + std::to_string (Sound::regionBytes) + " bytes of sequence memory, more than the "
                   + std::to_string (memory - fit * Sound::regionBytes) + " left of the " + prim::withSeparators (memory)
                   + " bytes of sequence memory that a file of 0 bytes may have.");

    // One region fewer than the allowance pays for: every region is there.
    text.resize ((fit - 1) * 9);
    Sound::Ptr within = new Sound (juce::File ("/nonexistent/many.sfz"));
    within->readSfz (text.data(), text.size());
    EXPECT_TRUE (within->getErrors().isEmpty());
    EXPECT_EQ (within->getNumRegions(), (int) (fit - 1));
}

// The program's instruments and the banks it is tried with: every region charged once, with
// room to spare.
TEST (HostileBanks, TheProgramsInstrumentsChargeEachRegionOnce)
{
    struct Row
    {
        const char* path;
        int regions; // over all presets
    };
    for (const Row& row : { Row { VELTRANA_PIANO_SFZ, 360 }, Row { VELTRANA_TIMGM_SF2, 2063 }, Row { VELTRANA_FLUID_SF2, 17215 } })
    {
        SCOPED_TRACE (row.path);
        const juce::File file (row.path);
        Sound::Ptr sound = file.hasFileExtension ("sf2") ? new SF2Sound (file) : new Sound (file);
        sound->buildRegions();
        EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        int regions = 0;
        for (int p = 0; p < sound->subsoundCount(); ++p)
        {
            sound->selectSubsound (p);
            regions += sound->getNumRegions();
        }
        EXPECT_EQ (regions, row.regions);
        const auto& context = sound->getOpenContext();
        EXPECT_EQ (context.getSpent (Cost::objects), (std::uint64_t) row.regions);
        EXPECT_EQ (context.getSpent (Cost::elementMemory), (std::uint64_t) row.regions * Sound::regionBytes);
        EXPECT_LE (8 * context.getSpent (Cost::elementMemory), context.getAllowance (Cost::elementMemory));
    }
}

#ifdef VELTRANA_SAMPLER_RENDER
// The sampler's tool refuses such a bank as a person runs it: exit 2, the words on its error
// output, no file written.
TEST (HostileBanks, SamplerRenderRefusesTheBankWithTheReason)
{
    const auto folder = juce::File::createTempFile ("hostile-bank");
    ASSERT_TRUE (folder.createDirectory());
    const auto bytes = hostilebanks::squareBank (1100);
    folder.getChildFile ("square.sf2").replaceWithData (bytes.data(), bytes.size());
    juce::uint32 exitCode = 0;
    const auto errors = samplertest::runSamplerRender (folder, "square.sf2 60/100/0.5 out.wav", exitCode);
    EXPECT_EQ (exitCode, 2u) << errors;
    EXPECT_TRUE (errors.startsWith ("square.sf2:0: error: Couldn't read the bank's presets: preset \"Square\", naming "
                                    "instrument \"I\" of 1100 regions after "))
        << errors;
    EXPECT_TRUE (errors.contains ("bytes of sequence memory that a file of 9,324 bytes may have.\n")) << errors;
    EXPECT_TRUE (errors.endsWith ("sampler-render: square.sf2: cannot be read\n")) << errors;
    EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    folder.deleteRecursively();
}
#endif
