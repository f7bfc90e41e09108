// What a document's pictures may cost to decode: every pixel of a picture is charged to the
// open context of the document's file the first time it is decoded at a size, refused
// pictures included; past the allowance a picture never shown is unshowable with the words of
// the refusal, and one shown before is drawn from the size it was paid at. Pictures drawn
// small decode row by row into the smaller picture, grey ones as grey.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/ImageCheck.h"
#include "document/storage/DocumentStorage.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"
#include "support/OwnFilePictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pictureallowancetest
{
using hostilepictures::Bytes;
using Cost = prim::OpenContext::Cost;

// A greyscale PNG of depth bits a sample (1, 2, 4 or 8) whose samples are value (x, y).
Bytes greyPng (int width, int height, int depth, const std::function<int (int, int)>& value)
{
    const size_t rowBytes = ((size_t) width * (size_t) depth + 7) / 8;
    Bytes raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back (0);
        Bytes row (rowBytes, 0);
        for (int x = 0; x < width; ++x)
        {
            const int bit = x * depth;
            row[(size_t) bit / 8] |= (std::uint8_t) (value (x, y) << (8 - depth - bit % 8));
        }
        raw.insert (raw.end(), row.begin(), row.end());
    }
    uLongf packedSize = compressBound ((uLong) raw.size());
    Bytes packed (packedSize);
    compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 9);
    packed.resize (packedSize);

    Bytes header;
    hostilepictures::appendBigEndian32 (header, (std::uint32_t) width);
    hostilepictures::appendBigEndian32 (header, (std::uint32_t) height);
    header.insert (header.end(), { (std::uint8_t) depth, 0, 0, 0, 0 });
    Bytes out = hostilepictures::signature();
    hostilepictures::appendChunk (out, "IHDR", header);
    hostilepictures::appendChunk (out, "IDAT", packed);
    hostilepictures::appendChunk (out, "IEND", {});
    return out;
}

Bytes framedPng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

juce::Image colourful (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 23), (juce::uint8) (y * 31), (juce::uint8) (x * y * 7),
                                                  (juce::uint8) (format == juce::Image::ARGB ? 255 - x * 9 : 255)));
    return image;
}

