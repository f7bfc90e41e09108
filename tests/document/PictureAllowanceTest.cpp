// What a document's pictures may cost to decode: every pixel of a picture is charged to the
// open context of the document's file the first time it is decoded at a size, refused
// pictures included; past the allowance a picture never shown is unshowable with the words of
// the refusal, and one shown before is drawn from the size it was paid at. Pictures drawn
// small decode row by row into the smaller picture, grey ones as grey.

#include "document/Document.h"
#include "document/ImageCheck.h"
#include "support/HostilePictures.h"
#include "support/HostileSmallFiles.h"
#include "support/OwnFilePictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// Past the allowance of the document's file a picture never shown becomes unshowable, its
// reason the refusal's words; the pictures shown before stay shown, also at another size
// (drawn from the size they were paid at) and once their decoded copies were let go
// (decoded again free of charge).
TEST (PictureAllowance, APicturePastTheAllowanceIsUnshowableAndNamesWhatExceededWhat)
{
    const auto allowance = prim::OpenContext::allowanceFor (Cost::decodedPixels, 0);
    ASSERT_GT (allowance, 24000000u);
    ASSERT_LT (allowance, 48000000u) << "two pictures of 6000 x 4000 are past the floor";
    PictureFile file (0);
    const auto picture = hostilefiles::bilevelPng (6000, 4000);
    const auto first = file.add (picture), second = file.add (picture);

    const auto shown = file.document.getPicture (first, 60, 40);
    EXPECT_EQ (shown.getWidth(), 94) << "6000 x 4000 reduced 64 times still covers 60 x 40";
    EXPECT_EQ (shown.getHeight(), 63);
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 24000000u);

    EXPECT_FALSE (file.document.getPicture (second, 60, 40).isValid());
    EXPECT_EQ (file.document.getImageProblem (second),
               "picture of 6000 by 4000 pixels needs 24,000,000 decoded pixels, more than the 9,554,432 left of the "
               "33,554,432 decoded pixels that a file of 0 bytes may have");
    EXPECT_TRUE (file.document.getPictureSize (second).isEmpty()) << "drawn as the placeholder: nothing";
    EXPECT_EQ (file.context->getProblem(), file.document.getImageProblem (second).toStdString());
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 24000000u);

    // The picture shown before: at twice the size it comes from the copy it was paid at; let
    // go and drawn again, it is decoded again and charged nothing more.
    EXPECT_EQ (file.document.getPicture (first, 120, 80).getWidth(), 94);
    file.document.getPictures().releaseDecoded();
    EXPECT_EQ (file.document.getPicture (first, 60, 40).getWidth(), 94);
    EXPECT_EQ (file.document.getPicture (first, 120, 80).getWidth(), 94);
    EXPECT_TRUE (file.document.getImageProblem (first).isEmpty());
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 24000000u);
}

// Zooming in on a picture shown before never takes the allowance that the pictures not yet
// shown need for their first decoding: while it cannot spare both, the picture is drawn from the
// size it was paid at, and the picture further on is shown when it is reached.
TEST (PictureAllowance, ZoomingNeverTakesTheAllowanceOfPicturesNotYetShown)
{
    PictureFile file (0);
    const auto picture = hostilefiles::bilevelPng (4000, 3000);
    const auto first = file.add (picture), second = file.add (picture);
    ASSERT_LT (prim::OpenContext::allowanceFor (Cost::decodedPixels, 0), 36000000u) << "three decodings are past the floor";

    EXPECT_EQ (file.document.getPicture (first, 60, 40).getWidth(), 63);
    EXPECT_EQ (file.document.getPicture (first, 120, 80).getWidth(), 63) << "drawn from the size it was paid at";
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 12000000u);

    EXPECT_EQ (file.document.getPicture (second, 60, 40).getWidth(), 63) << file.document.getImageProblem (second);
    EXPECT_TRUE (file.document.getImageProblem (second).isEmpty());
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 24000000u);
    EXPECT_FALSE (file.context->wasRefused());
}

// The allowance grows with the document's file: a file large enough pays for both pictures,
// and one picture drawn in many places at one size is decoded once and shared.
TEST (PictureAllowance, ALargerFilePaysForMoreAndOnePictureIsDecodedOnceForAllItsPlaces)
{
    PictureFile file (2 * 1024 * 1024);
    const auto picture = hostilefiles::bilevelPng (6000, 4000);
    const auto first = file.add (picture), second = file.add (picture);
    for (const auto& id : { first, second })
        EXPECT_TRUE (file.document.getPicture (id, 60, 40).isValid()) << file.document.getImageProblem (id);
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 48000000u);

    const auto once = file.document.getPicture (first, 60, 40);
    for (int place = 0; place < 500; ++place)
    {
        const auto again = file.document.getPicture (first, 60 - place % 3, 40);
        ASSERT_EQ (again.getPixelData(), once.getPixelData());
    }
    EXPECT_EQ (file.context->getSpent (Cost::decodedPixels), 48000000u);
    EXPECT_FALSE (file.context->wasRefused());
}
} // namespace pictureallowancetest
