// The one-pass PNG decoder against the framework's decoder on intact pictures of every colour
// type, bit depth and interlacing, and its refusals of damaged or oversized data.

#include "document/ImageCheck.h"
#include "support/OwnFilePictures.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace pngdecodetest
{
// Libpng gets the address of this object as its I/O pointer, so it must stay in place until
// writing ends.
struct PngWriteTarget
{
    std::vector<unsigned char> bytes;
};

// Libpng calls this many times for one picture, with pieces in file order, so appending each at
// the end rebuilds the PNG.
void appendPngBytes (png_structp png, png_bytep data, png_size_t count)
{
    auto* target = static_cast<PngWriteTarget*> (png_get_io_ptr (png));
    target->bytes.insert (target->bytes.end(), data, data + count);
}

// A vector has nothing to flush, but a null flush function would make libpng use its stdio
// default, which treats the I/O pointer as a FILE.
void flushPngBytes (png_structp) {}

// Only C objects live in this frame, so the jump back skips no destructor.
bool writePngRows (png_structp png, png_infop info)
{
    // The direct call returns 0 and goes on; an error inside libpng jumps back here with a nonzero
    // value, so a failed write becomes false instead of ending the process.
    if (setjmp (png_jmpbuf (png)))
        return false;
    // Writes header, rows and end chunk in one call, taking the rows from info, so png_set_rows
    // must come first.
    png_write_png (png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// A width × height picture of the colour type and bit depth whose samples vary with x and y;
// palettes hold 16 entries, of which the first 4 are partly transparent when transparent is
// set; for other types transparent adds a transparent colour (tRNS) where the type allows one.
std::vector<unsigned char> makePng (int colourType, int bitDepth, bool interlaced, bool transparent, int width = 7,
                                    int height = 5)
{
    PngWriteTarget target;
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct (png);
    png_set_write_fn (png, &target, appendPngBytes, flushPngBytes);
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, bitDepth, colourType,
                  interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);

    std::vector<png_color> palette (16);
    std::vector<png_byte> paletteAlpha { 0, 60, 120, 200 };
    png_color_16 transparentColour {};
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        // Entry 3 is (48, 219, 15) and entry 15 is (240, 75, 75): no component leaves the byte
        // range and all entries differ.
        for (int i = 0; i < 16; ++i)
            palette[(size_t) i] = { (png_byte) (i * 16), (png_byte) (255 - i * 12), (png_byte) (i * 5) };
        png_set_PLTE (png, info, palette.data(), 16);
        if (transparent)
            png_set_tRNS (png, info, paletteAlpha.data(), (int) paletteAlpha.size(), nullptr);
    }
    else if (transparent && (colourType & PNG_COLOR_MASK_ALPHA) == 0)
    {
        // Libpng reads gray for grey pictures and the other three for RGB, so filling all of them
        // serves both types.
        transparentColour.gray = 1;
        transparentColour.red = transparentColour.green = transparentColour.blue = 1;
        png_set_tRNS (png, info, nullptr, 0, &transparentColour);
    }

    // A palette pixel stores a single index, hence one channel although it decodes to a colour.
    const int channels = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_PALETTE ? 1
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA                                 ? 2
                       : colourType == PNG_COLOR_TYPE_RGB                                        ? 3
                                                                                                 : 4;
    // Palette indices stop at 15 even at 8 bits, since a larger one would point past the 16
    // entries.
    const int maxSample = bitDepth == 16 ? 65535 : colourType == PNG_COLOR_TYPE_PALETTE ? 15 : (1 << bitDepth) - 1;
    // Rounds up to whole bytes: 7 grey pixels of 1 bit need (7 + 7) / 8 = 1 byte, 7 RGB pixels of
    // 8 bits need 21.
    const size_t rowBytes = ((size_t) width * (size_t) channels * (size_t) bitDepth + 7) / 8;
    // The zero fill matters because samples under 8 bits are ORed in. All rows exist from the
    // start, so the pointers collected below stay valid.
    std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> (rowBytes, 0));
    std::vector<png_bytep> rowPointers;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
            {
                // For 4-bit grey, x = 2 and y = 1 give (74 + 53) % 16 = 15.
                const int sample = (x * 37 + y * 53 + c * 91) % (maxSample + 1);
                const size_t bit = ((size_t) x * (size_t) channels + (size_t) c) * (size_t) bitDepth;
                auto& row = rows[(size_t) y];
                // PNG stores 16-bit samples high byte first and packs smaller ones from the high
                // bits down: at 4 bits, pixel 0 is shifted by 4 and pixel 1, at bit 4, by 0.
                if (bitDepth == 16)
                {
                    row[bit / 8] = (png_byte) (sample >> 8);
                    row[bit / 8 + 1] = (png_byte) (sample & 0xff);
                }
                else if (bitDepth == 8)
                    row[bit / 8] = (png_byte) sample;
                else
                    row[bit / 8] |= (png_byte) (sample << (8 - bitDepth - (int) (bit % 8)));
            }
        rowPointers.push_back (rows[(size_t) y].data());
    }
    // Info keeps only the pointers, so rows and rowPointers must outlive the write. Rows are given
    // in plain order even for Adam7; libpng splits them into passes.
    png_set_rows (png, info, rowPointers.data());
    const bool written = writePngRows (png, info);
    // Frees both structures before the result is checked, so a failed write releases them too.
    png_destroy_write_struct (&png, &info);
    EXPECT_TRUE (written);
    return target.bytes;
}

