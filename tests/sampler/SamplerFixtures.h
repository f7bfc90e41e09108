/*
 * Turns plain structs into the bytes of an SF2 file, and SFZ text plus generated sines into a
 * playable sound, so that no test instrument has to exist on disk. Bank::bytes lays out the tables
 * through the put functions, and readBank feeds the result to SF2Sound in two steps, regions first
 * and sample data second. Between those calls a test can damage the bytes with findId and set32. A
 * finished sound goes into a Rig, and rms and frequency measure what it renders.
 */
#pragma once

// Instruments made in memory for the sampler's tests, benchmarks and fuzz seeds: SF2 banks
// built byte by byte, sine samples, and a synthesiser that renders into a buffer.

#include "playback/sampler/SF2Sound.h"
#include "playback/sampler/Synth.h"
#include "playback/sampler/Voice.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace samplertest
{

// One four-byte generator record. Signed amounts are cast to uint16_t, so -1 is 0xffff. A range
// packs its low end in the low byte: 0x3c30 is keys 48 to 60.
struct Gen
{
    uint16_t oper;
    uint16_t amount;
};

struct Zone
{
    std::vector<Gen> gens;
    // Just a count: bytes() writes this many ten-byte records of zeros.
    int modulators = 0;
};

struct PresetDef
{
    std::string name;
    uint16_t number = 0;
    uint16_t bank = 0;
    std::vector<Zone> zones;
};

struct InstrumentDef
{
    std::string name;
    std::vector<Zone> zones;
};

// Positions are frame indexes into the bank's whole data, not relative to start, and end is one
// past the last frame. The correction is in cents.
struct SampleDef
{
    std::string name;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 44100;
    uint8_t rootKey = 60;
    int8_t correction = 0;
};

// Little-endian, as RIFF requires. Bits above the low sixteen are dropped, which callers rely on
// when they pass a wider value.
inline void put16 (std::vector<uint8_t>& b, uint32_t v) { b.push_back ((uint8_t) v); b.push_back ((uint8_t) (v >> 8)); }
inline void put32 (std::vector<uint8_t>& b, uint32_t v) { put16 (b, v & 0xffff); put16 (b, v >> 16); }
// Copies exactly four characters and no terminator, so id must have at least four.
inline void putId (std::vector<uint8_t>& b, const char* id) { b.insert (b.end(), id, id + 4); }
inline void putName (std::vector<uint8_t>& b, const std::string& name)
{
    // A short name is padded with zeros. One of 20 characters or more fills the field and leaves
    // no terminating zero.
    for (size_t i = 0; i < 20; ++i)
        b.push_back (i < name.size() ? (uint8_t) name[i] : 0);
}
inline void putChunk (std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& data)
{
    putId (b, id);
    // The size leaves out the pad byte: three bytes of data are written with size 3 but take up
    // four, so that the next chunk starts at an even offset.
    put32 (b, (uint32_t) data.size());
    b.insert (b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        b.push_back (0);
}
inline void putList (std::vector<uint8_t>& b, const char* type, const std::vector<uint8_t>& content)
{
    putId (b, "LIST");
    // A list's size includes its four-byte type. No padding is needed here, as the content is made
    // of chunks that putChunk has already padded to even lengths.
    put32 (b, (uint32_t) content.size() + 4);
    putId (b, type);
    b.insert (b.end(), content.begin(), content.end());
}

// An SF2 bank: presets, instruments, sample headers and 16-bit sample data, written with
// every table's terminal record.
struct Bank
{
    std::vector<PresetDef> presets;
    std::vector<InstrumentDef> instruments;
    std::vector<SampleDef> samples;
    std::vector<int16_t> data;

    // Each record stores the index of its first entry in the next table, and a reader takes the
    // following record's index as the end. So an index is written before the entries it points at
    // are appended, and a terminal record closes the last range of each table.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
        auto zones = [] (const std::vector<Zone>& list, std::vector<uint8_t>& bag, std::vector<uint8_t>& mod,
                         std::vector<uint8_t>& gen)
        {
            for (const auto& z : list)
            {
                // Bytes written so far divided by the record size give the index of the next
                // record: 12 bytes of generators mean this zone starts at generator 3.
                put16 (bag, (uint32_t) gen.size() / 4);
                put16 (bag, (uint32_t) mod.size() / 10);
                for (const auto& g : z.gens)
                {
                    put16 (gen, g.oper);
                    put16 (gen, g.amount);
                }
                for (int m = 0; m < z.modulators; ++m)
                    mod.insert (mod.end(), 10, 0);
            }
        };
        for (const auto& p : presets)
        {
            putName (phdr, p.name);
            put16 (phdr, p.number);
            put16 (phdr, p.bank);
            // Must come before zones() extends pbag, or the preset would point past its own zones.
            put16 (phdr, (uint32_t) pbag.size() / 4);
            // Three unused 32-bit fields, which bring the record to 38 bytes.
            phdr.insert (phdr.end(), 12, 0);
            zones (p.zones, pbag, pmod, pgen);
        }
        putName (phdr, "EOP");
        put16 (phdr, 0);
        put16 (phdr, 0);
        // The index of the terminal bag, which ends the last preset's zones.
        put16 (phdr, (uint32_t) pbag.size() / 4);
        phdr.insert (phdr.end(), 12, 0);
        // Written after the presets' generators and modulators, so this bag ends the last zone's
        // ranges.
        put16 (pbag, (uint32_t) pgen.size() / 4);
        put16 (pbag, (uint32_t) pmod.size() / 10);
        pmod.insert (pmod.end(), 10, 0);
        put32 (pgen, 0);

        for (const auto& i : instruments)
        {
            putName (inst, i.name);
            put16 (inst, (uint32_t) ibag.size() / 4);
            zones (i.zones, ibag, imod, igen);
        }
        putName (inst, "EOI");
        put16 (inst, (uint32_t) ibag.size() / 4);
        put16 (ibag, (uint32_t) igen.size() / 4);
        put16 (ibag, (uint32_t) imod.size() / 10);
        imod.insert (imod.end(), 10, 0);
        put32 (igen, 0);

        // Writes one 46-byte record. The last two fields are the sample link, unused here, and the
        // type, where 1 means mono.
        auto header = [&] (const SampleDef& s)
        {
            putName (shdr, s.name);
            put32 (shdr, s.start);
            put32 (shdr, s.end);
            put32 (shdr, s.loopStart);
            put32 (shdr, s.loopEnd);
            put32 (shdr, s.rate);
            shdr.push_back (s.rootKey);
            shdr.push_back ((uint8_t) s.correction);
            put16 (shdr, 0);
            put16 (shdr, 1);
        };
        for (const auto& s : samples)
            header (s);
        // The rate and root key are given as zeros because the struct's defaults are not zero.
        header (SampleDef { "EOS", 0, 0, 0, 0, 0, 0, 0 });

        std::vector<uint8_t> smpl;
        for (auto v : data)
            put16 (smpl, (uint16_t) v);

        std::vector<uint8_t> info, sdta, pdta, body, file;
        putChunk (info, "ifil", { 2, 0, 1, 0 });
        putChunk (sdta, "smpl", smpl);
        putChunk (pdta, "phdr", phdr);
        putChunk (pdta, "pbag", pbag);
        putChunk (pdta, "pmod", pmod);
        putChunk (pdta, "pgen", pgen);
        putChunk (pdta, "inst", inst);
        putChunk (pdta, "ibag", ibag);
        putChunk (pdta, "imod", imod);
        putChunk (pdta, "igen", igen);
        putChunk (pdta, "shdr", shdr);
        putList (body, "INFO", info);
        putList (body, "sdta", sdta);
        putList (body, "pdta", pdta);
        putId (file, "RIFF");
        // Counts the form type and the body, but not the eight bytes of the RIFF id and this size.
        put32 (file, (uint32_t) body.size() + 4);
        putId (file, "sfbk");
        file.insert (file.end(), body.begin(), body.end());
        return file;
    }
};

// The position of a chunk's id in a bank's bytes (the first one), or npos.
inline size_t findId (const std::vector<uint8_t>& bytes, const char* id)
{
    // Compares at each byte offset instead of walking the chunks, so the same four characters in
    // an earlier name or in sample data would match first. The sum i + 4 keeps inputs under four
    // bytes from wrapping round.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp (&bytes[i], id, 4) == 0)
            return i;
    return std::string::npos;
}

// Overwrites four bytes, low byte first. The caller must make sure that at + 4 lies within bytes.
inline void set32 (std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}

// A small bank: one preset "Sine" of one instrument whose one zone plays a 441 Hz sine of
// one second at 44100 Hz, looped over whole periods.
inline Bank sineBank()
{
    Bank bank;
    const uint32_t frames = 44100;
    // One period is 100 frames. The peak of 16000 stays well inside 16 bits.
    for (uint32_t i = 0; i < frames; ++i)
        bank.data.push_back ((int16_t) std::lround (16000.0 * std::sin (2.0 * M_PI * 441.0 * i / 44100.0)));
    // The SF2 format asks for at least 46 zero frames after each sample. They make the data 44,146
    // frames long, a number the tests rely on.
    bank.data.insert (bank.data.end(), 46, 0);
    // The loop from 100 to 44100 holds 440 whole periods, so it joins without a step.
    bank.samples.push_back ({ "sine", 0, frames, 100, 44100, 44100, 60, 0 });
    // Generator 54 with amount 1 loops continuously, and 53 names the sample by index. The format
    // wants 53 last in its zone, and tests that change the sample use gens.back().
    bank.instruments.push_back ({ "Sine", { Zone { { { 54, 1 }, { 53, 0 } } } } });
    bank.presets.push_back ({ "Sine", 0, 0, { Zone { { { 41, 0 } } } } });
    return bank;
}

inline std::unique_ptr<juce::InputStream> streamOf (const std::vector<uint8_t>& bytes)
{
    // The stream keeps its own copy, so it may outlive the vector.
    return std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true);
}

