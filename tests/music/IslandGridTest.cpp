/*
 * Checks how a music graph lays its islands out as a grid, with parts as rows and instants as
 * columns, and how that grid is numbered, given an analysis row and kept usable when its links are
 * damaged. Regular grids come from makeIslandGrid, irregular ones are linked by hand through
 * HandGraph, and both are read back with census and gridRows. A graph from makeIslandGrid needs
 * attachTypesettingInfo before IslandGrid::build can number it. TransitiveClosure, which orders
 * elements from pairwise above and below relations, is tested on its own. Messages on standard
 * output are part of the checked behaviour, so many calls run inside printedBy.
 */
#include "GraphFixtures.h"

#include <gtest/gtest.h>

using namespace graph;
using namespace graphtest;

namespace
{
// Output written to standard output while f runs.
template <class F>
std::string printedBy (F&& f)
{
    // GoogleTest allows one capture of standard output at a time, so calls of printedBy must not
    // be nested. An expectation that fails inside f is still recorded, but its text lands in the
    // returned string.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A graph assembled island by island by a test; the first island made is top.
struct HandGraph : MusicGraph
{
    Island* island()
    {
        // Only the first island becomes top. Later ones are reached from top only once the test
        // has linked them, directly or through others.
        Island* made = newIsland();
        if (top == nullptr)
            top = made;
        return made;
    }
    // One call joins both ends: the link is also listed at b, where next with backward follows it
    // to a. Adding the reverse link as well would double the relation.
    static void right (Island* a, Island* b) { a->addLink (b, PartWiseLink, forward); }
    static void down (Island* a, Island* b) { a->addLink (b, InstantWiseLink, forward); }
};
} // namespace

TEST (IslandGrid, MakeIslandGridShapes)
{
    struct Case
    {
        int rows, columns;
        int islands, partWise, instantWise;
    };
    // The expected links are rows * (columns - 1) along the parts and (rows - 1) * columns down
    // the instants: 3 by 4 gives 9 and 8. With no rows there are no islands at all, whatever the
    // column count.
    const Case cases[] = {
        { 1, 1, 1, 0, 0 }, { 2, 3, 6, 4, 3 }, { 3, 4, 12, 9, 8 }, { 1, 5, 5, 4, 0 }, { 0, 3, 0, 0, 0 },
    };
    for (const Case& c : cases)
    {
        MusicGraph g;
        g.makeIslandGrid (c.rows, c.columns);
        const Census found = census (g);
        EXPECT_EQ (found.islands(), c.islands) << c.rows << "x" << c.columns;
        EXPECT_EQ (found.nodes, c.islands);
        EXPECT_EQ (found.partWise(), c.partWise);
        EXPECT_EQ (found.instantWise(), c.instantWise);
        const auto rows = gridRows (g);
        // This has to be an ASSERT, as the loops below index the rows and would read out of range
        // if the sizes were wrong.
        ASSERT_EQ (int (rows.size()), c.islands > 0 ? c.rows : 0);
        for (std::size_t r = 0; r < rows.size(); ++r)
        {
            ASSERT_EQ (int (rows[r].size()), c.columns);
            if (r > 0) // each island lies right under the island of the row above
            {
                for (int k = 0; k < c.columns; ++k)
                    EXPECT_EQ (rows[r][std::size_t (k)]->next (InstantWiseLink, backward), rows[r - 1][std::size_t (k)]);
            }
        }
    }
}

TEST (IslandGrid, MakeIslandGridReplacesTheOldGrid)
{
    int deleted = 0;
    MusicGraph g;
    g.makeIslandGrid (2, 2);
    // The chord hangs on the old top, so the counter shows that replacing the grid deletes the
    // tokens along with their islands. The census then finds 2 islands, not 4 + 2.
    g.getTop()->addLink (new CountedChord (deleted), TokenLink, forward);
    g.makeIslandGrid (1, 2);
    EXPECT_EQ (deleted, 1);
    EXPECT_EQ (census (g).islands(), 2);
}

TEST (IslandGrid, AddIslandColumn)
{
    MusicGraph g;
    g.makeIslandGrid (3, 2);
    Island* lastTop = gridRows (g)[0][1];
    // The argument is the top island of the last column, and the result is the top of the new one.
    // Three rows gain one island each: 6 + 3 = 9 islands, 3 + 3 links along the parts and 4 + 2
    // down the instants.
    Island* added = g.addIslandColumn (lastTop);
    const Census found = census (g);
    EXPECT_EQ (found.islands(), 9);
    EXPECT_EQ (found.partWise(), 6);
    EXPECT_EQ (found.instantWise(), 6);
    const auto rows = gridRows (g);
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0][2], added);
    for (const auto& row : rows)
        ASSERT_EQ (row.size(), 3u);
    EXPECT_EQ (rows[2][2]->next (InstantWiseLink, backward), rows[1][2]);
    EXPECT_EQ (g.addIslandColumn (nullptr), nullptr);
}

