/*
 * Reads an SF2 bank into presets of regions, and in a separate step its 16-bit sample data into
 * one mono float buffer. The regions come first: SF2Reader walks the RIFF chunks, loads the nine
 * tables, expands an instrument when a preset zone first names it and combines the result with the
 * zones that name it; the sound then sorts the presets and selects the first. Regions point to
 * Sample objects shared by rate, which get the buffer whichever of the two exists first. The work
 * is charged to the sound's open context, and a refusal while presets are read drops them.
 */
#include "playback/sampler/SF2Sound.h"

#include "primitives/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sampler
{

// ---------------------------------------------------------------------------------------
// SF2Sound

SF2Sound::SF2Sound (const juce::File& bankFile) : Sound (bankFile) {}

SF2Sound::~SF2Sound() = default;

void SF2Sound::buildRegions()
{
    SF2Reader reader (*this, getFile());
    reader.readPresets();
    // Runs after a failed or refused read too, so that the selection and the region list are set
    // anew and the list is null when no preset is left.
    finishBuilding();
}

void SF2Sound::buildRegionsFrom (std::unique_ptr<juce::InputStream> stream)
{
    // A bank read from bytes in hand (no file) is sized by them.
    if (stream != nullptr && getOpenContext().getFileBytes() == 0 && stream->getTotalLength() > 0)
        getOpenContext().addFileBytes ((std::uint64_t) stream->getTotalLength());
    // The stream moves into the reader, so its length had to be taken before. It ends with the
    // reader at the close of this call, which is why loadSampleDataFrom takes a stream of its own.
    // A null stream becomes an error that readPresets records.
    SF2Reader reader (*this, std::move (stream));
    reader.readPresets();
    finishBuilding();
}

void SF2Sound::finishBuilding()
{
    // Orders by bank, then by preset number: 128/0, 0/5, 0/0 become 0/0, 0/5, 128/0. Presets with
    // equal numbers keep their order in the file. Subsound indices count in this sorted order.
    std::stable_sort (presets.begin(), presets.end(), [] (const auto& a, const auto& b)
    {
        return a->bank != b->bank ? a->bank < b->bank : a->preset < b->preset;
    });
    selectedPreset = 0;
    // The list belongs to the front preset, so its address may be taken only after the sort has
    // settled which one that is.
    useRegionList (presets.empty() ? nullptr : &presets.front()->regions);
}

void SF2Sound::removePresets()
{
    // Regions hold plain pointers to the samples that samplesByRate owns, so the two are emptied
    // together. The current region list may still name a removed preset until finishBuilding
    // replaces it.
    presets.clear();
    samplesByRate.clear();
}

void SF2Sound::loadSampleData (juce::AudioFormatManager&, double* progress, juce::Thread* thread)
{
    // A bank refused while its presets were read has nothing to play its samples.
    if (getOpenContext().wasRefused())
        return;
    // The reader that built the regions is gone, so the file is opened again. A null result, from
    // an error or a thread asked to exit, leaves the present buffer as it is.
    SF2Reader reader (*this, getFile());
    attachSampleBuffer (reader.readSampleData (getOpenContext(), progress, thread));
}

void SF2Sound::loadSampleDataFrom (std::unique_ptr<juce::InputStream> stream, juce::Thread* thread)
{
    if (getOpenContext().wasRefused())
        return;
    SF2Reader reader (*this, std::move (stream));
    attachSampleBuffer (reader.readSampleData (getOpenContext(), nullptr, thread));
}

void SF2Sound::attachSampleBuffer (std::unique_ptr<juce::AudioBuffer<float>> buffer)
{
    if (buffer == nullptr)
        return;
    // The sound keeps the buffer and the samples get its plain address, so after a replacement
    // each of them must be handed the new one.
    sampleBuffer = std::move (buffer);
    for (auto& [rate, sample] : samplesByRate)
        sample->attachBuffer (sampleBuffer.get());
}

// Bank 0 is left out of the label: bank 0, preset 5 gives "5: Name", bank 128, preset 0 gives
// "128/0: Name". An index out of range gives an empty label.
juce::String SF2Sound::subsoundLabel (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return {};
    const auto& p = *presets[(size_t) index];
    juce::String label;
    if (p.bank != 0)
        label << p.bank << "/";
    label << p.preset << ": " << p.name;
    return label;
}

void SF2Sound::selectSubsound (int index)
{
    if (index < 0 || index >= (int) presets.size())
        return;
    auto swap = [&]
    {
        selectedPreset = index;
        useRegionList (&presets[(size_t) index]->regions);
    };
    // Index and region list change together under the playing lock when there is one, so code
    // holding that lock can't see one without the other. Without a lock the change is made
    // directly.
    if (auto* lock = getPlayingLock())
    {
        const juce::ScopedLock hold (*lock);
        swap();
    }
    else
        swap();
}

Sample* SF2Sound::sampleForRate (double rate)
{
    // The key is the rate cut to a whole number, so regions of one rate share a Sample and differ
    // by their positions in the common buffer. The clamp keeps the conversion to an integer within
    // range.
    const auto key = (int64_t) std::clamp (rate, 0.0, 1.0e12);
    auto& slot = samplesByRate[key];
    if (slot == nullptr)
    {
        // Regions are usually built before the sample data is loaded; then attachSampleBuffer
        // hands over the buffer later. A sample made after loading takes it here.
        slot = std::make_unique<Sample> (rate);
        if (sampleBuffer != nullptr)
            slot->attachBuffer (sampleBuffer.get());
    }
    return slot.get();
}

// ---------------------------------------------------------------------------------------
// Hydra tables

const std::array<const char*, 9> SF2HydraTables::names { "phdr", "pbag", "pmod", "pgen", "inst",
                                                          "ibag", "imod", "igen", "shdr" };
// Bytes per record, in the order of the names above and of the table enum below. record and
// readHydra index by that order, so the three must change together.
const std::array<size_t, 9> SF2HydraTables::recordSizes { 38, 4, 10, 4, 22, 4, 10, 4, 46 };

// Tells that each table was read, not that it holds a record; readPresets checks the counts it
// depends on.
bool SF2HydraTables::complete() const
{
    return std::all_of (tables.begin(), tables.end(), [] (const Table& t) { return t.present; });
}

namespace
{
enum { phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr };

// Does no range check: the index must be below the table's count. Callers check their ranges
// first, including the one extra record they read to find where an entry ends.
const uint8_t* record (const SF2HydraTables& hydra, int table, size_t index)
{
    const auto& t = hydra.table (table);
    return static_cast<const uint8_t*> (t.bytes.getData()) + index * SF2HydraTables::recordSizes[(size_t) table];
}

uint16_t u16 (const uint8_t* p) { return prim::readLittleEndian<uint16_t> (p); }
uint32_t u32 (const uint8_t* p) { return prim::readLittleEndian<uint32_t> (p); }

juce::String nameOf (const uint8_t* p)
{
    // A name fills up to 20 bytes and has no closing zero when it uses all of them, so the count
    // stops at 20. Bytes that aren't valid UTF-8 are taken one by one, so a lone 0xE9 becomes an e
    // with an acute accent.
    size_t n = 0;
    while (n < 20 && p[n] != 0)
        ++n;
    const char* text = reinterpret_cast<const char*> (p);
    if (juce::CharPointer_UTF8::isValidString (text, (int) n))
        return juce::String::fromUTF8 (text, (int) n).trimEnd();
    juce::String name;
    for (size_t i = 0; i < n; ++i)
        name += (juce::juce_wchar) p[i];   // Latin-1
    return name.trimEnd();
}

// Sample data is read in blocks of 65536 bytes; progress and a request to stop are looked at once
// per block.
constexpr int64_t framesPerBlock = 32768;
} // namespace

// ---------------------------------------------------------------------------------------
// SF2Reader

SF2Reader::SF2Reader (SF2Sound& s, const juce::File& file) : sound (s)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    // A file that doesn't open leaves the stream null, which readPresets and findSampleData
    // report.
    if (stream->openedOk())
        in = std::move (stream);
}