inline sampler::SF2Sound::Ptr readBank (const std::vector<uint8_t>& bytes, bool withData = true)
{
    // The path does not exist, so what the sound holds can only have come from the streams.
    sampler::SF2Sound::Ptr sound = new sampler::SF2Sound (juce::File ("/nonexistent/bank.sf2"));
    // Regions come before sample data, and each step gets a new stream that starts at the first
    // byte.
    sound->buildRegionsFrom (streamOf (bytes));
    if (withData)
        sound->loadSampleDataFrom (streamOf (bytes), nullptr);
    return sound;
}

// A mono sine of the given frequency and amplitude.
inline std::unique_ptr<juce::AudioBuffer<float>> sineFrames (double hz, double rate, int frames, float amplitude = 1.0f)
{
    // Four zero frames follow the sine, so the buffer is longer than the sound and callers pass
    // the frame count separately.
    auto b = std::make_unique<juce::AudioBuffer<float>> (1, frames + 4);
    b->clear();
    for (int i = 0; i < frames; ++i)
        b->setSample (0, i, amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate));
    return b;
}

// An SFZ instrument read from text, every sample of which is a sine held in memory.
inline sampler::Sound::Ptr sineInstrument (const std::string& sfz, double hz = 441.0, double rate = 44100.0,
                                           int frames = 44100, int64_t loopStart = 0, int64_t loopEnd = 0)
{
    sampler::Sound::Ptr sound = new sampler::Sound (juce::File ("/nonexistent/sine.sfz"));
    sound->readSfz (sfz.data(), sfz.size());
    // readSfz has listed the samples that the text names. Each gets its own sine here, in place of
    // a file being opened.
    for (auto& [path, sample] : sound->getSamples())
        sample->setData (sineFrames (hz, rate, frames), rate, frames, loopStart, loopEnd);
    return sound;
}