TEST (IslandGrid, FillAnalysisRow)
{
    FakeAnalysisNodes factory;
    MusicGraph g;
    g.makeIslandGrid (2, 4);
    // Filling adds one row under the staves with a token on each island. For 2 by 4 that is 8 + 4
    // islands, 3 more links along the new row and 4 more joining it to the staff above.
    const std::string printed = printedBy ([&] { g.fillAnalysisRow (factory); });
    EXPECT_EQ (printed, "");
    const Census found = census (g);
    EXPECT_EQ (found.islands(), 12);
    EXPECT_EQ (found.nodesOfKind.at (NodeKind::AnalysisToken), 4);
    EXPECT_EQ (found.tokenLinks(), 4);
    EXPECT_EQ (found.partWise(), 6 + 3);
    EXPECT_EQ (found.instantWise(), 4 + 4);
    const auto rows = gridRows (g);
    ASSERT_EQ (rows.size(), 3u);
    ASSERT_EQ (rows[2].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (rows[2][k]->next (InstantWiseLink, backward), rows[1][k]);
        // The lookup starts at the top staff and has to walk down the column to the analysis
        // island that carries the token.
        EXPECT_EQ (columnAnalysisTokenNode (rows[0][k]), rows[2][k]->next (TokenLink, forward));
    }

    // Again: nothing is added and nothing printed.
    EXPECT_EQ (printedBy ([&] { g.fillAnalysisRow (factory); }), "");
    const Census again = census (g);
    EXPECT_EQ (again.nodes, found.nodes);
    EXPECT_EQ (again.links, found.links);
    EXPECT_EQ (factory.made, 4);
}

TEST (IslandGrid, FillAnalysisRowReports)
{
    FakeAnalysisNodes factory;
    MusicGraph noTop;
    EXPECT_EQ (printedBy ([&] { noTop.fillAnalysisRow (factory); }), "Error: could not get music node top.");

    MusicGraph plain;
    // This top has the kind Island but is a plain Node object, so the kind alone is not enough: it
    // is refused just like a missing top.
    plain.setTop (new Node (NodeKind::Island));
    EXPECT_EQ (printedBy ([&] { plain.fillAnalysisRow (factory); }), "Error: could not get music node top.");

    // The analysis island of the second column lost its token: it stays, with a warning.
    MusicGraph g;
    g.makeIslandGrid (1, 2);
    g.fillAnalysisRow (factory);
    // Row 1 is the analysis row under the single staff. The first column keeps its token, so the
    // row is still known as the analysis row and the gap is only reported. The count made stays at
    // 2, as no replacement is created. A row that lost all its tokens is refilled instead, as a
    // later test shows.
    Node* second = gridRows (g)[1][1];
    delete second->next (TokenLink, forward);
    EXPECT_EQ (printedBy ([&] { g.fillAnalysisRow (factory); }),
               "Warning: empty island without analysis token found");
    EXPECT_EQ (census (g).islands(), 4);
    EXPECT_EQ (factory.made, 2);
}

