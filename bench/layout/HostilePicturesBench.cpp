// Documents under 1 MB whose pictures decode to far more pixels than their bytes, opened as
// render-document and view-document open them: loaded, laid out, and drawn: the whole desk
// at one pixel per layout unit as render-document draws it (a desk of more than 25,000,000
// pixels refused, as the tool refuses it), or the first screen of view-document (900 x 700).
// Each must be opened or refused within 1 s and 200 MB (support/HostileFileBench.h).

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "document/storage/DocumentStorage.h"
#include "layout/AreaFactories.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "support/HostileFileBench.h"
#include "support/HostileLayoutDocuments.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"
#include "support/PictureDocument.h"
#include "support/QuietLayoutView.h"

#include <cmath>

namespace
{
using hostilefiles::Bytes;

enum class Drawing
{
    wholeDesk,
    firstScreen
};

// Loads the file, lays it out to the end and draws it as the tool does.
void openLayOutAndDraw (const Bytes& bytes, Drawing drawing)
{
    TextResourceSet fonts;
    fonts.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));

    Document document;
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    DocumentStorage::readMagic (in);
    if (! document.loadFromStream (in, Document::makeOpenContext ("document.vlt", juce::int64 (bytes.size()))).wasOk())
        return;
    // What the file may cost follows its size, as opening a file sets it.
    if (document.getOpenContext().getFileBytes() == 0)
        document.setOpenContext (std::make_shared<prim::OpenContext> ("hostile.vlt", bytes.size()));

    QuietLayoutView view (document);
    LayoutEngine engine (&view);
    engine.setTextResources (&fonts);
    {
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
    }
    layOutOnThisThread (engine);

    AreaBox box = AreaBox::fromBounds (0.0f, 0.0f, 900.0f, 700.0f);
    if (drawing == Drawing::wholeDesk)
    {
        {
            ScopedLayoutLock lock (&engine);
            box = engine.getRoot()->getBounds();
        }
        const double width = std::max (1.0, std::round ((double) box.width()));
        const double height = std::max (1.0, std::round ((double) box.height()));
        if (! (width * height <= 25000000.0))
            return; // refused, as render-document refuses it
        box = AreaBox::fromBounds (0.0f, 0.0f, (float) width, (float) height);
    }
    juce::Image canvas (juce::Image::ARGB, (int) box.width(), (int) box.height(), true);
    juce::Graphics g (canvas);
    g.fillAll (juce::Colours::white);
    ScopedLayoutLock lock (&engine);
    engine.paint (g, box);
    benchmark::DoNotOptimize (document.getPictures().getHeldBytes());
}

Bytes bytesOf (const juce::MemoryBlock& block)
{
    auto* p = static_cast<const std::uint8_t*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// Fourteen all-black RGB pictures of 6000 x 4000 (70 KB each), drawn 200 units tall: the
// slowest pixels to decode, in a file just under 1 MB.
Bytes fourteenRgbPictures()
{
    const auto zero = hostilepictures::zeroPng (6000, 4000);
    return bytesOf (picturedocument::documentWithPictures (std::vector<picturedocument::Picture> (14, { zero, 6000, 4000 })));
}

bool registerPictureCases()
{
    std::vector<hostilebench::Case> cases;
    const struct
    {
        const char* name;
        Bytes (*make)();
    } documents[] = {
        { "307_bilevel_6000x4000_pictures_drawn_4_units",
          [] { return bytesOf (picturedocument::documentWithDrawnPictures (hostilefiles::smallDrawnBilevelPictures())); } },
        { "one_picture_in_9000_elements",
          [] { return bytesOf (picturedocument::documentWithDrawnPictures (hostilefiles::onePictureInManyElements())); } },
        { "14_rgb_6000x4000_pictures", fourteenRgbPictures },
        { "one_picture_in_9000_elements_at_nine_scales", [] { return hostilelayout::onePictureAtNineScales (9000); } },
    };
    for (const auto& d : documents)
    {
        cases.push_back ({ std::string ("pictures_") + d.name + "_render", d.make,
                           [] (const Bytes& b) { openLayOutAndDraw (b, Drawing::wholeDesk); } });
        cases.push_back ({ std::string ("pictures_") + d.name + "_first_screen", d.make,
                           [] (const Bytes& b) { openLayOutAndDraw (b, Drawing::firstScreen); } });
    }
    return hostilebench::registerCases (std::move (cases));
}

const bool picturesRegistered = registerPictureCases();
} // namespace
