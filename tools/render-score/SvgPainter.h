#pragma once

#include "primitives/Painter.h"

#include <juce_core/juce_core.h>

// A painter that writes what it draws as SVG <path> elements to a stream, as it draws, so
// that a long score costs in proportion to its paths. Drawing units are inches with y up; the
// document is in points (72 to the inch) with y down, widthInches by heightInches. The
// constructor writes the document's head, finish() its end.
class SvgPainter : public bbs::Painter
{
public:
    SvgPainter (juce::OutputStream& out, float widthInches, float heightInches);

    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath& path, const Affine& t = Affine()) override;

    // Ends the document; nothing is drawn after it.
    void finish();

private:
    void writePoint (Vec2 p);

    juce::OutputStream& out;
    float width;
    float height;
    // One path's data, reused from path to path.
    juce::MemoryOutputStream data;
};
