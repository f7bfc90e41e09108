#pragma once

// Where a keyed binary archive ("VSt2" magic, digest, compressed body) that failed to load
// fails, for the tools' messages about files that have no lines.

#include "music/archive/TwoWayArchive.h"

#include <cstring>

namespace toolcommon
{
// "byte 0: no "VSt2" magic", "byte 4: ..." when the digest or the compressed body after
// the magic does not check (saying which, and what the body claims) or the open context of
// the load refused what the file claims (in its words), or "its body: ..." when the header
// holds and the records of the body are what the reader refused. used is the open context
// of the load that failed; the header is checked again within a context of the same file.
inline juce::String archiveFailurePlace (const juce::MemoryBlock& bytes, const prim::OpenContext& used)
{
    const auto* start = static_cast<const char*> (bytes.getData());
    if (bytes.getSize() < 4 || (std::memcmp (start, "VSt2", 4) != 0 && std::memcmp (start, "VSt1", 4) != 0))
        return "byte 0: no \"VSt2\" magic";
    if (used.wasRefused())
        return "byte 4: " + juce::String (used.getProblem());
    juce::MemoryInputStream stream (bytes, false);
    prim::OpenContext again (used.getName(), used.getFileBytes());
    TwoWayArchive header (stream, nullptr, again);
    if (! header.loadHeader())
        return "byte 4: " + juce::String (header.getLoadProblem().empty() ? std::string ("its header does not check")
                                                                         : header.getLoadProblem());
    return "its body: a record or what it holds is malformed";
}
} // namespace toolcommon
