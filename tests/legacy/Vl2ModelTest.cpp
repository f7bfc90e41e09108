/*
 * Builds legacy document archives byte by byte, reads them into objects, checks the members, and
 * writes objects back to compare bytes. A test typically fills a Table with object bodies that
 * refer to one another by index through ref, then turns one body into the root of a complete
 * archive with Table::archive. From there readBytes loads a single object of any class, loadOne
 * builds and loads one in a single step, and readDocument loads a whole document; savedBody goes
 * the other way and returns unpacked bytes. Bodies are numbered in the order they are added, so
 * that order matters wherever saved bytes are compared or a body is named by its number.
 */
#include "legacy/Vl2Archive.h"
#include "support/FileContext.h"

#include "legacy/LegacyBytes.h"
#include "support/HostileSmallFiles.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace legacy_bytes;

namespace
{
// Reads the archive's root body straight into an object the caller has made, with no document
// around it. The class comes from the argument and not from the archive, so one archive can be
// read as different classes, as MissingFieldsKeepTheDefaults does.
template <class Root>
bool readBytes (const Bytes& archive, Root& root)
{
    // With false the stream borrows the bytes instead of copying them, so the archive must outlive
    // the stream.
    juce::MemoryInputStream in (archive.data(), archive.size(), false);
    // Kept in a local because the reader uses it in later statements; a temporary would be gone
    // once the reader's constructor had returned.
    auto readerContext = fileContext (in);
    TwoWayArchive reader (in, nullptr, *readerContext);
    return reader.readFromStream (root);
}

// Goes through readVl2Document, the entry point for a whole document, and returns its success flag
// so that damaged input can be tested too. The temporary context lasts until the end of the return
// expression, which covers the call.
bool readDocument (const Bytes& archive, Vl2Document& document)
{
    juce::MemoryInputStream in (archive.data(), archive.size(), false);
    return readVl2Document (in, document, nullptr, *fileContext (in));
}

// Saves the document and unpacks the result, so that comparisons are made on the plain body bytes
// and not on the packed archive. A failed write is reported here, but the function still goes on
// to unpack whatever was written.
Bytes savedBody (Vl2Document& document)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (writeVl2Document (out, document));
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return archive_fixtures::unpack (Bytes (p, p + out.getDataSize()));
}

// Makes the identifier that a field stored as uuid (fill) loads to, so a test can write uuid
// (0xA1) into the archive and expect id (0xA1) in the member.
juce::Uuid id (std::uint8_t fill)
{
    const auto b = uuid (fill);
    return juce::Uuid (b.data());
}

// A body of one object of class T (entry 0) with the given fields; more entries may follow.
template <class T>
std::unique_ptr<T> loadOne (Table& t, const std::function<Bytes (Table&)>& fields)
{
    // The slot is taken before the fields are built, because the callback may add bodies of its
    // own and these must come after the object. In the assignment below the right side is
    // evaluated first, so entries can grow inside the callback before the slot is looked up.
    const auto self = t.reserve();
    t.entries[self] = fields (t);
    auto object = std::make_unique<T>();
    // EXPECT and not ASSERT, since gtest's ASSERT macros need a function returning void. After a
    // failed load the caller still gets an object, with whatever was read into it.
    EXPECT_TRUE (readBytes (t.archive (self), *object));
    return object;
}
} // namespace

