/*
 * Turns paths and named images into JUCE drawing calls, using one current style and a stack of
 * nested transforms. The base painter keeps that state, and the JUCE painter reads it at each
 * draw, so style and transforms must be set before the call they should affect. Paint hands the
 * painter to one page, which calls back into DrawPath and Draw. Named images can be drawn only
 * during that call, because Draw needs the portfolio and page properties that Paint holds for its
 * duration.
 */
#include "primitives/Painter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace bbs
{
Painter::Painter()
{
    // The identity is the base entry that Revert never removes, so a balanced painter ends with a
    // stack of exactly one.
    transformStack.add (Affine::identity());
}

Painter::~Painter()
{
    if (transformStack.size() != 1)
        std::cout << "Warning: transformation stack incorrectly collapsed."
                  << "Did you use Revert() for each transformation?";
}

void Painter::SetProperties (const PaintStyle& newStyle)
{
    style = newStyle;
}

void Painter::setFillColour (const ColourRGBA& colour)
{
    PaintStyle next;
    next.fillColour = colour;
    SetProperties (next);
}

void Painter::setStroke (const ColourRGBA& colour, float width)
{
    // Starts from a default PaintStyle, so a fill set earlier is replaced, not kept. To have both
    // fill and stroke, pass one style to SetProperties.
    PaintStyle next;
    next.strokeColour = colour;
    next.strokeWidth = width;
    SetProperties (next);
}

void Painter::Transform (const Affine& t)
{
    transformStack.add (t);
    currentTransform = Affine::accumulateStack (transformStack);
}

void Painter::Revert (int n)
{
    // Asking for more reverts than there were transforms stops at the base entry. The current
    // transform is then rebuilt from what remains, so no matrix has to be inverted.
    for (int i = 0; i < n && transformStack.size() > 1; ++i)
        transformStack.removeLast();
    currentTransform = Affine::accumulateStack (transformStack);
}

bool Painter::Draw (const juce::String&, float, float)
{
    return false;
}

namespace painters
{
namespace
{
juce::uint8 colourByte (float component)
{
    // The clamp comes before the cast so that out-of-range components stay within a byte. The
    // fraction is dropped: 0.5 gives 127.5, stored as 127.
    return static_cast<juce::uint8> (std::clamp (component * 255.0f, 0.0f, 255.0f));
}

juce::Colour frameworkColour (const ColourRGBA& c)
{
    return juce::Colour (colourByte (c.red), colourByte (c.green), colourByte (c.blue), c.alpha);
}
} // namespace

JUCE::JUCE (juce::Graphics& context) : graphics (context)
{
}

juce::AffineTransform JUCE::deviceTransform (const Affine& t) const
{
    // Page units become 100 device units and y is flipped to grow downwards. With a height of
    // 1100, an origin of 0 and an identity t, y = 0 lands at 1100 and y = 11 at 0.
    return juce::AffineTransform (t.a, t.c, t.e, t.b, t.d, t.f)
        .translated (0.0f, -height / 100.0f)
        .scaled (100.0f, -100.0f)
        .translated (originX, originY);
}

float JUCE::deviceStrokeWidth (const juce::AffineTransform& m, float strokeWidth)
{
    // The stroker transforms the path before outlining it, so the width must be scaled separately.
    // The scale comes from the matrix's first row: at 100, a width of 0.02 gives about 1.41.
    return std::sqrt (m.mat00 * m.mat00 + m.mat01 * m.mat01) * strokeWidth / std::sqrt (2.0f);
}

void JUCE::DrawPath (const VectorPath& path, const Affine& t)
{
    const juce::AffineTransform m = deviceTransform (currentTransform * t);
    if (style.fillColour.alpha > 0.0f)
    {
        graphics.setColour (frameworkColour (style.fillColour));
        fillWithin (path.frameworkPath(), m);
    }
    if (style.strokeColour.alpha > 0.0f)
    {
        // As the framework strokes a path: the outline made at the context's pixel scale,
        // then filled.
        juce::Path outline;
        juce::PathStrokeType (deviceStrokeWidth (m, style.strokeWidth))
            .createStrokedPath (outline, path.frameworkPath(), m,
                                graphics.getInternalContext().getPhysicalPixelScaleFactor());
        graphics.setColour (frameworkColour (style.strokeColour));
        // The outline is already in device space, so applying m again would transform it twice.
        fillWithin (outline, {});
    }
}

void JUCE::fillWithin (const juce::Path& path, const juce::AffineTransform& m)
{
    // The framework's renderer rasterises a path over every pixel row of the clip, whatever
    // the path covers, so painting a tall target (a long score as one image) would cost
    // rows x paths. Where the clip is much taller than the path, it is narrowed to
    // the path's bounds and a margin of two device pixels for the duration of the fill: the
    // pixels drawn are the same.
    const juce::Rectangle<float> bounds = path.getBoundsTransformed (m);
    const juce::Rectangle<int> clip = graphics.getClipBounds();
    const float pixelScale = graphics.getInternalContext().getPhysicalPixelScaleFactor();
    // The margin is in context units, hence the division: a pixel scale of 2 gives 2 / 2 + 1 = 2.
    // A scale of zero gives no margin and selects the plain fill below.
    const float pad = pixelScale > 0.0f ? 2.0f / pixelScale + 1.0f : 0.0f;
    const juce::Rectangle<int> area = bounds.expanded (pad).getSmallestIntegerContainer();
    constexpr int spare = 64;   // units of the context a full-clip fill may waste

    if (pad <= 0.0f || bounds.isEmpty() || clip.getHeight() <= area.getHeight() + spare)
    {
        graphics.fillPath (path, m);
        return;
    }
    // Restores the caller's clip on leaving, so later paths are not cut to this one's area.
    const juce::Graphics::ScopedSaveState saved (graphics);
    if (graphics.reduceClipRegion (area))
        graphics.fillPath (path, m);
}

void JUCE::Paint (Portfolio* newPortfolio, Painter::Properties* properties)
{
    portfolio = newPortfolio;
    // Properties of another type become null here, and then nothing is painted.
    pageProperties = dynamic_cast<Properties*> (properties);
    if (portfolio != nullptr && pageProperties != nullptr)
    {
        pageIndex = pageProperties->pageIndex;
        if (pageIndex >= 0 && pageIndex < portfolio->pages.size() && portfolio->pages[pageIndex] != nullptr)
            portfolio->pages[pageIndex]->paint (*this, *portfolio);
    }
    pageIndex = -1;
    pageProperties = nullptr;
    portfolio = nullptr;
}

bool JUCE::Draw (const juce::String& imageName, float drawWidth, float drawHeight)
{
    std::cout << "Draw() 1" << std::endl;
    if (portfolio == nullptr || pageProperties == nullptr || pageProperties->graphics == nullptr)
        return false;

    const Image* found = nullptr;
    for (bbs::Image* entry : portfolio->images)
    {
        // A matching name on an entry of another image type does not end the search; a later entry
        // may still fit.
        if (entry != nullptr && entry->name == imageName)
        {
            found = dynamic_cast<const Image*> (entry);
            if (found != nullptr)
                break;
        }
    }
    if (found == nullptr)
        return false;

    const int w = found->image.getWidth();
    const int h = found->image.getHeight();
    if (w == 0 || h == 0)
        return false;

    // Pixel rows run downwards while page y runs upwards, so the image is flipped here to cancel
    // the flip in deviceTransform. For 200 rows drawn 2 units high, row 0 goes to y = 2 and row
    // 200 to y = 0.
    const Affine imageTransform = Affine::translation (0.0f, drawHeight)
                                  * Affine::scale (drawWidth / float (w), -drawHeight / float (h));
    const juce::Rectangle<float> drawn = juce::Rectangle<float> (0.0f, 0.0f, drawWidth, drawHeight)
                                             .transformedBy (deviceTransform (currentTransform));
    const juce::Rectangle<float> canvas (0.0f, 0.0f, float (pageProperties->canvas.getWidth()),
                                         float (pageProperties->canvas.getHeight()));
    // Both rectangles are in device space; an image wholly off the canvas is skipped and reported
    // as not drawn.
    if (! drawn.intersects (canvas))
        return false;

    pageProperties->graphics->drawImageTransformed (found->image,
                                                    deviceTransform (currentTransform * imageTransform));
    return true;
}
} // namespace painters
} // namespace bbs
