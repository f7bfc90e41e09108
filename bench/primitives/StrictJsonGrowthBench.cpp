// The strict JSON reader of server replies, template files and saved states, at n and at 8n
// member names (support/GrowthBench.h): names in one object, and one name in each of many
// objects. Each name is a framework identifier, found by a walk of its object's members and
// kept in a pool that moves to take each new one, so the reading bounds the names.

#include "primitives/StrictJson.h"
#include "support/GrowthBench.h"

#include <string>

namespace strictjsongrowthbench
{
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf (const std::string& text) { return Bytes (text.begin(), text.end()); }

// {"k0":0,"k1":1,...}
Bytes objectOfNames (std::uint64_t count)
{
    std::string text = "{";
    text.reserve (16 * count + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":" + std::to_string (i);
    return bytesOf (text + "}");
}

// [{"k0":0},{"k1":1},...]
Bytes objectsOfOneName (std::uint64_t count)
{
    std::string text = "[";
    text.reserve (16 * count + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"k" : "{\"k") + std::to_string (i) + "\":" + std::to_string (i) + "}";
    return bytesOf (text + "]");
}

void read (const Bytes& bytes)
{
    juce::var value;
    benchmark::DoNotOptimize (parseStrictJson (bytes.data(), bytes.size(), value).wasOk());
}

const bool growthRegistered = growthbench::registerCases ({
    { "json_member_names_in_one_object", 4000, objectOfNames, read },
    { "json_member_names_one_an_object", 4000, objectsOfOneName, read },
});
} // namespace strictjsongrowthbench
