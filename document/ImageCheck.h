#pragma once

#include <juce_graphics/juce_graphics.h>

// Decodes the picture of an image resource (PNG, JPEG or GIF); an invalid image when the
// bytes do not decode. PNG data is decoded by decodePngImage and JPEG data by
// decodeJpegImage, not by the framework, whose PNG decoder does not survive damaged data: a
// picture inside a document is input from a file like any other.
juce::Image decodeResourceImage (const void* data, size_t size);

// Decodes PNG bytes in one pass with the same checks as isIntactPng: an invalid image when
// the bytes are not a complete PNG picture that decodes without an error, or claim a side
// longer than 16384 pixels. Pictures with an alpha channel or a transparent colour become
// premultiplied ARGB images, others RGB, as the framework's decoder would make them.
juce::Image decodePngImage (const void* data, size_t size);

// Whether the bytes are a complete PNG image that decodes without an error.
bool isIntactPng (const void* data, size_t size);

// Decodes JPEG bytes into an RGB image. An invalid image (width and height 0) when the bytes
// are not a JPEG picture, are damaged or truncated (the decoder's warnings count as
// failures), or claim a side longer than maxJpegSide pixels.
juce::Image decodeJpegImage (const void* data, size_t size);
constexpr int maxJpegSide = 16384;
