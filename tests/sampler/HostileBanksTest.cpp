// A bank's regions cost memory the bank's bytes do not hold: a preset that names its
// instrument n times over an instrument that names its sample n times makes n x n of them.
// Every region is charged to the bank's (or instrument's) open context before it is made, and
// one refused refuses the whole instrument with words that name what exceeded what; the
// program's own instruments still load whole, each region charged once.

#include "SamplerFixtures.h"
#include "primitives/OpenContext.h"
#include "primitives/OpenCosts.h"
#include "support/HostileBanks.h"
#include "support/HostileSmallFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

using namespace sampler;
using Cost = prim::OpenContext::Cost;
namespace costs = prim::costs;

// The table of costs holds fixed amounts, the same in every build: each still covers what
// this build's types take (a region with the two pointers that hold it, and what a bank's
// instrument holds while the bank is read), and not twice over.
TEST (HostileBanks, TheTableOfCostsCoversWhatABanksThingsTake)
{
    struct Row
    {
        const char* name;
        std::uint64_t charged, held;
    };
    const Row rows[] = {
        { "a region", costs::samplerRegion.memory, sizeof (Region) + 2 * sizeof (void*) },
        { "the state of an instrument zone", costs::bankInstrumentZone.memory, sizeof (SF2Reader::InstrumentZone) },
        { "a region of an instrument", costs::bankInstrumentRegion.memory, sizeof (SF2Reader::InstrumentRegion) },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_GE (row.charged, row.held);
        EXPECT_LT (row.charged, 2 * row.held);
    }
    EXPECT_EQ (costs::samplerRegion.objects, 1u);
    EXPECT_EQ (costs::samplePath (10).objects, 1u);
}

TEST (HostileBanks, RegionsPastTheBanksAllowanceRefuseTheBank)
{
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t regionsEach; // the regions a naming of the instrument makes
        bool zoned;                // one zone a name (each zone's two records charged as it is read)
    };
    const Row rows[] = {
        { "1,100 x 1,100 in 9 KB", hostilebanks::squareBank (1100), 1100, false },
        { "4,100 x 4,100 in 33 KB", hostilebanks::squareBank (4100), 4100, false },
        { "4,000 zones x 4,000 zones in 64 KB", hostilebanks::squareBank (4000, true), 4000, true },
        { "65,535 x 65,535 in 525 KB", hostilebanks::squareBank (65535), 65535, false },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.bytes.size(), size_t (1) << 20);
        const auto sound = samplertest::readBank (row.bytes);
        const auto& context = sound->getOpenContext();
        // Sequence memory is what runs out first: the instrument's regions, made once, and
        // then as many namings as it pays for were made; then the bank was dropped whole,
        // and no sample data was decoded for it.
        const std::uint64_t n = row.regionsEach;
        const auto memory = context.getAllowance (Cost::elementMemory);
        // The instrument's regions, and the state of its one zone (or of each of its zones).
        const std::uint64_t states = row.zoned ? n : 1;
        const std::uint64_t instrument = n * costs::bankInstrumentRegion.memory + states * costs::bankInstrumentZone.memory;
        const std::uint64_t batch = n * costs::samplerRegion.memory;
        const std::uint64_t made = (memory - instrument) / batch * n;
        // The records read: the preset's zones up to the one refused and the instrument's,
        // each zone's bag and generators.
        const std::uint64_t presetRecords = row.zoned ? 2 * (made / n + 1) : 1 + n;
        const std::uint64_t instrumentRecords = row.zoned ? 2 * n : 1 + n;
        EXPECT_EQ (context.getSpent (Cost::objects), presetRecords + instrumentRecords + states + n + made);
        EXPECT_EQ (context.getSpent (Cost::elementMemory), instrument + made * costs::samplerRegion.memory);
        EXPECT_LE (context.getSpent (Cost::objects), context.getAllowance (Cost::objects));
        const std::string regions = n == 1 ? " region" : " regions";
        EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
                   "Couldn't read the bank's presets: preset \"Square\", naming instrument \"I\" of "
                       + std::to_string (n) + regions + " after " + std::to_string (made) + " of its own, needs "
                       + prim::withSeparators (batch) + " bytes of sequence memory, more than the "
                       + prim::withSeparators (memory - instrument - made * costs::samplerRegion.memory) + " left of the "
                       + prim::withSeparators (memory) + " bytes of sequence memory that a file of "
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
        // 300 x 300 regions: 90,000 made, each charged once, after the instrument's 300 (of
        // one state of its zone) and the 301 records of each of the two zones.
        const auto sound = samplertest::readBank (hostilebanks::squareBank (300));
        EXPECT_TRUE (sound->getErrors().isEmpty()) << sound->getErrors().joinIntoString ("\n");
        ASSERT_EQ (sound->getNumRegions(), 90000);
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::objects), 90000u + 300u + 1u + 2u * 301u);
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::elementMemory),
                   90000u * costs::samplerRegion.memory + 300u * costs::bankInstrumentRegion.memory + costs::bankInstrumentZone.memory);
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
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::objects), 2u * (1u + 65535u));
        EXPECT_EQ (sound->getOpenContext().getSpent (Cost::elementMemory), 0u);
    }
}

