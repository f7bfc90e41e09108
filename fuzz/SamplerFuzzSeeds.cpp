// sampler_fuzz_seeds: writes the seed corpus of sfz_fuzzer and sf2_fuzzer, made like the
// tests' instruments: SFZ texts (some with their sample files and links, framed as
// SamplerFuzzInput.h reads them) and byte-built SF2 banks.
//
//   sampler_fuzz_seeds <sfz folder> <sf2 folder>

#include "SamplerFuzzInput.h"
#include "support/SoundBytes.h"

#include <fstream>
#include <iostream>

namespace
{
using namespace samplertest;

void write (const std::string& path, const void* data, size_t size)
{
    std::ofstream (path, std::ios::binary).write (static_cast<const char*> (data), (std::streamsize) size);
}

Bank smallBank()
{
    Bank bank;
    for (int i = 0; i < 200; ++i)
        bank.data.push_back ((int16_t) std::lround (12000.0 * std::sin (2.0 * M_PI * i / 50.0)));
    bank.data.insert (bank.data.end(), 46, 0);
    bank.samples.push_back ({ "a", 0, 100, 10, 60, 44100, 60, 0 });
    bank.samples.push_back ({ "b", 100, 200, 110, 160, 22050, 72, -5 });
    bank.instruments.push_back ({ "global", { Zone { { { 17, 100 }, { 34, 0xf000 } } },
                                              Zone { { { 43, 0x3c00 }, { 54, 1 }, { 53, 0 } }, 1 },
                                              Zone { { { 43, 0x7f3d }, { 54, 3 }, { 57, 1 }, { 53, 1 } } } } });
    bank.instruments.push_back ({ "loud", { Zone { { { 48, 0xfd44 }, { 37, 60 }, { 8, 5000 }, { 53, 0 } } } } });
    bank.presets.push_back ({ "second", 1, 0, { Zone { { { 41, 1 } } } } });
    bank.presets.push_back ({ "first", 0, 0, { Zone { { { 43, 0x7f30 } } }, Zone { { { 51, 2 }, { 41, 0 } }, 1 } } });
    bank.presets.push_back ({ "drums", 0, 128, { Zone { { { 41, 0 } } } } });
    return bank;
}

std::string text (const std::vector<uint8_t>& bytes) { return std::string (bytes.begin(), bytes.end()); }

// An SFZ input: the text, then each file (name, bytes) after the marker.
std::string sfzWithFiles (const std::string& sfz, const std::vector<std::pair<std::string, std::string>>& files)
{
    std::string input = sfz;
    for (const auto& [name, bytes] : files)
        input.append (sampler_fuzz::fileMarker).append (name).append ("\n").append (bytes);
    return input;
}

// Instruments with their sample files: every format the sampler reads (and one it does not),
// links to files and to a folder, a link loop, a path leading outside, damaged files, and
// parts named into the instrument's own file name.
std::vector<std::pair<std::string, std::string>> instrumentsWithFiles()
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const auto wav16 = text (soundbytes::encodeTone (wav, 16, 1, 400, 22050.0));
    const auto wav24 = text (soundbytes::encodeTone (wav, 24, 2, 300, 44100.0));
    const auto aiff16 = text (soundbytes::encodeTone (aiff, 16, 1, 300, 22050.0));
    const auto flac16 = text (soundbytes::encodeTone (flac, 16, 2, 500, 22050.0));
    // The first page of an Ogg Vorbis stream, by hand (the framework's writer draws the
    // stream's serial number at random): a format the sampler does not read.
    const std::string oggPage ("OggS\0\2\0\0\0\0\0\0\0\0VELT\0\0\0\0\0\0\0\0\1\x1e"
                               "\1vorbis\0\0\0\0\1\x22\x56\0\0\0\0\0\0\x80\xbb\0\0\0\0\0\0\xb8\1", 58);
    return {
        { "formats.sfz",
          sfzWithFiles ("<control> default_path=samples/\n<group> loop_mode=loop_continuous\n"
                        "<region> sample=tone.wav key=60\n<region> sample=deep\\stereo.wav key=61\n"
                        "<region> sample=tone.aif key=62\n<region> sample=tone.flac key=108\n"
                        "<region> sample=tone.ogg key=21\n",
                        { { "samples/tone.wav", wav16 }, { "samples/deep/stereo.wav", wav24 },
                          { "samples/tone.aif", aiff16 }, { "samples/tone.flac", flac16 }, { "samples/tone.ogg", oggPage } }) },
        { "links.sfz",
          sfzWithFiles ("<region> sample=real/tone.wav key=60\n<region> sample=link.wav key=61\n"
                        "<region> sample=folder/tone.wav key=62\n<region> sample=loop-a.wav key=0\n"
                        "<region> sample=../outside.wav key=127\n<region> sample=missing.wav key=21\n",
                        { { "real/tone.wav", wav16 }, { "link.wav -> real/tone.wav", "" }, { "folder -> real", "" },
                          { "loop-a.wav -> loop-b.wav", "" }, { "loop-b.wav -> loop-a.wav", "" } }) },
        { "damaged-samples.sfz",
          sfzWithFiles ("<region> sample=good.wav key=60\n<region> sample=loops.wav key=61\n"
                        "<region> sample=claims-4gb.wav key=62\n<region> sample=cut.flac key=108\n"
                        "<region> sample=empty.wav key=0\n",
                        { { "good.wav", wav16 }, { "loops.wav", text (soundbytes::handMadeWav ("smpl", 0xFFFFFFF0u, 60)) },
                          { "claims-4gb.wav", text (soundbytes::handMadeWav ("data", 0xFFFFFFF0u, 16)) },
                          { "cut.flac", flac16.substr (0, flac16.size() / 2) }, { "empty.wav", "" } }) },
        // Parts that would make the instrument's own file name a folder or a link: skipped.
        { "instrument-name-taken.sfz",
          sfzWithFiles ("<region> sample=tone.wav key=60\n<region> sample=instrument.sfz/x.wav key=61\n",
                        { { "tone.wav", wav16 }, { "instrument.sfz/x.wav", wav16 }, { "instrument.sfz -> tone.wav", "" } }) },
    };
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: sampler_fuzz_seeds <sfz folder> <sf2 folder>\n";
        return 2;
    }
    const std::string sfz = argv[1], sf2 = argv[2];
    const char* texts[] {
        "<control> default_path=samples\\\n<group> lokey=c4 hikey=g#5 volume=-3 loop_mode=loop_continuous loop_start=10 loop_end=200\n"
        "<region> sample=a.wav pitch_keycenter=60 tune=50\n<region> sample=my piano\\b.wav lokey=70 trigger=release\n",
        "<region> sample=a.wav key=60 group=1 off_by=2 ampeg_attack=0.01 ampeg_decay=0.1 ampeg_sustain=40 ampeg_release=0.2\r\n"
        "<region> sample=a.wav key=61 trigger=first loop_mode=one_shot offset=5 end=100 // comment\r"
        "<region> sample=a.wav key=62 trigger=legato amp_veltrack=50 pan=-30 ampeg_vel2attack=0.1 bend_up=1200\n",
        "<group> lochan=1 loop_mode=loop_sustain\n<region> sample=a.wav end=-1\n<reg> lokey 5\n<region> sample=a=b\n<regi",
    };
    int n = 0;
    for (const char* t : texts)
        write (sfz + "/seed-" + std::to_string (++n) + ".sfz", t, std::strlen (t));
    for (const auto& [name, input] : instrumentsWithFiles())
    {
        write (sfz + "/" + name, input.data(), input.size());
        ++n;
    }

    const auto bank = smallBank().bytes();
    write (sf2 + "/small.sf2", bank.data(), bank.size());
    auto damagedBank = smallBank();
    damagedBank.presets[0].zones[0].gens[0].amount = 7;                  // no such instrument
    damagedBank.instruments[1].zones[0].gens.back().amount = 40;         // no such sample
    const auto damaged = damagedBank.bytes();
    write (sf2 + "/bad-indices.sf2", damaged.data(), damaged.size());
    // The last sample header and the terminal one cut off.
    std::vector<uint8_t> cut (bank.begin(), bank.begin() + (std::ptrdiff_t) (bank.size() - 10));
    write (sf2 + "/cut.sf2", cut.data(), cut.size());
    std::cout << "wrote " << n << " SFZ and 3 SF2 seeds\n";
    return 0;
}
