/*
 * Pins down the binary form of a document's tree and the way its reader and writer fail. Bytes
 * spells out expected or damaged input by hand; write() and read() run the storage code on a bare
 * node, while saveBytes and loadBytes go through a whole Document, whose file starts with four
 * magic bytes. loadError() turns a failed read into the name of the field that caused it, which
 * the corruption table compares. fillWithEveryElementKind() supplies the rich document shared by
 * the round trip, failing write and truncation tests. Storage errors travel as DocumentSaveError
 * and DocumentLoadError, but loadBytes returns a result instead.
 */
#include "DocumentTestSupport.h"
#include "support/FileContext.h"

#include "document/storage/DocumentStorage.h"

using namespace doctest;
namespace K = DocumentKeys;

namespace
{
// Little-endian bytes written field by field, independent of the writer under test.
struct Bytes
{
    Bytes& raw (std::initializer_list<int> list)
    {
        for (auto b : list)
            out.writeByte ((char) b);
        return *this;
    }
    Bytes& text (const char* s) { out.write (s, strlen (s) + 1); return *this; }
    // Masking works for negative counts too: -1 becomes ff ff and -3 becomes fd ff, while 32767
    // becomes ff 7f.
    Bytes& i16 (int v) { return raw ({ v & 0xff, (v >> 8) & 0xff }); }
    Bytes& i32 (int v) { return raw ({ v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, (v >> 24) & 0xff }); }
    Bytes& i64 (juce::int64 v)
    {
        for (int i = 0; i < 8; ++i)
            raw ({ (int) ((v >> (8 * i)) & 0xff) });
        return *this;
    }
    // Values use juce::var's own stream form, so this part of the expected bytes is not spelled
    // out by hand.
    Bytes& value (const juce::var& v) { v.writeToStream (out); return *this; }
    // A node without properties, buffer, notation or children.
    Bytes& leaf (const char* type) { return text (type).i16 (0).i16 (0).i16 (0).i16 (0); }

    // Returns a copy of the bytes, so a chain begun on a temporary Bytes can end here. The
    // reference that the chained methods return would dangle once that statement is over.
    juce::MemoryBlock block() { return out.getMemoryBlock(); }