// The smaller picture of decodePicture is, pixel by pixel, the rounded mean of the block of
// the full picture it stands for, whatever the colour type, and at full size every sample
// comes out as it was stored.
TEST (PictureReduction, EveryColourTypeReducesToTheMeansOfTheFullPicture)
{
    const struct
    {
        const char* name;
        Bytes png;
        int grey8; // 8-bit grey of (x, y) at full size, -1 for colour pictures
        std::function<int (int, int)> stored;
    } cases[] = {
        { "grey, 1 bit", greyPng (37, 21, 1, [] (int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; }), 255,
          [] (int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; } },
        { "grey, 4 bits", greyPng (19, 13, 4, [] (int x, int y) { return (x * 3 + y) % 16; }), 17,
          [] (int x, int y) { return (x * 3 + y) % 16; } },
        { "grey, 8 bits", greyPng (23, 11, 8, [] (int x, int y) { return (x * 11 + y * 5) % 256; }), 1,
          [] (int x, int y) { return (x * 11 + y * 5) % 256; } },
        { "RGB", framedPng (colourful (juce::Image::RGB, 21, 14)), -1, {} },
        { "RGBA", framedPng (colourful (juce::Image::ARGB, 17, 9)), -1, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto full = ownfile::decode (c.png.data(), c.png.size());
        ASSERT_TRUE (full.image.isValid()) << full.problem;
        if (c.grey8 > 0)
        {
            EXPECT_EQ (full.image.getFormat(), juce::Image::RGB);
            for (int y = 0; y < full.image.getHeight(); ++y)
                for (int x = 0; x < full.image.getWidth(); ++x)
                {
                    const auto pixel = full.image.getPixelAt (x, y);
                    const int want = c.stored (x, y) * c.grey8;
                    ASSERT_EQ (pixel.getRed(), want) << x << ", " << y;
                    ASSERT_EQ (pixel.getGreen(), want) << x << ", " << y;
                    ASSERT_EQ (pixel.getBlue(), want) << x << ", " << y;
                }
        }
        const juce::Image::BitmapData source (full.image, juce::Image::BitmapData::readOnly);
        for (int reduction = 1; reduction <= 3; ++reduction)
        {
            SCOPED_TRACE (reduction);
            const auto small = ownfile::decode (c.png.data(), c.png.size(), reduction);
            ASSERT_TRUE (small.image.isValid()) << small.problem;
            EXPECT_EQ (small.image.getFormat(), full.image.getFormat());
            const int block = 1 << reduction;
            ASSERT_EQ (small.image.getWidth(), (full.image.getWidth() + block - 1) / block);
            ASSERT_EQ (small.image.getHeight(), (full.image.getHeight() + block - 1) / block);
            const juce::Image::BitmapData reduced (small.image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < reduced.height; ++y)
                for (int x = 0; x < reduced.width; ++x)
                    for (int channel = 0; channel < source.pixelStride; ++channel)
                    {
                        juce::uint32 sum = 0, count = 0;
                        for (int sy = y * block; sy < std::min (source.height, (y + 1) * block); ++sy)
                            for (int sx = x * block; sx < std::min (source.width, (x + 1) * block); ++sx, ++count)
                                sum += source.getPixelPointer (sx, sy)[channel];
                        ASSERT_EQ (reduced.getPixelPointer (x, y)[channel], (sum + count / 2) / count)
                            << x << ", " << y << ", channel " << channel;
                    }
        }
    }
}

// Every pixel of the picture is charged, at any reduction, and a picture found damaged only
// while it is decoded is charged all the same; what its headers refuse costs nothing.
TEST (PictureAllowance, DecodingChargesEveryPixelOfThePictureRefusedOrNot)
{
    const auto bilevel = hostilefiles::bilevelPng (600, 400);
    auto damaged = bilevel;
    damaged[damaged.size() - 20] ^= 0x55; // inside the image data: its check sum fails
    const struct
    {
        const char* name;
        Bytes png;
        int reduction;
        bool shown;
        std::uint64_t charged;
    } cases[] = {
        { "whole", bilevel, 0, true, 240000 },
        { "reduced 8 times", bilevel, 3, true, 240000 },
        { "damaged in its image data", damaged, 2, false, 240000 },
        { "refused by its chunks", hostilepictures::cutShortPng (6000, 4000), 2, false, 0 },
        { "larger than a picture may be", hostilepictures::zeroPng (16385, 1), 0, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prim::OpenContext context ("pictures.vlt", 1000);
        const auto picture = decodePicture (c.png.data(), c.png.size(), context, c.reduction);
        EXPECT_EQ (picture.image.isValid(), c.shown) << picture.problem;
        EXPECT_EQ (picture.charged, c.charged);
        EXPECT_EQ (context.getSpent (Cost::decodedPixels), c.charged);
        EXPECT_FALSE (context.wasRefused());
    }
}

struct PictureFile
{
    // The context of a file of that size, as opening it gives the document.
    explicit PictureFile (std::uint64_t fileBytes) : context (std::make_shared<prim::OpenContext> ("pictures.vlt", fileBytes))
    {
        document.setOpenContext (context);
    }

    juce::Uuid add (const Bytes& png)
    {
        const juce::Uuid id;
        document.cacheImage (id, juce::MemoryBlock (png.data(), png.size()));
        return id;
    }

    std::shared_ptr<prim::OpenContext> context;
    Document document;
};

// A black RGB picture encoded as the program stores the pictures it is given (JPEG at the
// encoder's best quality).
Bytes blackJpeg (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (1.0f);
    jpeg.writeImageToStream (image, out);
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// A picture may cost no more to decode than its own bytes hold (the floor, and 256 pixels a
// byte), counted from its headers with the passes its decoder makes: scans of a JPEG, the
// passes of an interlaced PNG. What a real picture or the program's own holds is well within
// it; what is built to cost more is refused before a pixel is decoded, with the count.
TEST (PictureAllowance, APictureCostsNoMoreThanItsOwnBytesHold)
{
    const struct
    {
        const char* name;
        Bytes bytes;
        int passes;
        std::uint64_t work;
        const char* refusal; // empty: shown
    } cases[] = {
        { "a blank 1,000 x 1,000 JPEG as the program stores it", blackJpeg (1000, 1000), 1, 1000000, "" },
        // Its pixels, its second scan, and the buffer of its 240,000 coefficients it is decoded into.
        { "a progressive JPEG as its encoder wrote it", hostilepictures::repeatedScanJpeg (600, 400, 0), 2, 240000 + 30001 + 240000, "" },
        { "a progressive JPEG whose scans repeat", hostilepictures::repeatedScanJpeg (6000, 4000, 65000), 0, 0,
          "scans would take" },
        { "a one-bit PNG of 6000 x 4000 in 3 KB", hostilefiles::bilevelPng (6000, 4000), 1, 0,
          "picture of 6000 by 4000 pixels would take 24,000,000 pixels of decoding, more than the " },
        { "an interlaced 16-bit PNG of 24 Mpx", hostilepictures::interlacedWidePng (6000, 4000), 7, 0,
          "picture of 6000 by 4000 pixels in 7 passes would take 96,000,000 pixels of decoding" },
        { "a GIF of one colour of 24 Mpx", hostilepictures::oneColourGif (6000, 4000), 1, 0,
          "picture of 6000 by 4000 pixels would take 24,000,000 pixels" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto header = readPictureHeader (c.bytes.data(), c.bytes.size());
        if (*c.refusal == 0)
        {
            EXPECT_TRUE (header.problem.isEmpty()) << header.problem;
            EXPECT_EQ (header.passes, c.passes);
            EXPECT_EQ (header.work, c.work);
            prim::OpenContext context ("pictures.vlt", 0);
            EXPECT_TRUE (decodePicture (c.bytes.data(), c.bytes.size(), context, 2).image.isValid());
            continue;
        }
        EXPECT_TRUE (header.problem.contains (c.refusal)) << header.problem;
        EXPECT_TRUE (header.problem.contains ("bytes may take")) << header.problem;
        // Refused before decoding, whatever the file's allowance.
        prim::OpenContext context ("pictures.vlt", 1u << 30);
        const auto picture = decodePicture (c.bytes.data(), c.bytes.size(), context, 3);
        EXPECT_FALSE (picture.image.isValid());
        EXPECT_EQ (picture.problem, header.problem);
        EXPECT_EQ (context.getSpent (Cost::decodedPixels), 0u);
    }
    const auto repeated = hostilepictures::repeatedScanJpeg (6000, 4000, 65000);
    EXPECT_GT (readPictureHeader (repeated.data(), repeated.size()).passes, 200) << "every repeated scan is counted";
}

// Every decoder counts what it does as it does it, checking at each row (or scan) whether to
// go on: an intact picture of each format costs exactly what its headers promised, at any
// size it comes out at, and its file is charged nothing beyond. A JPEG whose scans a walk of
// its markers does not see is stopped by its own decoder at the scan that takes it past what
// its bytes may take, and its file is charged what the decoder did beyond the promise.
TEST (PictureAllowance, EachDecoderCountsTheWorkItDoesAsItDoesIt)
{
    const struct
    {
        const char* name;
        Bytes bytes;
    } intact[] = {
        { "a blank JPEG as the program stores it", blackJpeg (1000, 1000) },
        { "a progressive JPEG as its encoder wrote it", hostilepictures::repeatedScanJpeg (600, 400, 0) },
        { "a PNG of one bit a pixel", hostilefiles::bilevelPng (700, 500) },
        { "an interlaced 16-bit PNG", hostilepictures::interlacedWidePng (301, 203) },
        { "a GIF of one colour", hostilepictures::oneColourGif (640, 480) },
    };
    for (const auto& c : intact)
        for (const int reduction : { 0, 2 })
        {
            SCOPED_TRACE (std::string (c.name) + " at reduction " + std::to_string (reduction));
            const auto header = readPictureHeader (c.bytes.data(), c.bytes.size());
            ASSERT_TRUE (header.problem.isEmpty()) << header.problem;
            prim::OpenContext context ("pictures.vlt", c.bytes.size());
            PictureWork work (context, header, c.bytes.size(), header.work);
            int checks = 0;
            work.onProgress = [&checks] { ++checks; };
            const auto picture = decodePicture (c.bytes.data(), c.bytes.size(), work, reduction);
            EXPECT_TRUE (picture.image.isValid()) << picture.problem;
            EXPECT_EQ (work.getDone(), header.work);
            EXPECT_EQ (work.getPaid(), header.work);
            EXPECT_EQ (context.getSpent (Cost::decodedPixels), 0u) << "nothing beyond what was paid";
            EXPECT_GE (checks, header.height >> reduction) << "checked as it goes";
        }

    const auto hidden = hostilepictures::repeatedScanJpeg (2048, 2048, 24000, true);
    ASSERT_FALSE (hidden.empty());
    const auto header = readPictureHeader (hidden.data(), hidden.size());
    ASSERT_TRUE (header.problem.isEmpty()) << header.problem;
    ASSERT_LE (header.passes, 3) << "the walk of the markers sees the scans before the first fill byte, of hundreds";
    prim::OpenContext context ("scans.vlt", 1u << 20);
    ASSERT_TRUE (context.charge (Cost::decodedPixels, header.work, "its promise"));
    PictureWork work (context, header, hidden.size(), header.work);
    const auto picture = decodePicture (hidden.data(), hidden.size(), work, 1);
    EXPECT_FALSE (picture.image.isValid());
    // Its buffer of coefficients, one a pixel of its one component, is counted before the
    // first scan; each scan after the first goes over every block once more: 2048 x 2048 / 8
    // + 1 each.
    const std::uint64_t coefficients = 2048u * 2048u;
    EXPECT_EQ (header.bufferedCoefficients, coefficients);
    const std::uint64_t perScan = 2048u * 2048u / 8u + 1u;
    const auto scans = (work.getMayTake() - coefficients) / perScan + 2;
    EXPECT_EQ (picture.problem, "picture of 2048 by 2048 pixels in " + juce::String (scans) + " scans takes more than the "
                                    + prim::withSeparators (work.getMayTake()) + " pixels of decoding that its "
                                    + prim::withSeparators (hidden.size()) + " bytes may take");
    EXPECT_EQ (work.getPaid(), coefficients + (scans - 2) * perScan) << "what was done, all paid for, and nothing of the scan refused";
    EXPECT_EQ (context.getSpent (Cost::decodedPixels), work.getPaid());
}

// Past the allowance of the document's file a picture is unshowable from the moment the file
// is opened, its reason the refusal's words, whatever was drawn before: the pictures before it
// show at every size, drawn or zoomed in any order, as often as asked, at no further cost.
TEST (PictureAllowance, APicturePastTheFilesAllowanceIsUnshowableFromTheStart)
{
    const auto allowance = prim::OpenContext::allowanceFor (Cost::decodedPixels, 0);
    ASSERT_EQ (allowance / 4000000u, 8u) << "eight pictures of 2000 x 2000 within the floor, not nine";
    PictureFile file (0);
    std::vector<juce::Uuid> ids;
    for (int i = 0; i < 9; ++i)
        ids.push_back (file.add (hostilefiles::bilevelPng (2000, 2000, std::uint32_t (i + 1))));
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 32000000u) << "charged when added";

    const auto last = ids.back();
    EXPECT_FALSE (file.document.getPicture (last, 60, 40).isValid());
    EXPECT_EQ (file.document.getImageProblem (last),
               "picture of 2000 by 2000 pixels needs 4,000,000 decoded pixels, more than the 1,554,432 left of the "
               "33,554,432 decoded pixels that a file of 0 bytes may have");
    EXPECT_TRUE (file.document.getPictureSize (last).isEmpty());

    // Drawn at three sizes in turn, each one is decoded sharp at that size, and again after
    // its copies were let go.
    for (int round = 0; round < 2; ++round)
    {
        for (const int width : { 60, 500, 1200 })
            for (size_t i = 0; i + 1 < ids.size(); ++i)
            {
                const auto image = file.document.getPicture (ids[i], width, width);
                ASSERT_TRUE (image.isValid()) << file.document.getImageProblem (ids[i]);
                EXPECT_GE (image.getWidth(), width);
                EXPECT_LT (image.getWidth(), 2 * width);
            }
        file.document.getPictures().releaseDecoded();
    }
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 32000000u);
    EXPECT_TRUE (file.document.getImageProblem (ids.front()).isEmpty());
}

// The allowance grows with the document's file, and one picture drawn in many places at one
// size is decoded once and shared.
TEST (PictureAllowance, ALargerFilePaysForMoreAndOnePictureIsDecodedOnceForAllItsPlaces)
{
    PictureFile file (64 * 1024);
    std::vector<juce::Uuid> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back (file.add (hostilefiles::bilevelPng (2000, 2000, std::uint32_t (i + 1))));
    for (const auto& id : ids)
        EXPECT_TRUE (file.document.getPicture (id, 60, 40).isValid()) << file.document.getImageProblem (id);
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 48000000u);

    const auto once = file.document.getPicture (ids[0], 60, 40);
    for (int place = 0; place < 500; ++place)
    {
        const auto again = file.document.getPicture (ids[0], 60 - place % 3, 40);
        ASSERT_EQ (again.getPixelData(), once.getPixelData());
    }
    EXPECT_FALSE (file.context->wasRefused());
}

// Resources of the same bytes are one picture, whatever their number: registered, charged and
// decoded once, each showing it; a picture of other bytes is one of its own. Saved, the
// document keeps every resource with its bytes, and opens again charged the same.
TEST (PictureAllowance, PicturesOfTheSameBytesAreOnePicture)
{
    PictureFile file (0);
    const auto logo = hostilefiles::bilevelPng (2000, 2000);
    std::vector<juce::Uuid> ids;
    for (int i = 0; i < 60; ++i)
    {
        auto resource = ResourceElement::makeImageResource();
        const auto id = Resource::getId (resource);
        juce::MemoryBlock bytes (logo.data(), logo.size());
        file.document.cacheImage (id, bytes);
        ImageResourceElement::setMemoryBlock (resource, bytes); // takes the bytes
        file.document.getResourceManagerTree().appendChild (resource, nullptr);
        auto element = ImageElement::make(); // a page of the worksheet showing it
        ImageElement::setResourceHash (element, id, nullptr);
        auto* buffer = file.document.getDocumentBuffer();
        buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (element, true), nullptr);
        ids.push_back (id);
    }
    const auto other = file.add (hostilefiles::bilevelPng (2000, 2000, 1));
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 8000000u) << "the logo once, the other picture once";
    EXPECT_FALSE (file.context->wasRefused()) << file.context->getProblem();
    EXPECT_NE (file.document.getPictureKey (other), file.document.getPictureKey (ids[0]));

    const auto first = file.document.getPicture (ids[0], 60, 60);
    ASSERT_TRUE (first.isValid()) << file.document.getImageProblem (ids[0]);
    const auto decodings = file.document.getPictures().getDecodingsDone();
    for (const auto& id : ids)
    {
        EXPECT_EQ (file.document.getPictureKey (id), ids[0].toString());
        EXPECT_EQ (file.document.getPictureSize (id), juce::Rectangle<int> (2000, 2000));
        EXPECT_EQ (file.document.getPicture (id, 60, 60).getPixelData(), first.getPixelData());
    }
    EXPECT_EQ (file.document.getPictures().getDecodingsDone(), decodings) << "decoded once for every resource";

    juce::MemoryOutputStream saved;
    ASSERT_TRUE (file.document.saveToStream (saved).wasOk());
    Document reopened;
    juce::MemoryInputStream in (saved.getData(), saved.getDataSize(), false);
    DocumentStorage::readMagic (in);
    const auto context = Document::makeOpenContext ("saved.vlt", in.getTotalLength());
    ASSERT_TRUE (reopened.loadFromStream (in, context).wasOk());
    EXPECT_EQ (reopened.getResourceManagerTree().getNumChildren(), 60) << "every resource keeps its bytes";
    EXPECT_EQ (context->getSpent (Cost::decodedPixels), 4000000u);
    for (const auto& id : ids)
        EXPECT_TRUE (reopened.getPicture (id, 60, 60).isValid()) << reopened.getImageProblem (id);
}

