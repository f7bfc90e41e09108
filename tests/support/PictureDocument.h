#pragma once

// A document file ("Q3s1") that shows each given picture (its bytes as they are) as an image
// element of its own, for the picture tests, the picture benchmarks and the fuzz seeds.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "support/HostileSmallFiles.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace picturedocument
{
// Each picture is stored imageHeight layout units high and claims width × height pixels in
// its resource, as a dropped picture does.
struct Picture
{
    std::vector<std::uint8_t> bytes;
    int width = 0, height = 0;
};

// A picture resource whose id is the number given (not a random one), so that a document
// made of the same pictures is the same bytes every time (the committed fuzz seeds are
// compared with what their tool writes).
inline juce::ValueTree numberedImageResource (std::uint32_t number)
{
    auto resource = ResourceElement::makeImageResource();
    std::uint8_t raw[16] = { 0x70, 0x69, 0x63, 0x74, 0, 0, 0x40, 0, 0x80 };
    for (int i = 0; i < 4; ++i)
        raw[12 + i] = (std::uint8_t) (number >> (8 * (3 - i)));
    resource.setProperty ("id", juce::Uuid (raw).toString(), nullptr);
    return resource;
}

inline void addPictures (Document& document, const std::vector<Picture>& pictures, int imageHeight)
{
    auto* buffer = document.getDocumentBuffer();
    std::uint32_t number = 0;
    for (const auto& picture : pictures)
    {
        auto resource = numberedImageResource (++number);
        juce::MemoryBlock block (picture.bytes.data(), picture.bytes.size());
        ImageResourceElement::setMemoryBlock (resource, block);
        ImageResourceElement::setImageWidth (resource, picture.width);
        ImageResourceElement::setImageHeight (resource, imageHeight);
        document.getResourceManagerTree().appendChild (resource, nullptr);

        auto element = ImageElement::make();
        ImageElement::setResourceHash (element, Resource::getId (resource), nullptr);
        buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (element, true), nullptr);
    }
}

// The document of a description of pictures drawn small: each picture a resource of its
// own (a numbered copy of the picture, so that each is decoded and charged on its own),
// shown by its elements one after the other.
inline void addDrawnPictures (Document& document, const hostilefiles::DrawnPictures& drawn)
{
    auto* buffer = document.getDocumentBuffer();
    for (int p = 0; p < drawn.pictures; ++p)
    {
        const auto copy = p == 0 ? drawn.picture : hostilepictures::numberedPng (drawn.picture, (std::uint32_t) p);
        juce::MemoryBlock block (copy.data(), copy.size()); // taken by the resource
        auto resource = numberedImageResource ((std::uint32_t) p + 1);
        ImageResourceElement::setMemoryBlock (resource, block);
        ImageResourceElement::setImageWidth (resource, drawn.width);
        ImageResourceElement::setImageHeight (resource, drawn.drawnHeight);
        document.getResourceManagerTree().appendChild (resource, nullptr);
        for (int e = 0; e < drawn.elementsEach; ++e)
        {
            auto element = ImageElement::make();
            ImageElement::setResourceHash (element, Resource::getId (resource), nullptr);
            buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (element, true), nullptr);
        }
    }
}

inline juce::MemoryBlock documentWithDrawnPictures (const hostilefiles::DrawnPictures& drawn)
{
    Document document;
    addDrawnPictures (document, drawn);
    juce::MemoryOutputStream out;
    if (! document.saveToStream (out).wasOk())
        return {};
    return out.getMemoryBlock();
}

// The whole file, magic included.
inline juce::MemoryBlock documentWithPictures (const std::vector<Picture>& pictures, int imageHeight = 200)
{
    Document document;
    addPictures (document, pictures, imageHeight);
    juce::MemoryOutputStream out;
    if (! document.saveToStream (out).wasOk())
        return {};
    return out.getMemoryBlock();
}
} // namespace picturedocument