    juce::MemoryOutputStream out;
};

// Without a maker a stored score cannot be loaded, so tests that expect one pass their own. A
// DocumentLoadError goes through to the caller.
juce::ValueTree read (const juce::MemoryBlock& b, const DocumentStorage::NotationMaker& maker = {})
{
    return DocumentStorage::readFromStorage (b.getData(), b.getSize(), maker, *fileContext (b.getSize()));
}

// A maker is always supplied, so "readFromStorage()" in the corruption table means that the
// notation element refused its payload, not that there was no element. Success gives "(loaded)",
// which matches none of the field names there. Other exception types escape and fail the test.
juce::String loadError (const juce::MemoryBlock& b)
{
    try
    {
        read (b, [] { return DocumentNotation::Ptr (new FakeNotation()); });
    }
    catch (const DocumentLoadError& e)
    {
        return e.getMessage();
    }
    return "(loaded)";
}

// Writes the node alone, without the magic bytes that begin a saved document, so offsets in the
// result count from the type name.
juce::MemoryBlock write (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    DocumentStorage::writeToStorage (tree, out);
    return out.getMemoryBlock();
}

// A document holding every element kind.
void fillWithEveryElementKind (Document& document)
{
    auto flow = document.getDocumentTree();
    flow.setProperty (K::zoom, 1.5, nullptr);
    // Six elements go into this buffer, in the order text box, image, question, score, line break,
    // page break. The round trip test checks that number, so adding an element here means changing
    // it there.
    auto* top = document.getDocumentBuffer (true);

    auto textBox = TextBoxElement::make();
    Element::getOrCreateTextBoxBuffer (textBox, false)->insertText ("Hi", makeGlyphTree(), 0, document.getUndoManager());
    top->push_back (std::make_unique<DocumentBufferElement> (textBox, true));

    juce::MemoryBlock png ("\x89PNG not really", 15);
    auto imageResource = ResourceElement::makeImageResource();
    ImageResourceElement::setMemoryBlock (imageResource, png);
    ImageResourceElement::setImageWidth (imageResource, 10);
    document.getResourceManagerTree().appendChild (imageResource, nullptr);

    auto image = ImageElement::make();
    ImageElement::setResourceHash (image, Resource::getId (imageResource), nullptr);
    ImageElement::setScaleFactor (image, 0.5f, nullptr);
    top->push_back (std::make_unique<DocumentBufferElement> (image, true));

    auto question = MultipleChoiceElement::make();
    MultipleChoice::setQuestionText (question, "Which?");
    MultipleChoiceElement::setPointsAllowed (question, 2.0f, nullptr);
    for (auto* text : { "I", "V" })
    {
        auto answer = MultipleChoiceAnswerElement::make();
        MultipleChoiceAnswer::setText (answer, text);
        MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
    }
    top->push_back (std::make_unique<DocumentBufferElement> (question, true));

    auto score = NotationElement::make();
    score.setProperty (K::marginIcons, juce::Array<juce::var> { "icon" }, nullptr);
    document.setNotation (score, new FakeNotation ("C4 E4 G4"), nullptr);
    top->push_back (std::make_unique<DocumentBufferElement> (score, true));

    top->push_back (std::make_unique<DocumentBufferElement> (LineBreakElement::make(), true));
    top->push_back (std::make_unique<DocumentBufferElement> (PageBreakElement::make(), true));

    auto audio = ResourceElement::makeAudioResource();
    juce::MemoryBlock samples (64, true);
    AudioResourceElement::setMemoryBlock (audio, samples);
    AudioResourceElement::setNumSamples (audio, 16);
    document.getResourceManagerTree().appendChild (audio, nullptr);

    auto icon = MarginIconElement::make();
    // A ValueTree node can have just one parent, and audio already sits under the resource
    // manager. With a copy, the icon's click data cannot take over or change the manager's node.
    MarginIconElement::setClickData (icon, audio.createCopy());
    Element::getLeftMarginTree (flow).appendChild (icon, nullptr);

    auto video = MarginIconElement::make();
    auto link = StreamingLinkElement::makeVideoLink();
    StreamingLinkElement::setUrl (link, juce::URL ("https://example.org/v?t=3"));
    MarginIconElement::setClickData (video, link);
    Element::getLeftMarginTree (flow).appendChild (video, nullptr);

    juce::ValueTree page (K::pageType);
    page.setProperty (K::pageWidth, 21.0, nullptr);
    page.setProperty (K::pageWHUnit, 1, nullptr);
    flow.addChild (page, 0, nullptr);
}
} // namespace

TEST (DocumentStorage, NewDocumentFileIsTheGoldenBytes)
{
    Document document;
    auto file = saveBytes (document);

    // Child 3 is the grade distribution, the fourth node under the root. Its two arrays are taken
    // from the live document, so the comparison tests how they are framed, while the fixed total
    // size below catches a default whose encoded length changes.
    auto scale = document.getRoot().getChild (3);
    Bytes expected;
    // A node is its zero-ended type name, a 16-bit property count with name and value pairs, a
    // buffer flag, a notation flag and a 16-bit child count followed by the children. For the root
    // that reads 0 properties, no buffer, no notation, 4 children. Since children come last,
    // nothing marks the end of a node.
    expected.raw ({ 0x51, 0x33, 0x73, 0x31 })
        .text ("DocumentData").i16 (0).i16 (0).i16 (0).i16 (4)
        .leaf ("document")
        .leaf ("ResourceManager")
        .leaf ("GradeReport")
        .text ("GradeDistribution").i16 (3)
        .text ("gradeValues").value (scale["gradeValues"])
        .text ("gradeNames").value (scale["gradeNames"])
        .text ("gradingSystem").value ("UnitedStates")
        .i16 (0).i16 (0).i16 (0);

    EXPECT_EQ (file.getSize(), 391u);
    EXPECT_EQ (file, expected.block());
    // Keeps the memcmp inside the file: 4 magic bytes, 13 for the type name with its zero and four
    // 16-bit fields make 25.
    ASSERT_GE (file.getSize(), 25u);
    const uint8_t head[] = { 0x51, 0x33, 0x73, 0x31, 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 'D', 'a', 't', 'a', 0,
                             0, 0, 0, 0, 0, 0, 4, 0 };
    EXPECT_EQ (std::memcmp (file.getData(), head, sizeof (head)), 0);
}

