// A document of the previous generation whose text holds the four style bits (upright,
// italic, bold, bold italic), in text boxes (each character's font record) and in questions
// (the question's styling), made by make-vl2 and drawn by render-document as a person runs
// them: each word is drawn with its own face, the italic ones with the italic face, and the
// four words differ from each other.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>

namespace
{
const juce::String word ("Waltz fjord");

struct Style
{
    int bits; // the old style bits: 1 italic, 2 bold
    const char* faceFile;
};
const Style styles[] { { 0, "GentiumPlus-R.ttf" }, { 1, "GentiumPlus-I.ttf" }, { 2, "GentiumPlus-R.ttf" },
                       { 3, "GentiumPlus-I.ttf" } };

juce::String colourOf (bool inkShown) { return inkShown ? "0,0,0,1" : "0,0,0,0"; }

// Four text boxes, then four questions, each holding the word in one style in order, on no
// background.
juce::String description (bool inkShown)
{
    juce::String text ("Vl2Document\n  Vl2PageGroup PageSize=1 IsPortrait=true\n");
    for (const auto& style : styles)
    {
        text << "  Vl2TextBox\n    Vl2TextStyling BackgroundColor=1,1,1,0\n";
        for (auto c : word)
            text << "    Vl2Font Code=" << (int) c << " Style=" << style.bits << " PtSize=12 Color=" << colourOf (inkShown) << "\n";
    }
    for (const auto& style : styles)
        text << "  Vl2MultipleChoiceFlow text=\"" << word << "\"\n    Vl2TextStyling TextStyle=" << style.bits
             << " TextSize=12 TextColor=" << colourOf (inkShown) << " BackgroundColor=1,1,1,0\n";
    return text;
}

juce::uint32 run (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;
    EXPECT_TRUE (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    output = process.readAllProcessOutput();
    EXPECT_TRUE (process.waitForProcessToFinish (120000));
    return process.getExitCode();
}

struct PlacedGlyph
{
    int holder; // 0 to 3 the text boxes, 4 to 7 the questions, in order
    juce::juce_wchar character;
    juce::Rectangle<float> box;
};

// The glyphs of render-document's --areas listing but the end glyphs, each with the holder it
// lies in.
std::vector<PlacedGlyph> glyphsOf (const juce::String& areas)
{
    std::vector<PlacedGlyph> glyphs;
    int holder = -1;
    for (const auto& line : juce::StringArray::fromLines (areas))
    {
        auto tokens = juce::StringArray::fromTokens (line.trim(), " ", "");
        if (tokens.isEmpty())
            continue;
        if (tokens[0] == "Veltrana2TextBoxArea" || tokens[0] == "Veltrana2MultipleChoiceArea")
            ++holder;
        else if (tokens[0] == "GlyphArea" && tokens.size() == 6 && tokens[5].startsWith ("U+") && tokens[5] != "U+0000")
            glyphs.push_back ({ holder, (juce::juce_wchar) tokens[5].substring (2).getHexValue32(),
                                { tokens[1].getFloatValue(), tokens[2].getFloatValue(), tokens[3].getFloatValue(),
                                  tokens[4].getFloatValue() } });
    }
    return glyphs;
}

// The pixels in the area where two pictures differ by more than the tolerance in a channel.
// The listing gives places to 0.01 units, so the expected picture may be off by a fraction of
// a unit's antialiasing.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++count;
        }
    return count;
}
} // namespace

