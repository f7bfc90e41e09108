#pragma once

// Documents whose pictures, margin icons and resources number with a count, for the growth
// tests and benchmarks of saving: as a long worksheet that shows count pictures, plays a sound
// from a margin icon beside each, and still holds the resources of 2 × count pictures and
// sounds taken out earlier (4 × count resources in all; saving drops the unused half). Ids
// are numbered, not random, so that a document of one count is the same bytes every time.

#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"

#include <cstdint>
#include <memory>

namespace savegrowth
{
// The id numbered by kind (1 picture, 2 sound, 3 unused) and number.
inline juce::String numberedId (std::uint8_t kind, std::uint64_t number)
{
    std::uint8_t raw[16] = { 0x73, 0x61, 0x76, 0x65, 0, 0, 0x40, kind, 0x80 };
    for (int i = 0; i < 7; ++i)
        raw[9 + i] = (std::uint8_t) (number >> (8 * (6 - i)));
    return juce::Uuid (raw).toString();
}

inline juce::ValueTree resourceWithId (const juce::Identifier& type, const juce::String& id)
{
    auto resource = ResourceElement::make (type);
    resource.setProperty (DocumentKeys::id, id, nullptr);
    return resource;
}

// A margin icon whose click target plays the sound resource of the id.
inline juce::ValueTree soundIcon (const juce::String& soundId, std::uint64_t number)
{
    auto icon = MarginIconElement::make();
    icon.setProperty (DocumentKeys::attachmentID, numberedId (4, number), nullptr);
    juce::ValueTree target (DocumentKeys::audioResourceType);
    target.setProperty (DocumentKeys::id, soundId, nullptr);
    MarginIconElement::setClickData (icon, target);
    return icon;
}

inline std::unique_ptr<Document> documentOfPictures (std::uint64_t count)
{
    auto document = std::make_unique<Document>();
    auto* buffer = document->getDocumentBuffer();
    auto resources = document->getResourceManagerTree();
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto picture = numberedId (1, i), sound = numberedId (2, i);
        resources.appendChild (resourceWithId (DocumentKeys::imageResourceType, picture), nullptr);
        resources.appendChild (resourceWithId (DocumentKeys::audioResourceType, sound), nullptr);
        resources.appendChild (resourceWithId (DocumentKeys::imageResourceType, numberedId (3, 2 * i)), nullptr);
        resources.appendChild (resourceWithId (DocumentKeys::audioResourceType, numberedId (3, 2 * i + 1)), nullptr);

        auto element = ImageElement::make();
        ImageElement::setResourceHash (element, juce::Uuid (picture), nullptr);
        buffer->insertElement (buffer->size() - 1, std::make_unique<DocumentBufferElement> (element, true), nullptr);
        Element::attachMarginIcon (element, document->getDocumentTree(), soundIcon (sound, i));
    }
    return document;
}

// The file of documentOfPictures (count), as saving writes it.
inline juce::MemoryBlock savedDocumentOfPictures (std::uint64_t count)
{
    juce::MemoryOutputStream out;
    if (! documentOfPictures (count)->saveToStream (out).wasOk())
        return {};
    return out.getMemoryBlock();
}
} // namespace savegrowth
