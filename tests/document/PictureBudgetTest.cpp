// Picture bombs and the memory of a document's pictures: a picture whose data cannot hold the
// pixels it claims, or whose chunks reach past its bytes, is refused from its chunks before
// any pixel memory is taken; a picture that cannot get its memory is refused, not written
// through null rows; and a document decodes its pictures only when they are drawn, at the
// size they are drawn, within a budget of decoded bytes.

#include "document/Document.h"
#include "document/ImageCheck.h"
#include "support/HostilePictures.h"
#include "support/PictureDocument.h"

#include "document/storage/DocumentStorage.h"
#include "support/OwnFilePictures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

namespace picturebudgettest
{
using hostilepictures::Bytes;

juce::Result loadFile (Document& document, const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    if (DocumentStorage::readMagic (in) != juce::Identifier ("Q3s1"))
        return juce::Result::fail ("magic");
    return document.loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength()));
}

size_t savedSize (Document& document)
{
    juce::MemoryOutputStream out;
    return document.saveToStream (out).wasOk() ? out.getDataSize() : 0;
}

TEST (PictureBombs, AreRefusedFromTheirChunksBeforeAnyPixelMemory)
{
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* reason; // a part of the refusal
    } cases[] = {
        { "64-byte 6000 × 4000 picture", hostilepictures::cutShortPng (6000, 4000), "cannot hold 6000 by 4000 pixels" },
        { "64-byte 4000 × 6000 picture", hostilepictures::cutShortPng (4000, 6000), "cannot hold 4000 by 6000 pixels" },
        { "64-byte 5000 × 4800 picture", hostilepictures::cutShortPng (5000, 4800), "cannot hold 5000 by 4800 pixels" },
        { "64-byte 16000 × 1500 picture", hostilepictures::cutShortPng (16000, 1500), "cannot hold 16000 by 1500 pixels" },
        { "image data cut in its chunk", hostilepictures::truncatedPng (6000, 4000), "cut short" },
        { "pCAL claiming 1.8 GB", hostilepictures::chunkClaimPng ("pCAL", 1800000000u), "cut short" },
        { "sCAL claiming 1.8 GB", hostilepictures::chunkClaimPng ("sCAL", 1800000000u), "cut short" },
        { "sPLT claiming 1.8 GB", hostilepictures::chunkClaimPng ("sPLT", 1800000000u), "cut short" },
        { "chunk claiming 4 GB", hostilepictures::chunkClaimPng ("sPLT", 0xFFFFFFF0u), "claims" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_LE (c.bytes.size(), 64u);
        const auto header = readPictureHeader (c.bytes.data(), c.bytes.size());
        EXPECT_TRUE (header.problem.startsWith ("damaged PNG picture")) << header.problem;
        EXPECT_TRUE (header.problem.contains (c.reason)) << header.problem;
        const auto decoded = ownfile::decode (c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (decoded.image.isValid());
        EXPECT_EQ (decoded.problem, header.problem);
    }

    // Intact pictures at the limit pass the check: the all-zero 6000 × 4000 picture
    // compresses about as far as deflate can.
    const auto zero = hostilepictures::heldZeroPng (6000, 4000);
    const auto header = readPictureHeader (zero.data(), zero.size());
    EXPECT_TRUE (header.problem.isEmpty()) << header.problem;
    EXPECT_EQ (header.width, 6000);
    EXPECT_EQ (header.height, 4000);
}

// Intact suggested palettes and calibrations are skipped unread, however many there are.
TEST (PictureBombs, AncillaryChunksAreSkippedUnread)
{
    for (const char* type : { "sPLT", "pCAL", "sCAL", "iCCP", "zTXt" })
    {
        const auto png = hostilepictures::manyChunksPng (type, 200, 4096);
        const auto decoded = ownfile::decode (png.data(), png.size());
        EXPECT_TRUE (decoded.image.isValid()) << type << ": " << decoded.problem;
        EXPECT_EQ (decoded.image.getWidth(), 1) << type;
    }
}

// A zlib stream that ends before the picture's rows do is refused, not padded.
TEST (PictureBombs, ImageDataEndingEarlyIsRefused)
{
    juce::Image noise (juce::Image::RGB, 64, 64, false);
    juce::Random random (7);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    // The rows of the top half only, compressed as a whole stream.
    Bytes raw;
    for (int y = 0; y < 32; ++y)
    {
        raw.push_back (0);
        for (int x = 0; x < 64; ++x)
        {
            const auto c = noise.getPixelAt (x, y);
            raw.insert (raw.end(), { c.getRed(), c.getGreen(), c.getBlue() });
        }
    }
    uLongf packedSize = compressBound ((uLong) raw.size());
    Bytes packed (packedSize);
    ASSERT_EQ (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 9), Z_OK);
    packed.resize (packedSize);
    Bytes png = hostilepictures::signature();
    hostilepictures::appendChunk (png, "IHDR", hostilepictures::headerData (64, 64, 2));
    hostilepictures::appendChunk (png, "IDAT", packed);
    hostilepictures::appendChunk (png, "IEND", {});

    const auto decoded = ownfile::decode (png.data(), png.size());
    EXPECT_FALSE (decoded.image.isValid());
    EXPECT_TRUE (decoded.problem.startsWith ("damaged PNG picture")) << decoded.problem;
}

// The address space the process uses now, in bytes.
size_t addressSpaceInUse()
{
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * (size_t) sysconf (_SC_PAGESIZE);
}

