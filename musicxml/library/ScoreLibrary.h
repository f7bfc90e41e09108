#pragma once

#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace menc
{
class Music;
}

// The score library: catalogs ("index.xml", the xmltable format) and score files (".mgf",
// music graph archives) in the built-in collection, a zip archive built into the program,
// and in the user's folder of imported scores. A path that is an absolute file path names
// files; any other path names an entry of the built-in archive, looked up by exact name.
class ScoreLibrary
{
public:
    // Over the built-in collection.
    ScoreLibrary();
    // Over another zip archive in memory (not copied: it must outlive the library).
    ScoreLibrary (const void* zipData, std::size_t zipSize);
    ~ScoreLibrary();

    ScoreLibrary (const ScoreLibrary&) = delete;
    ScoreLibrary& operator= (const ScoreLibrary&) = delete;

    // The built-in collection's bytes.
    static const void* builtInArchiveData() noexcept;
    static std::size_t builtInArchiveSize() noexcept;

    // The score file of a catalog path: an absolute path with its extension replaced by
    // ".mgf"; an archive path without its last three characters plus "mgf".
    static juce::String scoreFilePath (const juce::String& path);

    // The score of a catalog path (scoreFilePath), or null when it is missing, empty or
    // damaged.
    std::unique_ptr<menc::Music> loadScore (const juce::String& path) const;

    // The whole entry or file; true only when it exists and holds at least one byte.
    bool readEntry (const juce::String& path, juce::MemoryBlock& bytes) const;
    bool readEntryAsText (const juce::String& path, juce::String& text) const;

    // The root element of a catalog, or null when it is missing or not XML (read in time
    // linear in its bytes). A catalog read from a file gets the attribute "directory" with the
    // full path of its folder; its rows' titles and composers are cut as rowText cuts them.
    std::unique_ptr<juce::XmlElement> readCatalog (const juce::String& path) const;

    // A catalog row keeps its title and composer to this many characters: a longer text is
    // cut, its last kept character an ellipsis, when the row is written and when it is read.
    static constexpr int maximumRowTextLength = 300;
    static juce::String rowText (const juce::String& text);

    // Writes the empty catalog titled title (the file's name without extension when empty)
    // unless the file exists; an existing file is left alone (and is a success).
    static juce::Result writeEmptyCatalog (const juce::File& file, const juce::String& title);

    // Sets the row of the file in a catalog file: the row whose file is the same, else the
    // first whose file has the same name without extension, else a new row "row" at the end;
    // its "composer", "title", "key", "meter" and "file" are set in this order (the composer
    // and the title cut by rowText). The catalog is
    // replaced in one step; on failure it stays as it was.
    juce::Result addCatalogRow (const juce::File& catalog, const juce::String& file, const juce::String& title,
                                const juce::String& composer, const juce::String& key, const juce::String& meter) const;

    // Builds the score's music graph and replaces the file with its archive in one step.
    static juce::Result writeScoreFile (const menc::Score& score, const juce::File& file);

private:
    static bool isAbsolute (const juce::String& path);

    juce::MemoryInputStream zipStream;
    std::unique_ptr<juce::ZipFile> zip;
};
