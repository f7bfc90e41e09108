#pragma once

// SF2 banks of a few kilobytes whose tables name one another many times: a preset that names
// its instrument n times and an instrument that names its sample n times describe n x n
// regions in 8n bytes of generators. Built in a millisecond for the tests, the benchmarks and
// the fuzz seeds (sampler/SamplerFixtures.h writes the bank).

#include "sampler/SamplerFixtures.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace hostilebanks
{
// One preset "Square" whose zones name instrument 0 n times and one instrument whose zones
// name sample 0 n times (each list in one zone, or one zone a name when zoned), over a short
// sample: n x n regions (n up to 65,535, what the tables' 16-bit indices reach).
inline std::vector<std::uint8_t> squareBank (int n, bool zoned = false)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    auto namesOf = [&] (std::uint16_t generator)
    {
        std::vector<samplertest::Zone> zones;
        if (zoned)
            zones.assign ((size_t) n, samplertest::Zone { { { generator, 0 } } });
        else
            zones.push_back (samplertest::Zone { std::vector<samplertest::Gen> ((size_t) n, { generator, 0 }) });
        return zones;
    };
    bank.instruments.push_back ({ "I", namesOf (53) });
    bank.presets.push_back ({ "Square", 0, 0, namesOf (41) });
    return bank.bytes();
}

// The same preset over an instrument of n generators that name no sample (modulation
// generators the sampler does not play): n x n generators to apply, and no region at all.
inline std::vector<std::uint8_t> squareBankOfNoSamples (int n)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    bank.instruments.push_back ({ "I", { samplertest::Zone { std::vector<samplertest::Gen> ((size_t) n, { 5, 100 }) } } });
    bank.presets.push_back ({ "Square", 0, 0, { samplertest::Zone { std::vector<samplertest::Gen> ((size_t) n, { 41, 0 }) } } });
    return bank.bytes();
}

// Writes the bag index of every record but the terminal one of the table `id` (records of
// `recordSize` bytes, the index at `indexAt` in each): `even` for the even records, `odd` for
// the odd ones.
inline void alternateBagIndices (std::vector<std::uint8_t>& bytes, const char* id, size_t recordSize, size_t indexAt,
                                 std::uint16_t even, std::uint16_t odd)
{
    const size_t at = samplertest::findId (bytes, id);
    const size_t size = bytes[at + 4] | (size_t (bytes[at + 5]) << 8) | (size_t (bytes[at + 6]) << 16) | (size_t (bytes[at + 7]) << 24);
    const size_t records = size / recordSize;
    for (size_t r = 0; r + 1 < records; ++r)
    {
        const std::uint16_t index = r % 2 == 0 ? even : odd;
        bytes[at + 8 + r * recordSize + indexAt] = std::uint8_t (index);
        bytes[at + 8 + r * recordSize + indexAt + 1] = std::uint8_t (index >> 8);
    }
}

// One preset naming one instrument whose `zones` zones alternate their generator range: the
// even ones all cover the instrument's `samples` generators, each naming sample 0, the odd
// ones run backwards and are skipped. Each even zone makes a region of every generator:
// zones / 2 x samples regions in 4 x (zones + samples) bytes.
inline std::vector<std::uint8_t> alternatingZonesBank (int samples, int zones)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    std::vector<samplertest::Zone> instrumentZones ((size_t) zones);
    instrumentZones[0].gens.assign ((size_t) samples, { 53, 0 });
    bank.instruments.push_back ({ "Alternating", instrumentZones });
    bank.presets.push_back ({ "Square", 0, 0, { samplertest::Zone { { { 41, 0 } } } } });
    auto bytes = bank.bytes();
    alternateBagIndices (bytes, "ibag", 4, 0, 0, (std::uint16_t) samples);
    return bytes;
}

// `owners` instruments (or presets, with presetsShare) that all cover the same `zones` zones,
// the even zones each covering the same `generators` generators (pan, which makes no region),
// the odd ones running backwards: the even owners alternate their first zone between the
// first and the last, so that each of them reads every zone. One preset names every even
// instrument once (with presetsShare, the presets name nothing). owners / 2 x zones / 2 x
// generators records read in 22 x owners + 4 x (zones + generators) bytes.
inline std::vector<std::uint8_t> sharedZonesBank (int owners, int zones, int generators, bool presetsShare = false)
{
    samplertest::Bank bank;
    bank.data.assign (64, 1000);
    bank.samples.push_back ({ "s", 0, 32, 8, 24, 44100, 60, 0 });
    std::vector<samplertest::Zone> shared ((size_t) zones);
    shared[0].gens.assign ((size_t) generators, { 17, 0 });
    if (presetsShare)
    {
        bank.instruments.push_back ({ "I", { samplertest::Zone { { { 53, 0 } } } } });
        bank.presets.push_back ({ "P0", 0, 0, shared });
        for (int p = 1; p < owners; ++p)
            bank.presets.push_back ({ "P" + std::to_string (p), (std::uint16_t) p, 0, {} });
    }
    else
    {
        bank.instruments.push_back ({ "I0", shared });
        samplertest::Zone naming;
        for (int i = 1; i < owners; ++i)
            bank.instruments.push_back ({ "I" + std::to_string (i), {} });
        for (int i = 0; i < owners; i += 2)
            naming.gens.push_back ({ 41, (std::uint16_t) i });
        bank.presets.push_back ({ "Shared", 0, 0, { naming } });
    }
    auto bytes = bank.bytes();
    if (presetsShare)
    {
        alternateBagIndices (bytes, "phdr", 38, 24, 0, (std::uint16_t) zones);
        alternateBagIndices (bytes, "pbag", 4, 0, 0, (std::uint16_t) generators);
    }
    else
    {
        alternateBagIndices (bytes, "inst", 22, 20, 0, (std::uint16_t) zones);
        alternateBagIndices (bytes, "ibag", 4, 0, 0, (std::uint16_t) generators);
    }
    return bytes;
}

