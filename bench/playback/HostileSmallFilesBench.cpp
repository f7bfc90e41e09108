// Sounds under 1 MB whose header claims more than a media link plays or an instrument needs,
// dropped on a document or named as an instrument's sample: each must be refused within 1 s
// and 200 MB (support/HostileFileBench.h).

#include "playback/DroppedFiles.h"
#include "playback/sampler/Sound.h"
#include "playback/sampler/SF2Sound.h"
#include "playback/sampler/SamplerAudioProcessor.h"
#include "tools/offline-playback/OfflinePlayback.h"
#include "support/HostileBanks.h"
#include "support/HostileFileBench.h"
#include "support/HostileSmallFiles.h"
#include "support/growth/InstrumentRows.h"

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using hostilefiles::Bytes;
using hostilefiles::flacClaiming;

void drop (const Bytes& bytes) { benchmark::DoNotOptimize (DroppedFiles::encodeDroppedSound (bytes.data(), bytes.size())); }

using growthrows::loadInstrumentAndRemove;

// An instrument of one region whose sample is the file.
void loadAsSample (const Bytes& bytes)
{
    const auto folder = juce::File::createTempFile ("hostile-sample");
    folder.createDirectory();
    folder.getChildFile ("sample.flac").replaceWithData (bytes.data(), bytes.size());
    const auto sfz = folder.getChildFile ("one.sfz");
    sfz.replaceWithText ("<region> sample=sample.flac\n");
    loadInstrumentAndRemove (sfz);
}

// An instrument of eight samples, each claiming the most frames one sample may hold, in
// stereo: the bytes are the eight files one after another.
constexpr int instrumentSamples = 8;

Bytes eightLongestStereoSamples()
{
    const auto instrument = hostilefiles::instrumentOfSamples (instrumentSamples, flacClaiming (44100, 2, 1ull << 24, 4096));
    Bytes bytes;
    for (int i = 0; i < instrument.count; ++i)
        hostilefiles::append (bytes, instrument.sample);
    return bytes;
}

void loadAsInstrument (const Bytes& bytes)
{
    const auto folder = juce::File::createTempFile ("hostile-instrument");
    folder.createDirectory();
    const size_t each = bytes.size() / instrumentSamples;
    const auto instrument = hostilefiles::instrumentOfSamples (instrumentSamples, {});
    for (int i = 0; i < instrumentSamples; ++i)
        folder.getChildFile ("s" + juce::String (i + 1) + ".flac").replaceWithData (bytes.data() + (size_t) i * each, each);
    const auto sfz = folder.getChildFile ("instrument.sfz");
    sfz.replaceWithText (instrument.sfz);
    loadInstrumentAndRemove (sfz);
}

// A bank read as the sampler loads it (support/growth/InstrumentRows.h).
void loadAsBank (const Bytes& bytes) { benchmark::DoNotOptimize (growthrows::loadBank (bytes)); }