TEST (DocumentStorage, RoundTripKeepsEveryElementKind)
{
    Fakes fakes;
    Document original (fakes.services());
    fillWithEveryElementKind (original);
    auto file = saveBytes (original);

    Document loaded (fakes.services());
    ASSERT_TRUE (loadBytes (loaded, file).wasOk());
    expectSameTree (original.getRoot(), loaded.getRoot());

    // Buffers come back as buffers of their node's type, and saving again gives the same file.
    EXPECT_EQ (Element::getBuffer (loaded.getDocumentTree())->size(), 6u);
    EXPECT_EQ (Element::getBuffer (loaded.getDocumentTree())->getOwnerType(), K::documentType);
    EXPECT_EQ (saveBytes (loaded), file);
}

TEST (DocumentStorage, UnusedResourcesAreLeftOutOfSavedFilesOnly)
{
    juce::ValueTree manager (K::resourceManagerType);
    for (int i = 0; i < 3; ++i)
        manager.appendChild (ResourceElement::makeImageResource(), nullptr);
    manager.getChild (0).setProperty (K::discard, true, nullptr);
    manager.getChild (2).setProperty (K::discard, true, nullptr);

    auto bytes = write (manager);
    Bytes expected;
    // The count must be 1, the number of children written, and not the 3 in the tree; otherwise
    // the reader would look for nodes that are not there.
    expected.text ("ResourceManager").i16 (0).i16 (0).i16 (0).i16 (1);
    // Strictly greater, because the kept resource has to follow this header; it also keeps the
    // memcmp inside the block.
    ASSERT_GT (bytes.getSize(), expected.block().getSize());
    EXPECT_EQ (std::memcmp (bytes.getData(), expected.block().getData(), expected.block().getSize()), 0);

    auto back = read (bytes);
    ASSERT_EQ (back.getNumChildren(), 1);
    EXPECT_EQ (back.getChild (0)["id"], manager.getChild (1)["id"]);

    // Any other node keeps its marked children.
    juce::ValueTree other ("ImageLibrary");
    other.appendChild (manager.getChild (0).createCopy(), nullptr);
    EXPECT_EQ (read (write (other)).getNumChildren(), 1);
}

TEST (DocumentStorage, CountsOverTheSixteenBitFieldFailNamingTheField)
{
    juce::ValueTree wide ("glyph");
    // 32768 is one more than a signed 16-bit field can hold.
    for (int i = 0; i < 32768; ++i)
        wide.setProperty (juce::Identifier ("p" + juce::String (i)), i, nullptr);

    juce::MemoryOutputStream out;
    try
    {
        DocumentStorage::writeToStorage (wide, out);
        ADD_FAILURE() << "stored 32768 properties";
    }
    catch (const DocumentSaveError& e)
    {
        EXPECT_STREQ (e.what(), "property count");
    }

    wide.removeProperty ("p0", nullptr); // 32767 fit the field
    const auto stored = write (wide);
    // The count starts at byte 6, after the five letters of "glyph" and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (static_cast<const char*> (stored.getData()) + 6), 32767);
    // A file may not compare so many (NamesReadFromAFile): the reader refuses the node at its
    // count, before its properties are read.
    try
    {
        read (stored);
        ADD_FAILURE() << "read 32767 properties of one node";
    }
    catch (const DocumentLoadError& e)
    {
        EXPECT_STREQ (e.what(), "property count");
        // Comparing each name with those before it takes n * (n - 1) / 2 steps: 32767 * 32766 / 2
        // = 536,821,761.
        EXPECT_TRUE (e.getReason().contains ("of 32,767 properties, needs 536,821,761 property comparisons")) << e.getReason();
    }

    juce::ValueTree many ("leftMargin");
    for (int i = 0; i < 32768; ++i)
        many.appendChild (juce::ValueTree ("marginIcon"), nullptr);
    try
    {
        DocumentStorage::writeToStorage (many, out);
        ADD_FAILURE() << "stored 32768 children";
    }
    catch (const DocumentSaveError& e)
    {
        EXPECT_STREQ (e.what(), "children count");
    }
}

