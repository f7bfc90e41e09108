// Work that pictures make their decoders do beyond their pixels, counted where the decoder does
// it: compressed data a PNG decoder inflates after the picture's last row, the buffer of every
// coefficient a JPEG of several scans is decoded into, the screen of a GIF around a small frame.
// Each hostile picture is refused (or shown) alone and in a document, opened then drawn; what
// they cost in time and memory is measured by BM_HostileSmallFiles in bench_document.

#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"
#include "document/storage/DocumentStorage.h"
#include "support/HostilePictures.h"
#include "support/OwnFilePictures.h"
#include "support/PictureDocument.h"

#include <gtest/gtest.h>

namespace hostilepicturework
{
using hostilepictures::Bytes;
using Cost = prim::OpenContext::Cost;

std::uint64_t mayTake (const Bytes& picture) { return pictureWorkFloor + pictureWorkPerByte * picture.size(); }

// The refusal of a picture whose decoding went past what its bytes may take.
juce::String beyondItsBytes (const Bytes& picture, int width, int height)
{
    return "picture of " + juce::String (width) + " by " + juce::String (height) + " pixels takes more than the "
         + prim::withSeparators (mayTake (picture)) + " pixels of decoding that its " + prim::withSeparators (picture.size())
         + " bytes may take";
}

// The document of the picture, opened as the program opens a file, with the picture's id.
struct OpenedPicture
{
    explicit OpenedPicture (const Bytes& picture, int width, int height)
    {
        const auto file = picturedocument::documentWithPictures ({ { picture, width, height } });
        juce::MemoryInputStream in (file, false);
        opened = DocumentStorage::readMagic (in) == DocumentStorage::q3s1Magic
              && document.loadFromStream (in, Document::makeOpenContext ("pictures.vlt", in.getTotalLength())).wasOk();
        if (opened)
            id = Resource::getId (document.getResourceManagerTree().getChild (0));
    }

    Document document;
    bool opened = false;
    juce::Uuid id;
};

// A PNG decoder reads the compressed data that follows the last row, to the end of its
// stream: an intact stream ends within a few bytes there (also when those bytes come in image
// data chunks of their own), while one that goes on is counted byte by byte as what it may
// inflate to, and stopped where the picture may take no more. Interlaced or not, drawn at full
// size or reduced.
TEST (HostilePictureWork, CompressedDataAfterAPngsLastRowIsCountedAsItIsRead)
{
    constexpr std::uint64_t extra = 64u << 20; // 64 MB of zeros after the rows, in about 64 KB
    const struct
    {
        const char* name;
        Bytes png;
        int width, height;
        int reduction;
        bool shown;
    } cases[] = {
        { "intact", hostilepictures::zeroPng (300, 200), 300, 200, 0, true },
        { "intact, its stream's last 16 bytes each in a chunk of its own",
          hostilepictures::splitTailPng (hostilepictures::zeroPng (300, 200), 16), 300, 200, 0, true },
        { "intact and interlaced, its last 16 bytes each in a chunk of its own",
          hostilepictures::splitTailPng (hostilepictures::trailingDataPng (300, 200, 0, true), 16), 300, 200, 0, true },
        { "1 by 1, 64 MB after its row", hostilepictures::trailingDataPng (1, 1, extra), 1, 1, 0, false },
        { "300 by 200, 64 MB after its rows, reduced", hostilepictures::trailingDataPng (300, 200, extra), 300, 200, 2, false },
        { "300 by 200 interlaced, 64 MB after its rows", hostilepictures::trailingDataPng (300, 200, extra, true), 300, 200, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_LT (c.png.size(), size_t (100000));
        const auto header = readPictureHeader (c.png.data(), c.png.size());
        ASSERT_TRUE (header.problem.isEmpty()) << header.problem;

        prim::OpenContext context ("picture", c.png.size());
        const auto picture = decodePicture (c.png.data(), c.png.size(), context, c.reduction);
        EXPECT_EQ (picture.image.isValid(), c.shown) << picture.problem;
        if (c.shown)
        {
            // A stream that ends costs a few bytes' inflating beyond the rows.
            EXPECT_EQ (picture.image.getWidth(), (c.width + (1 << c.reduction) - 1) >> c.reduction);
            EXPECT_LE (picture.charged, header.work + 64 * 1032);
            continue;
        }
        EXPECT_EQ (picture.problem, beyondItsBytes (c.png, c.width, c.height));
        EXPECT_LE (context.getSpent (Cost::decodedPixels), mayTake (c.png));

        // In a document: the picture is registered (its headers promise little), then
        // refused when drawn, and says why.
        OpenedPicture opened (c.png, c.width, c.height);
        ASSERT_TRUE (opened.opened) << opened.document.getLoadProblem();
        EXPECT_TRUE (opened.document.getImageProblem (opened.id).isEmpty());
        EXPECT_FALSE (opened.document.getPicture (opened.id, c.width >> c.reduction, c.height >> c.reduction).isValid());
        EXPECT_EQ (opened.document.getImageProblem (opened.id), beyondItsBytes (c.png, c.width, c.height));
    }
}
} // namespace hostilepicturework