// An instrument whose zones alternate their generator range has each even zone cover every
// generator, each naming a sample: every zone's records are charged before they are read and
// every region such a zone makes as it is made, and the first charge refused refuses the
// bank, before the regions the preset would make of them are counted.
TEST (HostileBanks, ZonesThatAlternateTheirGeneratorsAreChargedAsTheyMakeRegions)
{
    struct Row
    {
        const char* name;
        int samples, zones;
    };
    for (const Row& row : { Row { "16,384 zones over 16,384 generators in 131 KB", 16384, 16384 },
                            Row { "4,000 zones over 4,000 generators in 33 KB", 4000, 4000 } })
    {
        SCOPED_TRACE (row.name);
        const auto bytes = hostilebanks::alternatingZonesBank (row.samples, row.zones);
        EXPECT_LT (bytes.size(), size_t (1) << 20);
        const auto sound = samplertest::readBank (bytes);
        const auto& context = sound->getOpenContext();
        // As many of the instrument's zones and regions as the allowance of objects pays for,
        // and no more: the last charge refused is at most a zone's records.
        const auto objects = context.getAllowance (Cost::objects);
        EXPECT_GT (context.getSpent (Cost::objects) + std::uint64_t (row.samples) + 1, objects);
        const auto errors = sound->getErrors().joinIntoString ("\n");
        EXPECT_TRUE (errors.startsWith ("Invalid SF2 file (generators of instrument 0 out of range).\n"
                                        "Couldn't read the bank's presets: instrument \"Alternating\", ")) << errors;
        EXPECT_TRUE (errors.endsWith (" objects, more than the " + prim::withSeparators (context.getLeft (Cost::objects))
                                      + " left of the " + prim::withSeparators (objects) + " objects that a file of "
                                      + prim::withSeparators (bytes.size()) + " bytes may have."))
            << errors;
        EXPECT_EQ (sound->getErrors().size(), 2);
        const auto memory = context.getAllowance (Cost::elementMemory);
        EXPECT_LE (context.getSpent (Cost::objects), context.getAllowance (Cost::objects));
        EXPECT_LE (context.getSpent (Cost::elementMemory), memory);
        EXPECT_EQ (sound->subsoundCount(), 0);
        EXPECT_EQ (sound->getNumRegions(), 0);
        EXPECT_EQ (context.getSpent (Cost::sampleValues), 0u);
    }

    // Within bounds: zones 0, 2, 4, 6 and 8 make 100 regions each; the four zones that run
    // backwards are named once.
    const auto sound = samplertest::readBank (hostilebanks::alternatingZonesBank (100, 9));
    EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Invalid SF2 file (generators of instrument 0 out of range)." }));
    ASSERT_EQ (sound->getNumRegions(), 500);
    EXPECT_EQ (sound->getRegion (499)->loop_end, 23);
    // The preset's zone (2 records), the instrument's 5 zones of 101 and 4 of 1, the state of
    // each of the 5 zones and their 500 regions, and the preset's 500.
    EXPECT_EQ (sound->getOpenContext().getSpent (Cost::objects), 2u + 5u * 101u + 4u + 5u + 500u + 500u);
    EXPECT_EQ (sound->getOpenContext().getSpent (Cost::elementMemory),
               5u * costs::bankInstrumentZone.memory + 500u * costs::bankInstrumentRegion.memory + 500u * costs::samplerRegion.memory);
}