juce::Image decodeWithFramework (const std::vector<unsigned char>& bytes)
{
    return juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
}

// The fatal assertions return from this function only, so the caller goes on with its next
// picture.
void expectSamePixels (const juce::Image& got, const juce::Image& want, const std::string& label)
{
    ASSERT_TRUE (want.isValid()) << label;
    ASSERT_TRUE (got.isValid()) << label;
    // Compared separately because an opaque pixel reads the same from an RGB and an ARGB image.
    EXPECT_EQ (got.getFormat(), want.getFormat()) << label;
    ASSERT_EQ (got.getWidth(), want.getWidth()) << label;
    ASSERT_EQ (got.getHeight(), want.getHeight()) << label;
    // Counting gives one failure per picture rather than one per pixel.
    int differing = 0;
    for (int y = 0; y < want.getHeight(); ++y)
        for (int x = 0; x < want.getWidth(); ++x)
            if (got.getPixelAt (x, y).getARGB() != want.getPixelAt (x, y).getARGB())
                ++differing;
    EXPECT_EQ (differing, 0) << label;
}

TEST (PngDecode, EveryColourTypeDepthAndInterlacingDecodesAsTheFrameworkDoes)
{
    struct Case
    {
        const char* name;
        int colourType, bitDepth;
        bool transparent;
    };
    const Case cases[] = {
        { "grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false },
        { "grey 4-bit with transparent colour", PNG_COLOR_TYPE_GRAY, 4, true },
        { "grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false },
        { "grey 16-bit", PNG_COLOR_TYPE_GRAY, 16, false },
        { "grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false },
        { "grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false },
        { "palette 4-bit", PNG_COLOR_TYPE_PALETTE, 4, false },
        { "palette 8-bit with alpha entries", PNG_COLOR_TYPE_PALETTE, 8, true },
        { "RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false },
        { "RGB 8-bit with transparent colour", PNG_COLOR_TYPE_RGB, 8, true },
        { "RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false },
        { "RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false },
        { "RGBA 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16, false },
    };
    for (const Case& c : cases)
        for (bool interlaced : { false, true })
        {
            const auto bytes = makePng (c.colourType, c.bitDepth, interlaced, c.transparent);
            const std::string label = std::string (c.name) + (interlaced ? ", interlaced" : "");
            const juce::Image want = decodeWithFramework (bytes);
            expectSamePixels (ownfile::png (bytes.data(), bytes.size()), want, label);
            expectSamePixels (ownfile::resource (bytes.data(), bytes.size()), want, label + ", as a resource");
            // Checks the reference itself: it must have alpha exactly when the case asks for it,
            // or a match would prove less.
            EXPECT_EQ (want.hasAlphaChannel(), (c.colourType & PNG_COLOR_MASK_ALPHA) != 0 || c.transparent) << label;
        }
}

TEST (PngDecode, DamagedTruncatedOrOversizedDataGivesNoImage)
{
    // The cuts below include 8, the bare signature, and 33, which adds the complete header chunk;
    // the last 12 bytes are the end chunk.
    const auto good = makePng (PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, 40, 30);
    // Shows that the undamaged bytes decode, so the refusals below come from the damage.
    ASSERT_TRUE (ownfile::png (good.data(), good.size()).isValid());

    // Truncated anywhere, also just before the end chunk: the whole file is checked.
    for (size_t cut : { (size_t) 0, (size_t) 7, (size_t) 8, (size_t) 33, good.size() / 2, good.size() - 12, good.size() - 1 })
        EXPECT_FALSE (ownfile::png (good.data(), cut).isValid()) << cut;

    // A flipped byte anywhere in the chunks breaks a checksum or the compressed data.
    for (size_t at : { (size_t) 20, (size_t) 40, good.size() / 2, good.size() - 20, good.size() - 5 })
    {
        auto damaged = good;
        // XOR with a nonzero mask is certain to change the byte. Offset 20 lies in the header's
        // height, and size - 5 is the last letter of the end chunk's type.
        damaged[at] ^= 0x5a;
        EXPECT_FALSE (ownfile::png (damaged.data(), damaged.size()).isValid()) << at;
        EXPECT_FALSE (ownfile::resource (damaged.data(), damaged.size()).isValid()) << at;
    }

    // A header claiming a side beyond 16384 pixels is refused before any pixel memory is taken.
    auto huge = makePng (PNG_COLOR_TYPE_RGB, 8, false, false, 2, 2);
    // Bytes 16 to 19 hold the width, high byte first; byte 19 keeps its 2.
    huge[16] = 0x00;
    huge[17] = 0x01; // width 65536 + 2, with the header chunk's checksum made right again
    // The checksum covers the 4-byte type and 13 data bytes, from offset 12, and is stored high
    // byte first at 29. Left stale, it could cause the refusal instead of the width.
    const auto crc = crc32 (0L, huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        huge[29 + (size_t) i] = (unsigned char) (crc >> (24 - 8 * i));
    EXPECT_FALSE (ownfile::png (huge.data(), huge.size()).isValid());

    EXPECT_FALSE (ownfile::png (nullptr, 100).isValid());
    // A correct signature followed by text, so the signature alone must not be enough; 20 counts
    // the terminating zero.
    EXPECT_FALSE (ownfile::png ("\x89PNG\r\n\x1a\n not really", 20).isValid());
    const unsigned char jpegStart[] = { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0 };
    EXPECT_FALSE (ownfile::png (jpegStart, sizeof (jpegStart)).isValid());
}
} // namespace pngdecodetest
