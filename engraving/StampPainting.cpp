/*
 * Draws a stamp's graphics and sets their colours. Painting uses the colour a graphic holds at
 * that moment, so updateColour or highlightIfRaised has to run before it for a change to show.
 * Each drawing also records where the item landed, which later lookups rely on.
 */
#include "engraving/Stamp.h"

#include "primitives/Painter.h"

namespace modern
{
namespace
{
const ColourRGBA studentRestColour (139, 0, 139);
const ColourRGBA white (1.0f, 1.0f, 1.0f, 1.0f);
} // namespace

void Stamp::Graphic::paint (bbs::Painter& painter)
{
    if (strokeWidth == 0.0f)
        painter.setFillColour (colour);
    else
        painter.setStroke (colour, strokeWidth);

    if (glyph != nullptr)
        painter.DrawPath (*glyph, transform);
    else if (text != nullptr)
    {
        painter.scale (20.0f);
        VectorPath outline;
        text->emitGlyphs (outline, Vec2 (0.0f, 0.0f));
        painter.DrawPath (outline, transform * Affine::scale (20.0f));
        painter.Revert (1);
    }
    else
        painter.DrawPath (*this, transform);

    // The current transform does not include the item's own, so boundsUnder adds it, while the
    // origin is that of the surrounding stamp and is the same for its other items.
    const Affine& t = painter.currentTransform;
    drawnBounds = boundsUnder (t);
    drawnOrigin = t.apply (Vec2 (0.0f, 0.0f));
    drawIndex = painter.pageIndex;
}

void Stamp::Graphic::updateColour (bool studentMode)
{
    if (node == nullptr)
        return;
    if (const auto* note = dynamic_cast<const graph::NoteNode*> (node))
    {
        // Tested before the lock, but a locked rest fails this condition and is lightened below
        // like a locked note.
        if (note->isRest() && ! note->locked && studentMode)
        {
            colour = studentRestColour;
            return;
        }
        if (note->locked)
        {
            colour = note->colour.mixedWith (white, 0.5f);
            return;
        }
    }
    colour = node->colour;
}

bool Stamp::Graphic::highlightIfRaised (std::int32_t raisedOrder, bool studentMode, ColourRGBA highlight)
{
    // 0 means nothing is raised; without this test every item with the default order 0 would be
    // highlighted.
    if (raisedOrder != 0 && raisedOrder == raiseOrder)
    {
        colour = highlight;
        return true;
    }
    updateColour (studentMode);
    return false;
}

void Stamp::paint (bbs::Painter& painter, std::int32_t raisedOrder)
{
    painter.Transform (transform);
    std::vector<Graphic*> keptBack;
    for (GraphicList* list : { &graphics, &markup })
        for (auto& item : *list)
        {
            // Raised items wait until both lists are drawn, so that they lie on top of the markup
            // as well.
            if (raisedOrder != 0 && item->raiseOrder == raisedOrder)
                keptBack.push_back (item.get());
            else
                item->paint (painter);
        }
    for (Graphic* item : keptBack)
        item->paint (painter);
    painter.Revert (1);
}
} // namespace modern
