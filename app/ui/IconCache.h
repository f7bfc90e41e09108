#pragma once

#include "document/CoverSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

// The application's button icons: SVG pictures compiled into the program, each made into a
// drawable once per run on its first request and tinted then (black becomes the requested
// colour; other colours of a picture stay). Later requests get the same drawable whatever
// colour they ask for. Icon 19 (the cover sheet's stopwatch) is always black. Message thread
// only.
class IconCache : public IconSource
{
public:
    IconCache() = default;

    // The cached drawable of the id, built and tinted on the first request; null for an id
    // without a picture (16, 24 and ids outside 0 to 26).
    const juce::Drawable* getIconDrawable (int id, juce::Colour colour);

    // A copy of the cached drawable, for callers that keep their own.
    std::unique_ptr<juce::Drawable> getIcon (int id, juce::Colour colour) override;

    static constexpr int alwaysBlackIconId = 19;

private:
    std::map<int, std::unique_ptr<juce::Drawable>> icons;

    JUCE_DECLARE_NON_COPYABLE (IconCache)
};
