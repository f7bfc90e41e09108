#pragma once

// Pictures decoded as the one picture of a file of their own bytes, with an open context of
// their own, as a dropped picture file is: for the tests of the decoders themselves.

#include "document/ImageCheck.h"

namespace ownfile
{
// Runs the decoder on the bytes with an open context of a file of just those bytes.
template <typename Decoder>
auto withOwnContext (const void* data, size_t size, Decoder&& decoder)
{
    prim::OpenContext context ("picture", size);
    return decoder (data, size, context);
}

inline DecodedPicture decode (const void* data, size_t size, int reduction = 0)
{
    return withOwnContext (data, size, [reduction] (const void* d, size_t n, prim::OpenContext& c) { return decodePicture (d, n, c, reduction); });
}

inline juce::Image png (const void* data, size_t size) { return withOwnContext (data, size, decodePngImage); }
inline juce::Image jpeg (const void* data, size_t size) { return withOwnContext (data, size, decodeJpegImage); }
inline juce::Image gif (const void* data, size_t size) { return withOwnContext (data, size, decodeGifImage); }
inline juce::Image resource (const void* data, size_t size) { return withOwnContext (data, size, decodeResourceImage); }
} // namespace ownfile