SF2Reader::SF2Reader (SF2Sound& s, std::unique_ptr<juce::InputStream> stream) : sound (s), in (std::move (stream)) {}

// Reads the chunk header at the current position, where limit is the end of the enclosing chunk or
// of the stream. For RIFF and LIST the list type replaces the id and the start moves past it, so
// callers compare with "pdta" or "sdta" directly. A LIST at 12 with size 100 gets start 24 and
// size 96. On false the position may be inside the header, so callers stop their walk.
bool SF2Reader::readHeader (RiffChunkHeader& h, int64_t limit)
{
    const int64_t at = in->getPosition();
    if (at + 8 > limit || in->read (h.id, 4) != 4)
        return false;
    uint8_t size[4];
    if (in->read (size, 4) != 4)
        return false;
    h.size = u32 (size);
    h.start = at + 8;
    h.kind = h.is ("RIFF") ? RiffChunkHeader::riff : h.is ("LIST") ? RiffChunkHeader::list : RiffChunkHeader::other;
    if (h.kind != RiffChunkHeader::other)
    {
        if (h.size < 4 || h.start + 4 > limit || in->read (h.id, 4) != 4)
        {
            sound.recordError ("Invalid SF2 file (list chunk shorter than its type).");
            return false;
        }
        h.start += 4;
        h.size -= 4;
    }
    if (h.end() > limit)
    {
        sound.recordError ("Invalid SF2 file (chunk \"" + juce::String (h.id, 4) + "\" runs past the end of its container).");
        // An oversized chunk is cut to its container, so a damaged bank is read as far as it goes:
        // with limit 1000, start 900 and size 500 it keeps 100 bytes. The checks above ensure that
        // start is not beyond limit, so the difference can't be negative.
        h.size = (uint32_t) (limit - h.start);
    }
    return true;
}

