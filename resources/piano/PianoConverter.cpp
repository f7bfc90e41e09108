// Build-time tool: turns one preset of an SF2 bank into an SFZ instrument with one WAV file
// per stretch of sample data, which the sampler plays as it plays the preset itself.
//
//   piano-converter <bank.sf2> <bank>:<preset> <output.sfz> <sample folder>
//
// The sample folder is made beside the SFZ file (emptied first) and holds 16-bit mono WAV
// files named s001.wav, s002.wav, ... in the order of their data in the bank. The output
// depends only on the bank: it is written byte for byte the same every time.
//
// Every region plays headroomDb quieter than in the bank. The bank's samples are normalised
// (one note at full velocity peaks near 0.89 of full scale), so without it a four-part chord
// sums far past full scale; 12 dB keeps any four notes at full velocity below it while a
// single note still peaks around a fifth of full scale.

#include "playback/sampler/SF2Sound.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

void put16 (std::vector<uint8_t>& b, uint32_t v) { b.push_back ((uint8_t) v); b.push_back ((uint8_t) (v >> 8)); }
void put32 (std::vector<uint8_t>& b, uint32_t v) { put16 (b, v & 0xffff); put16 (b, v >> 16); }

bool writeWav (const juce::File& file, const std::vector<uint8_t>& frames16, uint32_t rate)
{
    std::vector<uint8_t> b;
    b.insert (b.end(), { 'R', 'I', 'F', 'F' });
    put32 (b, (uint32_t) (36 + frames16.size()));
    b.insert (b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32 (b, 16);
    put16 (b, 1);          // PCM
    put16 (b, 1);          // mono
    put32 (b, rate);
    put32 (b, rate * 2);
    put16 (b, 2);
    put16 (b, 16);
    b.insert (b.end(), { 'd', 'a', 't', 'a' });
    put32 (b, (uint32_t) frames16.size());
    b.insert (b.end(), frames16.begin(), frames16.end());
    return file.replaceWithData (b.data(), b.size());
}

juce::String number (double v)
{
    char text[64];
    std::snprintf (text, sizeof text, "%.9g", v);
    return text;
}

constexpr double headroomDb = 12.0;

int fail (const juce::String& message)
{
    std::fprintf (stderr, "piano-converter: %s\n", message.toRawUTF8());
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--help")
    {
        std::printf ("usage: piano-converter BANK.sf2 BANK:PRESET OUTPUT.sfz SAMPLE-FOLDER\n");
        return 0;
    }
    if (argc != 5)
        return fail ("usage: piano-converter BANK.sf2 BANK:PRESET OUTPUT.sfz SAMPLE-FOLDER");

    const juce::File bankFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::String which (argv[2]);
    const int bankNumber = which.upToFirstOccurrenceOf (":", false, false).getIntValue();
    const int presetNumber = which.fromFirstOccurrenceOf (":", false, false).getIntValue();
    const juce::File sfzFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    const juce::String folderName (argv[4]);

    sampler::SF2Sound::Ptr bank = new sampler::SF2Sound (bankFile);
    bank->buildRegions();
    for (const auto& e : bank->getErrors())
        return fail (bankFile.getFullPathName() + ": " + e);
    int index = -1;
    for (int i = 0; i < bank->subsoundCount(); ++i)
        if (bank->getPreset (i)->bank == bankNumber && bank->getPreset (i)->preset == presetNumber)
            index = i;
    if (index < 0)
        return fail (bankFile.getFullPathName() + ": no preset " + which);
    bank->selectSubsound (index);

    sampler::SF2Reader reader (*bank, bankFile);
    int64_t dataStart = 0, dataFrames = 0;
    if (! reader.findSampleData (dataStart, dataFrames))
        return fail (bankFile.getFullPathName() + ": no sample data");
    juce::FileInputStream in (bankFile);
    if (! in.openedOk())
        return fail (bankFile.getFullPathName() + ": cannot be read");

    const auto folder = sfzFile.getSiblingFile (folderName);
    folder.deleteRecursively();
    if (! folder.createDirectory())
        return fail (folder.getFullPathName() + ": cannot be made");

    // One WAV per stretch of frames (first frame, frame after the last, rate), numbered in
    // the order of the stretches.
    struct Stretch { int64_t from, to; uint32_t rate; };
    std::map<std::tuple<int64_t, int64_t, uint32_t>, int> files;
    for (int i = 0; i < bank->getNumRegions(); ++i)
    {
        const auto& r = *bank->getRegion (i);
        const int64_t to = r.end + 1;
        if (r.offset < 0 || to <= r.offset || to > dataFrames || r.sample == nullptr)
            return fail (bankFile.getFullPathName() + ": region " + juce::String (i) + " lies outside the sample data");
        files[{ r.offset, to, (uint32_t) r.sample->getSampleRate() }] = 0;
    }
    int count = 0;
    for (auto& [stretch, n] : files)
    {
        n = ++count;
        const auto [from, to, rate] = stretch;
        std::vector<uint8_t> frames ((size_t) (to - from) * 2);
        if (! in.setPosition (dataStart + from * 2) || in.read (frames.data(), (int) frames.size()) != (int) frames.size())
            return fail (bankFile.getFullPathName() + ": sample data cut short");
        if (! writeWav (folder.getChildFile (juce::String::formatted ("s%03d.wav", n)), frames, rate))
            return fail (folder.getFullPathName() + ": cannot be written");
    }

    juce::String sfz;
    sfz << "// " << bank->subsoundLabel (index) << ": " << bank->getNumRegions() << " regions, made by piano-converter.\n";
    static const char* loopModes[] { "", "no_loop", "one_shot", "loop_continuous", "loop_sustain" };
    for (int i = 0; i < bank->getNumRegions(); ++i)
    {
        const auto& r = *bank->getRegion (i);
        if (r.loop_mode == sampler::Region::loop_sustain || r.loop_mode == sampler::Region::sample_loop
            || r.trigger != sampler::Region::attack || r.negative_end)
            return fail (bankFile.getFullPathName() + ": region " + juce::String (i) + " has settings SFZ cannot hold");
        const int n = files[{ r.offset, r.end + 1, (uint32_t) r.sample->getSampleRate() }];
        sfz << "<region> sample=" << folderName << "/" << juce::String::formatted ("s%03d.wav", n) << "\n"
            << "lokey=" << r.lokey << " hikey=" << r.hikey << " lovel=" << r.lovel << " hivel=" << r.hivel
            << " pitch_keycenter=" << r.pitch_keycenter << " pitch_keytrack=" << r.pitch_keytrack
            << " transpose=" << r.transpose << " tune=" << r.tune << "\n"
            << "end=" << (r.end - r.offset) << " loop_mode=" << loopModes[r.loop_mode]
            << " loop_start=" << (r.loop_start - r.offset) << " loop_end=" << (r.loop_end - r.offset)
            << " group=" << r.group << " off_by=" << (juce::int64) r.off_by << "\n"
            << "volume=" << number (r.volume - headroomDb) << " pan=" << number (r.pan) << " amp_veltrack=" << number (r.amp_veltrack) << "\n"
            << "ampeg_delay=" << number (r.ampeg.delay) << " ampeg_start=" << number (r.ampeg.start)
            << " ampeg_attack=" << number (r.ampeg.attack) << " ampeg_hold=" << number (r.ampeg.hold)
            << " ampeg_decay=" << number (r.ampeg.decay) << " ampeg_sustain=" << number (r.ampeg.sustain)
            << " ampeg_release=" << number (r.ampeg.release) << "\n";
    }
    if (! sfzFile.replaceWithText (sfz, false, false, "\n"))
        return fail (sfzFile.getFullPathName() + ": cannot be written");
    std::printf ("piano-converter: %s, %d regions, %d samples\n", bank->subsoundLabel (index).toRawUTF8(),
                 bank->getNumRegions(), count);
    return 0;
}
