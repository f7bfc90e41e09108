#include "MusicXmlFixtures.h"
#include "support/FileContext.h"
#include "support/HostileSmallFiles.h"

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

// How a zip64 writer stores the archive: which 32-bit fields it leaves saturated (0xFFFFFFFF)
// with their values in the zip64 extra field instead.
struct Zip64Form
{
    bool offsets = false;         // the local header offsets too, not only the sizes
    bool endRecord = false;       // the entry count and directory offset in a zip64 end record
    int fieldBytes = 16;          // bytes of sizes the directory's zip64 field holds (8 cuts it short)
    std::uint64_t scoreSize = 0;  // the score's inflated size the field declares (0: the true one)
};

// A zip archive of deflated texts whose local and central headers give the sizes (and
// offsets) in zip64 extra fields.
hostilefiles::Bytes zip64Of (const std::vector<std::pair<std::string, std::string>>& texts, const Zip64Form& form)
{
    using hostilefiles::appendLittle;
    hostilefiles::Bytes out, directory;
    for (const auto& [name, text] : texts)
    {
        const hostilefiles::Deflated content = hostilefiles::deflatedText (text);
        const std::uint64_t size = form.scoreSize != 0 && name == "score.xml" ? form.scoreSize : content.size;
        const std::uint64_t offset = out.size();
        for (const bool central : { false, true })
        {
            hostilefiles::Bytes& to = central ? directory : out;
            const int fieldBytes = central ? form.fieldBytes + (form.offsets ? 8 : 0) : 16;
            appendLittle (to, central ? 0x02014b50 : 0x04034b50, 4);
            if (central)
                appendLittle (to, 45, 2); // made by
            appendLittle (to, 45, 2);     // needed: zip64
            appendLittle (to, 0, 2);
            appendLittle (to, 8, 2); // deflated
            appendLittle (to, 0, 4);
            appendLittle (to, content.crc, 4);
            appendLittle (to, 0xffffffff, 4); // compressed size: in the zip64 field
            appendLittle (to, 0xffffffff, 4); // size: in the zip64 field
            appendLittle (to, name.size(), 2);
            appendLittle (to, 4 + fieldBytes, 2);
            if (central)
            {
                appendLittle (to, 0, 2);
                appendLittle (to, 0, 2);
                appendLittle (to, 0, 2);
                appendLittle (to, 0, 4);
                appendLittle (to, form.offsets ? 0xffffffff : offset, 4);
            }
            hostilefiles::append (to, name);
            appendLittle (to, 0x0001, 2);
            appendLittle (to, fieldBytes, 2);
            appendLittle (to, size, 8);
            if (fieldBytes >= 16)
                appendLittle (to, content.stream.size(), 8);
            if (central && form.offsets)
                appendLittle (to, offset, 8);
            if (! central)
                hostilefiles::append (to, content.stream);
        }
    }
    const std::uint64_t directoryOffset = out.size();
    hostilefiles::append (out, directory);
    const bool saturated = form.endRecord;
    if (form.endRecord)
    {
        const std::uint64_t record = out.size();
        appendLittle (out, 0x06064b50, 4);
        appendLittle (out, 44, 8); // the record's size after this field
        appendLittle (out, 45, 2);
        appendLittle (out, 45, 2);
        appendLittle (out, 0, 4);
        appendLittle (out, 0, 4);
        appendLittle (out, texts.size(), 8);
        appendLittle (out, texts.size(), 8);
        appendLittle (out, directory.size(), 8);
        appendLittle (out, directoryOffset, 8);
        appendLittle (out, 0x07064b50, 4); // its locator
        appendLittle (out, 0, 4);
        appendLittle (out, record, 8);
        appendLittle (out, 1, 4);
    }
    appendLittle (out, 0x06054b50, 4);
    appendLittle (out, 0, 4);
    appendLittle (out, saturated ? 0xffff : texts.size(), 2);
    appendLittle (out, saturated ? 0xffff : texts.size(), 2);
    appendLittle (out, saturated ? 0xffffffff : directory.size(), 4);
    appendLittle (out, saturated ? 0xffffffff : directoryOffset, 4);
    appendLittle (out, 0, 2);
    return out;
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

// An archive written by a zip64 writer keeps its sizes, offsets, entry count and directory
// offset in zip64 fields: it opens as any other, its declared sizes read from there, and a
// field cut short is refused with the archive's reason.
TEST (MusicXmlArchive, Zip64FieldsAreRead)
{
    struct Row
    {
        const char* name;
        Zip64Form form;
        const char* refusal; // null: the score imports
    };
    const Row rows[] = {
        { "sizes in the zip64 field", {}, nullptr },
        { "sizes and offsets", { true }, nullptr },
        { "sizes, offsets and a zip64 end record", { true, true }, nullptr },
        { "a zip64 field declaring a score of 20 MiB", { false, false, 16, std::uint64_t (20) << 20 },
          "Error: MusicXML archive: the archive's member \"score.xml\" claims 20971520 bytes, more than the 16 MB" },
        // Without its compressed size the container's bytes would run to the file's end,
        // over the score's.
        { "a zip64 field holding the size only", { false, false, 8 },
          "the archive's members \"META-INF/container.xml\" and \"score.xml\" share their bytes" },
    };
    const std::string score = mxltest::score ({ "<attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
                                                "<time><beats>4</beats><beat-type>4</beat-type></time>"
                                                "<clef><sign>G</sign><line>2</line></clef></attributes>"
                                                + mxltest::note ("C4", 4, "<type>whole</type>") });
    const juce::File file = juce::File::createTempFile (".mxl");
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto bytes = zip64Of ({ { "META-INF/container.xml", hostilefiles::containerNaming ("score.xml") },
                                      { "score.xml", score } },
                                    row.form);
        file.replaceWithData (bytes.data(), bytes.size());
        MusicXmlDocument document;
        const auto imported = importMusicXml (document, file, *fileContext (std::uint64_t (file.getSize())));
        const juce::String messages = document.getMessages().joinIntoString ("\n");
        EXPECT_EQ (imported != nullptr, row.refusal == nullptr) << messages;
        if (row.refusal != nullptr)
        {
            EXPECT_TRUE (messages.contains (row.refusal)) << messages;
        }
        else
        {
            juce::String text;
            EXPECT_TRUE (readMusicXmlFromArchive (file, text, *fileContext (std::uint64_t (file.getSize()))));
            EXPECT_EQ (text, juce::String (score));
        }
    }
    file.deleteFile();
}

