#pragma once

#include "musicxml/MusicXmlDocument.h"
#include "primitives/OpenContext.h"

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

// Limits of reading a compressed score. An entry whose declared or inflated size is past
// maximumEntryBytes is not taken (a declared size refuses it before any inflating), the
// container entry likewise past maximumContainerBytes; every byte inflated is charged to the
// open context of the file, and reading stops when it refuses.
constexpr std::int64_t maximumEntryBytes = std::int64_t (16) << 20;
constexpr std::int64_t maximumContainerBytes = std::int64_t (64) << 10;

// The score of a zip archive: the entry that "META-INF/container.xml" names as its first
// rootfile, when the archive holds that entry (then no other entry is inflated, and it must
// hold "<score-partwise" or "<score-timewise"); otherwise the first entry that holds one of
// them. Read in chunks within the limits above and what the open context allows; false when
// there is none or the file is no zip archive, and then, when problem is given and a member
// was refused by its size or by the context (or the named one holds no score), the reason in
// words.
bool readMusicXmlFromArchive (const juce::File& archive, juce::String& text, prim::OpenContext& open,
                              juce::String* problem = nullptr);

// Unpacks a ".mxl" file: the score entry (readMusicXmlFromArchive) is written, as UTF-8 with
// "\r\n" line ends, into the folder under the archive's name with ".xml". The empty File when
// the archive holds no score or the file cannot be written. Entry names never become paths.
juce::File findMusicXmlInArchive (const juce::File& archive, const PrivateTemporaryFolder& folder,
                                  prim::OpenContext& open, juce::String* problem = nullptr);

// Loads a ".xml", ".musicxml" or ".mxl" file into the document, reads it and walks the result
// for alignment, charging what it costs to the file's open context. Null unless every step
// passed without an error line; the document holds the messages either way. A compressed file
// that holds no score adds the error line "Error: Failed to restore the compressed MusicXML
// archive.", followed by the reason when a member was refused by its size or the context.
std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const juce::File& file, prim::OpenContext& open);

// The same over an XML text already held in memory (no file, nothing inflated).
std::unique_ptr<Score> importMusicXmlText (MusicXmlDocument& document, const juce::String& text);

// "Score is monophonic with 4 parts, 4 voices, and 4 staffs." ("non-monophonic" when a part
// holds chord tones; "1 part," and so on in the singular).
juce::String importSummary (const Score& score);

// Builds the music graph of an imported score as a score file holds it (the analysis row
// removed) and writes it to the stream; false when the walk or the write failed.
bool writeScoreArchive (const Score& score, juce::OutputStream& stream);
} // namespace menc
