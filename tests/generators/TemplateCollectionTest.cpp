/*
 * Checks where four-part template groups come from: BuiltInTemplates, which reads a zip archive
 * held in memory, and the user functions, which search folders on disk. Some tests open the
 * embedded archive directly with juce::ZipFile and count what is stored, so that a group the
 * collection drops shows up as a difference. Others build a small archive or a temporary folder
 * tree from collectionGroupText, mix in unusable files, and compare the names that groupNames
 * extracts with the expected ones in order.
 */
#include "generators/FourPartTemplate.h"
#include "generators/TemplateCollection.h"

#include <gtest/gtest.h>

#include <map>

// The archive is linked in as raw bytes. Declaring it here lets tests read its entries without the
// filtering that BuiltInTemplates applies.
extern const unsigned char fourPartTemplateArchiveData[];
extern const std::size_t fourPartTemplateArchiveSize;

namespace
{
// The order is part of the expectation, and so is the trailing slash: a lookup for "Romans"
// without it finds nothing.
const char* const collectionCategories[] = {
    "Augmented Sixths/", "Basic Progressions/", "Cadential Motions/", "Contrapuntal Expansions/", "Modal Mixtures/",
    "Modulations/", "Neapolitans/", "Romans/", "Secondary Tonicizations/", "Six-Four Chords/", "Sketch Scores/",
};

// Makes the smallest group the tests need: one template with a single whole note per voice,
// filling one 4/4 measure. Name and soprano are pasted in unescaped, so they must not contain
// quotes or backslashes. A soprano of "E5" gives a group that is offered, while "DS5" gives one
// that is left out.
juce::String collectionGroupText (const juce::String& name, const juce::String& soprano)
{
    return "{\"gengroup\":\"" + name + "\",\"doc\":\"d\",\"gens\":[{\"key\":\"CMajor\",\"meter\":\"4/4\",\"satb\":[\""
           + soprano + "\",\"G4\",\"E4\",\"C3\"],\"rhythm\":\"1\"}]}";
}

// Owns a temporary folder for one test. The destructor also runs when a failed ASSERT returns
// early, so the folder is removed in that case too.
struct CollectionFolder
{
    CollectionFolder() { root.createDirectory(); }
    // false means symbolic links are not followed. The link cycle test places a link to a parent
    // folder inside this tree.
    ~CollectionFolder() { root.deleteRecursively (false); }
    juce::File write (const juce::String& path, const juce::String& text)
    {
        const juce::File f = root.getChildFile (path);
        // Creates the missing parent folders as well, so a path such as "Mine/deeper/b.json" can
        // be written in one call.
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }
    // The random 64-bit suffix keeps test runs that overlap from sharing, and deleting, each
    // other's folder.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("veltrana-templates-" + juce::String::toHexString (juce::Random().nextInt64()));
};

juce::StringArray groupNames (const juce::Array<juce::var>& groups)
{
    juce::StringArray names;
    for (const auto& g : groups)
        names.add (g["gengroup"].toString());
    return names;
}
} // namespace

TEST (BuiltInCollection, ElevenCategoriesInOrder)
{
    const BuiltInTemplates collection;
    juce::StringArray expected;
    for (const char* name : collectionCategories)
        expected.add (name);
    EXPECT_EQ (collection.categoryEntries(), expected);
}

// The embedded archive as stored: its group files per category and their templates, valid
// or not, read without the collection's checks.
TEST (BuiltInCollection, HoldsItsGroupFilesAndTemplatesCategoryByCategory)
{
    struct Case { const char* category; int groups; };
    const Case cases[] = {
        { "Augmented Sixths/", 10 }, { "Basic Progressions/", 10 }, { "Cadential Motions/", 10 },
        { "Contrapuntal Expansions/", 11 }, { "Modal Mixtures/", 18 }, { "Modulations/", 1 }, { "Neapolitans/", 10 },
        { "Romans/", 42 }, { "Secondary Tonicizations/", 5 }, { "Six-Four Chords/", 7 }, { "Sketch Scores/", 15 },
    };
    // false makes the stream refer to the embedded bytes without copying them. The zip keeps a
    // reference to the stream, so the stream is declared first and destroyed last.
    juce::MemoryInputStream stream (fourPartTemplateArchiveData, fourPartTemplateArchiveSize, false);
    juce::ZipFile zip (stream);
    std::map<juce::String, int> groupsOf;
    int groups = 0, templates = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const juce::String name = zip.getEntry (i)->filename;
        if (! name.endsWith (".json"))
            continue;
        ++groups;
        // The slash is kept in the key, so "Romans/x.json" is counted under "Romans/", spelled as
        // in the table above.
        ++groupsOf[name.upToFirstOccurrenceOf ("/", true, false)];
        std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (i));
        ASSERT_NE (entry, nullptr) << name;
        const juce::var group = juce::JSON::parse (entry->readEntireStreamAsString());
        const auto* gens = group["gens"].getArray();
        ASSERT_NE (gens, nullptr) << name;
        EXPECT_GT (gens->size(), 0) << name;
        templates += gens->size();
    }
    for (const Case& c : cases)
        EXPECT_EQ (groupsOf[c.category], c.groups) << c.category;
    // Looking up a listed category adds it to the map if it is absent, so a larger size here means
    // that the archive holds a category the table does not list.
    EXPECT_EQ (groupsOf.size(), std::size (cases));
    // The total is the sum of the table: 10 + 10 + 10 + 11 + 18 + 1 + 10 + 42 + 5 + 7 + 15 = 139.
    EXPECT_EQ (groups, 139);
    EXPECT_EQ (templates, 1248);
}

