#pragma once

// Growth rows (support/GrowthCase.h) of instruments loaded as the sampler loads them (the
// instrument read, its regions built, their samples read): an SFZ text of n regions on one
// sample, an SFZ region of n opcodes, an SF2 bank of n presets and one whose instrument holds n
// zones; and files dropped on a document: a sound of n frames (checked and encoded as FLAC)
// and a picture of n rows (decoded, reduced and kept as a JPEG resource).

#include "document/Document.h"
#include "playback/DroppedFiles.h"
#include "playback/sampler/SF2Sound.h"
#include "playback/sampler/Sound.h"
#include "sampler/SamplerFixtures.h"
#include "support/GrowthCase.h"
#include "support/HostileBanks.h"
#include "support/HostileSmallFiles.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// Loads the instrument of the SFZ file with its samples, as playing it does, then removes the
// folder it lies in; the number of its regions.
inline int loadInstrumentAndRemove (const juce::File& sfz)
{
    int regions = 0;
    {
        sampler::Sound::Ptr sound = new sampler::Sound (sfz);
        sound->buildRegions();
        juce::AudioFormatManager formats;
        sound->loadSampleData (formats, nullptr, nullptr);
        regions = sound->getNumRegions();
    }
    sfz.getParentDirectory().deleteRecursively();
    return regions;
}

// A bank read as the sampler loads it: its presets, then its sample data; the number of its
// regions.
inline int loadBank (const growth::Bytes& bytes)
{
    const auto file = juce::File::createTempFile (".sf2");
    file.replaceWithData (bytes.data(), bytes.size());
    int regions = 0;
    {
        sampler::SF2Sound::Ptr sound = new sampler::SF2Sound (file);
        sound->buildRegions();
        juce::AudioFormatManager formats;
        sound->loadSampleData (formats, nullptr, nullptr);
        regions = sound->getNumRegions();
    }
    file.deleteFile();
    return regions;
}

// The rows read instruments that play: one of no region (refused) ends the process with 2.
inline void loadWholeBank (const growth::Bytes& bytes)
{
    if (loadBank (bytes) == 0)
        _exit (2);
}

// The SFZ text (the bytes) in a folder of its own beside "a.wav", a short silent sample; one
// of no region (refused) ends the process with 2.
inline void loadSfzBesideOneSample (const growth::Bytes& bytes)
{
    const auto folder = juce::File::createTempFile ("growth-instrument");
    folder.createDirectory();
    const auto wav = hostilebanks::silentWav (64);
    folder.getChildFile ("a.wav").replaceWithData (wav.data(), wav.size());
    const auto sfz = folder.getChildFile ("instrument.sfz");
    sfz.replaceWithData (bytes.data(), bytes.size());
    if (loadInstrumentAndRemove (sfz) == 0)
        _exit (2);
}

// `regions` regions of "a.wav", each on a key (and a velocity range) of its own.
inline growth::Bytes sfzOfRegions (std::uint64_t regions)
{
    std::string text = "<group> ampeg_release=0.1\n";
    for (std::uint64_t r = 0; r < regions; ++r)
        text += "<region> sample=a.wav key=" + std::to_string (r % 128) + " lovel=" + std::to_string (1 + r % 127) + " hivel=127\n";
    return growth::bytesOf (text);
}

// One region of "a.wav" of `opcodes` opcodes (its amplitude envelope and tuning, over and over).
inline growth::Bytes sfzOfOneRegionsOpcodes (std::uint64_t opcodes)
{
    static const char* const names[] = { "ampeg_attack=0.01", "ampeg_release=0.2", "tune=3", "volume=-2", "pan=10" };
    std::string text = "<region> sample=a.wav";
    for (std::uint64_t i = 0; i < opcodes; ++i)
        text += std::string (" ") + names[i % 5];
    return growth::bytesOf (text + "\n");
}

// `presets` presets, each naming the one instrument, whose one zone names the one sample.
inline growth::Bytes bankOfPresets (std::uint64_t presets)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    bank.instruments.push_back ({ "i", { samplertest::Zone { { { 53, 0 } } } } }); // sampleID 0
    for (std::uint64_t p = 0; p < presets; ++p)
        bank.presets.push_back ({ "p" + std::to_string (p), std::uint16_t (p % 128), std::uint16_t (p / 128),
                                  { samplertest::Zone { { { 41, 0 } } } } }); // instrument 0
    return bank.bytes();
}

// One preset over one instrument of `zones` zones, each a key of its own (keyRange, then the
// sample).
inline growth::Bytes bankOfInstrumentZones (std::uint64_t zones)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    samplertest::InstrumentDef instrument { "i", {} };
    for (std::uint64_t z = 0; z < zones; ++z)
    {
        const auto key = std::uint16_t (z % 128);
        instrument.zones.push_back ({ { { 43, std::uint16_t (key | key << 8) }, { 53, 0 } } });
    }
    bank.instruments.push_back (instrument);
    bank.presets.push_back ({ "p", 0, 0, { samplertest::Zone { { { 41, 0 } } } } });
    return bank.bytes();
}

// A sound of `frames` frames of silence dropped on a document.
inline void dropSound (const growth::Bytes& bytes) { growth::keep (DroppedFiles::encodeDroppedSound (bytes.data(), bytes.size())); }

// The picture file (the bytes) dropped on a document, as the main window takes a dropped
// picture; one it does not take ends the process with 2.
inline void dropPicture (const growth::Bytes& bytes)
{
    const auto file = juce::File::createTempFile (".png");
    file.replaceWithData (bytes.data(), bytes.size());
    Document document;
    const auto resource = createElementFromDroppedFile (document.getResourceManagerTree(), file, document);
    file.deleteFile();
    if (! resource.isValid())
        _exit (2);
}

inline std::vector<growth::Case> instrumentRows()
{
    return {
        { "sfz_regions", 2000, sfzOfRegions, loadSfzBesideOneSample },
        { "sfz_opcodes_of_one_region", 4000, sfzOfOneRegionsOpcodes, loadSfzBesideOneSample },
        { "sf2_presets", 1000, bankOfPresets, loadWholeBank },
        { "sf2_zones_of_one_instrument", 1000, bankOfInstrumentZones, loadWholeBank },
        { "dropped_sound_frames", 100000, [] (std::uint64_t n) { return hostilebanks::silentWav (std::uint32_t (n)); }, dropSound },
        { "dropped_picture_rows", 500, [] (std::uint64_t n) { return hostilefiles::bilevelPng (256, std::uint32_t (n)); }, dropPicture },
    };
}
} // namespace growthrows
