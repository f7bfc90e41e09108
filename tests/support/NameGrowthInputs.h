#pragma once

// Documents ("Q3s1" files) whose names grow with a count n, for the growth checks of the
// readers that make names into the framework's identifiers: n distinct property names, n
// distinct element types, one element holding n properties. Each is made from bytes alone, so
// that making it adds no name to the framework's pool; every name starts with the given tag,
// so that readings of files made with different tags in one process each meet names new to
// the pool. Every file is a document as the program reads it: a "DocumentData" root, its
// "document" with the elements in its buffer, and an empty resource manager.

#include "support/HostileSmallFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace namegrowth
{
using hostilefiles::Bytes;
using hostilefiles::DocumentNode;

// The i-th name of a file tagged tag: "<tag><i>".
inline std::string nameOf (const std::string& tag, std::uint64_t i) { return tag + std::to_string (i); }

// n distinct property names, eight on each line break (n / 8 elements, rounded up), each an int
// property: about 14 bytes a name.
inline Bytes distinctPropertyNames (std::uint64_t n, const std::string& tag = "p")
{
    std::vector<DocumentNode> elements;
    for (std::uint64_t i = 0; i < n; i += 8)
    {
        DocumentNode element { "lineBreak", {}, {}, false, {} };
        for (std::uint64_t j = i; j < n && j < i + 8; ++j)
            element.properties.push_back (hostilefiles::intProperty (nameOf (tag, j), 1));
        elements.push_back (std::move (element));
    }
    return hostilefiles::documentOfElements (std::move (elements));
}

// n elements, each of a type of its own and without properties: about 16 bytes a name.
inline Bytes distinctElementTypes (std::uint64_t n, const std::string& tag = "t")
{
    std::vector<DocumentNode> elements;
    elements.reserve (n);
    for (std::uint64_t i = 0; i < n; ++i)
        elements.push_back ({ nameOf (tag, i), {}, {}, false, {} });
    return hostilefiles::documentOfElements (std::move (elements));
}

// One line break holding n int properties, each of its own name.
inline Bytes propertiesOnOneElement (std::uint64_t n, const std::string& tag = "q")
{
    DocumentNode element { "lineBreak", {}, {}, false, {} };
    element.properties.reserve (n);
    for (std::uint64_t i = 0; i < n; ++i)
        element.properties.push_back (hostilefiles::intProperty (nameOf (tag, i), 1));
    return hostilefiles::documentOfElements ({ std::move (element) });
}

// elements line breaks, each holding the same `properties` int properties: names that repeat,
// so that only the properties of each element grow.
inline Bytes elementsSharingProperties (std::uint64_t elements, std::uint64_t properties, const std::string& tag = "s")
{
    DocumentNode element { "lineBreak", {}, {}, false, {} };
    for (std::uint64_t i = 0; i < properties; ++i)
        element.properties.push_back (hostilefiles::intProperty (nameOf (tag, i), 1));
    return hostilefiles::documentOfElements (std::vector<DocumentNode> (elements, element));
}
} // namespace namegrowth