const bool registered = hostilebench::registerCases ({
    // A preset naming its instrument n times over an instrument naming its sample n times:
    // n x n regions, refused by the bank's allowance.
    { "sf2_1100x1100_regions_9KB", [] { return hostilebanks::squareBank (1100); }, loadAsBank },
    { "sf2_4100x4100_regions_33KB", [] { return hostilebanks::squareBank (4100); }, loadAsBank },
    { "sf2_65535x65535_regions_525KB", [] { return hostilebanks::squareBank (65535); }, loadAsBank },
    { "sf2_4000x4000_zones_64KB", [] { return hostilebanks::squareBank (4000, true); }, loadAsBank },
    // An instrument of 65,535 generators and no sample named 65,535 times: read once, loaded.
    { "sf2_65535x65535_generators_read", [] { return hostilebanks::squareBankOfNoSamples (65535); }, loadAsBank },
    // 300 x 300 regions: within the allowance, loaded whole.
    { "sf2_300x300_regions_read", [] { return hostilebanks::squareBank (300); }, loadAsBank },
    { "dropped_flac_5h_in_800KB", [] { return flacClaiming (44100, 1, 44100ull * 3600 * 5, 66000); }, drop },
    { "dropped_flac_60min_stereo_in_160KB", [] { return flacClaiming (44100, 2, 44100ull * 3600, 11000); }, drop },
    { "dropped_flac_655350Hz_600s", [] { return flacClaiming (655350, 1, 655350ull * 600, 72000); }, drop },
    { "dropped_flac_9min_at_44100Hz_read", [] { return flacClaiming (44100, 1, 5814ull * 4096, 5814); }, drop },
    { "sample_flac_655350Hz_600s", [] { return flacClaiming (655350, 1, 655350ull * 600, 72000); }, loadAsSample },
    { "sample_flac_6min_at_44100Hz_in_48KB", [] { return flacClaiming (44100, 1, 3876ull * 4096, 3876); }, loadAsSample },
    { "instrument_8_flac_stereo_2^24_frames", eightLongestStereoSamples, loadAsInstrument },
});

// An instrument folder holding links to itself ("s" and "t" to ".") whose SFZ text names its
// one sample, the case's bytes, under `regions` spellings: a.wav, s/a.wav, t/a.wav, s/s/a.wav ...
void writeSpelledInstrument (const juce::File& folder, const Bytes& sample, int regions)
{
    folder.createDirectory();
    folder.getChildFile ("a.wav").replaceWithData (sample.data(), sample.size());
    for (const char* self : { "s", "t" })
        juce::File::createSymbolicLink (folder.getChildFile (self), ".", false);
    const auto sfz = hostilebanks::spelledInstrument (regions);
    folder.getChildFile ("instrument.sfz").replaceWithData (sfz.data(), sfz.size());
}

void loadSpelled (const Bytes& sample, int regions)
{
    const auto folder = juce::File::createTempFile ("hostile-spellings");
    writeSpelledInstrument (folder, sample, regions);
    loadInstrumentAndRemove (folder.getChildFile ("instrument.sfz"));
}

// A 900 KB WAV of 460,000 frames.
Bytes wavOf900KB() { return hostilebanks::silentWav (460000); }

const bool spelledAndZonedRegistered = hostilebench::registerCases ({
    // An instrument whose zones alternate their generator range: each even zone makes a
    // region of every generator, charged as it is made, refused by the bank's allowance.
    { "sf2_alternating_zones_16384x16384_131KB", [] { return hostilebanks::alternatingZonesBank (16384, 16384); }, loadAsBank },
    // Instruments, or presets, that all cover the same zones over the same generators: each
    // zone's records charged as they are read.
    { "sf2_2000_instruments_sharing_8000x8000_zones", [] { return hostilebanks::sharedZonesBank (2000, 8000, 8000); }, loadAsBank },
    { "sf2_2000_presets_sharing_8000x8000_zones", [] { return hostilebanks::sharedZonesBank (2000, 8000, 8000, true); }, loadAsBank },
    { "sf2_64_instruments_sharing_65535x65535_zones", [] { return hostilebanks::sharedZonesBank (64, 65535, 65535); }, loadAsBank },
    // One sample of 900 KB named under 1,000 and 2,500 spellings: read once, loaded.
    { "sfz_1000_spellings_of_one_900KB_wav_read", wavOf900KB, [] (const Bytes& b) { loadSpelled (b, 1000); } },
    { "sfz_2500_spellings_of_one_900KB_wav_read", wavOf900KB, [] (const Bytes& b) { loadSpelled (b, 2500); } },
});

// An SFZ text beside a short sample "a.wav", in a folder of its own.
juce::File writeSfzBesideASample (const Bytes& sfz, const char* name)
{
    const auto folder = juce::File::createTempFile (name);
    folder.createDirectory();
    const auto wav = hostilebanks::silentWav (4410);
    folder.getChildFile ("a.wav").replaceWithData (wav.data(), wav.size());
    folder.getChildFile ("instrument.sfz").replaceWithData (sfz.data(), sfz.size());
    return folder;
}

