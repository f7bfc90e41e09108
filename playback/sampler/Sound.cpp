#include "playback/sampler/Sound.h"

#include "playback/sampler/CheckedSound.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace sampler
{

// ---------------------------------------------------------------------------------------
// Sample

namespace
{
// A count with thousands separators, as the open context writes its counts.
juce::String counted (int64_t n)
{
    const auto digits = juce::String (n < 0 ? -n : n);
    juce::String out (n < 0 ? "-" : "");
    for (int i = 0; i < digits.length(); ++i)
    {
        if (i > 0 && (digits.length() - i) % 3 == 0)
            out << ',';
        out << digits[i];
    }
    return out;
}
} // namespace

bool Sample::readFromFile (juce::AudioFormatManager&, prim::OpenContext& context, juce::String& problem,
                           const juce::Thread* thread)
{
    problem.clear();
    // The same checked path as dropped sounds: the whole file (no larger than any sample
    // may be), its chunks checked, then libsndfile, whose frame count is not trusted beyond
    // the bytes.
    // One question to the system tells a name of no file (an instrument may name thousands).
    struct stat status {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || S_ISDIR (status.st_mode))
    {
        problem = "there is no such file";
        return false;
    }
    const auto fileSize = (juce::int64) status.st_size;
    juce::MemoryBlock bytes;
    if (fileSize > maxSampleFileBytes)
    {
        problem = "the file holds " + counted (fileSize) + " bytes, more than the " + counted (maxSampleFileBytes)
                + " a sample may have";
        return false;
    }
    if (fileSize <= 0 || ! file.loadFileAsData (bytes))
    {
        problem = fileSize <= 0 ? "the file is empty" : "the file cannot be read";
        return false;
    }
    CheckedSound sound (bytes.getData(), bytes.getSize());
    if (! sound.isOpen())
    {
        problem = sound.getProblem();
        return false;
    }

    const auto& info = sound.getInfo();
    const double rate = info.samplerate;
    const int64_t frames = info.frames;
    const int fileChannels = info.channels;
    const int channels = std::min (fileChannels, 2);
    if (! (rate > 0.0) || rate > highestSampleRate)
    {
        problem = "its rate of " + counted ((int64_t) rate) + " Hz is above the " + counted (highestSampleRate)
                + " Hz a sample may have";
        return false;
    }
    if (frames <= 0)
    {
        problem = "it holds no frames";
        return false;
    }
    if (frames > mostSampleFrames || (double) frames > longestSeconds * rate)
    {
        problem = "it claims " + counted (frames) + " frames, more than the "
                + counted (std::min (mostSampleFrames, (int64_t) (longestSeconds * rate))) + " a sample may have at "
                + counted ((int64_t) rate) + " Hz";
        return false;
    }

    const int64_t bufferFrames = frames + 4;
    // The decoding is paid for before it is done: every channel of every frame claimed, the
    // channels dropped included, and it stays paid for when the data is then cut short.
    if (! context.charge (prim::OpenContext::Cost::sampleValues, (std::uint64_t) frames * (std::uint64_t) fileChannels,
                          "decoding its " + counted (frames).toStdString() + " frames of "
                              + std::to_string (fileChannels) + (fileChannels == 1 ? " channel" : " channels")))
    {
        problem = context.getProblem();
        return false;
    }
    auto data = std::make_unique<juce::AudioBuffer<float>> (channels, (int) bufferFrames);
    data->clear();
    constexpr int blockFrames = 4096;
    std::vector<float> interleaved ((size_t) blockFrames * (size_t) fileChannels);
    int64_t read = 0;
    while (read < frames)
    {
        if (thread != nullptr && thread->threadShouldExit())
        {
            problem = "not read, the loading having been stopped";
            return false;
        }
        const auto want = (sf_count_t) std::min<int64_t> (blockFrames, frames - read);
        const auto got = sound.readFrames (interleaved.data(), want);
        if (got <= 0)
            break;
        for (int c = 0; c < channels; ++c)
        {
            auto* out = data->getWritePointer (c, (int) read);
            for (sf_count_t i = 0; i < got; ++i)
                out[i] = interleaved[(size_t) i * (size_t) fileChannels + (size_t) c];
        }
        read += got;
    }
    // Data cut short is refused, not padded with silence.
    if (read != frames)
    {
        problem = "it is cut short at frame " + counted (read) + " of " + counted (frames) + " declared";
        return false;
    }
    if (sound.readFailed())
    {
        problem = "damaged sound: its data cannot be decoded";
        return false;
    }

    juce::int64 from = 0, to = 0;
    if (! sound.findWavLoop (from, to))
        from = to = 0;
    setData (std::move (data), rate, frames, from, to);
    return true;
}

void Sample::setData (std::unique_ptr<juce::AudioBuffer<float>> data, double rate, int64_t frames,
                      int64_t loopFrom, int64_t loopTo)
{
    ownedBuffer = std::move (data);
    buffer = ownedBuffer.get();
    sampleRate = rate;
    length = frames;
    loopStart = loopFrom;
    loopEnd = loopTo;
}

void Sample::attachBuffer (const juce::AudioBuffer<float>* shared)
{
    ownedBuffer.reset();
    buffer = shared;
    length = shared != nullptr ? shared->getNumSamples() : 0;
}

// ---------------------------------------------------------------------------------------
// Sound

Sound::Sound (const juce::File& instrumentFile)
    : file (instrumentFile),
      openContext (std::make_unique<prim::OpenContext> (instrumentFile.getFileName().toStdString(),
                                                        (std::uint64_t) std::max<juce::int64> (0, instrumentFile.getSize())))
{
}

Sound::~Sound() = default;

void Sound::buildRegions()
{
    readSfzFile (file);
}

void Sound::loadSampleData (juce::AudioFormatManager& formatManager, double* progress, juce::Thread* thread)
{
    // An instrument refused while its regions were read has nothing to play its samples.
    if (openContext->wasRefused())
        return;
    // The instrument's allowance grows with the sample files it names (those that will be
    // read), all of them before the first is: what the instrument may cost does not depend
    // on the order its samples are read in.
    for (auto& [path, sample] : samples)
    {
        if (sample->namedNoFile())
            continue;
        const auto size = sample->getFile().getSize();
        if (size > 0 && size <= Sample::maxSampleFileBytes)
            openContext->addFileBytes ((std::uint64_t) size);
    }
    size_t done = 0;
    for (auto& entry : samples)
    {
        // A named reference, not a structured binding: the error's lambda below captures it.
        auto& sample = entry.second;
        // Once a charge was refused the instrument's reading stops: the samples left are
        // not read, each named as such.
        juce::String problem;
        if (sample->namedNoFile())
            problem = "there is no such file";
        const bool read = problem.isEmpty() && ! openContext->wasRefused()
                       && sample->readFromFile (formatManager, *openContext, problem, thread);
        if (! read)
        {
            if (problem.isEmpty())
                problem = "not read, an earlier sample having been refused";
            recordErrorWith ([&]
            {
                juce::String error = "Couldn't load sample \"" + sample->getFile().getFileName() + "\": " + problem;
                if (sample->getLine() > 0)
                    error << " (line " << sample->getLine() << ").";
                return error;
            });
            ++unloadedSamples;
        }
        ++done;
        if (progress != nullptr)
            *progress = (double) done / (double) samples.size();
        if (thread != nullptr && thread->threadShouldExit())
            return;
    }
}

Region* Sound::findRegion (int note, int velocity, Region::Trigger trigger) const
{
    for (auto* region : *regions)
        if (region->accepts (note, velocity, trigger))
            return region;
    return nullptr;
}

namespace
{
// Whether the path lies inside the folder (at any depth), both absolute paths.
bool liesInside (const juce::String& path, juce::String prefix)
{
    if (! path.startsWithChar ('/') || ! prefix.startsWithChar ('/'))
        return false;
    if (! prefix.endsWithChar ('/'))
        prefix << '/';
    return path.length() > prefix.length() && path.startsWith (prefix);
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    return liesInside (file.getFullPathName(), folder.getFullPathName());
}

// The file a path names as the system finds it: every link followed, and the "." and ".."
// after a link taken from where the link leads. Names at the end that do not exist resolve
// through the deepest folder that does. Empty when the path cannot be resolved (a loop of
// links, a name too long, a folder that cannot be searched): such a path cannot be opened.
// The path is absolute, without "." or ".." names (as the framework spells files).
juce::String resolvedBySystem (const juce::File& file, std::uint64_t& lookups)
{
    std::array<char, PATH_MAX> resolved {};
    const auto path = file.getFullPathName();
    ++lookups;
    if (::realpath (path.toRawUTF8(), resolved.data()) != nullptr)
        return juce::String::fromUTF8 (resolved.data());
    if (errno != ENOENT)
        return {};
    // The deepest folder that resolves, found by halving the names: a name missing on the
    // way leaves every longer path missing too, so a path of thousands of names missing
    // costs a dozen lookups, not one for each of its names.
    juce::StringArray names;
    names.addTokens (path, "/", "");
    names.removeEmptyStrings();
    auto prefix = [&names] (int count)
    {
        juce::String text;
        for (int i = 0; i < count; ++i)
            text << "/" << names[i];
        return text.isEmpty() ? juce::String ("/") : text;
    };
    int found = 0, missingFrom = names.size();
    juce::String foundPath ("/");
    while (missingFrom - found > 1)
    {
        const int middle = found + (missingFrom - found) / 2;
        ++lookups;
        if (::realpath (prefix (middle).toRawUTF8(), resolved.data()) != nullptr)
        {
            found = middle;
            foundPath = juce::String::fromUTF8 (resolved.data());
        }
        else if (errno == ENOENT)
            missingFrom = middle;
        else
            return {};
    }
    juce::String missing; // the names not found, from the first of them
    for (int i = found; i < names.size(); ++i)
        missing << "/" << names[i];
    return foundPath == "/" && missing.isNotEmpty() ? missing : foundPath + missing;
}

// The path of a file named from a home folder ("~/a.wav", "~name/a.wav"), from the home
// folder of the user running the program; empty for another user's home folder (no
// instrument's samples lie there).
juce::String fromHomeFolder (const juce::String& path)
{
    const auto user = path.substring (1).upToFirstOccurrenceOf ("/", false, false);
    if (user.isNotEmpty() && user != juce::SystemStats::getLogonName())
        return {};
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName() + path.substring (1 + user.length());
}

// An absolute path with each "." and empty name dropped and each ".." taking out the name
// before it (at the root, nothing), in one pass (the framework's own cleaning goes over all
// the names after each ".." it meets).
juce::String withoutDots (const juce::String& path)
{
    const std::string text = path.toStdString();
    std::vector<std::string_view> names;
    size_t from = 0;
    while (from <= text.size())
    {
        const size_t to = std::min (text.find ('/', from), text.size());
        const std::string_view name (text.data() + from, to - from);
        if (name == "..")
        {
            if (! names.empty())
                names.pop_back();
        }
        else if (! name.empty() && name != ".")
            names.push_back (name);
        from = to + 1;
    }
    std::string joined;
    for (const auto& name : names)
        (joined += '/') += name;
    return joined.empty() ? juce::String ("/") : juce::String::fromUTF8 (joined.data(), (int) joined.size());
}
} // namespace

juce::String Sound::resolvedPath (const juce::File& path)
{
    return resolvedBySystem (path, pathLookups);
}

juce::String Sound::resolvedSamplePath (const juce::File& sampleFile, struct stat& status, bool& statusFound)
{
    statusFound = false;
    // The samples of an instrument lie in few folders: each folder is resolved once, and a
    // sample in it costs one look at its own name (followed further only when it is a link).
    const auto& spelled = sampleFile.getFullPathName();
    const int slash = spelled.lastIndexOfChar ('/');
    auto [known, added] = resolvedFolders.try_emplace (slash > 0 ? spelled.substring (0, slash) : juce::String ("/"));
    if (added)
        known->second = resolvedPath (juce::File (known->first));
    const auto& folderResolved = known->second;
    if (folderResolved.isEmpty())
        return {};
    const auto joined = (folderResolved == "/" ? juce::String() : folderResolved) + "/" + spelled.substring (slash + 1);
    ++pathLookups;
    if (::lstat (joined.toRawUTF8(), &status) != 0)
    {
        if (errno != ENOENT)
            return {};
        status = {};
        statusFound = true;
        return joined;
    }
    if (S_ISLNK (status.st_mode))
        return resolvedPath (juce::File (joined));
    statusFound = true;
    return joined;
}

Sample* Sound::internSample (const juce::String& path, const DefaultPath& defaultPath, int line, PathRefusal& refusal)
{
    refusal = PathRefusal::none;
    // A text met before under the same default path is the answer it had then.
    const auto [named, isNew] = samplesByText.try_emplace ({ defaultPath.number, path });
    if (! isNew)
    {
        refusal = named->second.refusal;
        return named->second.sample;
    }
    auto answer = [&named = named->second, &refusal] (Sample* sample, PathRefusal why)
    {
        named = { sample, why };
        refusal = why;
        return sample;
    };
    // A path from the root or a home folder is taken without the default path.
    const bool fromRoot = path.startsWithChar ('/') || path.startsWithChar ('\\') || path.startsWithChar ('~');
    const size_t pathBytes = path.getNumBytesAsUTF8() + (fromRoot ? 0 : defaultPath.bytes);
    if (pathBytes > longestSamplePath)
        return answer (nullptr, PathRefusal::tooLong);

    // Each new text is charged before its names are taken apart and looked up: it is held
    // here and as the sample's names (spelled, resolved, its folder's), each up to the
    // instrument folder's path and the text together.
    const auto instrumentFolder = file.getParentDirectory();
    const std::uint64_t names = (std::uint64_t) instrumentFolder.getFullPathName().getNumBytesAsUTF8() + pathBytes + 2;
    if (! chargeMade (1, prim::costs::samplePath (names), [line] { return "the sample path of line " + juce::String (line); }))
    {
        samplesByText.erase (named);
        refusal = PathRefusal::notCharged;
        return nullptr;
    }

    // Only files inside the instrument's own folder are samples: a path that leads out of
    // it (an absolute path, one from a home folder "~", "..") is refused before anything is
    // opened. The path is the sample path under the default path under the instrument's
    // folder, where either of them that is absolute starts it, and its "." and ".." are
    // taken out by name.
    const auto samplePath = path.replaceCharacter ('\\', '/');
    const auto folder = defaultPath.text.replaceCharacter ('\\', '/');
    auto absolute = [] (const juce::String& text) { return text.startsWithChar ('/') ? text : fromHomeFolder (text); };
    juce::String full;
    if (samplePath.startsWithChar ('/') || samplePath.startsWithChar ('~'))
        full = absolute (samplePath);
    else if (folder.startsWithChar ('/') || folder.startsWithChar ('~'))
        full = absolute (folder) + "/" + samplePath;
    else
        full = instrumentFolder.getFullPathName() + "/" + folder + "/" + samplePath;
    if (full.isEmpty())
        return answer (nullptr, PathRefusal::outside);
    const juce::File sampleFile (withoutDots (full));
    // The test is on the full names: the framework's own child test recurses without end on
    // a name it leaves relative (a "~" of no user, long enough).
    if (! liesInside (sampleFile, instrumentFolder))
        return answer (nullptr, PathRefusal::outside);

    // A name already met is the sample (or the refusal) it was then, without asking the
    // system again.
    const auto spelled = sampleFile.getFullPathName();
    if (const auto known = samplesBySpelling.find (spelled); known != samplesBySpelling.end())
        return answer (known->second, known->second == nullptr ? PathRefusal::outside : PathRefusal::none);

    // A sample is the file its name resolves to, however it is spelled: through links to
    // folders ("s/a.wav" with s a link to "."), through links to the file, or as another
    // name of it (a hard link). Each file is read once, and a name that resolves outside the
    // instrument's folder is refused as one that names it. A name that does not resolve
    // cannot be opened either; it stays the sample it spells, which will not load.
    Sample* sample = nullptr;
    struct stat status {};
    bool statusFound = false;
    auto resolved = resolvedSamplePath (sampleFile, status, statusFound);
    if (resolved.isNotEmpty())
    {
        if (instrumentFolderResolved.isEmpty())
            instrumentFolderResolved = resolvedPath (instrumentFolder);
        if (instrumentFolderResolved.isEmpty() || ! liesInside (resolved, instrumentFolderResolved))
        {
            samplesBySpelling.emplace (spelled, nullptr);
            return answer (nullptr, PathRefusal::outside);
        }
    }
    else
        resolved = spelled;

    if (! statusFound)
    {
        ++pathLookups;
        if (::stat (resolved.toRawUTF8(), &status) != 0)
            status = {};
    }
    const bool exists = status.st_nlink > 0;
    const std::pair<std::uint64_t, std::uint64_t> identity { (std::uint64_t) status.st_dev, (std::uint64_t) status.st_ino };
    if (exists)
        if (const auto same = samplesByIdentity.find (identity); same != samplesByIdentity.end())
            sample = same->second;
    if (sample == nullptr)
    {
        auto& slot = samples[resolved];
        if (slot == nullptr)
        {
            slot = std::make_unique<Sample> (juce::File (resolved));
            slot->setLine (line);
        }
        sample = slot.get();
        if (exists)
            samplesByIdentity.emplace (identity, sample);
        else
            sample->setNamedNoFile();
    }
    samplesBySpelling.emplace (spelled, sample);
    return answer (sample, PathRefusal::none);
}

void Sound::appendRegion (std::unique_ptr<Region> region)
{
    ownRegionList.push_back (region.get());
    ownedRegions.push_back (std::move (region));
}

bool Sound::chargeRegions (std::uint64_t count, const std::function<juce::String()>& what)
{
    return chargeMade (count, prim::costs::samplerRegion, what);
}

bool Sound::chargeMade (std::uint64_t count, const prim::costs::Made& each, const std::function<juce::String()>& what)
{
    // Most regions are charged one or a few at a time: their words are made only when refused.
    return openContext->chargeMade (count * each.objects, count * each.memory, [&what] { return what().toStdString(); });
}

void Sound::removeOwnRegions()
{
    ownRegionList.clear();
    ownedRegions.clear();
}

void Sound::recordError (const juce::String& text)
{
    recordErrorWith ([&text] { return text; });
}

void Sound::recordErrorWith (const std::function<juce::String()>& text)
{
    ++errorCount;
    if (errorCount <= mostErrorsListed)
    {
        errors.add (text());
        return;
    }
    const int more = errorCount - mostErrorsListed;
    const auto line = "... and " + counted (more) + (more == 1 ? " more error." : " more errors.");
    if (more == 1)
        errors.add (line);
    else
        errors.set (errors.size() - 1, line);
}

void Sound::recordUnsupported (const juce::String& name)
{
    if (! unsupportedNames.insert (name).second)
        return;
    const int more = (int) unsupportedNames.size() - mostErrorsListed;
    if (more <= 0)
        warnings.add ("unsupported opcode: " + name);
    else
    {
        const auto line = "... and " + counted (more) + (more == 1 ? " more unsupported opcode." : " more unsupported opcodes.");
        if (more == 1)
            warnings.add (line);
        else
            warnings.set (warnings.size() - 1, line);
    }
}

void Sound::useRegionList (const std::vector<Region*>* list)
{
    regions = list != nullptr ? list : &ownRegionList;
}

void Sound::readSfzFile (const juce::File& sfzFile)
{
    juce::MemoryBlock bytes;
    if (! sfzFile.existsAsFile() || ! sfzFile.loadFileAsData (bytes))
    {
        recordError ("Couldn't read \"" + sfzFile.getFullPathName() + "\"");
        return;
    }
    readSfz (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// ---------------------------------------------------------------------------------------
// The SFZ text reader

namespace
{

bool isBlank (char c) { return c == ' ' || c == '\t'; }
bool isLineEnd (char c) { return c == '\r' || c == '\n'; }
bool isDigit (char c) { return c >= '0' && c <= '9'; }

// The leading integer of a value, saturated at the 64-bit limits; 0 when there is none.
int64_t leadingInt64 (std::string_view v)
{
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        negative = v[i++] == '-';
    int64_t value = 0;
    const int64_t limit = std::numeric_limits<int64_t>::max();
    for (; i < v.size() && isDigit (v[i]); ++i)
    {
        const int digit = v[i] - '0';
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

int32_t leadingInt (std::string_view v)
{
    return (int32_t) std::clamp<int64_t> (leadingInt64 (v), std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

// The leading decimal number of a value, within the float range; 0 when there is none.
float leadingFloat (std::string_view v)
{
    size_t i = 0;
    if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        ++i;
    const size_t digitsFrom = i;
    while (i < v.size() && isDigit (v[i]))
        ++i;
    if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && isDigit (v[i]);)
            ++i;
    if (i == digitsFrom || (i == digitsFrom + 1 && v[digitsFrom] == '.'))
        return 0.0f;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < v.size() && (v[j] == '+' || v[j] == '-'))
            ++j;
        if (j < v.size() && isDigit (v[j]))
        {
            while (j < v.size() && isDigit (v[j]))
                ++j;
            i = j;
        }
    }
    const std::string number (v.substr (0, i));
    const double value = std::strtod (number.c_str(), nullptr);
    return (float) std::clamp (value, (double) -FLT_MAX, (double) FLT_MAX);
}

int32_t noteValue (std::string_view v)
{
    if (v.empty())
        return 0;
    if (isDigit (v[0]))
        return leadingInt (v);
    int64_t note = 0;
    switch (v[0])
    {
        case 'A': case 'a': note = 12; break;
        case 'B': case 'b': note = 14; break;
        case 'C': case 'c': note = 3; break;
        case 'D': case 'd': note = 5; break;
        case 'E': case 'e': note = 7; break;
        case 'F': case 'f': note = 8; break;
        case 'G': case 'g': note = 10; break;
        default: break;
    }
    size_t octaveFrom = 1;
    if (v.size() > 1 && (v[1] == 'b' || v[1] == '#'))
    {
        note += v[1] == '#' ? 1 : -1;
        octaveFrom = 2;
    }
    const int64_t octave = std::clamp<int64_t> (leadingInt64 (v.substr (std::min (octaveFrom, v.size()))),
                                                -100000000, 100000000);
    return (int32_t) std::clamp<int64_t> (octave * 12 + note + 9, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

} // namespace

void Sound::readSfz (const char* text, size_t length)
{
    const char* p = text;
    const char* const end = text + length;

    Region groupRegion, currentRegion;
    Region* building = nullptr;
    bool inControl = false;
    DefaultPath defaultPath;
    int line = 1;

    auto error = [&] (const char* message)
    {
        recordErrorWith ([&] { return juce::String (message) + " (line " + juce::String (line) + ")."; });
    };
    auto takeLineEnd = [&]
    {
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        ++p;
        ++line;
    };
    auto skipBlanks = [&] { while (p < end && isBlank (*p)) ++p; };
    auto skipToLineEnd = [&] { while (p < end && ! isLineEnd (*p)) ++p; };
    // Each region is charged before it is made; once one is refused the instrument is.
    bool refused = false;
    int regionLine = 0;
    auto storeCurrent = [&]
    {
        if (building != &currentRegion || refused)
            return;
        refused = ! chargeRegions (1, [&] { return "the region of line " + juce::String (regionLine); });
        if (! refused)
            appendRegion (std::make_unique<Region> (currentRegion));
    };
    auto readValue = [&]
    {
        const char* from = p;
        while (p < end && ! isBlank (*p) && ! isLineEnd (*p))
            ++p;
        return std::string_view (from, (size_t) (p - from));
    };
    // A path may hold blanks: it ends at a tab, a line end or the end of the text, or, when
    // an '=' follows, at the blank before the word that the '=' belongs to. An '=' before
    // any blank leaves no such word: the value is skipped and the path is empty.
    auto readPath = [&]
    {
        const char* from = p;
        const char* blankAt = nullptr;
        bool inBlanks = false;
        while (p < end)
        {
            const char c = *p;
            if (c == ' ')
            {
                if (! inBlanks)
                    blankAt = p;
                inBlanks = true;
            }
            else if (c == '\t' || isLineEnd (c))
                break;
            else if (c == '=')
            {
                if (blankAt == nullptr)
                {
                    readValue();
                    return juce::String();
                }
                p = blankAt;
                return juce::String (from, (size_t) (blankAt - from));
            }
            else
                inBlanks = false;
            ++p;
        }
        const char* to = p;
        while (to > from && to[-1] == ' ')
            --to;
        return juce::String (from, (size_t) (to - from));
    };

    auto opcode = [&] (std::string_view name)
    {
        if (inControl)
        {
            if (name == "default_path")
            {
                defaultPath.text = readPath();
                defaultPath.bytes = defaultPath.text.getNumBytesAsUTF8();
                ++defaultPath.number;
            }
            else
            {
                readValue();
                recordUnsupported (juce::String (name.data(), name.size()) + " (in <control>)");
            }
            return;
        }
        if (name == "sample")
        {
            const auto path = readPath();
            if (path.isEmpty())
            {
                error ("Empty sample path");
                ++unloadedSamples;
            }
            else if (building != nullptr)
            {
                PathRefusal refusal = PathRefusal::none;
                building->sample = internSample (path, defaultPath, line, refusal);
                if (refusal == PathRefusal::notCharged)
                    refused = true;
                else if (building->sample == nullptr)
                {
                    recordErrorWith ([&]
                    {
                        // A path is named by its first 256 characters at most.
                        const auto spelled = defaultPath.text + path;
                        const auto shown = spelled.length() > 256 ? spelled.substring (0, 256) + "..." : spelled;
                        const auto why = refusal == PathRefusal::tooLong
                                             ? "is longer than the " + counted ((int64_t) longestSamplePath) + " bytes a path may have"
                                             : juce::String ("leads outside the instrument's folder");
                        return "Sample path \"" + shown + "\" " + why + " (line " + juce::String (line) + ").";
                    });
                    ++unloadedSamples;
                }
            }
            else
                error ("Adding sample outside a group or region");
            return;
        }
        const auto value = readValue();
        if (building == nullptr)
        {
            error ("Setting a parameter outside a region or group");
            return;
        }
        Region& r = *building;
        if (name == "lokey") r.lokey = noteValue (value);
        else if (name == "hikey") r.hikey = noteValue (value);
        else if (name == "key") r.lokey = r.hikey = r.pitch_keycenter = noteValue (value);
        else if (name == "lovel") r.lovel = leadingInt (value);
        else if (name == "hivel") r.hivel = leadingInt (value);
        else if (name == "trigger")
            r.trigger = value == "release" ? Region::release
                      : value == "first"   ? Region::first
                      : value == "legato"  ? Region::legato
                                           : Region::attack;
        else if (name == "group") r.group = leadingInt (value);
        else if (name == "off_by") r.off_by = leadingInt64 (value);
        else if (name == "offset") r.offset = leadingInt64 (value);
        else if (name == "end")
        {
            const int64_t e = leadingInt64 (value);
            if (e < 0)
                r.negative_end = true;
            else
                r.end = e;
        }
        else if (name == "loop_mode")
        {
            if (value == "no_loop") r.loop_mode = Region::no_loop;
            else if (value == "one_shot") r.loop_mode = Region::one_shot;
            else if (value == "loop_continuous") r.loop_mode = Region::loop_continuous;
            else recordUnsupported (juce::String (name.data(), name.size()) + "=" + juce::String (value.data(), value.size()));
        }
        else if (name == "loop_start") r.loop_start = leadingInt64 (value);
        else if (name == "loop_end") r.loop_end = leadingInt64 (value);
        else if (name == "transpose") r.transpose = leadingInt (value);
        else if (name == "tune") r.tune = leadingInt (value);
        else if (name == "pitch_keycenter") r.pitch_keycenter = noteValue (value);
        else if (name == "pitch_keytrack") r.pitch_keytrack = leadingInt (value);
        else if (name == "bend_up") r.bend_up = leadingInt (value);
        else if (name == "bend_down") r.bend_down = leadingInt (value);
        else if (name == "volume") r.volume = leadingFloat (value);
        else if (name == "pan") r.pan = leadingFloat (value);
        else if (name == "amp_veltrack") r.amp_veltrack = leadingFloat (value);
        else if (name == "ampeg_delay") r.ampeg.delay = leadingFloat (value);
        else if (name == "ampeg_start") r.ampeg.start = leadingFloat (value);
        else if (name == "ampeg_attack") r.ampeg.attack = leadingFloat (value);
        else if (name == "ampeg_hold") r.ampeg.hold = leadingFloat (value);
        else if (name == "ampeg_decay") r.ampeg.decay = leadingFloat (value);
        else if (name == "ampeg_sustain") r.ampeg.sustain = leadingFloat (value);
        else if (name == "ampeg_release") r.ampeg.release = leadingFloat (value);
        else if (name == "ampeg_vel2delay") r.ampeg_veltrack.delay = leadingFloat (value);
        else if (name == "ampeg_vel2attack") r.ampeg_veltrack.attack = leadingFloat (value);
        else if (name == "ampeg_vel2hold") r.ampeg_veltrack.hold = leadingFloat (value);
        else if (name == "ampeg_vel2decay") r.ampeg_veltrack.decay = leadingFloat (value);
        else if (name == "ampeg_vel2sustain") r.ampeg_veltrack.sustain = leadingFloat (value);
        else if (name == "ampeg_vel2release") r.ampeg_veltrack.release = leadingFloat (value);
        else if (name == "default_path") error ("\"default_path\" outside of <control> tag");
        else recordUnsupported (juce::String (name.data(), name.size()));
    };

    while (p < end && ! refused)
    {
        skipBlanks();
        if (p >= end)
            break;
        if (*p == '/')
        {
            skipToLineEnd();
            if (p < end)
                takeLineEnd();
            continue;
        }
        if (isLineEnd (*p))
        {
            takeLineEnd();
            continue;
        }

        bool lineDone = false;
        while (! lineDone && p < end && ! refused)
        {
            if (*p == '<')
            {
                const char* nameFrom = ++p;
                while (p < end && *p != '>' && ! isLineEnd (*p))
                    ++p;
                if (p >= end || *p != '>')
                {
                    error ("Unterminated tag");
                    p = end;
                    break;
                }
                const std::string_view name (nameFrom, (size_t) (p - nameFrom));
                ++p;
                if (name == "region")
                {
                    storeCurrent();
                    currentRegion = groupRegion;
                    building = &currentRegion;
                    regionLine = line;
                    inControl = false;
                }
                else if (name == "group")
                {
                    storeCurrent();
                    groupRegion.setDefaults();
                    building = &groupRegion;
                    inControl = false;
                }
                else if (name == "control")
                {
                    storeCurrent();
                    groupRegion.setDefaults();
                    building = nullptr;
                    inControl = true;
                }
                else
                    error ("Illegal tag");
            }
            else if (*p == '/')
                skipToLineEnd();
            else
            {
                const char* nameFrom = p;
                while (p < end && *p != '=' && ! isBlank (*p) && ! isLineEnd (*p))
                    ++p;
                if (p >= end || *p != '=')
                    error ("Malformed parameter");
                else
                {
                    const std::string_view name (nameFrom, (size_t) (p - nameFrom));
                    ++p;
                    opcode (name);
                }
            }
            skipBlanks();
            if (p < end && isLineEnd (*p))
            {
                takeLineEnd();
                lineDone = true;
            }
        }
    }
    storeCurrent();
    if (refused)
    {
        // An instrument that costs more than it may is not played at all.
        recordError ("Couldn't read the instrument: " + juce::String (openContext->getProblem()) + ".");
        removeOwnRegions();
    }
}

} // namespace sampler
