#pragma once

#include "playback/sampler/Region.h"
#include "primitives/OpenContext.h"
#include "primitives/OpenCosts.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace sampler
{

// The frames of one sample: read from a file, or (in an SF2 bank) a share of the bank's one
// buffer at one sample rate.
class Sample
{
public:
    explicit Sample (const juce::File& sampleFile) : file (sampleFile) {}
    explicit Sample (double rate) : sampleRate (rate) {}

    // Reads the file (WAV, AIFF or FLAC, no larger than maxSampleFileBytes) through the
    // checks of CheckedSound and libsndfile, as dropped sounds are read; the format manager
    // is not used. Refuses damaged chunks, a header that claims more frames than the bytes
    // hold, more than ten minutes or mostSampleFrames, a rate above highestSampleRate, and
    // data cut short. A WAV file's first sampler-chunk loop is the sample's own loop.
    // The decoding is charged to the instrument's open context before a frame is decoded:
    // every value of every channel the header claims (all channels are decoded, at most two
    // kept), and it stays charged when the data then turns out cut short. A charge refused
    // refuses the sample. On failure, problem says why ("it is cut short at frame 4,096 of
    // 8,388,600 declared", or the context's words). A thread given is asked before each block
    // of frames whether it should stop: a load being replaced ends within one block, not
    // after the sample's seconds of decoding, since the message thread waits for it.
    bool readFromFile (juce::AudioFormatManager& formatManager, prim::OpenContext& context, juce::String& problem,
                       const juce::Thread* thread = nullptr);
    // Shares a buffer owned elsewhere (the SF2 bank's); the length becomes its frame count.
    void attachBuffer (const juce::AudioBuffer<float>* shared);

    const juce::File& getFile() const { return file; }
    const juce::AudioBuffer<float>* getBuffer() const { return buffer; }
    double getSampleRate() const { return sampleRate; }
    int64_t getLength() const { return length; }
    int64_t getLoopStart() const { return loopStart; }
    int64_t getLoopEnd() const { return loopEnd; }

    // Made from data in hand, for the tests and tools.
    void setData (std::unique_ptr<juce::AudioBuffer<float>> data, double rate, int64_t frames,
                  int64_t loopFrom = 0, int64_t loopTo = 0);

    static constexpr double longestSeconds = 600.0;
    // The highest rate a sample may have, and the most frames it may hold whatever its
    // rate (about six minutes at 44,100 Hz): what an instrument's note can need. A header
    // past either is refused before a frame is decoded.
    static constexpr int highestSampleRate = 192000;
    static constexpr int64_t mostSampleFrames = int64_t (1) << 24;
    // No sample file is read whole when it is larger than this.
    static constexpr juce::int64 maxSampleFileBytes = 512 * 1024 * 1024;

    // Whether the sample's name named no file when the instrument named it: it is not looked
    // for again when the samples are read (an instrument may name thousands such).
    bool namedNoFile() const { return noFile; }
    void setNamedNoFile() { noFile = true; }

    // The line of the instrument's text that first names the sample (0 when none does).
    int getLine() const { return line; }
    void setLine (int firstLine) { line = firstLine; }

private:
    juce::File file;
    std::unique_ptr<juce::AudioBuffer<float>> ownedBuffer;
    const juce::AudioBuffer<float>* buffer = nullptr;
    double sampleRate = 0.0;
    int64_t length = 0;
    int64_t loopStart = 0, loopEnd = 0;
    int line = 0;
    bool noFile = false;
};

// The order of texts by their UTF-8 bytes, which is the order of their characters: the
// paths an instrument names share long beginnings (its folder), which a byte comparison
// passes quickly.
struct Utf8Order
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
    }
    bool operator() (const std::pair<int, juce::String>& a, const std::pair<int, juce::String>& b) const noexcept
    {
        return a.first != b.first ? a.first < b.first : (*this) (a.second, b.second);
    }
};