void loadSfzText (const Bytes& sfz)
{
    loadInstrumentAndRemove (writeSfzBesideASample (sfz, "hostile-sfz").getChildFile ("instrument.sfz"));
}

Bytes bytesOf (const std::string& text) { return Bytes (text.begin(), text.end()); }

// The instrument played as a score is: 64 four-note chords of a beat each at 120 bpm, as MIDI
// through the playback thread's ticks and the sampler processor, in virtual time.
void playChordsOn (const Bytes& sfz)
{
    const auto folder = writeSfzBesideASample (sfz, "hostile-score");
    {
        juce::MidiMessageSequence sequence;
        for (int chord = 0; chord < 64; ++chord)
            for (int key : { 48, 55, 64, 72 })
            {
                sequence.addEvent (juce::MidiMessage::noteOn (1, key + chord % 12, (juce::uint8) 90), chord);
                sequence.addEvent (juce::MidiMessage::noteOff (1, key + chord % 12), chord + 0.9);
            }
        sequence.updateMatchedPairs();
        sampler::SamplerAudioProcessor processor;
        processor.changeInstrumentFileNow (folder.getChildFile ("instrument.sfz"));
        benchmark::DoNotOptimize (offline::play (sequence, 64.0, 120.0, processor, {}, 2.0).frames);
    }
    folder.deleteRecursively();
}

const bool pathsAndErrorsRegistered = hostilebench::registerCases ({
    // One sample path of a megabyte that goes into a folder and out again 199,990 times:
    // refused by its length.
    { "sfz_path_of_199990_dotdots_1MB", [] { return bytesOf (hostilebanks::pathOfDotDots (199990)); }, loadSfzText },
    // 250 samples each under 1,990 folders that do not exist: each folder found by halving.
    { "sfz_250_paths_of_1990_missing_folders", [] { return bytesOf (hostilebanks::deepMissingPaths (250, 1990)); }, loadSfzText },
    // 40,000 samples that do not exist, in one folder: one look each, errors counted.
    { "sfz_40000_missing_samples_read", [] { return bytesOf (hostilebanks::manyMissingSamples (40000)); }, loadSfzText },
    // 44,000 samples under a default path of 4,000 bytes: charged, refused.
    { "sfz_44000_samples_under_4000_byte_default_path", [] { return bytesOf (hostilebanks::samplesUnderALongDefaultPath (2000, 44000)); },
      loadSfzText },
    // 45,000 regions on every key played as a score of 64 chords: each note starts one
    // region a voice.
    { "score_of_64_chords_on_45000_layered_regions_played", [] { return bytesOf (hostilebanks::layeredRegions (45000)); },
      playChordsOn },
    // A megabyte of lines that are no opcode: a hundred errors listed, the rest counted.
    { "sfz_500000_error_lines", [] { return bytesOf (hostilebanks::linesOfErrors (500000)); }, loadSfzText },
});

} // namespace