void SF2Reader::skip (const RiffChunkHeader& h)
{
    // Chunks are padded to an even position: an end of 101 leads to 102, an end of 100 stays. The
    // target comes from the header alone, so it doesn't matter how much of the chunk was read.
    in->setPosition ((h.end() + 1) & ~(int64_t) 1);
}

bool SF2Reader::readHydra (const RiffChunkHeader& pdta, SF2HydraTables& hydra)
{
    while (in->getPosition() + 8 <= pdta.end())
    {
        RiffChunkHeader h;
        if (! readHeader (h, pdta.end()))
            break;
        for (size_t t = 0; t < hydra.tables.size(); ++t)
        {
            // The first complete table of a name counts and later ones are passed over. One that
            // was cut short isn't marked present, so a later table of that name can still fill its
            // place.
            if (! h.is (SF2HydraTables::names[t]) || hydra.tables[t].present)
                continue;
            auto& table = hydra.tables[t];
            // Bytes after the last whole record are ignored: a phdr of 80 bytes gives 2 records of
            // 38. readHeader has already cut the size to the container, so a false size can't ask
            // for more memory than the stream's length.
            table.count = h.size / SF2HydraTables::recordSizes[t];
            const size_t bytes = table.count * SF2HydraTables::recordSizes[t];
            table.bytes.setSize (bytes, true);
            if (bytes > (size_t) std::numeric_limits<int>::max()
                || in->read (table.bytes.getData(), (int) bytes) != (int) bytes)
            {
                sound.recordError ("Invalid SF2 file (table \"" + juce::String (h.id, 4) + "\" is cut short).");
                // The partly filled table is emptied, and since present stays false the bank
                // counts as incomplete unless another table of that name follows.
                table.count = 0;
                table.bytes.reset();
                break;
            }
            table.present = true;
        }
        skip (h);
    }
    return hydra.complete();
}