// Compares what the collection offers with the number of files stored per category. A group
// rejected while loading lowers the count and fails under its category's name.
TEST (BuiltInCollection, EveryCategoryOffersEveryOneOfItsGroups)
{
    const BuiltInTemplates collection;
    const std::map<juce::String, int> groupFiles {
        { "Augmented Sixths/", 10 }, { "Basic Progressions/", 10 }, { "Cadential Motions/", 10 },
        { "Contrapuntal Expansions/", 11 }, { "Modal Mixtures/", 18 }, { "Modulations/", 1 }, { "Neapolitans/", 10 },
        { "Romans/", 42 }, { "Secondary Tonicizations/", 5 }, { "Six-Four Chords/", 7 }, { "Sketch Scores/", 15 },
    };
    for (const char* name : collectionCategories)
    {
        juce::Array<juce::var> groups;
        collection.loadBuiltInCategory (name, groups);
        EXPECT_EQ (groups.size(), groupFiles.at (name)) << name << ": a group file is not offered";
        for (const auto& group : groups)
            EXPECT_TRUE (isTemplateGroupJson (group)) << name;
    }
    juce::Array<juce::var> none;
    // An unknown category, or a known one without its slash, adds no groups and raises no error.
    collection.loadBuiltInCategory ("No Such Category/", none);
    collection.loadBuiltInCategory ("Romans", none);
    EXPECT_TRUE (none.isEmpty());
}

// Every template of every group file of the archive, read as the generator reads it.
TEST (BuiltInCollection, EveryBuiltInTemplateReads)
{
    juce::MemoryInputStream stream (fourPartTemplateArchiveData, fourPartTemplateArchiveSize, false);
    juce::ZipFile zip (stream);
    int templates = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const juce::String name = zip.getEntry (i)->filename;
        if (! name.endsWith (".json"))
            continue;
        std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (i));
        ASSERT_NE (entry, nullptr) << name;
        const juce::var group = juce::JSON::parse (entry->readEntireStreamAsString());
        EXPECT_TRUE (group["gengroup"].isString()) << name;
        const auto* gens = group["gens"].getArray();
        ASSERT_NE (gens, nullptr) << name;
        for (int k = 0; k < gens->size(); ++k)
        {
            // Constructed empty and then filled, because readJson returns whether the template
            // could be read; the constructor that takes JSON gives no such result.
            FourPartTemplate t (1);
            EXPECT_TRUE (t.readJson ((*gens)[k])) << name << ", template " << k + 1 << " does not read";
            EXPECT_TRUE (t.keyCode == 24 || t.keyCode == 101) << name << ", template " << k + 1;
            EXPECT_FALSE (t.rhythm.empty()) << name << ", template " << k + 1;
            ++templates;
        }
        EXPECT_TRUE (isTemplateGroupJson (group)) << name;
    }
    // The same total as in the raw count, which shows that the loop reached all the stored
    // templates.
    EXPECT_EQ (templates, 1248);
}

