#include "document/ImageCheck.h"

#include <png.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace
{
struct PngSource
{
    const unsigned char* data;
    size_t size;
    size_t position;
    png_bytep row; // freed by the caller, also after a jump out of the decoder
};

void readFromSource (png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));

    if (count > source->size - source->position)
        png_error (png, "read past the end");

    std::memcpy (out, source->data + source->position, count);
    source->position += count;
}

void quietWarning (png_structp, png_const_charp) {}

void failWithJump (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

// Only C objects live in this frame, so the jump back skips no destructor.
bool decodesCleanly (PngSource* source, png_structp png, png_infop info)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_set_read_fn (png, source, readFromSource);
    png_read_info (png, info);

    auto height = png_get_image_height (png, info);
    auto passes = png_set_interlace_handling (png);
    png_read_update_info (png, info);
    auto rowBytes = png_get_rowbytes (png, info);

    // A row at a time: a header claiming a huge picture costs no memory.
    source->row = static_cast<png_bytep> (png_malloc (png, rowBytes > 0 ? rowBytes : 1));

    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row (png, source->row, nullptr);

    png_read_end (png, nullptr);
    return true;
}
// The picture's layout after the read transforms: 8-bit RGB, or 8-bit RGBA when the data
// has an alpha channel or a transparent colour, in the framework's byte order.
struct PngLayout
{
    png_uint_32 width = 0, height = 0;
    bool alpha = false;
};

void setPngLimits (png_structp png)
{
    // No picture of a document is larger than this; a bigger claim is damage.
    png_set_user_limits (png, 16384, 16384);
}

// Only C objects live in these frames, so the jump back skips no destructor. Each phase sets
// the jump target to its own frame.
bool readPngHeader (PngSource* source, png_structp png, png_infop info, PngLayout* layout)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_set_read_fn (png, source, readFromSource);
    png_read_info (png, info);

    const auto colourType = png_get_color_type (png, info);
    layout->alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid (png, info, PNG_INFO_tRNS) != 0;
    if (png_get_bit_depth (png, info) == 16)
        png_set_strip_16 (png);
    png_set_expand (png); // palettes, grey below 8 bits and transparent colours
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    layout->width = png_get_image_width (png, info);
    layout->height = png_get_image_height (png, info);
    return layout->width > 0 && layout->height > 0
        && png_get_rowbytes (png, info) == (png_size_t) layout->width * (layout->alpha ? 4 : 3)
        && png_get_channels (png, info) == (layout->alpha ? 4 : 3);
}

bool readPngRows (png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_read_image (png, rows);
    png_read_end (png, info);
    return true;
}

//==============================================================================
// libjpeg requires its fatal-error handler not to return: this one jumps back to the phase
// that started the work. Warnings (corrupt or truncated data) are counted, not printed.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegJump (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void jpegCountWarning (j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

void jpegQuiet (j_common_ptr) {}

// Only C objects live in these frames, so a jump back skips no destructor. Each phase sets
// the jump target to its own frame.
bool createJpegDecoder (jpeg_decompress_struct* info, JpegErrors* errors)
{
    if (setjmp (errors->jump))
        return false;

    jpeg_create_decompress (info);
    // Progressive pictures keep all their coefficients while decoding; a picture needing
    // more than this fails instead of exhausting memory.
    info->mem->max_memory_to_use = 512L * 1024 * 1024;
    return true;
}

bool readJpegHeader (jpeg_decompress_struct* info, JpegErrors* errors, const unsigned char* data, size_t size)
{
    if (setjmp (errors->jump))
        return false;

    jpeg_mem_src (info, data, static_cast<unsigned long> (size));

    if (jpeg_read_header (info, TRUE) != JPEG_HEADER_OK)
        return false;

    if (info->image_width == 0 || info->image_height == 0
        || info->image_width > (JDIMENSION) maxJpegSide || info->image_height > (JDIMENSION) maxJpegSide)
        return false;

    info->out_color_space = JCS_EXT_BGR; // the byte order of the framework's RGB pixels here
    jpeg_calc_output_dimensions (info);
    return info->out_color_components == 3;
}

