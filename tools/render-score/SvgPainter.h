#pragma once

#include "primitives/Painter.h"

#include <juce_core/juce_core.h>

// A painter that writes what it draws as SVG <path> elements. Drawing units are inches with
// y up; the document is in points (72 to the inch) with y down, widthInches by heightInches.
class SvgPainter : public bbs::Painter
{
public:
    SvgPainter (float widthInches, float heightInches);

    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath& path, const Affine& t = Affine()) override;

    // The whole document.
    juce::String document() const;

private:
    juce::String point (Vec2 p) const;

    float width;
    float height;
    juce::String body;
};