TEST (IslandGrid, ColumnAnalysisTokenAndRemoval)
{
    FakeAnalysisNodes factory;
    MusicGraph g;
    g.makeIslandGrid (3, 3);
    const auto staff = gridRows (g);
    g.addIslandColumn (staff[0][2]); // a fourth column without analysis
    g.fillAnalysisRow (factory);
    const auto rows = gridRows (g);
    ASSERT_EQ (rows.size(), 4u);
    // Filling gave the fourth column a token too. Deleting it leaves three columns with analysis
    // and one without in the same grid.
    delete columnAnalysisTokenNode (rows[0][3]);
    ASSERT_EQ (factory.deletions, 1);

    for (std::size_t k = 0; k < 4; ++k)
    {
        // The answer depends on the column only: starting from any of the four rows gives the same
        // token, or null in the column that has lost it.
        Node* expected = k < 3 ? rows[3][k]->next (TokenLink, forward) : nullptr;
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_EQ (columnAnalysisTokenNode (rows[r][k]), expected) << r << "," << k;
    }
    EXPECT_EQ (columnAnalysisTokenNode (nullptr), nullptr);
    Node plain (NodeKind::Island);
    EXPECT_EQ (columnAnalysisTokenNode (&plain), nullptr);

    g.removeAnalysisTokens();
    // One token was deleted by hand above and three by this call. The islands stay, 4 rows of 4,
    // so the emptied row still belongs to the grid.
    EXPECT_EQ (factory.deletions, 4);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ (columnAnalysisTokenNode (rows[0][k]), nullptr);
    EXPECT_EQ (census (g).islands(), 16);
}

TEST (IslandGrid, FillAnalysisRowRefillsARowEmptiedOfItsTokens)
{
    // Staff rows of a built graph hold tokens (at least the opening barline of the first
    // column); the analysis row emptied by removeAnalysisTokens holds none. Filling again
    // must give that row its tokens back, not hang a second analysis row below it.
    for (const int staves : { 1, 2, 3 })
    {
        SCOPED_TRACE (staves);
        FakeAnalysisNodes factory;
        MusicGraph g;
        g.makeIslandGrid (staves, 3);
        // The barlines go on before the analysis row exists, so they sit on staff rows only. That
        // keeps a staff row from looking like the emptied analysis row.
        for (const auto& row : gridRows (g))
            row[0]->addLink (new graph::BarlineToken, TokenLink, forward);
        g.fillAnalysisRow (factory);
        ASSERT_EQ (gridRows (g).size(), std::size_t (staves + 1));
        g.removeAnalysisTokens();
        ASSERT_EQ (factory.deletions, 3);
        const Census emptied = census (g);

        EXPECT_EQ (printedBy ([&] { g.fillAnalysisRow (factory); }), "");
        const auto rows = gridRows (g);
        ASSERT_EQ (rows.size(), std::size_t (staves + 1));
        // Equal island and link counts before and after show that the old row was reused. The
        // factory has made 3 tokens for the first filling and 3 for the second.
        const Census refilled = census (g);
        EXPECT_EQ (refilled.islands(), emptied.islands());
        EXPECT_EQ (refilled.partWise(), emptied.partWise());
        EXPECT_EQ (refilled.instantWise(), emptied.instantWise());
        EXPECT_EQ (refilled.nodesOfKind.at (NodeKind::AnalysisToken), 3);
        EXPECT_EQ (factory.made, 6);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ (columnAnalysisTokenNode (rows[0][k]), rows.back()[k]->next (TokenLink, forward)) << k;

        // Filled again, nothing changes.
        g.fillAnalysisRow (factory);
        EXPECT_EQ (census (g).nodes, refilled.nodes);
        EXPECT_EQ (factory.made, 6);
    }
}

TEST (IslandGrid, RewindAndTopIsland)
{
    MusicGraph g;
    g.makeIslandGrid (3, 2);
    const auto rows = gridRows (g);
    for (std::size_t r = 0; r < 3; ++r)
    {
        Node* node = rows[r][1];
        // Both functions take the pointer by reference and move it to the top of its column, so it
        // is set anew before the second call. Starting on the top row leaves it where it is.
        EXPECT_TRUE (rewindInstantWise (node));
        EXPECT_EQ (node, rows[0][1]);
        node = rows[r][1];
        EXPECT_TRUE (Island::topIsland (node));
        EXPECT_EQ (node, rows[0][1]);
    }
    Node* none = nullptr;
    EXPECT_FALSE (rewindInstantWise (none));
    ChordToken chord;
    Node* token = &chord;
    // A token is no island, so topIsland fails and also clears the caller's pointer.
    // rewindInstantWise does not ask for an island: a node without such links is its own top, and
    // only null fails.
    EXPECT_FALSE (Island::topIsland (token));
    EXPECT_EQ (token, nullptr);
    Node* alone = &chord;
    EXPECT_TRUE (rewindInstantWise (alone));
    EXPECT_EQ (alone, &chord);
}

