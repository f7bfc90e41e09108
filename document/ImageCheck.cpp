#include "document/ImageCheck.h"

#include <png.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <gif_lib.h>

#include <csetjmp>
#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The decoders write the framework's pixels byte by byte, in its order.
static_assert (juce::PixelRGB::indexR == 2 && juce::PixelRGB::indexB == 0, "BGR byte order expected");
static_assert (juce::PixelARGB::indexA == 3 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexB == 0,
               "BGRA byte order expected");

// Whether a picture of that size may be decoded (a side of 0 may not).
bool fitsPictureLimits (juce::int64 width, juce::int64 height)
{
    return width > 0 && height > 0 && width <= maxPictureSide && height <= maxPictureSide
        && width * height <= maxPicturePixels;
}

juce::String tooLargeProblem (juce::int64 width, juce::int64 height)
{
    return "picture of " + juce::String (width) + " by " + juce::String (height) + " pixels is larger than "
         + juce::String (maxPictureSide) + " pixels on a side or " + juce::String (maxPicturePixels / 1000000)
         + " million pixels";
}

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

// The message of libpng's last error, kept for the refusal's text.
struct PngErrorText
{
    char text[96];
};

void failWithJump (png_structp png, png_const_charp message)
{
    if (auto* error = static_cast<PngErrorText*> (png_get_error_ptr (png)); error != nullptr && message != nullptr)
    {
        std::strncpy (error->text, message, sizeof (error->text) - 1);
        error->text[sizeof (error->text) - 1] = 0;
    }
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
    png_set_user_limits (png, maxPictureSide, maxPictureSide);
    // A chunk's length is a claim of the file: none may make libpng take more than this, and
    // only so many ancillary chunks are kept.
    png_set_chunk_malloc_max (png, maxPngChunkBytes);
    png_set_chunk_cache_max (png, 128);
    // Text chunks are of no use to a picture in a document: skipped unread.
    static const png_byte texts[] = { 't', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0 };
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, texts, 3);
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

bool readJpegHeader (jpeg_decompress_struct* info, JpegErrors* errors, const unsigned char* data, size_t size,
                     bool* tooLarge)
{
    if (setjmp (errors->jump))
        return false;

    jpeg_mem_src (info, data, static_cast<unsigned long> (size));

    if (jpeg_read_header (info, TRUE) != JPEG_HEADER_OK)
        return false;

    if (! fitsPictureLimits (info->image_width, info->image_height))
    {
        // A header read whole claims too much; a size read from a cut header is no claim.
        *tooLarge = info->err->num_warnings == 0 && info->image_width > 0 && info->image_height > 0;
        return false;
    }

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


//==============================================================================
// The bytes giflib reads from.
struct GifSource
{
    const unsigned char* data;
    size_t size;
    size_t position;
};

int readGifBytes (GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<GifSource*> (gif->UserData);
    if (count <= 0)
        return 0;
    const auto n = std::min ((size_t) count, source->size - source->position);
    std::memcpy (out, source->data + source->position, n);
    source->position += n;
    return (int) n;
}

// The rows of an interlaced frame come in four passes: every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1.
std::vector<int> gifRowOrder (int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve ((size_t) height);
    if (! interlaced)
    {
        for (int y = 0; y < height; ++y)
            rows.push_back (y);
        return rows;
    }
    static const int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back (y);
    return rows;
}

juce::String gifProblem (const char* what, int error)
{
    const char* text = GifErrorString (error);
    return juce::String ("damaged GIF picture: ") + (text != nullptr ? text : what);
}

// Reads up to the first frame's descriptor; its transparent colour index (or -1) from a
// graphics control block before it. False with the problem at the end of the data, a
// damaged record or no frame.
bool readGifUpToFrame (GifFileType* gif, int& transparentIndex, juce::String& problem)
{
    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType (gif, &record) == GIF_ERROR)
        {
            problem = gifProblem ("cannot read a record", gif->Error);
            return false;
        }
        if (record == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc (gif) == GIF_ERROR)
            {
                problem = gifProblem ("cannot read the frame", gif->Error);
                return false;
            }
            return true;
        }
        if (record != EXTENSION_RECORD_TYPE)
        {
            problem = "GIF picture holds no frame";
            return false;
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension (gif, &code, &block) == GIF_ERROR)
        {
            problem = gifProblem ("cannot read an extension", gif->Error);
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr)
        {
            GraphicsControlBlock control {};
            if (DGifExtensionToGCB (block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
        }
        while (block != nullptr)
            if (DGifGetExtensionNext (gif, &block) == GIF_ERROR)
            {
                problem = gifProblem ("cannot read an extension", gif->Error);
                return false;
            }
    }
}

