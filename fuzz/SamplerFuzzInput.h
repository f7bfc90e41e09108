#pragma once

// What the sampler's fuzz targets do with one input: read it as an SFZ instrument with its
// sample files, or as an SF2 bank, then play a few notes of every region list it made.
// Returns the number of regions read (the replay checks that seeds reach them).
//
// An SFZ input is the instrument's text, then the files of its folder, each after the marker
// fileMarker ("\0FILE "): a relative name up to the line's end, then the file's bytes up to
// the next marker. A name "NAME -> TARGET" makes NAME a symbolic link to TARGET instead, and
// the part's bytes are unused. The harness writes the text as "instrument.sfz" and the files
// into a folder of its own, emptied for every input, and the instrument is read from there as
// the program reads one (regions, then every sample file through its checks and readers), so
// that sample paths, links and the sound readers meet what the input spells. Names and link
// targets stay inside the folder: no absolute name, no "." or ".." step, at most maxDepth
// steps of the characters of safeNameCharacters; at most maxFiles parts of at most
// maxFileBytes bytes are written, the others skipped. A part may not make the instrument's
// own file name (instrumentFileName) a folder or a link: "instrument.sfz/x" and
// "instrument.sfz -> a.wav" are skipped too (a part named "instrument.sfz" is written, and
// the text then replaces it).

#include "sampler/SamplerFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sampler_fuzz
{
inline constexpr std::string_view fileMarker { "\0FILE ", 6 };
inline constexpr std::string_view linkArrow = " -> ";
inline constexpr size_t maxFiles = 8;
inline constexpr size_t maxFileBytes = 256 * 1024;
inline constexpr size_t maxNameBytes = 120;
inline constexpr int maxDepth = 4;
inline constexpr std::string_view safeNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._-#()+,=[]";
inline constexpr std::string_view instrumentFileName = "instrument.sfz";

struct SfzFile
{
    std::string name;
    std::string linkTarget; // a symbolic link when not empty
    std::string_view bytes;
};

struct SfzInput
{
    std::string_view text;
    std::vector<SfzFile> files; // those within the bounds, in input order
    size_t skipped = 0;         // parts out of bounds
};

// Whether the name is relative, of 1 to maxDepth steps, none "." or "..", each of the safe
// characters only: a name that cannot lead outside the folder, by itself or through links
// whose targets are such names too.
inline bool isSafeName (std::string_view name)
{
    if (name.empty() || name.size() > maxNameBytes || name.front() == '/' || name.back() == '/')
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t end = std::min (name.find ('/', start), name.size());
        const auto step = name.substr (start, end - start);
        if (step.empty() || step == "." || step == ".." || ++depth > maxDepth)
            return false;
        for (char c : step)
            if (safeNameCharacters.find (c) == std::string_view::npos)
                return false;
        start = end + 1;
    }
    return true;
}

// Whether writing the part would leave something other than a file at the instrument's own
// name: a folder holding the part, or a link.
inline bool takesInstrumentName (std::string_view name, bool isLink)
{
    const auto firstStep = name.substr (0, name.find ('/'));
    return firstStep == instrumentFileName && (isLink || firstStep.size() < name.size());
}

// The input split into the instrument's text and its files (see above).
inline SfzInput splitSfzInput (const std::uint8_t* data, size_t size)
{
    const std::string_view all (reinterpret_cast<const char*> (data), size);
    SfzInput input;
    size_t at = all.find (fileMarker);
    input.text = all.substr (0, at);
    while (at != std::string_view::npos)
    {
        const size_t begin = at + fileMarker.size();
        at = all.find (fileMarker, begin);
        const auto part = all.substr (begin, (at == std::string_view::npos ? all.size() : at) - begin);
        const size_t lineEnd = part.find ('\n');
        const auto line = part.substr (0, lineEnd);
        SfzFile file;
        file.bytes = lineEnd == std::string_view::npos ? std::string_view() : part.substr (lineEnd + 1);
        const size_t arrow = line.find (linkArrow);
        file.name = std::string (line.substr (0, arrow));
        if (arrow != std::string_view::npos)
            file.linkTarget = std::string (line.substr (arrow + linkArrow.size()));
        const bool isLink = arrow != std::string_view::npos;
        const bool fits = isSafeName (file.name) && (! isLink || isSafeName (file.linkTarget))
                       && ! takesInstrumentName (file.name, isLink) && file.bytes.size() <= maxFileBytes
                       && input.files.size() < maxFiles;
        if (fits)
            input.files.push_back (std::move (file));
        else
            ++input.skipped;
    }
    return input;
}

