#pragma once

#include "musicxml/MusicXmlDocument.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace menc
{
// A folder of its own in the system's temporary folder, readable only by the user (0700 where
// the system has such modes), removed with everything in it when the object goes.
class PrivateTemporaryFolder
{
public:
    PrivateTemporaryFolder();
    ~PrivateTemporaryFolder();
    PrivateTemporaryFolder (const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator= (const PrivateTemporaryFolder&) = delete;

    // The folder; a non-existent File when it could not be made.
    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
};

// Limits of reading a compressed score: an entry that expands beyond maximumEntryBytes is
// skipped, and reading stops after maximumArchiveBytes of expanded entries in all.
constexpr std::int64_t maximumEntryBytes = std::int64_t (64) << 20;
constexpr std::int64_t maximumArchiveBytes = std::int64_t (256) << 20;

// The text of the first entry of a zip archive that holds "<score-partwise" or
// "<score-timewise", read in chunks within the limits above; false when there is none or the
// file is no zip archive.
bool readMusicXmlFromArchive (const juce::File& archive, juce::String& text);

// Unpacks a ".mxl" file: the score entry (readMusicXmlFromArchive) is written, as UTF-8 with
// "\r\n" line ends, into the folder under the archive's name with ".xml". The empty File when
// the archive holds no score or the file cannot be written. Entry names never become paths.
juce::File findMusicXmlInArchive (const juce::File& archive, const PrivateTemporaryFolder& folder);

// Loads a ".xml", ".musicxml" or ".mxl" file into the document, reads it and walks the result
// for alignment. Null unless every step passed without an error line; the document holds the
// messages either way. A compressed file that holds no score adds the error line
// "Error: Failed to restore the compressed MusicXML archive.".
std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const juce::File& file);

// The same over an XML text held in memory.
std::unique_ptr<Score> importMusicXmlText (MusicXmlDocument& document, const juce::String& text);

// "Score is monophonic with 4 parts, 4 voices, and 4 staffs." ("non-monophonic" when a part
// holds chord tones; "1 part," and so on in the singular).
juce::String importSummary (const Score& score);

// Builds the music graph of an imported score as a score file holds it (the analysis row
// removed) and writes it to the stream; false when the walk or the write failed.
bool writeScoreArchive (const Score& score, juce::OutputStream& stream);
} // namespace menc
