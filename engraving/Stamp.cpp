/*
 * Manages the graphics a stamp owns and carries their last drawn places over a new engraving. The
 * cycle is reset, which remembers the places and empties both lists, then appending through
 * addGraphic, then keepDrawnPlaces, which hands the places to the new graphics until painting
 * records fresh ones. Copies clone the graphics and their text blocks but share the glyphs and
 * nodes they point to.
 */
#include "engraving/Stamp.h"

#include <algorithm>

namespace modern
{
//==============================================================================
Stamp::Graphic::Graphic (const Graphic& other)
    : VectorPath (other),
      colour (other.colour),
      glyph (other.glyph),
      transform (other.transform),
      text (other.text != nullptr ? std::make_unique<TextLayout> (*other.text) : nullptr),
      strokeWidth (other.strokeWidth),
      node (other.node),
      drawnBounds (other.drawnBounds),
      drawnOrigin (other.drawnOrigin),
      drawIndex (other.drawIndex),
      raiseOrder (other.raiseOrder)
{
}

Stamp::Graphic& Stamp::Graphic::operator= (const Graphic& other)
{
    if (this != &other)
    {
        // The text block is cloned here, before any field of this graphic changes, and is then
        // moved in, so two graphics never share one block.
        Graphic copy (other);
        VectorPath::operator= (static_cast<const VectorPath&> (copy));
        colour = copy.colour;
        glyph = copy.glyph;
        transform = copy.transform;
        text = std::move (copy.text);
        strokeWidth = copy.strokeWidth;
        node = copy.node;
        drawnBounds = copy.drawnBounds;
        drawnOrigin = copy.drawnOrigin;
        drawIndex = copy.drawIndex;
        raiseOrder = copy.raiseOrder;
    }
    return *this;
}

Stamp::Graphic::~Graphic() = default;

Stamp::Graphic& Stamp::Graphic::operator= (const VectorPath& outline)
{
    // Qualified with the base class, because a plain assignment would call this same overload
    // again.
    VectorPath::operator= (outline);
    return *this;
}

Stamp::Graphic& Stamp::Graphic::operator= (VectorPath&& outline)
{
    VectorPath::operator= (std::move (outline));
    return *this;
}

Box2 Stamp::Graphic::boundsUnder (const Affine& outer) const
{
    // The graphic's own transform acts first, then the outer one: a glyph scaled by 4 inside the
    // stamp is moved by the stamp's translation at full size.
    const Affine placement = outer * transform;

    if (glyph != nullptr)
        return glyph->boundsUnder (placement);

    return VectorPath::boundsUnder (placement);
}

//==============================================================================
Stamp::Stamp (graph::MusicNode* node) : owner (node)
{
}

Stamp::Stamp (const Stamp& other)
    : graph::MusicNode::TypesettingInfo (other),
      transform (other.transform),
      dirty (other.dirty),
      owner (other.owner)
{
    // The places remembered by an earlier reset are not copied; the new stamp starts with none.
    graphics.reserve (other.graphics.size());
    for (const auto& g : other.graphics)
        graphics.push_back (std::make_unique<Graphic> (*g));

    markup.reserve (other.markup.size());
    for (const auto& g : other.markup)
        markup.push_back (std::make_unique<Graphic> (*g));
}

Stamp::~Stamp()
{
    reset (nullptr);
}

void Stamp::clearList (GraphicList& list) noexcept
{
    // Last first, as they were added.
    while (! list.empty())
        list.pop_back();
}

void Stamp::reset (graph::MusicNode* node)
{
    // Has to run before the lists are cleared, since the places live in the graphics. Three sharps
    // of one key signature share a token, so only the first sharp's place is kept. Graphics never
    // drawn have empty bounds and are skipped, and markup is not remembered.
    drawnBeforeReset.clear();
    for (const auto& g : graphics)
        if (g->node != nullptr && ! g->drawnBounds.isEmpty()
            && std::none_of (drawnBeforeReset.begin(), drawnBeforeReset.end(), [&] (const DrawnPlace& p) { return p.node == g->node; }))
            drawnBeforeReset.push_back ({ g->node, g->drawnBounds, g->drawnOrigin, g->drawIndex });
    dirty = true;
    clearList (graphics);
    clearList (markup);
    transform = Affine::identity();
    owner = node;
}

void Stamp::keepDrawnPlaces()
{
    // Nodes are compared by address and not followed, so a remembered node that no longer exists
    // does no harm here.
    for (auto& g : graphics)
        if (g->node != nullptr && g->drawnBounds.isEmpty())
            for (const auto& place : drawnBeforeReset)
                if (place.node == g->node)
                {
                    g->drawnBounds = place.bounds;
                    g->drawnOrigin = place.origin;
                    g->drawIndex = place.index;
                    break;
                }
    // Each set of remembered places serves one engraving only.
    drawnBeforeReset.clear();
}

void Stamp::clearMarkup()
{
    clearList (markup);
}

Stamp::Graphic& Stamp::addGraphic()
{
    // Graphics live on the heap, so the returned reference stays valid while the list grows, until
    // the list is cleared.
    graphics.push_back (std::make_unique<Graphic>());
    return *graphics.back();
}

Stamp::Graphic& Stamp::addMarkupGraphic()
{
    markup.push_back (std::make_unique<Graphic>());
    return *markup.back();
}

Stamp::Graphic* Stamp::lastGraphic() const noexcept
{
    return graphics.empty() ? nullptr : graphics.back().get();
}

Stamp::Graphic* Stamp::lastMarkupGraphic() const noexcept
{
    return markup.empty() ? nullptr : markup.back().get();
}

Box2 Stamp::boundsUnder (const Affine& outer) const
{
    Box2 result;
    for (const auto& g : graphics)
        result.unionWith (g->boundsUnder (outer));
    return result;
}

//==============================================================================
Stamp* stamp (const graph::MusicNode& node) noexcept
{
    // The cast answers null for a null pointer too, which covers the empty slot.
    return dynamic_cast<Stamp*> (node.typesettingInfo.get());
}
} // namespace modern