TEST (IslandGrid, WalkersEndOnCircularLinks)
{
    // A damaged file: the last row links back to the first, and the last column to the first.
    FakeAnalysisNodes factory;
    MusicGraph g;
    g.makeIslandGrid (3, 3);
    g.fillAnalysisRow (factory);
    auto rows = gridRows (g);
    // Only the first column is closed into a circle, while every row is, so the checks below meet
    // columns with and without a natural end.
    rows[3][0]->addLink (rows[0][0], InstantWiseLink, forward);
    for (std::size_t r = 0; r < 4; ++r)
        rows[r][2]->addLink (rows[r][0], PartWiseLink, forward);
    attachTypesettingInfo (g);

    Node* node = rows[2][0];
    // On a circle there is no true top. What counts is that both walks end and report success; the
    // island they stop at is left open.
    EXPECT_TRUE (rewindInstantWise (node));
    node = rows[2][0];
    EXPECT_TRUE (Island::topIsland (node));
    std::vector<Island*> chain;
    rows[1][0]->findAll (chain, InstantWiseLink, forward, true);
    // The walk starts in the second row and still collects the four islands of the circle once
    // each. The next call gives 3 and not 7, so findAll empties the list before filling it.
    EXPECT_EQ (chain.size(), 4u);
    rows[1][1]->findAll (chain, PartWiseLink, forward, true);
    EXPECT_EQ (chain.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NE (columnAnalysisTokenNode (rows[0][k]), nullptr);

    printedBy ([&] { g.fillAnalysisRow (factory); });
    IslandGrid grid;
    printedBy ([&] { grid.build (g); });
    // On a damaged graph some islands may stay without a number, shown by a negative part or
    // instant. islandAt must then give null, and for the others exactly the island that bears the
    // numbers.
    for (Island* island : grid.islands)
        EXPECT_EQ (grid.islandAt (partOf (island), instantOf (island)), partOf (island) >= 0 && instantOf (island) >= 0 ? island : nullptr);
    g.removeAnalysisTokens();
    EXPECT_EQ (factory.deletions, factory.made);
    g.clear(); // every island deleted once
    EXPECT_TRUE (g.isEmpty());
}

TEST (IslandGrid, BuildNumbersAFullGrid)
{
    FakeAnalysisNodes factory;
    MusicGraph g;
    g.makeIslandGrid (2, 4);
    g.fillAnalysisRow (factory);
    attachTypesettingInfo (g);
    IslandGrid grid;
    EXPECT_EQ (printedBy ([&] { EXPECT_TRUE (grid.build (g, true)); }), "");
    EXPECT_EQ (grid.partCount, 3);
    EXPECT_EQ (grid.instantCount, 4);
    EXPECT_EQ (grid.islands.size(), 12);
    // There is one entry per instant, holding the number of islands in that column: two staves and
    // the analysis row make 3.
    EXPECT_EQ (grid.instantSizes, (std::vector<std::int32_t> { 3, 3, 3, 3 }));
    const auto rows = gridRows (g);
    for (int p = 0; p < 3; ++p)
    {
        const auto& row = rows[std::size_t (p)];
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (grid.islandAt (p, i), row[std::size_t (i)]);
            EXPECT_EQ (row[std::size_t (i)]->label(), "Island:" + juce::String (p) + "," + juce::String (i));
        }
        EXPECT_EQ (grid.partEnds[std::size_t (p)], std::make_pair (row.front(), row.back()));
        // The range names the first and last instant of the part, both included, so a part that
        // fills four instants has 0 to 3.
        EXPECT_EQ (grid.partInstantRanges[std::size_t (p)], std::make_pair (0, 3));
    }
    // One pair lies just below and one just past the end in each direction. islandAt checks both
    // indices itself, so callers may ask for a neighbour at the edge of the grid.
    const std::pair<int, int> outside[] = { { -1, 0 }, { 0, -1 }, { 3, 0 }, { 0, 4 } };
    for (const auto& [part, instant] : outside)
        EXPECT_EQ (grid.islandAt (part, instant), nullptr);
    EXPECT_EQ (grid.firstIslandOfInstant (2), rows[0][2]);
    EXPECT_EQ (grid.firstIslandOfInstant (4), nullptr);
}