// The decoders below take bytes that identifyPicture found of their format (decodePicture
// and imageIfOf make sure of it).
DecodedPicture decodeGif (const void* data, size_t size)
{
    DecodedPicture result;
    GifSource source { static_cast<const unsigned char*> (data), size, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen (&source, readGifBytes, &error);
    if (gif == nullptr)
    {
        result.problem = gifProblem ("cannot read the header", error);
        return result;
    }

    int transparentIndex = -1;
    if (readGifUpToFrame (gif, transparentIndex, result.problem))
    {
        // The frame's own size is a claim of its own, checked like the screen's: the picture
        // is the screen, grown to the frame where the frame reaches past it.
        const auto& frame = gif->Image;
        const juce::int64 width = std::max<juce::int64> (gif->SWidth, (juce::int64) frame.Left + frame.Width);
        const juce::int64 height = std::max<juce::int64> (gif->SHeight, (juce::int64) frame.Top + frame.Height);
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;

        if (frame.Width <= 0 || frame.Height <= 0)
            result.problem = "damaged GIF picture: a frame without pixels";
        else if (! fitsPictureLimits (frame.Width, frame.Height) || ! fitsPictureLimits (width, height))
            result.problem = tooLargeProblem (std::max<juce::int64> (width, frame.Width), std::max<juce::int64> (height, frame.Height));
        else if (colours == nullptr || colours->Colors == nullptr || colours->ColorCount <= 0)
            result.problem = "damaged GIF picture: no colour table";
        else
        {
            juce::Image image (juce::Image::ARGB, (int) width, (int) height, true, juce::SoftwareImageType());
            std::vector<GifPixelType> line ((size_t) frame.Width);
            bool decoded = true;
            {
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                for (const int y : gifRowOrder (frame.Height, frame.Interlace))
                {
                    if (DGifGetLine (gif, line.data(), frame.Width) == GIF_ERROR)
                    {
                        result.problem = gifProblem ("the frame's pixels are damaged", gif->Error);
                        decoded = false;
                        break;
                    }
                    auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (frame.Top + y)) + frame.Left;
                    for (int x = 0; x < frame.Width; ++x)
                    {
                        const int index = line[(size_t) x];
                        // A colour outside the table, like the transparent one, stays clear.
                        if (index == transparentIndex || index >= colours->ColorCount)
                            continue;
                        const GifColorType& c = colours->Colors[index];
                        row[x] = juce::PixelARGB (255, c.Red, c.Green, c.Blue);
                    }
                }
            }
            if (decoded)
                result.image = image;
        }
    }

    DGifCloseFile (gif, &error);
    return result;
}

DecodedPicture decodeJpeg (const void* data, size_t size)
{
    DecodedPicture result;
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegJump;
    errors.manager.emit_message = jpegCountWarning;
    errors.manager.output_message = jpegQuiet;

    bool tooLarge = false;
    if (createJpegDecoder (&info, &errors)
        && readJpegHeader (&info, &errors, static_cast<const unsigned char*> (data), size, &tooLarge))
    {
        juce::Image image (juce::Image::RGB, (int) info.output_width, (int) info.output_height, false,
                           juce::SoftwareImageType());
        bool decoded = false;
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            decoded = pixels.pixelStride == 3 && readJpegRows (&info, &errors, pixels.data, (size_t) pixels.lineStride);
        }
        if (decoded)
            result.image = image;
        else
            result.problem = "damaged or truncated JPEG picture";
    }
    else if (tooLarge)
        result.problem = tooLargeProblem (info.image_width, info.image_height);
    else
        result.problem = "damaged JPEG picture: its header cannot be read";

    jpeg_destroy_decompress (&info);
    return result;
}

