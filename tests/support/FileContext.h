#pragma once

#include "primitives/OpenContext.h"

#include <juce_core/juce_core.h>

#include <memory>

// The open context of a file of the stream's bytes, as the program makes one for each file it
// opens. Used as *fileContext (in) inside the call that reads the stream: the context lives
// until the end of that statement.
inline std::unique_ptr<prim::OpenContext> fileContext (juce::InputStream& in, const char* name = "test file")
{
    const auto bytes = in.getTotalLength();
    return std::make_unique<prim::OpenContext> (name, bytes > 0 ? std::uint64_t (bytes) : 0);
}

inline std::unique_ptr<prim::OpenContext> fileContext (std::uint64_t bytes, const char* name = "test file")
{
    return std::make_unique<prim::OpenContext> (name, bytes);
}
