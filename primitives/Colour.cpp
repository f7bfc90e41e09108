/*
 * Mixes two float colours by way of the framework's 8-bit colours, so a mixed result carries 8-bit
 * precision.
 */
#include "primitives/Colour.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
juce::uint8 toChannel (float value) noexcept
{
    const float scaled = value * 255.0f;

    if (! (scaled > 0.0f))   // also NaN
        return 0;

    // The cast truncates: 0.5 gives 127.5 and so 127.
    return scaled >= 255.0f ? juce::uint8 (255) : juce::uint8 (scaled);
}

juce::Colour toFramework (ColourRGBA c) noexcept
{
    const juce::uint8 alpha = toChannel (c.alpha);

    // Alpha below 1/255 truncates to 0, and the colour channels are then dropped.
    if (alpha == 0)
        return juce::Colours::transparentWhite;

    return juce::Colour::fromRGBA (toChannel (c.red), toChannel (c.green), toChannel (c.blue), alpha);
}

ColourRGBA fromFramework (juce::Colour c) noexcept
{
    if (c.getAlpha() == 0)
        return { 1.0f, 1.0f, 1.0f, 0.0f };

    return { float (c.getRed()) / 255.0f, float (c.getGreen()) / 255.0f,
             float (c.getBlue()) / 255.0f, float (c.getAlpha()) / 255.0f };
}
} // namespace

ColourRGBA ColourRGBA::mixedWith (ColourRGBA other, float proportion) const
{
    // The end cases return early to spare the colour the 8-bit rounding.
    if (std::isnan (proportion) || proportion <= 0.0f)
        return *this;

    if (proportion >= 1.0f)
        return other;

    return fromFramework (toFramework (*this).interpolatedWith (toFramework (other), proportion));
}