TEST (BuiltInCollection, EpmOneAsDescribed)
{
    const BuiltInTemplates collection;
    juce::Array<juce::var> groups;
    collection.loadBuiltInCategory ("Basic Progressions/", groups);
    const int at = groupNames (groups).indexOf ("EPM1");
    // indexOf gives -1 for a missing name, so the test stops here rather than index with it.
    ASSERT_GE (at, 0);
    const juce::var epm = groups[at];
    EXPECT_EQ (epm["doc"].toString(), "EPM progession in major and minor keys, closed and open position.");
    const auto* gens = epm["gens"].getArray();
    ASSERT_NE (gens, nullptr);
    ASSERT_EQ (gens->size(), 2);
    EXPECT_EQ ((*gens)[0]["key"].toString(), "CMajor");
    EXPECT_EQ ((*gens)[1]["key"].toString(), "CMinor");
    FourPartTemplate major ((*gens)[0], 1);
    EXPECT_EQ (major.meterKind, 8);
    // Seven durations match the seven pitches of each line below. Six quarters and a half add up
    // to two whole notes.
    EXPECT_EQ (major.rhythm.size(), 7u);
    juce::String soprano, bass;
    for (const auto& p : major.sopranoPitches)
        soprano << p.toString (TextStyles::letters) << " ";
    for (const auto& p : major.bassPitches)
        bass << p.toString (TextStyles::letters) << " ";
    EXPECT_EQ (soprano.trim(), "C5 D5 D5 C5 C5 B4 C5");
    EXPECT_EQ (bass.trim(), "C3 C3 B2 C3 F3 G3 C3");
    EXPECT_EQ ((*gens)[0]["rhythm"].toString(), "1/4 1/4 1/4 1/4 1/4 1/4 1/2");
}

TEST (BuiltInCollection, AnArchiveOfOurOwnIsReadInDirectoryOrder)
{
    juce::ZipFile::Builder builder;
    const auto add = [&builder] (const juce::String& name, const juce::String& text)
    {
        // The builder takes ownership of the stream. The text is copied into it because the string
        // passed to add is a temporary that is gone before writeToStream runs. Folder entries are
        // stored uncompressed and files at level 9.
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), name.endsWith ("/") ? 0 : 9,
                          name, juce::Time (2026, 0, 1, 0, 0));
    };
    add ("B/", "");
    add ("B/two.json", collectionGroupText ("Two", "E5"));
    // This entry and the next two must all be left out: a group with an unusable soprano, a valid
    // group under a name that does not end in .json, and JSON that is cut short.
    add ("B/bad.json", collectionGroupText ("Bad", "DS5"));
    add ("B/notes.txt", collectionGroupText ("Text", "E5"));
    add ("B/broken.json", "{\"gengroup\":");
    add ("B/one.json", collectionGroupText ("One", "C5"));
    add ("A/", "");
    add ("A/three.json", collectionGroupText ("Three", "G5"));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
    const BuiltInTemplates collection (out.getData(), out.getDataSize());
    // B was added before A, and "Two" before "One", so a reader that sorted by name would fail
    // here and below.
    EXPECT_EQ (collection.categoryEntries(), juce::StringArray ("B/", "A/"));
    juce::Array<juce::var> groups;
    collection.loadBuiltInCategory ("B/", groups);
    EXPECT_EQ (groupNames (groups), juce::StringArray ("Two", "One"));
    groups.clear();
    collection.loadBuiltInCategory ("A/", groups);
    EXPECT_EQ (groupNames (groups), juce::StringArray ("Three"));
}

// Only "Mine" counts as a category. A file lying in the root belongs to no category, "Nested" has
// JSON only further down, and "Empty" has none. Once a folder qualifies, its subfolders are
// searched too, which is how group B is found.
TEST (UserCollection, CategoriesAreSubfoldersHoldingGroupFilesDirectly)
{
    CollectionFolder folder;
    folder.write ("loose.json", collectionGroupText ("Loose", "E5"));
    folder.write ("Mine/a.json", collectionGroupText ("A", "E5"));
    folder.write ("Mine/deeper/b.json", collectionGroupText ("B", "D5"));
    folder.write ("Mine/deeper/bad.json", collectionGroupText ("Bad", "DS5"));
    folder.write ("Mine/deeper/notes.txt", "x");
    folder.write ("Nested/only/c.json", collectionGroupText ("C", "C5"));
    folder.write ("Empty/readme.txt", "x");
    const auto categories = userCategoryFolders (folder.root);
    ASSERT_EQ (categories.size(), 1);
    EXPECT_EQ (categories[0].getFileName(), "Mine");
    juce::Array<juce::var> groups;
    loadUserCategory (categories[0], groups);
    EXPECT_EQ (groupNames (groups), juce::StringArray ("A", "B"));
}

