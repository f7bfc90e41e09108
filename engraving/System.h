#pragma once

#include "engraving/Stamp.h"
#include "music/graph/MusicGraph.h"
#include "primitives/Geometry.h"
#include "primitives/Pointer.h"
#include "primitives/Ratio.h"

#include <cstdint>
#include <vector>

namespace bbs
{
class Painter;
}

namespace modern
{
class ClickThroughManager;

// Context kinds that the engraving pass writes on the top island of an instant and a column
// reads back: a bar line, and the score's opening barline, clef or key signature.
namespace ContextKind
{
constexpr std::int32_t barline = 2;
constexpr std::int32_t opening = 3;
} // namespace ContextKind

// The stamps of one instant, one slot per row (staff rows first, the analysis row last).
// Slots share the islands' own stamps through their counted typesetting slot; a copied
// column holds new stamps of its own.
class Column
{
public:
    using Slot = prim::Pointer<graph::MusicNode::TypesettingInfo>;

    Column() = default;

    // The column of the instant whose first island is first: the context kinds of the
    // instant's top island, and each island's stamp under its row index. Islands whose row
    // index lies outside 0 to rows - 1 are left out. The walk down the instant ends at a
    // node it has seen before.
    static Column ofInstant (graph::Node* first, int rows);

    // A column whose non-empty slots hold new copies of this column's stamps.
    Column copyWithNewStamps() const;

    Stamp* stampAt (int row) const noexcept;
    int rowCount() const noexcept { return int (slots.size()); }

    // The ink of a row's stamp in its own coordinates (empty without stamp or ink), as of
    // the last refresh.
    Box2 inkAt (int row) const;
    // Reads the ink and the token kinds of every slot again, after its stamps or islands
    // changed. Columns are refreshed when they are made or copied.
    void refresh();

    // The smallest duration of the chord tokens of the column's islands, starting from 1;
    // 0 when the column holds no chord token.
    Ratio shortestDuration() const;
    // Whether some slot's island holds a token of the kind over TokenLink.
    bool holdsTokenOfKind (std::int32_t kind) const;
    bool holdsTokenOfKind (int row, std::int32_t kind) const;
    bool hasContextKind (std::int32_t kind) const;

    std::vector<Slot> slots;
    std::vector<std::int32_t> contextKinds;

private:
    // Per slot: the ink, and whether the island holds a chord or a clef.
    std::vector<Box2> inks;
    std::vector<std::uint8_t> tokenFlags;
    static constexpr std::uint8_t chordFlag = 1, clefFlag = 2;
};

// The island that owns a stamp, or null.
graph::Island* owningIsland (const Stamp* stamp) noexcept;
// The first token of an island over TokenLink, or null.
graph::Token* firstToken (const graph::Island* island);

// One typeset line of music: its columns placed left to right, its rows stacked downwards.
// Its columns refer to the islands of the piece's graph: a system is used only while that
// graph lives.
class System
{
public:
    // Stacks the rows staffDistance apart and the analysis row analysisDistance below the
    // last staff, or lower when that would bring its highest ink within analysisRowGap of
    // the staves' lowest (low ledger-line notes, their stems and accidentals), measures the ink, stretches the columns to width (when width is positive
    // and more than the natural width: a system is never compressed) and places every stamp.
    void measureSystem (float staffDistance, float analysisDistance, float width, bool keepJustifiedPositions);

    // The least room between the staves' lowest ink and the analysis row's highest, in
    // staff spaces.
    static constexpr float analysisRowGap = 1.0f;

    // x of the first column; 0 without columns.
    float firstX() const noexcept;

    // Draws the system at origin (painter units), scale painter units per staff space.
    void paint (bbs::Painter& painter, Vec2 origin, float scale, ClickThroughManager* clickThrough,
                bool drawBraces, bool studentMode) const;

    // Forgets that clefs were reduced: the next measuring reduces them again. The layout
    // calls it whenever it rebuilds or respaces the columns.
    void startLayout() noexcept { clefsReduced = false; }

    std::vector<Column> columns;
    std::vector<float> xPositions;
    std::vector<float> rowEdges;
    std::vector<float> rowY;
    std::vector<bool> rowHasChord;
    float height = 0.0f;
    float naturalWidth = 0.0f;
    Box2 bounds;
    std::vector<float> justifiedX;

private:
    // The analysis row's y (the last of ys) that keeps analysisRowGap between the staves'
    // lowest ink and its highest; the given y when a row has no ink.
    float analysisRowBelowStaves (const std::vector<float>& ys) const;
    void reduceClefs();
    Box2 placedBounds() const;
    bool clefsReduced = false;
};

// Appends a closed brace outline, centred at centre, height tall and of the given width
// (0.1 is the design width).
void addBrace (VectorPath& path, Vec2 centre, float height, float width);
} // namespace modern
