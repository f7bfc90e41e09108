#pragma once

// The engraving contexts the benchmarks share, each made once for the whole run.

#include "engraving/EngravingContext.h"

#include <stdexcept>

namespace benchcontext
{
// With the glyph fonts of the build's Resources folder: typesetting without them would
// measure nothing, so a failed load throws.
inline const modern::EngravingContext& withFonts()
{
    static modern::EngravingContext* shared = []
    {
        auto* c = new modern::EngravingContext;
        if (! c->loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            throw std::runtime_error ("glyph fonts missing from " VELTRANA_RESOURCES_DIR);
        return c;
    }();
    return *shared;
}

// Without fonts, for work that draws nothing (analysis, grading).
inline const modern::EngravingContext& withoutFonts()
{
    static modern::EngravingContext* shared = new modern::EngravingContext;
    return *shared;
}
} // namespace benchcontext