// Numbering the instants of a score of many staves takes work linear in its islands: each
// column finds the islands to its left among those numbered without a walk of them all.
// Counted in places of the frontier looked at, 8 times the staves (and the islands) take 8
// times the steps, not 64.
TEST (IslandGrid, NumberingManyStavesTakesStepsLinearInTheIslands)
{
    const auto stepsOf = [] (int staves, int instants)
    {
        MusicGraph g;
        g.makeIslandGrid (staves, instants);
        attachTypesettingInfo (g);
        IslandGrid grid;
        EXPECT_TRUE (grid.build (g));
        EXPECT_EQ (grid.instantCount, instants);
        EXPECT_EQ (grid.instantSizes, std::vector<std::int32_t> ((size_t) instants, staves));
        const auto rows = gridRows (g);
        // The corners and the middle stand for the whole table, which has 16384 cells at 512
        // staves.
        for (int p : { 0, staves / 2, staves - 1 })
            for (int i : { 0, instants / 2, instants - 1 })
                EXPECT_EQ (grid.islandAt (p, i), rows[(size_t) p][(size_t) i]) << p << ", " << i;
        return (double) grid.frontierSteps;
    };
    const double atN = stepsOf (64, 32), at8N = stepsOf (512, 32);
    // A count of zero would mean that the steps were not counted, and the ratio below would be
    // meaningless. The limit of 8.5 leaves a little room above the exact factor 8.
    EXPECT_GT (atN, 0);
    EXPECT_LE (at8N / atN, 8.5) << atN << " steps at 64 staves, " << at8N << " at 512";
}

