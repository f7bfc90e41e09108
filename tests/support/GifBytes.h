#pragma once

// GIF pictures for the picture tests and the picture fuzz seeds: one written by giflib with a
// transparent colour and pixels of a given function, and one put together by hand whose
// frame size and LZW code size are given (for the hostile ones).

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gifbytes
{
using Bytes = std::vector<std::uint8_t>;

// The colours of the written GIFs' table: 0 is the transparent one.
inline const GifColorType colours[] = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 200, 0 }, { 30, 60, 255 } };

inline int appendGifBytes (GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<Bytes*> (gif->UserData);
    out->insert (out->end(), data, data + count);
    return count;
}

// A GIF written by giflib: a screen of screenWidth × screenHeight, one frame at (left, top)
// whose pixel (x, y) has the colour index pixel (x, y); the rows are handed over in file
// order, pass by pass when interlaced.
template <typename Pixel>
Bytes written (int screenWidth, int screenHeight, int left, int top, int width, int height, bool interlaced, Pixel pixel)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen (&out, appendGifBytes, &error);
    ColorMapObject* table = GifMakeMapObject (4, colours);
    EGifSetGifVersion (gif, true);
    EGifPutScreenDesc (gif, screenWidth, screenHeight, 2, 0, table);
    GraphicsControlBlock control {};
    control.TransparentColor = 0;
    GifByteType extension[4];
    const auto length = EGifGCBToExtension (&control, extension);
    EGifPutExtension (gif, GRAPHICS_EXT_FUNC_CODE, (int) length, extension);
    EGifPutImageDesc (gif, left, top, width, height, interlaced, nullptr);
    std::vector<int> rows;
    if (interlaced)
    {
        for (int y = 0; y < height; y += 8)
            rows.push_back (y);
        for (int y = 4; y < height; y += 8)
            rows.push_back (y);
        for (int y = 2; y < height; y += 4)
            rows.push_back (y);
        for (int y = 1; y < height; y += 2)
            rows.push_back (y);
    }
    else
    {
        for (int y = 0; y < height; ++y)
            rows.push_back (y);
    }
    std::vector<GifPixelType> line ((size_t) width);
    for (const int y : rows)
    {
        for (int x = 0; x < width; ++x)
            line[(size_t) x] = (GifPixelType) pixel (x, y);
        EGifPutLine (gif, line.data(), width);
    }
    EGifCloseFile (gif, &error);
    GifFreeMapObject (table);
    return out;
}

// The GIF with comment extensions after its screen descriptor and global colour table, so
// that it holds at least `bytes` bytes (decoders skip them).
inline Bytes withComments (Bytes gif, size_t bytes)
{
    const size_t tableAt = 13;
    const size_t table = (gif[10] & 0x80) != 0 ? 3u << ((gif[10] & 7) + 1) : 0;
    Bytes comments;
    while (gif.size() + comments.size() + 4 < bytes)
    {
        comments.insert (comments.end(), { 0x21, 0xFE });
        for (int block = 0; block < 255 && gif.size() + comments.size() + 3 < bytes; ++block)
        {
            const size_t length = std::min<size_t> (255, bytes - gif.size() - comments.size() - 2);
            comments.push_back ((std::uint8_t) length);
            comments.insert (comments.end(), length, 'c');
        }
        comments.push_back (0);
    }
    gif.insert (gif.begin() + (long) (tableAt + table), comments.begin(), comments.end());
    return gif;
}

// A GIF by hand: a 1 × 1 screen with a two-colour table, then one frame of the given size
// and LZW code size whose data is a single code.
inline Bytes handMade (int frameWidth, int frameHeight, int codeSize)
{
    Bytes out { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0 };
    for (const int side : { frameWidth, frameHeight })
    {
        out.push_back ((std::uint8_t) (side & 0xFF));
        out.push_back ((std::uint8_t) (side >> 8));
    }
    out.insert (out.end(), { 0, (std::uint8_t) codeSize, 2, 0x44, 0x01, 0, 0x3B });
    return out;
}
} // namespace gifbytes
