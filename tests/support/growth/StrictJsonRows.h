#pragma once

// Growth rows (support/GrowthCase.h) of the strict JSON reader of server replies, template
// files and saved states: n and 8n objects of one member name. Distinct member names (in one
// object, or one name in each of many objects) are each a framework identifier, found by a
// walk of its object's members and kept in a pool that moves to take each new one: they grow
// faster than linearly, so the reader bounds them (StrictJsonLimits::maxNames) and they have
// no row here.

#include "primitives/StrictJson.h"
#include "support/GrowthCase.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// {"k0":0,"k1":1,...}
inline growth::Bytes jsonObjectOfNames (std::uint64_t count)
{
    std::string text = "{";
    text.reserve (16 * count + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":" + std::to_string (i);
    return growth::bytesOf (text + "}");
}

// [{"k0":0},{"k1":1},...]
inline growth::Bytes jsonObjectsOfOneName (std::uint64_t count)
{
    std::string text = "[";
    text.reserve (16 * count + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"k" : "{\"k") + std::to_string (i) + "\":" + std::to_string (i) + "}";
    return growth::bytesOf (text + "]");
}

// [{"k":0},{"k":1},...]
inline growth::Bytes jsonObjectsOfTheSameName (std::uint64_t count)
{
    std::string text = "[";
    text.reserve (12 * count + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"k\":" : "{\"k\":") + std::to_string (i) + "}";
    return growth::bytesOf (text + "]");
}

// Read whole (a text the reader refuses ends the process with 2).
inline void readStrictJson (const growth::Bytes& bytes)
{
    juce::var value;
    if (parseStrictJson (bytes.data(), bytes.size(), value).failed())
        _exit (2);
    growth::keep (value);
}

inline std::vector<growth::Case> strictJsonRows()
{
    return {
        { "json_objects_of_one_member_name", 20000, jsonObjectsOfTheSameName, readStrictJson },
    };
}
} // namespace growthrows