// The folder of this process's instruments: the system's temporary folder's
// "sfz_fuzzer-<process id>" (each process of a fork-mode run has its own).
inline const std::filesystem::path& instrumentFolder()
{
    static const std::filesystem::path folder = []
    {
        std::error_code error;
        auto base = std::filesystem::temp_directory_path (error);
        if (error)
            base = "/tmp";
        return base / ("sfz_fuzzer-" + std::to_string ((long) ::getpid()));
    }();
    return folder;
}

inline void removeInstrumentFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all (instrumentFolder(), ignored);
}

// The folder made empty; it is removed when the process ends normally.
inline const std::filesystem::path& emptyInstrumentFolder()
{
    // The folder's name is made before the removal is registered, so that it outlives it.
    [[maybe_unused]] static const bool removedAtExit = (instrumentFolder(), std::atexit (removeInstrumentFolder) == 0);
    std::error_code error;
    std::filesystem::remove_all (instrumentFolder(), error);
    std::filesystem::create_directories (instrumentFolder(), error);
    if (error)
        std::abort();
    return instrumentFolder();
}

// Writes the input's files into the folder; the number written.
inline size_t writeSfzFiles (const SfzInput& input, const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    size_t written = 0;
    for (const auto& file : input.files)
    {
        const fs::path path = folder / file.name;
        std::error_code error;
        fs::create_directories (path.parent_path(), error);
        if (error)
            continue;
        if (! file.linkTarget.empty())
        {
            fs::create_symlink (file.linkTarget, path, error);
            written += error ? 0 : 1;
            continue;
        }
        // A name already written (or a link to a folder) is skipped; a link to a file is
        // written through, which stays inside the folder.
        if (fs::is_directory (path, error))
            continue;
        const juce::File target (juce::String::fromUTF8 (path.c_str()));
        written += target.replaceWithData (file.bytes.data(), file.bytes.size()) ? 1 : 0;
    }
    return written;
}

inline int playSome (sampler::Sound::Ptr sound)
{
    samplertest::Rig rig (sound, 8);
    for (int note : { 0, 21, 60, 61, 108, 127 })
    {
        rig.synth.noteOn (1, note, 0.9f);
        rig.render (64);
        rig.synth.handlePitchWheel (1, 16383);
        rig.synth.noteOff (1, note, 0.0f, true);
        rig.render (64);
    }
    return sound->getNumRegions();
}

// What reading an SFZ input did: its regions, and the samples that loaded.
struct SfzOutcome
{
    int regions = 0;
    int samplesLoaded = 0;
};

inline SfzOutcome readSfzInputInFolder (const std::uint8_t* data, size_t size)
{
    const auto input = splitSfzInput (data, size);
    const auto& folder = emptyInstrumentFolder();
    writeSfzFiles (input, folder);
    const juce::File instrument (juce::String::fromUTF8 ((folder / instrumentFileName).c_str()));
    // Written last: a file part of that name does not replace the input's text.
    if (! instrument.replaceWithData (input.text.data(), input.text.size()))
        std::abort();

    // The sample reader does not use the formats (CheckedSound reads every sample file);
    // the program registers the basic ones.
    static juce::AudioFormatManager formats;
    [[maybe_unused]] static const bool registered = (formats.registerBasicFormats(), true);
    sampler::Sound::Ptr sound = new sampler::Sound (instrument);
    sound->buildRegions();
    sound->loadSampleData (formats, nullptr, nullptr);
    SfzOutcome outcome;
    for (const auto& entry : sound->getSamples())
        outcome.samplesLoaded += entry.second->getBuffer() != nullptr ? 1 : 0;
    outcome.regions = playSome (sound);
    return outcome;
}

inline int readSfzInput (const std::uint8_t* data, size_t size) { return readSfzInputInFolder (data, size).regions; }

inline int readSf2Input (const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes (data, data + size);
    auto bank = samplertest::readBank (bytes);
    int regions = 0;
    for (int i = 0; i < std::min (bank->subsoundCount(), 4); ++i)
    {
        bank->selectSubsound (i);
        regions += playSome (bank);
    }
    return regions;
}

} // namespace sampler_fuzz
