/*
 * Turns vector paths into SVG text. The constructor opens the root element, each DrawPath gathers
 * one path's data in a buffer and then writes a whole element to the stream, and finish closes the
 * root. Without the call to finish the document stays unclosed.
 */
#include "tools/render-score/SvgPainter.h"

#include <cmath>

namespace
{
// Lines end in CR LF, as the file has always been written.
const char* const lineEnd = "\r\n";

juce::String number (float v)
{
    // The three fixed decimals guarantee a point, which stops the zero trimming: 100.000 becomes
    // "100." and then "100".
    return juce::String (v, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::String colour (const ColourRGBA& c)
{
    // Rounds to the nearest step and clamps, so 0.5 gives 128.
    auto channel = [] (float v) { return juce::String (juce::jlimit (0, 255, int (v * 255.0f + 0.5f))); };
    return "rgb(" + channel (c.red) + "," + channel (c.green) + "," + channel (c.blue) + ")";
}
} // namespace

SvgPainter::SvgPainter (juce::OutputStream& stream, float widthInches, float heightInches)
    : out (stream), width (widthInches), height (heightInches)
{
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << lineEnd << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
        << number (width * 72.0f) << "pt\" height=\"" << number (height * 72.0f) << "pt\" viewBox=\"0 0 "
        << number (width * 72.0f) << " " << number (height * 72.0f)
        << "\">" << lineEnd << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>" << lineEnd;
}

void SvgPainter::writePoint (Vec2 p)
{
    // Flips y: on a page 11 inches high, y = 10 comes out as 72 points from the top.
    data << number (p.x * 72.0f) << " " << number ((height - p.y) * 72.0f);
}

void SvgPainter::DrawPath (const VectorPath& path, const Affine& t)
{
    const bbs::PaintStyle& s = getStyle();
    // An empty path has to leave here, because the write below takes one byte off the data's size.
    if (path.instructionCount() == 0 || (s.fillColour.alpha <= 0.0f && s.strokeColour.alpha <= 0.0f))
        return;
    const Affine m = currentTransform * t;
    // Every step is followed by a space; the last one is dropped.
    data.reset();
    for (int i = 0; i < path.instructionCount(); ++i)
    {
        const PathInstruction step = path.instructionAt (i).transformed (m);
        switch (step.kind)
        {
            case PathInstruction::Move: data << "M"; writePoint (step.end); data << " "; break;
            case PathInstruction::Line: data << "L"; writePoint (step.end); data << " "; break;
            case PathInstruction::Cubic:
                data << "C";
                writePoint (step.control1);
                data << " ";
                writePoint (step.control2);
                data << " ";
                writePoint (step.end);
                data << " ";
                break;
            default: data << "Z "; break;
        }
    }
    out << "<path d=\"";
    out.write (data.getData(), data.getDataSize() - 1);
    out << "\" fill=\"" << (s.fillColour.alpha > 0.0f ? colour (s.fillColour) : juce::String ("none")) << "\"";
    if (s.strokeColour.alpha > 0.0f)
    {
        // The root of the area factor is the mean scale: doubling both axes gives a determinant of
        // 4 and strokes twice as wide.
        const float scale = std::sqrt (std::abs (m.determinant()));
        out << " stroke=\"" << colour (s.strokeColour) << "\" stroke-width=\"" << number (s.strokeWidth * scale * 72.0f)
            << "\"";
    }
    out << "/>" << lineEnd;
}

void SvgPainter::finish()
{
    out << "</svg>" << lineEnd;
}
