#pragma once

#include <boost/container/small_vector.hpp>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

// The box of an area in document coordinates, in layout units (1/100 inch), y growing
// downwards. All four values are NaN while the area is not placed.
struct AreaBox
{
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    float minX = nan, minY = nan, maxX = nan, maxY = nan;

    static AreaBox fromBounds (float x, float y, float width, float height) noexcept
    {
        return { x, y, x + width, y + height };
    }

    float width() const noexcept { return maxX - minX; }
    float height() const noexcept { return maxY - minY; }

    // The area counts as placed while its left edge is a number.
    bool isPlaced() const noexcept { return ! std::isnan (minX); }

    // Only such a box may enter the spatial index: four finite values, not inverted.
    bool isIndexable() const noexcept
    {
        return std::isfinite (minX) && std::isfinite (minY) && std::isfinite (maxX) && std::isfinite (maxY)
               && minX <= maxX && minY <= maxY;
    }

    // Exact comparison in which NaN equals NaN (and 0 equals -0).
    static bool same (float a, float b) noexcept { return a == b || (std::isnan (a) && std::isnan (b)); }

    bool operator== (const AreaBox& o) const noexcept
    {
        return same (minX, o.minX) && same (minY, o.minY) && same (maxX, o.maxX) && same (maxY, o.maxY);
    }
};

// Hash over the four coordinates, consistent with operator==.
struct AreaBoxHash
{
    static std::uint32_t bits (float v) noexcept
    {
        if (std::isnan (v))
            return 0x7fc00000u;
        if (v == 0.0f)
            return 0u;
        return std::bit_cast<std::uint32_t> (v);
    }

    std::size_t operator() (const AreaBox& b) const noexcept
    {
        std::uint64_t h = 1469598103934665603ull;
        for (float v : { b.minX, b.minY, b.maxX, b.maxY })
        {
            h ^= bits (v);
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t> (h ^ (h >> 29));
    }
};

// How often an area was placed with each box: a few boxes are counted inline, without an
// allocation; an area placed at many different boxes goes on in a hash map.
class PlacementCounts
{
public:
    int& operator[] (const AreaBox& box)
    {
        if (many != nullptr)
            return (*many)[box];

        // One box is counted in place (an area is mostly placed at one box while it counts,
        // and there is an area for every character of a text); a second moves the counts
        // into a map. A count of 0 marks the place free.
        if (firstCount == 0 || firstBox == box)
        {
            firstBox = box;
            return firstCount;
        }

        many = std::make_unique<std::unordered_map<AreaBox, int, AreaBoxHash>>();
        (*many)[firstBox] = firstCount;
        firstCount = 0;
        return (*many)[box];
    }

    void clear()
    {
        firstCount = 0;
        many.reset();
    }

private:
    AreaBox firstBox;
    int firstCount = 0;
    std::unique_ptr<std::unordered_map<AreaBox, int, AreaBoxHash>> many;
};
