/*
 * Checks how ScoreLibrary finds, reads and writes scores and catalogs in three places: a zip held
 * in memory, a scratch folder on disk, and the collection a default-built library answers from.
 * The helpers form a chain: libraryScore imports a small MusicXML text, scoreBytes turns that
 * score into archive bytes, and zipOf packs such bytes under chosen entry names. The folder tests
 * create a catalog with writeEmptyCatalog, add rows with addCatalogRow, then look at both the
 * parsed catalog and the raw file. A refusal shows as a null pointer from reads and as a failed
 * result from writes.
 */
#include "MusicXmlFixtures.h"

#include "music/Music.h"
#include "musicxml/MusicXmlImport.h"
#include "musicxml/library/ScoreLibrary.h"

using namespace menc;

namespace
{
// A scratch folder removed after the test.
struct LibraryFolder
{
    // temp has to stay declared before folder, because members are initialised in declaration
    // order and folder takes its path from temp. TemporaryFile only picks an unused name, so the
    // constructor can create a directory there.
    juce::TemporaryFile temp;
    juce::File folder;
    LibraryFolder() : folder (temp.getFile())
    {
        folder.createDirectory();
    }
    ~LibraryFolder() { folder.deleteRecursively(); }
};

// A score of one part and two measures in G major, 3/4, titled title.
std::unique_ptr<Score> libraryScore (const juce::String& title)
{
    // The title goes in unescaped, so callers must pass text without markup characters such as &
    // or <. With one division to the quarter, a dotted half lasts 3 and fills a 3/4 measure
    // exactly; UserFolderScoresAndCatalogs checks that meter.
    const std::string text = std::string (mxltest::doctype())
        + "<score-partwise version=\"3.0\"><work><work-title>" + title.toStdString() + "</work-title></work>"
          "<part-list><score-part id=\"P1\"><part-name>Violin</part-name></score-part></part-list><part id=\"P1\">"
          "<measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>1</fifths><mode>major</mode></key>"
          "<time><beats>3</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
        + mxltest::note ("G4", 3, "<type>half</type><dot/>") + "</measure><measure number=\"2\">"
        + mxltest::note ("D5", 3, "<type>half</type><dot/>") + "</measure></part></score-partwise>";
    MusicXmlDocument doc;
    auto score = importMusicXmlText (doc, juce::String::fromUTF8 (text.c_str()));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot stand in a
    // function that returns one. A failed import therefore reaches the caller as null, and callers
    // assert on it before use.
    EXPECT_NE (score, nullptr) << mxltest::messagesText (doc);
    return score;
}

juce::MemoryBlock zipOf (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;
    // The builder takes ownership of the stream, and the true makes the stream keep its own copy
    // of the bytes. Level 0 stores the entry uncompressed, and the fixed time keeps the archive
    // from depending on the clock.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 0, name, juce::Time (2026, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::MemoryBlock scoreBytes (const Score& score)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (writeScoreArchive (score, out));
    return out.getMemoryBlock();
}
} // namespace

TEST (ScoreLibrary, ScoreFilePaths)
{
    struct Row
    {
        const char* path;
        const char* scorePath;
    };
    // Two rules meet here. A relative catalog path loses its last three characters and gains mgf,
    // so piano/a.musicxml becomes piano/a.music plus mgf. An absolute path has its whole extension
    // replaced, so a.musicxml there becomes a.mgf.
    const Row rows[] = {
        { "zq2r/001.xml", "zq2r/001.mgf" },
        { "zq2r/001.XML", "zq2r/001.mgf" }, // only the last three characters are replaced
        { "piano/a.musicxml", "piano/a.musicmgf" },
        { "/home/u/Imported Scores/a.musicxml", "/home/u/Imported Scores/a.mgf" },
        { "/home/u/Imported Scores/b.xml", "/home/u/Imported Scores/b.mgf" },
    };
    for (const Row& row : rows)
        EXPECT_EQ (ScoreLibrary::scoreFilePath (row.path), row.scorePath) << row.path;
}

