#pragma once

#include <juce_graphics/juce_graphics.h>

// Decodes the picture of an image resource (PNG, JPEG or GIF); an invalid image when the
// bytes do not decode. PNG data is checked completely before the framework's decoder sees
// it, because that decoder does not survive damaged PNG data: a picture inside a document
// is input from a file like any other.
juce::Image decodeResourceImage (const void* data, size_t size);

// Whether the bytes are a complete PNG image that decodes without an error.
bool isIntactPng (const void* data, size_t size);
