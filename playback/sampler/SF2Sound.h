#pragma once

#include "playback/sampler/Sound.h"

#include <array>

namespace sampler
{

// One preset of an SF2 bank: a subsound of the sound.
struct SF2Preset
{
    juce::String name;
    int bank = 0;
    int preset = 0;
    std::vector<std::unique_ptr<Region>> ownedRegions;
    std::vector<Region*> regions;

    void addRegion (std::unique_ptr<Region> region)
    {
        regions.push_back (region.get());
        ownedRegions.push_back (std::move (region));
    }
};

// An SF2 bank: one region list per preset, all samples sharing the bank's one buffer.
class SF2Sound : public Sound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SF2Sound>;

    explicit SF2Sound (const juce::File& bankFile);
    ~SF2Sound() override;

    void buildRegions() override;
    void loadSampleData (juce::AudioFormatManager& formatManager, double* progress, juce::Thread* thread) override;
    int subsoundCount() override { return (int) presets.size(); }
    juce::String subsoundLabel (int index) override;
    void selectSubsound (int index) override;
    int currentSubsound() override { return selectedPreset; }

    // The same from a stream in hand (the tests and the fuzz targets read banks in memory).
    void buildRegionsFrom (std::unique_ptr<juce::InputStream> stream);
    void loadSampleDataFrom (std::unique_ptr<juce::InputStream> stream, juce::Thread* thread);

    void appendPreset (std::unique_ptr<SF2Preset> preset) { presets.push_back (std::move (preset)); }
    // Drops every preset read and its regions (a bank refused while its presets were read).
    void removePresets();
    Sample* sampleForRate (double rate);
    const SF2Preset* getPreset (int index) const { return presets[(size_t) index].get(); }
    const juce::AudioBuffer<float>* getSampleBuffer() const { return sampleBuffer.get(); }
    int numSampleRates() const { return (int) samplesByRate.size(); }

private:
    void finishBuilding();
    void attachSampleBuffer (std::unique_ptr<juce::AudioBuffer<float>> buffer);

    std::vector<std::unique_ptr<SF2Preset>> presets;
    std::map<int64_t, std::unique_ptr<Sample>> samplesByRate;
    int selectedPreset = 0;
    std::unique_ptr<juce::AudioBuffer<float>> sampleBuffer;
};

// A chunk header of a RIFF file.
struct RiffChunkHeader
{
    enum Kind { riff, list, other };
    char id[4] {};
    uint32_t size = 0;
    Kind kind = other;
    int64_t start = 0;

    bool is (const char* name) const { return std::memcmp (id, name, 4) == 0; }
    int64_t end() const { return start + (int64_t) size; }
};

// The nine tables of an SF2 bank's "pdta" list, as stored (little-endian records).
struct SF2HydraTables
{
    struct Table
    {
        juce::MemoryBlock bytes;
        size_t count = 0;
        bool present = false;
    };
    // phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr
    std::array<Table, 9> tables;
    static const std::array<const char*, 9> names;
    static const std::array<size_t, 9> recordSizes;

    bool complete() const;
    const Table& table (int index) const { return tables[(size_t) index]; }
};

// Reads an SF2 bank into an SF2Sound. Every count, index and size it reads is checked
// against the bytes and the tables there; what fails is skipped with an error.
class SF2Reader
{
public:
    SF2Reader (SF2Sound& sound, const juce::File& file);
    SF2Reader (SF2Sound& sound, std::unique_ptr<juce::InputStream> stream);

    void readPresets();
    // The bank's one buffer of sample data, its decoding (one value a frame) charged to the
    // bank's open context before it is done; null, with the context's words as the error,
    // when the charge is refused.
    std::unique_ptr<juce::AudioBuffer<float>> readSampleData (prim::OpenContext& context, double* progress,
                                                              juce::Thread* thread);
    void applyGenerator (int generator, uint16_t amount, Region& region);

    // Where the "smpl" data starts in the file and its 16-bit frames, or false.
    bool findSampleData (int64_t& start, int64_t& frames);

    static const char* generatorName (int generator);

    // An instrument zone's state where it names a sample header, before a preset zone names
    // the instrument: the preset zone's key and velocity ranges apply where the instrument
    // set none, and its relative values are added, when a preset names it. The samples a
    // zone names with no generator between them share one state.
    struct InstrumentZone
    {
        Region zone;
        bool keyRangeSet = false, velocityRangeSet = false;
    };
    // One region an instrument makes: the state of its zone there and the sample header.
    struct InstrumentRegion
    {
        std::uint32_t zone = 0;
        std::uint32_t sampleHeader = 0;
    };
    struct InstrumentRegions
    {
        std::vector<InstrumentZone> zones;
        std::vector<InstrumentRegion> regions;
    };

private:
    bool readHeader (RiffChunkHeader& header, int64_t limit);
    void skip (const RiffChunkHeader& header);
    bool readHydra (const RiffChunkHeader& pdta, SF2HydraTables& hydra);
    // The regions of an instrument's zones, read once however many preset zones name it:
    // each zone's records charged before they are read and each region charged as it is
    // made; false when the bank's open context refuses one.
    bool readInstrument (const SF2HydraTables& hydra, int instrument, InstrumentRegions& made);
    // Charges the records of a zone (its bag and its generators) to the bank's open context
    // before they are read, as objects: a damaged bank whose zones share their generators,
    // or whose presets and instruments share their zones, has them read again for each.
    // False when the context refuses them (its words name owner, "preset \"P\"", and zone,
    // counted from 1 in its owner's zones).
    bool chargeZone (size_t generators, size_t zone, const std::function<juce::String()>& owner);
    // The regions a preset zone makes from an instrument's, charged first; false when the
    // bank's open context refuses them.
    bool addInstrumentRegions (const SF2HydraTables& hydra, const InstrumentRegions& regions,
                               const juce::String& instrumentName, const Region& presetZone, SF2Preset& preset);

    SF2Sound& sound;
    std::unique_ptr<juce::InputStream> in;
};

} // namespace sampler