TEST (ScoreLibrary, ArchiveEntriesByExactName)
{
    const auto score = libraryScore ("Entry");
    ASSERT_NE (score, nullptr);
    // One readable score, an entry of zero bytes, an entry that is no score, and a catalog. The
    // lengths 11 and 21 count the characters of the literals without the closing zero.
    const juce::MemoryBlock zip = zipOf ({ { "zq2r/001.mgf", scoreBytes (*score) },
                                           { "zq2r/002.mgf", juce::MemoryBlock() },
                                           { "zq2r/003.mgf", juce::MemoryBlock ("not a score", 11) },
                                           { "zq2r/index.xml", juce::MemoryBlock ("<xmltable title='T'/>", 21) } });
    // zip is declared before library and so outlives it; keep that order, as the library is given
    // a bare pointer and size.
    const ScoreLibrary library (zip.getData(), zip.getSize());
    struct Row
    {
        const char* path;
        bool found;
    };
    // The upper-case extension still finds 001.mgf because it is cut off before the lookup, while
    // the folder name must match in case. 002 has an entry without bytes, 003 has bytes that do
    // not read as a score, and 004 has no entry; these give null, as the empty path does.
    const Row rows[] = {
        { "zq2r/001.xml", true }, { "zq2r/001.XML", true }, { "ZQ2R/001.xml", false }, { "zq2r/002.xml", false },
        { "zq2r/003.xml", false }, { "zq2r/004.xml", false }, { "", false },
    };
    for (const Row& row : rows)
    {
        const auto music = library.loadScore (row.path);
        EXPECT_EQ (music != nullptr, row.found) << row.path;
        if (music != nullptr)
        {
            EXPECT_EQ (music->scoreInfo.title, "Entry");
        }
    }
    juce::String text;
    EXPECT_TRUE (library.readEntryAsText ("zq2r/index.xml", text));
    EXPECT_EQ (text, "<xmltable title='T'/>");
    juce::MemoryBlock bytes;
    EXPECT_FALSE (library.readEntry ("zq2r/002.mgf", bytes)); // an empty entry counts as missing
    auto catalog = library.readCatalog ("zq2r/index.xml");
    ASSERT_NE (catalog, nullptr);
    // A catalog read from a folder carries a directory attribute, as UserFolderScoresAndCatalogs
    // checks; one read from the archive has none.
    EXPECT_FALSE (catalog->hasAttribute ("directory"));
}

TEST (ScoreLibrary, UserFolderScoresAndCatalogs)
{
    LibraryFolder scratch;
    const juce::File catalog = scratch.folder.getChildFile ("index.xml");

    // The empty catalog, line by line; written once.
    ASSERT_TRUE (ScoreLibrary::writeEmptyCatalog (catalog, {}).wasOk());
    EXPECT_EQ (catalog.loadFileAsString(),
               "<xmltable title='index'>\n  <xmlcolumns>\n    <column name='composer'/>\n    <column name='title'/>\n"
               "    <column name='key'/>\n    <column name='meter'/>\n    <column name='file' visible='no'/>\n"
               "  </xmlcolumns>\n  <xmlrows>\n  </xmlrows>\n</xmltable>\n");
    // The second call succeeds on the existing file without touching its title, which stays index
    // and does not become Imported.
    ASSERT_TRUE (ScoreLibrary::writeEmptyCatalog (catalog, "Imported").wasOk());
    EXPECT_TRUE (catalog.loadFileAsString().startsWith ("<xmltable title='index'>"));

    // A score imported from a ".musicxml" file is found by that file's path.
    const auto score = libraryScore ("Mine");
    ASSERT_NE (score, nullptr);
    ASSERT_TRUE (ScoreLibrary::writeScoreFile (*score, scratch.folder.getChildFile ("a.mgf")).wasOk());
    const ScoreLibrary library;
    // No a.musicxml exists in the folder; the absolute path is turned into that of a.mgf, the file
    // just written.
    const auto music = library.loadScore (scratch.folder.getChildFile ("a.musicxml").getFullPathName());
    ASSERT_NE (music, nullptr);
    EXPECT_EQ (music->scoreInfo.title, "Mine");
    EXPECT_EQ (music->scoreInfo.meter, MeterKind::threeFour);

    // Rows: a new one, a second, then the first again from a file of another extension.
    ASSERT_TRUE (library.addCatalogRow (catalog, "a.xml", "Mine", "Me", "G-major", "3/4").wasOk());
    ASSERT_TRUE (library.addCatalogRow (catalog, "b.xml", "Other", "", "C-major", "4/4").wasOk());
    // a.xml and a.musicxml share the score file a.mgf, so this call takes over the first row
    // instead of adding a third. Two rows remain: the first with the new title and file name, the
    // second still b.xml.
    ASSERT_TRUE (library.addCatalogRow (catalog, "a.musicxml", "Mine again", "Me", "G-major", "3/4").wasOk());
    auto root = library.readCatalog (catalog.getFullPathName());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("directory"), scratch.folder.getFullPathName());
    const auto* rows = root->getChildByName ("xmlrows");
    ASSERT_NE (rows, nullptr);
    ASSERT_EQ (rows->getNumChildElements(), 2);
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("title"), "Mine again");
    EXPECT_EQ (rows->getChildElement (0)->getStringAttribute ("file"), "a.musicxml");
    EXPECT_EQ (rows->getChildElement (1)->getStringAttribute ("file"), "b.xml");
    const juce::String written = catalog.loadFileAsString();
    EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (written.contains ("directory=\"" + scratch.folder.getFullPathName() + "\""));
    EXPECT_TRUE (written.contains ("<row composer=\"Me\" title=\"Mine again\" key=\"G-major\" meter=\"3/4\" file=\"a.musicxml\"/>"));
}