namespace
{
// The score member in UTF-16 (little-endian, after its byte order mark).
std::string utf16Of (const std::string& utf8)
{
    const juce::String text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    std::string bytes = "\xFF\xFE";
    for (auto p = text.toUTF16(); ! p.isEmpty();)
    {
        const auto unit = static_cast<std::uint16_t> (*p.getAddress());
        bytes += static_cast<char> (unit & 0xFF);
        bytes += static_cast<char> (unit >> 8);
        p = juce::CharPointer_UTF16 (p.getAddress() + 1);
    }
    return bytes;
}
} // namespace

// The score of a compressed file is parsed from its inflated bytes where they lie: what the
// file is charged for is the bytes inflated, and, only when the member is in another encoding
// than UTF-8, the UTF-8 copy made of it. A context without room for that copy refuses it.
TEST (MusicXmlArchive, TheScoreIsReadInPlaceAndAConvertedCopyIsCharged)
{
    const std::string score = mxltest::score ({ "<attributes><divisions>1</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                                                "<time><beats>4</beats><beat-type>4</beat-type></time>"
                                                "<clef><sign>G</sign><line>2</line></clef></attributes>"
                                                + mxltest::note ("C4", 4, "<type>whole</type>") });
    std::string latin1 = score;
    latin1.replace (latin1.find ("Piano"), 5, "Pi\xE9no"); // a byte that is no UTF-8
    struct Row
    {
        const char* name;
        std::string member;
        std::size_t copied; // the UTF-8 bytes of the converted copy (0: read in place)
        const char* partName;
    };
    const Row rows[] = {
        { "UTF-8", score, 0, "Piano" },
        { "UTF-8 after a byte order mark", "\xEF\xBB\xBF" + score, 0, "Piano" },
        { "UTF-16", utf16Of (score), score.size(), "Piano" },
        { "Windows-1252", latin1, latin1.size() + 1, "Pi\xC3\xA9no" },
    };
    const std::string container = hostilefiles::containerNaming ("score.xml");
    const juce::File file = juce::File::createTempFile (".mxl");
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto bytes = hostilefiles::zipOf ({ { "META-INF/container.xml", hostilefiles::deflatedText (container) },
                                                  { "score.xml", hostilefiles::deflatedText (row.member) } });
        file.replaceWithData (bytes.data(), bytes.size());
        const std::uint64_t inflated = container.size() + row.member.size();

        prim::OpenContext open ("score.mxl", std::uint64_t (bytes.size()));
        MusicXmlDocument document;
        const auto imported = importMusicXml (document, file, open);
        ASSERT_NE (imported, nullptr) << mxltest::messagesText (document);
        EXPECT_EQ (imported->parts[0]->name, juce::CharPointer_UTF8 (row.partName));
        EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::inflatedBytes), inflated + row.copied);

        MusicXmlArchiveText text;
        prim::OpenContext again ("score.mxl", std::uint64_t (bytes.size()));
        ASSERT_TRUE (readMusicXmlFromArchive (file, text, again));
        EXPECT_EQ (text.isConverted(), row.copied != 0);
        EXPECT_EQ (text.utf8().size(), row.copied != 0 ? row.copied : score.size());

        // Room for the bytes inflated and not for the copy: a converted member is refused.
        prim::OpenContext tight ("score.mxl", std::uint64_t (bytes.size()));
        const auto allowance = tight.getAllowance (prim::OpenContext::Cost::inflatedBytes);
        ASSERT_TRUE (tight.charge (prim::OpenContext::Cost::inflatedBytes, allowance - inflated, "what came before"));
        MusicXmlDocument refused;
        const auto tightImport = importMusicXml (refused, file, tight);
        EXPECT_EQ (tightImport != nullptr, row.copied == 0) << mxltest::messagesText (refused);
        if (row.copied != 0)
        {
            EXPECT_TRUE (juce::String (mxltest::messagesText (refused))
                             .contains ("the archive's member \"score.xml\" converted to UTF-8 needs "))
                << mxltest::messagesText (refused);
        }
    }
    file.deleteFile();
}

