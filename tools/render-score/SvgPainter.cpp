#include "tools/render-score/SvgPainter.h"

#include <cmath>

namespace
{
juce::String number (float v)
{
    return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::String colour (const ColourRGBA& c)
{
    auto channel = [] (float v) { return juce::String (juce::jlimit (0, 255, int (v * 255.0f + 0.5f))); };
    return "rgb(" + channel (c.red) + "," + channel (c.green) + "," + channel (c.blue) + ")";
}
} // namespace

SvgPainter::SvgPainter (float widthInches, float heightInches) : width (widthInches), height (heightInches)
{
}

juce::String SvgPainter::point (Vec2 p) const
{
    return number (p.x * 72.0f) + " " + number ((height - p.y) * 72.0f);
}

void SvgPainter::DrawPath (const VectorPath& path, const Affine& t)
{
    const bbs::PaintStyle& s = getStyle();
    if (path.instructionCount() == 0 || (s.fillColour.alpha <= 0.0f && s.strokeColour.alpha <= 0.0f))
        return;
    const Affine m = currentTransform * t;
    juce::String data;
    for (int i = 0; i < path.instructionCount(); ++i)
    {
        const PathInstruction step = path.instructionAt (i).transformed (m);
        switch (step.kind)
        {
            case PathInstruction::Move: data << "M" << point (step.end) << " "; break;
            case PathInstruction::Line: data << "L" << point (step.end) << " "; break;
            case PathInstruction::Cubic:
                data << "C" << point (step.control1) << " " << point (step.control2) << " " << point (step.end) << " ";
                break;
            default: data << "Z "; break;
        }
    }
    body << "<path d=\"" << data.trimEnd() << "\"";
    body << " fill=\"" << (s.fillColour.alpha > 0.0f ? colour (s.fillColour) : juce::String ("none")) << "\"";
    if (s.strokeColour.alpha > 0.0f)
    {
        const float scale = std::sqrt (std::abs (m.determinant()));
        body << " stroke=\"" << colour (s.strokeColour) << "\" stroke-width=\"" << number (s.strokeWidth * scale * 72.0f)
             << "\"";
    }
    body << "/>\n";
}

juce::String SvgPainter::document() const
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
           + number (width * 72.0f) + "pt\" height=\"" + number (height * 72.0f) + "pt\" viewBox=\"0 0 "
           + number (width * 72.0f) + " " + number (height * 72.0f) + "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
           + body + "</svg>\n";
}
