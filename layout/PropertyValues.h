#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <limits>

// Whole-number reads of element properties that never convert a non-finite or out-of-range
// floating value (undefined behaviour in C++): such a value, like a missing one, gives the
// fallback.
namespace PropertyValues
{
inline juce::int64 toInt64 (const juce::var& value, juce::int64 fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;

    if (value.isDouble())
    {
        const double d = static_cast<double> (value);
        constexpr double limit = 9.2e18;

        if (! std::isfinite (d) || d < -limit || d > limit)
            return fallback;

        return static_cast<juce::int64> (d);
    }

    return static_cast<juce::int64> (value);
}

inline int toInt (const juce::var& value, int fallback)
{
    const auto v = toInt64 (value, fallback);

    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return fallback;

    return static_cast<int> (v);
}

inline int intProperty (const juce::ValueTree& tree, const juce::Identifier& key, int fallback)
{
    return toInt (tree.getProperty (key), fallback);
}

// A colour stored as a 64-bit integer holding ARGB in its low 32 bits.
inline juce::Colour colourProperty (const juce::ValueTree& tree, const juce::Identifier& key, juce::uint32 fallback)
{
    const auto v = toInt64 (tree.getProperty (key), static_cast<juce::int64> (fallback));
    return juce::Colour (static_cast<juce::uint32> (static_cast<std::uint64_t> (v) & 0xffffffffu));
}

// A float property; a missing or non-finite value gives the fallback.
inline float floatProperty (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    const auto& value = tree.getProperty (key);

    if (value.isVoid() || value.isUndefined())
        return fallback;

    const double d = static_cast<double> (value);
    return std::isfinite (d) && std::abs (d) <= static_cast<double> (std::numeric_limits<float>::max())
               ? static_cast<float> (d)
               : fallback;
}
} // namespace PropertyValues
