// Pictures from outside: identified by their whole signature and decoded by the checked
// decoders only (PNG, JPEG, GIF), with sizes refused before any pixel memory is taken.

#include "document/Document.h"
#include "document/ImageCheck.h"
#include "support/GifBytes.h"
#include "support/OwnFilePictures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace picturedecodetest
{
using Bytes = std::vector<unsigned char>;

// The bytes are copied out because the stream owns its buffer and dies on return. The result is a
// whole PNG, so pngClaiming and pngWithChunk can rely on its header chunk coming straight after
// the 8-byte signature.
Bytes pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    const auto* p = static_cast<const unsigned char*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// Overwrites four bytes in place, highest first, without growing the vector, so at + 4 must not
// pass its size. For example 6000, which is 0x1770, is written as 00 00 17 70.
void putBigEndian (Bytes& bytes, size_t at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (size_t) i] = (unsigned char) (value >> (24 - 8 * i));
}

// The PNG with its header's size replaced (and the header's checksum made right again).
Bytes pngClaiming (Bytes png, juce::uint32 width, juce::uint32 height)
{
    // The header chunk starts at byte 8: its length at 8, type at 12, width at 16, height at 20,
    // five more bytes of settings, checksum at 29. Since png is taken by value, the caller's
    // picture stays as it was.
    putBigEndian (png, 16, width);
    putBigEndian (png, 20, height);
    // Written last, because the checksum covers the new sizes: 17 bytes from 12, the type's 4 and
    // the data's 13. With a stale checksum the picture could be refused for that instead of for
    // its size.
    putBigEndian (png, 29, (juce::uint32) crc32 (0L, png.data() + 12, 17));
    return png;
}

// The PNG with a chunk inserted after its header chunk: the given type and content, and a
// length field claiming claimedLength (the content's own length when 0), checksum right.
Bytes pngWithChunk (const Bytes& png, const char* type, const std::string& content, juce::uint32 claimedLength = 0)
{
    // A claim changes the length field only; the bytes that follow are still just the content.
    // Zero means "no claim", so a false length of 0 cannot be asked for.
    const juce::uint32 length = claimedLength != 0 ? claimedLength : (juce::uint32) content.size();
    Bytes chunk { (unsigned char) (length >> 24), (unsigned char) (length >> 16), (unsigned char) (length >> 8),
                  (unsigned char) length };
    chunk.insert (chunk.end(), type, type + 4);
    chunk.insert (chunk.end(), content.begin(), content.end());
    // The checksum leaves out the 4 length bytes at the front and covers the type and the content
    // really present, whatever length was claimed.
    const auto crc = (juce::uint32) crc32 (0L, chunk.data() + 4, (uInt) (4 + content.size()));
    for (int i = 0; i < 4; ++i)
        chunk.push_back ((unsigned char) (crc >> (24 - 8 * i)));
    Bytes out;
    out.reserve (png.size() + chunk.size());
    for (size_t i = 0; i < png.size(); ++i)
    {
        // 33 bytes are the signature (8) and the header chunk (4 + 4 + 13 + 4), so the new chunk
        // lands just before the next one starts. A png of 33 bytes or fewer would come back
        // without it.
        if (i == 33)
            out.insert (out.end(), chunk.begin(), chunk.end());
        out.push_back (png[i]);
    }
    return out;
}

// The colour tells the position: (3, 2) is red 60, green 60, blue 90. Red wraps from x = 13 and
// green from y = 9, so larger pictures would repeat colours. Full opacity keeps the values exact
// in the premultiplied ARGB image.
juce::Image testPicture (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 20), (juce::uint8) (y * 30), 90, (juce::uint8) 255));
    return image;
}

