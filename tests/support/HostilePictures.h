#pragma once

// PNG pictures put together chunk by chunk for the picture tests, the picture benchmarks and
// the picture fuzz seeds: pictures that claim millions of pixels in a few bytes, chunks that
// claim gigabytes, and intact all-zero pictures of any size (compressed row by row, so a
// 6000 × 4000 one costs no more memory than a row).

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hostilepictures
{
using Bytes = std::vector<std::uint8_t>;

inline void appendBigEndian32 (Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (std::uint8_t (v >> shift));
}

// One chunk: its length, type, data and CRC.
inline void appendChunk (Bytes& out, const char* type, const Bytes& data)
{
    appendBigEndian32 (out, (std::uint32_t) data.size());
    const size_t typeAt = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());
    const auto crc = crc32 (0, out.data() + typeAt, (uInt) (out.size() - typeAt));
    appendBigEndian32 (out, (std::uint32_t) crc);
}

// A chunk whose length field claims more than the data that follows it (no CRC).
inline void appendClaimingChunk (Bytes& out, const char* type, std::uint32_t claimedLength, const Bytes& data)
{
    appendBigEndian32 (out, claimedLength);
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());
}

inline Bytes signature() { return { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A }; }

// colourType 2 RGB, 6 RGBA; 8 bits a sample.
inline Bytes headerData (std::uint32_t width, std::uint32_t height, int colourType, bool interlaced = false)
{
    Bytes data;
    appendBigEndian32 (data, width);
    appendBigEndian32 (data, height);
    data.push_back (8);
    data.push_back ((std::uint8_t) colourType);
    data.push_back (0);
    data.push_back (0);
    data.push_back (interlaced ? 1 : 0);
    return data;
}

// The zlib stream of height rows of rowBytes zero bytes, each after its filter byte 0.
inline Bytes zeroRowsDeflated (std::uint32_t height, size_t rowBytes)
{
    z_stream stream {};
    deflateInit (&stream, Z_BEST_COMPRESSION);
    Bytes row (rowBytes + 1, 0), out, buffer (1 << 16);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        stream.next_in = row.data();
        stream.avail_in = (uInt) row.size();
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            stream.next_out = buffer.data();
            stream.avail_out = (uInt) buffer.size();
            deflate (&stream, flush);
            out.insert (out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    }
    deflateEnd (&stream);
    return out;
}

// An intact all-zero (black) RGB picture of width × height.
inline Bytes zeroPng (std::uint32_t width, std::uint32_t height)
{
    Bytes out = signature();
    appendChunk (out, "IHDR", headerData (width, height, 2));
    appendChunk (out, "IDAT", zeroRowsDeflated (height, (size_t) width * 3));
    appendChunk (out, "IEND", {});
    return out;
}

// The picture with a private ancillary chunk (skipped by decoders) of zeros before its end
// chunk, so that it holds at least `bytes` bytes: an all-zero picture so padded holds what
// its decoding may take.
inline Bytes paddedPng (Bytes png, size_t bytes)
{
    const Bytes end (png.end() - 12, png.end());
    png.erase (png.end() - 12, png.end());
    if (png.size() + 24 < bytes)
        appendChunk (png, "vlPd", Bytes (bytes - png.size() - 24, 0));
    png.insert (png.end(), end.begin(), end.end());
    return png;
}

// The picture with a private ancillary chunk (skipped by decoders) holding the number
// before its end chunk: copies of other numbers show the same but differ in their bytes, so
// that a document holds each as a picture of its own (it holds the same bytes once).
inline Bytes numberedPng (Bytes png, std::uint32_t number)
{
    if (png.size() < 12)
        return png; // no end chunk to put it before
    const Bytes end (png.end() - 12, png.end());
    png.erase (png.end() - 12, png.end());
    Bytes data;
    appendBigEndian32 (data, number);
    appendChunk (png, "vlCp", data);
    png.insert (png.end(), end.begin(), end.end());
    return png;
}

// An all-zero RGB picture of width × height padded to what its decoding may take.
inline Bytes heldZeroPng (std::uint32_t width, std::uint32_t height)
{
    return paddedPng (zeroPng (width, height), (size_t) width * height / 256 + 1024);
}