// In a process limited to 48 MB more than it uses: 0 when the full picture is refused for
// its memory and the picture drawn 8 times smaller decodes.
int decodeWithLittleMemory (const Bytes& zero)
{
    const rlimit limit { addressSpaceInUse() + 48u * 1024 * 1024, RLIM_INFINITY };
    setrlimit (RLIMIT_AS, &limit);
    const auto full = ownfile::decode (zero.data(), zero.size());
    const auto small = ownfile::decode (zero.data(), zero.size(), 3);
    const bool refused = ! full.image.isValid() && full.problem.startsWith ("not enough memory for a picture of 6000 by 4000");
    const bool drawnSmall = small.image.getWidth() == 750 && small.image.getHeight() == 500;
    return refused && drawnSmall ? 0 : 3;
}

// With less memory than the picture needs, its decoding is refused with the reason instead
// of writing through rows that were never obtained; drawn small, the same picture decodes
// row by row within that memory.
TEST (PictureMemoryDeathTest, APictureThatCannotGetItsMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator ends the process when the address-space limit refuses it
    // memory, instead of answering the request with nothing: the normal build runs this.
    GTEST_SKIP() << "an address-space limit ends a process under AddressSanitizer";
#endif
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto zero = hostilepictures::heldZeroPng (6000, 4000); // 72 MB of pixels
    EXPECT_EXIT (std::exit (decodeWithLittleMemory (zero)), testing::ExitedWithCode (0), "");
}

TEST (PictureMemory, ReducedPicturesAreTheMeansOfTheirBlocks)
{
    juce::Image picture (juce::Image::ARGB, 5, 3, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 40), (juce::uint8) (y * 100), 0, (juce::uint8) 255));
    juce::MemoryOutputStream out;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));

    const auto half = ownfile::decode (out.getData(), out.getDataSize(), 1);
    ASSERT_TRUE (half.image.isValid()) << half.problem;
    EXPECT_EQ (half.image.getWidth(), 3);
    EXPECT_EQ (half.image.getHeight(), 2);
    // (0..1, 0..1): red (0 + 40) / 2, green (0 + 100) / 2; the right column stands alone.
    EXPECT_EQ (half.image.getPixelAt (0, 0).getRed(), 20);
    EXPECT_EQ (half.image.getPixelAt (0, 0).getGreen(), 50);
    EXPECT_EQ (half.image.getPixelAt (2, 0).getRed(), 160);
    EXPECT_EQ (half.image.getPixelAt (2, 1).getGreen(), 200);
}

// A document of many large pictures decodes none of them to open; drawn, each is decoded at
// its drawn size, and the decoded bytes held never pass the budget.
TEST (PictureMemory, ADocumentHoldsItsDecodedPicturesWithinItsBudget)
{
    const auto zero = hostilepictures::zeroPng (2000, 1500);
    std::vector<picturedocument::Picture> pictures;
    for (std::uint32_t i = 0; i < 8; ++i) // eight pictures, not one: copies of other bytes
        pictures.push_back ({ hostilepictures::numberedPng (zero, i + 1), 2000, 1500 });
    const auto file = picturedocument::documentWithPictures (pictures);
    ASSERT_GT (file.getSize(), 8 * zero.size());

    Document document;
    ASSERT_TRUE (loadFile (document, file).wasOk());
    auto& held = document.getPictures();
    EXPECT_EQ (held.getHeldBytes(), 0u);

    std::vector<juce::Uuid> ids;
    for (const auto& resource : document.getResourceManagerTree())
        ids.push_back (Resource::getId (resource));
    ASSERT_EQ (ids.size(), 8u);

    const size_t drawnBytes = 500 * 375 * 3; // 2000 × 1500 drawn 350 pixels wide: reduced 4 times
    held.setBudget (5 * drawnBytes);
    for (const auto& id : ids)
    {
        EXPECT_EQ (document.getPictureSize (id), juce::Rectangle<int> (2000, 1500));
        const auto image = document.getPicture (id, 350, 263);
        EXPECT_EQ (image.getWidth(), 500);
        EXPECT_EQ (image.getHeight(), 375);
        EXPECT_LE (held.getHeldBytes(), 5 * drawnBytes);
    }
    EXPECT_EQ (held.getHeldBytes(), 5 * drawnBytes);

    // Drawn again at the same size, the last ones come from the cache: nothing more held.
    document.getPicture (ids.back(), 350, 263);
    EXPECT_EQ (held.getHeldBytes(), 5 * drawnBytes);
    // A smaller budget lets go of the least recently drawn.
    held.setBudget (2 * drawnBytes);
    EXPECT_EQ (held.getHeldBytes(), 2 * drawnBytes);
}

TEST (PictureMemory, ABombInADocumentIsUnshowableAndKeepsItsBytes)
{
    const std::vector<picturedocument::Picture> pictures {
        { hostilepictures::cutShortPng (6000, 4000), 6000, 4000 },
        { hostilepictures::chunkClaimPng ("sPLT", 1800000000u), 1, 1 },
    };
    const auto file = picturedocument::documentWithPictures (pictures);

    Document document;
    ASSERT_TRUE (loadFile (document, file).wasOk());
    for (const auto& resource : document.getResourceManagerTree())
    {
        const auto id = Resource::getId (resource);
        EXPECT_TRUE (document.getImageProblem (id).startsWith ("damaged PNG picture")) << document.getImageProblem (id);
        EXPECT_TRUE (document.getPictureSize (id).isEmpty());
        EXPECT_FALSE (document.getPicture (id, 100, 100).isValid());
        EXPECT_GT (Resource::getMemorySize (resource), 0);
    }
    EXPECT_EQ (document.getPictures().getHeldBytes(), 0u);
    // Saved again, the bytes of the pictures are all there.
    EXPECT_EQ (savedSize (document), file.getSize());
}
} // namespace picturebudgettest

