/*
 * Checks the two ways of placing a column of stamps after the columns before it. placeColumn packs
 * by ink, row by row, while placeColumnByDuration spaces chord columns by their shortest note
 * value. Both take one edge per row, the right end of what is already placed, and update it for
 * the next call; they write the column's x and return the furthest edge. The helpers build columns
 * by hand or take them from an engraved piece's grid.
 */
#include "engraving/Piece.h"

#include "engraving/PieceFixtures.h"
#include "primitives/Shapes.h"

#include <gtest/gtest.h>

using namespace piecetest;
using modern::Column;
using modern::Stamp;

namespace
{
// A column of stamps without owners whose ink spans [left, right] in x; an empty pair
// leaves the row's stamp without ink, a null entry leaves the slot empty.
struct Ink
{
    bool stamp = true;
    float left = 0.0f;
    float right = 0.0f;
    bool inked = true;
};

// A row without a stamp still adds an empty slot, because slots and edges are matched by index.
Column columnOf (std::initializer_list<Ink> rows)
{
    Column column;
    for (const Ink& ink : rows)
    {
        Column::Slot slot;
        if (ink.stamp)
        {
            auto* stamp = new Stamp (nullptr);
            if (ink.inked)
            {
                VectorPath box;
                // The rows share one height, so only the horizontal extent differs between cases.
                addRectangle (box, Box2 (ink.left, -1.0f, ink.right, 1.0f), true);
                stamp->addGraphic() = box;
            }
            slot.reset (stamp);
        }
        column.slots.push_back (slot);
    }
    return column;
}

// A stamp that draws nothing, as opposed to a slot with no stamp. In both cases the row keeps its
// edge.
const Ink noInk { true, 0.0f, 0.0f, false };

std::unique_ptr<modern::Piece> pieceWithSpacing (const juce::String& text, int algorithm, float instantSpacing = 1.0f)
{
    modern::House house;
    house.musicSpacingAlgorithm = algorithm;
    house.instantSpacing = instantSpacing;
    auto piece = pieceOf (text, house);
    testing::internal::CaptureStdout();
    // Fills the grid that columnOfInstant reads, so it has to run before a column is asked for.
    piece->engraveAndRebuildGrid (true);
    testing::internal::GetCapturedStdout();
    return piece;
}

// The x of every column of the grid that holds a chord, placed one after the other.
std::vector<float> chordColumnXs (const modern::Piece& piece, float factor)
{
    std::vector<float> edges (std::size_t (piece.grid.partCount), 0.0f);
    std::vector<float> xs;
    for (int j = 0; j < piece.grid.instantCount; ++j)
    {
        // Columns without chords are placed too, since they push the edges forward for the chords
        // after them; their x is just not recorded.
        const Column column = piece.columnOfInstant (j);
        float x = 0.0f;
        piece.placeColumnByDuration (column, edges, x, factor);
        if (column.holdsTokenOfKind (graph::NodeKind::ChordToken))
            xs.push_back (x);
    }
    return xs;
}
} // namespace