TEST (DocumentStorage, EveryFailingWriteIsReported)
{
    Fakes fakes;
    Document document (fakes.services());
    fillWithEveryElementKind (document);
    auto complete = write (document.getRoot());

    // Each limit stops the output at another byte, so a failed write must surface wherever it
    // happens, down to the last byte. The full size is left out because nothing would fail there.
    for (size_t limit = 0; limit < complete.getSize(); ++limit)
    {
        juce::MemoryOutputStream sink;
        FailingOutputStream failing (sink, limit);
        EXPECT_THROW (DocumentStorage::writeToStorage (document.getRoot(), failing), DocumentSaveError) << limit;
    }
}

TEST (DocumentStorage, ValuesAndObjectsWithoutAnEncodingFailTheSave)
{
    juce::ValueTree node ("glyph");
    // A juce::var holding an object has no stream form, so storing it would lose the value without
    // notice.
    node.setProperty ("extra", new juce::DynamicObject(), nullptr);
    EXPECT_THROW (write (node), DocumentSaveError);

    juce::ValueTree box ("vl2textBox");
    // The buffer and notation keys hold live objects that have their own place in the file. A
    // string or a plain object under them is not something the writer can encode there.
    box.setProperty (K::buffer, "not a buffer", nullptr);
    EXPECT_THROW (write (box), DocumentSaveError);

    juce::ValueTree score ("vl2notation");
    score.setProperty (K::notation, new juce::DynamicObject(), nullptr);
    EXPECT_THROW (write (score), DocumentSaveError);
}

TEST (DocumentStorage, EveryTruncatedFileFailsAndLeavesAnEmptyRoot)
{
    Fakes fakes;
    Document original (fakes.services());
    fillWithEveryElementKind (original);
    auto file = saveBytes (original);

    // Starts at 4 so the magic is complete and each failure comes from the tree after it.
    for (size_t size = 4; size < file.getSize(); ++size)
    {
        Document document (fakes.services());
        juce::MemoryBlock part (file.getData(), size);
        auto result = loadBytes (document, part);
        ASSERT_TRUE (result.failed()) << size;
        // The first sentence, then the reason in a sentence of its own.
        EXPECT_EQ (result.getErrorMessage(), "Could not load Veltrana3 document. " + document.getLoadProblem().substring (0, 1).toUpperCase()
                                                 + document.getLoadProblem().substring (1) + ".");
        EXPECT_TRUE (document.getLoadProblem().isNotEmpty()) << size;
        // Nodes read before the cut must not remain in the document.
        EXPECT_EQ (document.getRoot().getNumChildren(), 0) << size;
        EXPECT_EQ (document.getRoot().getNumProperties(), 0) << size;
    }
}

