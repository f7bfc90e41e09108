// The image areas of a document whose pictures cost more to decode than its file may: drawn
// through the layout engine, a picture past the allowance keeps its place and says why in
// it (a framed box with the reason), its reason kept; one picture shown by many areas is
// decoded once for all of them.

#include "BlockTestSupport.h"

#include "support/HostileSmallFiles.h"

namespace pictureallowanceareastest
{
using namespace blocktest;
using Cost = prim::OpenContext::Cost;

// A sheet whose pictures are copies of one one-bit 2000 x 2000 picture (under 1 KB) that
// differ in their bytes, each its own resource stored `imageHeight` units high, in a document opened from a file of fileBytes.
struct BilevelSheet : Sheet
{
    BilevelSheet (int pictures, std::uint64_t fileBytes)
        : context (std::make_shared<prim::OpenContext> ("pictures.vlt", fileBytes))
    {
        document.setOpenContext (context);
        for (int i = 0; i < pictures; ++i)
        {
            const auto png = hostilefiles::bilevelPng (2000, 2000, std::uint32_t (i + 1)); // ten pictures, not one
            auto resource = ResourceElement::makeImageResource();
            resource.setProperty ("imageHeight", 40, nullptr);
            document.getResourceManagerTree().appendChild (resource, nullptr);
            document.cacheImage (juce::Uuid (resource["id"].toString()), juce::MemoryBlock (png.data(), png.size()));
            ids.add (resource["id"].toString());
        }
    }

    void addImages (const juce::String& id, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            juce::ValueTree tree ("vl2image");
            tree.setProperty ("resourceHash", id, nullptr);
            add (tree);
        }
    }

    // The first page drawn as the tools draw it, one pixel per layout unit.
    juce::Image drawFirstPage()
    {
        juce::Image canvas (juce::Image::RGB, 850, 1100, true);
        juce::Graphics g (canvas);
        g.fillAll (juce::Colours::white);
        ScopedLayoutLock lock (&engine);
        engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, 850.0f, 1100.0f));
        return canvas;
    }

    std::shared_ptr<prim::OpenContext> context;
    juce::StringArray ids;
};

// A renderer that draws as the tools draw and keeps the glyph numbers it was asked to draw,
// in order: what a page shows in words.
struct GlyphRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    explicit GlyphRecorder (const juce::Image& canvas) : juce::LowLevelGraphicsSoftwareRenderer (canvas) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back (glyphNumber);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    // Whether the text's visible characters were drawn one after the other in the font
    // (the spaces between words and lines draw nothing).
    bool drew (const juce::String& text, const juce::Font& font) const
    {
        juce::Array<int> all;
        juce::Array<float> offsets;
        font.getGlyphPositions (text.removeCharacters (" "), all, offsets);
        if (all.isEmpty())
            return false;
        return std::search (glyphs.begin(), glyphs.end(), all.begin(), all.end()) != glyphs.end();
    }

    std::vector<int> glyphs;
};

// A page of the document drawn as the window draws it, with what it drew in words.
TEST (PictureAllowanceAreas, APicturePastTheAllowanceSaysInItsPlaceWhatToDo)
{
    BilevelSheet sheet (9, 0); // the floor pays for eight of the nine
    for (const auto& id : sheet.ids)
        sheet.addImages (id, 1);
    sheet.layout();
    juce::Image canvas (juce::Image::RGB, 850, 1100, true);
    GlyphRecorder recorder (canvas);
    {
        juce::Graphics g (recorder);
        g.fillAll (juce::Colours::white);
        ScopedLayoutLock lock (&sheet.engine);
        sheet.engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, 850.0f, 1100.0f));
    }
    const auto problem = sheet.document.getImageProblem (juce::Uuid (sheet.ids[8]));
    ASSERT_TRUE (problem.startsWith ("picture of 2000 by 2000 pixels needs 4,000,000 decoded pixels")) << problem;
    const auto text = Veltrana2ImageArea::refusalText (problem);
    EXPECT_EQ (text, "Picture not shown: " + problem + ". Use a smaller picture.");
    const juce::Font font (14.0f);
    EXPECT_TRUE (recorder.drew ("Picture not shown:", font));
    EXPECT_TRUE (recorder.drew ("2000", font));
    EXPECT_TRUE (recorder.drew ("Use a smaller picture.", font));
    EXPECT_FALSE (recorder.drew ("Insert the picture again", font));
}

TEST (PictureAllowanceAreas, TheWordsInAPicturesPlaceSayWhatATeacherCanDo)
{
    const struct
    {
        const char* problem;
        const char* advice;
    } rows[] = {
        { "picture of 1100 by 1100 pixels needs 1,210,000 decoded pixels, more than the 4 left of the 8 decoded pixels "
          "that a file of 9 bytes may have",
          "Use a smaller picture." },
        { "picture of 20000 by 10 pixels is larger than 16384 pixels on a side or 24 million pixels", "Use a smaller picture." },
        { "not enough memory for a picture of 6000 by 4000 pixels", "Use a smaller picture." },
        { "damaged or truncated JPEG picture", "Insert the picture again from an intact file." },
        { "not a PNG, JPEG or GIF picture", "Insert the picture again from an intact file." },
    };
    for (const auto& row : rows)
        EXPECT_EQ (Veltrana2ImageArea::refusalText (row.problem),
                   juce::String ("Picture not shown: ") + row.problem + ". " + row.advice);
}

