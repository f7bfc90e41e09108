#pragma once

#include "music/graph/MusicNodes.h"
#include "primitives/Colour.h"
#include "primitives/Geometry.h"
#include "primitives/GlyphFont.h"
#include "primitives/TextLayout.h"
#include "primitives/VectorPath.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bbs
{
class Painter;
}

namespace modern
{
// The engraved picture of one graph node, kept in the node's typesetting slot: the drawn
// items of the node's notation, a second list of items that depend on the system layout
// (analysis markup, beams with their stems, ties, tuplet brackets), a placement transform,
// a dirty flag and the node it belongs to. Coordinates are staff spaces, y up, with the
// middle staff line at y = 0. The inherited part index is the row under which the system
// layout files the stamp.
class Stamp : public graph::MusicNode::TypesettingInfo
{
public:
    // One drawn item: its own outline (the VectorPath base), or a glyph, or a text block.
    class Graphic : public VectorPath
    {
    public:
        Graphic() = default;
        // Copies every field; the copy owns a copy of the text block.
        Graphic (const Graphic& other);
        Graphic& operator= (const Graphic& other);
        ~Graphic();

        // Replace the own outline only, keeping every other field.
        Graphic& operator= (const VectorPath& outline);
        Graphic& operator= (VectorPath&& outline);

        // Bounds of the glyph's outline when a glyph is set, else of the own outline, under
        // transform * this graphic's transform.
        Box2 boundsUnder (const Affine& outer) const;

        // Draws the glyph, else the text block (at 20 times its size), else the own outline,
        // under the item's transform, and records the drawn bounds, origin and page index.
        void paint (bbs::Painter& painter);
        // Takes the node's colour: dark magenta for a rest the student may still move (in
        // student mode), halfway to white for a locked note. Items without node keep theirs.
        void updateColour (bool studentMode);
        // The highlight colour when raisedOrder is the item's (non-zero) raise order, with
        // true; otherwise updateColour and false.
        bool highlightIfRaised (std::int32_t raisedOrder, bool studentMode, ColourRGBA highlight);

        // Fill colour, and stroke colour when strokeWidth is set. A graphic with a node is
        // drawn in its node's colour.
        ColourRGBA colour;
        // Drawn instead of the own outline when set. Not owned.
        const NotationGlyph* glyph = nullptr;
        // Placement of the outline or glyph inside the stamp.
        Affine transform;
        // Drawn when set and no glyph is set. Belongs to this graphic alone.
        std::unique_ptr<TextLayout> text;
        // 0 fills the outline; a positive width strokes it.
        float strokeWidth = 0.0f;
        // The node this item shows, for colouring and hit testing. Not owned.
        graph::MusicNode* node = nullptr;
        // Written by the painter at each drawing: device bounds and origin, page index.
        Box2 drawnBounds;
        Vec2 drawnOrigin;
        std::int32_t drawIndex = -1;
        // Click-through order; 0 when never raised.
        std::int32_t raiseOrder = 0;
    };

    using GraphicList = std::vector<std::unique_ptr<Graphic>>;

    // Empty lists, identity transform, dirty, belonging to node.
    explicit Stamp (graph::MusicNode* node);
    // Copies the grid place, every graphic of both lists, transform, dirty flag and owner.
    Stamp (const Stamp& other);
    Stamp& operator= (const Stamp&) = delete;
    ~Stamp() override;

    // Marks the stamp dirty, deletes the graphics of both lists, sets the identity
    // transform and the owner. Where the last painting drew the graphics of each node is
    // kept for keepDrawnPlaces.
    void reset (graph::MusicNode* node);
    // After a new engraving: each graphic not drawn yet takes the drawn place that the last
    // painting recorded for the first graphic of its node before the reset, so that the
    // items are found where the screen still shows them (a click, the analysis editor moving
    // on to the next token) until the next painting records them anew.
    void keepDrawnPlaces();
    // Deletes the markup graphics only.
    void clearMarkup();

    // Append a default graphic to the respective list and return it.
    Graphic& addGraphic();
    Graphic& addMarkupGraphic();

    // The graphic appended last to the respective list; null when the list is empty.
    Graphic* lastGraphic() const noexcept;
    Graphic* lastMarkupGraphic() const noexcept;

    // Draws both lists under the stamp's transform; items raised to raisedOrder (when not 0)
    // are drawn last.
    void paint (bbs::Painter& painter, std::int32_t raisedOrder);

    // Union of the bounds of the graphics list under transform; markup never counts.
    Box2 boundsUnder (const Affine& outer) const;
    // The stamp's bounds under its own transform.
    Box2 bounds() const { return boundsUnder (transform); }

    GraphicList graphics;
    GraphicList markup;
    Affine transform;
    bool dirty = true;
    graph::MusicNode* owner = nullptr;

private:
    static void clearList (GraphicList& list) noexcept;

    struct DrawnPlace
    {
        const graph::MusicNode* node;
        Box2 bounds;
        Vec2 origin;
        std::int32_t index;
    };
    std::vector<DrawnPlace> drawnBeforeReset;
};

// The stamp in the node's typesetting slot; null when the slot is empty or holds another
// kind of typesetting record. The node's slot keeps the ownership.
Stamp* stamp (const graph::MusicNode& node) noexcept;
} // namespace modern