TEST (ScoreLibrary, ExistingRowKeepsItsPlaceAndTagName)
{
    LibraryFolder scratch;
    const juce::File catalog = scratch.folder.getChildFile ("index.xml");
    // These rows are tagged score and their titles differ from the one added below, so the match
    // has to come from the file attribute alone.
    catalog.replaceWithText ("<xmltable title='T'><xmlcolumns/><xmlrows><score file='x.xml' title='X'/>"
                             "<score file='y.xml' title='Y'/></xmlrows></xmltable>");
    const ScoreLibrary library;
    ASSERT_TRUE (library.addCatalogRow (catalog, "x.xml", "New X", "C", "D-minor", "6/8").wasOk());
    const auto root = library.readCatalog (catalog.getFullPathName());
    ASSERT_NE (root, nullptr);
    const auto* first = root->getChildByName ("xmlrows")->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "score");
    EXPECT_EQ (first->getStringAttribute ("title"), "New X");
    EXPECT_EQ (first->getStringAttribute ("meter"), "6/8");
    EXPECT_EQ (root->getChildByName ("xmlrows")->getNumChildElements(), 2);
}

// A row's title and composer keep at most maximumRowTextLength characters, the last an
// ellipsis when the text was cut: when the row is written, and when a row written before is
// read (the chooser draws what it reads).
TEST (ScoreLibrary, RowTextsAreCutToASensibleLength)
{
    constexpr int limit = ScoreLibrary::maximumRowTextLength;
    const juce::String ellipsis = juce::String::charToString (0x2026);
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9"));
    struct Row
    {
        juce::String text, kept;
    };
    // The boundary runs between limit and limit + 1: a text of limit characters stays whole, while
    // one more gives limit - 1 characters plus the ellipsis, which is limit again. The accented
    // letter takes two bytes in UTF-8, so its row shows that characters are counted, not bytes.
    const Row rows[] = {
        { "", "" },
        { "Chorale", "Chorale" },
        { juce::String::repeatedString ("a", limit - 1), juce::String::repeatedString ("a", limit - 1) },
        { juce::String::repeatedString ("a", limit), juce::String::repeatedString ("a", limit) },
        { juce::String::repeatedString ("a", limit + 1), juce::String::repeatedString ("a", limit - 1) + ellipsis },
        { juce::String::repeatedString (accented, 2 * limit), juce::String::repeatedString (accented, limit - 1) + ellipsis },
        { juce::String::repeatedString ("&", 200000), juce::String::repeatedString ("&", limit - 1) + ellipsis },
    };
    LibraryFolder scratch;
    const juce::File catalog = scratch.folder.getChildFile ("index.xml");
    const ScoreLibrary library;
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.text.substring (0, 20) + " " + juce::String (row.text.length()));
        EXPECT_EQ (ScoreLibrary::rowText (row.text), row.kept);

        // Written by an import.
        catalog.deleteFile();
        // The file is deleted first because writeEmptyCatalog leaves an existing one alone; the
        // b.xml row from the round before would otherwise stay in place as child 0.
        ASSERT_TRUE (ScoreLibrary::writeEmptyCatalog (catalog, "Imported").wasOk());
        ASSERT_TRUE (library.addCatalogRow (catalog, "a.xml", row.text, row.text, "C-major", "4/4").wasOk());
        // Title and composer give the factor 2, and the 1000 leaves room for the rest of the
        // catalog. Uncut, the 200000 ampersands, escaped to five bytes apiece, would take a
        // million bytes per attribute.
        EXPECT_LE (catalog.getSize(), 2 * 6 * limit + 1000); // each character at most a reference "&#233;"
        auto root = library.readCatalog (catalog.getFullPathName());
        ASSERT_NE (root, nullptr);
        const auto* written = root->getChildByName ("xmlrows")->getChildElement (0);
        EXPECT_EQ (written->getStringAttribute ("title"), row.kept);
        EXPECT_EQ (written->getStringAttribute ("composer"), row.kept);

        // Written whole before: cut as it is read, the file left as it is.
        juce::XmlElement table ("xmltable");
        auto* old = table.createNewChildElement ("xmlrows")->createNewChildElement ("row");
        old->setAttribute ("title", row.text);
        old->setAttribute ("composer", row.text);
        old->setAttribute ("file", "b.xml");
        ASSERT_TRUE (table.writeTo (catalog));
        const auto size = catalog.getSize();
        root = library.readCatalog (catalog.getFullPathName());
        ASSERT_NE (root, nullptr);
        const auto* read = root->getChildByName ("xmlrows")->getChildElement (0);
        EXPECT_EQ (read->getStringAttribute ("title"), row.kept);
        EXPECT_EQ (read->getStringAttribute ("composer"), row.kept);
        EXPECT_EQ (read->getStringAttribute ("file"), "b.xml");
        EXPECT_EQ (catalog.getSize(), size);
    }
}

