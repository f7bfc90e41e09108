/*
 * Serves scores and catalogs from two places, a zip archive in memory and files on disk, and
 * writes them to disk only. The form of the path picks the place, and readEntry fetches the bytes
 * for the other readers; loadScore and readCatalog then parse them and give null on failure.
 * addCatalogRow reads a whole catalog through readCatalog, changes the tree and writes it all
 * back. The writers build their full content in memory first and hand it to
 * SafeFileWrite::replaceFile.
 */
#include "musicxml/library/ScoreLibrary.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/storage/SafeFileWrite.h"
#include "music/Music.h"
#include "music/archive/ArchiveXml.h"
#include "primitives/TextBytes.h"
#include "musicxml/MusicXmlImport.h"

// The built-in collection, made at build time (ScoreLibraryArchive.cpp in the build tree).
extern const unsigned char veltranaScoreLibraryArchive[];
// The size is a symbol of its own because the array is declared without a bound, so sizeof cannot
// be used on it here.
extern const std::size_t veltranaScoreLibraryArchiveSize;

namespace
{
// Entries and files larger than this are not read: no score or catalog comes near it.
constexpr std::int64_t maximumReadBytes = std::int64_t (64) << 20;
} // namespace

ScoreLibrary::ScoreLibrary() : ScoreLibrary (builtInArchiveData(), builtInArchiveSize()) {}

// The zip reads through a reference to zipStream, so the header declares zipStream first: it is
// built before the zip and destroyed after it. The false leaves the caller's bytes uncopied.
ScoreLibrary::ScoreLibrary (const void* zipData, std::size_t zipSize)
    : zipStream (zipData, zipSize, false), zip (std::make_unique<juce::ZipFile> (zipStream))
{
}

ScoreLibrary::~ScoreLibrary() = default;

const void* ScoreLibrary::builtInArchiveData() noexcept { return veltranaScoreLibraryArchive; }
std::size_t ScoreLibrary::builtInArchiveSize() noexcept { return veltranaScoreLibraryArchiveSize; }

bool ScoreLibrary::isAbsolute (const juce::String& path)
{
    return juce::File::isAbsolutePath (path);
}

juce::String ScoreLibrary::scoreFilePath (const juce::String& path)
{
    // "/scores/waltz.musicxml" gives "/scores/waltz.mgf". An archive path is cut by length
    // instead, so it must end in a three-letter extension: "folder/12.xml" gives "folder/12.mgf".
    if (isAbsolute (path))
        return juce::File (path).withFileExtension ("mgf").getFullPathName();
    return path.dropLastCharacters (3) + "mgf";
}

bool ScoreLibrary::readEntry (const juce::String& path, juce::MemoryBlock& bytes) const
{
    bytes.reset();
    std::unique_ptr<juce::InputStream> stream;
    if (isAbsolute (path))
    {
        const juce::File file (path);
        if (! file.existsAsFile())
            return false;
        stream = file.createInputStream();
    }
    else
    {
        const int index = zip->getIndexOfFileName (path, false);
        // The index is tested first, since a missing name gives a negative index, for which there
        // is no entry whose name could be compared.
        if (index < 0 || zip->getEntry (index)->filename != path)
            return false;
        stream.reset (zip->createStreamForEntry (index));
    }
    // Covers both branches: a file that exists but cannot be opened, and an entry for which the
    // zip gives no stream.
    if (stream == nullptr)
        return false;
    // In chunks: a size that an archive states is not trusted.
    juce::MemoryOutputStream out (bytes, false);
    char chunk[16384];
    std::int64_t total = 0;
    for (;;)
    {
        const int got = stream->read (chunk, static_cast<int> (sizeof (chunk)));
        if (got <= 0)
            break;
        total += got;
        // Tested before the chunk is written, so the block never takes in more than the limit.
        // 4096 full chunks of 16384 bytes make exactly 67108864 and pass; one byte more fails.
        if (total > maximumReadBytes)
        {
            out.flush();
            bytes.reset();
            return false;
        }
        out.write (chunk, static_cast<std::size_t> (got));
    }
    // The stream may have grown the block beyond what was written; flush trims it to the true
    // length, which the size test below and the callers rely on.
    out.flush();
    return bytes.getSize() > 0;
}

bool ScoreLibrary::readEntryAsText (const juce::String& path, juce::String& text) const
{
    juce::MemoryBlock bytes;
    // The text is replaced in either case, so a failed read leaves it empty rather than holding an
    // earlier value.
    text = readEntry (path, bytes) ? bytes.toString() : juce::String();
    return text.isNotEmpty();
}

std::unique_ptr<menc::Music> ScoreLibrary::loadScore (const juce::String& path) const
{
    juce::MemoryBlock bytes;
    if (! readEntry (scoreFilePath (path), bytes))
        return nullptr;
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    // The stream reads straight from bytes without a copy, so bytes must stay alive and unchanged
    // until the archive is read.
    juce::MemoryInputStream stream (bytes, false);
    prim::OpenContext open (scoreFilePath (path).toStdString(), bytes.getSize());
    if (! readMusicGraphArchive (stream, *music, nullptr, open))
        return nullptr;
    return music;
}