// Three edges meet a column of two rows. The call must report this and return 0 before it writes,
// so x keeps its 7 and the edges stay as they were.
TEST (ColumnSpacing, EdgesOfTheWrongLengthChangeNothing)
{
    auto piece = pieceOf (repeatedBars (1));
    const Column column = columnOf ({ { true, 0.0f, 1.0f }, { true, 0.0f, 1.0f } });
    for (int algorithm : { 1, 2 })
    {
        std::vector<float> edges { 1.0f, 2.0f, 3.0f };
        float x = 7.0f;
        testing::internal::CaptureStdout();
        const float right = algorithm == 1 ? piece->placeColumnByDuration (column, edges, x, 1.0f)
                                           : piece->placeColumn (column, edges, x, 1.0f);
        EXPECT_EQ (testing::internal::GetCapturedStdout(),
                   "Error: Leading edge length (3) does not match number of parts (2).\n");
        EXPECT_EQ (right, 0.0f);
        EXPECT_EQ (x, 7.0f);
        EXPECT_EQ (edges, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    }
}

// For an inked row, x must be at least its edge minus the ink's left end, and the largest demand
// wins. With edges 1 and 4 and left ends 0 and 0.5, the demands are 1 and 3.5, so x is 3.5. The
// factor then stretches the reach to the right: ink ending at 1 with factor 2 puts the edge at
// 5.5.
TEST (ColumnSpacing, PackingPlacesAColumnAgainstThePreviousInkOfEachRow)
{
    auto piece = pieceOf (repeatedBars (1));
    struct Case
    {
        const char* name;
        Column column;
        std::vector<float> edges;
        float factor;
        float x, right;
        std::vector<float> edgesAfter;
    };
    const Case cases[] = {
        { "no ink anywhere", columnOf ({ noInk, { false } }), { 2.0f, 5.0f }, 1.0f, 9.0f, 5.0f, { 2.0f, 5.0f } },
        { "each row by its own width", columnOf ({ { true, 0.0f, 3.0f }, { true, 0.0f, 1.0f } }), { 2.0f, 1.0f },
          1.0f, 2.0f, 5.0f, { 5.0f, 3.0f } },
        { "left ink reaches back", columnOf ({ { true, -1.0f, 1.0f }, noInk }), { 2.0f, 6.0f }, 1.0f, 3.0f, 6.0f,
          { 4.0f, 6.0f } },
        { "the furthest row decides", columnOf ({ { true, 0.0f, 1.0f }, { true, 0.5f, 1.0f } }), { 1.0f, 4.0f }, 2.0f,
          3.5f, 5.5f, { 5.5f, 5.5f } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> edges = c.edges;
        // Starts at a value no other case expects, so the case without ink shows that x is left
        // alone.
        float x = 9.0f;
        EXPECT_FLOAT_EQ (piece->placeColumn (c.column, edges, x, c.factor), c.right);
        EXPECT_FLOAT_EQ (x, c.x);
        EXPECT_EQ (edges, c.edgesAfter);
    }
}

TEST (ColumnSpacing, DurationSpacingByTheShortestValue)
{
    struct Case
    {
        const char* soprano;
        float instantSpacing;
        float apart;
    };
    // A quarter takes 1.8 before the column and 1.8 after it, 3.6 in all. Longer values get no
    // more than that, while eighths take 1.6 twice and sixteenths 1.4 twice.
    const Case cases[] = {
        { "C5 C5 C5 C5", 1.0f, 3.6f },
        { "C5/2 C5/2", 1.0f, 3.6f },
        { "C5/2. C5", 1.0f, 3.6f },
        { "C5/1 C5/1", 1.0f, 3.6f },
        { "C5/8 C5/8 C5/8 C5/8 C5/8 C5/8 C5/8 C5/8", 1.0f, 3.2f },
        { "C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16 C5/16", 1.0f, 2.8f },
        // 1.8 x 2 before the column, and 1.8 x 2 x 2 = 7.2 reserved after it.
        { "C5 C5 C5 C5", 2.0f, 10.8f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.soprano);
        const juce::String line (c.soprano);
        // The lower voices copy the soprano's rhythm at other pitches, so the four rows agree on
        // the shortest value in each column.
        auto piece = pieceWithSpacing ("S: " + line + "\nA: " + line.replace ("C5", "G4") + "\nT: "
                                           + line.replace ("C5", "E4") + "\nB: " + line.replace ("C5", "C3"),
                                       1, c.instantSpacing);
        // The spacing is passed here as well as set in the house, and so acts twice on the space
        // after a column.
        const std::vector<float> xs = chordColumnXs (*piece, c.instantSpacing);
        // With fewer than two columns the loop below would compare nothing and pass.
        ASSERT_GE (xs.size(), 2u);
        for (std::size_t i = 1; i < xs.size(); ++i)
            EXPECT_NEAR (xs[i] - xs[i - 1], c.apart, 1e-4);
    }
}

TEST (ColumnSpacing, AQuarterOverAnEighthSpacesAsTheEighth)
{
    auto piece = pieceWithSpacing ("S: C5 C5\nA: G4 G4\nT: E4 E4\nB: C3/8 C3/8 C3", 1);
    // Skips the opening columns, which hold no chord.
    int j = 0;
    while (j < piece->grid.instantCount && ! piece->columnOfInstant (j).holdsTokenOfKind (graph::NodeKind::ChordToken))
        ++j;
    const Column first = piece->columnOfInstant (j);
    ASSERT_TRUE (first.holdsTokenOfKind (graph::NodeKind::ChordToken));
    // The bass alone has the eighth, and it sets the value for the whole column: 1.6 before and
    // 1.6 after, where the quarters above would take 1.8 each.
    EXPECT_EQ (first.shortestDuration(), Ratio (1, 8));
    std::vector<float> edges (std::size_t (piece->grid.partCount), 0.0f);
    float x = 0.0f;
    EXPECT_NEAR (piece->placeColumnByDuration (first, edges, x, 1.0f), 3.2f, 1e-5);
    EXPECT_NEAR (x, 1.6f, 1e-5);
}

TEST (ColumnSpacing, ColumnsWithoutChordsArePackedByTheirInk)
{
    auto piece = pieceWithSpacing (repeatedBars (1), 1);
    const Column opening = piece->columnOfInstant (0);
    ASSERT_FALSE (opening.holdsTokenOfKind (graph::NodeKind::ChordToken));
    // Zero stands for "no chord here", so there is no duration to space by.
    EXPECT_EQ (opening.shortestDuration(), Ratio (0));
    // Both runs start from equal edges, so equal results show that spacing by duration falls back
    // to packing for such a column.
    std::vector<float> byDuration (std::size_t (piece->grid.partCount), 0.5f), packed = byDuration;
    float x1 = 0.0f, x2 = 0.0f;
    const float r1 = piece->placeColumnByDuration (opening, byDuration, x1, 1.0f);
    const float r2 = piece->placeColumn (opening, packed, x2, 1.0f);
    EXPECT_FLOAT_EQ (r1, r2);
    EXPECT_FLOAT_EQ (x1, x2);
    EXPECT_EQ (byDuration, packed);
}