//==============================================================================
// Every class of a document built byte by byte, in both versions, loads to the expected
// objects; saving them gives the version-2 bytes back.
TEST (Vl2Document, EveryClassLoadsFromBytesAndSavesTheSameBytes)
{
    // Both versions run through the same expectations, so a difference between the two layouts
    // must not show in the loaded objects.
    for (int version : { 2, 1 })
    {
        SCOPED_TRACE (version);
        Table t;
        // Set before any body is built, because builders look at the version to choose a layout;
        // the list prefix in the text box test below is such a choice.
        t.version = version;
        const auto root = document (t);
        Vl2Document doc;
        ASSERT_TRUE (readDocument (t.archive (root), doc));

        ASSERT_NE (doc.pages, nullptr);
        EXPECT_EQ (doc.pages->pageSize, 1);
        EXPECT_TRUE (doc.pages->isPortrait);
        EXPECT_EQ (doc.pages->margins, (std::array<float, 4> { 1, 2, 3, 4 }));
        EXPECT_EQ (doc.pages->zoomFactor, 1.5f);
        EXPECT_EQ (doc.pages->workspaceFocalFraction, (std::array<float, 2> { 0.5f, 0.25f }));
        EXPECT_EQ (doc.pages->pageFocalFraction, (std::array<float, 2> { 0.125f, 0.75f }));
        EXPECT_EQ (doc.pages->focalPageIndex, 2);
        EXPECT_EQ (doc.pages->layout, 1);
        // The negative coordinate checks that the sign of a stored integer survives.
        EXPECT_EQ (doc.pages->positionInWorkspace, (std::array<std::int32_t, 2> { 10, -20 }));

        EXPECT_EQ (doc.assignmentType, 0x401);
        EXPECT_EQ (doc.assignmentTime, 900);
        EXPECT_TRUE (doc.incrementalGrading);
        EXPECT_FALSE (doc.studentRole);
        EXPECT_EQ (doc.gradeDistribution[1], 96.0);
        // Differs from the default of 60 that this entry has when it is not stored, so the value
        // must have come from the archive.
        EXPECT_EQ (doc.gradeDistribution[12], 59.0);
        EXPECT_EQ (doc.codeSignData, nullptr);
        // Not the 900 of assignmentTime: a stored counter takes precedence over the fallback used
        // when the field is missing.
        EXPECT_EQ (doc.timeCounter, 300);
        EXPECT_EQ (doc.countingState, 2);
        EXPECT_TRUE (doc.showGrade);

        ASSERT_NE (doc.flows, nullptr);
        auto& objects = doc.flows->objects;
        // Stops the test on a wrong count, because the checks below index entries 0 to 5 directly.
        ASSERT_EQ (objects.size(), 6u);

        // The list holds its elements through a base class, so the cast checks that the stored
        // class name led to the right type. The following casts do the same for the other
        // elements.
        auto* box = dynamic_cast<Vl2TextBox*> (objects[0].get());
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->attachments, (std::vector<juce::Uuid> { id (0xA1) }));
        EXPECT_TRUE (box->studentCanEdit);
        EXPECT_EQ (box->studentEditId, "answer-1");
        EXPECT_FALSE (box->isMouseSensitive);
        EXPECT_EQ (box->style.textStyle, 2);
        EXPECT_EQ (box->style.textSize, 14.0f);
        EXPECT_EQ (box->style.textJustification, 1);
        EXPECT_EQ (box->style.textBoxWidth, 200.0f);
        EXPECT_EQ (box->style.textBoxBorder, 1.0f);
        EXPECT_EQ (box->style.textBoxMargin, 2.0f);
        EXPECT_EQ (box->style.textColour, ColourRGBA (0.25f, 0.5f, 0.75f, 1.0f));
        EXPECT_EQ (box->style.backgroundColour, ColourRGBA (1.0f, 1.0f, 1.0f, 0.5f));
        EXPECT_EQ (box->style.bulletStyle, 3);
        EXPECT_EQ (box->text, "Hi");
        ASSERT_EQ (box->attributedText.size(), 2u);
        // The characters are stored one by one with their own style, size and colour, apart from
        // the plain text; entry 1 belongs to the second letter of "Hi".
        EXPECT_EQ (box->attributedText[1].code, std::uint32_t ('i'));
        EXPECT_EQ (box->attributedText[1].style, 1);
        EXPECT_EQ (box->attributedText[1].pointSize, 11.0f);
        EXPECT_EQ (box->attributedText[1].colour, ColourRGBA (1.0f, 0.0f, 0.0f, 1.0f));

        auto* question = dynamic_cast<Vl2MultipleChoiceFlow*> (objects[1].get());
        ASSERT_NE (question, nullptr);
        EXPECT_TRUE (question->isAssessment());
        // These are the identifiers of the sound and the video checked further down: attachments
        // name resources by identifier and do not hold them.
        EXPECT_EQ (question->attachments, (std::vector<juce::Uuid> { id (0xB2), id (0xC3) }));
        EXPECT_EQ (question->styling.textStyle, 3);
        EXPECT_EQ (question->text, "Which?");
        EXPECT_EQ (question->itemIndent, 0.5);
        EXPECT_EQ (question->points, 4.0);
        EXPECT_EQ (question->score, 2.0);
        EXPECT_TRUE (question->isGraded);
        ASSERT_EQ (question->items.size(), 3u);
        EXPECT_EQ (question->items[2]->text, "answer 3");
        EXPECT_TRUE (question->items[1]->isCorrect);
        EXPECT_FALSE (question->items[2]->isCorrect);
        EXPECT_EQ (question->items[0]->explanation, "because");
        EXPECT_TRUE (question->multiSelection);
        EXPECT_EQ (question->numColumns, 2);

        auto* image = dynamic_cast<Vl2ImageFlow*> (objects[2].get());
        ASSERT_NE (image, nullptr);
        EXPECT_TRUE (image->attachments.empty());
        EXPECT_EQ (image->imageId, id (0xD4));
        EXPECT_EQ (image->imageSizeX, 320.0f);
        EXPECT_EQ (image->imageSizeY, 240.0f);
        EXPECT_EQ (image->scaleFactor, 0.75);
        EXPECT_EQ (image->justification, 2);

        auto* lineBreak = dynamic_cast<Vl2FlowLineBreak*> (objects[3].get());
        ASSERT_NE (lineBreak, nullptr);
        EXPECT_EQ (lineBreak->sizeX, 3.0f);
        EXPECT_EQ (lineBreak->sizeY, 4.0f);
        auto* spacer = dynamic_cast<Vl2FlowLineSpacer*> (objects[4].get());
        ASSERT_NE (spacer, nullptr);
        EXPECT_EQ (spacer->height, 12.5f);
        EXPECT_NE (dynamic_cast<Vl2FlowPageBreak*> (objects[5].get()), nullptr);

        ASSERT_NE (doc.resources, nullptr);
        auto& resources = doc.resources->resources;
        ASSERT_EQ (resources.size(), 3u);
        auto* picture = dynamic_cast<Vl2ImageResource*> (resources[0].get());
        ASSERT_NE (picture, nullptr);
        EXPECT_EQ (picture->comment, "picture");
        ASSERT_NE (picture->data, nullptr);
        EXPECT_EQ (picture->data->getSize(), 3u);
        EXPECT_EQ (picture->width, 0);   // not a whole JPEG image
        auto* sound = dynamic_cast<Vl2AudioResource*> (resources[1].get());
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->uuid, id (0xB2));
        EXPECT_EQ (sound->sampleRate, 44100.0f);
        EXPECT_EQ (sound->bitsPerSample, 16);
        EXPECT_EQ (sound->numChannels, 1);
        EXPECT_EQ (sound->numSamples, 2);
        ASSERT_NE (sound->data, nullptr);
        // The size agrees with the format fields above: 2 samples of 1 channel at 16 bits are 2 *
        // 1 * 2 = 4 bytes.
        EXPECT_EQ (sound->data->getSize(), 4u);
        auto* video = dynamic_cast<Vl2VideoResource*> (resources[2].get());
        ASSERT_NE (video, nullptr);
        EXPECT_EQ (video->getUrl(), "https://example.org/v");

        // The question also lists 0xC3 among its attachments, but the lookup must return the
        // object that has this identifier, not one that mentions it.
        EXPECT_EQ (findVl2Object (doc, id (0xC3)), video);
        EXPECT_EQ (findVl2Object (doc, id (0x77)), nullptr);

        // Writing always gives version 2; the version-2 body comes back byte for byte.
        Table v2;
        // Left at the Table's default version, which is 2, and filled by the same builder. The
        // root is body 0, and the match below needs the builder to add bodies in the order in
        // which the writer numbers them.
        document (v2);
        EXPECT_EQ (savedBody (doc), v2.body (0));
    }
}

