#pragma once

// The text fonts the build ships, loaded once for the whole process: for tests, benchmarks and
// fuzz targets that lay text out as the program does.

#include "layout/FontSource.h"

inline const TextResourceSet& shippedTextFonts()
{
    static const TextResourceSet set = []
    {
        TextResourceSet s;
        s.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        return s;
    }();
    return set;
}
