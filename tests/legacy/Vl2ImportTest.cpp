/*
 * Builds files in the previous document format, runs them through the import and compares the
 * resulting Document with expected values. In most tests a maker fills a tree of old flows and
 * resources, writes it as an inner archive inside an outer record, and hands the bytes to the
 * import together with an open context sized from the file. The result is then read back through
 * the document's own trees: elements in the buffer, resources in the manager, icons in the left
 * margin and properties in the grade report. Later tests take ready-made byte streams instead, and
 * also read what the open context was charged, or save the converted document and load it again.
 * Flows, resources and metadata have to be in place before the maker's bytes are taken.
 */
#include "legacy/Vl2Import.h"

#include "analysis/GradeData.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ManagerTestSupport.h"
#include "document/Vl2NotationFlow.h"
#include "document/storage/DocumentStorage.h"
#include "engraving/EngravingContext.h"
#include "legacy/LegacyBytes.h"
#include "legacy/Vl2Archive.h"
#include "support/HostileSmallFiles.h"

#include <cmath>
#include <limits>
#include <map>

#include <gtest/gtest.h>

namespace K = DocumentKeys;

namespace
{
// The context is a function-local static, so it is built on the first call and the same object
// serves later calls. The tests hand it on as a const reference that stays valid until the program
// ends.
const modern::EngravingContext& importEngraving()
{
    static const modern::EngravingContext context;
    return context;
}

// A previous-generation file put together from model objects and written by the model's
// own saving direction (whose bytes test_legacy checks field by field).
struct Vl2FileMaker
{
    // Both lists are created here because flow() and resource() dereference them without a check.
    Vl2FileMaker()
    {
        old.flows = std::make_unique<Vl2FlowList>();
        old.resources = std::make_unique<Vl2ResourceList>();
    }

    // The list takes over the new object. It is created on the heap and the list stores a pointer
    // to it, so the returned reference stays good while further flows are added, and a test can go
    // on filling it in.
    template <class T>
    T& flow()
    {
        auto* made = new T();
        old.flows->objects.emplace_back (made);
        return *made;
    }

    // The id is not compared with those already in the list. Two calls with one id give two
    // entries, which VideoAttachments uses to check which of them the import follows.
    template <class T>
    T& resource (const juce::Uuid& id)
    {
        auto* made = new T();
        made->uuid = id;
        old.resources->resources.emplace_back (made);
        return *made;
    }

    // Writes two layers: the model goes into an inner archive, and that archive becomes the
    // document part of an outer record that also carries the grade metadata. The model is written
    // as it stands at the call, so a change made to a flow afterwards is not in the returned
    // bytes.
    juce::MemoryBlock bytes()
    {
        juce::MemoryOutputStream inner;
        // EXPECT is used and not ASSERT, because a failing ASSERT returns without a value and so
        // does not compile in a function that returns one. After a failure the function goes on
        // and still returns a block.
        EXPECT_TRUE (writeVl2Document (inner, old));
        Vl2DocumentFile file;
        file.version = 3;
        file.document = inner.getMemoryBlock();

        if (metaData.isNotEmpty())
            file.metaData = juce::parseXML (metaData);

        juce::MemoryOutputStream outer;
        EXPECT_TRUE (writeVl2DocumentFile (outer, file));
        return outer.getMemoryBlock();
    }

    Vl2Document old;
    juce::String metaData;
};

// The stream reads the block in place without copying it (the false argument), so the bytes must
// live until the import returns. A temporary from maker.bytes() does, since it lasts to the end of
// the calling expression. The context made here is not handed back: a test that wants to look at
// what was spent makes its own.
juce::Result importInto (Document& document, const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return importVl2Document (document, in, importEngraving(), Document::makeOpenContext ("test file", in.getTotalLength()));
}

// A container without a buffer gives an empty vector, so check the size before indexing. The
// returned trees are handles to the document's own data, not copies. A converted container ends
// with one glyph that has no character, so the vector is one longer than the converted content:
// the text "Hi" gives three trees.
std::vector<juce::ValueTree> elementsOf (const juce::ValueTree& container)
{
    std::vector<juce::ValueTree> trees;

    if (auto* buffer = Element::getBuffer (container))
        for (auto& element : *buffer)
            trees.push_back (element->getTree());

    return trees;
}

// The document tree is a container like a text box or an answer, so the same walk serves the top
// level. Its last entry is the end glyph too.
std::vector<juce::ValueTree> topElements (Document& document)
{
    return elementsOf (document.getDocumentTree());
}

juce::StringArray typesOf (const std::vector<juce::ValueTree>& trees)
{
    juce::StringArray types;

    for (auto& tree : trees)
        types.add (tree.getType().toString());

    return types;
}

// The number is read as 64 bits and then cut to 32, so the result is the same whether the property
// holds the colour as a positive or as a negative number. 0xFF0000FF is 4278190335, too large for
// a signed 32-bit integer; stored as one it would be -16776961, and both give the same colour
// here.
juce::Colour colourOf (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (tree[key])));
}

// The picture is one flat grey, so equal sizes give equal bytes and another size gives other
// bytes, as the size is part of the JPEG header. The test of shared copies depends on both.
juce::MemoryBlock jpegBytes (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::grey);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    EXPECT_TRUE (jpeg.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

juce::MemoryBlock pngBytes (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

// Gives distinct ids for n from 0 to 255, since n is cut to the last byte: 256 would give the id
// of 0 again. The first byte is fixed and not zero, so even idOf (0) is not the null id.
juce::Uuid idOf (int n)
{
    juce::uint8 raw[16] = {};
    raw[0] = 0x10;
    raw[15] = static_cast<juce::uint8> (n);
    return juce::Uuid (raw);
}

// Writes out the tree from the root, so that comparing two such texts also notices a change deep
// inside a child tree.
juce::String documentText (Document& document)
{
    return document.getRoot().toXmlString();
}
} // namespace

//==============================================================================
TEST (Vl2Import, ColoursFromFloats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float r, g, b, a;
        juce::uint32 argb;
    };
    // A channel is clamped to 0 to 1, multiplied by 255 and cut to a whole number: 0.5 gives 127.5
    // and so 0x7F, 0.25 gives 63.75 and so 0x3F. The alpha rows sit on both sides of one step:
    // 0.004 times 255 is 1.02, which stays as 1 and keeps the colour, while 0.001 gives 0.255,
    // which becomes 0 and turns the whole colour into transparent white.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 1.0f, 0xFF000000 },
        { 1.0f, 0.5f, 0.25f, 1.0f, 0xFFFF7F3F },       // truncated, not rounded
        { 0.2f, 0.4f, 0.6f, 0.001f, 0x00FFFFFF },      // alpha comes out 0: white, transparent
        { 0.2f, 0.4f, 0.6f, 0.0f, 0x00FFFFFF },
        { 0.2f, 0.4f, 0.6f, 0.004f, 0x01336699 },
        { nan, 2.0f, -1.0f, 0.5f, 0x7F00FF00 },         // clamped; NaN counts as 0
        { inf, -inf, 0.5f, nan, 0x00FFFFFF },
        { 0.5f, 0.5f, 0.5f, 7.0f, 0xFF7F7F7F },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeColourFromFloats (c.r, c.g, c.b, c.a).getARGB(), c.argb) << c.r << " " << c.g << " " << c.b << " " << c.a;
}

TEST (Vl2Import, JustificationAndScaleConversions)
{
    // The values 1 and 2 change places between the two formats and 0 stays as it is. Passing the
    // number through unchanged would therefore go unnoticed with 0 alone.
    const std::pair<int, int> justifications[] = { { 0, 0 }, { 1, 2 }, { 2, 1 } };

    for (auto [from, to] : justifications)
        EXPECT_EQ (convertVl2Justification (from), to);

    // A scale is kept if it is finite and above zero, also once it is a float. Zero, negative
    // numbers, NaN and infinity become 1, and so does 1e300, which is a finite double but beyond
    // the range of a float.
    const std::pair<double, float> scales[] = { { 2.0, 2.0f }, { 0.5, 0.5f }, { 0.0, 1.0f }, { -3.0, 1.0f },
                                                { std::nan (""), 1.0f }, { HUGE_VAL, 1.0f }, { 1e300, 1.0f } };

    for (auto [from, to] : scales)
        EXPECT_EQ (convertVl2ScaleFactor (from), to) << from;
}