// A mono 16-bit WAV file of `frames` frames of silence at 44,100 Hz.
inline std::vector<std::uint8_t> silentWav (std::uint32_t frames)
{
    std::vector<std::uint8_t> b;
    const std::uint32_t data = frames * 2;
    b.reserve (44 + (size_t) data);
    samplertest::putId (b, "RIFF");
    samplertest::put32 (b, 36 + data);
    samplertest::putId (b, "WAVE");
    samplertest::putId (b, "fmt ");
    samplertest::put32 (b, 16);
    samplertest::put16 (b, 1);     // PCM
    samplertest::put16 (b, 1);     // one channel
    samplertest::put32 (b, 44100);
    samplertest::put32 (b, 88200); // bytes a second
    samplertest::put16 (b, 2);     // bytes a frame
    samplertest::put16 (b, 16);
    samplertest::putId (b, "data");
    samplertest::put32 (b, data);
    b.resize (b.size() + data, 0);
    return b;
}

// An SFZ text of `regions` regions that name one sample, `name`, through folders "s" and "t"
// that the instrument's folder holds as links to itself: name, s/name, t/name, s/s/name,
// s/t/name, ... (the links are made beside the text by whoever writes it).
inline std::string spelledInstrument (int regions, const std::string& name = "a.wav")
{
    std::string text;
    std::vector<std::string> prefixes { "" };
    for (size_t next = 0; (int) prefixes.size() < regions; ++next)
    {
        prefixes.push_back (prefixes[next] + "s/");
        prefixes.push_back (prefixes[next] + "t/");
    }
    for (int r = 0; r < regions; ++r)
        text += "<region> key=" + std::to_string (r % 128) + " sample=" + prefixes[(size_t) r] + name + "\n";
    return text;
}

// SFZ texts under 1 MB that cost little to read and much to follow: sample paths that spell
// many names, many samples, many errors, regions layered on every key.

// The text repeated `times` times.
inline std::string repeated (const std::string& text, int times)
{
    std::string out;
    out.reserve (text.size() * (size_t) std::max (times, 0));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// One region whose sample path goes `pairs` times into a folder and out again ("a/../")
// before naming "a.wav": 5 x pairs bytes in one path.
inline std::string pathOfDotDots (int pairs)
{
    return "<region> sample=" + repeated ("a/../", pairs) + "a.wav\n";
}

// `regions` regions, each naming a sample of its own in a folder of its own under `depth`
// folders "a/" that do not exist: 2 x depth bytes a path, and every folder looked for anew.
inline std::string deepMissingPaths (int regions, int depth)
{
    const std::string folders = repeated ("a/", depth);
    std::string text;
    for (int r = 0; r < regions; ++r)
        text += "<region> key=" + std::to_string (r % 128) + " sample=" + folders + std::to_string (r) + "/"
                + std::to_string (r) + ".wav\n";
    return text;
}

// A default path of `depth` folders "d/", then `regions` regions each naming a sample of its
// own under it: each sample's path is 2 x depth bytes longer than the text that names it.
inline std::string samplesUnderALongDefaultPath (int depth, int regions)
{
    std::string text = "<control> default_path=" + repeated ("d/", depth) + "\n";
    for (int r = 0; r < regions; ++r)
        text += "<region> sample=" + std::to_string (r) + "\n";
    return text;
}

// `regions` regions that each name a sample of its own, none of which exists.
inline std::string manyMissingSamples (int regions)
{
    std::string text;
    for (int r = 0; r < regions; ++r)
        text += "<region> sample=" + std::to_string (r) + ".wav\n";
    return text;
}

// `lines` lines of one word that is no opcode: an error each.
inline std::string linesOfErrors (int lines)
{
    return repeated ("a\n", lines);
}

// `count` lines of an opcode of its own name ("o0=1", "o1=1", ...) that no instrument has:
// a warning each.
inline std::string distinctOpcodes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "o" + std::to_string (i) + "=1\n";
    return text;
}

// `regions` regions that each cover every key and velocity and name the sample `name`: one
// note finds them all.
inline std::string layeredRegions (int regions, const std::string& name = "a.wav")
{
    return repeated ("<region> sample=" + name + "\n", regions);
}
} // namespace hostilebanks
