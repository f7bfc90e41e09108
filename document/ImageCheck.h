#pragma once

#include <juce_graphics/juce_graphics.h>

// Decodes the picture of an image resource (PNG, JPEG or GIF); an invalid image when the
// bytes do not decode. PNG data is checked completely before the framework's decoder sees
// it, because that decoder does not survive damaged PNG data, and JPEG data is decoded by
// decodeJpegImage, not by the framework: a picture inside a document is input from a file
// like any other.
juce::Image decodeResourceImage (const void* data, size_t size);

// Whether the bytes are a complete PNG image that decodes without an error.
bool isIntactPng (const void* data, size_t size);

// Decodes JPEG bytes into an RGB image. An invalid image (width and height 0) when the bytes
// are not a JPEG picture, are damaged or truncated (the decoder's warnings count as
// failures), or claim a side longer than maxJpegSide pixels.
juce::Image decodeJpegImage (const void* data, size_t size);
constexpr int maxJpegSide = 16384;
