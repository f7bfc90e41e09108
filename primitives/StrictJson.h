#pragma once

#include <cstdint>

#include <juce_core/juce_core.h>

// A strict JSON reader for text from outside (server replies, template files, saved states):
// RFC 8259 JSON only (no single quotes, comments or trailing commas), valid UTF-8, nesting no
// deeper than a bound, one value and nothing after it but white space. The parse is
// iterative (no recursion on the input's nesting), and it builds the framework's value tree
// (objects as DynamicObject, arrays, strings, booleans, void for null, int or int64 for
// whole numbers that fit, double for other numbers).
struct StrictJsonLimits
{
    int maxDepth = 64;           // arrays and objects inside each other
    size_t maxValues = 1000000;  // values in all, so that small inputs stay small in memory
    // Distinct member names in all: each is a framework identifier, kept in its pool for good
    // and found by a walk of its object's members, so that time grows with their square.
    size_t maxNames = 4096;
    // Comparisons of member names in all: each member is set by a walk of its object's members
    // from the first, one comparison with each member already there, so that an object of
    // many members, or one member name given again and again, costs in proportion to its
    // members for every member. 256 Mi comparisons take about 50 ms: a text of objects of
    // every distinct name (8 Mi comparisons each) reads 32 of them, and an 8 MB text giving
    // 4,096 names again and again (0.5 s) stops after a tenth of its bytes.
    std::uint64_t maxComparisons = std::uint64_t (1) << 28;
};

// Parses the bytes into result; on failure result is void and the message names the byte
// where reading stopped ("invalid JSON at byte 12: Invalid value.").
juce::Result parseStrictJson (const void* data, size_t size, juce::var& result, StrictJsonLimits limits = {});
juce::Result parseStrictJson (const juce::String& text, juce::var& result, StrictJsonLimits limits = {});