TEST (ScoreLibrary, BadCatalogsAreRefusedAndLeftAlone)
{
    LibraryFolder scratch;
    struct Row
    {
        const char* name;
        juce::String text;
    };
    // Three grounds for refusal: text that is not XML, well-formed XML nested 5000 deep, and a
    // document type that declares an entity, even one of ten characters.
    const Row rows[] = {
        { "not XML", "this is no catalog" },
        { "too deep", juce::String::repeatedString ("<a>", 5000) + juce::String::repeatedString ("</a>", 5000) },
        { "entities", "<!DOCTYPE x [<!ENTITY e \"eeeeeeeeee\">]><xmltable>&e;</xmltable>" },
    };
    const ScoreLibrary library;
    for (const Row& row : rows)
    {
        SCOPED_TRACE (row.name);
        const juce::File catalog = scratch.folder.getChildFile ("index.xml");
        catalog.replaceWithText (row.text);
        EXPECT_EQ (library.readCatalog (catalog.getFullPathName()), nullptr);
        EXPECT_TRUE (library.addCatalogRow (catalog, "a.xml", "A", "", "C-major", "4/4").failed());
        // A failed addCatalogRow must leave the text as it was, so a catalog it cannot read is not
        // replaced by a fresh one.
        EXPECT_EQ (catalog.loadFileAsString(), row.text);
    }
    // The parent folder does not exist. Neither addCatalogRow nor writeScoreFile creates it; both
    // report failure.
    const juce::File missing = scratch.folder.getChildFile ("missing/index.xml");
    EXPECT_TRUE (library.addCatalogRow (missing, "a.xml", "A", "", "C-major", "4/4").failed());
    EXPECT_FALSE (missing.exists());
    const auto score = libraryScore ("S");
    ASSERT_NE (score, nullptr);
    EXPECT_TRUE (ScoreLibrary::writeScoreFile (*score, missing.withFileExtension ("mgf")).failed());
}

TEST (ScoreLibrary, BuiltInCollection)
{
    const ScoreLibrary library;
    // A chorale by its catalog path; the extension's case does not matter, the folder's does.
    EXPECT_NE (library.loadScore ("zq2r/001.xml"), nullptr);
    EXPECT_NE (library.loadScore ("zq2r/001.XML"), nullptr);
    EXPECT_EQ (library.loadScore ("ZQ2R/001.xml"), nullptr);
    const auto chorales = library.readCatalog ("zq2r/index.xml");
    ASSERT_NE (chorales, nullptr);
    EXPECT_GE (chorales->getChildByName ("xmlrows")->getNumChildElements(), 20);
    juce::StringArray columns;
    for (const auto* column : chorales->getChildByName ("xmlcolumns")->getChildIterator())
        columns.add (column->getStringAttribute ("name"));
    EXPECT_EQ (columns.joinIntoString (" "), "number title key meter file");

    for (const char* folder : { "zq2r", "exercises", "piano" })
    {
        SCOPED_TRACE (folder);
        const auto catalog = library.readCatalog (juce::String (folder) + "/index.xml");
        ASSERT_NE (catalog, nullptr);
        const auto* rows = catalog->getChildByName ("xmlrows");
        ASSERT_NE (rows, nullptr);
        // Without this the loop below would pass on an empty catalog.
        ASSERT_GT (rows->getNumChildElements(), 0);
        // Every row's score loads, and its graph holds the title the catalog shows.
        for (const auto* row : rows->getChildIterator())
        {
            const juce::String file = row->getStringAttribute ("file");
            // Rows carry the folder in their file attribute, so the value goes to loadScore as it
            // stands.
            EXPECT_TRUE (file.startsWith (juce::String (folder) + "/")) << file;
            const auto music = library.loadScore (file);
            ASSERT_NE (music, nullptr) << file;
            EXPECT_EQ (music->scoreInfo.title, row->getStringAttribute ("title")) << file;
            // Title and key are held twice, in the catalog row and in the score, and the two must
            // agree; changing one side alone fails here.
            EXPECT_EQ (juce::String (keyName (music->scoreInfo.key, TextStyles::words)), row->getStringAttribute ("key"));
        }
    }
}