// Drawn in the background (as the window draws), asking for a picture returns at once: what is
// held meanwhile (nothing, or the picture at another size), the picture decoded on the
// cache's thread, the callback told, and then the picture at the size asked for.
TEST (PictureAllowance, InTheBackgroundAPictureIsDecodedOffTheCallersThread)
{
    PictureFile file (0);
    const auto id = file.add (hostilefiles::bilevelPng (2000, 2000));
    std::atomic<int> told { 0 };
    std::atomic<bool> offThread { false };
    const auto caller = std::this_thread::get_id();
    file.document.getPictures().setDecodeInBackground (true, [&] (const juce::String&) {
        offThread = std::this_thread::get_id() != caller;
        ++told;
    });

    EXPECT_FALSE (file.document.getPicture (id, 60, 40).isValid()) << "not decoded yet: the caller does not wait";
    file.document.getPictures().waitUntilDecoded();
    EXPECT_EQ (told.load(), 1);
    EXPECT_TRUE (offThread.load());
    EXPECT_EQ (file.document.getPicture (id, 60, 40).getWidth(), 63);

    // A new size: meanwhile the size held, then the new one.
    EXPECT_EQ (file.document.getPicture (id, 500, 500).getWidth(), 63);
    file.document.getPictures().waitUntilDecoded();
    EXPECT_EQ (file.document.getPicture (id, 500, 500).getWidth(), 500);
    EXPECT_EQ (told.load(), 2);
}
} // namespace pictureallowancetest