// A synthesiser of a few voices at 44100 Hz that renders into stereo buffers.
struct Rig
{
    sampler::Synth synth;

    explicit Rig (sampler::Sound::Ptr sound, int voices = 8, double rate = 44100.0)
    {
        for (int i = 0; i < voices; ++i)
            synth.addVoice (new sampler::Voice());
        synth.setCurrentPlaybackSampleRate (rate);
        synth.replaceSound (sound);
    }
    // Takes the sound out of the synth before the synth is destroyed.
    ~Rig() { synth.replaceSound (nullptr); }

    juce::AudioBuffer<float> render (int frames, int channels = 2)
    {
        juce::AudioBuffer<float> out (channels, frames);
        // A new AudioBuffer holds undefined values and the synth adds to what is there, so it has
        // to be cleared first.
        out.clear();
        juce::MidiBuffer none;
        synth.renderNextBlock (out, none, 0, frames);
        return out;
    }

    int activeVoices() const
    {
        int n = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            n += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return n;
    }

    sampler::Voice* voice (int i) const { return dynamic_cast<sampler::Voice*> (synth.getVoice (i)); }
};

// Needs a count above zero and a stretch that lies inside the buffer, as neither is checked.
inline double rms (const juce::AudioBuffer<float>& b, int channel, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / count);
}

// The frequency from the upward zero crossings over a stretch of a channel.
inline double frequency (const juce::AudioBuffer<float>& b, int channel, int from, int count, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < from + count; ++i)
        if (b.getSample (channel, i - 1) < 0.0f && b.getSample (channel, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    // One crossing marks no complete period, so silence or a very short stretch gives 0.
    if (crossings < 2)
        return 0.0;
    // Crossings enclose one period fewer than their number: 11 of them spread over 1000 frames at
    // 44100 Hz give 10 * 44100 / 1000 = 441 Hz.
    return (crossings - 1) * rate / (last - first);
}

#ifdef VELTRANA_SAMPLER_RENDER
// Runs sampler-render in folder with the arguments (one text, as a shell takes them), as a
// person runs it there; its error output, and its exit code in exitCode.
inline juce::String runSamplerRender (const juce::File& folder, const juce::String& arguments, juce::uint32& exitCode)
{
    juce::ChildProcess tool;
    // The tool names files relative to its working folder; a shell sets it.
    juce::StringArray command { "/bin/sh", "-c" };
    // With exec the tool takes the shell's place, so the exit code and the wait below apply to the
    // tool itself.
    command.add ("cd " + folder.getFullPathName().quoted ('\'') + " && exec "
                 + juce::String (VELTRANA_SAMPLER_RENDER).quoted ('\'') + " " + arguments);
    // Stays 255 if the tool does not start or has not finished within the minute.
    exitCode = 255;
    if (! tool.start (command, juce::ChildProcess::wantStdErr))
        return "(sampler-render did not start)";
    const auto errors = tool.readAllProcessOutput();
    if (tool.waitForProcessToFinish (60000))
        exitCode = tool.getExitCode();
    return errors;
}
#endif

} // namespace samplertest
