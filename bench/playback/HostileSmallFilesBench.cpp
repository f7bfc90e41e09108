// Sounds under 1 MB whose header claims more than a media link plays or an instrument needs,
// dropped on a document or named as an instrument's sample: each must be refused within 1 s
// and 200 MB (support/HostileFileBench.h).

#include "playback/DroppedFiles.h"
#include "playback/sampler/Sound.h"
#include "support/HostileFileBench.h"
#include "support/HostileSmallFiles.h"

namespace
{
using hostilefiles::Bytes;
using hostilefiles::flacClaiming;

void drop (const Bytes& bytes) { benchmark::DoNotOptimize (DroppedFiles::encodeDroppedSound (bytes.data(), bytes.size())); }

// An instrument of one region whose sample is the file.
void loadAsSample (const Bytes& bytes)
{
    const auto folder = juce::File::createTempFile ("hostile-sample");
    folder.createDirectory();
    folder.getChildFile ("sample.flac").replaceWithData (bytes.data(), bytes.size());
    const auto sfz = folder.getChildFile ("one.sfz");
    sfz.replaceWithText ("<region> sample=sample.flac\n");
    {
        sampler::Sound::Ptr sound = new sampler::Sound (sfz);
        sound->buildRegions();
        juce::AudioFormatManager formats;
        sound->loadSampleData (formats, nullptr, nullptr);
    }
    folder.deleteRecursively();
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
    {
        sampler::Sound::Ptr sound = new sampler::Sound (sfz);
        sound->buildRegions();
        juce::AudioFormatManager formats;
        sound->loadSampleData (formats, nullptr, nullptr);
    }
    folder.deleteRecursively();
}

const bool registered = hostilebench::registerCases ({
    { "dropped_flac_5h_in_800KB", [] { return flacClaiming (44100, 1, 44100ull * 3600 * 5, 66000); }, drop },
    { "dropped_flac_60min_stereo_in_160KB", [] { return flacClaiming (44100, 2, 44100ull * 3600, 11000); }, drop },
    { "dropped_flac_655350Hz_600s", [] { return flacClaiming (655350, 1, 655350ull * 600, 72000); }, drop },
    { "dropped_flac_9min_at_44100Hz_read", [] { return flacClaiming (44100, 1, 5814ull * 4096, 5814); }, drop },
    { "sample_flac_655350Hz_600s", [] { return flacClaiming (655350, 1, 655350ull * 600, 72000); }, loadAsSample },
    { "sample_flac_6min_at_44100Hz_read", [] { return flacClaiming (44100, 1, 3876ull * 4096, 3876); }, loadAsSample },
    { "instrument_8_flac_stereo_2^24_frames", eightLongestStereoSamples, loadAsInstrument },
});
} // namespace