TEST (IslandGrid, BuildOrdersPartsAndEntersLateRows)
{
    // Part c starts at the second instant, between parts a and b:
    //   a0 a1 a2
    //      c1
    //   b0 b1 b2
    HandGraph g;
    // The order of creation differs on purpose from the final order of the parts, and b0 comes
    // before c1, so numbers handed out by age would put part b before part c.
    Island* a0 = g.island();
    Island* b0 = g.island();
    Island* a1 = g.island();
    Island* b1 = g.island();
    Island* c1 = g.island();
    Island* a2 = g.island();
    Island* b2 = g.island();
    HandGraph::right (a0, a1);
    HandGraph::right (a1, a2);
    HandGraph::right (b0, b1);
    HandGraph::right (b1, b2);
    HandGraph::down (a0, b0);
    HandGraph::down (a1, c1);
    HandGraph::down (c1, b1);
    HandGraph::down (a2, b2);

    IslandGrid grid;
    ASSERT_TRUE (grid.build (g));
    // No single column orders c without the second instant: there a1 lies above c1 and c1 above
    // b1. Part c is therefore 1 and b moves to 2, although b already appears at instant 0.
    EXPECT_EQ (grid.partCount, 3);
    EXPECT_EQ (grid.instantCount, 3);
    EXPECT_EQ (grid.instantSizes, (std::vector<std::int32_t> { 2, 3, 2 }));
    struct Case
    {
        Island* island;
        int part, instant;
    };
    const Case cases[] = {
        { a0, 0, 0 }, { a1, 0, 1 }, { a2, 0, 2 }, { c1, 1, 1 }, { b0, 2, 0 }, { b1, 2, 1 }, { b2, 2, 2 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (partOf (c.island), c.part);
        EXPECT_EQ (instantOf (c.island), c.instant);
        EXPECT_EQ (grid.islandAt (c.part, c.instant), c.island);
    }
    // Part 1 exists but has no island at instant 0. Such a hole gives null, so a null result does
    // not mean that the indices are out of range.
    EXPECT_EQ (grid.islandAt (1, 0), nullptr);
    EXPECT_EQ (grid.partEnds[1], std::make_pair (c1, c1));
    EXPECT_EQ (grid.partInstantRanges[1], std::make_pair (1, 1));
    EXPECT_EQ (grid.firstIslandOfInstant (0), a0);
}

TEST (IslandGrid, CrossingStavesAreReported)
{
    //   a0 a1      a lies above b at the first instant
    //   b0 b1      and below it at the second
    HandGraph g;
    Island* a0 = g.island();
    Island* b0 = g.island();
    Island* a1 = g.island();
    Island* b1 = g.island();
    HandGraph::right (a0, a1);
    HandGraph::right (b0, b1);
    HandGraph::down (a0, b0);
    HandGraph::down (b1, a1);

    IslandGrid grid;
    const std::string printed = printedBy ([&] { grid.build (g); });
    EXPECT_EQ (printed, "Error: the graph has conflicting island relationships such as crossing staves. Aborting.");
    // After this message the two lists are empty although partCount is 2, so partCount must not be
    // used to index them before they are known to be filled.
    EXPECT_TRUE (grid.partEnds.empty());
    EXPECT_TRUE (grid.partInstantRanges.empty());
    EXPECT_EQ (grid.partCount, 2);
    // The instants are still numbered and the table filled with the provisional parts.
    EXPECT_EQ (instantOf (a0), 0);
    EXPECT_EQ (instantOf (b0), 0);
    EXPECT_EQ (grid.islandAt (partOf (a1), 1), a1);
    EXPECT_EQ (grid.islandAt (partOf (b1), 1), b1);
    EXPECT_NE (partOf (a0), partOf (b0));
}

TEST (IslandGrid, BuildWithoutTypesettingFailsCleanly)
{
    MusicGraph g;
    g.makeIslandGrid (2, 2);
    IslandGrid grid;
    // The grid was made without attachTypesettingInfo, so build has nowhere to keep its numbers.
    // It returns false and leaves the grid empty, and islandAt still answers with null.
    const std::string printed = printedBy ([&] { EXPECT_FALSE (grid.build (g)); });
    EXPECT_TRUE (printed.rfind ("Error: ", 0) == 0) << printed;
    EXPECT_EQ (grid.partCount, 0);
    EXPECT_TRUE (grid.islands.isEmpty());
    EXPECT_EQ (grid.islandAt (0, 0), nullptr);

    MusicGraph empty;
    // A graph without islands is a success, not a failure. The same grid object is used again here
    // after the failed build.
    EXPECT_TRUE (grid.build (empty));
    EXPECT_EQ (grid.partCount, 0);
    EXPECT_EQ (grid.instantCount, 0);
}

TEST (IslandGrid, InstantWalkStopsWhenAColumnCanNeverBeEntered)
{
    // The column of a1 holds x, whose left neighbour y is in no column: the walk cannot go on.
    //   a0 a1
    //    y  x
    HandGraph g;
    Island* a0 = g.island();
    Island* a1 = g.island();
    Island* x = g.island();
    Island* y = g.island();
    HandGraph::right (a0, a1);
    HandGraph::down (a1, x);
    HandGraph::right (y, x);

    IslandGrid grid;
    printedBy ([&] { grid.build (g); });
    // Instant 1 would need all left neighbours in its column numbered first, and y never is. The
    // walk gives up there and keeps what it has: one instant holding a0.
    EXPECT_EQ (grid.instantCount, 1);
    EXPECT_EQ (instantOf (a0), 0);
    // -1 marks an island that has no instant. It also applies to a1, whose own left neighbour was
    // numbered, because a column is entered as a whole or not at all.
    for (Island* island : { a1, x, y })
        EXPECT_EQ (instantOf (island), -1);
    EXPECT_EQ (grid.firstIslandOfInstant (0), a0);
    int tabled = 0;
    for (Island* cell : grid.table)
        tabled += cell != nullptr;
    EXPECT_EQ (tabled, 1);
}

TEST (TransitiveClosure, OrdersParts)
{
    struct Case
    {
        int size;
        std::vector<std::pair<int, int>> aboves;
        std::vector<int> order;
    };
    // A pair { a, b } says that a lies above b, and order lists the elements from top to bottom.
    // With { 2, 0 } and { 0, 1 } the result is 2, 0, 1; without any pairs the elements keep their
    // numeric order.
    const Case cases[] = {
        { 3, { { 2, 0 }, { 0, 1 } }, { 2, 0, 1 } },
        { 3, {}, { 0, 1, 2 } },
        { 4, { { 3, 2 }, { 2, 1 }, { 1, 0 } }, { 3, 2, 1, 0 } },
        { 5, { { 4, 1 }, { 1, 3 }, { 3, 0 }, { 0, 2 } }, { 4, 1, 3, 0, 2 } },
    };
    for (const Case& c : cases)
    {
        TransitiveClosure closure (c.size);
        for (const auto& [a, b] : c.aboves)
            EXPECT_TRUE (closure.Set (a, b, TransitiveClosure::above));
        // Only neighbouring pairs were set, so Order has to infer the rest, such as 4 above 2 in
        // the last case, which follows through 1, 3 and 0.
        closure.Order();
        EXPECT_FALSE (closure.hasConflict());
        for (int i = 0; i < c.size; ++i)
            EXPECT_EQ (closure.orderAt (i), c.order[std::size_t (i)]) << i;
    }
}

TEST (TransitiveClosure, GetSetAndInference)
{
    TransitiveClosure closure (3);
    EXPECT_TRUE (closure.Set (0, 1, TransitiveClosure::above));
    // Set stores the relation for both directions, so the reversed pair reads below. What follows
    // from two relations together stays unknown until Close is called.
    EXPECT_EQ (closure.Get (0, 1), TransitiveClosure::above);
    EXPECT_EQ (closure.Get (1, 0), TransitiveClosure::below);
    EXPECT_EQ (closure.Get (0, 2), TransitiveClosure::unknown);
    EXPECT_TRUE (closure.Set (1, 2, TransitiveClosure::above));
    closure.Close();
    EXPECT_EQ (closure.Get (0, 2), TransitiveClosure::above);
    EXPECT_EQ (closure.Get (2, 0), TransitiveClosure::below);
    EXPECT_FALSE (closure.hasConflict());
}

TEST (TransitiveClosure, OutOfBoundsAndContradictions)
{
    TransitiveClosure bounded (5);
    const std::pair<int, int> outside[] = { { 5, 0 }, { 0, 5 }, { -1, 2 } };
    for (const auto& [a, b] : outside)
    {
        bool stored = true;
        EXPECT_EQ (printedBy ([&] { stored = bounded.Set (a, b, TransitiveClosure::above); }),
                   "Error: TransitiveClosure::Set: is out of bounds");
        EXPECT_FALSE (stored);
    }
    // A refused Set also leaves the closure marked as conflicting, even though no two relations
    // contradict each other. Callers can thus check once at the end.
    EXPECT_TRUE (bounded.hasConflict());

    TransitiveClosure direct (2);
    direct.Set (0, 1, TransitiveClosure::above);
    // The second relation contradicts the mirrored entry of the first. It is refused at once, and
    // the pair reads conflicting afterwards, not above.
    EXPECT_FALSE (direct.Set (1, 0, TransitiveClosure::above));
    EXPECT_TRUE (direct.hasConflict());
    EXPECT_EQ (direct.Get (0, 1), TransitiveClosure::conflicting);

    // A circle of relations is only found by closing; closing must end all the same.
    for (int n : { 3, 4, 6 })
    {
        TransitiveClosure circle (n);
        // For n = 3 this sets 0 above 1, 1 above 2 and 2 above 0. No pair is set twice, so each
        // Set succeeds; a circle of two would already be refused by Set as above.
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE (circle.Set (i, (i + 1) % n, TransitiveClosure::above));
        EXPECT_FALSE (circle.hasConflict());
        circle.Order();
        EXPECT_TRUE (circle.hasConflict()) << n;
    }
}

TEST (IslandGrid, CodeLists)
{
    prim::Array<std::int32_t> codes;
    EXPECT_FALSE (containsCode (codes, 2));
    addCodeOnce (codes, 2);
    addCodeOnce (codes, 3);
    // Adding 2 again changes neither the size nor the place of the first 2, so the list keeps the
    // order in which codes first came.
    addCodeOnce (codes, 2);
    EXPECT_EQ (codes.size(), 2);
    EXPECT_TRUE (containsCode (codes, 2));
    EXPECT_TRUE (containsCode (codes, 3));
    EXPECT_EQ (codes[0], 2);
}

TEST (IslandGrid, FillAnalysisRowRejoinsTheAnalysisRow)
{
    // The analysis island of the first column leads to a stray island instead of the next
    // analysis island: the row is joined again.
    FakeAnalysisNodes factory;
    HandGraph g;
    Island* s0 = g.island();
    Island* s1 = g.island();
    Island* a0 = g.island();
    Island* a1 = g.island();
    // The stray is created outside the helper and hangs on the graph only through its link from
    // a0. Once that link is cut nothing else reaches it.
    auto* stray = new Island;
    HandGraph::right (s0, s1);
    HandGraph::down (s0, a0);
    HandGraph::down (s1, a1);
    a0->addLink (factory.makeAnalysisToken(), TokenLink, forward);
    a1->addLink (factory.makeAnalysisToken(), TokenLink, forward);
    HandGraph::right (a0, stray);
    EXPECT_EQ (printedBy ([&] { g.fillAnalysisRow (factory); }), "");
    EXPECT_EQ (a0->next (PartWiseLink, forward), a1);
    // The three links are the staff island above, the token and a1 to the right. A count of 4
    // would mean that the link to the stray was still there.
    EXPECT_EQ (a0->links.size(), 3);
    EXPECT_EQ (factory.made, 2);
    EXPECT_EQ (census (g).islands(), 4); // the stray island, cut off, was deleted

    // A cut-off island that still reaches the graph another way stays.
    Island* a2 = g.island();
    Island* s2 = g.island();
    HandGraph::right (s1, s2);
    HandGraph::down (s2, a2);
    a2->addLink (factory.makeAnalysisToken(), TokenLink, forward);
    HandGraph::right (a1, s2); // damaged: the analysis row runs into the staff row
    g.fillAnalysisRow (factory);
    EXPECT_EQ (a1->next (PartWiseLink, forward), a2);
    // s2 loses its link from a1 but still hangs on s1, so deleting it would tear a staff. The six
    // islands are s0 to s2 and a0 to a2.
    EXPECT_EQ (census (g).islands(), 6);
}

TEST (IslandGrid, DamagedGridsNeverHangOrDeleteTwice)
{
    // Islands joined by random grid links, circles and self links included; a chain of
    // links keeps every island reachable from top. Every walker must end, and the graph
    // must free each node once (the sanitizer build checks the frees).
    for (std::uint32_t seed = 1; seed <= 400; ++seed)
    {
        std::uint32_t state = seed;
        auto random = [&state] (std::uint32_t range)
        {
            // The arithmetic wraps at 32 bits, which is well defined for unsigned values, and the
            // state depends on the seed alone. The low 8 bits are dropped because in such a
            // generator they repeat after short periods.
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % range;
        };
        FakeAnalysisNodes factory;
        HandGraph g;
        std::vector<Island*> islands;
        // Between 6 and 15 islands are made, enough for circles to form and few enough for 400
        // seeds to run quickly.
        const int count = 6 + int (random (10));
        for (int i = 0; i < count; ++i)
            islands.push_back (g.island());
        const std::int32_t labels[] = { PartWiseLink, InstantWiseLink };
        for (int i = 1; i < count; ++i)
            islands[std::size_t (i - 1)]->addLink (islands[std::size_t (i)], labels[random (2)],
                                                   random (2) == 0 ? forward : backward);
        // Up to 2 * count - 1 further links are added. Both ends are drawn freely, so an island
        // may be linked to itself or twice to the same neighbour.
        for (int extra = int (random (2 * std::uint32_t (count))); extra > 0; --extra)
            islands[random (std::uint32_t (count))]->addLink (islands[random (std::uint32_t (count))],
                                                              labels[random (2)], forward);

        // Damaged graphs may print all kinds of messages. They are captured only to keep the test
        // output readable, and the text is not checked.
        printedBy ([&]
        {
            for (Island* island : islands)
            {
                Node* node = island;
                rewindInstantWise (node);
                node = island;
                Island::topIsland (node);
                std::vector<Island*> chain;
                island->findAll (chain, InstantWiseLink, forward, true);
                island->findAll (chain, PartWiseLink, backward, true);
                columnAnalysisTokenNode (island);
            }
            IslandGrid grid;
            // The same grid is built before and after the graph changes, so build must also cope
            // with its own old contents. Filling runs twice because the second call meets the row
            // left by the first. The typesetting info is attached after that, when the added
            // islands exist as well.
            grid.build (g);
            g.fillAnalysisRow (factory);
            g.fillAnalysisRow (factory);
            attachTypesettingInfo (g);
            grid.build (g);
            for (Island* island : grid.islands)
            {
                const int part = partOf (island);
                const int instant = instantOf (island);
                if (part >= 0 && instant >= 0 && part < grid.partCount && instant < grid.instantCount)
                {
                    // Only an occupied cell is asked for, not this very island, because in a
                    // tangled graph two islands may end up with the same part and instant.
                    EXPECT_NE (grid.islandAt (part, instant), nullptr);
                }
            }
            g.removeAnalysisTokens();
        });
        g.clear();
        EXPECT_TRUE (g.isEmpty()) << seed;
    }
}