//==============================================================================
TEST (Vl2Import, TextBoxCharactersFontsAndStyles)
{
    // The codes are the characters of the old box in order. The glyphs are what should be left of
    // them, as character and font, without the end glyph.
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> codes;
        std::vector<std::pair<int, int>> glyphs; // character, font
    };
    // The rows test both edges of each range. Codes 0xF801 to 0xF807 become the digits 1 to 7 in
    // font 3, so 0xF803 gives '3', while 0xF800 and 0xF808 pass through in font 0. Codes 0xE000 to
    // 0xF3FF keep their value in font 2, and 0xF400 is already outside. Below the space character
    // tab and line feed are kept and the carriage return is dropped, even when no line feed
    // follows it. Surrogates and values above 0x10FFFF are dropped as well.
    const Case cases[] = {
        { "plain", { 'H', 'i' }, { { 'H', 0 }, { 'i', 0 } } },
        { "third font digits", { 0xF801, 0xF803, 0xF807 }, { { '1', 3 }, { '3', 3 }, { '7', 3 } } },
        { "music symbols", { 0xE050, 0xE000, 0xF3FF }, { { 0xE050, 2 }, { 0xE000, 2 }, { 0xF3FF, 2 } } },
        { "line ends and tabs", { 'a', 13, 10, 9, 'b', 13 }, { { 'a', 0 }, { 10, 0 }, { 9, 0 }, { 'b', 0 } } },
        { "other controls", { 0, 7, 27, 31, ' ' }, { { ' ', 0 } } },
        { "not scalar values", { 0x110000, 0xD800, 0xDFFF, 0xFFFFFFFF, 0x10FFFF }, { { 0x10FFFF, 0 } } },
        { "outside the digit range", { 0xF800, 0xF808, 0xF400 }, { { 0xF800, 0 }, { 0xF808, 0 }, { 0xF400, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vl2FileMaker maker;
        auto& box = maker.flow<Vl2TextBox>();
        box.studentCanEdit = true;
        // Justification and background belong to the whole box in the old format, but the new one
        // keeps them on the glyphs. The loop below therefore expects them on each converted
        // character, with 1 turned into 2.
        box.style.textJustification = 1;
        box.style.backgroundColour = { 1.0f, 1.0f, 0.5f, 1.0f };

        // The old text has one font record per character, so the style is repeated for each code.
        // A dropped code takes its record with it and the characters after it keep theirs.
        for (auto code : c.codes)
        {
            Vl2Font font;
            font.code = code;
            font.style = 3;
            font.pointSize = 14.0f;
            font.colour = { 0.0f, 0.0f, 1.0f, 1.0f };
            box.attributedText.push_back (font);
        }

        Document document;
        ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
        const auto top = topElements (document);
        // The box is followed by the end glyph of the document itself, which is why a file with
        // one flow gives two elements. The ASSERT also guards the indexing into top below.
        ASSERT_EQ (typesOf (top), juce::StringArray ({ "vl2textBox", "glyph" }));
        EXPECT_TRUE ((bool) top[0][K::studentCanEdit]);
        EXPECT_FALSE (top[1].hasProperty (K::character));

        const auto glyphs = elementsOf (top[0]);
        // One more than expected, for the end glyph of the box. A failure here leaves the test
        // before the loop could index past the end of the vector.
        ASSERT_EQ (glyphs.size(), c.glyphs.size() + 1);

        for (size_t i = 0; i < c.glyphs.size(); ++i)
        {
            const auto& g = glyphs[i];
            EXPECT_EQ ((int) g[K::character], c.glyphs[i].first) << i;
            EXPECT_EQ ((int) g[K::font], c.glyphs[i].second) << i;
            EXPECT_EQ ((float) g[K::fontSize], 14.0f);
            EXPECT_TRUE ((bool) g[K::bold]);
            EXPECT_TRUE ((bool) g[K::italic]);
            EXPECT_EQ ((int) g[K::justification], 2);
            EXPECT_EQ (colourOf (g, K::color).getARGB(), 0xFF0000FFu);
            EXPECT_EQ (colourOf (g, K::backColor).getARGB(), 0xFFFFFF7Fu);
        }

        // The end glyph takes over neither the style of the last character nor that of the box.
        EXPECT_EQ (glyphs.back().getNumProperties(), 0);
    }
}

TEST (Vl2Import, StyleBitsOfFontsAndQuestions)
{
    // Of the values 0 to 3 the lowest bit means italic and the next one bold. The value -1 has
    // both bits set in memory and is still expected to be plain, so testing the bits without
    // checking the range first would fail on that row.
    const std::tuple<int, bool, bool> cases[] = { { 0, false, false }, { 1, false, true }, { 2, true, false },
                                                  { 3, true, true }, { 4, false, false }, { -1, false, false } };

    for (auto [style, bold, italic] : cases)
    {
        SCOPED_TRACE (style);
        Vl2FileMaker maker;
        auto& box = maker.flow<Vl2TextBox>();
        Vl2Font font;
        font.code = 'x';
        font.style = style;
        box.attributedText.push_back (font);
        // The question goes through the same rows because its style is one field for the whole
        // text, whereas a text box has one per character. Both have to read the number in the same
        // way.
        auto& question = maker.flow<Vl2MultipleChoiceFlow>();
        question.text = "q";
        question.styling.textStyle = style;

        Document document;
        ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
        const auto top = topElements (document);
        ASSERT_EQ (top.size(), 3u);

        // Box and question hold one character each, so index 0 is that character and the end glyph
        // comes after it.
        for (const auto& glyph : { elementsOf (top[0])[0], elementsOf (top[1])[0] })
        {
            EXPECT_EQ ((bool) glyph[K::bold], bold);
            EXPECT_EQ ((bool) glyph[K::italic], italic);
        }
    }
}

// A line spacer converts to nothing: the boxes around it follow each other.
TEST (Vl2Import, FlowOrderAndTheClassesWithoutCounterpart)
{
    // The flows are given sizes and flags that would show up if a spacer or the null entry took a
    // place in the result. Only the first box can be edited, which tells the two boxes apart when
    // their order is checked.
    Vl2FileMaker maker;
    maker.flow<Vl2TextBox>().studentCanEdit = true;
    maker.flow<Vl2FlowLineSpacer>().height = 12.5f;
    maker.flow<Vl2TextBox>();
    maker.old.flows->objects.emplace_back(); // a null entry is passed over
    maker.flow<Vl2FlowLineBreak>().sizeX = 3.0f;
    maker.flow<Vl2FlowPageBreak>();

    Document document;
    ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
    const auto top = topElements (document);
    // Six entries go in, the null one included. The spacer and the null entry give nothing, so
    // four elements remain in their old order, followed by the end glyph.
    EXPECT_EQ (typesOf (top), juce::StringArray ({ "vl2textBox", "vl2textBox", "lineBreak", "pageBreak", "glyph" }));
    EXPECT_TRUE ((bool) top[0][K::studentCanEdit]);
    EXPECT_FALSE ((bool) top[1][K::studentCanEdit]);
    EXPECT_EQ (top[2].getNumProperties(), 0); // the old sizes are dropped
    EXPECT_TRUE (document.needsFileChoice());
}

TEST (Vl2Import, MultipleChoiceQuestion)
{
    Vl2FileMaker maker;
    auto& question = maker.flow<Vl2MultipleChoiceFlow>();
    // Questions follow the same rules for control characters as text boxes: the carriage return
    // and the character 7 are dropped, line feed and tab stay.
    question.text = "Which\r\n\tcadence?\x07";
    question.points = 4.5;
    question.numColumns = 2;
    question.multiSelection = true;
    question.styling.textSize = 12.0f;
    question.styling.textStyle = 1;
    question.styling.textColour = { 1.0f, 0.0f, 0.0f, 1.0f };
    question.styling.backgroundColour = { 0.0f, 0.0f, 0.0f, 0.0f };
    // The question has a justification here, yet the glyph loop below expects no such property: a
    // question's characters carry neither font nor justification, unlike those of a text box.
    question.styling.textJustification = 1;

    // Correct and selected differ in the first two answers, in opposite directions. Had the import
    // swapped the two flags, both rows would fail.
    const std::tuple<const char*, bool, bool> answers[] = { { "Authentic", true, false },
                                                            { "Plagal", false, true },
                                                            { "Half", true, true } };

    for (auto [text, correct, selected] : answers)
    {
        auto item = std::make_unique<Vl2MultipleChoiceItem>();
        item->text = text;
        item->isCorrect = correct;
        item->isSelected = selected;
        question.items.push_back (std::move (item));
    }

    Document document;
    ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
    const auto top = topElements (document);
    ASSERT_EQ (typesOf (top), juce::StringArray ({ "MultipleChoice", "glyph" }));
    const auto& tree = top[0];
    EXPECT_EQ ((double) tree[K::pointsAllowed], 4.5);
    EXPECT_TRUE ((bool) tree[K::multipleCorrect]);
    EXPECT_EQ ((int) tree[K::columnsPerLine], 2);

    juce::String text;
    const auto glyphs = elementsOf (tree);

    // Runs over the characters and leaves out the end glyph. The bound is written as i + 1 < size
    // because size() - 1 would wrap round to a huge number if the vector were empty.
    for (size_t i = 0; i + 1 < glyphs.size(); ++i)
    {
        text << juce::String::charToString ((juce::juce_wchar) (int) glyphs[i][K::character]);
        EXPECT_FALSE (glyphs[i].hasProperty (K::font));
        EXPECT_FALSE (glyphs[i].hasProperty (K::justification));
        EXPECT_EQ ((float) glyphs[i][K::fontSize], 12.0f);
        EXPECT_TRUE ((bool) glyphs[i][K::italic]);
        EXPECT_FALSE ((bool) glyphs[i][K::bold]);
        EXPECT_EQ (colourOf (glyphs[i], K::color).getARGB(), 0xFFFF0000u);
        // The old background has alpha 0, so its black becomes transparent white by the rule
        // tested in ColoursFromFloats.
        EXPECT_EQ (colourOf (glyphs[i], K::backColor).getARGB(), 0x00FFFFFFu);
    }

    EXPECT_EQ (text, "Which\n\tcadence?");
    EXPECT_EQ (glyphs.back().getNumProperties(), 0);

    const auto answerTrees = MultipleChoice::getAnswersTree (tree);
    ASSERT_EQ (answerTrees.getNumChildren(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto answer = answerTrees.getChild (i);
        EXPECT_EQ ((bool) answer[K::isCorrect], std::get<1> (answers[i]));
        EXPECT_EQ ((bool) answer[K::isSelected], std::get<2> (answers[i]));
        const auto answerGlyphs = elementsOf (answer);
        // One glyph per character and the end glyph: "Plagal" has six letters and gives seven. The
        // first letter is then enough to show that the answers kept their order.
        EXPECT_EQ ((int) answerGlyphs.size(), (int) strlen (std::get<0> (answers[i])) + 1);
        EXPECT_EQ ((int) answerGlyphs[0][K::character], (int) std::get<0> (answers[i])[0]);
    }
}

//==============================================================================
TEST (Vl2Import, ImagesAreSharedAndFittedToThePage)
{
    struct Case
    {
        const char* name;
        int width, height;
        double scale;
        float expected;
    };
    // The default page leaves 650 by 900 units of content.
    const Case cases[] = {
        { "too wide at 1", 1000, 10, 1.0, 0.65f },
        { "too wide at 2", 1000, 10, 2.0, 0.325f },
        { "fits", 100, 50, 1.5, 1.5f },
        { "too tall", 10, 1800, 1.0, 0.5f },
        { "no usable scale", 1000, 10, std::nan (""), 0.65f },
        { "negative scale", 100, 50, -2.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vl2FileMaker maker;
        const auto picture = idOf (1);

        // Two flows name the same resource and differ in justification. The resource must be
        // imported once, while the justification stays with the element.
        for (int justification : { 1, 2 })
        {
            auto& flow = maker.flow<Vl2ImageFlow>();
            flow.imageId = picture;
            flow.scaleFactor = c.scale;
            flow.justification = justification;
        }

        auto& image = maker.resource<Vl2ImageResource> (picture);
        image.comment = "a grey picture";
        image.data = std::make_unique<juce::MemoryBlock> (jpegBytes (c.width, c.height));
        // Copied before the import, so that the block found in the document can be compared with
        // the encoded bytes as they went in.
        const auto stored = *image.data;

        Document document;
        ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
        const auto top = topElements (document);
        ASSERT_EQ (typesOf (top), juce::StringArray ({ "vl2image", "vl2image", "glyph" }));

        const auto manager = document.getResourceManagerTree();
        ASSERT_EQ (manager.getNumChildren(), 1);
        const auto resource = manager.getChild (0);
        EXPECT_EQ (resource.getType().toString(), "ImageResource");
        EXPECT_NE (Resource::getId (resource), picture); // a fresh id
        EXPECT_EQ (resource[K::comment].toString(), "a grey picture");
        EXPECT_EQ (ImageResourceElement::getImageWidth (resource), c.width);
        EXPECT_EQ (ImageResourceElement::getImageHeight (resource), c.height);
        ASSERT_NE (Resource::getMemoryBlock (resource), nullptr);
        // The JPEG is carried over byte for byte. Decoding and encoding it again would change the
        // bytes and fail here.
        EXPECT_EQ (*Resource::getMemoryBlock (resource), stored);
        EXPECT_EQ (document.getCachedImage (Resource::getId (resource)).getWidth(), c.width);

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (ImageElement::getResourceHash (top[(size_t) i]), Resource::getId (resource));
            // Compared with a tolerance because quotients such as 0.65 have no exact value as a
            // float.
            EXPECT_NEAR (ImageElement::getScaleFactor (top[(size_t) i]), c.expected, 1e-6f);
        }

        // The old values 1 and 2 come out exchanged, as in the conversion test above.
        EXPECT_EQ ((int) top[0][K::justification], 2);
        EXPECT_EQ ((int) top[1][K::justification], 1);
    }
}

TEST (Vl2Import, ImagesThatAreNotJpegOrAreMissing)
{
    Vl2FileMaker maker;
    const auto png = idOf (1), audio = idOf (2), video = idOf (3), absent = idOf (4);

    // The PNG is named first and last, with the two unusable ids between them, so the import has
    // to go on after leaving a flow out. The attachment shared by the four flows shows what
    // happens to the icons of those that are dropped.
    for (auto id : { png, audio, absent, png })
    {
        auto& flow = maker.flow<Vl2ImageFlow>();
        flow.imageId = id;
        flow.scaleFactor = 2.0;
        flow.attachments = { video };
    }

    // At 4000 units this picture is far wider than the page. The expected scale is still 2,
    // because no size is recorded for it and there is nothing to compare with the 650 units.
    maker.resource<Vl2ImageResource> (png).data = std::make_unique<juce::MemoryBlock> (pngBytes (4000, 30));
    maker.resource<Vl2AudioResource> (audio);
    maker.resource<Vl2VideoResource> (video);

    Document document;
    ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
    const auto top = topElements (document);
    // The flows whose image is an audio resource or no resource are left out, with their
    // attachments.
    ASSERT_EQ (typesOf (top), juce::StringArray ({ "vl2image", "vl2image", "glyph" }));
    const auto resource = document.getResourceManagerTree().getChild (0);
    // The PNG alone becomes a resource. The audio is named as an image and not as an attachment,
    // so it is not brought in, and a video lives on as a link in its icon.
    EXPECT_EQ (document.getResourceManagerTree().getNumChildren(), 1);
    EXPECT_EQ (ImageResourceElement::getImageWidth (resource), 0);
    EXPECT_EQ (ImageResourceElement::getImageHeight (resource), 0);
    EXPECT_EQ (ImageElement::getScaleFactor (top[0]), 2.0f); // nothing to fit
    // One icon for each of the two flows that were kept. Four would mean that the dropped flows
    // left their attachments behind.
    EXPECT_EQ (Element::getLeftMarginTree (document.getDocumentTree()).getNumChildren(), 2);
}

//==============================================================================
TEST (Vl2Import, VideoAttachments)
{
    // The fixed part has 20 characters, so with 236 more the link is 256 bytes long, the first
    // length that is refused. Without its last character it has 255, the longest that is kept.
    const juce::String longLink = "https://example.org/" + juce::String::repeatedString ("a", 236);
    struct Case
    {
        const char* name;
        std::optional<juce::String> data;
        juce::String url;
    };
    // An unusable link gives an empty url, not a missing icon: the checks after the import expect
    // the icon in all rows. The scheme is compared with regard to case, so capitals make a link
    // unusable.
    const Case cases[] = {
        { "https", juce::String ("https://example.org/lesson"), "https://example.org/lesson" },
        { "http", juce::String ("http://example.org/x"), "http://example.org/x" },
        { "scheme in capitals", juce::String ("HTTPS://example.org/lesson"), "" },
        { "other scheme", juce::String ("ftp://example.org/x"), "" },
        { "255 bytes", longLink.dropLastCharacters (1), longLink.dropLastCharacters (1) },
        { "256 bytes", longLink, "" },
        { "empty data", juce::String(), "" },
        { "no data", std::nullopt, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vl2FileMaker maker;
        const auto link = idOf (7);
        maker.flow<Vl2TextBox>().attachments = { link, idOf (99) }; // the second names nothing
        auto& video = maker.resource<Vl2VideoResource> (link);

        // A missing optional leaves the data pointer null, while the empty string gives a block of
        // zero bytes. The two are different in the model and both have to end as an empty url.
        if (c.data.has_value())
            video.data = std::make_unique<juce::MemoryBlock> (c.data->toRawUTF8(), c.data->getNumBytesAsUTF8());

        // A second resource with the same id: the first counts.
        maker.resource<Vl2VideoResource> (link).data = std::make_unique<juce::MemoryBlock> ("https://second", 14);

        Document document;
        ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
        const auto box = topElements (document)[0];
        // getArray returns null if the property is missing or is not an array, hence the ASSERT.
        // The pointer leads into a value held by the tree, so box has to stay alive while ids is
        // used.
        const auto* ids = box[K::marginIcons].getArray();
        ASSERT_NE (ids, nullptr);
        ASSERT_EQ (ids->size(), 1);

        const auto margin = Element::getLeftMarginTree (document.getDocumentTree());
        ASSERT_EQ (margin.getNumChildren(), 1);
        const auto icon = margin.getChild (0);
        EXPECT_EQ (icon.getType().toString(), "marginIcon");
        // The element lists the ids of its icons, and the icons themselves are in the margin tree.
        // This equality is what ties the two together.
        EXPECT_EQ (MarginIconElement::getAttachmentID (icon), (*ids)[0].toString());
        EXPECT_EQ (MarginIcon::getClickKind (icon), MarginIcon::streamingVideoLink);
        EXPECT_EQ (MarginIcon::getClickDataTree (icon)[K::url].toString(), c.url);
    }
}

TEST (Vl2Import, AudioAttachmentsInOrder)
{
    Vl2FileMaker maker;
    const auto sound = idOf (5), silent = idOf (6), video = idOf (7);
    auto& question = maker.flow<Vl2MultipleChoiceFlow>();
    // The video stands between the two sounds so that the positions of icons and of resources
    // differ. An import that grouped attachments by kind would fail on the order.
    question.attachments = { sound, video, silent };

    auto& audio = maker.resource<Vl2AudioResource> (sound);
    audio.comment = "tone";
    audio.sampleRate = 44100.0f;
    audio.bitsPerSample = 16;
    audio.numChannels = 2;
    // The numbers agree with the data: 3 samples in 2 channels of 16 bits take 3 * 2 * 2 = 12
    // bytes, the length of the block below.
    audio.numSamples = 3;
    audio.data = std::make_unique<juce::MemoryBlock> ("abcdefghijkl", 12);
    // A sound without data still has to give a resource and an icon, so that the list of
    // attachments keeps its length.
    maker.resource<Vl2AudioResource> (silent);
    maker.resource<Vl2VideoResource> (video);

    Document document;
    ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
    const auto element = topElements (document)[0];
    const auto* ids = element[K::marginIcons].getArray();
    ASSERT_NE (ids, nullptr);
    ASSERT_EQ (ids->size(), 3);

    const auto margin = Element::getLeftMarginTree (document.getDocumentTree());
    ASSERT_EQ (margin.getNumChildren(), 3);
    const int kinds[] = { MarginIcon::embeddedAudio, MarginIcon::streamingVideoLink, MarginIcon::embeddedAudio };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (MarginIconElement::getAttachmentID (margin.getChild (i)), (*ids)[i].toString());
        EXPECT_EQ (MarginIcon::getClickKind (margin.getChild (i)), kinds[i]);
    }

    const auto manager = document.getResourceManagerTree();
    // Three icons but two resources, because the link of a video is stored in the icon's click
    // data.
    ASSERT_EQ (manager.getNumChildren(), 2);
    const auto resource = manager.getChild (0);
    EXPECT_EQ (resource.getType().toString(), "AudioResource");
    EXPECT_EQ (MarginIcon::getClickDataTree (margin.getChild (0))[K::id], resource[K::id]);
    // The third icon belongs to the second resource, since the video between them adds none to the
    // manager.
    EXPECT_EQ (MarginIcon::getClickDataTree (margin.getChild (2))[K::id], manager.getChild (1)[K::id]);
    EXPECT_EQ (resource[K::comment].toString(), "tone");
    EXPECT_EQ ((float) resource[K::sampleRate], 44100.0f);
    EXPECT_EQ ((int) resource[K::bitDepth], 16);
    EXPECT_EQ ((int) resource[K::numChannels], 2);
    EXPECT_EQ ((juce::int64) resource[K::numSamples], 3);
    ASSERT_NE (Resource::getMemoryBlock (resource), nullptr);
    EXPECT_EQ (Resource::getMemoryBlock (resource)->toString(), "abcdefghijkl");
    // Both forms of "no data" are accepted: no block at all or a block of length 0. Calling
    // isEmpty is left to the second half of the condition, where the pointer is known not to be
    // null.
    const auto* emptyBlock = Resource::getMemoryBlock (manager.getChild (1));
    EXPECT_TRUE (emptyBlock == nullptr || emptyBlock->isEmpty());
}

//==============================================================================
TEST (Vl2Import, GradeData)
{
    // The figures agree with each other: 4 + 16 points possible make 20, 3 + 14.5 achieved make
    // 17.5, and 17.5 / 20 is 87.5 percent. The plus sign is in an element of its own, so "B+"
    // comes out only if the text of nested elements is collected too.
    const juce::String report =
        "<gradereport><date><summary>May 5</summary></date>"
        "<grade><summary points-possible=\"20\" points-achieved=\"17.5\" percent-correct=\"87.5\">B<i>+</i></summary></grade>"
        "<assessments><assessment type=\"1\" points-possible=\"4\" points-achieved=\"3\"/>"
        "<assessment type=\"2\" points-possible=\"16\" points-achieved=\"14.5\"/></assessments></gradereport>";
    struct Case
    {
        const char* name;
        juce::String metaData;
        bool imported;
        int assessments;
    };
    // A report is taken over if the type is course-assignment or public-assignment, in capitals or
    // not, and a gradereport element exists. An empty gradereport still counts as imported, but
    // with defaults; a missing one leaves the tree without any property.
    const Case cases[] = {
        { "course", "<a type=\"course-assignment\"><assignment title=\"Cadences\"/>" + report + "</a>", true, 2 },
        { "public in capitals", "<a type=\"PUBLIC-ASSIGNMENT\">" + report + "</a>", true, 2 },
        { "course in capitals", "<a type=\"COURSE-ASSIGNMENT\"><gradereport/></a>", true, 0 },
        { "other kind", "<a type=\"practice\">" + report + "</a>", false, 0 },
        { "no kind", "<a>" + report + "</a>", false, 0 },
        // Of an attribute written twice the first counts, as stored files were always read.
        { "course, then other kind", "<a type=\"course-assignment\" type=\"practice\">" + report + "</a>", true, 2 },
        { "other kind, then course", "<a type=\"practice\" type=\"course-assignment\">" + report + "</a>", false, 0 },
        { "no report", "<a type=\"course-assignment\"/>", false, 0 },
        { "no metadata", "", false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vl2FileMaker maker;
        maker.metaData = c.metaData;
        maker.flow<Vl2FlowPageBreak>();

        Document document;
        ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
        const auto tree = document.getGradeReportTree();
        EXPECT_EQ (tree.getNumChildren(), c.assessments);

        // An empty tree is the sign that nothing was imported. The continue keeps such rows away
        // from the reads below, which expect a full report.
        if (! c.imported)
        {
            EXPECT_EQ (tree.getNumProperties(), 0);
            continue;
        }

        EXPECT_EQ (tree[GradeKeys::format].toString(), "Vl2");

        // This is the row with the empty gradereport element: the format is set, while date and
        // letter are empty and the points are 0.
        if (c.assessments == 0)
        {
            EXPECT_EQ (tree[GradeKeys::vl2date].toString(), "");
            EXPECT_EQ ((float) tree[GradeKeys::pointsPossible], 0.0f);
            EXPECT_EQ (tree[GradeKeys::letterGrade].toString(), "");
            continue;
        }

        GradeReport read (tree);
        // Of the rows that get here the first one alone has an assignment element with a title.
        // Wrapping the name in a juce::String compares the text, where == on two const char
        // pointers would compare addresses.
        EXPECT_EQ (read.getTitle(), juce::String (c.name) == "course" ? "Cadences" : "");
        EXPECT_EQ (tree[GradeKeys::vl2date].toString(), "May 5");
        EXPECT_EQ (read.getPointsPossible(), 20.0f);
        EXPECT_EQ (read.getPointsAchieved(), 17.5f);
        EXPECT_EQ (read.getPercentCorrect(), 87.5f);
        EXPECT_EQ (read.getLetterGrade(), "B+");
        EXPECT_TRUE (document.getDocumentProxy().hasLetterGrade());
        EXPECT_EQ (tree.getChild (1).getType(), GradeKeys::gradeReportAssessmentType);
        // The second assessment is the one with 16 points, so this also shows that the children
        // kept the order of the file.
        EXPECT_EQ ((float) tree.getChild (1)[GradeKeys::pointsPossible], 16.0f);
    }
}

TEST (Vl2Import, GradeNumbersThatAreNotFinite)
{
    Vl2FileMaker maker;
    // The three attributes reach a non-finite value in different ways: written as nan, written as
    // inf, and as 1e999, which is beyond the range of a double. Each becomes 0 by itself, and the
    // letter beside them is still read.
    maker.metaData = "<a type=\"course-assignment\"><gradereport><grade><summary points-possible=\"nan\" "
                     "points-achieved=\"inf\" percent-correct=\"1e999\">A</summary></grade></gradereport></a>";
    Document document;
    ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
    GradeReport read (document.getGradeReportTree());
    EXPECT_EQ (read.getPointsPossible(), 0.0f);
    EXPECT_EQ (read.getPointsAchieved(), 0.0f);
    EXPECT_EQ (read.getPercentCorrect(), 0.0f);
    EXPECT_EQ (read.getLetterGrade(), "A");
}

//==============================================================================
TEST (Vl2Import, DamagedFilesFailAndLeaveTheDocumentAlone)
{
    Vl2FileMaker maker;
    maker.flow<Vl2TextBox>();
    // The intact bytes serve as the start of the outer damage below and, at the end, as proof that
    // the same file opens when nothing is changed.
    const auto good = maker.bytes();

    // The inner archive, damaged, inside an intact outer record.
    juce::MemoryOutputStream innerOut;
    ASSERT_TRUE (writeVl2Document (innerOut, maker.old));
    auto innerBytes = innerOut.getMemoryBlock();
    // Puts a damaged inner archive into a freshly written outer record, whose own digest therefore
    // matches. The failure then has to come from reading the inner archive and not from the outer
    // check.
    auto wrap = [] (const juce::MemoryBlock& inner)
    {
        Vl2DocumentFile file;
        file.document = inner;
        juce::MemoryOutputStream out;
        EXPECT_TRUE (writeVl2DocumentFile (out, file));
        return out.getMemoryBlock();
    };

    // The message gives the archive's reason after the program's own sentence.
    const juce::String magic = "It does not begin with the magic \"VSt2\".";
    const juce::String digest = "Its digest does not match its compressed body.";
    struct Case
    {
        const char* name;
        std::function<juce::MemoryBlock()> bytes;
        juce::String reason;
    };
    // The lambdas work on a copy, so one row's damage does not reach the next. The magic takes
    // bytes 0 to 3, and flipping a bit with ^= is certain to change the byte, where assigning a
    // fixed value might not. Cutting the file in half leaves the magic whole and is found through
    // the digest, while an empty inner document or an empty file already fails at the magic.
    const Case cases[] = {
        { "outer magic", [&] { auto b = good; b[3] = '9'; return b; }, magic },
        { "outer digest", [&] { auto b = good; b[6] ^= 0x40; return b; }, digest },
        { "outer body", [&] { auto b = good; b[b.getSize() - 2] ^= 0x40; return b; }, digest },
        { "truncated", [&] { auto b = good; b.setSize (b.getSize() / 2); return b; }, digest },
        { "inner magic", [&] { auto b = innerBytes; b[0] = 'X'; return wrap (b); }, magic },
        { "inner digest", [&] { auto b = innerBytes; b[10] ^= 0x01; return wrap (b); }, digest },
        { "no inner document", [&] { return wrap ({}); }, magic },
        { "nothing", [] { return juce::MemoryBlock(); }, magic },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Document document;
        const auto before = documentText (document);
        const auto result = importInto (document, c.bytes());
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "Could not load Veltrana2 document. " + c.reason);
        // A failed import must leave no trace. The buffer property is checked separately in the
        // next line: it has to be void, so not even an empty buffer or an end glyph may have been
        // put in.
        EXPECT_EQ (documentText (document), before);
        EXPECT_EQ (document.getDocumentTree()[K::buffer].isVoid(), true);
    }

    Document document;
    // Without this the rows above could pass because the maker's files were refused for some other
    // reason.
    EXPECT_TRUE (importInto (document, good).wasOk());
}

// A score whose music fails its checks refuses the whole file, as a current document
// holding it does.
TEST (Vl2Import, DamagedScoreFailsTheImport)
{
    using namespace legacy_bytes;

    // The sound archive runs first through the same steps. It shows that the hand-built table is
    // readable, so the failure of the second run comes from the music entry.
    for (bool damaged : { false, true })
    {
        SCOPED_TRACE (damaged);
        Table t;
        // A place in the table is reserved before its content is known, because an entry refers to
        // others by their place. Root and flows get theirs first and are filled in below, once the
        // score they lead to exists.
        const auto root = t.reserve();
        const auto flows = t.reserve();
        const auto score = tagged (t, "NotationFlow", [&] (Table& tt) {
            const auto self = tt.reserve();
            // The damaged music gives a LinksSize of 5 and nothing after it. The sound one is an
            // entry without fields, which is read as a score with no content.
            const auto music = tt.add (damaged ? field ("LinksSize", i32 (5)) : Bytes {});
            tt.entries[self] = cat ({ field ("Type", i32 (0)), field ("Music", ref (music)) });
            return self;
        });
        t.entries[flows] = field ("Objects", t.list (0, { ref (score) }));
        t.entries[root] = field ("Flows", ref (flows));
        const auto file = documentFile (t.archive (root));
        juce::MemoryBlock bytes (file.data(), file.size());

        Document document;
        // Anything printed during the import is kept out of the test's output. The two capture
        // calls must stay paired, since googletest allows one capture at a time. No ASSERT may
        // stand between them, as its early return would leave the capture open.
        testing::internal::CaptureStdout();
        const auto result = importInto (document, bytes);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (result.failed(), damaged);

        if (! damaged)
        {
            const auto top = topElements (document);
            ASSERT_EQ (typesOf (top), juce::StringArray ({ "vl2notation", "glyph" }));
            auto notation = Element::getNotation (top[0]);
            ASSERT_NE (notation, nullptr);
            // The element alone holds the score.
            EXPECT_EQ (notation->use_count(), 2); // the element's and this one
        }
    }
}

//==============================================================================
// The example assignment of make-vl2, with a score, a text box with two links, a question,
// an image and its grade-data record.
TEST (Vl2Import, OpenedThroughTheDocumentManager)
{
    // The example is read from the source tree, so the build has to define VELTRANA_SOURCE_DIR and
    // the test has to run where that folder exists.
    juce::MemoryBlock bytes;
    const auto example = juce::File (VELTRANA_SOURCE_DIR).getChildFile ("tools/examples/make-vl2/every-class.vlt");
    ASSERT_TRUE (example.loadFileAsData (bytes));

    mgrtest::ManagerFixture fixture;
    // Declared before the manager, which is given only a pointer to it. Locals are destroyed in
    // reverse order, so the import outlives the manager.
    Vl2DocumentImport import (importEngraving());
    DocumentManager manager (fixture.shell, fixture.services);
    manager.setPreviousGenerationImport (&import); // as the application's main does
    // The content comes from this stream. The path passed to openFromStream is just the name the
    // document reports as its file, and nothing has to exist there.
    juce::MemoryInputStream in (bytes, false);
    testing::internal::CaptureStdout();
    auto [document, view] = manager.openFromStream (in, "/old/every-class.vlt", false);
    testing::internal::GetCapturedStdout();

    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (fixture.shell.alerts.empty());
    EXPECT_EQ (document->getFile().getFullPathName(), "/old/every-class.vlt");
    EXPECT_TRUE (document->needsFileChoice()); // the first save asks where
    EXPECT_EQ (typesOf (topElements (*document)),
               juce::StringArray ({ "vl2textBox", "vl2textBox", "MultipleChoice", "vl2notation", "vl2image",
                                    "lineBreak", "pageBreak", "glyph" }));
    // The second box holds a music symbol, which goes to font 2, and a digit, which goes to font 3
    // as the character '3'. The third entry is the end glyph.
    const auto fonts = elementsOf (topElements (*document)[1]);
    ASSERT_EQ (fonts.size(), 3u);
    EXPECT_EQ ((int) fonts[0][K::font], 2);
    EXPECT_EQ ((int) fonts[1][K::character], '3');
    EXPECT_EQ ((int) fonts[1][K::font], 3);
    EXPECT_EQ (document->getGradeReportTree()[GradeKeys::format].toString(), "Vl2");

    auto notation = Element::getNotation (topElements (*document)[3]);
    ASSERT_NE (notation, nullptr);
    // The element hands out its notation through a general pointer. The cast confirms that the
    // score became the class for old notation, whose music and grading points are read below.
    auto* flow = dynamic_cast<Vl2NotationFlow*> (notation.get());
    ASSERT_NE (flow, nullptr);
    ASSERT_NE (flow->getMusic(), nullptr);
    EXPECT_FALSE (flow->getMusic()->isEmpty());
    EXPECT_EQ (flow->GradingPoints, 5.0f);

    // A saved conversion reads back as a current document.
    juce::MemoryOutputStream saved;
    ASSERT_TRUE (document->saveToStream (saved).wasOk());
    EXPECT_GT (saved.getDataSize(), 100u);

    // Damaged: one alert, nothing opened.
    auto damaged = bytes;
    damaged[8] ^= 0x10;
    // The flipped bit is in a copy, so the intact bytes can be used once more further down. Byte 8
    // lies after the magic, and the message therefore speaks of the digest.
    juce::MemoryInputStream bad (damaged, false);
    EXPECT_EQ (manager.openFromStream (bad, "/old/bad.vlt", false).first, nullptr);
    // The alerts add up over the whole test: none after the good file, one here and two after the
    // last attempt.
    ASSERT_EQ (fixture.shell.alerts.size(), 1u);
    EXPECT_EQ (fixture.shell.alerts[0].title, "Loading Error");
    EXPECT_EQ (fixture.shell.alerts[0].message, "Could not load Veltrana2 document. Its digest does not match its compressed body.");
    // The document opened first is still there, and the failed one was not counted.
    EXPECT_EQ (manager.getNumDocuments(), 1);

    // Without the import such files are refused.
    manager.setPreviousGenerationImport (nullptr);
    // A new stream is needed because the first has already been read. The bytes are the ones that
    // opened without trouble above, so the missing import is what makes the difference.
    juce::MemoryInputStream again (bytes, false);
    EXPECT_EQ (manager.openFromStream (again, "/old/again.vlt", false).first, nullptr);
    ASSERT_EQ (fixture.shell.alerts.size(), 2u);
    EXPECT_EQ (fixture.shell.alerts[1].message, "Documents of the previous Veltrana generation cannot be opened by this program.");
}

TEST (Vl2Import, WithoutAnEngravingContextTheImportFails)
{
    Vl2FileMaker maker;
    maker.flow<Vl2FlowPageBreak>();
    const auto bytes = maker.bytes();
    // The import can also be given a function that supplies the context when it is needed. The
    // cast gives the lambda a pointer as its return type; a bare nullptr would make it
    // std::nullptr_t.
    Vl2DocumentImport import ([] { return (const modern::EngravingContext*) nullptr; });
    Document document;
    juce::MemoryInputStream in (bytes, false);
    // The file is intact and has no music in it, yet the import fails for lack of a context. The
    // message is the general sentence without a reason, since no archive check went wrong.
    EXPECT_EQ (import.importDocument (document, in, Document::makeOpenContext ("test file", in.getTotalLength())).getErrorMessage(), "Could not load Veltrana2 document.");
}

//==============================================================================
// An older document's pictures, converted, saved and opened again as a file is opened: every
// picture shows, decoded sharp at each of three drawn sizes, each time the file is opened: the
// teacher's 14 scanned pages of printed music (1,700 x 2,200 JPEGs), each a page of its own.
TEST (Vl2Import, ConvertedPicturesShowAtEverySizeWhenOpenedAgain)
{
    // Draws 11 systems of five lines and 400 notes. The page number shifts the notes, so that the
    // pages differ in their bytes; equal ones would become one resource and the count of 14 below
    // would fail. The first note of page 0 is at x 100 and y 50, that of page 1 at 111 and 63.
    const auto scannedPage = [] (int page)
    {
        // The pixels are left uninitialised (the false argument), so fillAll has to come before
        // any other drawing.
        juce::Image image (juce::Image::RGB, 1700, 2200, false);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xfffdfdf8));
        g.setColour (juce::Colours::black);
        for (int system = 0; system < 11; ++system)
            for (int line = 0; line < 5; ++line)
                g.fillRect (80, 60 + system * 200 + line * 20, 1540, 3);
        for (int note = 0; note < 400; ++note)
            g.fillEllipse ((float) (100 + (note * 37 + page * 11) % 1500), (float) (50 + (note % 11) * 200 + (note * 7 + page * 13) % 90),
                           16.0f, 12.0f);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.8f);
        jpeg.writeImageToStream (image, out);
        return out.getMemoryBlock();
    };
    const struct
    {
        const char* name;
        int pictures;
        int width, height;
    } cases[] = { { "14 scanned pages", 14, 1700, 2200 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Vl2FileMaker maker;
        for (int i = 0; i < c.pictures; ++i)
        {
            // Flow and resource are given the same id, which is what connects them. The ids start
            // at 1, while the page number passed to scannedPage starts at 0.
            maker.flow<Vl2ImageFlow>().imageId = idOf (i + 1);
            maker.resource<Vl2ImageResource> (idOf (i + 1)).data = std::make_unique<juce::MemoryBlock> (scannedPage (i));
        }
        Document converted;
        ASSERT_TRUE (importInto (converted, maker.bytes()).wasOk());
        juce::MemoryOutputStream saved;
        const auto result = converted.saveToStream (saved);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        // The file is loaded twice from the same saved bytes, with a new document, stream and
        // context each time. What the first opening decoded or spent cannot help or hinder the
        // second.
        for (int opening = 0; opening < 2; ++opening)
        {
            Document document;
            juce::MemoryInputStream in (saved.getData(), saved.getDataSize(), false);
            // Moves the stream past the magic, since loadFromStream takes over after it. The
            // context still gets the length of the whole stream.
            DocumentStorage::readMagic (in);
            ASSERT_TRUE (document.loadFromStream (in, Document::makeOpenContext ("saved.vlt", in.getTotalLength())).wasOk());
            const auto manager = document.getResourceManagerTree();
            ASSERT_EQ (manager.getNumChildren(), c.pictures);
            for (const int drawnWidth : { 120, 500, 1000 })
                for (const auto& resource : manager)
                {
                    const auto id = Resource::getId (resource);
                    // Whole-number arithmetic that keeps the shape of the page: 500 * 2200 / 1700
                    // gives 647. Multiplying first matters, as 2200 / 1700 alone would be cut to
                    // 1.
                    const int drawnHeight = drawnWidth * c.height / c.width;
                    const auto image = document.getPicture (id, drawnWidth, drawnHeight);
                    ASSERT_TRUE (image.isValid()) << document.getImageProblem (id);
                    // The picture must have at least the width it is drawn at, to be sharp, and
                    // less than twice that width. At 500 this rules out handing over the full 1700
                    // pixels.
                    EXPECT_GE (image.getWidth(), drawnWidth);
                    EXPECT_LT (image.getWidth(), 2 * drawnWidth);
                }
            EXPECT_FALSE (document.getOpenContext().wasRefused()) << document.getOpenContext().getProblem();
        }
    }
}

//==============================================================================
// A worksheet with the school's logo on every page stores a copy of it per page, each its own
// resource: the copies, of the same bytes, become one resource that every page shows, decoded
// and charged once, so however many pages there are the document opens, is saved at about the
// size of one logo (not of one per page), and opens the same once saved.
TEST (Vl2Import, TheSameLogoOnEveryPageIsOnePicture)
{
    const auto logo = hostilepictures::logoJpeg (1100);
    // Kept outside the loop because the last check compares the sizes of the two runs.
    std::map<int, size_t> savedBytes;
    for (const int pages : { 40, 60 })
    {
        SCOPED_TRACE (pages);
        const auto bytes = hostilefiles::oldDocumentWithLogoPages (pages, logo);
        Document converted;
        const auto context = Document::makeOpenContext ("logo.vl2", juce::int64 (bytes.size()));
        // Makes sure the test means something: if the allowance covered a decode per page,
        // charging for each copy would go unnoticed. 40 pages of 1100 by 1100 come to 48,400,000
        // pixels.
        ASSERT_GT (std::uint64_t (pages) * 1100 * 1100, context->getAllowance (prim::OpenContext::Cost::decodedPixels))
            << "the copies together cost more than the file may have";
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        const auto result = importVl2Document (converted, in, importEngraving(), context);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // Two elements per page and the end glyph, so 81 for 40 pages.
        EXPECT_EQ (topElements (converted).size(), size_t (2 * pages + 1));
        // One picture of 1,210,000 pixels is charged, however many pages name it.
        EXPECT_EQ (context->getSpent (prim::OpenContext::Cost::decodedPixels), 1100u * 1100u);
        EXPECT_FALSE (context->wasRefused()) << context->getProblem();
        ASSERT_EQ (converted.getResourceManagerTree().getNumChildren(), 1) << "one resource for every copy";
        const auto logoId = Resource::getId (converted.getResourceManagerTree().getChild (0));
        ASSERT_NE (Resource::getMemoryBlock (converted.getResourceManagerTree().getChild (0)), nullptr);
        EXPECT_EQ (*Resource::getMemoryBlock (converted.getResourceManagerTree().getChild (0)), juce::MemoryBlock (logo.data(), logo.size()));

        // Every page shows the logo.
        const auto showsTheLogoOnEveryPage = [pages] (Document& document, const juce::Uuid& id)
        {
            // Counts the pictures that are valid and come out at exactly the drawn width of 275, a
            // quarter of the logo's 1100. Comparing the count with the number of pages also
            // catches image elements that are missing, which the checks inside the loop could not
            // notice.
            int shown = 0;
            for (const auto& element : topElements (document))
                if (element.hasType ("vl2image"))
                {
                    EXPECT_EQ (ImageElement::getResourceHash (element), id);
                    const auto image = document.getPicture (ImageElement::getResourceHash (element), 275, 275);
                    EXPECT_TRUE (image.isValid()) << document.getImageProblem (id);
                    shown += image.isValid() && image.getWidth() == 275 ? 1 : 0;
                }
            EXPECT_EQ (shown, pages);
        };
        showsTheLogoOnEveryPage (converted, logoId);

        juce::MemoryOutputStream saved;
        const auto save = converted.saveToStream (saved);
        ASSERT_TRUE (save.wasOk()) << save.getErrorMessage();
        savedBytes[pages] = saved.getDataSize();
        RecordProperty ("savedBytesOf" + std::to_string (pages) + "Pages", int (saved.getDataSize()));
        // Leaves 65,536 bytes for everything except the logo. A second copy has to fit in there as
        // well to go unnoticed, and the difference between the two runs is checked after the loop.
        EXPECT_LT (saved.getDataSize(), logo.size() + 64 * 1024) << "one logo and the pages";
        if (pages == 40)
        {
            EXPECT_LT (saved.getDataSize(), size_t (200 * 1024));
        }

        // The file just saved has to behave like the converted document: one resource, one charge
        // for decoding, the same number of elements.
        Document reopened;
        juce::MemoryInputStream again (saved.getData(), saved.getDataSize(), false);
        DocumentStorage::readMagic (again);
        const auto reopenedContext = Document::makeOpenContext ("logo.vlt", again.getTotalLength());
        ASSERT_TRUE (reopened.loadFromStream (again, reopenedContext).wasOk());
        ASSERT_EQ (reopened.getResourceManagerTree().getNumChildren(), 1);
        EXPECT_EQ (topElements (reopened).size(), size_t (2 * pages + 1));
        EXPECT_EQ (reopenedContext->getSpent (prim::OpenContext::Cost::decodedPixels), 1100u * 1100u);
        // The id from the converted document is used for the reopened one, so this also checks
        // that saving and loading keep resource ids.
        showsTheLogoOnEveryPage (reopened, logoId);
        juce::MemoryOutputStream savedAgain;
        ASSERT_TRUE (reopened.saveToStream (savedAgain).wasOk());
        EXPECT_EQ (savedAgain.getMemoryBlock(), saved.getMemoryBlock()) << "saved again, the same bytes";
    }
    // Twenty pages more add their elements, not twenty logos.
    EXPECT_LT (savedBytes[60] - savedBytes[40], logo.size());
}

// Copies of a picture share a resource only when they are the same: other bytes, or the same
// bytes under another comment, keep resources of their own; no comment is lost.
TEST (Vl2Import, OnlyCopiesOfTheSameBytesAndCommentShareAResource)
{
    Vl2FileMaker maker;
    const auto a = jpegBytes (40, 20), b = jpegBytes (41, 20);
    // Entries 0, 1 and 4 agree in bytes and comment and share a resource. Entry 2 has other bytes
    // and entry 3 another comment, which makes three resources for five pictures. The fifth entry
    // matches the first across two that differ, so comparing neighbours alone would not be enough.
    const struct
    {
        juce::MemoryBlock bytes;
        const char* comment;
    } resources[] = { { a, "logo" }, { a, "logo" }, { b, "logo" }, { a, "crest" }, { a, "logo" } };
    // The five flows name five different ids. Any sharing therefore comes from comparing the
    // content and not from a repeated id.
    for (int i = 0; i < 5; ++i)
    {
        maker.flow<Vl2ImageFlow>().imageId = idOf (i + 1);
        auto& resource = maker.resource<Vl2ImageResource> (idOf (i + 1));
        resource.data = std::make_unique<juce::MemoryBlock> (resources[i].bytes);
        resource.comment = resources[i].comment;
    }
    Document document;
    ASSERT_TRUE (importInto (document, maker.bytes()).wasOk());
    const auto top = topElements (document);
    ASSERT_EQ (typesOf (top).joinIntoString (" "), "vl2image vl2image vl2image vl2image vl2image glyph");
    const auto manager = document.getResourceManagerTree();
    ASSERT_EQ (manager.getNumChildren(), 3);
    const auto hash = [&top] (int i) { return ImageElement::getResourceHash (top[(size_t) i]); };
    EXPECT_EQ (hash (0), hash (1));
    EXPECT_EQ (hash (0), hash (4));
    EXPECT_NE (hash (0), hash (2));
    EXPECT_NE (hash (0), hash (3));
    EXPECT_NE (hash (2), hash (3));
    // Follows each element to its resource and compares it with what that element had in the old
    // file. A wrong merge would show here as a foreign comment, foreign bytes or a width of 40
    // where 41 belongs.
    for (int i = 0; i < 5; ++i)
    {
        const auto resource = ResourceManager::findResource (manager, hash (i));
        ASSERT_TRUE (resource.isValid());
        EXPECT_EQ (resource[K::comment].toString(), resources[i].comment);
        EXPECT_EQ (*Resource::getMemoryBlock (resource), resources[i].bytes);
        EXPECT_EQ (ImageResourceElement::getImageWidth (resource), i == 2 ? 41 : 40);
    }
}

// Pictures of other bytes past what the file may decode do not refuse the file: each keeps
// its place, unshowable with its reason, and everything around it converts.
TEST (Vl2Import, APicturePastItsFilesAllowanceKeepsItsPlaceAndTheRestOpens)
{
    Vl2FileMaker maker;
    for (int i = 0; i < 10; ++i)
    {
        maker.flow<Vl2ImageFlow>().imageId = idOf (i + 1);
        // The last argument differs from picture to picture to give them different bytes. Equal
        // ones would become one resource that is charged once, and the allowance would not be
        // reached.
        const auto png = hostilefiles::bilevelPng (2000, 2000, std::uint32_t (i + 1));
        maker.resource<Vl2ImageResource> (idOf (i + 1)).data = std::make_unique<juce::MemoryBlock> (png.data(), png.size());
    }
    // The text comes after the pictures, so it is converted only if the import goes on once some
    // of them were refused.
    auto& box = maker.flow<Vl2TextBox>();
    box.attributedText.resize (2);
    box.attributedText[0].code = 'o';
    box.attributedText[1].code = 'k';

    Document document;
    const auto result = importInto (document, maker.bytes());
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (typesOf (topElements (document)).joinIntoString (" "),
               juce::String::repeatedString ("vl2image ", 10) + "vl2textBox glyph");
    int unshown = 0;
    for (const auto& resource : document.getResourceManagerTree())
    {
        const auto problem = document.getImageProblem (Resource::getId (resource));
        // An empty problem means that the picture can be shown. The rest are counted, and their
        // messages have to name the size and the cost: 2000 * 2000 is 4,000,000.
        if (problem.isEmpty())
            continue;
        ++unshown;
        EXPECT_TRUE (problem.startsWith ("picture of 2000 by 2000 pixels needs 4,000,000 decoded pixels, more than the "))
            << problem;
        EXPECT_TRUE (problem.contains ("decoded pixels that a file of ")) << problem;
    }
    // Eight pictures use 32,000,000 decoded pixels, and a ninth would bring the sum to 36,000,000,
    // past what this file may have.
    EXPECT_EQ (unshown, 2) << "the file pays for eight of the ten";
    // Index 10 is the element after the ten pictures: the text box with two characters and its end
    // glyph.
    EXPECT_EQ (Element::getBuffer (topElements (document)[10])->size(), 3u);
}

// Pictures past the file's allowance come first, then a question longer than the file may take:
// the file is refused naming the text, the refusal that stops the conversion, not a picture
// (each picture says why itself).
TEST (Vl2Import, AFileRefusedAfterItsPicturesWerePastItsAllowanceNamesWhatStoppedIt)
{
    Vl2FileMaker maker;
    for (int i = 0; i < 10; ++i)
    {
        maker.flow<Vl2ImageFlow>().imageId = idOf (i + 1);
        const auto png = hostilefiles::bilevelPng (2000, 2000, std::uint32_t (i + 1));
        maker.resource<Vl2ImageResource> (idOf (i + 1)).data = std::make_unique<juce::MemoryBlock> (png.data(), png.size());
    }
    auto& question = maker.flow<Vl2MultipleChoiceFlow>();
    // This is 2 to the power of 20 characters. Such text compresses well, so the question adds
    // little to the length from which the file's allowance follows.
    question.text = juce::String::repeatedString ("a", 1048576);

    Document document;
    const auto bytes = maker.bytes();
    // Made here and not through importInto, because the last check reads what was spent from it.
    const auto context = Document::makeOpenContext ("pictures and text.vl2", juce::int64 (bytes.getSize()));
    juce::MemoryInputStream in (bytes, false);
    const auto result = importVl2Document (document, in, importEngraving(), context);
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith (
        "Could not load Veltrana2 document. The text of a question needs 1,048,576 characters of text, more than the "))
        << result.getErrorMessage();
    // Ten decoded pictures would have cost 40,000,000. A smaller sum proves that the limit for
    // pictures was reached in this file, so the message had a picture to name and named the text
    // instead.
    EXPECT_LT (context->getSpent (prim::OpenContext::Cost::decodedPixels), 10u * 4000000u) << "a picture was refused first";
}