bool readJpegRows (jpeg_decompress_struct* info, JpegErrors* errors, unsigned char* pixels, size_t lineStride)
{
    if (setjmp (errors->jump))
        return false;

    if (! jpeg_start_decompress (info))
        return false;

    while (info->output_scanline < info->output_height)
    {
        JSAMPROW row = pixels + info->output_scanline * lineStride;

        if (jpeg_read_scanlines (info, &row, 1) != 1)
            return false;
    }

    jpeg_finish_decompress (info);
    return info->err->num_warnings == 0;
}
} // namespace

juce::Image decodeJpegImage (const void* data, size_t size)
{
    static_assert (juce::PixelRGB::indexR == 2 && juce::PixelRGB::indexB == 0, "BGR byte order expected");

    if (data == nullptr || size < 3)
        return {};

    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegJump;
    errors.manager.emit_message = jpegCountWarning;
    errors.manager.output_message = jpegQuiet;

    juce::Image image;

    if (createJpegDecoder (&info, &errors) && readJpegHeader (&info, &errors, static_cast<const unsigned char*> (data), size))
    {
        image = juce::Image (juce::Image::RGB, (int) info.output_width, (int) info.output_height, false,
                             juce::SoftwareImageType());
        bool decoded = false;

        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            decoded = pixels.pixelStride == 3
                      && readJpegRows (&info, &errors, pixels.data, (size_t) pixels.lineStride);
        }

        if (! decoded)
            image = {};
    }

    jpeg_destroy_decompress (&info);
    return image;
}

bool isIntactPng (const void* data, size_t size)
{
    if (data == nullptr || size < 8 || png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) != 0)
        return false;

    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, failWithJump, quietWarning);

    if (png == nullptr)
        return false;

    auto info = png_create_info_struct (png);

    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return false;
    }

    setPngLimits (png);

    PngSource source { static_cast<const unsigned char*> (data), size, 0, nullptr };
    auto ok = decodesCleanly (&source, png, info);
    png_free (png, source.row);
    png_destroy_read_struct (&png, &info, nullptr);
    return ok;
}

juce::Image decodePngImage (const void* data, size_t size)
{
    static_assert (juce::PixelRGB::indexR == 2 && juce::PixelRGB::indexB == 0, "BGR byte order expected");
    static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexB == 0,
                   "BGRA byte order expected");

    if (data == nullptr || size < 8 || png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) != 0)
        return {};

    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, failWithJump, quietWarning);

    if (png == nullptr)
        return {};

    auto info = png_create_info_struct (png);

    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        return {};
    }

    setPngLimits (png);

    PngSource source { static_cast<const unsigned char*> (data), size, 0, nullptr };
    PngLayout layout;
    juce::Image image;

    if (readPngHeader (&source, png, info, &layout))
    {
        image = juce::Image (layout.alpha ? juce::Image::ARGB : juce::Image::RGB, (int) layout.width,
                             (int) layout.height, false, juce::SoftwareImageType());
        bool decoded = false;

        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

            if (pixels.pixelStride == (layout.alpha ? 4 : 3))
            {
                std::vector<png_bytep> rows ((size_t) layout.height);

                for (size_t y = 0; y < rows.size(); ++y)
                    rows[y] = pixels.getLinePointer ((int) y);

                decoded = readPngRows (png, info, rows.data());

                if (decoded && layout.alpha)
                    for (int y = 0; y < pixels.height; ++y)
                    {
                        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

                        for (int x = 0; x < pixels.width; ++x)
                            pixel[x].premultiply();
                    }
            }
        }

        if (! decoded)
            image = {};
    }

    png_destroy_read_struct (&png, &info, nullptr);
    return image;
}

juce::Image decodeResourceImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    static const unsigned char pngStart[] = { 0x89, 'P', 'N', 'G' };

    if (size >= 4 && std::memcmp (data, pngStart, 4) == 0)
        return decodePngImage (data, size);

    static const unsigned char jpegStart[] = { 0xFF, 0xD8 };

    if (size >= 2 && std::memcmp (data, jpegStart, 2) == 0)
        return decodeJpegImage (data, size);

    return juce::ImageFileFormat::loadFrom (data, size);
}