// An instrument: its regions, the samples they play, and what went wrong reading it.
class Sound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Sound>;

    explicit Sound (const juce::File& instrumentFile);
    ~Sound() override;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    virtual void buildRegions();
    // Reads every sample of the instrument, charging each to the instrument's open context
    // (sized first by all the sample files that will be read); a sample that does not load
    // is an error naming it, the reason and the line of the region that names it. Once a
    // charge is refused the samples left are not read.
    virtual void loadSampleData (juce::AudioFormatManager& formatManager, double* progress, juce::Thread* thread);
    virtual int subsoundCount() { return 1; }
    virtual juce::String subsoundLabel (int) { return {}; }
    virtual void selectSubsound (int) {}
    virtual int currentSubsound() { return 0; }

    const juce::File& getFile() const { return file; }
    // What opening the instrument may cost and has cost: one context, named by the instrument
    // file and sized by it and (once loadSampleData starts) by the sample files it names,
    // charged for every sample decoded.
    prim::OpenContext& getOpenContext() const { return *openContext; }
    Region* findRegion (int note, int velocity, Region::Trigger trigger) const;
    int getNumRegions() const { return (int) regions->size(); }
    Region* getRegion (int index) const { return (*regions)[(size_t) index]; }

    // The folder an instrument's text names its samples under (its "default_path"): the text,
    // its length in bytes, and a number that tells it from the text's other default paths.
    struct DefaultPath
    {
        juce::String text;
        size_t bytes = 0;
        int number = 0;
    };
    // Why internSample gave no sample.
    enum class PathRefusal
    {
        none,
        outside,     // the path leads outside the instrument's folder
        tooLong,     // it spells more bytes than any path the system opens
        notCharged   // the instrument's open context refused it: the instrument is refused
    };
    // The longest path (default path and sample path together, in bytes) a sample may have:
    // the system opens no longer one.
    static constexpr size_t longestSamplePath = 4095;
    // The sample of a path beside the instrument file (under the default path when given),
    // one per file the path resolves to (links followed, hard links one file), remembering
    // the first line that names it; null, with nothing read, when the path leads outside the
    // instrument's folder by its name or through links, or is longer than longestSamplePath
    // (refusal says which). The same text under the same default path is the same answer
    // again, without further work; each new text is charged to the instrument's open context
    // (one object and the memory of its names) before the work on it is done.
    Sample* internSample (const juce::String& path, const DefaultPath& defaultPath, int line, PathRefusal& refusal);
    void appendRegion (std::unique_ptr<Region> region);

    // Charges count regions about to be made, each one object and its memory as sequence
    // memory (prim::costs::samplerRegion: a region costs nothing to read and some 200 bytes to
    // hold, and a bank of a few kilobytes can name millions of them); false, charging nothing
    // more, when the context refuses them (its problem then names them by what, called only
    // then: "preset \"P\", naming instrument \"I\" of 4,100 regions after 0 of its own,").
    bool chargeRegions (std::uint64_t count, const std::function<juce::String()>& what);
    // The same for count things of a kind of the table of costs (what a bank's instrument
    // holds while the bank is read, a sample path).
    bool chargeMade (std::uint64_t count, const prim::costs::Made& each, const std::function<juce::String()>& what);
    // At most this many errors are listed; the ones after them are counted in one last line,
    // "... and 1,234 more errors.": a damaged text of a megabyte can hold half a million.
    static constexpr int mostErrorsListed = 100;
    void recordError (const juce::String& text);
    // The same, the text made only when it is listed.
    void recordErrorWith (const std::function<juce::String()>& text);
    // Warns once of each name not supported; past mostErrorsListed warnings, the names not
    // met before are counted in one last line, "... and 1,234 more unsupported opcodes.".
    void recordUnsupported (const juce::String& name);

    void readSfzFile (const juce::File& sfzFile);
    void readSfz (const char* text, size_t length);

    const juce::StringArray& getErrors() const { return errors; }
    // The samples named by the instrument that it does not have: paths refused, empty, or
    // files that did not load. A region of such a sample stays silent.
    int getUnloadedSampleCount() const { return unloadedSamples; }
    const juce::StringArray& getWarnings() const { return warnings; }
    // The lookups of names the system was asked for while the sample paths were resolved
    // (each resolution of a path, each look at a name).
    std::uint64_t getPathLookups() const { return pathLookups; }
    // The samples by the full path of the file each resolves to, in path order.
    const std::map<juce::String, std::unique_ptr<Sample>, Utf8Order>& getSamples() const { return samples; }

    // The synthesiser that plays the sound hands over its lock, under which the region
    // list is swapped while notes may be starting.
    void setPlayingLock (const juce::CriticalSection* lock) { playingLock = lock; }

protected:
    // The region list in use: the sound's own, or (SF2) the selected preset's.
    void useRegionList (const std::vector<Region*>* list);
    // Drops the regions of the sound's own list (an instrument refused while it was read).
    void removeOwnRegions();
    const juce::CriticalSection* getPlayingLock() const { return playingLock; }

private:
    juce::File file;
    std::unique_ptr<prim::OpenContext> openContext;
    std::vector<std::unique_ptr<Region>> ownedRegions;
    std::vector<Region*> ownRegionList;
    const std::vector<Region*>* regions = &ownRegionList;
    std::map<juce::String, std::unique_ptr<Sample>, Utf8Order> samples;
    // The samples (null: refused) of the names met, and of the files met (device, inode).
    std::map<juce::String, Sample*, Utf8Order> samplesBySpelling;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Sample*> samplesByIdentity;
    // The answers given for each text of a sample path under each default path.
    struct NamedSample
    {
        Sample* sample = nullptr;
        PathRefusal refusal = PathRefusal::none;
    };
    std::map<std::pair<int, juce::String>, NamedSample, Utf8Order> samplesByText;
    // The folders of the samples met, as spelled and as the system resolves them.
    std::map<juce::String, juce::String, Utf8Order> resolvedFolders;
    // The resolved name of a sample's file; status (when found) is what the system tells of
    // the file it names, or has st_nlink 0 when the name is known to name no file.
    juce::String resolvedSamplePath (const juce::File& sampleFile, struct stat& status, bool& statusFound);
    juce::String resolvedPath (const juce::File& file);
    std::uint64_t pathLookups = 0;
    juce::String instrumentFolderResolved;
    juce::StringArray errors;
    int errorCount = 0;
    juce::StringArray warnings;
    std::set<juce::String, Utf8Order> unsupportedNames;
    int unloadedSamples = 0;
    const juce::CriticalSection* playingLock = nullptr;
};

} // namespace sampler