TEST (RenderDocumentTextStyles, OlderStyleBitsAreDrawnInTheirOwnFaces)
{
    const juce::File makeVl2 (VELTRANA_MAKE_VL2), renderDocument (VELTRANA_RENDER_DOCUMENT);
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    // The document with its text in ink, and the same with the ink taken away.
    juce::Image pictures[2];
    juce::String areas[2];
    for (int shown = 0; shown < 2; ++shown)
    {
        const auto name = juce::String (shown == 1 ? "styles" : "styles-bare");
        const auto text = folder.getFile().getChildFile (name + ".txt");
        const auto document = folder.getFile().getChildFile (name + ".vlt");
        const auto png = folder.getFile().getChildFile (name + ".png");
        ASSERT_TRUE (text.replaceWithText (description (shown == 1)));
        juce::String output;
        ASSERT_EQ (run ({ makeVl2.getFullPathName(), text.getFullPathName(), document.getFullPathName() }, output), 0u) << output;
        ASSERT_EQ (run ({ renderDocument.getFullPathName(), document.getFullPathName(), "--areas", "--png", png.getFullPathName() },
                        areas[shown]),
                   0u)
            << areas[shown];
        pictures[shown] = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (pictures[shown].isValid());
    }
    ASSERT_EQ (areas[0], areas[1]) << "the ink changes nothing of the layout";

    const auto glyphs = glyphsOf (areas[1]);
    ASSERT_EQ (glyphs.size(), size_t (8 * word.length())) << areas[1];

    // The expected picture: the bare one with each word drawn by its face on its own, at the
    // glyphs' places, bold as a second pass one unit to the right.
    juce::Font faces[2];
    for (int i = 0; i < 2; ++i)
    {
        juce::MemoryBlock bytes;
        const auto file = juce::File (VELTRANA_RESOURCES_DIR).getChildFile (styles[i].faceFile);
        ASSERT_TRUE (file.loadFileAsData (bytes));
        auto face = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        ASSERT_NE (face, nullptr);
        faces[i] = juce::Font (face).withHeight (24.0f);
    }
    auto expected = pictures[0].createCopy();
    std::vector<juce::Rectangle<float>> words (8);
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colours::black);
        for (const auto& glyph : glyphs)
        {
            ASSERT_GE (glyph.holder, 0);
            ASSERT_LT (glyph.holder, 8);
            const auto& style = styles[glyph.holder % 4];
            const auto& font = faces[(style.bits & 1) != 0 ? 1 : 0];
            auto& box = words[size_t (glyph.holder)];
            box = box.isEmpty() ? glyph.box : box.getUnion (glyph.box);
            if (glyph.character <= 32)
                continue;
            juce::GlyphArrangement arrangement;
            arrangement.addLineOfText (font, juce::String::charToString (glyph.character), glyph.box.getX(),
                                       glyph.box.getY() + font.getAscent());
            arrangement.draw (g);
            if ((style.bits & 2) != 0)
                arrangement.draw (g, juce::AffineTransform::translation (1.0f, 0.0f));
        }
    }

    // Each word as its face draws it: the whole picture agrees.
    EXPECT_EQ (differingPixels (pictures[1], expected, pictures[1].getBounds(), 24), 0);

    // Four styles, four different words, in the text boxes and in the questions: compared in
    // boxes of one size from each word's top left corner (an italic word leans past its box).
    for (int first : { 0, 4 })
    {
        int width = 0, height = 0;
        for (int i = first; i < first + 4; ++i)
        {
            width = std::max (width, (int) std::ceil (words[size_t (i)].getWidth()) + 8);
            height = std::max (height, (int) std::ceil (words[size_t (i)].getHeight()));
        }
        std::vector<juce::Image> crops;
        for (int i = first; i < first + 4; ++i)
        {
            const auto& box = words[size_t (i)];
            crops.push_back (pictures[1].getClippedImage ({ (int) box.getX(), (int) box.getY(), width, height }).createCopy());
        }
        for (size_t a = 0; a < 4; ++a)
            for (size_t b = a + 1; b < 4; ++b)
                EXPECT_GT (differingPixels (crops[a], crops[b], crops[a].getBounds(), 24), 100)
                    << (first == 0 ? "text boxes" : "questions") << ", style bits " << styles[a].bits << " and " << styles[b].bits;
    }
    folder.getFile().deleteRecursively();
}