std::unique_ptr<juce::XmlElement> ScoreLibrary::readCatalog (const juce::String& path) const
{
    juce::MemoryBlock bytes;
    if (! readEntry (path, bytes))
        return nullptr;
    OutsideXml xml = parseOutsideXml (bytes.getData(), bytes.getSize());
    if (xml.element == nullptr)
        return nullptr;
    // Set afresh at each read, so a catalog file that was moved reports its present folder,
    // whatever value it had stored.
    if (isAbsolute (path))
        xml.element->setAttribute ("directory", juce::File (path).getParentDirectory().getFullPathName());
    // Rows written before their texts were cut: each would be drawn whole in the chooser.
    static const juce::Identifier rowTexts[] = { "title", "composer" };
    // The byte count is a cheap first test: UTF-8 needs at least one byte per character, so a text
    // of 300 bytes or fewer cannot be too long. 200 two-byte characters make 400 bytes and go on
    // to rowText.
    if (auto* rows = xml.element->getChildByName ("xmlrows"))
        for (auto* row : rows->getChildIterator())
            for (const auto& key : rowTexts)
                if (row->hasAttribute (key))
                    if (const auto& text = row->getStringAttribute (key); text.getNumBytesAsUTF8() > (size_t) maximumRowTextLength)
                        row->setAttribute (key, rowText (text));
    // The element is a member of a local struct, which is not moved implicitly on return, and a
    // unique_ptr cannot be copied.
    return std::move (xml.element);
}

juce::String ScoreLibrary::rowText (const juce::String& text)
{
    return prim::shortenedText (text, maximumRowTextLength);
}

juce::Result ScoreLibrary::writeEmptyCatalog (const juce::File& file, const juce::String& title)
{
    if (file.existsAsFile())
        return juce::Result::ok();
    const juce::String name = title.isNotEmpty() ? title : file.getFileNameWithoutExtension();
    juce::String text;
    // The empty xmlrows element is needed: addCatalogRow puts new rows only under an element of
    // that name.
    text << "<xmltable title='" << name << "'>\n"
         << "  <xmlcolumns>\n"
         << "    <column name='composer'/>\n"
         << "    <column name='title'/>\n"
         << "    <column name='key'/>\n"
         << "    <column name='meter'/>\n"
         << "    <column name='file' visible='no'/>\n"
         << "  </xmlcolumns>\n"
         << "  <xmlrows>\n"
         << "  </xmlrows>\n"
         << "</xmltable>\n";
    // Points into text's own storage, so text must not change before the write is done.
    const auto* utf8 = text.toRawUTF8();
    return SafeFileWrite::replaceFile (file, utf8, std::strlen (utf8));
}

juce::Result ScoreLibrary::addCatalogRow (const juce::File& catalog, const juce::String& file, const juce::String& title,
                                          const juce::String& composer, const juce::String& key,
                                          const juce::String& meter) const
{
    // An empty juce::File has an empty path, which readCatalog would take for the name of an
    // archive entry.
    if (! catalog.isAbsolutePath (catalog.getFullPathName()))
        return juce::Result::fail ("The catalog must be a file.");
    auto root = readCatalog (catalog.getFullPathName());
    if (root == nullptr)
        return juce::Result::fail ("The catalog " + catalog.getFullPathName() + " cannot be read.");

    if (auto* rows = root->getChildByName ("xmlrows"))
    {
        // Two passes, so that an exact match anywhere beats an earlier row that shares only the
        // name. With rows "/s/a.mxl" and "/s/a.xml", adding "/s/a.xml" takes the second row.
        juce::XmlElement* row = nullptr;
        for (auto* child : rows->getChildIterator())
            if (child->getStringAttribute ("file") == file)
            {
                row = child;
                break;
            }
        // The same score imported from a file of another extension has the same score
        // file: its row is the one to replace.
        const juce::String stem = juce::File::createFileWithoutCheckingPath (file).getFileNameWithoutExtension();
        // Adding "/s/waltz.mxl" takes over the row of "/s/waltz.xml", as both lead to
        // "/s/waltz.mgf".
        if (row == nullptr)
            for (auto* child : rows->getChildIterator())
                if (juce::File::createFileWithoutCheckingPath (child->getStringAttribute ("file"))
                        .getFileNameWithoutExtension() == stem)
                {
                    row = child;
                    break;
                }
        if (row == nullptr)
            row = rows->createNewChildElement ("row");
        // On a reused row these overwrite the old values, and attributes with other names stay as
        // they are.
        row->setAttribute ("composer", rowText (composer));
        row->setAttribute ("title", rowText (title));
        row->setAttribute ("key", key);
        row->setAttribute ("meter", meter);
        row->setAttribute ("file", file);
    }

    // With the declaration naming UTF-8, double quotes and lines wrapped at 60 columns.
    const juce::String text = root->toString (juce::XmlElement::TextFormat());
    const auto* utf8 = text.toRawUTF8();
    return SafeFileWrite::replaceFile (catalog, utf8, std::strlen (utf8));
}

juce::Result ScoreLibrary::writeScoreFile (const menc::Score& score, const juce::File& file)
{
    // The archive is completed in memory first, so a score that cannot be written leaves an
    // existing file untouched.
    juce::MemoryOutputStream bytes;
    if (! menc::writeScoreArchive (score, bytes))
        return juce::Result::fail ("The score's voices do not line up; no score file was written.");
    return SafeFileWrite::replaceFile (file, bytes.getData(), bytes.getDataSize());
}