// A picture refused for what its header claims (more pixels than any picture may have) or for
// what its scans would take keeps the size its header claims: its place is the picture's size
// fitted to the text width, it says why, and the text around it converts. Saved and opened
// again, it keeps both. (Damaged bytes, whose header gives no size, keep no size.)
TEST (Vl2Import, APictureRefusedForWhatItClaimsKeepsItsSizeAndSaysWhy)
{
    // The first size has 35 million pixels and is refused by the header alone. The second has 6000
    // * 4000, exactly 24 million, which the header check lets through, so its refusal comes from
    // the scans. The third is cut off before any size and is expected to record 0 by 0.
    const struct
    {
        const char* name;
        hostilefiles::Bytes picture;
        int width, height;
        const char* problem; // its start
    } cases[] = {
        { "refused by its header", hostilefiles::progressiveJpegClaiming (7000, 5000), 7000, 5000,
          "picture of 7000 by 5000 pixels is larger than 16384 pixels on a side or 24 million pixels" },
        { "refused by its scans", hostilepictures::repeatedScanJpeg (6000, 4000, 65000), 6000, 4000,
          "picture of 6000 by 4000 pixels in " },
        { "damaged", hostilefiles::Bytes { 0xFF, 0xD8, 0xFF, 0xE0, 0x00 }, 0, 0, "damaged JPEG picture" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = hostilefiles::oldDocumentWithPicturesBetweenText ({ c.picture });
        Document converted;
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        const auto result = importVl2Document (converted, in, importEngraving(), Document::makeOpenContext ("pictures.vl2", juce::int64 (bytes.size())));
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        juce::MemoryOutputStream saved;
        const auto save = converted.saveToStream (saved);
        ASSERT_TRUE (save.wasOk()) << save.getErrorMessage();
        Document reopened;
        juce::MemoryInputStream again (saved.getData(), saved.getDataSize(), false);
        DocumentStorage::readMagic (again);
        ASSERT_TRUE (reopened.loadFromStream (again, Document::makeOpenContext ("pictures.vlt", again.getTotalLength())).wasOk());

        // The same checks run on the converted document and on the reopened one, so the recorded
        // size and the reason have to survive saving.
        for (auto* document : { &converted, &reopened })
        {
            SCOPED_TRACE (document == &converted ? "converted" : "saved and opened again");
            const auto top = topElements (*document);
            ASSERT_EQ (typesOf (top), juce::StringArray ({ "vl2textBox", "vl2image", "vl2textBox", "glyph" }));
            // Six characters and the end glyph here, five and the end glyph in the box after the
            // picture.
            EXPECT_EQ (Element::getBuffer (top[0])->size(), 7u) << "before";
            EXPECT_EQ (Element::getBuffer (top[2])->size(), 6u) << "after";

            const auto resource = document->getResourceManagerTree().getChild (0);
            const auto id = Resource::getId (resource);
            EXPECT_EQ (ImageElement::getResourceHash (top[1]), id);
            EXPECT_EQ (ImageResourceElement::getImageWidth (resource), c.width);
            EXPECT_EQ (ImageResourceElement::getImageHeight (resource), c.height);
            // With a known width the scale brings the picture to 650 units: 650 / 7000 is about
            // 0.093. The damaged picture has width 0 and nothing to fit, so it is left out of this
            // check.
            if (c.width > 0)
            {
                EXPECT_NEAR (ImageElement::getScaleFactor (top[1]) * float (c.width), 650.0f, 0.01f) << "fitted to the text width";
            }
            // The document reports no size for a picture it cannot show, while the resource keeps
            // the claimed one. Layout can use the second without mistaking the picture for a
            // usable one.
            EXPECT_TRUE (document->getPictureSize (id).isEmpty());
            EXPECT_TRUE (document->getImageProblem (id).startsWith (c.problem)) << document->getImageProblem (id);
            // The refusal of a picture stays with that picture. Had it marked the open context as
            // refused, the file as a whole would count as refused.
            EXPECT_FALSE (document->getOpenContext().wasRefused()) << document->getOpenContext().getProblem();
        }
    }
}

// A resource named many times by one element's attachments is imported once; each name gives
// an icon, in order, and each icon is charged to the file's open context as it is made.
TEST (Vl2Import, OneResourceNamedManyTimesIsImportedOnce)
{
    // The sound becomes one resource that 20,000 icons refer to. The video link becomes none,
    // because the address is kept in the icons.
    const struct
    {
        const char* name;
        hostilefiles::OldAttachment kind;
        int names;
        int resources;
        int clickKind;
    } rows[] = {
        { "a sound named 20,000 times", hostilefiles::OldAttachment::sound, 20000, 1, MarginIcon::embeddedAudio },
        { "a video link named 20,000 times", hostilefiles::OldAttachment::video, 20000, 0, MarginIcon::streamingVideoLink },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto bytes = hostilefiles::oldTextBoxAttachingOneResource (row.names, row.kind, 4096);
        Document document;
        const auto context = Document::makeOpenContext ("attached.vl2", juce::int64 (bytes.size()));
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        // Taken as a starting point, so that the check at the end measures the import alone and
        // not what the context may have been charged before.
        const auto objectsBefore = context->getSpent (prim::OpenContext::Cost::objects);
        const auto result = importVl2Document (document, in, importEngraving(), context);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        const auto manager = document.getResourceManagerTree();
        ASSERT_EQ (manager.getNumChildren(), row.resources);
        const auto box = topElements (document)[0];
        const auto* ids = box[K::marginIcons].getArray();
        ASSERT_NE (ids, nullptr);
        ASSERT_EQ (ids->size(), row.names);
        const auto margin = Element::getLeftMarginTree (document.getDocumentTree());
        ASSERT_EQ (margin.getNumChildren(), row.names);
        // Looks at every 997th icon, 21 of them from 0 to 19,940. That covers the whole list
        // without 20,000 rounds of checks.
        for (int i = 0; i < row.names; i += 997)
        {
            EXPECT_EQ (MarginIconElement::getAttachmentID (margin.getChild (i)), (*ids)[i].toString());
            EXPECT_EQ (MarginIcon::getClickKind (margin.getChild (i)), row.clickKind);
            if (row.resources == 1)
            {
                EXPECT_EQ (MarginIcon::getClickDataTree (margin.getChild (i))[K::id], manager.getChild (0)[K::id]);
            }
        }
        // An icon costs two objects, itself and its link, so at least 40,000 are expected. The
        // check is a lower bound because the import also charges for other objects.
        EXPECT_GE (context->getSpent (prim::OpenContext::Cost::objects) - objectsBefore, std::uint64_t (2 * row.names))
            << "each icon and its link charged";
    }
}

// Icons past what the file may make refuse the file, naming what exceeded what, and leave the
// document without the converted elements: the objects they are, and the memory they take
// (a file of a few KB naming one link 400,000 times).
TEST (Vl2Import, IconsPastTheFilesAllowanceRefuseTheFile)
{
    // The two rows reach different limits. In the first most objects are spent beforehand, so
    // 2,000 icons are too many; in the second nothing is spent, and 400,000 icons at 1,024 bytes
    // each would take 409,600,000 bytes of memory.
    const struct
    {
        const char* name;
        int names;
        bool objectsSpentBefore;
        const char* refusal;
    } rows[] = {
        { "objects", 2000, true, "The margin icon of an attachment needs 2 objects, more than the " },
        { "memory", 400000, false, "The margin icon of an attachment needs 1,024 bytes of sequence memory, more than the " },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto bytes = hostilefiles::oldTextBoxAttachingOneResource (row.names, hostilefiles::OldAttachment::video);
        // The same id repeated compresses to very little, so even 400,000 names stay below 16,384
        // bytes. A small file must not be able to ask for that much memory.
        EXPECT_LT (bytes.size(), size_t (16) << 10);
        Document document;
        const auto context = Document::makeOpenContext ("attached.vl2", juce::int64 (bytes.size()));
        // All but what about a thousand icons take is spent before the file is read.
        const auto allowance = context->getAllowance (prim::OpenContext::Cost::objects);
        if (row.objectsSpentBefore)
        {
            // Leaves 2,000 objects. At two per icon that pays for at most 1,000 of the 2,000 icons
            // named, so the import is refused on the way.
            ASSERT_TRUE (context->charge (prim::OpenContext::Cost::objects, allowance - 2000, "earlier work"));
        }
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        const auto result = importVl2Document (document, in, importEngraving(), context);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (juce::String ("Could not load Veltrana2 document. ") + row.refusal))
            << result.getErrorMessage();
        // The buffer is there but empty, without even an end glyph, although many icons had been
        // made before the refusal.
        EXPECT_EQ (document.getDocumentBuffer()->size(), 0u);
    }
}

// Image flows whose picture is missing from a long list of resources are left out, each found
// missing through one index of the list.
TEST (Vl2Import, ImagesMissingAmongManyResourcesAreLeftOut)
{
    // Comparing 5,000 flows with 5,000 resources one by one would take 25 million comparisons,
    // which is what the index avoids.
    const auto bytes = hostilefiles::oldImagesMissingAmongResources (5000, 5000);
    Document document;
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    const auto result = importVl2Document (document, in, importEngraving(), Document::makeOpenContext ("missing.vl2", juce::int64 (bytes.size())));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (typesOf (topElements (document)).joinIntoString (" "), "glyph");
    // The resources in the file are named by no flow that was kept, so none of them is brought
    // into the document.
    EXPECT_EQ (document.getResourceManagerTree().getNumChildren(), 0);
}