void SF2Reader::readPresets()
{
    if (in == nullptr)
    {
        sound.recordError ("Couldn't open file.");
        return;
    }
    const int64_t total = in->getTotalLength();
    in->setPosition (0);
    SF2HydraTables hydra;
    RiffChunkHeader riff;
    if (readHeader (riff, total))
    {
        while (in->getPosition() + 8 <= riff.end())
        {
            RiffChunkHeader h;
            if (! readHeader (h, riff.end()))
                break;
            if (h.kind == RiffChunkHeader::list && h.is ("pdta"))
            {
                readHydra (h, hydra);
                // The first pdta list is the one used, even if its tables turn out incomplete.
                break;
            }
            // Lists before pdta, such as the sample data, are jumped over by their headers, so
            // building the regions doesn't read the samples.
            skip (h);
        }
    }
    if (! hydra.complete())
    {
        sound.recordError ("Invalid SF2 file (missing or incomplete hydra).");
        return;
    }

    // Every table ends with a terminal record that only closes the one before it.
    const size_t presets = hydra.table (phdr).count, presetBags = hydra.table (pbag).count,
                 presetGens = hydra.table (pgen).count;
    // The generator tables need no such check: a zone's range may end at their count, so an empty
    // table goes with empty ranges.
    if (presets < 1 || presetBags < 1 || hydra.table (inst).count < 1 || hydra.table (ibag).count < 1
        || hydra.table (shdr).count < 1)
    {
        sound.recordError ("Invalid SF2 file (a table lacks its terminal record).");
        return;
    }

    // Each instrument's regions are read once, when a preset zone first names it: a preset
    // that names an instrument many times costs the regions it makes, not the instrument's
    // generators again each time. Every zone's records are charged before they are read,
    // and a refusal refuses the whole bank.
    const auto refuse = [this]
    {
        // A bank that costs more than it may is not played at all.
        sound.recordError ("Couldn't read the bank's presets: " + juce::String (sound.getOpenContext().getProblem()) + ".");
        sound.removePresets();
    };
    std::vector<InstrumentRegions> instrumentRegions (hydra.table (inst).count);
    // Kept apart from the regions, as an instrument may turn out to have none. The mark is set
    // before the read, so a damaged instrument is read and reported once, not again for each zone
    // naming it.
    std::vector<bool> instrumentRead (hydra.table (inst).count, false);
    for (size_t i = 0; i + 1 < presets; ++i)
    {
        const uint8_t* header = record (hydra, phdr, i);
        auto preset = std::make_unique<SF2Preset>();
        preset->name = nameOf (header);
        preset->preset = u16 (header + 20);
        preset->bank = u16 (header + 22);
        const size_t bagFrom = u16 (header + 24), bagTo = u16 (record (hydra, phdr, i + 1) + 24);
        // A preset owns the bags from its own index up to the next header's: 3 and 5 mean bags 3
        // and 4. bagTo itself must exist as well, because the last zone takes the end of its
        // generators from it.
        if (bagFrom > bagTo || bagTo >= presetBags)
        {
            sound.recordError ("Invalid SF2 file (zones of preset \"" + preset->name + "\" out of range).");
            // The preset stays in the list with its name and numbers, but without regions.
            sound.appendPreset (std::move (preset));
            continue;
        }
        // A damaged preset's faults are named once each, however many of its zones have them.
        bool generatorsReported = false, instrumentReported = false;
        for (size_t b = bagFrom; b < bagTo; ++b)
        {
            const uint8_t* bag = record (hydra, pbag, b);
            const uint8_t* nextBag = record (hydra, pbag, b + 1);
            const size_t genFrom = u16 (bag), genTo = u16 (nextBag);
            const bool generatorsInRange = genFrom <= genTo && genTo <= presetGens;
            // A zone with a damaged range is still charged one record for its bag, so a long run
            // of such zones isn't free.
            if (! chargeZone (generatorsInRange ? genTo - genFrom : 0, b - bagFrom + 1,
                              [&] { return "preset \"" + preset->name + "\""; }))
            {
                refuse();
                return;
            }
            if (! generatorsInRange)
            {
                if (! std::exchange (generatorsReported, true))
                    sound.recordError ("Invalid SF2 file (generators of preset \"" + preset->name + "\" out of range).");
                continue;
            }
            Region zone;
            zone.resetForSF2Preset();
            for (size_t g = genFrom; g < genTo; ++g)
            {
                const uint8_t* gen = record (hydra, pgen, g);
                const int number = u16 (gen);
                const uint16_t amount = u16 (gen + 2);
                // The instrument is combined with the zone as gathered up to this point;
                // generators after it don't reach the regions it has made. The test below keeps
                // out the terminal record: with a count of 3, amounts 0 and 1 name instruments.
                if (number == 41)
                {
                    if ((size_t) amount + 1 < hydra.table (inst).count)
                    {
                        if (! instrumentRead[amount])
                        {
                            instrumentRead[amount] = true;
                            if (! readInstrument (hydra, amount, instrumentRegions[amount]))
                            {
                                refuse();
                                return;
                            }
                        }
                        if (! addInstrumentRegions (hydra, instrumentRegions[amount], nameOf (record (hydra, inst, amount)),
                                                    zone, *preset))
                        {
                            refuse();
                            return;
                        }
                    }
                    else if (! std::exchange (instrumentReported, true))
                        sound.recordError ("Instrument out of range.");
                }
                else
                    applyGenerator (number, amount, zone);
            }
            // Bytes 2 and 3 of a bag hold its first modulator's index, so a higher index in the
            // next bag means this zone has modulators. They are reported, not applied.
            if (u16 (bag + 2) < u16 (nextBag + 2))
                sound.recordUnsupported ("any modulator");
        }
        sound.appendPreset (std::move (preset));
    }
}