// The outer record holds the inner archive as bytes and the grade data as XML.
TEST (Vl2DocumentFile, OuterRecordHoldsTheInnerArchiveAndMetaData)
{
    Table inner;
    const auto root = document (inner);
    const Bytes innerArchive = inner.archive (root);

    Vl2DocumentFile file;
    {
        // The outer bytes and their stream end with this block while file is checked after it, so
        // the read must leave the inner archive in file as a copy of its own.
        const Bytes outer = documentFile (innerArchive, 7);
        juce::MemoryInputStream in (outer.data(), outer.size(), false);
        ASSERT_TRUE (readVl2DocumentFile (in, file, nullptr, *fileContext (in)));
    }
    EXPECT_EQ (file.version, 7);
    EXPECT_EQ (file.hasMetaData(), nullptr);
    ASSERT_EQ (file.document.getSize(), innerArchive.size());

    Vl2Document doc;
    // Borrows the block inside file, which must stay unchanged while the inner document is read
    // from it.
    juce::MemoryInputStream in (file.document, false);
    ASSERT_TRUE (readVl2Document (in, doc, nullptr, *fileContext (in)));
    ASSERT_NE (doc.flows, nullptr);
    EXPECT_EQ (doc.flows->objects.size(), 6u);

    // Grade data survives a save and a read; getMetaData hands it over.
    file.metaData = juce::parseXML ("<assignment type=\"course-assignment\"><gradereport/></assignment>");
    juce::MemoryOutputStream out;
    ASSERT_TRUE (writeVl2DocumentFile (out, file));
    Vl2DocumentFile again;
    // Reads directly from the output stream's buffer, so nothing more may be written to out from
    // here on.
    juce::MemoryInputStream savedIn (out.getData(), out.getDataSize(), false);
    ASSERT_TRUE (readVl2DocumentFile (savedIn, again, nullptr, *fileContext (savedIn)));
    // hasMetaData lends a pointer and leaves the element with the file, which is why it can be
    // called again on the next line.
    ASSERT_NE (again.hasMetaData(), nullptr);
    EXPECT_EQ (again.hasMetaData()->getStringAttribute ("type"), "course-assignment");
    auto taken = again.getMetaData();
    ASSERT_NE (taken, nullptr);
    // Ownership has moved to taken, so the file no longer has grade data, while the document bytes
    // beside it are untouched.
    EXPECT_EQ (again.hasMetaData(), nullptr);
    EXPECT_EQ (again.document.getSize(), innerArchive.size());
}