TEST (PictureAllowanceAreas, APicturePastTheAllowanceKeepsItsPlaceAndNamesWhy)
{
    BilevelSheet sheet (10, 0); // the floor pays for eight of the ten
    for (const auto& id : sheet.ids)
        sheet.addImages (id, 1);
    sheet.layout();
    const auto page = sheet.drawFirstPage();

    auto areas = all<Veltrana2ImageArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 10u);
    EXPECT_EQ (sheet.context->getSpent (Cost::decodedPixels), 32000000u);
    for (int i = 0; i < 10; ++i)
    {
        const auto problem = sheet.document.getImageProblem (juce::Uuid (sheet.ids[i]));
        const auto centre = areas[(size_t) i]->pictureBox (2000).getCentre();
        const auto drawn = page.getPixelAt ((int) centre.x, (int) centre.y);
        if (i < 8)
        {
            EXPECT_TRUE (problem.isEmpty()) << problem;
            EXPECT_EQ (drawn, juce::Colours::black) << "the picture drawn";
            continue;
        }
        EXPECT_TRUE (problem.startsWith ("picture of 2000 by 2000 pixels needs 4,000,000 decoded pixels, more than the "))
            << problem;
        EXPECT_TRUE (problem.endsWith ("decoded pixels that a file of 0 bytes may have")) << problem;
        EXPECT_TRUE (areas[(size_t) i]->pictureSize().isEmpty());
        EXPECT_NE (drawn, juce::Colours::black);
        EXPECT_NE (drawn, juce::Colours::white) << "its place shows the refusal's box";
    }
    for (auto* area : areas)
        EXPECT_FLOAT_EQ (area->getBounds().height(), 40.0f) << "every picture keeps its place";
    EXPECT_FLOAT_EQ (areas[9]->getBounds().minY, areas[8]->getBounds().maxY);

    // Drawn again, nothing more is charged.
    sheet.drawFirstPage();
    EXPECT_EQ (sheet.context->getSpent (Cost::decodedPixels), 32000000u);
}

TEST (PictureAllowanceAreas, OnePictureInManyAreasIsDecodedOnce)
{
    BilevelSheet sheet (1, 0);
    sheet.addImages (sheet.ids[0], 60);
    sheet.layout();
    sheet.drawFirstPage();

    const auto areas = all<Veltrana2ImageArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 60u);
    EXPECT_EQ (sheet.context->getSpent (Cost::decodedPixels), 4000000u);
    EXPECT_FALSE (sheet.context->wasRefused());
    // Drawn 40 x 40 on the page: 2000 x 2000 reduced 32 times, one copy for all.
    EXPECT_EQ (sheet.document.getPictures().getHeldBytes(), 63u * 63u * 3u);
}
// What the file was charged for a document's pictures, text and questions is charged once:
// removing them and putting them back (as delete and undo do) makes their areas again, and
// their pictures are drawn again, at no further cost of any kind.
TEST (PictureAllowanceAreas, ElementsRemovedAndPutBackCostTheFileNothingMore)
{
    BilevelSheet sheet (2, 0);
    sheet.addImages (sheet.ids[0], 2);
    sheet.addTextBox ("a box of text");
    sheet.addQuestion (3, 1);
    sheet.addImages (sheet.ids[1], 1);
    sheet.layout();
    sheet.drawFirstPage();

    const auto spentNow = [&sheet]
    {
        std::vector<std::uint64_t> spent;
        for (int k = 0; k < (int) Cost::count; ++k)
            spent.push_back (sheet.context->getSpent ((Cost) k));
        return spent;
    };
    const auto spent = spentNow();
    ASSERT_EQ (spent[(size_t) Cost::decodedPixels], 2u * 4000000u);
    const auto elements = sheet.buffer->size() - 1; // all but the end of the text

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        DocumentBuffer::ElementList removed;
        {
            ScopedLayoutLock lock (&sheet.engine);
            ASSERT_TRUE (sheet.buffer->eraseRange (0, elements, removed));
        }
        sheet.layout();
        EXPECT_TRUE (all<Veltrana2ImageArea> (sheet.engine.getRoot()).empty());
        {
            ScopedLayoutLock lock (&sheet.engine);
            ASSERT_TRUE (sheet.buffer->insertRange (0, removed));
        }
        sheet.layout();
        sheet.drawFirstPage();
        ASSERT_EQ (all<Veltrana2ImageArea> (sheet.engine.getRoot()).size(), 3u);
        ASSERT_EQ (spentNow(), spent);
    }
    EXPECT_FALSE (sheet.context->wasRefused()) << sheet.context->getProblem();
}
} // namespace pictureallowanceareastest
