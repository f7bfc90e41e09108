#pragma once

// Where a keyed binary archive ("VSt2" magic, digest, compressed body) that failed to load
// fails, for the tools' messages about files that have no lines.

#include "music/archive/TwoWayArchive.h"

#include <cstring>

namespace toolcommon
{
// "byte 0: no "VSt2" magic", "byte 4: ..." when the digest or the compressed body after
// the magic does not check (saying which, and what the body claims), or "its body: ..." when the header holds and the records of the
// body are what the reader refused.
// The header is checked within bodyLimit, the limit of the reader that refused the bytes.
inline juce::String archiveFailurePlace (const juce::MemoryBlock& bytes, size_t bodyLimit = TwoWayArchive::graphBodyLimit)
{
    const auto* start = static_cast<const char*> (bytes.getData());
    if (bytes.getSize() < 4 || (std::memcmp (start, "VSt2", 4) != 0 && std::memcmp (start, "VSt1", 4) != 0))
        return "byte 0: no \"VSt2\" magic";
    juce::MemoryInputStream stream (bytes, false);
    TwoWayArchive header (stream, nullptr);
    header.setBodyLimit (bodyLimit);
    if (! header.loadHeader())
        return "byte 4: " + juce::String (header.getLoadProblem().empty() ? std::string ("its header does not check")
                                                                         : header.getLoadProblem());
    return "its body: a record or what it holds is malformed";
}
} // namespace toolcommon
