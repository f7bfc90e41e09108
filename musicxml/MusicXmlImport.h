#pragma once

#include "musicxml/MusicXmlDocument.h"
#include "primitives/OpenContext.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>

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

// The score member of a compressed file as the reader reads it: the member's bytes as they
// were inflated (and charged), and the score's text in UTF-8. The text is those bytes in
// place when they are UTF-8 (after a byte order mark, up to a first NUL byte); for a member
// in UTF-16, or one whose bytes are no UTF-8 (read as Windows-1252), it is a converted copy,
// charged to the file's open context as it is made. Not copyable: the text points into it.
class MusicXmlArchiveText
{
public:
    MusicXmlArchiveText() = default;
    MusicXmlArchiveText (const MusicXmlArchiveText&) = delete;
    MusicXmlArchiveText& operator= (const MusicXmlArchiveText&) = delete;

    std::string_view utf8() const noexcept { return text; }
    // Whether the text is a converted copy rather than the member's bytes in place.
    bool isConverted() const noexcept { return converted.isNotEmpty(); }

    // Takes the member's bytes and finds its text; false (and no text) when the text holds
    // neither "<score-partwise" nor "<score-timewise", or the open context refuses the copy.
    bool take (juce::MemoryBlock&& member, prim::OpenContext& open, const std::string& what);
    void clear();

private:
    juce::MemoryBlock bytes;
    juce::String converted;
    std::string_view text;
};

// The score of a zip archive: the entry that "META-INF/container.xml" names as its first
// rootfile, when the archive holds that entry (then no other entry is inflated, and it must
// hold "<score-partwise" or "<score-timewise"); otherwise the first entry that holds one of
// them. Read in chunks within the limits above and what the open context allows; false when
// there is none or the file is no zip archive, and then, when problem is given and a member
// was refused by its size or by the context (or the named one holds no score), the reason in
// words.
bool readMusicXmlFromArchive (const juce::File& archive, MusicXmlArchiveText& text, prim::OpenContext& open,
                              juce::String* problem = nullptr);
// The same as a String: a copy of the text, charged to the open context.
bool readMusicXmlFromArchive (const juce::File& archive, juce::String& text, prim::OpenContext& open,
                              juce::String* problem = nullptr);

// Unpacks a ".mxl" file: the score entry (readMusicXmlFromArchive) is written, as UTF-8 with
// "\r\n" line ends, into the folder under the archive's name with ".xml". The empty File when
// the archive holds no score or the file cannot be written. Entry names never become paths.
// With text given, the score's text stays there too, to be imported from memory
// (importMusicXml below) rather than read back from the file.
juce::File findMusicXmlInArchive (const juce::File& archive, const PrivateTemporaryFolder& folder,
                                  prim::OpenContext& open, juce::String* problem = nullptr,
                                  MusicXmlArchiveText* text = nullptr);

// Loads a ".xml", ".musicxml" or ".mxl" file into the document, reads it and walks the result
// for alignment, charging what it costs to the file's open context. Null unless every step
// passed without an error line; the document holds the messages either way. A compressed file
// that holds no score adds the error line "Error: Failed to restore the compressed MusicXML
// archive.", followed by the reason when a member was refused by its size or the context.
// The score of a compressed file is parsed from its inflated bytes in place.
std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const juce::File& file, prim::OpenContext& open);

// The same over the score of a compressed file already taken from it (findMusicXmlInArchive),
// named as the messages of the load name it.
std::unique_ptr<Score> importMusicXml (MusicXmlDocument& document, const MusicXmlArchiveText& text,
                                       const juce::String& name, prim::OpenContext& open);

// The same over an XML text already held in memory (no file, nothing inflated).
std::unique_ptr<Score> importMusicXmlText (MusicXmlDocument& document, const juce::String& text);

// "Score is monophonic with 4 parts, 4 voices, and 4 staffs." ("non-monophonic" when a part
// holds chord tones; "1 part," and so on in the singular).
juce::String importSummary (const Score& score);

// Builds the music graph of an imported score as a score file holds it (the analysis row
// removed) and writes it to the stream; false when the walk or the write failed.
bool writeScoreArchive (const Score& score, juce::OutputStream& stream);
} // namespace menc
