#pragma once

#include <juce_graphics/juce_graphics.h>

// The decoders of pictures from outside (dropped files, image resources of documents,
// previous-generation documents). None of them hands the bytes to the framework's own
// decoders, which do not survive damaged data: each format goes to a checked library
// (libpng, libjpeg, giflib) whose limits are applied before any pixel memory is taken.

// No picture from outside may be larger than this: a side of at most maxPictureSide pixels
// and at most maxPicturePixels pixels in all (a 24-megapixel camera picture, about 96 MB as
// an ARGB image); a larger claim is refused before it is decoded.
constexpr int maxPictureSide = 16384;
constexpr juce::int64 maxPicturePixels = 6000 * 4000;
constexpr int maxJpegSide = maxPictureSide;

// The format of the bytes by its full signature: PNG (the 8-byte signature), JPEG (0xFF 0xD8
// 0xFF), GIF ("GIF87a" or "GIF89a"); unknown for anything else.
enum class PictureFormat
{
    unknown,
    png,
    jpeg,
    gif
};
PictureFormat identifyPicture (const void* data, size_t size);

// A decoded picture, or an invalid image and the reason in a sentence ("damaged GIF
// picture: ...", "not a PNG, JPEG or GIF picture", "picture of W by H pixels is larger than
// ...").
struct DecodedPicture
{
    juce::Image image;
    juce::String problem; // empty when the image is valid
};

// Decodes a picture from outside by its signature with the decoders below; with a reduction
// r above 0 the picture comes 2^r times smaller on each side (each side rounded up, each pixel
// the mean of those it stands for), decoded row by row where the format allows it, so that a
// picture drawn small never needs its full size in memory. A picture whose pixel memory
// cannot be had is refused ("not enough memory for a picture of ...").
constexpr int maxPictureReduction = 8;
DecodedPicture decodePicture (const void* data, size_t size, int reduction = 0);

// What a picture from outside claims, read without decoding its pixels: its size, or the
// reason decodePicture would refuse it where its headers and structure already tell (the
// same texts). For PNG the chunks are walked: a chunk reaching past the data, a missing end
// chunk ("damaged PNG picture: cut short ...") and compressed image data that cannot hold
// the claimed pixels (deflate gives at most about 1032 bytes for one) are refused here.
struct PictureHeader
{
    int width = 0, height = 0;
    juce::String problem;
};
PictureHeader readPictureHeader (const void* data, size_t size);

// The picture of an image resource: decodePicture's image.
juce::Image decodeResourceImage (const void* data, size_t size);

// Decodes PNG bytes in one pass: an invalid image when the bytes are not a complete PNG
// picture that decodes without an error or are larger than the limits above, when a chunk
// reaches past the data, or when the compressed image data cannot hold the pixels (checked
// before any pixel memory is taken). Every ancillary chunk but the transparent colour is
// skipped unread, and no chunk may need more than maxPngChunkBytes. Pictures with an alpha
// channel or a transparent colour become premultiplied ARGB images, others RGB, as the
// framework's decoder would make them.
juce::Image decodePngImage (const void* data, size_t size);
constexpr size_t maxPngChunkBytes = 4 * 1024 * 1024;

// Whether the bytes are a complete PNG image that decodes without an error.
bool isIntactPng (const void* data, size_t size);

// Decodes JPEG bytes into an RGB image. An invalid image (width and height 0) when the bytes
// are not a JPEG picture, are damaged or truncated (the decoder's warnings count as
// failures), or are larger than the limits above.
juce::Image decodeJpegImage (const void* data, size_t size);

// Decodes the first frame of GIF bytes into a premultiplied ARGB image as large as the
// logical screen, or as the frame where the frame reaches past the screen; pixels the frame
// does not cover, and its transparent colour, stay transparent. An invalid image when the
// bytes are damaged or truncated, hold no frame, or the screen or the frame is larger than
// the limits above.
juce::Image decodeGifImage (const void* data, size_t size);
