// The image areas of a document whose pictures cost more to decode than its file may: drawn
// through the layout engine, a picture past the allowance keeps its place and draws nothing
// (the placeholder of a picture that cannot be shown), its reason kept; one picture shown by
// many areas is decoded once for all of them.

#include "BlockTestSupport.h"

#include "support/HostileSmallFiles.h"

namespace pictureallowanceareastest
{
using namespace blocktest;
using Cost = prim::OpenContext::Cost;

// A sheet whose pictures are the same one-bit 6000 x 4000 picture (3 KB), each its own
// resource stored `imageHeight` units high, in a document opened from a file of fileBytes.
struct BilevelSheet : Sheet
{
    BilevelSheet (int pictures, std::uint64_t fileBytes)
        : context (std::make_shared<prim::OpenContext> ("pictures.vlt", fileBytes))
    {
        document.setOpenContext (context);
        const auto png = hostilefiles::bilevelPng (6000, 4000);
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
    void drawFirstPage()
    {
        juce::Image canvas (juce::Image::RGB, 850, 1100, true);
        juce::Graphics g (canvas);
        ScopedLayoutLock lock (&engine);
        engine.paint (g, AreaBox::fromBounds (0.0f, 0.0f, 850.0f, 1100.0f));
    }

    std::shared_ptr<prim::OpenContext> context;
    juce::StringArray ids;
};

TEST (PictureAllowanceAreas, APicturePastTheAllowanceKeepsItsPlaceAndNamesWhy)
{
    BilevelSheet sheet (3, 0); // the floor pays for one of the three
    for (const auto& id : sheet.ids)
        sheet.addImages (id, 1);
    sheet.layout();
    sheet.drawFirstPage();

    auto areas = all<Veltrana2ImageArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 3u);
    EXPECT_EQ (sheet.context->getSpent (Cost::decodedPixels), 24000000u);
    EXPECT_TRUE (sheet.document.getImageProblem (juce::Uuid (sheet.ids[0])).isEmpty());
    for (int i = 1; i < 3; ++i)
    {
        const auto problem = sheet.document.getImageProblem (juce::Uuid (sheet.ids[i]));
        EXPECT_TRUE (problem.startsWith ("picture of 6000 by 4000 pixels needs 24,000,000 decoded pixels, more than the "))
            << problem;
        EXPECT_TRUE (problem.endsWith ("decoded pixels that a file of 0 bytes may have")) << problem;
        EXPECT_TRUE (areas[(size_t) i]->pictureSize().isEmpty());
    }
    for (auto* area : areas)
        EXPECT_FLOAT_EQ (area->getBounds().height(), 40.0f) << "every picture keeps its place";
    EXPECT_FLOAT_EQ (areas[2]->getBounds().minY, areas[1]->getBounds().maxY);

    // Drawn again, nothing more is decoded or charged.
    sheet.drawFirstPage();
    EXPECT_EQ (sheet.context->getSpent (Cost::decodedPixels), 24000000u);
}

TEST (PictureAllowanceAreas, OnePictureInManyAreasIsDecodedOnce)
{
    BilevelSheet sheet (1, 0);
    sheet.addImages (sheet.ids[0], 60);
    sheet.layout();
    sheet.drawFirstPage();

    const auto areas = all<Veltrana2ImageArea> (sheet.engine.getRoot());
    ASSERT_EQ (areas.size(), 60u);
    EXPECT_EQ (sheet.context->getSpent (Cost::decodedPixels), 24000000u);
    EXPECT_FALSE (sheet.context->wasRefused());
    // Drawn 60 x 40 on the page: 6000 x 4000 reduced 64 times, one copy for all.
    EXPECT_EQ (sheet.document.getPictures().getHeldBytes(), 94u * 63u * 3u);
}
} // namespace pictureallowanceareastest
