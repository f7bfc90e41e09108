// Every picture of a document the program saved shows again, at every zoom, every time it is
// opened: documents made through the insert path (pictures stored as the program stores
// them), saved, opened as a file is opened, laid out and drawn at three zooms, each picture
// then held decoded sharp at the size it was drawn.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/storage/DocumentStorage.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/LayoutEngine.h"
#include "layout/PageAreas.h"
#include "playback/DroppedFiles.h"
#include "support/QuietLayoutView.h"
#include "support/ShippedTextFonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace savedpicturestest
{
// A PNG file of width × height whose pixel (x, y) is colour (x, y).
juce::File writePng (const juce::File& folder, const juce::String& name, int width, int height,
                     const std::function<juce::Colour (int, int)>& colour)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, colour (x, y));
    }
    const auto file = folder.getChildFile (name);
    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

// A scanned page of printed music: white paper, five-line staves every 200 pixels, and
// note heads along them.
juce::Colour scannedPage (int x, int y)
{
    const int inSystem = y % 200;
    const bool staffLine = inSystem >= 40 && inSystem < 120 && inSystem % 20 < 3;
    const bool noteHead = inSystem >= 40 && inSystem < 120 && (x / 37 + y / 200) % 7 == 0 && (x % 37) < 14
                       && std::abs (inSystem - 40 - ((x / 37) * 10) % 80) < 8;
    return staffLine || noteHead ? juce::Colours::black : juce::Colour (0xfffdfdf8);
}

// The document of the pictures inserted as the window's insert command inserts them: each
// file made a resource by the program's own factory and shown by an image element fitted to
// the page and centred.
void insertPictures (Document& document, const juce::Array<juce::File>& files)
{
    auto* buffer = document.getDocumentBuffer();
    for (const auto& file : files)
    {
        juce::String problem;
        const auto resource = createElementFromDroppedFile (document.getResourceManagerTree(), file, document, &problem);
        ASSERT_TRUE (resource.hasType (DocumentKeys::imageResourceType)) << problem;
        auto image = ImageElement::make();
        ImageElement::setResourceHash (image, Resource::getId (resource), nullptr);
        const auto page = document.getDocumentTree().getOrCreateChildWithName (DocumentKeys::pageType, nullptr);
        ImageElement::setScaleFactor (image,
                                      PageSetup::getFitScale (page, (float) ImageResourceElement::getImageWidth (resource),
                                                              (float) ImageResourceElement::getImageHeight (resource), 1.0f),
                                      nullptr);
        ImageElement::setJustification (image, 2, nullptr);
        buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (image, true), nullptr);
    }
}

// Opens the file as the program opens one, lays it out, draws the whole desk at each zoom
// and checks that every picture shows, decoded sharp at the size it was drawn.
void openAndDrawAtThreeZooms (const juce::File& file, int pictures)
{
    Document document;
    juce::FileInputStream in (file);
    ASSERT_TRUE (in.openedOk());
    DocumentStorage::readMagic (in);
    ASSERT_TRUE (document.loadFromStream (in, Document::makeOpenContext (file.getFileName(), file.getSize())).wasOk());

    QuietLayoutView view (document);
    LayoutEngine engine (&view);
    engine.setTextResources (&shippedTextFonts());
    {
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
    }
    layOutOnThisThread (engine);

    std::vector<Veltrana2ImageArea*> areas;
    std::function<void (AreaBase&)> collect = [&] (AreaBase& area)
    {
        if (auto* image = dynamic_cast<Veltrana2ImageArea*> (&area))
            areas.push_back (image);
        if (auto* container = area.asContainer())
            for (auto& child : container->getChildren())
                collect (child);
    };
    ScopedLayoutLock lock (&engine);
    collect (*engine.getRoot());
    ASSERT_EQ ((int) areas.size(), pictures);

    for (const float zoom : { 0.25f, 1.0f, 2.0f })
    {
        SCOPED_TRACE ("zoom " + std::to_string (zoom));
        for (auto* area : areas)
        {
            const auto id = juce::Uuid (area->getResourceHash());
            ASSERT_TRUE (document.getImageProblem (id).isEmpty()) << document.getImageProblem (id);
            const auto size = area->pictureSize();
            ASSERT_FALSE (size.isEmpty());
            // The area drawn at the zoom, as the view draws its pages.
            const auto box = area->getBounds();
            const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::onlyReduceInSize)
                                    .appliedTo (size.toFloat(), area->pictureBox (size.getWidth()));
            juce::Image canvas (juce::Image::RGB, (int) std::ceil (box.width() * zoom) + 2, (int) std::ceil (box.height() * zoom) + 2, true);
            {
                juce::Graphics g (canvas);
                g.addTransform (juce::AffineTransform::translation (-box.minX, -box.minY).scaled (zoom));
                area->paint (g);
            }
            // Decoded sharp at the drawn size: covering it, and less than twice it.
            const int wide = (int) std::ceil (placed.getWidth() * zoom), high = (int) std::ceil (placed.getHeight() * zoom);
            const auto held = document.getPicture (id, wide, high);
            ASSERT_TRUE (held.isValid());
            EXPECT_GE (held.getWidth(), std::min (wide, size.getWidth()));
            EXPECT_LT (held.getWidth(), 2 * wide);
            EXPECT_GE (held.getHeight(), std::min (high, size.getHeight()));
            // And drawn: the picture's own pixels at the centre of its place, not the
            // refusal's box or the place of a picture still decoding.
            const auto centre = placed.getCentre();
            const auto drawn = canvas.getPixelAt ((int) ((centre.x - box.minX) * zoom), (int) ((centre.y - box.minY) * zoom));
            EXPECT_NE (drawn, juce::Colour (0xffeeeeee));
            EXPECT_NE (drawn, juce::Colour (0xfff4f4f4));
        }
    }
    EXPECT_FALSE (document.getOpenContext().wasRefused()) << document.getOpenContext().getProblem();
}

class SavedPictures : public testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

// 64 black pictures of 1,000 x 1,000 and 14 scanned pages of 1,700 x 2,200, inserted, saved
// and opened again twice: every picture shows at every zoom.
TEST_F (SavedPictures, EveryInsertedPictureShowsAtEveryZoomWhenOpenedAgain)
{
    const struct
    {
        const char* name;
        int pictures, width, height;
        std::function<juce::Colour (int, int)> colour;
    } cases[] = {
        { "64 black pictures", 64, 1000, 1000, [] (int, int) { return juce::Colours::black; } },
        { "14 scanned pages", 14, 1700, 2200, scannedPage },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<juce::File> files;
        const auto one = writePng (folder, juce::String (c.name) + ".png", c.width, c.height, c.colour);
        for (int i = 0; i < c.pictures; ++i)
        {
            // Each picture a file of its own, as a person inserts them one by one.
            const auto copy = folder.getChildFile (juce::String (i) + one.getFileName());
            ASSERT_TRUE (one.copyFileTo (copy));
            files.add (copy);
        }
        Document made;
        insertPictures (made, files);
        const auto saved = folder.getChildFile (juce::String (c.name) + ".vlt");
        const auto result = made.saveToFile (saved);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        for (int opening = 0; opening < 2; ++opening)
            openAndDrawAtThreeZooms (saved, c.pictures);
    }
}
} // namespace savedpicturestest