bool SF2Reader::chargeZone (size_t generators, size_t zone, const std::function<juce::String()>& owner)
{
    // One record for the bag and one per generator: a zone with 12 generators costs 13. The zone
    // number given by callers counts from 1 and serves the message, whose owner text is built when
    // charge asks for it.
    const std::uint64_t records = 1 + (std::uint64_t) generators;
    return sound.getOpenContext().charge (prim::OpenContext::Cost::objects, records, [&]
    {
        return (owner() + ", reading the " + juce::String (prim::withSeparators (records)) + (records == 1 ? " record" : " records")
                + " of its zone " + juce::String (prim::withSeparators (zone)) + ",")
            .toStdString();
    });
}

// Fills made with a compact form: kept zone states, and regions that pair a state's index with a
// sample header's index. addInstrumentRegions makes the real regions from it. False means a charge
// was refused; damaged data is recorded as an error and still returns true, with whatever could be
// read.
bool SF2Reader::readInstrument (const SF2HydraTables& hydra, int instrument, InstrumentRegions& made)
{
    made = {};
    const juce::String name = nameOf (record (hydra, inst, (size_t) instrument));
    // The zones start from the instrument defaults, the key and velocity ranges left to the
    // preset zone that names the instrument until a zone sets them.
    InstrumentZone instrumentRegion;
    instrumentRegion.zone.resetForSF2Instrument();

    const size_t bagFrom = u16 (record (hydra, inst, (size_t) instrument) + 20);
    const size_t bagTo = u16 (record (hydra, inst, (size_t) instrument + 1) + 20);
    if (bagFrom > bagTo || bagTo >= hydra.table (ibag).count)
    {
        sound.recordError ("Invalid SF2 file (zones of instrument "
                           + juce::String (instrument) + " out of range).");
        return true;
    }
    // A damaged instrument's faults are named once each, however many of its zones or
    // generators have them.
    bool generatorsReported = false, sampleReported = false;
    const size_t samples = hydra.table (shdr).count;
    for (size_t b = bagFrom; b < bagTo; ++b)
    {
        const uint8_t* bag = record (hydra, ibag, b);
        const uint8_t* nextBag = record (hydra, ibag, b + 1);
        const size_t genFrom = u16 (bag), genTo = u16 (nextBag);
        const bool generatorsInRange = genFrom <= genTo && genTo <= hydra.table (igen).count;
        if (! chargeZone (generatorsInRange ? genTo - genFrom : 0, b - bagFrom + 1,
                          [&] { return "instrument \"" + name + "\""; }))
            return false;
        if (! generatorsInRange)
        {
            if (! std::exchange (generatorsReported, true))
                sound.recordError ("Invalid SF2 file (generators of instrument " + juce::String (instrument) + " out of range).");
            continue;
        }
        // Each zone works on a copy, so its generators don't carry over to the next one. The copy
        // holds the instrument defaults, or the first zone's values when that zone named no
        // sample.
        InstrumentZone zone = instrumentRegion;
        bool hadSample = false;
        bool changed = true; // since the zone's state was last kept
        for (size_t g = genFrom; g < genTo; ++g)
        {
            const uint8_t* gen = record (hydra, igen, g);
            const int number = u16 (gen);
            const uint16_t amount = u16 (gen + 2);
            // Generator 53 makes a region from the state reached so far, the others change that
            // state. A zone with a volume, sample 4, sample 5, a pan and sample 6 keeps two states
            // and makes the regions (0, 4), (0, 5) and (1, 6).
            if (number != 53)
            {
                applyGenerator (number, amount, zone.zone);
                zone.keyRangeSet = zone.keyRangeSet || number == 43;
                zone.velocityRangeSet = zone.velocityRangeSet || number == 44;
                changed = true;
                continue;
            }
            // Set before the range check, so that a first zone with a bad sample number isn't
            // taken for one that sets defaults.
            hadSample = true;
            // The last header is the terminal record and names no sample: with 10 headers, 0 to 8
            // are accepted.
            if ((size_t) amount + 1 >= samples)
            {
                if (! std::exchange (sampleReported, true))
                    sound.recordError ("Sample out of range.");
                continue;
            }
            // Each region the zone makes, and each state of the zone it keeps, is charged as
            // it is made: a zone may name samples as often as the generators a bank holds.
            const auto what = [&] { return "instrument \"" + name + "\", making its region " + juce::String (prim::withSeparators (made.regions.size() + 1)) + ","; };
            if (changed)
            {
                if (! sound.chargeMade (1, prim::costs::bankInstrumentZone, what))
                    return false;
                made.zones.push_back (zone);
                changed = false;
            }
            if (! sound.chargeMade (1, prim::costs::bankInstrumentRegion, what))
                return false;
            // The last kept state is this zone's own, because changed starts as true and so the
            // zone's first region stores one.
            made.regions.push_back ({ (std::uint32_t) (made.zones.size() - 1), amount });
        }
        // A first zone without a sample is a global zone: its settings and range flags become the
        // starting point of the zones after it.
        if (b == bagFrom && ! hadSample)
            instrumentRegion = zone;
        if (u16 (bag + 2) < u16 (nextBag + 2))
            sound.recordUnsupported ("any modulator");
    }
    return true;
}

