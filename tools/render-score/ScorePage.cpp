/*
 * Lays out the systems of a piece down a page and paints them, on a painter the caller supplies or
 * into a PNG. pageSize adds up the height that paintPage then uses up from the top edge downwards,
 * so a change to the margin, gap or left indent in one must be made in the other. Bounds are in
 * spaces and are multiplied by the house's SpaceHeight to give inches.
 */
#include "tools/render-score/ScorePage.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace scorepage
{
Size pageSize (const modern::Piece& piece, const std::vector<modern::System>& systems, float width)
{
    const float space = piece.house->SpaceHeight;
    float contentWidth = width;
    float height = 2.0f * margin;
    for (const modern::System& s : systems)
    {
        if (! s.bounds.isEmpty())
            contentWidth = std::max (contentWidth, s.bounds.right() * space);
        // Two systems 2 inches high make 1.0 + 2 * (2 + 0.35) = 5.7 inches; the last one has a gap
        // below it too.
        height += (s.bounds.isEmpty() ? 0.0f : s.bounds.top()) * space + systemGap;
    }
    return { contentWidth + 2.0f * margin + 3.0f * space, height };
}

void paintPage (bbs::Painter& painter, modern::Piece& piece, const std::vector<modern::System>& systems, float height)
{
    const float space = piece.house->SpaceHeight;
    float top = height - margin;
    for (const modern::System& system : systems)
    {
        const float systemHeight = (system.bounds.isEmpty() ? 0.0f : system.bounds.top()) * space;
        // y runs upwards, so the origin is the system's lower edge.
        const Vec2 origin (margin + 3.0f * space, top - systemHeight);
        system.paint (painter, origin, space, &piece, true, false);
        top -= systemHeight + systemGap;
    }
}

bool writePng (modern::Piece& piece, const std::vector<modern::System>& systems, Size size, juce::OutputStream& out)
{
    juce::Image image (juce::Image::RGB, juce::roundToInt (size.width * dpi), juce::roundToInt (size.height * dpi), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // 100 drawing units make an inch, scaled here by 1.5 to give 150 pixels.
        g.addTransform (juce::AffineTransform::scale (dpi / 100.0f));
        bbs::painters::JUCE painter (g);
        painter.width = size.width * 100.0f;
        painter.height = size.height * 100.0f;
        paintPage (painter, piece, systems, size.height);
    }
    return juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace scorepage
