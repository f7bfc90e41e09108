#pragma once

#include "primitives/Colour.h"
#include "primitives/Geometry.h"
#include "primitives/List.h"
#include "primitives/VectorPath.h"
#include "primitives/Array.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace bbs
{
class Painter;
class Portfolio;

// Stroke and fill of what a painter draws next. An alpha of 0 switches the stroke or the fill
// off, so the default style draws nothing.
struct PaintStyle
{
    ColourRGBA strokeColour { 0.0f, 0.0f, 0.0f, 0.0f };
    ColourRGBA fillColour { 0.0f, 0.0f, 0.0f, 0.0f };
    float strokeWidth = 0.0f;   // inches, before the transform's scaling
};

// A named image listed by a portfolio.
class Image
{
public:
    virtual ~Image() = default;

    juce::String name;
};

// One page of a portfolio; it paints itself through a painter.
class Page
{
public:
    virtual ~Page() = default;
    virtual void paint (Painter& painter, Portfolio& portfolio) = 0;
};

// A group of pages with the images they draw. The portfolio does not own its pages and
// images: whoever builds it keeps them alive while it is painted.
class Portfolio
{
public:
    virtual ~Portfolio() = default;

    prim::List<Page*> pages;
    prim::Array<Image*> images;
};

// The abstract drawing target of engraved output. Drawing coordinates are inches with y up;
// transforms pushed with Transform apply to everything drawn until the matching Revert.
class Painter
{
public:
    // Page properties handed to Paint; the framework painter has its own form.
    class Properties
    {
    public:
        virtual ~Properties() = default;
    };

    Painter();
    virtual ~Painter();

    Painter (const Painter&) = delete;
    Painter& operator= (const Painter&) = delete;

    // Paints page pageIndex of the portfolio named by the properties.
    virtual void Paint (Portfolio* portfolio, Properties* properties) = 0;

    virtual void SetProperties (const PaintStyle& newStyle);

    // Pushes t: it applies first to the coordinates drawn afterwards.
    virtual void Transform (const Affine& t);

    // Pops n transforms. The identity at the bottom of the stack is never removed.
    virtual void Revert (int n = 1);

    // Draws an image of the current portfolio; the base painter has none.
    virtual bool Draw (const juce::String& imageName, float width, float height);

    // Draws the path under currentTransform * t: fill first, then the outline on top.
    virtual void DrawPath (const VectorPath& path, const Affine& t = Affine()) = 0;

    // Conveniences over the operations above.
    // Fill with colour, no outline.
    void setFillColour (const ColourRGBA& colour);
    // Outline with colour and width, no fill.
    void setStroke (const ColourRGBA& colour, float width);
    // Push a translation, or a uniform scale.
    void translate (Vec2 offset) { Transform (Affine::translation (offset)); }
    void scale (float s) { Transform (Affine::scale (s)); }

    const PaintStyle& getStyle() const noexcept { return style; }
    std::int32_t stackDepth() const noexcept { return transformStack.size(); }

    std::int32_t pageIndex = -1;   // the page being painted; -1 outside Paint
    Affine currentTransform;       // the product of the stack above its base

protected:
    PaintStyle style;
    prim::List<Affine> transformStack;
};

namespace painters
{
// Draws into a framework graphics context. One drawing unit is one inch of the page, which is
// 100 layout units; y = 0 is the bottom of the target area set in originX, originY, width and
// height (layout units, y down).
class JUCE : public Painter
{
public:
    class Properties : public Painter::Properties
    {
    public:
        juce::Graphics* graphics = nullptr;   // context for images
        juce::Image canvas;
        std::int32_t pageIndex = 0;
    };

    class Image : public bbs::Image
    {
    public:
        juce::Image image;
    };

    explicit JUCE (juce::Graphics& context);

    void Paint (Portfolio* portfolio, Painter::Properties* properties) override;
    bool Draw (const juce::String& imageName, float width, float height) override;
    void DrawPath (const VectorPath& path, const Affine& t = Affine()) override;

    // The framework transform of drawing transform t: inches with y up to layout units with y
    // down inside the target area.
    juce::AffineTransform deviceTransform (const Affine& t) const;

    // Outline width in device units for a style width under the framework transform m.
    static float deviceStrokeWidth (const juce::AffineTransform& m, float strokeWidth);

    float originX = 0.0f;
    float originY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

private:
    // Fills path under the framework transform m, as the context's fillPath does.
    void fillWithin (const juce::Path& path, const juce::AffineTransform& m);

    juce::Graphics& graphics;
    Properties* pageProperties = nullptr;
    Portfolio* portfolio = nullptr;
};
} // namespace painters
} // namespace bbs
