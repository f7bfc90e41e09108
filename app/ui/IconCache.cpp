/*
 * Parses an icon's SVG text on first request, recolours the result and keeps it in a map, from
 * which getIcon makes its copies.
 */
#include "app/ui/IconCache.h"

#include "app/ui/IconPictures.h"

#include <cstring>

const juce::Drawable* IconCache::getIconDrawable (int id, juce::Colour colour)
{
    // A reference into the map, so the assignment below stores the drawable; an id without a
    // picture leaves a null entry and is looked up again next time.
    auto& entry = icons[id];
    if (entry != nullptr)
        return entry.get();

    const char* svg = getIconPicture (id);
    if (svg == nullptr)
        return nullptr;

    entry = juce::Drawable::createFromImageData (svg, std::strlen (svg));
    if (entry == nullptr)
        return nullptr;

    if (id == alwaysBlackIconId)
        colour = juce::Colours::black;
    entry->replaceColour (juce::Colours::black, colour);
    return entry.get();
}

std::unique_ptr<juce::Drawable> IconCache::getIcon (int id, juce::Colour colour)
{
    const auto* drawable = getIconDrawable (id, colour);
    return drawable != nullptr ? drawable->createCopy() : nullptr;
}
