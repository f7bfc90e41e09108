#include "document/ImageCheck.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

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
} // namespace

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

    // No picture of a document is larger than this; a bigger claim is damage.
    png_set_user_limits (png, 16384, 16384);

    PngSource source { static_cast<const unsigned char*> (data), size, 0, nullptr };
    auto ok = decodesCleanly (&source, png, info);
    png_free (png, source.row);
    png_destroy_read_struct (&png, &info, nullptr);
    return ok;
}

juce::Image decodeResourceImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    static const unsigned char pngStart[] = { 0x89, 'P', 'N', 'G' };

    if (size >= 4 && std::memcmp (data, pngStart, 4) == 0 && ! isIntactPng (data, size))
        return {};

    return juce::ImageFileFormat::loadFrom (data, size);
}