// Presets or instruments that all cover the same zones, whose zones all cover the same
// generators, have every generator read again for each: each zone's records are charged
// before they are read, and the bank is refused when they exceed its allowance. A damaged
// instrument or preset is named once for each of its faults, however many zones have it.
TEST (HostileBanks, ZonesSharedByManyPresetsOrInstrumentsAreChargedAsTheyAreRead)
{
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* refused; // the start of the refusal
    };
    const Row rows[] = {
        { "2,000 instruments over 8,000 zones of 8,000 generators in 112 KB", hostilebanks::sharedZonesBank (2000, 8000, 8000),
          "Couldn't read the bank's presets: instrument \"I0\", reading the 8,001 records of its zone " },
        { "2,000 presets over 8,000 zones of 8,000 generators in 140 KB", hostilebanks::sharedZonesBank (2000, 8000, 8000, true),
          "Couldn't read the bank's presets: preset \"P0\", reading the 8,001 records of its zone " },
        { "64 instruments over 65,535 zones of 65,535 generators in 525 KB", hostilebanks::sharedZonesBank (64, 65535, 65535),
          "Couldn't read the bank's presets: instrument \"I0\", reading the 65,536 records of its zone " },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.bytes.size(), size_t (1) << 20);
        const auto sound = samplertest::readBank (row.bytes);
        const auto& context = sound->getOpenContext();
        ASSERT_LE (sound->getErrors().size(), 2) << sound->getErrors().joinIntoString ("\n").substring (0, 2000);
        EXPECT_TRUE (sound->getErrors().joinIntoString ("\n").contains (row.refused)) << sound->getErrors().joinIntoString ("\n");
        EXPECT_TRUE (sound->getErrors().joinIntoString ("\n").endsWith (
            " objects, more than the " + prim::withSeparators (context.getLeft (Cost::objects)) + " left of the "
            + prim::withSeparators (context.getAllowance (Cost::objects)) + " objects that a file of "
            + prim::withSeparators (row.bytes.size()) + " bytes may have."))
            << sound->getErrors().joinIntoString ("\n");
        EXPECT_LE (context.getSpent (Cost::objects), context.getAllowance (Cost::objects));
        EXPECT_EQ (sound->subsoundCount(), 0);
        EXPECT_EQ (context.getSpent (Cost::sampleValues), 0u);
    }

    // Three instruments (0, 2 and 4) over five zones of ten generators: zones 0, 2 and 4 read
    // for each, 1 and 3 skipped and named once for each instrument.
    const auto sound = samplertest::readBank (hostilebanks::sharedZonesBank (6, 5, 10));
    EXPECT_EQ (sound->getErrors(), juce::StringArray ({ "Invalid SF2 file (generators of instrument 0 out of range).",
                                                        "Invalid SF2 file (generators of instrument 2 out of range).",
                                                        "Invalid SF2 file (generators of instrument 4 out of range)." }));
    EXPECT_EQ (sound->subsoundCount(), 1);
    EXPECT_EQ (sound->getNumRegions(), 0);
    EXPECT_EQ (sound->getOpenContext().getSpent (Cost::objects), 4u + 3u * (3u * 11u + 2u));
    // The same zones shared by six presets: presets 0, 2 and 4 read them, 1 and 3 name zones
    // that run backwards, 5 none.
    const auto presets = samplertest::readBank (hostilebanks::sharedZonesBank (6, 5, 10, true));
    EXPECT_EQ (presets->subsoundCount(), 6);
    EXPECT_EQ (presets->getErrors().size(), 3 + 2) << presets->getErrors().joinIntoString ("\n");
    EXPECT_TRUE (presets->getErrors().contains ("Invalid SF2 file (generators of preset \"P0\" out of range)."));
    EXPECT_TRUE (presets->getErrors().contains ("Invalid SF2 file (zones of preset \"P1\" out of range)."));
    EXPECT_EQ (presets->getOpenContext().getSpent (Cost::objects), 3u * (3u * 11u + 2u));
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
    const std::uint64_t fit = memory / costs::samplerRegion.memory;
    std::string text;
    for (std::uint64_t i = 0; i < fit + 10; ++i)
        text += "<region>\n";
    Sound::Ptr sound = new Sound (juce::File ("/nonexistent/many.sfz"));
    sound->readSfz (text.data(), text.size());
    EXPECT_EQ (sound->getNumRegions(), 0);
    EXPECT_EQ (sound->getErrors().joinIntoString ("\n").toStdString(),
               "Couldn't read the instrument: the region of line " + std::to_string (fit + 1) + " needs "
                   + std::to_string (costs::samplerRegion.memory) + " bytes of sequence memory, more than the "
                   + std::to_string (memory - fit * costs::samplerRegion.memory) + " left of the " + prim::withSeparators (memory)
                   + " bytes of sequence memory that a file of 0 bytes may have.");

    // One region fewer than the allowance pays for: every region is there.
    text.resize ((fit - 1) * 9);
    Sound::Ptr within = new Sound (juce::File ("/nonexistent/many.sfz"));
    within->readSfz (text.data(), text.size());
    EXPECT_TRUE (within->getErrors().isEmpty());
    EXPECT_EQ (within->getNumRegions(), (int) (fit - 1));
}

