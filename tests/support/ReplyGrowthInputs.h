#pragma once

// Replies of the classroom service whose repeating field holds a count, for the growth tests
// and benchmarks of what the client stores from them: lists as the service sends them under
// "response", and whole reply bodies.

#include <cstdint>
#include <string>

namespace replygrowth
{
// A list of count objects: [{"<key>":"k-<i>"<extra>}, ...].
inline std::string listOf (std::uint64_t count, const std::string& key, const std::string& extra)
{
    std::string text = "[";
    text.reserve (count * (key.size() + extra.size() + 24) + 2);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"" : "{\"") + key + "\":\"k-" + std::to_string (i) + "\"" + extra + "}";
    text += "]";
    return text;
}

// A "media" list of count collection entries, each with one file of its own ("m-<i>").
// sameCollection: every entry names the collection "Listening" (the service lists a
// collection once per file); otherwise each names a collection of its own ("c-<i>"). About
// 64 bytes an entry.
inline std::string mediaEntries (std::uint64_t count, bool sameCollection, const std::string& namePrefix = "c-")
{
    std::string text = "[";
    text.reserve (count * 72 + 2);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const auto n = std::to_string (i);
        text += (i > 0 ? ",{\"collectionName\":\"" : "{\"collectionName\":\"")
                + (sameCollection ? std::string ("Listening") : namePrefix + n) + "\",\"files\":[{\"mediaID\":\"m-" + n
                + "\",\"title\":\"Track " + n + "\"}]}";
    }
    text += "]";
    return text;
}

// A "media" list of one collection holding count files.
inline std::string mediaOfOneCollection (std::uint64_t count, const std::string& idPrefix = "m-")
{
    std::string text = "[{\"collectionName\":\"Listening\",\"files\":[";
    text.reserve (count * 40 + 48);
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"mediaID\":\"" : "{\"mediaID\":\"") + idPrefix + std::to_string (i) + "\",\"title\":\"Track\"}";
    text += "]}]";
    return text;
}

// A "courses" list of count courses ("<prefix><i>").
inline std::string courses (std::uint64_t count, const std::string& prefix = "course-")
{
    std::string text = "[";
    for (std::uint64_t i = 0; i < count; ++i)
        text += (i > 0 ? ",{\"uuid\":\"" : "{\"uuid\":\"") + prefix + std::to_string (i)
                + "\",\"title\":\"Harmony\",\"user_course_role\":\"s\"}";
    text += "]";
    return text;
}

// A whole reply body: {"response": {"<member>": <value>}, "access_token": "t"}.
inline std::string replyBody (const std::string& member, const std::string& value)
{
    return "{\"response\":{\"" + member + "\":" + value + "},\"access_token\":\"t\"}";
}
} // namespace replygrowth