// A 64-byte picture that claims width × height RGBA pixels: its image data is the first 7
// bytes of the zero picture's compressed rows, and its end chunk follows at once.
inline Bytes cutShortPng (std::uint32_t width, std::uint32_t height)
{
    Bytes out = signature();
    appendChunk (out, "IHDR", headerData (width, height, 6));
    const auto rows = zeroRowsDeflated (4, (size_t) width * 4);
    appendChunk (out, "IDAT", Bytes (rows.begin(), rows.begin() + 7));
    appendChunk (out, "IEND", {});
    return out;
}

// The same claim whose image data stops in the middle of its chunk: the file ends there.
inline Bytes truncatedPng (std::uint32_t width, std::uint32_t height)
{
    Bytes out = signature();
    appendChunk (out, "IHDR", headerData (width, height, 6));
    const auto rows = zeroRowsDeflated (height > 64 ? 64 : height, (size_t) width * 4);
    appendClaimingChunk (out, "IDAT", (std::uint32_t) rows.size() * 64, Bytes (rows.begin(), rows.begin() + (long) std::min<size_t> (rows.size(), 20)));
    return out;
}

// A 1 × 1 picture with a chunk of that kind (e.g. "pCAL", "sCAL", "sPLT") before its image
// data whose length claims claimedLength bytes; only the first bytes of its data follow.
inline Bytes chunkClaimPng (const char* type, std::uint32_t claimedLength)
{
    Bytes out = signature();
    appendChunk (out, "IHDR", headerData (1, 1, 2));
    const char* content = "claim\0\x08\x00\x01\x00\x02\x00\x03";
    appendClaimingChunk (out, type, claimedLength, Bytes (content, content + 14));
    return out;
}

// A 1 × 1 picture carrying count intact chunks of that kind, each of chunkBytes bytes (a
// suggested-palette chunk "sPLT" holds a name, a depth and 6-byte entries).
inline Bytes manyChunksPng (const char* type, int count, size_t chunkBytes)
{
    Bytes out = signature();
    appendChunk (out, "IHDR", headerData (1, 1, 2));
    for (int i = 0; i < count; ++i)
    {
        Bytes data (chunkBytes, 0);
        const std::string name = "p" + std::to_string (i);
        std::memcpy (data.data(), name.c_str(), name.size() + 1);
        data[name.size() + 1] = 8;
        appendChunk (out, type, data);
    }
    appendChunk (out, "IDAT", zeroRowsDeflated (1, 3));
    appendChunk (out, "IEND", {});
    return out;
}
} // namespace hostilepictures

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include "support/GifBytes.h"