TEST (UserCollection, LinkCyclesAreSearchedOnce)
{
    CollectionFolder folder;
    folder.write ("Mine/a.json", collectionGroupText ("A", "E5"));
    folder.write ("Mine/sub/b.json", collectionGroupText ("B", "D5"));
    const juce::File loop = folder.root.getChildFile ("Mine/sub/back");
    // Makes "Mine/sub/back" point to "Mine" itself. A search that followed it without remembering
    // visited folders would come back to a.json and b.json again and again.
    ASSERT_TRUE (folder.root.getChildFile ("Mine").createSymbolicLink (loop, true));
    juce::Array<juce::var> groups;
    loadUserCategory (folder.root.getChildFile ("Mine"), groups);
    EXPECT_EQ (groupNames (groups), juce::StringArray ("A", "B"));
}

TEST (UserCollection, DeeplyNestedJsonFilesAreSkipped)
{
    CollectionFolder folder;
    // A parser that recurses once per bracket would need 200000 nested calls and could run out of
    // stack, so the file has to be turned away without bringing the test down.
    folder.write ("Mine/deep.json", juce::String::repeatedString ("[", 200000));
    folder.write ("Mine/fine.json", collectionGroupText ("Fine", "E5"));
    const char latin1[] = "{\"gengroup\":\"\xe9\",\"gens\":[]}";
    // Written as raw bytes, because a lone e9 byte is not valid UTF-8 and must reach the file
    // unchanged. The size is reduced by one to leave out the terminating zero.
    folder.root.getChildFile ("Mine/latin1.json").replaceWithData (latin1, sizeof (latin1) - 1);
    juce::Array<juce::var> groups;
    loadUserCategory (folder.root.getChildFile ("Mine"), groups);
    EXPECT_EQ (groupNames (groups), juce::StringArray ("Fine"));
}

TEST (BuiltInCollection, GroupsKeepTheirOrderWithinTheirCategories)
{
    // The names are listed in archive order, which is not alphabetical: "V/ii" stands between
    // "V/VI" and "V/IV".
    struct Case { const char* category; std::vector<const char*> names; };
    const Case cases[] = {
        { "Augmented Sixths/", { "It6_V64-53", "Ger65_V64-53", "Ger65", "Sw43", "Fr43_V", "Fr43", "Sw43_V64-53", "It6",
                                 "It6_V", "Fr43_V64-53" } },
        { "Secondary Tonicizations/", { "V/III", "V/V", "V/VI", "V/ii", "V/IV" } },
        { "Sketch Scores/", { "Qx4|W", "QQH", "Qx4|QQH", "Qx4|HH", "QH", "HQ", "HH", "Qx4|Qx4", "Qx3|Qx3", "HQQ", "H+",
                              "Qx3", "Qx3|H+", "Qx4", "W" } },
    };
    const BuiltInTemplates collection;
    for (const Case& c : cases)
    {
        juce::Array<juce::var> groups;
        collection.loadBuiltInCategory (c.category, groups);
        juce::StringArray expected;
        for (const char* name : c.names)
            expected.add (name);
        EXPECT_EQ (groupNames (groups), expected) << c.category;
    }
}

TEST (BuiltInCollection, SketchScoresSpellTheirRhythms)
{
    struct Case { const char* name; const char* meter; const char* rhythm; };
    // The group names mirror the rhythms. "Qx4|W" is four quarters and then a whole note, and
    // "Qx3|H+" fills two 3/4 measures with 3 x 1/4 and 3/4.
    const Case cases[] = {
        { "Qx4|W", "4/4", "1/4 1/4 1/4 1/4 1" }, { "QH", "3/4", "1/4 1/2" }, { "H+", "3/4", "3/4" },
        { "Qx3|H+", "3/4", "1/4 1/4 1/4 3/4" }, { "HQQ", "4/4", "1/2 1/4 1/4" },
    };
    const BuiltInTemplates collection;
    juce::Array<juce::var> groups;
    collection.loadBuiltInCategory ("Sketch Scores/", groups);
    for (const Case& c : cases)
    {
        const int at = groupNames (groups).indexOf (c.name);
        ASSERT_GE (at, 0) << c.name;
        // All templates of a group must share its meter and rhythm, so each one is checked and not
        // just the first.
        for (const auto& t : *groups[at]["gens"].getArray())
        {
            EXPECT_EQ (t["meter"].toString(), c.meter) << c.name;
            EXPECT_EQ (t["rhythm"].toString(), c.rhythm) << c.name;
            FourPartTemplate read (t, 1);
            for (const auto& p : read.sopranoPitches)
                EXPECT_FALSE (p.isRest()) << c.name;
        }
    }
}
