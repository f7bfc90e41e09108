#pragma once

// The engraving context over the glyph fonts the build ships, loaded once per test run.

#include "engraving/EngravingContext.h"

#include <gtest/gtest.h>

namespace engravingtest
{
inline const modern::EngravingContext& shippedContext()
{
    static modern::EngravingContext* context = []
    {
        static modern::EngravingContext c;
        const bool loaded = c.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        EXPECT_TRUE (loaded) << "glyph fonts in " << VELTRANA_RESOURCES_DIR;
        return &c;
    }();
    return *context;
}

inline const NotationGlyph& shippedGlyph (std::int32_t code)
{
    const NotationGlyph* glyph = modern::glyphForCode (shippedContext(), code);
    if (glyph == nullptr)
        throw std::runtime_error ("the notation typeface lacks a glyph");
    return *glyph;
}
} // namespace engravingtest
