#include "document/ImageCheck.h"

#include <png.h>

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <gif_lib.h>

#include <csetjmp>
#include <algorithm>
#include <cstring>
#include <limits>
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

juce::String noMemoryProblem (juce::int64 width, juce::int64 height)
{
    return "not enough memory for a picture of " + juce::String (width) + " by " + juce::String (height) + " pixels";
}

// A software image of that size whose pixel memory was obtained, or an invalid image.
juce::Image pixelImage (juce::Image::PixelFormat format, int width, int height, bool clear = false)
{
    try
    {
        juce::Image image (format, width, height, clear, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        if (pixels.data != nullptr)
            return image;
    }
    catch (const std::bad_alloc&)
    {
    }
    return {};
}

// Sizes the vector to count elements; false when the memory cannot be had.
template <typename T>
bool reserveBytes (std::vector<T>& v, size_t count)
{
    try
    {
        v.resize (count);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

int reducedSide (int side, int reduction) { return (int) (((juce::int64) side + (1 << reduction) - 1) >> reduction); }

void premultiplyRow (unsigned char* row, int width)
{
    auto* pixel = reinterpret_cast<juce::PixelARGB*> (row);
    for (int x = 0; x < width; ++x)
        pixel[x].premultiply();
}

// Shrinks a picture by 2^reduction on each side as its rows come, top to bottom: each pixel
// of the smaller picture is the mean of the block of pixels it stands for (the blocks at the
// right and bottom edges may be smaller). Only one row of sums is held. Rows of one grey
// channel go into an RGB picture, each grey mean in all three; rows in red, green, blue order
// (swapRedBlue) go into the framework's blue, green, red order. Rows may also cover only a
// part of the picture, the rest of it clear (zero): rows of partWidth pixels whose first
// pixel is at (left, top) of the picture, the rows of that part in order; the smaller
// picture must then start clear, and only the blocks the part touches are written.
class RowReducer
{
public:
    RowReducer (juce::Image::BitmapData& target, int reduction, int width, int height, int channels, bool swapRedBlue = false,
                int left = 0, int top = 0, int partWidth = -1)
        : out (target), shift (reduction), width (width), height (height), channels (channels), swap (swapRedBlue && channels >= 3),
          left (left), rowWidth (partWidth < 0 ? width : partWidth), y (top)
    {
        ready = out.width == reducedSide (width, reduction) && out.height == reducedSide (height, reduction)
             && (out.pixelStride == channels || (channels == 1 && out.pixelStride == 3))
             && left >= 0 && top >= 0 && rowWidth >= 0 && (juce::int64) left + rowWidth <= width
             && reserveBytes (sums, (size_t) out.width * (size_t) channels);
    }

    bool isReady() const noexcept { return ready; }
    int sourceWidth() const noexcept { return rowWidth; }

    // The next row: rowWidth pixels of channels bytes (the full picture's width unless a part
    // was given).
    void addRow (const unsigned char* row)
    {
        if ((y >> shift) != band)
        {
            flush();
            band = y >> shift;
        }
        if (channels == 1)
        {
            for (int x = left; x < left + rowWidth; ++x, ++row)
                sums[(size_t) (x >> shift)] += row[0];
        }
        else if (channels == 3)
        {
            for (int x = left; x < left + rowWidth; ++x, row += 3)
            {
                auto* sum = sums.data() + (size_t) (x >> shift) * 3;
                sum[0] += row[0];
                sum[1] += row[1];
                sum[2] += row[2];
            }
        }
        else if (channels == 4)
        {
            for (int x = left; x < left + rowWidth; ++x, row += 4)
            {
                auto* sum = sums.data() + (size_t) (x >> shift) * 4;
                sum[0] += row[0];
                sum[1] += row[1];
                sum[2] += row[2];
                sum[3] += row[3];
            }
        }
        else
        {
            for (int x = left; x < left + rowWidth; ++x, row += channels)
            {
                auto* sum = sums.data() + (size_t) (x >> shift) * (size_t) channels;
                for (int c = 0; c < channels; ++c)
                    sum[c] += row[c];
            }
        }
        ++y;
    }

    void finish() { flush(); }

private:
    void flush()
    {
        if (band < 0 || band >= out.height)
            return;
        const int rows = std::min (1 << shift, height - (band << shift));
        auto* line = out.getLinePointer (band);
        const bool grey = channels != out.pixelStride;
        for (int x = 0; x < out.width; ++x)
        {
            const int columns = std::min (1 << shift, width - (x << shift));
            const auto count = (juce::uint32) (rows * columns);
            for (int c = 0; c < channels; ++c)
            {
                auto& sum = sums[(size_t) x * (size_t) channels + (size_t) c];
                const auto mean = (juce::uint8) ((sum + count / 2) / count);
                if (grey)
                    line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = mean;
                else
                    line[x * channels + (swap && c < 3 ? 2 - c : c)] = mean;
                sum = 0;
            }
        }
        band = -1;
    }

    juce::Image::BitmapData& out;
    const int shift, width, height, channels;
    const bool swap;
    const int left, rowWidth;
    std::vector<juce::uint32> sums;
    int y, band = -1;
    bool ready = false;
};

// The picture shrunk by 2^reduction on each side; an invalid image when the memory for the
// smaller one cannot be had.
juce::Image reduceImage (const juce::Image& full, int reduction)
{
    if (reduction <= 0 || ! full.isValid())
        return full;
    auto image = pixelImage (full.getFormat(), reducedSide (full.getWidth(), reduction), reducedSide (full.getHeight(), reduction));
    if (! image.isValid())
        return {};
    const juce::Image::BitmapData source (full, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    RowReducer reducer (pixels, reduction, full.getWidth(), full.getHeight(), source.pixelStride);
    if (! reducer.isReady())
        return {};
    for (int y = 0; y < source.height; ++y)
        reducer.addRow (source.getLinePointer (y));
    reducer.finish();
    return image;
}

// Deflate gives at most 258 bytes for two bits: no compressed data inflates to more than
// about 1032 times its size (a little more is allowed for short streams).
constexpr juce::int64 maxDeflateRatio = 1032;

// A part of a picture (a GIF's frame) whose top left pixel is at (left, top) of a clear
// picture of width x height, that picture 2^reduction times smaller: only the part's pixels
// are gone over. An invalid image when the memory for it cannot be had.
juce::Image reduceOntoScreen (const juce::Image& part, int width, int height, int left, int top, int reduction)
{
    auto image = pixelImage (part.getFormat(), reducedSide (width, reduction), reducedSide (height, reduction), true);
    if (! image.isValid())
        return {};
    const juce::Image::BitmapData source (part, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    RowReducer reducer (pixels, reduction, width, height, source.pixelStride, false, left, top, part.getWidth());
    if (! reducer.isReady() || top + part.getHeight() > height)
        return {};
    for (int y = 0; y < source.height; ++y)
        reducer.addRow (source.getLinePointer (y));
    reducer.finish();
    return image;
}

struct PngSource
{
    const unsigned char* data;
    size_t size;
    size_t position;
    png_bytep row; // freed by the caller, also after a jump out of the decoder
    // The decoding's work, counted row by row as libpng reads them (none for a check).
    PictureWork* work = nullptr;
    juce::int64 width = 0, height = 0;
    bool interlaced = false;
    std::uint64_t factor = 1; // twice over when interlaced, twice again at 16 bits a sample
    int pass = 0;             // the pass and row of the next row read, when interlaced
    juce::int64 passRow = 0;
    size_t afterRows = 0; // compressed bytes read after the last row
    // libpng has given the compressed stream up: what it reads of the image data from here
    // on is skipped unread, not inflated.
    bool streamOver = false;
};

// The rows and columns of one pass of an interlaced PNG picture.
juce::int64 pngPassRows (juce::int64 height, int pass)
{
    static const int startY[] = { 0, 0, 4, 0, 2, 0, 1 }, stepY[] = { 8, 8, 8, 4, 4, 2, 2 };
    return height > startY[pass] ? (height - startY[pass] + stepY[pass] - 1) / stepY[pass] : 0;
}

juce::int64 pngPassColumns (juce::int64 width, int pass)
{
    static const int startX[] = { 0, 4, 0, 2, 0, 1, 0 }, stepX[] = { 8, 8, 4, 4, 2, 2, 1 };
    return width > startX[pass] ? (width - startX[pass] + stepX[pass] - 1) / stepX[pass] : 0;
}

// libpng's report of each row it has read (each row of each pass): the row's pixels are
// counted, and the decoding stops here when the count is refused or it was told to stop.
void countPngRow (png_structp png, png_uint_32, int)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));
    if (source == nullptr || source->work == nullptr)
        return;
    auto columns = source->width;
    if (source->interlaced)
    {
        // libpng reads the passes in order and skips the empty ones.
        while (source->pass < 7 && (pngPassRows (source->height, source->pass) == 0 || pngPassColumns (source->width, source->pass) == 0))
            ++source->pass;
        if (source->pass < 7)
        {
            columns = pngPassColumns (source->width, source->pass);
            if (++source->passRow >= pngPassRows (source->height, source->pass))
            {
                ++source->pass;
                source->passRow = 0;
            }
        }
    }
    if (! source->work->add ((std::uint64_t) columns * source->factor))
        png_error (png, "decoding stopped");
}

// Whether libpng has put out the last row of the picture (of its last pass, when interlaced).
bool pngRowsDone (png_structp png, const PngSource& source)
{
    return source.interlaced ? png_get_current_pass_number (png) >= 7
                             : (juce::int64) png_get_current_row_number (png) >= source.height;
}

void readFromSource (png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));

    if (count > source->size - source->position)
        png_error (png, "read past the end");

    // Compressed image data that libpng reads after the picture's last row goes on inflating
    // (to find the end of the stream) though no pixel comes of it: an intact stream ends within
    // a few bytes there, while a stream built to go on gives deflate's most for each byte. Each
    // such byte is counted as the bytes it may inflate to, as it is read, and the decoding
    // stops where the picture may take no more, or where more follows than any intact stream
    // has there (maxPngBytesAfterRows). Once the stream is over, what follows it (padding in
    // its chunk, or chunks of image data after it) is skipped unread and costs nothing.
    constexpr png_uint_32 idat = 0x49444154; // "IDAT"
    if (source->work != nullptr && ! source->streamOver && (png_get_io_state (png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_DATA
        && png_get_io_chunk_type (png) == idat && pngRowsDone (png, *source))
    {
        source->afterRows += count;
        if (source->afterRows > maxPngBytesAfterRows)
            png_error (png, "its compressed data goes on after its last row");
        if (! source->work->add ((std::uint64_t) count * (std::uint64_t) maxDeflateRatio))
            png_error (png, "decoding stopped");
    }

    std::memcpy (out, source->data + source->position, count);
    source->position += count;
}

void quietWarning (png_structp, png_const_charp) {}

// Once libpng reads the rows (the decoding's work is set only then: a warning about a chunk
// before the image data comes while the header is read), each of its warnings tells that it
// has given the compressed stream up: the stream ended with data after it (also as the last
// row is filled, before that row is counted), gave more than the rows, or is damaged after
// them. Either way it inflates no more: what it reads of the image data from here on, it skips.
// The warning's words are not read.
void noteWarning (png_structp png, png_const_charp)
{
    if (auto* source = static_cast<PngSource*> (png_get_io_ptr (png)); source != nullptr && source->work != nullptr)
        source->streamOver = true;
}

// Past the last row libpng has ended the compressed stream: the end of the picture skips
// whatever image data it still meets.
void readPngEnd (png_structp png, png_infop info)
{
    if (auto* source = static_cast<PngSource*> (png_get_io_ptr (png)))
        source->streamOver = true;
    png_read_end (png, info);
}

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
// has an alpha channel or a transparent colour, in the framework's byte order; or, for a
// grey picture without transparency read row by row into a smaller one, 8-bit grey.
struct PngLayout
{
    png_uint_32 width = 0, height = 0;
    bool alpha = false, grey = false;
    bool rgbOrder = false; // read row by row into a smaller picture, which puts blue first
    int channels() const noexcept { return grey ? 1 : alpha ? 4 : 3; }
};

void setPngLimits (png_structp png)
{
    // No picture of a document is larger than this; a bigger claim is damage.
    png_set_user_limits (png, maxPictureSide, maxPictureSide);
    // A chunk's length is a claim of the file: none may make libpng take more than this, and
    // only so many ancillary chunks are kept.
    png_set_chunk_malloc_max (png, maxPngChunkBytes);
    png_set_chunk_cache_max (png, 128);
    // Of the ancillary chunks only the transparent colour (tRNS) matters to a picture in a
    // document: all the others, known (texts, calibrations pCAL and sCAL, suggested palettes
    // sPLT, colour profiles...) or not, are skipped unread, so none of them costs memory.
    png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
}

// Only C objects live in these frames, so the jump back skips no destructor. Each phase sets
// the jump target to its own frame.
bool readPngHeader (PngSource* source, png_structp png, png_infop info, bool reduced, PngLayout* layout)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_set_read_fn (png, source, readFromSource);
    png_read_info (png, info);

    const auto colourType = png_get_color_type (png, info);
    layout->alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid (png, info, PNG_INFO_tRNS) != 0;
    // A grey picture read row by row into a smaller one is reduced as grey: a third of the
    // work of its RGB rows.
    layout->grey = reduced && colourType == PNG_COLOR_TYPE_GRAY && ! layout->alpha
                && png_get_interlace_type (png, info) == PNG_INTERLACE_NONE;
    if (png_get_bit_depth (png, info) == 16)
        png_set_strip_16 (png);
    png_set_expand (png); // palettes, grey below 8 bits and transparent colours
    if ((colourType == PNG_COLOR_TYPE_GRAY && ! layout->grey) || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    layout->rgbOrder = reduced && png_get_interlace_type (png, info) == PNG_INTERLACE_NONE;
    if (! layout->rgbOrder)
        png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    layout->width = png_get_image_width (png, info);
    layout->height = png_get_image_height (png, info);
    return layout->width > 0 && layout->height > 0
        && png_get_rowbytes (png, info) == (png_size_t) layout->width * (png_size_t) layout->channels()
        && png_get_channels (png, info) == layout->channels();
}

bool readPngRows (png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    png_read_image (png, rows);
    readPngEnd (png, info);
    return true;
}

//==============================================================================
// libjpeg requires its fatal-error handler not to return: this one jumps back to the phase
// that started the work. Warnings (corrupt or truncated data) are counted, not printed.
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool failOnWarning = false;
    // The decoding's work (none while only the header is read): the scans are counted as the
    // decoder reads them, the pixels as the rows come out.
    PictureWork* work = nullptr;
    std::uint64_t pixels = 0;
    int scans = 0;
};

void jpegJump (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void jpegCountWarning (j_common_ptr info, int level)
{
    if (level < 0)
    {
        ++info->err->num_warnings;
        // While the pixels are read, damaged or cut-short data ends the decoding at once
        // instead of being padded.
        if (reinterpret_cast<JpegErrors*> (info->err)->failOnWarning)
            std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
    }
}

void jpegQuiet (j_common_ptr) {}

// libjpeg's progress monitor, called before each row of each scan the decoder consumes and
// before each row it puts out: each scan after the first is charged when the decoder has
// read its start and before it decodes any of it (the decoder goes over every block of the
// picture once more for it), and every call is a check whether to go on. A refused charge or
// a decoding told to stop jumps back out of the decoder, as its errors do.
void jpegProgress (j_common_ptr common)
{
    auto* errors = reinterpret_cast<JpegErrors*> (common->err);
    if (errors->work == nullptr || ! common->is_decompressor)
        return;
    const int scan = reinterpret_cast<j_decompress_ptr> (common)->input_scan_number;
    std::uint64_t amount = 0;
    if (scan > errors->scans)
    {
        amount = (std::uint64_t) (std::max (scan, 1) - std::max (errors->scans, 1)) * (errors->pixels / 8 + 1);
        errors->scans = scan;
        errors->work->setPasses (scan);
    }
    if (! errors->work->add (amount))
        std::longjmp (errors->jump, 1);
}

// Only C objects live in these frames, so a jump back skips no destructor. Each phase sets
// the jump target to its own frame.
bool createJpegDecoder (jpeg_decompress_struct* info, JpegErrors* errors)
{
    if (setjmp (errors->jump))
        return false;

    jpeg_create_decompress (info);
    return true;
}

bool readJpegHeader (jpeg_decompress_struct* info, JpegErrors* errors, const unsigned char* data, size_t size,
                     int scaleDenominator, bool* tooLarge)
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
    // A smaller picture straight from the decoder (1/2, 1/4 or 1/8 on a side, rounded up).
    info->scale_num = 1;
    info->scale_denom = (unsigned int) scaleDenominator;
    jpeg_calc_output_dimensions (info);
    return info->out_color_components == 3;
}

// The buffer of a JPEG picture of several scans (progressive, or with components in scans of
// their own): the decoder holds every coefficient of every component from the first scan to
// the output, zeroes it before the first scan, fills it scan by scan and goes over it all once
// more to put out the rows. Its blocks are rounded as the decoder rounds them, from the
// decoder's own sizes once the header is read. None for a picture of one scan, decoded a row
// of blocks at a time.
struct JpegCoefficientBuffer
{
    std::uint64_t coefficients = 0, bytes = 0;
};

JpegCoefficientBuffer jpegCoefficientBuffer (const jpeg_decompress_struct& info)
{
    JpegCoefficientBuffer buffer;
    if (! info.progressive_mode && info.comps_in_scan >= info.num_components)
        return buffer;
    const auto roundUp = [] (std::uint64_t n, int multiple) { return multiple > 0 ? (n + (std::uint64_t) multiple - 1) / (std::uint64_t) multiple * (std::uint64_t) multiple : n; };
    for (int c = 0; c < info.num_components; ++c)
    {
        const auto& component = info.comp_info[c];
        const auto blocks = roundUp (component.width_in_blocks, component.h_samp_factor) * roundUp (component.height_in_blocks, component.v_samp_factor);
        buffer.coefficients += blocks * DCTSIZE2;
        buffer.bytes += blocks * sizeof (JBLOCK);
    }
    return buffer;
}

juce::String coefficientBufferProblem (juce::int64 width, juce::int64 height, std::uint64_t bytes)
{
    return "picture of " + juce::String (width) + " by " + juce::String (height) + " pixels needs "
         + juce::String (prim::withSeparators (bytes)) + " bytes for its coefficients while its scans are decoded, more than the "
         + juce::String (prim::withSeparators (maxJpegCoefficientBytes)) + " any picture may take";
}

// Damaged or cut-short data fails at its first warning from here on, also inside
// jpeg_start_decompress, which reads every scan of a progressive picture.
bool startJpegDecoder (jpeg_decompress_struct* info, JpegErrors* errors)
{
    if (setjmp (errors->jump))
        return false;

    errors->failOnWarning = true;
    if (info->err->num_warnings != 0)
        return false;
    return jpeg_start_decompress (info) != FALSE;
}

bool readJpegRows (jpeg_decompress_struct* info, JpegErrors* errors, unsigned char* pixels, size_t lineStride)
{
    if (setjmp (errors->jump))
        return false;

    juce::int64 counted = 0; // rows of the full picture whose pixels were charged
    while (info->output_scanline < info->output_height)
    {
        JSAMPROW row = pixels + info->output_scanline * lineStride;
        // Each row put out stands for scale_denom rows of the full picture: every pixel of
        // the picture is decoded, whatever size it comes out at.
        const auto covered = std::min<juce::int64> (info->image_height, (juce::int64) (info->output_scanline + 1) * info->scale_denom);
        if (errors->work != nullptr && ! errors->work->add ((std::uint64_t) (covered - counted) * info->image_width))
            return false;
        counted = covered;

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
// With headerOnly the decoders stop before any pixel memory and give the size there.
DecodedPicture decodeGif (const void* data, size_t size, int reduction, PictureWork* work, PictureHeader* headerOnly = nullptr)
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
        else if (headerOnly != nullptr)
        {
            headerOnly->width = (int) width;
            headerOnly->height = (int) height;
        }
        // At full size the frame is decoded onto the screen. Smaller, only the frame is
        // decoded and then reduced onto the smaller screen: the rest of the screen is clear,
        // and costs neither memory nor work however large it is.
        else if (auto image = reduction == 0 ? pixelImage (juce::Image::ARGB, (int) width, (int) height, true)
                                              : pixelImage (juce::Image::ARGB, frame.Width, frame.Height, true);
                 ! image.isValid())
            result.problem = noMemoryProblem (width, height);
        else
        {
            const int left = reduction == 0 ? frame.Left : 0, top = reduction == 0 ? frame.Top : 0;
            std::vector<GifPixelType> line ((size_t) frame.Width);
            bool decoded = true;
            {
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                for (const int y : gifRowOrder (frame.Height, frame.Interlace))
                {
                    if (work != nullptr && ! work->add ((std::uint64_t) frame.Width))
                    {
                        result.problem = work->getProblem();
                        decoded = false;
                        break;
                    }
                    if (DGifGetLine (gif, line.data(), frame.Width) == GIF_ERROR)
                    {
                        result.problem = gifProblem ("the frame's pixels are damaged", gif->Error);
                        decoded = false;
                        break;
                    }
                    auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (top + y)) + left;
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
                result.image = reduction == 0 ? image : reduceOntoScreen (image, (int) width, (int) height, frame.Left, frame.Top, reduction);
            if (decoded && ! result.image.isValid())
                result.problem = noMemoryProblem (width, height);
        }
    }

    DGifCloseFile (gif, &error);
    return result;
}

// The size a header claims, kept when the picture is refused for it.
void setClaimedSize (PictureHeader& header, std::uint64_t width, std::uint64_t height)
{
    constexpr std::uint64_t largest = (std::uint64_t) std::numeric_limits<int>::max();
    header.claimedWidth = (int) std::min (width, largest);
    header.claimedHeight = (int) std::min (height, largest);
}

DecodedPicture decodeJpeg (const void* data, size_t size, int reduction, PictureWork* work, PictureHeader* headerOnly = nullptr)
{
    DecodedPicture result;
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegJump;
    errors.manager.emit_message = jpegCountWarning;
    errors.manager.output_message = jpegQuiet;

    jpeg_progress_mgr progress {}; // outlives the decoder's use of it
    bool tooLarge = false;
    const int decoderReduction = std::min (reduction, 3);
    if (createJpegDecoder (&info, &errors)
        && readJpegHeader (&info, &errors, static_cast<const unsigned char*> (data), size, 1 << decoderReduction, &tooLarge))
    {
        const auto buffer = jpegCoefficientBuffer (info);
        if (buffer.bytes > maxJpegCoefficientBytes)
        {
            result.problem = coefficientBufferProblem (info.image_width, info.image_height, buffer.bytes);
            if (headerOnly != nullptr)
                setClaimedSize (*headerOnly, info.image_width, info.image_height);
            jpeg_destroy_decompress (&info);
            return result;
        }
        if (headerOnly != nullptr)
        {
            headerOnly->width = (int) info.image_width;
            headerOnly->height = (int) info.image_height;
            headerOnly->bufferedCoefficients = buffer.coefficients;
            jpeg_destroy_decompress (&info);
            return result;
        }
        // The coefficients of a picture of several scans are counted before the decoder
        // takes their buffer (in jpeg_start_decompress, before its first scan).
        if (work != nullptr && buffer.coefficients > 0 && ! work->add (buffer.coefficients))
        {
            result.problem = work->getProblem();
            jpeg_destroy_decompress (&info);
            return result;
        }
        // The picture's memory is taken only once the data has been read as far as the
        // decoder needs before the first row.
        progress.progress_monitor = jpegProgress;
        info.progress = &progress;
        errors.work = work;
        errors.pixels = (std::uint64_t) info.image_width * info.image_height;
        const bool started = startJpegDecoder (&info, &errors);
        auto image = started ? pixelImage (juce::Image::RGB, (int) info.output_width, (int) info.output_height) : juce::Image();
        bool decoded = false;
        if (image.isValid())
        {
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            decoded = pixels.pixelStride == 3 && readJpegRows (&info, &errors, pixels.data, (size_t) pixels.lineStride);
        }
        if (decoded)
            result.image = reduceImage (image, reduction - decoderReduction);
        if (work != nullptr && work->mustStop())
            result.problem = work->getProblem();
        else if (! started)
            result.problem = "damaged or truncated JPEG picture";
        else if (! image.isValid() || (decoded && ! result.image.isValid()))
            result.problem = noMemoryProblem (info.image_width, info.image_height);
        else if (! decoded)
            result.problem = "damaged or truncated JPEG picture";
    }
    else if (tooLarge)
    {
        result.problem = tooLargeProblem (info.image_width, info.image_height);
        if (headerOnly != nullptr)
            setClaimedSize (*headerOnly, info.image_width, info.image_height);
    }
    else
        result.problem = "damaged JPEG picture: its header cannot be read";

    jpeg_destroy_decompress (&info);
    return result;
}

juce::uint32 pngBigEndian32 (const unsigned char* p)
{
    return (juce::uint32 (p[0]) << 24) | (juce::uint32 (p[1]) << 16) | (juce::uint32 (p[2]) << 8) | juce::uint32 (p[3]);
}

// The bytes the filtered rows of a PNG picture take before compression: every pass of an
// interlaced picture, each row with its filter byte.
juce::int64 pngFilteredBytes (juce::int64 width, juce::int64 height, int bitsPerPixel, bool interlaced)
{
    auto rowsBytes = [bitsPerPixel] (juce::int64 rows, juce::int64 columns)
    { return rows > 0 && columns > 0 ? rows * (1 + (columns * bitsPerPixel + 7) / 8) : 0; };
    if (! interlaced)
        return rowsBytes (height, width);
    static const int startX[] = { 0, 4, 0, 2, 0, 1, 0 }, startY[] = { 0, 0, 4, 0, 2, 0, 1 };
    static const int stepX[] = { 8, 8, 4, 4, 2, 2, 1 }, stepY[] = { 8, 8, 8, 4, 4, 2, 2 };
    juce::int64 total = 0;
    for (int pass = 0; pass < 7; ++pass)
        total += rowsBytes ((height - startY[pass] + stepY[pass] - 1) / stepY[pass],
                            (width - startX[pass] + stepX[pass] - 1) / stepX[pass]);
    return total;
}

// The chunk structure of PNG bytes, walked before libpng sees them: every chunk lies whole
// within the data, the header comes first, the end chunk is there, and the compressed image
// data can hold the pixels the header claims. The claimed size, or the problem.
PictureHeader checkPngChunks (const unsigned char* bytes, size_t size)
{
    PictureHeader header;
    const juce::String damaged ("damaged PNG picture: ");
    size_t at = 8;
    juce::int64 imageData = 0;
    int bitsPerPixel = 0;
    bool interlaced = false, ended = false;

    while (! ended)
    {
        if (size - at < 12)
        {
            header.problem = damaged + "cut short";
            return header;
        }
        const auto length = pngBigEndian32 (bytes + at);
        const auto* type = bytes + at + 4;
        if (length > 0x7FFFFFFFu)
        {
            header.problem = damaged + "a chunk claims " + juce::String ((juce::int64) length) + " bytes";
            return header;
        }
        if (length > size - at - 12)
        {
            header.problem = damaged + "cut short: a chunk claims " + juce::String ((juce::int64) length) + " bytes, "
                           + juce::String ((juce::int64) (size - at - 12)) + " follow";
            return header;
        }
        const auto* data = type + 4;
        const bool first = at == 8;
        if (first != (std::memcmp (type, "IHDR", 4) == 0) || (first && length != 13))
        {
            header.problem = damaged + "its header chunk is missing";
            return header;
        }
        if (first)
        {
            const juce::int64 width = pngBigEndian32 (data), height = pngBigEndian32 (data + 4);
            if (width > 0 && height > 0 && ! fitsPictureLimits (width, height))
            {
                header.problem = tooLargeProblem (width, height);
                setClaimedSize (header, (std::uint64_t) width, (std::uint64_t) height);
                return header;
            }
            const int depth = data[8], colourType = data[9];
            const int samples = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
            bitsPerPixel = samples * depth;
            interlaced = data[12] != 0;
            header.width = (int) width;
            header.height = (int) height;
            if (width == 0 || height == 0 || depth == 0 || depth > 16)
            {
                header.problem = damaged + "its header is invalid";
                return header;
            }
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
            imageData += length;
        else if (std::memcmp (type, "IEND", 4) == 0)
            ended = true;
        at += 12 + (size_t) length;
    }

    const auto needed = pngFilteredBytes (header.width, header.height, bitsPerPixel, interlaced);
    if (needed > imageData * maxDeflateRatio + 4096)
        header.problem = damaged + "its " + juce::String (imageData) + " bytes of compressed data cannot hold "
                       + juce::String (header.width) + " by " + juce::String (header.height) + " pixels";
    return header;
}

// The rows of the picture whose non-interlaced rows libpng hands out one at a time, each
// added to the reduction as it comes: only a row of the full picture is ever held.
bool readPngRowsReduced (png_structp png, png_infop info, png_bytep row, png_uint_32 height, bool alpha,
                         RowReducer* reducer)
{
    if (setjmp (png_jmpbuf (png)))
        return false;

    for (png_uint_32 y = 0; y < height; ++y)
    {
        png_read_row (png, row, nullptr);
        if (alpha)
            premultiplyRow (row, reducer->sourceWidth());
        reducer->addRow (row);
    }
    readPngEnd (png, info);
    return true;
}

DecodedPicture decodePng (const void* data, size_t size, int reduction, PictureWork* work)
{
    DecodedPicture result;
    // The chunk structure and the size the header claims, checked before libpng sees more
    // than the header: no chunk reaches past the data, and the compressed data can hold the
    // pixels.
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (const auto header = checkPngChunks (bytes, size); header.problem.isNotEmpty())
    {
        result.problem = header.problem;
        return result;
    }

    PngErrorText error {};
    auto png = png_create_read_struct (PNG_LIBPNG_VER_STRING, &error, failWithJump, noteWarning);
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
    bool noMemory = false;

    if (readPngHeader (&source, png, info, reduction > 0, &layout))
    {
        // checkPngChunks found the header chunk first and whole: depth at 24, interlace at 28.
        source.work = work;
        source.width = (juce::int64) png_get_image_width (png, info);
        source.height = (juce::int64) png_get_image_height (png, info);
        source.interlaced = bytes[28] != 0;
        source.factor = (source.interlaced ? 2u : 1u) * (bytes[24] == 16 ? 2u : 1u);
        png_set_read_status_fn (png, countPngRow);
        const auto format = layout.alpha ? juce::Image::ARGB : juce::Image::RGB;
        const int channels = layout.channels();
        const bool interlaced = png_get_interlace_type (png, info) != PNG_INTERLACE_NONE;
        const auto fullWidth = (int) layout.width, fullHeight = (int) layout.height;

        if (reduction > 0 && ! interlaced)
        {
            // Row by row into the smaller picture.
            auto image = pixelImage (format, reducedSide (fullWidth, reduction), reducedSide (fullHeight, reduction));
            std::vector<png_byte> row;
            if (image.isValid() && reserveBytes (row, (size_t) fullWidth * (size_t) channels))
            {
                bool decoded = false;
                {
                    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                    RowReducer reducer (pixels, reduction, fullWidth, fullHeight, channels, layout.rgbOrder);
                    decoded = reducer.isReady() && readPngRowsReduced (png, info, row.data(), layout.height, layout.alpha, &reducer);
                    if (decoded)
                        reducer.finish();
                    noMemory = ! reducer.isReady();
                }
                if (decoded)
                    result.image = image;
            }
            else
                noMemory = true;
        }
        else
        {
            auto image = pixelImage (format, fullWidth, fullHeight);
            std::vector<png_bytep> rows;
            bool decoded = false;
            if (image.isValid() && reserveBytes (rows, (size_t) fullHeight))
            {
                juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
                if (pixels.pixelStride == channels)
                {
                    for (int y = 0; y < fullHeight; ++y)
                        rows[(size_t) y] = pixels.getLinePointer (y);

                    decoded = readPngRows (png, info, rows.data());

                    if (decoded && layout.alpha)
                        for (int y = 0; y < pixels.height; ++y)
                            premultiplyRow (pixels.getLinePointer (y), pixels.width);
                }
            }
            else
                noMemory = true;
            if (decoded)
                result.image = reduction > 0 ? reduceImage (image, reduction) : image;
            noMemory = noMemory || (decoded && ! result.image.isValid());
        }
    }

    if (work != nullptr && work->mustStop())
        result.problem = work->getProblem();
    else if (noMemory)
        result.problem = noMemoryProblem (layout.width, layout.height);
    else if (! result.image.isValid())
        result.problem = "damaged PNG picture"
                       + (error.text[0] != 0 ? ": " + juce::String (juce::CharPointer_UTF8 (error.text)) : juce::String());
    png_destroy_read_struct (&png, &info, nullptr);
    return result;
}

// The scans of JPEG bytes, counted by walking their markers: each start of scan, its
// compressed data skipped to the next marker that is neither a restart nor a stuffed byte.
// Reads each byte at most once; stops at the end of the picture or of the bytes.
int countJpegScans (const unsigned char* d, size_t n)
{
    int scans = 0;
    size_t at = 2;
    while (at + 1 < n)
    {
        if (d[at] != 0xFF || d[at + 1] == 0xFF)
        {
            ++at; // fill bytes and anything between segments
            continue;
        }
        const int marker = d[at + 1];
        if (marker == 0xD9)
            break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || at + 3 >= n)
        {
            at += 2;
            continue;
        }
        at += 2 + (size_t) ((d[at + 2] << 8) | d[at + 3]);
        if (marker != 0xDA)
            continue;
        ++scans;
        while (at + 1 < n && ! (d[at] == 0xFF && d[at + 1] != 0 && ! (d[at + 1] >= 0xD0 && d[at + 1] <= 0xD7)))
            ++at;
    }
    return scans;
}

juce::String unknownPictureProblem (const void* data, size_t size)
{
    return size == 0 || data == nullptr ? "no picture: the data is empty" : "not a PNG, JPEG or GIF picture";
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

std::string pictureWords (const PictureHeader& header)
{
    return "picture of " + std::to_string (header.width) + " by " + std::to_string (header.height) + " pixels";
}

PictureWork::PictureWork (prim::OpenContext& c, const PictureHeader& h, size_t bytes, std::uint64_t alreadyPaid,
                          const std::atomic<bool>* stopFlag)
    : context (c), header (h), pictureBytes (bytes), paid (alreadyPaid),
      mayTake (pictureWorkFloor + pictureWorkPerByte * (std::uint64_t) bytes), stop (stopFlag)
{
}

bool PictureWork::add (std::uint64_t amount)
{
    if (onProgress)
        onProgress();
    if (ended)
        return false;
    if (stop != nullptr && stop->load())
    {
        ended = stoppedByCaller = true;
        problem = "the picture's decoding was stopped";
        return false;
    }
    done = amount > ~std::uint64_t (0) - done ? ~std::uint64_t (0) : done + amount;
    if (done <= paid)
        return true;
    if (done > mayTake)
    {
        ended = true;
        problem = juce::String (pictureWords (header))
                + (passesSeen > 1 ? " in " + juce::String (passesSeen) + " scans" : juce::String())
                + " takes more than the " + prim::withSeparators (mayTake) + " pixels of decoding that its "
                + prim::withSeparators (pictureBytes) + " bytes may take";
        return false;
    }
    // Beyond what was paid before: charged to the file as it is done.
    if (! context.chargeItem (prim::OpenContext::Cost::decodedPixels, done - paid))
    {
        ended = true;
        problem = context.refusalOf (prim::OpenContext::Cost::decodedPixels, done - paid, pictureWords (header));
        return false;
    }
    paid = done;
    return true;
}

DecodedPicture decodePicture (const void* data, size_t size, PictureWork& work, int reduction)
{
    reduction = juce::jlimit (0, maxPictureReduction, reduction);
    DecodedPicture picture;
    try
    {
        switch (identifyPicture (data, size))
        {
            case PictureFormat::png: picture = decodePng (data, size, reduction, &work); break;
            case PictureFormat::jpeg: picture = decodeJpeg (data, size, reduction, &work); break;
            case PictureFormat::gif: picture = decodeGif (data, size, reduction, &work); break;
            case PictureFormat::unknown: picture.problem = unknownPictureProblem (data, size); break;
        }
    }
    catch (const std::bad_alloc&)
    {
        picture = {};
        picture.problem = "not enough memory for the picture";
    }
    if (work.mustStop())
    {
        picture.image = {};
        picture.problem = work.getProblem();
    }
    return picture;
}

DecodedPicture decodePicture (const void* data, size_t size, prim::OpenContext& context, int reduction, PicturePayment payment)
{
    DecodedPicture refused;
    try
    {
        // What the headers already refuse costs no decoding; what they promise is paid for
        // before it is decoded, damaged or not, and the decoder charges what it does beyond.
        const auto header = readPictureHeader (data, size);
        if (header.problem.isNotEmpty())
        {
            refused.problem = header.problem;
            return refused;
        }
        if (payment == PicturePayment::charge && ! context.chargeItem (prim::OpenContext::Cost::decodedPixels, header.work))
        {
            refused.problem = context.refusalOf (prim::OpenContext::Cost::decodedPixels, header.work, pictureWords (header));
            return refused;
        }
        PictureWork work (context, header, size, header.work);
        auto picture = decodePicture (data, size, work, reduction);
        picture.charged = payment == PicturePayment::charge ? work.getPaid() : work.getPaid() - header.work;
        return picture;
    }
    catch (const std::bad_alloc&)
    {
        refused.problem = "not enough memory for the picture";
    }
    return refused;
}

PictureHeader readPictureHeader (const void* data, size_t size)
{
    PictureHeader header;
    DecodedPicture refused;
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto format = identifyPicture (data, size);
    switch (format)
    {
        case PictureFormat::png: header = checkPngChunks (bytes, size); refused.problem = header.problem; break;
        case PictureFormat::jpeg: refused = decodeJpeg (data, size, 0, nullptr, &header); break;
        case PictureFormat::gif: refused = decodeGif (data, size, 0, nullptr, &header); break;
        case PictureFormat::unknown: refused.problem = unknownPictureProblem (data, size); break;
    }
    if (refused.problem.isNotEmpty())
    {
        PictureHeader refusedHeader { 0, 0, refused.problem };
        refusedHeader.claimedWidth = header.claimedWidth;
        refusedHeader.claimedHeight = header.claimedHeight;
        return refusedHeader;
    }

    // What decoding will take, from the headers alone: the pixels, times the passes the
    // decoder makes over them.
    const std::uint64_t pixels = (std::uint64_t) header.width * (std::uint64_t) header.height;
    std::uint64_t work = pixels;
    if (format == PictureFormat::png)
    {
        // checkPngChunks found the header chunk first and whole: depth at 24, interlace at 28.
        const bool interlaced = bytes[28] != 0, wide = bytes[24] == 16;
        header.passes = interlaced ? 7 : 1;
        work = pixels * (interlaced ? 2u : 1u) * (wide ? 2u : 1u);
    }
    else if (format == PictureFormat::jpeg)
    {
        // Each further scan goes over every block of the picture once more, and a picture of
        // several scans is decoded into a buffer of all its coefficients.
        header.passes = std::max (1, countJpegScans (bytes, size));
        work = pixels + (std::uint64_t) (header.passes - 1) * (pixels / 8 + 1) + header.bufferedCoefficients;
    }
    header.work = work;
    header.claimedWidth = header.width;
    header.claimedHeight = header.height;

    const auto mayTake = pictureWorkFloor + pictureWorkPerByte * (std::uint64_t) size;
    if (work > mayTake)
        header.problem = "picture of " + juce::String (header.width) + " by " + juce::String (header.height) + " pixels"
                       + (header.passes > 1 ? " in " + juce::String (header.passes) + (format == PictureFormat::jpeg ? " scans" : " passes")
                                            : juce::String())
                       + " would take " + prim::withSeparators (work) + " pixels of decoding, more than the "
                       + prim::withSeparators (mayTake) + " that its " + prim::withSeparators (size) + " bytes may take";
    return header;
}

namespace
{
// The picture where the bytes are of the format; an invalid image otherwise.
juce::Image imageIfOf (PictureFormat format, const void* data, size_t size, prim::OpenContext& context)
{
    return identifyPicture (data, size) == format ? decodePicture (data, size, context).image : juce::Image();
}
} // namespace

juce::Image reducePicture (const juce::Image& picture, int reduction)
{
    return reduceImage (picture, juce::jlimit (0, maxPictureReduction, reduction));
}

juce::Image decodeResourceImage (const void* data, size_t size, prim::OpenContext& context)
{
    return decodePicture (data, size, context).image;
}
juce::Image decodePngImage (const void* data, size_t size, prim::OpenContext& context)
{
    return imageIfOf (PictureFormat::png, data, size, context);
}
juce::Image decodeJpegImage (const void* data, size_t size, prim::OpenContext& context)
{
    return imageIfOf (PictureFormat::jpeg, data, size, context);
}
juce::Image decodeGifImage (const void* data, size_t size, prim::OpenContext& context)
{
    return imageIfOf (PictureFormat::gif, data, size, context);
}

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