//==============================================================================
// Stored fields of a font record, a colour and a text box's character list.
TEST (Vl2Font, StoredFieldsToMembers)
{
    // One stored form of the character code, with or without a style, and the members it must
    // give.
    struct Case
    {
        const char* name;
        Bytes code;                 // payload of "Code"
        bool withStyle;
        std::uint32_t expectedCode;
        std::int32_t expectedStyle;
    };
    // The code member is an unsigned 32-bit integer whatever type was stored. Fractions are cut,
    // so 65.7 gives 65 and 3.9 gives 3; the signed byte 0xFF is -1 and wraps to 2^32 - 1 =
    // 4294967295. An unknown type code gives 0, and the style stored after it is still read as 3.
    const Case cases[] = {
        { "uint32", u32 (0xE050), true, 0xE050, 3 },
        { "float 65.7", f32 (65.7f), true, 65, 3 },
        { "int8 -1", scalar (ArchiveValueType::Int8, 0xFF), true, 4294967295u, 3 },
        { "double 3.9", f64 (3.9), true, 3, 3 },
        { "unknown type code", Bytes { 12, 1, 2, 3, 4 }, true, 0, 3 },
        { "no style", u32 (65), false, 65, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Table t;
        const auto f = loadOne<Vl2Font> (t, [&] (Table& tt)
        {
            Bytes fields = field ("Code", c.code);
            // Leaving the field out, instead of storing 0, is what tests the default style.
            if (c.withStyle)
                fields = cat ({ fields, field ("Style", ref (values (tt, { i32 (3) }))) });
            // The colour is a body of its own with a single component, so green and blue must come
            // out as 0 and alpha as 1.
            return cat ({ fields, field ("Color", ref (tt.add (field ("R", f32 (0.5f))))) });
        });
        EXPECT_EQ (f->code, c.expectedCode);
        EXPECT_EQ (f->style, c.expectedStyle);
        EXPECT_EQ (f->pointSize, 12.0f);                              // missing: the default
        EXPECT_EQ (f->colour, ColourRGBA (0.5f, 0.0f, 0.0f, 1.0f));  // only "R" stored
    }
}

// Checks how a stored element count and the element records actually present combine into the
// length of a loaded list, for a list of object references and a list of plain identifiers at
// once.
TEST (Vl2TextBox, StoredFieldsToMembers)
{
    struct Case
    {
        const char* name;
        int version;
        std::uint32_t count;        // stored count of "AttrText" and "Attachments"
        int records;                // element records stored
        size_t expectedFonts;
        size_t expectedIds;
    };
    // With a count of 3 and 2 records the list has 3 entries, the last one unfilled. In version 1
    // the count is not written and the 3 records set the length. A count that the remaining bytes
    // cannot hold leaves the list empty, yet the load succeeds and the text stored after the first
    // such list is still read.
    const Case cases[] = {
        { "count above the records", 2, 3, 2, 3, 3 },
        { "count as the records", 2, 2, 2, 2, 2 },
        { "version 1 has no count", 1, 0, 3, 3, 3 },
        { "count far past the bytes", 2, 0x0FFFFFFF, 2, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Table t;
        t.version = c.version;
        const auto box = loadOne<Vl2TextBox> (t, [&] (Table& tt)
        {
            std::vector<Bytes> fonts, ids;
            for (int i = 0; i < c.records; ++i)
            {
                // Style 2 and size 9 differ from the defaults 0 and 12, so a filled entry cannot
                // be mistaken for an unfilled one.
                fonts.push_back (ref (font (tt, std::uint32_t ('a' + i), 2, 9.0f)));
                // Starts at 1 because a fill of 0 would be the null identifier, which marks the
                // unfilled entries below.
                ids.push_back (uuid (std::uint8_t (i + 1)));
            }
            // In version 2 the count comes before the first element; in version 1 the elements
            // start at once. Both lists begin with the same prefix.
            Bytes attrText = tt.version == 2 ? varint (c.count) : Bytes {};
            Bytes idList = attrText;
            for (auto& f : fonts)
                attrText = cat ({ attrText, element (f) });
            for (auto& i : ids)
                idList = cat ({ idList, element (i) });
            return cat ({ field ("Attachments", idList), field ("Text", text ("abc")), field ("AttrText", attrText) });
        });
        EXPECT_EQ (box->text, "abc");
        // Both sizes are asserted because the loop runs to expectedFonts and uses the same index
        // for the attachments; the two expected sizes are equal in each case.
        ASSERT_EQ (box->attributedText.size(), c.expectedFonts);
        ASSERT_EQ (box->attachments.size(), c.expectedIds);
        for (size_t i = 0; i < c.expectedFonts; ++i)
        {
            const auto& f = box->attributedText[i];
            // For a count of 3 with 2 records, entries 0 and 1 take this branch and entry 2 the
            // other.
            if (int (i) < c.records)
            {
                EXPECT_EQ (f.code, std::uint32_t ('a' + i));
                EXPECT_EQ (f.style, 2);
                EXPECT_EQ (f.pointSize, 9.0f);
                EXPECT_EQ (box->attachments[i], id (std::uint8_t (i + 1)));
            }
            else
            {
                // Unfilled entries: the default font and the null identifier.
                EXPECT_EQ (f.code, 0u);
                EXPECT_EQ (f.style, 0);
                EXPECT_EQ (f.pointSize, 12.0f);
                EXPECT_EQ (f.colour, ColourRGBA (0.0f, 0.0f, 0.0f, 1.0f));
                EXPECT_TRUE (box->attachments[i].isNull());
            }
        }
    }
}

// The answers' correct count decides "multiSelection" only when the question stores none.
TEST (Vl2MultipleChoiceFlow, StoredFieldsToMembers)
{
    struct Case
    {
        // The first "correct" of the answers are marked as correct.
        int answers, correct;
        int storedMultiSelection;   // -1: not stored
        bool expected;
    };
    // Without a stored value more than one correct answer is needed: 2 of 3 gives true, 1 of 3 and
    // an empty question give false. A stored value wins in both directions: 0 gives false despite
    // 2 correct answers, and 1 gives true with none.
    const Case cases[] = { { 3, 2, -1, true }, { 3, 1, -1, false }, { 3, 2, 0, false }, { 2, 0, 1, true }, { 0, 0, -1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.answers << " answers, " << c.correct << " correct, stored " << c.storedMultiSelection);
        Table t;
        const auto q = loadOne<Vl2MultipleChoiceFlow> (t, [&] (Table& tt)
        {
            std::vector<Bytes> items;
            for (int i = 0; i < c.answers; ++i)
                items.push_back (ref (item (tt, "a", i < c.correct)));
            // The list is written with the count 0 although it has records, and the expected size
            // below is the number of records, so a low count must not cut the answers.
            Bytes fields = cat ({ field ("text", text ("Q")), field ("items", tt.list (0, items)) });
            // Both 0 and 1 write the field, so a stored false stays distinct from a field that is
            // absent.
            if (c.storedMultiSelection >= 0)
                fields = cat ({ fields, field ("multiSelection", flag (c.storedMultiSelection != 0)) });
            return fields;
        });
        EXPECT_EQ (q->items.size(), size_t (c.answers));
        EXPECT_EQ (q->multiSelection, c.expected);
    }
}

// Covers members that need more than a plain copy of their field: a fallback to another member, a
// list laid over defaults, and text that has to be parsed.
TEST (Vl2Document, StoredFieldsToMembers)
{
    // Without "timeCounter" the counter is the assignment time just read.
    {
        Table t;
        const auto doc = loadOne<Vl2Document> (t, [] (Table&) { return field ("AssignmentTime", i32 (900)); });
        EXPECT_EQ (doc->timeCounter, 900);
        EXPECT_EQ (doc->gradeDistribution, Vl2Document::defaultGradeDistribution);
        EXPECT_EQ (doc->pages, nullptr);
        EXPECT_EQ (doc->flows, nullptr);
    }
    // A grade distribution of fewer entries keeps the defaults of the rest; more are cut.
    for (std::int32_t stored : { 2, 40 })
    {
        Table t;
        const auto doc = loadOne<Vl2Document> (t, [&] (Table& tt)
        {
            // The values begin with their own count, followed by the grades 50, 51, 52 and so on.
            std::vector<Bytes> v { i32 (stored) };
            for (std::int32_t i = 0; i < stored; ++i)
                v.push_back (f64 (50.0 + i));
            return field ("GradeDistribution", ref (values (tt, v)));
        });
        EXPECT_EQ (doc->gradeDistribution[1], 51.0);
        // With 2 stored grades entry 12 is out of their reach and keeps its default of 60; with 40
        // it is 50 + 12 = 62.
        EXPECT_EQ (doc->gradeDistribution[12], stored == 2 ? 60.0 : 62.0);
    }
    // XML text that does not parse gives no element.
    {
        Table t;
        // The inner element is still open when the outer one closes, so the parse fails. loadOne
        // also expects the read itself to succeed, so bad XML costs this member and not the
        // document.
        const auto doc = loadOne<Vl2Document> (t, [] (Table&) { return field ("CodeSignData", text ("<a><b></a>")); });
        EXPECT_EQ (doc->codeSignData, nullptr);
    }
}

//==============================================================================
// Polymorphic and owning lists: unknown classes, nulls, an object named twice, and a
// reference to a body of another class.
TEST (Vl2FlowList, ElementsThatCannotBeHeldAreSkipped)
{
    Table t;
    // Reserved first so that the list is body 0 and an element below can refer back to it; its
    // fields are filled in once the elements exist.
    const auto self = t.reserve();
    const auto box = textBox (t, "x", 10.0f);
    std::vector<Bytes> objects;
    // An element is a body of two unnamed fields, the class name and a reference to the object.
    // Here the object is valid but the name is unknown, so the element is dropped.
    objects.push_back (ref (t.add (cat ({ field ("", text ("Hologram")), field ("", ref (lineBreak (t))) }))));
    objects.push_back ({});                                                             // null
    objects.push_back (ref (t.add (cat ({ field ("", text ("TextBox")), field ("", ref (box)) }))));
    // A second element around the same box body. The list owns its objects, so the box can be held
    // in one place and this element is dropped.
    objects.push_back (ref (t.add (cat ({ field ("", text ("TextBox")), field ("", ref (box)) }))));   // the same again
    // The referenced body was already taken up as a list, so it cannot also serve as a line break;
    // following it would lead back into the list being read.
    objects.push_back (ref (t.add (cat ({ field ("", text ("FlowLineBreak")), field ("", ref (self)) }))));  // the list itself
    // A known class name without an object is dropped too, unlike the empty element above, which
    // keeps its place as a null entry.
    objects.push_back (ref (t.add (cat ({ field ("", text ("FlowPageBreak")) }))));   // no object reference
    objects.push_back (ref (tagged (t, "FlowLineSpacer", lineSpacer)));
    t.entries[self] = field ("Objects", t.list (0, objects));

    Vl2FlowList list;
    ASSERT_TRUE (readBytes (t.archive (self), list));
    // Of the seven elements, the unknown class, the repeated box, the list itself and the one
    // without an object are gone; the null, the text box and the spacer remain, in stored order.
    ASSERT_EQ (list.objects.size(), 3u);
    EXPECT_EQ (list.objects[0], nullptr);
    EXPECT_NE (dynamic_cast<Vl2TextBox*> (list.objects[1].get()), nullptr);
    EXPECT_NE (dynamic_cast<Vl2FlowLineSpacer*> (list.objects[2].get()), nullptr);

    // A null entry is saved as an empty element and reads back as null.
    Table expected;
    const auto listAgain = expected.reserve();
    std::vector<Bytes> saved { Bytes {} };
    // The box is built inside tagged and not ahead of it as above, since the order in which bodies
    // are added sets the reference numbers compared below.
    saved.push_back (ref (tagged (expected, "TextBox", [] (Table& tt) { return textBox (tt, "x", 10.0f); })));
    saved.push_back (ref (tagged (expected, "FlowLineSpacer", lineSpacer)));
    expected.entries[listAgain] = field ("Objects", expected.list (0, saved));
    const Bytes savedBytes = archive_fixtures::saveArchive (list);
    EXPECT_EQ (archive_fixtures::unpack (savedBytes), expected.body (listAgain));
    Vl2FlowList reread;
    ASSERT_TRUE (readBytes (savedBytes, reread));
    ASSERT_EQ (reread.objects.size(), 3u);
    EXPECT_EQ (reread.objects[0], nullptr);
}

TEST (Vl2MultipleChoiceFlow, AnswerNamedTwiceIsHeldOnce)
{
    Table t;
    const auto q = loadOne<Vl2MultipleChoiceFlow> (t, [] (Table& tt)
    {
        const auto answer = item (tt, "yes", true);
        // Answers are referred to directly, without a class name around them. The second reference
        // to the same answer is dropped while the empty element stays, so four elements give three
        // entries.
        return field ("items", tt.list (0, { ref (answer), Bytes {}, ref (answer), ref (item (tt, "no", false)) }));
    });
    ASSERT_EQ (q->items.size(), 3u);
    EXPECT_EQ (q->items[0]->text, "yes");
    EXPECT_EQ (q->items[1], nullptr);
    EXPECT_EQ (q->items[2]->text, "no");

    // The null answer is saved as an empty element of a list stored with the count 0 (the
    // question is body 0, its styling 1 to 5, the answers 6 and 7).
    Table expected;
    const Bytes items = field ("items", expected.list (0, { ref (6), Bytes {}, ref (7) }));
    const Bytes saved = archive_fixtures::unpack (archive_fixtures::saveArchive (*q));
    // Looks for the bytes of this one field anywhere in the saved body, so the question's other
    // fields need not be spelled out here.
    EXPECT_NE (std::search (saved.begin(), saved.end(), items.begin(), items.end()), saved.end());
    Vl2MultipleChoiceFlow reread;
    ASSERT_TRUE (readBytes (archive_fixtures::saveArchive (*q), reread));
    ASSERT_EQ (reread.items.size(), 3u);
    EXPECT_EQ (reread.items[1], nullptr);
    EXPECT_EQ (reread.items[2]->text, "no");
}

// Lookups pass over null entries and find the first of equal identifiers; a video link must
// be 1 to 255 bytes and begin with a lower-case scheme.
TEST (Vl2Resource, LookupAndVideoLinks)
{
    Vl2ResourceList list;
    list.resources.push_back (nullptr);
    for (int i = 0; i < 2; ++i)
    {
        auto video = std::make_unique<Vl2VideoResource>();
        video->uuid = id (0x42);
        list.resources.push_back (std::move (video));
    }
    // Entry 0 is null and entries 1 and 2 share the identifier, so the first match is entry 1.
    EXPECT_EQ (findVl2Resource (list, id (0x42)), list.resources[1].get());
    EXPECT_EQ (findVl2Resource (list, id (0x43)), nullptr);
    // A new document has no flows and no resources, and the lookup must cope with both being null.
    EXPECT_EQ (findVl2Object (Vl2Document(), id (0x42)), nullptr);

    struct Case
    {
        // Without a value the resource gets no data block at all, which is a different case from a
        // block of zero bytes.
        std::optional<std::string> data;
        // A null pointer means that the link is expected to come back exactly as stored.
        const char* url;
    };
    const Case cases[] = {
        { "https://example.org/a", "https://example.org/a" },
        { "http://example.org/a", "http://example.org/a" },
        { "HTTPS://example.org/a", "" },
        { "ftp://example.org/a", "" },
        { std::string(), "" },
        { std::nullopt, "" },
        { "https://" + std::string (247, 'a'), nullptr },   // 255 bytes: kept
        { "https://" + std::string (248, 'a'), "" },        // 256 bytes
    };
    for (const auto& c : cases)
    {
        Vl2VideoResource video;
        if (c.data.has_value())
            video.data = std::make_unique<juce::MemoryBlock> (c.data->data(), c.data->size());
        const juce::String expected = c.url != nullptr ? juce::String (c.url) : juce::String (*c.data);
        EXPECT_EQ (video.getUrl(), expected) << c.data.value_or ("(none)");
    }
}

// The size of JPEG data is read from its header when the resource is read (its pixels are
// decoded when drawn): a JPEG gives its size, also when its data is cut after the header or
// it claims more than a picture may have; other data, and a JPEG whose header cannot be read,
// 0 by 0.
TEST (Vl2ImageResource, ReadsTheSizeOfJpegDataWhenRead)
{
    // Width and height differ so that swapping them would be noticed.
    juce::Image picture (juce::Image::RGB, 7, 5, true);
    juce::MemoryOutputStream jpeg;
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (picture, jpeg));
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    auto bytesOf = [] (const juce::MemoryOutputStream& s)
    {
        auto* p = static_cast<const std::uint8_t*> (s.getData());
        return Bytes (p, p + s.getDataSize());
    };

    struct Case
    {
        const char* name;
        std::optional<Bytes> data;
        int width, height;
    };
    // The size comes from the header alone, so a file cut after it still gives 600 by 400, and
    // 20000 by 10 is reported as claimed. The PNG holds the same 7 by 5 picture but gives 0 by 0,
    // because sizes are read from JPEG data alone. None of these makes the load fail.
    const Case cases[] = { { "jpeg", bytesOf (jpeg), 7, 5 },
                           { "jpeg cut after its header", hostilefiles::progressiveJpegClaiming (600, 400), 600, 400 },
                           // Refused for its size, it keeps the size it claims: the converted
                           // document shows a box of that size saying why.
                           { "jpeg claiming 20000 wide", hostilefiles::progressiveJpegClaiming (20000, 10), 20000, 10 },
                           { "jpeg whose header cannot be read", Bytes { 0xFF, 0xD8, 0xFF, 0xE0, 0x00 }, 0, 0 },
                           { "png", bytesOf (png), 0, 0 },
                           { "none", std::nullopt, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Table t;
        const auto image = loadOne<Vl2ImageResource> (t, [&] (Table& tt)
        {
            return cat ({ field ("Uuid", uuid (1)), field ("Data", ref (optionalBytes (tt, c.data))) });
        });
        EXPECT_EQ (image->width, c.width);
        EXPECT_EQ (image->height, c.height);
        // Data is kept whenever it was stored, even when no size could be read from it.
        EXPECT_EQ (image->data != nullptr, c.data.has_value());
    }
}

//==============================================================================
// Damaged input makes the read fail.
TEST (Vl2Document, DamagedInputFails)
{
    Table t;
    const auto root = document (t);
    const Bytes good = t.archive (root);

    // The damaged copies start from an archive of the same document that loads in the first test,
    // so a failure can be put down to the one change made.
    Bytes wrongMagic = good;
    wrongMagic[3] = 'X';
    Bytes wrongDigest = good;
    // Flipping a bit changes the byte whatever its value was.
    wrongDigest[5] ^= 1;
    Bytes truncated (good.begin(), good.begin() + long (good.size() / 2));
    // An object body whose field runs past the body.
    Table broken;
    // Refers to body 1 before it exists; it is the next one added. The damage thus sits in a
    // nested object and must still fail the whole read, whereas a list merely skips an element it
    // cannot hold.
    const auto self = broken.add (field ("Flows", ref (1)));
    // The field's size is given as 40 while a single byte remains in the body.
    broken.add (Bytes { 'O', 'b', 0, 40, 1 });

    for (const Bytes& bytes : { wrongMagic, wrongDigest, truncated, broken.archive (self), Bytes {} })
    {
        Vl2Document doc;
        EXPECT_FALSE (readDocument (bytes, doc));
    }

    Vl2DocumentFile file;
    // The reader of the outer record must refuse the same damaged bytes.
    juce::MemoryInputStream in (wrongDigest.data(), wrongDigest.size(), false);
    EXPECT_FALSE (readVl2DocumentFile (in, file, nullptr, *fileContext (in)));
}

// A body without fields leaves every member at the class's default; one stored field
// changes only its member.
TEST (Vl2Classes, MissingFieldsKeepTheDefaults)
{
    struct Case
    {
        const char* name;
        // Wrapped in std::function so that checks for different classes fit into one array.
        std::function<bool (const Bytes&)> loadsAsDefault;   // the archive of an empty body
    };
    // Loads the archive as a T and tests the result; a failed read counts as not being at the
    // defaults. T cannot be deduced from a lambda passed as the std::function, so the calls name
    // it through operator().
    auto check = [] <class T> (const Bytes& archive, std::function<bool (const T&)> isDefault)
    {
        auto object = std::make_unique<T>();
        return readBytes (archive, *object) && isDefault (*object);
    };
    const ColourRGBA black;
    const Case cases[] = {
        { "page group", [&] (const Bytes& a) { return check.operator()<Vl2PageGroup> (a, [] (const Vl2PageGroup& p) {
              return p.pageSize == 0 && ! p.isPortrait && p.margins == std::array<float, 4> {} && p.zoomFactor == 0.0f
                  && p.positionInWorkspace == std::array<std::int32_t, 2> {}; }); } },
        { "line break", [&] (const Bytes& a) { return check.operator()<Vl2FlowLineBreak> (a, [] (const Vl2FlowLineBreak& b) {
              return b.sizeX == 0.0f && b.sizeY == 0.0f; }); } },
        { "line spacer", [&] (const Bytes& a) { return check.operator()<Vl2FlowLineSpacer> (a, [] (const Vl2FlowLineSpacer& s) {
              return s.height == 0.0f; }); } },
        { "image flow", [&] (const Bytes& a) { return check.operator()<Vl2ImageFlow> (a, [] (const Vl2ImageFlow& f) {
              // A missing identifier is not null: the object keeps the one it was constructed
              // with, since juce::Uuid generates a new one by default. The unfilled attachments of
              // a text box, by contrast, are null.
              return f.attachments.empty() && ! f.imageId.isNull() && f.scaleFactor == 0.0 && f.justification == 0; }); } },
        { "styling", [&] (const Bytes& a) { return check.operator()<Vl2TextStyling> (a, [&] (const Vl2TextStyling& s) {
              return s.textStyle == 0 && s.textSize == 0.0f && s.textColour == black && s.borderColour == black
                  && s.backgroundColour == black && s.bulletStyle == 0; }); } },
        { "answer", [&] (const Bytes& a) { return check.operator()<Vl2MultipleChoiceItem> (a, [] (const Vl2MultipleChoiceItem& i) {
              return i.text.isEmpty() && ! i.isCorrect && ! i.isSelected && i.explanation.isEmpty(); }); } },
        { "audio", [&] (const Bytes& a) { return check.operator()<Vl2AudioResource> (a, [] (const Vl2AudioResource& r) {
              return ! r.uuid.isNull() && r.comment.isEmpty() && r.sampleRate == 0.0f && r.numSamples == 0 && r.data == nullptr; }); } },
        { "video", [&] (const Bytes& a) { return check.operator()<Vl2VideoResource> (a, [] (const Vl2VideoResource& r) {
              return r.data == nullptr && r.getUrl().isEmpty(); }); } },
        { "document", [&] (const Bytes& a) { return check.operator()<Vl2Document> (a, [] (const Vl2Document& d) {
              // timeCounter falls back to the assignment time, which is 0 here as well.
              return d.pages == nullptr && d.flows == nullptr && d.resources == nullptr && d.assignmentType == 0
                  && d.timeCounter == 0 && d.countingState == 0 && ! d.showGrade && d.codeSignData == nullptr
                  && d.gradeDistribution == Vl2Document::defaultGradeDistribution; }); } },
        { "outer record", [&] (const Bytes& a) { return check.operator()<Vl2DocumentFile> (a, [] (const Vl2DocumentFile& f) {
              return f.version == 0 && f.metaData == nullptr && f.document.isEmpty(); }); } },
    };

    Table t;
    const auto empty = t.add ({});
    // One archive serves all the cases, because a body without fields says nothing about its
    // class.
    const Bytes archive = t.archive (empty);
    for (const auto& c : cases)
        EXPECT_TRUE (c.loadsAsDefault (archive)) << c.name;

    // A stored integer loads into a float member.
    Table one;
    const auto spacerBody = one.add (field ("Height", i32 (7)));   // an integer read as a float
    // The opposite direction of the Vl2Font cases, where stored floating-point values load into an
    // integer member.
    Vl2FlowLineSpacer spacer;
    ASSERT_TRUE (readBytes (one.archive (spacerBody), spacer));
    EXPECT_EQ (spacer.height, 7.0f);
}
