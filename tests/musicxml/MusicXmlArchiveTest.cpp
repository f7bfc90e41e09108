#include "MusicXmlFixtures.h"
#include "support/FileContext.h"

#include "musicxml/MusicXmlImport.h"

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
#endif

using namespace menc;

namespace
{
// Writes a zip archive of the named texts (in order) into the file.
void writeArchiveOf (const juce::File& file, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 1, name,
                          juce::Time (2026, 0, 1, 0, 0));
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

const juce::String smallScore = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.0\">\n</score-partwise>\n";
} // namespace

TEST (MusicXmlArchive, FirstEntryHoldingAScoreWins)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<juce::String, juce::String>> entries;
        juce::String found; // empty: no score
    };
    const Row rows[] = {
        { "second entry", { { "META-INF/container.xml", "<container/>" }, { "score.xml", smallScore } }, smallScore },
        { "timewise", { { "a.xml", "<score-timewise>" }, { "b.xml", smallScore } }, "<score-timewise>" },
        { "none", { { "META-INF/container.xml", "<container/>" }, { "readme.txt", "score" } }, {} },
        { "empty archive", {}, {} },
        { "path-like names", { { "../../escape.xml", smallScore } }, smallScore },
    };
    const juce::File file = juce::File::createTempFile (".mxl");
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        writeArchiveOf (file, row.entries);
        juce::String text;
        EXPECT_EQ (readMusicXmlFromArchive (file, text, *fileContext (std::uint64_t (file.getSize()))), row.found.isNotEmpty());
        EXPECT_EQ (text, row.found);
    }
    // A file that is no zip archive at all holds no score either.
    file.replaceWithText ("<score-partwise>");
    juce::String text;
    EXPECT_FALSE (readMusicXmlFromArchive (file, text, *fileContext (std::uint64_t (file.getSize()))));
    file.deleteFile();
}

TEST (MusicXmlArchive, AnOversizedEntryIsSkipped)
{
    // Spaces compress to almost nothing; the entry expands beyond the entry limit.
    juce::String huge = juce::String::repeatedString (" ", static_cast<int> (maximumEntryBytes) + 16) + "<score-partwise>";
    const juce::File file = juce::File::createTempFile (".mxl");
    writeArchiveOf (file, { { "huge.xml", huge }, { "small.xml", smallScore } });
    huge = {};
    juce::String text;
    EXPECT_TRUE (readMusicXmlFromArchive (file, text, *fileContext (std::uint64_t (file.getSize()))));
    EXPECT_EQ (text, smallScore);
    file.deleteFile();
}

TEST (MusicXmlArchive, UnpackedIntoAPrivateFolderRemovedAfterUse)
{
    const juce::File archive = juce::File::createTempFile (".mxl");
    writeArchiveOf (archive, { { "../score.xml", "<score-partwise>\nline\n" } });
    juce::File folderSeen, unpacked;
    {
        PrivateTemporaryFolder folder;
        folderSeen = folder.getFolder();
        ASSERT_TRUE (folderSeen.isDirectory());
#if JUCE_LINUX || JUCE_MAC
        struct stat info {};
        ASSERT_EQ (::stat (folderSeen.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u);
#endif
        unpacked = findMusicXmlInArchive (archive, folder, *fileContext (std::uint64_t (archive.getSize())));
        // Named after the archive, inside the private folder, line ends as "\r\n".
        EXPECT_EQ (unpacked, folderSeen.getChildFile (archive.getFileNameWithoutExtension() + ".xml"));
        EXPECT_EQ (unpacked.loadFileAsString(), "<score-partwise>\r\nline\r\n");
        EXPECT_FALSE (folderSeen.getSiblingFile ("score.xml").exists());
    }
    EXPECT_FALSE (folderSeen.exists());
    EXPECT_FALSE (unpacked.exists());
    archive.deleteFile();
}