bool SF2Reader::addInstrumentRegions (const SF2HydraTables& hydra, const InstrumentRegions& instrumentRegions,
                                      const juce::String& instrumentName, const Region& presetZone, SF2Preset& preset)
{
    const auto& regions = instrumentRegions.regions;
    if (regions.empty())
        return true;
    const auto count = (std::uint64_t) regions.size();
    // The whole set is charged before its first region is made, so a refusal adds none of it to
    // the preset.
    const bool charged = sound.chargeRegions (count, [&]
    {
        return "preset \"" + preset.name + "\", naming instrument \"" + instrumentName + "\" of " + juce::String (count)
               + (count == 1 ? " region" : " regions") + " after " + juce::String (preset.regions.size()) + " of its own,";
    });
    if (! charged)
        return false;

    for (const InstrumentRegion& made : regions)
    {
        const InstrumentZone& zone = instrumentRegions.zones[made.zone];
        auto region = std::make_unique<Region> (zone.zone);
        if (! zone.keyRangeSet)
        {
            region->lokey = presetZone.lokey;
            region->hikey = presetZone.hikey;
        }
        if (! zone.velocityRangeSet)
        {
            region->lovel = presetZone.lovel;
            region->hivel = presetZone.hivel;
        }
        const uint8_t* header = record (hydra, shdr, made.sampleHeader);
        // The preset's values are added while both sides are in SF2 units; after the conversion,
        // timecents would be added to seconds.
        region->addSF2Offsets (presetZone);
        region->convertSf2Units();
        const uint32_t loopEnd = u32 (header + 32);
        // Up to here the positions are offsets relative to the sample; the header's values turn
        // them into frames of the bank's whole sample data. A header start of 10000 and an offset
        // of 200 give 10200.
        region->offset += u32 (header + 20);
        region->end += u32 (header + 24);
        region->loop_start += u32 (header + 28);
        region->loop_end += loopEnd;
        // The header gives the frame after the loop, the region keeps the loop's last frame: 200
        // becomes 199. A stored end of 0 is left alone.
        if (loopEnd > 0)
            region->loop_end -= 1;
        // -1, set by resetForSF2Instrument, means that no zone gave a root key, so the one in the
        // sample's header applies.
        if (region->pitch_keycenter == -1)
            region->pitch_keycenter = header[40];
        // The correction is a signed byte: 0xFB is -5.
        region->tune += (int8_t) header[41];
        // A negative attenuation raises the volume: an amount of -1000 gives 10, which is cut to 6
        // and reported.
        if (region->volume > 6.0f)
        {
            region->volume = 6.0f;
            sound.recordUnsupported ("extreme gain in initialAttenuation");
        }
        region->sample = sound.sampleForRate ((double) u32 (header + 36));
        preset.addRegion (std::move (region));
    }
    return true;
}

