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

// A sheet whose pictures are the same one-bit 2000 x 2000 picture (under 1 KB), each its own
// resource stored `imageHeight` units high, in a document opened from a file of fileBytes.
struct BilevelSheet : Sheet
{
    BilevelSheet (int pictures, std::uint64_t fileBytes)
        : context (std::make_shared<prim::OpenContext> ("pictures.vlt", fileBytes))
    {
        document.setOpenContext (context);
        const auto png = hostilefiles::bilevelPng (2000, 2000);
        for (int i = 0; i < pictures; ++i)
        {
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
} // namespace pictureallowanceareastest
