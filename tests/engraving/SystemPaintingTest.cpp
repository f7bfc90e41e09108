/*
 * Checks what a laid-out System draws by painting it into a recorder instead of onto a page.
 * Typeset builds a piece from text, lays it out and paints a chosen system. RecordingPainter keeps
 * the resulting paths in drawing order, and the helpers pick staff lines and braces out of that
 * list by colour, size and position. Painting with the piece as click-through manager also fills
 * piece.items, so the tests on raising and on drawn positions must paint before they read that
 * list. The origin is (1, 2) in those checks, which is why the expected coordinates carry offsets
 * of 1 and 2.
 */
#include "engraving/Piece.h"

#include "engraving/PieceFixtures.h"
#include "primitives/Painter.h"

#include <gtest/gtest.h>

namespace engraving_system_painting_test
{

using namespace piecetest;
using modern::Stamp;
using modern::System;

namespace
{
// Records every path drawn: its fill colour and its bounds in painter units.
class RecordingPainter : public bbs::Painter
{
public:
    struct Drawn
    {
        ColourRGBA fill;
        Box2 bounds;
        int instructions;
    };

    // Left empty because the tests hand this painter straight to System::paint, which reaches
    // DrawPath.
    void Paint (bbs::Portfolio*, Properties*) override {}
    void DrawPath (const VectorPath& path, const Affine& t) override
    {
        // The bounds combine the path's own transform with the painter's current one, so paths
        // drawn under different nested transforms can be compared. The fill is read now because
        // the style may change before the next path.
        drawn.push_back ({ getStyle().fillColour, path.boundsUnder (currentTransform * t), path.instructionCount() });
    }

