/*
 * Turns text and notation glyphs into outlines with position and scale already applied and appends
 * them to a stamp. Groups are then measured and shifted as a range of graphics from an index to
 * the end; the count that centreGraphicsFrom answers can serve as the start of the next group.
 */
#include "engraving/AnalysisGraphics.h"

#include "primitives/Shapes.h"
#include "primitives/TextLayout.h"

namespace modern::analysisrow
{
namespace
{
// Analysis text never wraps: a line this wide (inches) is never reached.
constexpr float unwrappedWidth = 100000.0f;
} // namespace

VectorPath layoutText (const juce::String& text, const FontSet& fonts, float size, std::int32_t style)
{
    VectorPath path;
    // Empty text gives an empty path, for which addOutlineGraphic still appends a graphic.
    if (text.isNotEmpty())
        addString (path, text, fonts, size, style, TextLayout::left, unwrappedWidth, Vec2 (0.0f, 0.0f));
    return path;
}

Box2 addOutlineGraphic (Stamp& stamp, const VectorPath& outline, float x, float y, float scale)
{
    Stamp::Graphic& graphic = stamp.addGraphic();
    // The scale acts before the translation, so x and y are not scaled: with x = 2 and scale 4, an
    // outline point at 1 lands at 6.
    graphic = VectorPath (outline, Affine::translation (x, y) * Affine::scale (scale));
    return graphic.bounds();
}

Box2 addTextGraphic (const juce::String& text, float x, float y, float scale, Stamp& stamp, const FontSet& fonts)
{
    return addOutlineGraphic (stamp, layoutText (text, fonts), x, y, scale);
}

const NotationGlyph* notationGlyph (const FontSet& fonts, std::int32_t code)
{
    const NotationTypeface* typeface = fonts.typefaceForStyle (notationStyle);
    return typeface != nullptr ? typeface->findGlyph (code) : nullptr;
}

Box2 addGlyphGraphic (Stamp& stamp, const NotationGlyph* glyph, float x, float y, float scale)
{
    if (glyph == nullptr)
    {
        stamp.addGraphic();
        return {};
    }
    return addOutlineGraphic (stamp, *glyph, x, y, scale);
}

Box2 graphicsBounds (const Stamp& stamp, std::size_t first)
{
    Box2 bounds;
    for (std::size_t i = first; i < stamp.graphics.size(); ++i)
        bounds.unionWith (stamp.graphics[i]->boundsUnder (Affine::identity()));
    return bounds;
}

void moveGraphics (Stamp& stamp, std::size_t first, Vec2 offset)
{
    const Affine move = Affine::translation (offset);
    for (std::size_t i = first; i < stamp.graphics.size(); ++i)
    {
        Stamp::Graphic& graphic = *stamp.graphics[i];
        graphic = VectorPath (graphic, move);
    }
}

std::size_t centreGraphicsFrom (Stamp& stamp, std::size_t first)
{
    const Box2 bounds = graphicsBounds (stamp, first);
    // The shift depends on the width alone: ink from 0 to 4 ends up from -2 to 2, ink from 1 to 5
    // from -1 to 3. Groups should therefore be drawn from x = 0 to be centred on it.
    if (! bounds.isEmpty())
        moveGraphics (stamp, first, Vec2 (-bounds.width() / 2.0f, 0.0f));
    return stamp.graphics.size();
}

void centreAnalysisGraphics (Stamp& stamp)
{
    // The first graphic counts towards the width here, although it stays where it is.
    const Box2 bounds = stamp.boundsUnder (Affine::identity());
    if (! bounds.isEmpty())
        moveGraphics (stamp, 1, Vec2 (-bounds.width() / 2.0f, 0.0f));
}

void engraveAnswerPlaceholder (Stamp& stamp, float x, float y, bool solid)
{
    constexpr float width = 2.0f, height = 3.0f, line = 0.1f, dash = 0.15f, gap = 0.2f;
    const Box2 box (x, y, x + width, y + height);
    VectorPath frame;
    if (solid)
        addBoxFrame (frame, box, line);
    else
        addDashedBoxFrame (frame, box, line, dash, gap);

    Stamp::Graphic& graphic = stamp.addGraphic();
    graphic = std::move (frame);
    graphic.colour = placeholderColour;
}
} // namespace modern::analysisrow