#ifdef VELTRANA_SAMPLER_RENDER
//==============================================================================
// Instruments whose samples declare much and hold little, played by sampler-render as a
// person runs it: the tool reads the instrument and renders a note, or refuses it (exit 2).
// The bytes of a case are its sample files one after another; the case's instrument names
// them.
namespace
{
struct RenderedInstrument
{
    const char* name;
    std::function<hostilefiles::Instrument()> make;
    int exitCode; // what the tool must end with
};

void renderWithTool (const hostilefiles::Instrument& instrument, const Bytes& bytes, int exitCode)
{
    const auto folder = juce::File::createTempFile ("hostile-render");
    folder.createDirectory();
    const size_t each = bytes.size() / (size_t) instrument.count;
    for (int i = 0; i < instrument.count; ++i)
        folder.getChildFile ("s" + juce::String (i + 1) + ".flac").replaceWithData (bytes.data() + (size_t) i * each, each);
    folder.getChildFile ("instrument.sfz").replaceWithData (instrument.sfz.data(), instrument.sfz.size());
    // The folder goes with the tool's run.
    hostilebench::runToolIn (folder, VELTRANA_SAMPLER_RENDER, { "sampler-render", "instrument.sfz", "60/100/0.1", "out.wav" },
                             exitCode);
}

// A bank played by sampler-render: refused (exit 2) or rendered (exit 0).
void renderBankWithTool (const Bytes& bytes, int exitCode)
{
    const auto folder = juce::File::createTempFile ("hostile-bank");
    folder.createDirectory();
    folder.getChildFile ("bank.sf2").replaceWithData (bytes.data(), bytes.size());
    hostilebench::runToolIn (folder, VELTRANA_SAMPLER_RENDER, { "sampler-render", "bank.sf2", "60/100/0.1", "out.wav" }, exitCode);
}

const bool banksRendered = hostilebench::registerCases ({
    { "sampler_render_sf2_1100x1100_regions_9KB", [] { return hostilebanks::squareBank (1100); },
      [] (const Bytes& b) { renderBankWithTool (b, 2); } },
    { "sampler_render_sf2_4100x4100_regions_33KB", [] { return hostilebanks::squareBank (4100); },
      [] (const Bytes& b) { renderBankWithTool (b, 2); } },
    { "sampler_render_sf2_65535x65535_regions_525KB", [] { return hostilebanks::squareBank (65535); },
      [] (const Bytes& b) { renderBankWithTool (b, 2); } },
    { "sampler_render_sf2_300x300_regions_rendered", [] { return hostilebanks::squareBank (300); },
      [] (const Bytes& b) { renderBankWithTool (b, 0); } },
});

const bool spelledAndZonedRendered = hostilebench::registerCases ({
    { "sampler_render_sf2_alternating_zones_16384x16384_131KB", [] { return hostilebanks::alternatingZonesBank (16384, 16384); },
      [] (const Bytes& b) { renderBankWithTool (b, 2); } },
    { "sampler_render_sf2_2000_instruments_sharing_zones", [] { return hostilebanks::sharedZonesBank (2000, 8000, 8000); },
      [] (const Bytes& b) { renderBankWithTool (b, 2); } },
    { "sampler_render_sfz_2500_spellings_of_one_900KB_wav_rendered", wavOf900KB,
      [] (const Bytes& b)
      {
          const auto folder = juce::File::createTempFile ("hostile-render-spellings");
          writeSpelledInstrument (folder, b, 2500);
          hostilebench::runToolIn (folder, VELTRANA_SAMPLER_RENDER,
                                   { "sampler-render", "instrument.sfz", "60/100/0.1", "out.wav" }, 0);
      } },
});

// An SFZ text beside a short sample played by sampler-render: rendered (exit 0) or refused (2).
void renderSfzWithTool (const Bytes& sfz, const std::string& notes, int exitCode)
{
    const auto folder = writeSfzBesideASample (sfz, "hostile-render-sfz");
    hostilebench::runToolIn (folder, VELTRANA_SAMPLER_RENDER, { "sampler-render", "instrument.sfz", notes, "out.wav" }, exitCode);
}

// A hundred notes of 10 ms, one after another.
std::string hundredShortNotes()
{
    std::string notes;
    for (int i = 0; i < 100; ++i)
        notes += (i > 0 ? "," : "") + std::to_string (40 + i % 60) + "/100/0.01";
    return notes;
}

const bool pathsAndLayersRendered = hostilebench::registerCases ({
    { "sampler_render_sfz_path_of_199990_dotdots_1MB", [] { return bytesOf (hostilebanks::pathOfDotDots (199990)); },
      [] (const Bytes& b) { renderSfzWithTool (b, "60/100/0.1", 2); } },
    { "sampler_render_sfz_250_paths_of_1990_missing_folders", [] { return bytesOf (hostilebanks::deepMissingPaths (250, 1990)); },
      [] (const Bytes& b) { renderSfzWithTool (b, "60/100/0.1", 2); } },
    { "sampler_render_sfz_44000_samples_under_4000_byte_default_path",
      [] { return bytesOf (hostilebanks::samplesUnderALongDefaultPath (2000, 44000)); },
      [] (const Bytes& b) { renderSfzWithTool (b, "60/100/0.1", 2); } },
    { "sampler_render_sfz_500000_error_lines", [] { return bytesOf (hostilebanks::linesOfErrors (500000)); },
      [] (const Bytes& b) { renderSfzWithTool (b, "60/100/0.1", 2); } },
    // 111,000 opcodes of their own names after a region: a hundred warnings listed, the rest
    // counted, the region rendered.
    { "sampler_render_sfz_111000_distinct_opcodes_rendered",
      [] { return bytesOf ("<region> sample=a.wav\n" + hostilebanks::distinctOpcodes (111000)); },
      [] (const Bytes& b) { renderSfzWithTool (b, "60/100/0.1", 0); } },
    // 45,000 regions on every key, a hundred notes: each note starts one region a voice.
    { "sampler_render_sfz_45000_layered_regions_100_notes_rendered", [] { return bytesOf (hostilebanks::layeredRegions (45000)); },
      [] (const Bytes& b) { renderSfzWithTool (b, hundredShortNotes(), 0); } },
    // A bank of 300 x 300 regions on every key, a hundred notes.
    { "sampler_render_sf2_300x300_regions_100_notes_rendered", [] { return hostilebanks::squareBank (300); },
      [] (const Bytes& b)
      {
          const auto folder = juce::File::createTempFile ("hostile-bank-notes");
          folder.createDirectory();
          folder.getChildFile ("bank.sf2").replaceWithData (b.data(), b.size());
          hostilebench::runToolIn (folder, VELTRANA_SAMPLER_RENDER, { "sampler-render", "bank.sf2", hundredShortNotes(), "out.wav" }, 0);
      } },
});

bool registerRenderedInstruments()
{
    const RenderedInstrument instruments[] = {
        // 32 stereo FLACs of 29 KB declaring 8,388,600 frames each, cut short: refused.
        { "sampler_render_32_flac_cut_short", [] { return hostilefiles::cutShortSamples (32); }, 2 },
        // 8 FLACs of eight channels, 4 Mi values decoded each: two decoded, the rest refused.
        { "sampler_render_8_flac_eight_channels", [] { return hostilefiles::eightChannelSamples (8); }, 2 },
        // One stereo FLAC declaring 8,388,600 frames and holding 2,040 blocks, within the
        // allowance of its bytes: decoded to the cut, then refused.
        { "sampler_render_1_flac_cut_short_decoded", [] { return hostilefiles::cutShortSamples (1, 4194300, 1020); }, 2 },
        // Four mono FLACs of 2^21 frames, whole: rendered.
        { "sampler_render_4_flac_mono_rendered",
          [] { return hostilefiles::instrumentOfSamples (4, flacClaiming (44100, 1, 1ull << 21, 512)); }, 0 },
    };
    std::vector<hostilebench::Case> cases;
    for (const auto& entry : instruments)
    {
        const auto instrument = std::make_shared<hostilefiles::Instrument> (entry.make());
        const int exitCode = entry.exitCode;
        cases.push_back ({ entry.name,
                           [instrument]
                           {
                               Bytes bytes;
                               for (int i = 0; i < instrument->count; ++i)
                                   hostilefiles::append (bytes, instrument->sample);
                               return bytes;
                           },
                           [instrument, exitCode] (const Bytes& bytes) { renderWithTool (*instrument, bytes, exitCode); } });
    }
    return hostilebench::registerCases (std::move (cases));
}

const bool renderedRegistered = registerRenderedInstruments();
} // namespace
#endif
