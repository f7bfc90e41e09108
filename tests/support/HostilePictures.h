#pragma once

// PNG pictures put together chunk by chunk for the picture tests, the picture benchmarks and
// the picture fuzz seeds: pictures that claim millions of pixels in a few bytes, chunks that
// claim gigabytes, and intact all-zero pictures of any size (compressed row by row, so a
// 6000 × 4000 one costs no more memory than a row).

#include <zlib.h>

#include <algorithm>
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