namespace
{
// The record counts of an SF2 bank's zone and generator tables (pbag, pgen, ibag, igen), read
// from the chunk sizes of its "pdta" list.
std::array<std::uint64_t, 4> zoneTableRecords (const juce::File& file)
{
    std::array<std::uint64_t, 4> counts {};
    juce::FileInputStream in (file);
    char id[4];
    auto readHeader = [&] (std::uint32_t& size)
    {
        std::uint8_t b[4];
        const bool ok = in.read (id, 4) == 4 && in.read (b, 4) == 4;
        size = (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
        return ok;
    };
    std::uint32_t size = 0;
    in.setPosition (12);
    while (readHeader (size))
    {
        char type[4] = {};
        if (std::memcmp (id, "LIST", 4) == 0 && in.read (type, 4) == 4 && std::memcmp (type, "pdta", 4) == 0)
        {
            const auto end = in.getPosition() + size - 4;
            while (in.getPosition() + 8 <= end && readHeader (size))
            {
                const char* names[] = { "pbag", "pgen", "ibag", "igen" };
                for (size_t t = 0; t < 4; ++t)
                    if (std::memcmp (id, names[t], 4) == 0)
                        counts[t] = size / 4;
                in.setPosition (in.getPosition() + size + (size & 1));
            }
            break;
        }
        in.setPosition (in.getPosition() + (std::memcmp (id, "LIST", 4) == 0 ? size - 4 : size) + (size & 1));
    }
    return counts;
}
} // namespace

// The program's instruments and the banks it is tried with: every region charged once, and
// in a bank every zone and generator read at most once (at most one instrument region and one
// zone state held for each generator naming a sample), with room to spare.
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
        const bool bank = file.hasFileExtension ("sf2");
        Sound::Ptr sound = bank ? new SF2Sound (file) : new Sound (file);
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
        const auto objects = context.getSpent (Cost::objects), memory = context.getSpent (Cost::elementMemory);
        const auto made = (std::uint64_t) row.regions;
        if (! bank)
        {
            // Each region, and each text of a sample path (here one a sample, named from the
            // instrument's folder): the sample and the names it is held under.
            const auto folder = file.getParentDirectory().getFullPathName();
            std::uint64_t textMemory = 0;
            for (const auto& [path, sample] : sound->getSamples())
            {
                ASSERT_TRUE (path.startsWith (folder + "/")) << path;
                textMemory += costs::samplePath ((std::uint64_t) path.getNumBytesAsUTF8() + 1).memory;
            }
            EXPECT_EQ (objects, made + sound->getSamples().size());
            EXPECT_EQ (memory, made * costs::samplerRegion.memory + textMemory);
        }
        else
        {
            const auto [presetZones, presetGenerators, instrumentZones, instrumentGenerators] = zoneTableRecords (file);
            EXPECT_GT (instrumentGenerators, 1000u);
            // The instrument regions and zone states held while the bank was read: at most one
            // of each for each generator.
            const std::uint64_t held = memory - made * costs::samplerRegion.memory;
            EXPECT_GE (memory, made * costs::samplerRegion.memory);
            EXPECT_GT (held, 0u);
            EXPECT_LT (held, instrumentGenerators * (costs::bankInstrumentRegion.memory + costs::bankInstrumentZone.memory));
            EXPECT_GT (objects, made + held / (costs::bankInstrumentRegion.memory + costs::bankInstrumentZone.memory));
            EXPECT_LE (objects, made + presetZones + presetGenerators + instrumentZones + 3 * instrumentGenerators);
        }
        EXPECT_LE (8 * memory, context.getAllowance (Cost::elementMemory));
        EXPECT_LE (8 * objects, context.getAllowance (Cost::objects));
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