juce::uint32 pngBigEndian32 (const unsigned char* p)
{
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | juce::uint32 (p[3]);
}

DecodedPicture decodePng (const void* data, size_t size)
{
    DecodedPicture result;
    // The size the header claims, refused before libpng sees more than the header.
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size >= 24 && std::memcmp (bytes + 12, "IHDR", 4) == 0)
    {
        const juce::int64 width = pngBigEndian32 (bytes + 16), height = pngBigEndian32 (bytes + 20);
        if (width > 0 && height > 0 && ! fitsPictureLimits (width, height))
        {
            result.problem = tooLargeProblem (width, height);
            return result;
        }
    }

    PngErrorText error {};
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, &error, failWithJump, quietWarning);
    if (png == nullptr)
    {
        result.problem = "PNG decoder cannot start";
        return result;
    }
    auto info = png_create_info_struct (png);
    if (info == nullptr)
    {
        png_destroy_read_struct (&png, nullptr, nullptr);
        result.problem = "PNG decoder cannot start";
        return result;
    }

    setPngLimits (png);

    PngSource source { bytes, size, 0, nullptr };
    PngLayout layout;

    if (readPngHeader (&source, png, info, &layout))
    {
        juce::Image image (layout.alpha ? juce::Image::ARGB : juce::Image::RGB, (int) layout.width, (int) layout.height,
                           false, juce::SoftwareImageType());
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
        if (decoded)
            result.image = image;
    }

    if (! result.image.isValid())
        result.problem = "damaged PNG picture"
                       + (error.text[0] != 0 ? ": " + juce::String (juce::CharPointer_UTF8 (error.text)) : juce::String());
    png_destroy_read_struct (&png, &info, nullptr);
    return result;
}
} // namespace

PictureFormat identifyPicture (const void* data, size_t size)
{
    if (data == nullptr)
        return PictureFormat::unknown;
    const auto* bytes = static_cast<const unsigned char*> (data);
    static const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (size >= sizeof (png) && std::memcmp (bytes, png, sizeof (png)) == 0)
        return PictureFormat::png;
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PictureFormat::jpeg;
    if (size >= 6 && (std::memcmp (bytes, "GIF87a", 6) == 0 || std::memcmp (bytes, "GIF89a", 6) == 0))
        return PictureFormat::gif;
    return PictureFormat::unknown;
}

DecodedPicture decodePicture (const void* data, size_t size)
{
    switch (identifyPicture (data, size))
    {
        case PictureFormat::png: return decodePng (data, size);
        case PictureFormat::jpeg: return decodeJpeg (data, size);
        case PictureFormat::gif: return decodeGif (data, size);
        case PictureFormat::unknown: break;
    }
    DecodedPicture refused;
    refused.problem = size == 0 || data == nullptr ? "no picture: the data is empty" : "not a PNG, JPEG or GIF picture";
    return refused;
}

namespace
{
// The picture where the bytes are of the format; an invalid image otherwise.
juce::Image imageIfOf (PictureFormat format, const void* data, size_t size)
{
    return identifyPicture (data, size) == format ? decodePicture (data, size).image : juce::Image();
}
} // namespace

juce::Image decodeResourceImage (const void* data, size_t size) { return decodePicture (data, size).image; }
juce::Image decodePngImage (const void* data, size_t size) { return imageIfOf (PictureFormat::png, data, size); }
juce::Image decodeJpegImage (const void* data, size_t size) { return imageIfOf (PictureFormat::jpeg, data, size); }
juce::Image decodeGifImage (const void* data, size_t size) { return imageIfOf (PictureFormat::gif, data, size); }

bool isIntactPng (const void* data, size_t size)
{
    if (data == nullptr || size < 8 || png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) != 0)
        return false;

    PngErrorText error {};
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, &error, failWithJump, quietWarning);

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