TEST (PictureDecode, TheWholeSignatureNamesTheFormat)
{
    const struct
    {
        const char* name;
        // A std::string made from a literal alone ends at the first zero byte, which is why the
        // GPNG case passes its length of 5.
        std::string bytes;
        PictureFormat format;
    } cases[] = {
        { "PNG", "\x89PNG\r\n\x1a\n....", PictureFormat::png },
        { "PNG start only", "\x89PNG....", PictureFormat::unknown },
        { "GPNG", std::string ("GPNG\0", 5), PictureFormat::unknown },
        { "JPEG", "\xFF\xD8\xFF\xE0", PictureFormat::jpeg },
        { "JPEG start only", "\xFF\xD8\x00", PictureFormat::unknown },
        { "GIF 87", "GIF87a", PictureFormat::gif },
        { "GIF 89", "GIF89a....", PictureFormat::gif },
        { "GIF other version", "GIF88a....", PictureFormat::unknown },
        { "GIF start only", "GIF8", PictureFormat::unknown },
        { "BMP", "BM......", PictureFormat::unknown },
        { "empty", "", PictureFormat::unknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ (identifyPicture (c.bytes.data(), c.bytes.size()), c.format) << c.name;
}

TEST (PictureDecode, AGifFrameLandsOnItsScreenWithItsTransparency)
{
    // A 6 × 5 screen, a 4 × 3 frame at (1, 1); index (x + y) % 4, 0 being transparent.
    const auto gif = gifbytes::written (6, 5, 1, 1, 4, 3, false, [] (int x, int y) { return (x + y) % 4; });
    const auto decoded = ownfile::decode (gif.data(), gif.size());
    ASSERT_TRUE (decoded.image.isValid()) << decoded.problem;
    EXPECT_TRUE (decoded.problem.isEmpty());
    EXPECT_EQ (decoded.image.getWidth(), 6);
    EXPECT_EQ (decoded.image.getHeight(), 5);
    EXPECT_TRUE (decoded.image.hasAlphaChannel());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const auto got = decoded.image.getPixelAt (x, y);
            // The frame covers columns 1 to 4 and rows 1 to 3 of the screen.
            const bool inFrame = x >= 1 && x < 5 && y >= 1 && y < 4;
            // The index counts from the frame's corner, not the screen's: screen (2, 1) is frame
            // (1, 0), index 1. Pixels outside the frame are given index 0, since they must come
            // out transparent too.
            const int index = inFrame ? (x - 1 + y - 1) % 4 : 0;
            if (index == 0)
                EXPECT_EQ (got.getAlpha(), 0) << x << "," << y;
            else
                EXPECT_EQ (got, juce::Colour (gifbytes::colours[index].Red, gifbytes::colours[index].Green, gifbytes::colours[index].Blue))
                    << x << "," << y;
        }
}

TEST (PictureDecode, InterlacedGifRowsAndFramesPastTheScreen)
{
    // Each row has its own colour, so a row put in the wrong place shows.
    const auto interlaced = gifbytes::written (2, 11, 0, 0, 2, 11, true, [] (int, int y) { return 1 + y % 3; });
    // Interlaced rows are stored as 0, 8, then 4, then 2, 6, 10, then the odd ones. A decoder that
    // kept the stored order would put row 8, index 3, at row 1, where index 2 is expected.
    const auto image = ownfile::gif (interlaced.data(), interlaced.size());
    ASSERT_TRUE (image.isValid());
    for (int y = 0; y < 11; ++y)
    {
        const auto& c = gifbytes::colours[1 + y % 3];
        EXPECT_EQ (image.getPixelAt (1, y), juce::Colour (c.Red, c.Green, c.Blue)) << y;
    }

    // A frame reaching past a 2 × 2 screen grows the picture to hold it.
    const auto past = gifbytes::written (2, 2, 1, 1, 4, 3, false, [] (int, int) { return 2; });
    const auto grown = ownfile::resource (past.data(), past.size());
    // Offset plus frame size gives the picture: 1 + 4 = 5 wide and 1 + 3 = 4 high. Its last pixel
    // (4, 3) is the frame's (3, 2).
    EXPECT_EQ (grown.getWidth(), 5);
    EXPECT_EQ (grown.getHeight(), 4);
    EXPECT_EQ (grown.getPixelAt (4, 3), juce::Colour (0, 200, 0));
}

TEST (PictureDecode, PngTextChunksAreSkippedAndChunkClaimsBounded)
{
    const auto png = pngOf (testPicture (5, 4));
    for (const char* type : { "tEXt", "zTXt", "iTXt" })
    {
        // The length of 18 keeps the zero between keyword and text: 7 + 1 + 10. In a zTXt chunk
        // these words are not valid compressed text, yet the picture must still decode.
        const auto withText = pngWithChunk (png, type, std::string ("Comment\0some words", 18));
        const auto image = ownfile::png (withText.data(), withText.size());
        ASSERT_TRUE (image.isValid()) << type;
        EXPECT_EQ (image.getPixelAt (3, 2), testPicture (5, 4).getPixelAt (3, 2)) << type;
    }

    // Claims of gigabytes in a 44-byte file, in a text chunk and in a private one.
    for (const char* type : { "tEXt", "prVt" })
    {
        // 0x7FFFFFF0 is still a length that PNG permits (the most is 0x7FFFFFFF), so it is the
        // missing bytes that make the claim false.
        auto claim = pngWithChunk (png, type, "abc", 0x7FFFFFF0u);
        // 33 bytes up to the new chunk, then 4 of length, 4 of type and 3 of content: the file
        // ends before the chunk's checksum.
        claim.resize (44);
        const auto decoded = ownfile::decode (claim.data(), claim.size());
        EXPECT_FALSE (decoded.image.isValid()) << type;
        EXPECT_TRUE (decoded.problem.startsWith ("damaged PNG picture")) << type << ": " << decoded.problem;
    }
}

TEST (PictureDecode, HostilePicturesAreRefusedWithTheirReason)
{
    const auto png = pngOf (testPicture (4, 4));
    juce::MemoryOutputStream jpegOut;
    juce::JPEGImageFormat().writeImageToStream (testPicture (9, 7), jpegOut);
    const auto* jpegStart = static_cast<const unsigned char*> (jpegOut.getData());
    const Bytes jpeg (jpegStart, jpegStart + jpegOut.getDataSize());
    Bytes zeroWideJpeg (jpeg);
    // Looks for the frame header, FF C0 (baseline) or FF C2 (progressive), from just after the
    // two-byte start marker. Its length, precision and height fill bytes 2 to 6, so the width is
    // at 7 and 8. The bound keeps those inside the vector.
    for (size_t i = 2; i + 9 < zeroWideJpeg.size(); ++i)
        if (zeroWideJpeg[i] == 0xFF && (zeroWideJpeg[i + 1] == 0xC0 || zeroWideJpeg[i + 1] == 0xC2))
        {
            zeroWideJpeg[i + 7] = zeroWideJpeg[i + 8] = 0;
            break;
        }
    // The screen's width follows the six signature bytes, low byte first: 0x21 + 0x40 × 256 =
    // 16417. The first 30 bytes of this picture also serve as a case, and must be reported as
    // damaged rather than too wide.
    auto bigScreen = gifbytes::written (4, 4, 0, 0, 1, 1, false, [] (int, int) { return 1; });
    bigScreen[6] = 0x21; // the screen 16417 pixels wide
    bigScreen[7] = 0x40;

    // The size cases show two separate limits: 6001 × 4000 is refused at 24,004,000 pixels
    // although both sides are modest, and 16385 × 1 is refused for its side although it has few
    // pixels.
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* problem; // the start of the reason
    } cases[] = {
        { "GPNG", { 'G', 'P', 'N', 'G', 0 }, "not a PNG, JPEG or GIF picture" },
        { "empty", {}, "no picture" },
        { "LZW code size 15", gifbytes::handMade (1, 1, 15), "damaged GIF picture" },
        { "frame 0 wide", gifbytes::handMade (0, 1, 2), "damaged GIF picture" },
        { "1 × 1 screen, 65535 × 65535 frame", gifbytes::handMade (65535, 65535, 2), "picture of 65535 by 65535 pixels" },
        { "GIF screen too wide", bigScreen, "picture of 16417 by 4 pixels" },
        { "GIF cut after its frame header", Bytes (bigScreen.begin(), bigScreen.begin() + 30), "damaged GIF picture" },
        { "GIF without a frame", { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B }, "GIF picture holds no frame" },
        { "PNG 16384 square", pngClaiming (png, 16384, 16384), "picture of 16384 by 16384 pixels" },
        { "PNG 6001 by 4000", pngClaiming (png, 6001, 4000), "picture of 6001 by 4000 pixels" },
        { "PNG 16385 wide", pngClaiming (png, 16385, 1), "picture of 16385 by 1 pixels" },
        { "PNG 0 wide", pngClaiming (png, 0, 4), "damaged PNG picture" },
        { "PNG cut", Bytes (png.begin(), png.begin() + 40), "damaged PNG picture" },
        { "JPEG 0 wide", zeroWideJpeg, "damaged JPEG picture" },
        { "JPEG cut", Bytes (jpeg.begin(), jpeg.begin() + (long) jpeg.size() / 2), "damaged JPEG picture" },
    };
    for (const auto& c : cases)
    {
        // The empty case may pass a null pointer with size 0, and must still get a reason.
        const auto decoded = ownfile::decode (c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (decoded.image.isValid()) << c.name;
        EXPECT_TRUE (decoded.problem.startsWith (c.problem)) << c.name << ": " << decoded.problem;
        EXPECT_FALSE (ownfile::resource (c.bytes.data(), c.bytes.size()).isValid()) << c.name;
    }

    // 6000 × 4000 is within the limit: only damage refuses this one.
    const auto atLimit = ownfile::decode (pngClaiming (png, 6000, 4000).data(), png.size());
    // The header claims 6000 × 4000 but the image data is still that of a 4 × 4 picture. A reason
    // starting with "damaged" rather than "picture of" shows that the size itself was accepted.
    EXPECT_TRUE (atLimit.problem.startsWith ("damaged PNG picture")) << atLimit.problem;
}

TEST (PictureDecode, ADocumentKeepsAPictureItCannotShowWithTheReason)
{
    Document document;
    const auto gif = gifbytes::written (3, 2, 0, 0, 3, 2, false, [] (int, int) { return 3; });
    // A default-constructed juce::Uuid is a new random one, so the two pictures get different ids.
    const juce::Uuid good, bad;
    document.cacheImage (good, juce::MemoryBlock (gif.data(), gif.size()));
    const auto hostile = gifbytes::handMade (65535, 65535, 2);
    document.cacheImage (bad, juce::MemoryBlock (hostile.data(), hostile.size()));
    EXPECT_EQ (document.getCachedImage (good).getWidth(), 3);
    EXPECT_TRUE (document.getImageProblem (good).isEmpty());
    EXPECT_FALSE (document.getCachedImage (bad).isValid());
    EXPECT_TRUE (document.getImageProblem (bad).startsWith ("picture of 65535 by 65535 pixels")) << document.getImageProblem (bad);
    // Another new id, under which nothing was cached, also has an empty reason. An empty reason
    // alone therefore does not show that the document holds a picture.
    EXPECT_TRUE (document.getImageProblem (juce::Uuid()).isEmpty());
}
} // namespace picturedecodetest
