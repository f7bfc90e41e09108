#pragma once

// Pictures decoded as the one picture of a file of their own bytes, with an open context of
// their own, as a dropped picture file is: for the tests of the decoders themselves.

#include "document/ImageCheck.h"

namespace ownfile
{
inline DecodedPicture decode (const void* data, size_t size, int reduction = 0)
{
    prim::OpenContext context ("picture", size);
    return decodePicture (data, size, context, reduction);
}

inline juce::Image png (const void* data, size_t size)
{
    prim::OpenContext context ("picture", size);
    return decodePngImage (data, size, context);
}

inline juce::Image jpeg (const void* data, size_t size)
{
    prim::OpenContext context ("picture", size);
    return decodeJpegImage (data, size, context);
}

inline juce::Image gif (const void* data, size_t size)
{
    prim::OpenContext context ("picture", size);
    return decodeGifImage (data, size, context);
}

inline juce::Image resource (const void* data, size_t size)
{
    prim::OpenContext context ("picture", size);
    return decodeResourceImage (data, size, context);
}
} // namespace ownfile