namespace hostilepictures
{
// The zlib stream of `count` zero bytes, compressed in pieces of 64 KiB.
inline Bytes zerosDeflated (std::uint64_t count)
{
    z_stream stream {};
    deflateInit (&stream, Z_BEST_COMPRESSION);
    Bytes zeros (1 << 16, 0), out, buffer (1 << 16);
    std::uint64_t left = count;
    do
    {
        const auto piece = (uInt) std::min<std::uint64_t> (left, zeros.size());
        left -= piece;
        stream.next_in = zeros.data();
        stream.avail_in = piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            stream.next_out = buffer.data();
            stream.avail_out = (uInt) buffer.size();
            deflate (&stream, flush);
            out.insert (out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd (&stream);
    return out;
}

// The bytes of the filtered rows of an RGB picture of `pixelBytes` bytes a pixel (3 at 8 bits
// a sample, 6 at 16): each row of each pass (seven passes when interlaced) with its filter
// byte.
inline std::uint64_t filteredRgbBytes (std::uint32_t width, std::uint32_t height, bool interlaced, int pixelBytes = 3)
{
    if (! interlaced)
        return (std::uint64_t) height * (1 + (std::uint64_t) width * (std::uint64_t) pixelBytes);
    static const int startX[] = { 0, 4, 0, 2, 0, 1, 0 }, startY[] = { 0, 0, 4, 0, 2, 0, 1 };
    static const int stepX[] = { 8, 8, 4, 4, 2, 2, 1 }, stepY[] = { 8, 8, 8, 4, 4, 2, 2 };
    std::uint64_t filtered = 0;
    for (int pass = 0; pass < 7; ++pass)
    {
        const std::uint64_t rows = (height + stepY[pass] - 1 - startY[pass]) / stepY[pass];
        const std::uint64_t columns = (width + stepX[pass] - 1 - startX[pass]) / stepX[pass];
        if (rows > 0 && columns > 0)
            filtered += rows * (1 + columns * (std::uint64_t) pixelBytes);
    }
    return filtered;
}

// An all-black RGB picture of width x height whose compressed stream does not end after
// its rows: it goes on with `extra` more zero bytes in the same stream (each row with its
// filter byte is zero too), in one image data chunk. Deflate packs the extra into about a
// thousandth of its size; a decoder inflates it all to find where the stream ends.
inline Bytes trailingDataPng (std::uint32_t width, std::uint32_t height, std::uint64_t extra, bool interlaced = false)
{
    Bytes out = signature();
    appendChunk (out, "IHDR", headerData (width, height, 2, interlaced));
    appendChunk (out, "IDAT", zerosDeflated (filteredRgbBytes (width, height, interlaced) + extra));
    appendChunk (out, "IEND", {});
    return out;
}

// The intact picture with its image data cut into chunks: the first chunk holds all but the
// last `tail` bytes of the compressed stream, then each of those bytes comes in an image
// data chunk of its own (as some encoders end a stream), so that a decoder reads them after
// the last row.
inline Bytes splitTailPng (const Bytes& png, size_t tail)
{
    // The chunks after the signature: the header chunk (25 bytes), then one image data chunk.
    const size_t idatAt = 8 + 25;
    const size_t length = (size_t) ((png[idatAt] << 24) | (png[idatAt + 1] << 16) | (png[idatAt + 2] << 8) | png[idatAt + 3]);
    const Bytes data (png.begin() + (long) idatAt + 8, png.begin() + (long) (idatAt + 8 + length));
    tail = std::min (tail, data.size());
    Bytes out (png.begin(), png.begin() + (long) idatAt);
    appendChunk (out, "IDAT", Bytes (data.begin(), data.end() - (long) tail));
    for (size_t i = data.size() - tail; i < data.size(); ++i)
        appendChunk (out, "IDAT", Bytes { data[i] });
    appendChunk (out, "IEND", {});
    return out;
}

// The intact picture with `padding` zero bytes after the end of its compressed stream: at
// the end of its image data chunk, or in an image data chunk of their own after it (as some
// writers pad a picture). Decoders skip them unread.
inline Bytes paddedImageDataPng (const Bytes& png, size_t padding, bool ownChunk)
{
    // The chunks after the signature: the header chunk (25 bytes), then one image data chunk.
    const size_t idatAt = 8 + 25;
    const size_t length = (size_t) ((png[idatAt] << 24) | (png[idatAt + 1] << 16) | (png[idatAt + 2] << 8) | png[idatAt + 3]);
    Bytes data (png.begin() + (long) idatAt + 8, png.begin() + (long) (idatAt + 8 + length));
    Bytes out (png.begin(), png.begin() + (long) idatAt);
    if (ownChunk)
    {
        appendChunk (out, "IDAT", data);
        appendChunk (out, "IDAT", Bytes (padding, 0));
    }
    else
    {
        data.resize (data.size() + padding, 0);
        appendChunk (out, "IDAT", data);
    }
    appendChunk (out, "IEND", {});
    return out;
}

// An intact all-black interlaced RGB picture of 16 bits a sample: seven passes, each row of
// each pass with its filter byte, all zero.
inline Bytes interlacedWidePng (std::uint32_t width, std::uint32_t height)
{
    Bytes header = headerData (width, height, 2, true);
    header[8] = 16;
    Bytes out = signature();
    appendChunk (out, "IHDR", header);
    appendChunk (out, "IDAT", zerosDeflated (filteredRgbBytes (width, height, true, 6)));
    appendChunk (out, "IEND", {});
    return out;
}

// A GIF of one colour, width × height, written by giflib (its LZW codes grow long: 24
// million pixels in a few KB).
inline Bytes oneColourGif (int width, int height)
{
    return gifbytes::written (width, height, 0, 0, width, height, false, [] (int, int) { return 1; });
}

// A width x height JPEG of `components` components (1: grey, 3: RGB) at the encoder's
// defaults, which `configure` changes before it starts; `fillRow` sets the samples of each
// row in turn (all zero when it leaves them).
template <typename Configure, typename FillRow>
Bytes encodedJpeg (int width, int height, int components, Configure&& configure, FillRow&& fillRow)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) width;
    info.image_height = (JDIMENSION) height;
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults (&info);
    configure (info);
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row ((size_t) width * (size_t) components, 0);
    while (info.next_scanline < info.image_height)
    {
        fillRow (row, (int) info.next_scanline);
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    Bytes written (buffer, buffer + size);
    std::free (buffer);
    return written;
}

inline void blackRows (std::vector<JSAMPLE>&, int) {}

// A progressive JPEG of width × height grey pixels, all black, whose last scan (the AC
// coefficients, each pass over every block in a few bytes) is repeated until the picture
// holds at least `bytes` bytes; a decoder accepts every repetition. With bytes 0 the
// picture as the encoder wrote it (two scans). With fillBeforeStuffed each repeated scan
// holds a fill byte before a stuffed 0xFF (FF FF 00, one data byte to the decoder), which a
// walk of the markers takes for a marker and a segment length: it sees the encoder's two
// scans and the first repeated one, where the decoder decodes every one (empty when the scan of that size holds no stuffed byte; at
// 2048 x 2048 and 6000 x 4000 it does).
inline Bytes repeatedScanJpeg (int width, int height, size_t bytes, bool fillBeforeStuffed = false)
{
    const auto twoScans = [] (jpeg_compress_struct& info)
    {
        static jpeg_scan_info scans[2] = { { 1, { 0 }, 0, 0, 0, 0 }, { 1, { 0 }, 1, 63, 0, 0 } };
        info.scan_info = scans;
        info.num_scans = 2;
    };
    const Bytes written = encodedJpeg (width, height, 1, twoScans, blackRows);

    // The last scan with the tables written just before it: from the end of the first
    // scan's data to the end-of-image marker.
    size_t lastScan = 0;
    for (size_t at = 2; at + 1 < written.size(); ++at)
        if (written[at] == 0xFF && written[at + 1] == 0xDA)
            lastScan = at;
    size_t start = lastScan;
    for (size_t at = 2; at < lastScan;)
    {
        if (written[at] != 0xFF || written[at + 1] == 0x00)
        {
            ++at;
            continue;
        }
        const int marker = written[at + 1];
        const size_t length = (size_t) ((written[at + 2] << 8) | written[at + 3]);
        if (marker == 0xDA)
        {
            at += 2 + length;
            while (at + 1 < lastScan && ! (written[at] == 0xFF && written[at + 1] != 0x00))
                ++at;
            start = at; // what follows the first scan's data
            continue;
        }
        at += 2 + length;
    }
    Bytes group (written.begin() + (long) start, written.end() - 2);
    if (fillBeforeStuffed)
    {
        // In the scan's data (after its start-of-scan segment) a fill byte 0xFF before each
        // stuffed 0xFF 0x00: the decoder still reads one data byte 0xFF there.
        size_t sos = 0;
        while (sos + 1 < group.size() && ! (group[sos] == 0xFF && group[sos + 1] == 0xDA))
            ++sos;
        const size_t data = sos + 2 + (size_t) ((group[sos + 2] << 8) | group[sos + 3]);
        Bytes filled (group.begin(), group.begin() + (long) data);
        for (size_t at = data; at < group.size(); ++at)
        {
            if (group[at] == 0xFF && at + 1 < group.size() && group[at + 1] == 0x00)
                filled.push_back (0xFF);
            filled.push_back (group[at]);
        }
        if (filled.size() == group.size())
            return {}; // no stuffed byte in this picture's scan: no such file of that size
        group = filled;
    }
    Bytes out (written.begin(), written.end() - 2);
    while (out.size() + 2 < bytes)
        out.insert (out.end(), group.begin(), group.end());
    out.insert (out.end(), { 0xFF, 0xD9 });
    return out;
}

// How the scans of a JPEG are laid out: one scan of every component (as most encoders write
// a picture), a progressive picture of one scan of its DC coefficients only, one scan of each
// component in turn (sequential), or the encoder's usual progression of about ten scans.
enum class JpegScans
{
    oneScan,
    progressiveDcOnly,
    scanPerComponent,
    progression
};

// An all-black JPEG of width x height, grey (components 1) or colour (3, subsampled 4:2:0
// or, when not subsampled, 4:4:4), its scans laid out as given, with comment segments after
// its start of image so that it holds at least `bytes` bytes (decoders skip them: they make
// the picture's bytes allow more work, as a photograph's detail would).
inline Bytes scannedJpeg (int width, int height, int components, bool subsampled, JpegScans layout, size_t bytes = 0)
{
    const auto laidOut = [=] (jpeg_compress_struct& info)
    {
        for (int c = 0; c < components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = c == 0 && subsampled && components == 3 ? 2 : 1;
        static jpeg_scan_info dcOnly[1] = { { 3, { 0, 1, 2 }, 0, 0, 0, 0 } };
        static jpeg_scan_info perComponent[3] = { { 1, { 0 }, 0, 63, 0, 0 }, { 1, { 1 }, 0, 63, 0, 0 }, { 1, { 2 }, 0, 63, 0, 0 } };
        if (layout == JpegScans::progressiveDcOnly)
        {
            dcOnly[0].comps_in_scan = components;
            info.scan_info = dcOnly;
            info.num_scans = 1;
        }
        else if (layout == JpegScans::scanPerComponent)
        {
            info.scan_info = perComponent;
            info.num_scans = components;
        }
        else if (layout == JpegScans::progression)
            jpeg_simple_progression (&info);
    };
    Bytes out = encodedJpeg (width, height, components, laidOut, blackRows);

    // Comment segments of at most 65,533 bytes each after the start of image.
    Bytes comments;
    while (out.size() + comments.size() + 4 < bytes)
    {
        const size_t length = std::min<size_t> (65535, bytes - out.size() - comments.size() - 2);
        comments.insert (comments.end(), { 0xFF, 0xFE, (std::uint8_t) (length >> 8), (std::uint8_t) length });
        comments.insert (comments.end(), length - 2, 'c');
    }
    out.insert (out.begin() + 2, comments.begin(), comments.end());
    return out;
}

// A school's logo as schools store it: a baseline colour JPEG of side x side pixels at the
// encoder's default quality, white with a small ring and a band of fine texture (1100 x 1100
// takes about 28 KB, under deflate's 32 KB window, so copies of it in one file compress to little).
inline Bytes logoJpeg (int side)
{
    const double centre = side / 2.0;
    std::uint32_t noise = 12345;
    const auto logoRow = [&] (std::vector<JSAMPLE>& row, int scanline)
    {
        const double y = scanline - centre;
        for (int x = 0; x < side; ++x)
        {
            const double r = std::sqrt ((x - centre) * (x - centre) + y * y) / side;
            noise = noise * 1664525u + 1013904223u;
            const bool ring = r > 0.10 && r < 0.14;
            const bool band = std::abs (y) < side * 0.02 && r < 0.10;
            const int grain = (int) (noise >> 30);
            auto* p = &row[(size_t) x * 3];
            p[0] = (JSAMPLE) (ring ? 20 : band ? 200 + grain : 255);
            p[1] = (JSAMPLE) (ring ? 60 : band ? 40 + grain : 255);
            p[2] = (JSAMPLE) (ring ? 140 : band ? 40 : 255);
        }
    };
    return encodedJpeg (side, side, 3, [] (jpeg_compress_struct&) {}, logoRow);
}

} // namespace hostilepictures