    std::vector<Drawn> drawn;
};

const ColourRGBA black (0.0f, 0.0f, 0.0f, 1.0f);
const ColourRGBA seaGreen (60, 179, 113);

struct Typeset
{
    explicit Typeset (const juce::String& text) : piece (pieceOf (text))
    {
        // GoogleTest allows one stdout capture at a time, so the capture must end before the
        // constructor returns. The captured text is discarded.
        testing::internal::CaptureStdout();
        piece->engraveAll = true;
        piece->layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
        testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<RecordingPainter> paint (std::size_t i, bool braces,
                                             modern::ClickThroughManager* clickThrough = nullptr)
    {
        auto painter = std::make_unique<RecordingPainter>();
        systems.at (i).paint (*painter, Vec2 (1.0f, 2.0f), 1.0f, clickThrough, braces, false);
        // A depth of 1 after painting shows that the states pushed on the way were popped again.
        EXPECT_EQ (painter->stackDepth(), 1);
        return painter;
    }

    // Declared before systems, so it is destroyed after them.
    std::unique_ptr<modern::Piece> piece;
    std::vector<System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
};

// Staff lines: thin black bars 0.15 high starting at x = 0.075 (after the origin's 1).
std::vector<float> staffLineYs (const RecordingPainter& painter)
{
    std::vector<float> ys;
    for (const auto& d : painter.drawn)
        if (d.fill == black && std::abs (d.bounds.height() - 0.15f) < 1e-4f && std::abs (d.bounds.left() - 1.075f) < 1e-4f)
            ys.push_back ((d.bounds.top() + d.bounds.bottom()) / 2.0f - 2.0f);
    return ys;
}

// A brace starts left of the staves (x = -2 from the origin's 1) and is one move and 22
// curves.
int braces (const RecordingPainter& painter)
{
    int n = 0;
    for (const auto& d : painter.drawn)
        if (d.bounds.left() < 0.0f && d.instructions == 23)
            ++n;
    return n;
}
} // namespace

TEST (SystemPainting, StavesGetFiveLinesTheAnalysisRowNone)
{
    Typeset typeset (repeatedBars (2));
    const System& system = typeset.systems.front();
    const auto painted = typeset.paint (0, true);
    const RecordingPainter& painter = *painted;
    std::vector<float> ys = staffLineYs (painter);
    std::sort (ys.begin(), ys.end());
    std::vector<float> expected;
    // Row 1 comes first because it lies lower, with the smaller y, and ys is sorted ascending. Two
    // staves of five lines make ten values, so a line drawn for the analysis row would break the
    // size check.
    for (int row : { 1, 0 })
        for (int k = -2; k <= 2; ++k)
            expected.push_back (system.rowY[std::size_t (row)] + float (k));
    ASSERT_EQ (ys.size(), expected.size());
    for (std::size_t i = 0; i < ys.size(); ++i)
        EXPECT_NEAR (ys[i], expected[i], 1e-4);
}

TEST (SystemPainting, OnlyATwoStaffSystemGetsABrace)
{
    Typeset typeset (repeatedBars (1));
    EXPECT_EQ (braces (*typeset.paint (0, true)), 1);
    EXPECT_EQ (braces (*typeset.paint (0, false)), 0);

    const System& system = typeset.systems.front();
    const auto painted = typeset.paint (0, true);
    const RecordingPainter& painter = *painted;
    for (const auto& d : painter.drawn)
        if (d.bounds.left() < 0.0f && d.instructions == 23)
        {
            // Design height 2100 of 1900 units: a little taller than the given height (the
            // curves stay inside their design points).
            const float given = system.rowY[0] - system.rowY[1] + 3.0f;
            EXPECT_GT (d.bounds.height(), given);
            // For a given height of 19 the brace may be at most 21 high.
            EXPECT_LE (d.bounds.height(), given * 2100.0f / 1900.0f);
            EXPECT_GT (d.bounds.left(), -1.0f - 1e-4f);
            EXPECT_LT (d.bounds.right(), 1.0f);
            EXPECT_NEAR ((d.bounds.top() + d.bounds.bottom()) / 2.0f - 2.0f, (system.rowY[0] + system.rowY[1]) / 2.0f, 1e-3);
        }

    // One staff and the analysis row: two rows, no brace.
    System twoRows = system;
    // Works on a copy, so the typeset system keeps its three rows. Dropping the last one removes
    // the second staff or analysis entry from the row count that decides on a brace.
    twoRows.rowY.pop_back();
    RecordingPainter one;
    twoRows.paint (one, Vec2 (1.0f, 2.0f), 1.0f, nullptr, true, false);
    EXPECT_EQ (braces (one), 0);
}

TEST (SystemPainting, TheRaisedItemIsGreenAndOnTopOfEveryOtherStamp)
{
    Typeset typeset (repeatedBars (1));
    modern::Piece& piece = *typeset.piece;
    // A first painting registers the items; a click on the bass's first note raises it.
    typeset.paint (0, true, &piece);
    EXPECT_FALSE (piece.items.empty());
    const std::size_t registered = piece.items.size();
    // Painting again registers nothing twice.
    typeset.paint (0, true, &piece);
    EXPECT_EQ (piece.items.size(), registered);

    graph::NoteNode* target = nullptr;
    // The null test on target keeps the first match although the loop runs on; items without a
    // glyph are passed over.
    for (Stamp::Graphic* item : piece.items)
        if (auto* note = dynamic_cast<graph::NoteNode*> (item->node); note != nullptr && target == nullptr
            && item->glyph != nullptr)
            target = note;
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (piece.bringToFront (target));

    // Emptying the list first makes the later count prove that this painting registered the same
    // number of items afresh.
    piece.clearItems();
    const auto painted = typeset.paint (0, false, &piece);
    const RecordingPainter& painter = *painted;
    EXPECT_EQ (piece.items.size(), registered);
    ASSERT_FALSE (painter.drawn.empty());
    // The green items are the last drawn, after every stamp of the system.
    std::size_t firstGreen = painter.drawn.size();
    for (std::size_t i = 0; i < painter.drawn.size(); ++i)
        if (painter.drawn[i].fill == seaGreen)
        {
            firstGreen = i;
            break;
        }
    ASSERT_LT (firstGreen, painter.drawn.size());
    for (std::size_t i = firstGreen; i < painter.drawn.size(); ++i)
        EXPECT_EQ (painter.drawn[i].fill, seaGreen) << i;
}

TEST (SystemPainting, ItemColoursFollowTheirNodes)
{
    graph::NoteNode rest;
    rest.pitch = StaffPitchWord (0, Accidental::natural);
    rest.pitch.setRest (true);
    rest.colour = ColourRGBA (0.0f, 0.0f, 1.0f, 1.0f);
    graph::NoteNode locked;
    locked.locked = true;
    locked.colour = ColourRGBA (0.0f, 0.0f, 0.0f, 1.0f);

    Stamp::Graphic item;
    item.colour = ColourRGBA (1.0f, 0.0f, 0.0f, 1.0f);
    // With no node attached there is nothing to take a colour from, so the item keeps its red.
    item.updateColour (true);
    EXPECT_EQ (item.colour, ColourRGBA (1.0f, 0.0f, 0.0f, 1.0f));

    item.node = &rest;
    item.updateColour (true);
    EXPECT_EQ (item.colour, ColourRGBA (139, 0, 139));
    // The flag decides for a rest: true gives the fixed purple, false the node's own blue.
    item.updateColour (false);
    EXPECT_EQ (item.colour, rest.colour);

    item.node = &locked;
    item.updateColour (false);
    // Black mixed half and half with white gives a mid grey of 0.5 per channel.
    EXPECT_EQ (item.colour, locked.colour.mixedWith (ColourRGBA (1.0f, 1.0f, 1.0f, 1.0f), 0.5f));
    item.raiseOrder = 5;
    EXPECT_TRUE (item.highlightIfRaised (5, false, seaGreen));
    EXPECT_EQ (item.colour, seaGreen);
    // The item's raiseOrder is still 5, so an order of 0 does not match.
    EXPECT_FALSE (item.highlightIfRaised (0, false, seaGreen));
}

TEST (SystemPainting, PaintingRecordsWhereEachItemWasDrawn)
{
    Typeset typeset (repeatedBars (1));
    RecordingPainter painter;
    painter.pageIndex = 3;
    typeset.systems[0].paint (painter, Vec2 (1.0f, 2.0f), 0.5f, &*typeset.piece, false, false);
    for (Stamp::Graphic* item : typeset.piece->items)
    {
        EXPECT_EQ (item->drawIndex, 3);
        // An item with an empty outline must also record empty drawn bounds, so the two are
        // compared rather than expecting a box everywhere.
        EXPECT_EQ (item->drawnBounds.isEmpty(), item->boundsUnder (Affine()).isEmpty());
    }
    // A default System has no rows or columns; painting it must draw nothing even with braces
    // switched on.
    System none;
    RecordingPainter nothing;
    none.paint (nothing, Vec2(), 1.0f, nullptr, true, false);
    EXPECT_TRUE (nothing.drawn.empty());
}

} // namespace engraving_system_painting_test