void SF2Reader::applyGenerator (int generator, uint16_t amount, Region& r)
{
    // Most amounts are signed, so 0xFFFF is -1. The key and velocity ranges, the loop mode and the
    // group use the raw sixteen bits.
    const int value = (int16_t) amount;
    switch (generator)
    {
        // Positions are summed, not set, so the fine and the coarse generator work in either
        // order: fine 100 and coarse 2 give 100 + 2 * 32768 = 65636.
        case 0: r.offset += value; break;
        case 1: r.end += value; break;
        case 2: r.loop_start += value; break;
        case 3: r.loop_end += value; break;
        case 4: r.offset += (int64_t) value * 32768; break;
        case 12: r.end += (int64_t) value * 32768; break;
        // Amounts from -500 to 500 map to -100 to 100, so 250 becomes 50.
        case 17: r.pan = (float) value * 0.2f; break;
        case 33: r.ampeg.delay = (float) value; break;
        case 34: r.ampeg.attack = (float) value; break;
        case 35: r.ampeg.hold = (float) value; break;
        case 36: r.ampeg.decay = (float) value; break;
        case 37: r.ampeg.sustain = (float) value; break;
        case 38: r.ampeg.release = (float) value; break;
        // The low byte is the lower end and the high byte the upper: 0x3C24 gives keys 36 to 60.
        case 43: r.lokey = amount & 0xff; r.hikey = amount >> 8; break;
        case 44: r.lovel = amount & 0xff; r.hivel = amount >> 8; break;
        case 45: r.loop_start += (int64_t) value * 32768; break;
        case 48: r.volume -= (float) value / 100.0f; break;
        case 50: r.loop_end += (int64_t) value * 32768; break;
        case 51: r.transpose += value; break;
        case 52: r.tune += value; break;
        case 54:
        {
            static constexpr Region::LoopMode modes[] { Region::no_loop, Region::loop_continuous,
                                                        Region::no_loop, Region::loop_sustain };
            // The mask keeps the index within the four entries, whatever the higher bits hold.
            r.loop_mode = modes[amount & 3];
            break;
        }
        case 56: r.pitch_keytrack = value; break;
        case 57: r.group = amount; r.off_by = amount; break;
        case 58: r.pitch_keycenter = value; break;
        default:
            // Known generators without a case are reported by name, which includes 41 in an
            // instrument zone and 53 in a preset zone. Numbers from 60 up are passed over
            // silently.
            if (generator < 60)
                sound.recordUnsupported (generatorName (generator));
            break;
    }
}

const char* SF2Reader::generatorName (int generator)
{
    // A name's place is its generator number, so the unused and reserved entries must stay to keep
    // the later ones in position.
    static constexpr const char* names[60] {
        "startAddrsOffset", "endAddrsOffset", "startloopAddrsOffset", "endloopAddrsOffset",
        "startAddrsCoarseOffset", "modLfoToPitch", "vibLfoToPitch", "modEnvToPitch",
        "initialFilterFc", "initialFilterQ", "modLfoToFilterFc", "modEnvToFilterFc",
        "endAddrsCoarseOffset", "modLfoToVolume", "unused1", "chorusEffectsSend",
        "reverbEffectsSend", "pan", "unused2", "unused3", "unused4", "delayModLFO", "freqModLFO",
        "delayVibLFO", "freqVibLFO", "delayModEnv", "attackModEnv", "holdModEnv", "decayModEnv",
        "sustainModEnv", "releaseModEnv", "keynumToModEnvHold", "keynumToModEnvDecay",
        "delayVolEnv", "attackVolEnv", "holdVolEnv", "decayVolEnv", "sustainVolEnv",
        "releaseVolEnv", "keynumToVolEnvHold", "keynumToVolEnvDecay", "instrument", "reserved1",
        "keyRange", "velRange", "startloopAddrsCoarseOffset", "keynum", "velocity",
        "initialAttenuation", "reserved2", "endloopAddrsCoarseOffset", "coarseTune", "fineTune",
        "sampleID", "sampleModes", "reserved3", "scaleTuning", "exclusiveClass",
        "overridingRootKey", "unused5" };
    return generator >= 0 && generator < 60 ? names[generator] : "";
}