// The score taken from a compressed file is imported from memory, not read back from the
// file unpacked beside it; a copy of it as a String is charged.
TEST (MusicXmlArchive, TheUnpackedScoreImportsFromMemoryAndAStringCopyIsCharged)
{
    const std::string score = mxltest::score ({ "<attributes><divisions>1</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                                                "<time><beats>4</beats><beat-type>4</beat-type></time>"
                                                "<clef><sign>G</sign><line>2</line></clef></attributes>"
                                                + mxltest::note ("C4", 4, "<type>whole</type>") });
    const juce::File archive = juce::File::createTempFile (".mxl");
    const auto bytes = hostilefiles::mxlOf (score);
    archive.replaceWithData (bytes.data(), bytes.size());
    {
        PrivateTemporaryFolder folder;
        MusicXmlArchiveText text;
        prim::OpenContext open ("score.mxl", std::uint64_t (bytes.size()));
        const juce::File unpacked = findMusicXmlInArchive (archive, folder, open, nullptr, &text);
        ASSERT_TRUE (unpacked.existsAsFile());
        const auto inflated = open.getSpent (prim::OpenContext::Cost::inflatedBytes);
        ASSERT_TRUE (unpacked.deleteFile());
        MusicXmlDocument document;
        EXPECT_NE (importMusicXml (document, text, unpacked.getFullPathName(), open), nullptr) << mxltest::messagesText (document);
        EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::inflatedBytes), inflated);
    }
    prim::OpenContext open ("score.mxl", std::uint64_t (bytes.size()));
    juce::String text;
    ASSERT_TRUE (readMusicXmlFromArchive (archive, text, open));
    EXPECT_EQ (text, juce::String (score));
    EXPECT_EQ (open.getSpent (prim::OpenContext::Cost::inflatedBytes),
               hostilefiles::containerNaming ("score.xml").size() + 2 * score.size());
    archive.deleteFile();
}