TEST (DocumentStorage, CorruptNodesFailNamingTheField)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // The exact text the error must carry, so a case also fails if the reader notices the
        // damage at a different field.
        const char* field;
    };

    // The argument counts the parents, each with one child, so deep (2) holds three nodes. The
    // closing leaf ends them all, because a node's children are its last part.
    auto deep = [] (int levels) {
        Bytes b;
        for (int i = 0; i < levels; ++i)
            b.text ("n").i16 (0).i16 (0).i16 (0).i16 (1);
        b.leaf ("n");
        return b.block();
    };

    // Counts are checked against the bytes left: one property with only "bo" after it is refused
    // at the count, while the four bytes of "bold" pass the count and fail at the name, which has
    // no closing zero. In the 2 GiB row, the leading 4 says that four length bytes follow, giving
    // 0x7fffffff. In "element cut short" the missing count belongs to the glyph inside the text
    // box. "buffer" and "notation" are refused as names because a loaded node keeps its objects
    // under those keys.
    const Case cases[] = {
        { "nothing", Bytes().block(), "value tree typeid" },
        { "type name without its zero", Bytes().raw ({ 'g', 'l' }).block(), "value tree typeid" },
        { "overlong UTF-8 in the type name", Bytes().raw ({ 0xf0, 0x8f, 0xba, 0xad, 0 }).i16 (0).i16 (0).i16 (0).i16 (0).block(), "value tree typeid" },
        { "surrogate in a property name", Bytes().text ("glyph").i16 (1).raw ({ 'a', 0xed, 0xa0, 0x80, 0 }).value (1).i16 (0).i16 (0).i16 (0).block(), "property name" },
        { "empty type name", Bytes().text ("").i16 (0).i16 (0).i16 (0).i16 (0).block(), "value tree typeid" },
        { "ends after the type name", Bytes().text ("glyph").block(), "property count" },
        { "half a property count", Bytes().text ("glyph").raw ({ 1 }).block(), "property count" },
        { "negative property count", Bytes().text ("glyph").i16 (-1).i16 (0).i16 (0).i16 (0).block(), "property count" },
        { "property count of 32767", Bytes().text ("glyph").i16 (32767).i16 (0).i16 (0).i16 (0).block(), "property count" },
        { "property name cut", Bytes().text ("glyph").i16 (1).raw ({ 'b', 'o', 'l', 'd' }).block(), "property name" },
        { "property count over the bytes left", Bytes().text ("glyph").i16 (1).raw ({ 'b', 'o' }).block(), "property count" },
        { "property value missing", Bytes().text ("glyph").i16 (1).text ("bold").block(), "property value" },
        { "value length of 2 GiB", Bytes().text ("v").i16 (1).text ("memoryBlock").raw ({ 4, 0xff, 0xff, 0xff, 0x7f, 8 }).i16 (0).i16 (0).i16 (0).block(), "property value" },
        { "\"buffer\" as a property", Bytes().text ("vl2textBox").i16 (1).text ("buffer").value (1).i16 (0).i16 (0).i16 (0).block(), "property name" },
        { "\"notation\" as a property", Bytes().text ("vl2notation").i16 (1).text ("notation").value ("x").i16 (0).i16 (0).i16 (0).block(), "property name" },
        { "the same property twice", Bytes().text ("glyph").i16 (2).text ("bold").value (true).text ("bold").value (false).i16 (0).i16 (0).i16 (0).block(), "property name" },
        { "buffer flag missing", Bytes().text ("glyph").i16 (0).block(), "gap buffer flag" },
        { "element count missing", Bytes().text ("vl2textBox").i16 (0).i16 (1).raw ({ 1, 0 }).block(), "buffer element count" },
        { "element count of 2^31 - 1", Bytes().text ("vl2textBox").i16 (0).i16 (1).i32 (0x7fffffff).i16 (0).i16 (0).block(), "buffer element count" },
        { "negative element count", Bytes().text ("vl2textBox").i16 (0).i16 (1).i32 (-2).i16 (0).i16 (0).block(), "buffer element count" },
        { "element cut short", Bytes().text ("vl2textBox").i16 (0).i16 (1).i32 (1).text ("glyph").i16 (0).i16 (0).i16 (0).block(), "children count" },
        { "notation flag missing", Bytes().text ("glyph").i16 (0).i16 (0).block(), "notation flag" },
        { "notation size missing", Bytes().text ("vl2notation").i16 (0).i16 (0).i16 (1).raw ({ 4, 0, 0 }).block(), "notation size" },
        { "negative notation size", Bytes().text ("vl2notation").i16 (0).i16 (0).i16 (1).i64 (-1).i16 (0).block(), "notation size" },
        { "notation size over the bytes left", Bytes().text ("vl2notation").i16 (0).i16 (0).i16 (1).i64 (1LL << 40).raw ({ 'N', 'O', 'T', 'E' }).i16 (0).block(), "notation size" },
        { "notation payload refused", Bytes().text ("vl2notation").i16 (0).i16 (0).i16 (1).i64 (4).raw ({ 'V', 'S', 't', '2' }).i16 (0).block(), "readFromStorage()" },
        { "children count missing", Bytes().text ("glyph").i16 (0).i16 (0).i16 (0).block(), "children count" },
        { "children count of 32767", Bytes().text ("document").i16 (0).i16 (0).i16 (0).i16 (32767).leaf ("page").block(), "children count" },
        { "negative children count", Bytes().text ("document").i16 (0).i16 (0).i16 (0).i16 (-3).block(), "children count" },
        { "nodes nested too deep", deep (DocumentStorage::maxNodeDepth + 1), "nesting depth" },
        { "bytes after the root", Bytes().leaf ("glyph").raw ({ 0 }).block(), "end of document" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (loadError (c.bytes), c.field) << c.what;

    // Together with the row one level deeper this fixes the limit: maxNodeDepth parents above the
    // leaf still load.
    EXPECT_EQ (loadError (deep (DocumentStorage::maxNodeDepth)), "(loaded)");
}

TEST (DocumentStorage, OddFlagValuesMeanNothingStored)
{
    // A buffer flag (or notation flag) other than 1 means the node has none.
    auto tree = read (Bytes().text ("vl2textBox").i16 (0).i16 (2).i16 (7).i16 (0).block());
    // No payload is read after such a flag. Had 2 meant a buffer, the next four bytes, 07 00 00
    // 00, would be taken as a count of 7 elements and the read would fail.
    EXPECT_EQ (tree.getType(), K::textBoxType);
    EXPECT_FALSE (tree.hasProperty (K::buffer));
    EXPECT_FALSE (tree.hasProperty (K::notation));
}

TEST (DocumentStorage, AScoreNeedsANotationElementToLoad)
{
    auto score = Bytes().text ("vl2notation").i16 (0).i16 (0).i16 (1).i64 (5).raw ({ 'N', 'O', 'T', 'E', 'x' }).i16 (0).block();
    try
    {
        read (score); // no maker: the program cannot hold scores yet
        ADD_FAILURE() << "loaded a score without a notation element";
    }
    catch (const DocumentLoadError& e)
    {
        EXPECT_STREQ (e.what(), "readFromStorage()");
    }

    auto tree = read (score, [] { return DocumentNotation::Ptr (new FakeNotation()); });
    // The reference cast throws if the node holds another kind of notation, so a wrong object
    // cannot pass unnoticed.
    EXPECT_EQ (dynamic_cast<FakeNotation&> (*Element::getNotation (tree)).content, "x");
}

TEST (DocumentStorage, MagicIsRecognised)
{
    struct Case
    {
        juce::MemoryBlock bytes;
        juce::Identifier magic;
    };
    // Four bytes decide: the first row has one more and still matches. Three bytes, none at all,
    // or an unknown fourth character give a null Identifier.
    const Case cases[] = {
        { Bytes().raw ({ 'Q', '3', 's', '1', 0 }).block(), "Q3s1" },
        { Bytes().raw ({ 'V', 'S', 't', '2' }).block(), "VSt2" },
        { Bytes().raw ({ 'Q', '3', 's' }).block(), {} },
        { Bytes().raw ({ 'V', 'S', 't', '1' }).block(), {} },
        { Bytes().block(), {} },
    };

    for (const auto& c : cases)
    {
        juce::MemoryInputStream in (c.bytes, false);
        EXPECT_EQ (DocumentStorage::readMagic (in), c.magic);
    }
}