// Sets start, a position in the stream, and frames only when it returns true. It goes into the
// first sdta list and takes the first smpl chunk there.
bool SF2Reader::findSampleData (int64_t& start, int64_t& frames)
{
    if (in == nullptr)
    {
        sound.recordError ("Couldn't open file.");
        return false;
    }
    in->setPosition (0);
    RiffChunkHeader riff;
    if (readHeader (riff, in->getTotalLength()))
    {
        while (in->getPosition() + 8 <= riff.end())
        {
            RiffChunkHeader h;
            if (! readHeader (h, riff.end()))
                break;
            if (h.kind == RiffChunkHeader::list && h.is ("sdta"))
            {
                while (in->getPosition() + 8 <= h.end())
                {
                    RiffChunkHeader c;
                    if (! readHeader (c, h.end()))
                        break;
                    if (c.is ("smpl"))
                    {
                        start = c.start;
                        // Two bytes make a frame, and an odd last byte is dropped: 101 bytes give
                        // 50 frames.
                        frames = c.size / 2;
                        return true;
                    }
                    skip (c);
                }
                break;
            }
            skip (h);
        }
    }
    sound.recordError ("SF2 is missing its \"smpl\" chunk.");
    return false;
}

std::unique_ptr<juce::AudioBuffer<float>> SF2Reader::readSampleData (prim::OpenContext& context, double* progress,
                                                                      juce::Thread* thread)
{
    int64_t start = 0, frames = 0;
    if (! findSampleData (start, frames))
        return nullptr;
    if (frames > std::numeric_limits<int>::max() - 1)
    {
        sound.recordError ("SF2 sample data too long.");
        return nullptr;
    }
    // Charged before the buffer is made, so a refused bank doesn't take the memory first.
    if (! context.charge (prim::OpenContext::Cost::sampleValues, (std::uint64_t) frames, "decoding the bank's sample data"))
    {
        sound.recordError ("Couldn't load the bank's sample data: " + juce::String (context.getProblem()));
        return nullptr;
    }
    // Every frame is written below (or cleared when the data is cut short).
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (1, (int) std::max<int64_t> (frames, 1));
    // An empty chunk gives one silent frame, since the buffer is at least one frame long and the
    // loop below doesn't run.
    if (frames == 0)
        buffer->clear();
    float* out = buffer->getWritePointer (0);
    std::vector<uint8_t> block ((size_t) framesPerBlock * 2);
    in->setPosition (start);
    for (int64_t done = 0; done < frames;)
    {
        const int64_t count = std::min (framesPerBlock, frames - done);
        if (in->read (block.data(), (int) count * 2) != (int) count * 2)
        {
            sound.recordError ("SF2 sample data cut short.");
            // The blocks already decoded are kept and the rest, including the block that failed,
            // becomes silence, so the bank can still be played in part.
            buffer->clear (0, (int) done, (int) (frames - done));
            break;
        }
        // Dividing by 32767 makes the highest value exactly 1; the lowest, -32768, comes out
        // slightly below -1.
        for (int64_t i = 0; i < count; ++i)
            out[done + i] = (float) (int16_t) u16 (&block[(size_t) i * 2]) / 32767.0f;
        done += count;
        if (progress != nullptr)
            *progress = (double) done / (double) frames;
        // A stopped load discards the buffer and records no error; the null result tells the
        // caller to attach nothing.
        if (thread != nullptr && thread->threadShouldExit())
            return nullptr;
    }
    return buffer;
}

} // namespace sampler
