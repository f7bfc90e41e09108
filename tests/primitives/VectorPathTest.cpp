/*
 * Checks VectorPath, CubicBezier, convexHull and pathClearance against outlines small enough to
 * work out by hand. Paths are built from instructions or polygons, then read back as steps,
 * contour points and bounds, and many tests also compare them with the framework path. Later tests
 * copy paths and grow the copies, to show that neither the source nor anything already made from
 * it goes stale or changes. Points are compared with a tolerance, since rotations and curve
 * arithmetic round.
 */
#include "primitives/VectorPath.h"

#include "primitives/PathExpectations.h"

#include <cmath>

namespace primitives_vector_path_test
{

using namespace pathtest;

namespace
{
constexpr float pi = 3.1415927f;

// The corners run counter-clockwise from the lower left. The polygon becomes five instructions (a
// move, three lines and a close), the number that the counts in the later tests build on.
VectorPath unitSquare (Vec2 lowerLeft = Vec2 (0.0f, 0.0f), float side = 1.0f)
{
    VectorPath path;
    path.addPolygon ({ lowerLeft, Vec2 (lowerLeft.x + side, lowerLeft.y), Vec2 (lowerLeft.x + side, lowerLeft.y + side),
                       Vec2 (lowerLeft.x, lowerLeft.y + side) },
                     Affine());
    return path;
}

void expectPoints (const std::vector<Vec2>& actual, const std::vector<Vec2>& expected)
{
    // Equal sizes are required before indexing. A failed ASSERT returns from this helper only, so
    // the calling test carries on with its next check.
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE (near (actual[i], expected[i])) << "point " << i;
}
} // namespace

// Bounds cover the control points, not the tighter curve: this cubic rises only to y = 1.5 at its
// middle (3/8 * 2 + 3/8 * 2), yet the expected top is 2. The contour likewise lists both control
// points between the ends.
TEST (VectorPath, CubicJoinsContourAndBoundsWithItsControlPolygon)
{
    VectorPath path;
    EXPECT_TRUE (path.bounds().isEmpty());
    // An empty box must stay empty when mapped; moving it as if it were a point would give a box
    // at (1, 1).
    EXPECT_TRUE (path.boundsUnder (Affine::translation (1.0f, 1.0f)).isEmpty());

    path.append (PathInstruction (Vec2 (0.0f, 0.0f), true));
    path.append (PathInstruction (Vec2 (1.0f, 2.0f), Vec2 (3.0f, 2.0f), Vec2 (4.0f, 0.0f)));

    expectBoxNear (path.bounds(), Vec2 (0.0f, 0.0f), Vec2 (4.0f, 2.0f));
    ASSERT_EQ (path.contours().size(), 1u);
    expectPoints (path.contours()[0], { Vec2 (0, 0), Vec2 (1, 2), Vec2 (3, 2), Vec2 (4, 0) });
    expectFrameworkInStep (path);
}

// A default-made PathInstruction is a close. It counts as an instruction, and instructionFromEnd
// (0) finds it last, but it leaves the contour at two points: the start is not repeated.
TEST (VectorPath, EachMoveStartsAContourAndCloseAddsNoPoint)
{
    VectorPath path;
    path.append (PathInstruction (Vec2 (0.0f, 0.0f), true));
    path.append (PathInstruction (Vec2 (2.0f, 0.0f), false));
    path.append (PathInstruction());
    path.append (PathInstruction (Vec2 (5.0f, 5.0f), true));
    path.append (PathInstruction (Vec2 (6.0f, -1.0f), false));
    path.append (PathInstruction());

    ASSERT_EQ (path.contours().size(), 2u);
    expectPoints (path.contours()[0], { Vec2 (0, 0), Vec2 (2, 0) });
    expectPoints (path.contours()[1], { Vec2 (5, 5), Vec2 (6, -1) });
    expectBoxNear (path.bounds(), Vec2 (0.0f, -1.0f), Vec2 (6.0f, 5.0f));
    EXPECT_EQ (path.instructionFromEnd (0).kind, PathInstruction::Close);
    EXPECT_TRUE (near (path.instructionFromEnd (1).end, Vec2 (6.0f, -1.0f)));
    expectFrameworkInStep (path);
}

// The implied origin becomes a real contour point and counts in the bounds. Without it the lower
// left corner would be (1, 4), the least x and y of the given points, instead of (0, 0).
TEST (VectorPath, LineBeforeAnyMoveStartsAtTheOriginLikeTheFrameworkPath)
{
    VectorPath path;
    path.append (PathInstruction (Vec2 (3.0f, 4.0f), false));
    path.append (PathInstruction (Vec2 (1.0f, 5.0f), Vec2 (2.0f, 6.0f), Vec2 (4.0f, 4.0f)));

    ASSERT_EQ (path.contours().size(), 1u);
    expectPoints (path.contours()[0], { Vec2 (0, 0), Vec2 (3, 4), Vec2 (1, 5), Vec2 (2, 6), Vec2 (4, 4) });
    expectBoxNear (path.bounds(), Vec2 (0.0f, 0.0f), Vec2 (4.0f, 6.0f));
    expectFrameworkInStep (path);
}

TEST (VectorPath, AppendPathMapsEveryInstruction)
{
    VectorPath source;
    source.append (PathInstruction (Vec2 (0.0f, 0.0f), true));
    source.append (PathInstruction (Vec2 (1.0f, 0.0f), false));
    source.append (PathInstruction (Vec2 (1.0f, 1.0f), Vec2 (0.0f, 1.0f), Vec2 (0.0f, 0.5f)));
    source.append (PathInstruction());

    // The right-hand factor acts first: (1, 0) is turned to (0, 1) and then moved to (10, 1). In
    // the other order it would be moved to (11, 0) and turned to (0, 11).
    const Affine transform = Affine::translation (10.0f, 0.0f) * Affine::rotation (pi / 2.0f);
    const VectorPath copy (source, transform);
    expectSteps (copy, { move (10, 0), line (10, 1), cubic (Vec2 (9, 1), Vec2 (9, 0), Vec2 (9.5f, 0)), closeStep() });
    expectBoxNear (copy.bounds(), Vec2 (9.0f, 0.0f), Vec2 (10.0f, 1.0f));
    expectFrameworkInStep (copy);

    // Appending a path to itself doubles it.
    VectorPath twice (source);
    // Source and target are one object here, so the steps to copy must be those present at the
    // start: a loop up to the live count would never catch up. The four steps become eight, and
    // the second copy spans y from 2 to 3, hence the top of 3.
    twice.appendPath (twice, Affine::translation (0.0f, 2.0f));
    EXPECT_EQ (twice.instructionCount(), 8);
    EXPECT_EQ (twice.contours().size(), 2u);
    expectBoxNear (twice.bounds(), Vec2 (0.0f, 0.0f), Vec2 (1.0f, 3.0f));
    expectFrameworkInStep (twice);
}

// Least and greatest values have to be taken again after mapping. The quarter turn sends the lower
// left (1, 0) to (0, 1) and the upper right (3, 2) to (-2, 3), so neither is still a lower left or
// upper right corner; the negative scale swaps bottom and top in the same way.
TEST (VectorPath, BoundsUnderMapsTheFourCorners)
{
    const VectorPath square = unitSquare (Vec2 (1.0f, 0.0f), 2.0f);   // (1, 0) to (3, 2)
    expectBoxNear (square.boundsUnder (Affine::rotation (pi / 2.0f)), Vec2 (-2.0f, 1.0f), Vec2 (0.0f, 3.0f));
    expectBoxNear (square.boundsUnder (Affine::scale (2.0f, -1.0f)), Vec2 (2.0f, -2.0f), Vec2 (6.0f, 0.0f));
}

TEST (VectorPath, PolygonsNeedThreePoints)
{
    VectorPath path;
    path.addPolygon ({ Vec2 (0.0f, 0.0f), Vec2 (1.0f, 1.0f) }, Affine());
    EXPECT_EQ (path.instructionCount(), 0);

    // Lists that are too short are skipped one by one, including the empty one, without stopping
    // the valid list between them from being added.
    path.addPolygons ({ { Vec2 (0, 0) }, { Vec2 (0, 0), Vec2 (2, 0), Vec2 (0, 2) }, {} }, Affine::translation (1.0f, 1.0f));
    expectSteps (path, { move (1, 1), line (3, 1), line (1, 3), closeStep() });
    expectFrameworkInStep (path);
}

// Each contour gets a hull of its own rather than one around the whole path. The notch at (1, 1)
// and the inner point (5.2, 0.2) drop out, leaving four and three corners, and the translation
// adds 10 to each y.
TEST (VectorPath, ConvexHullsOfEveryContour)
{
    VectorPath source;
    // A square with a notch, then a triangle with a point inside.
    source.addPolygon ({ Vec2 (0, 0), Vec2 (2, 0), Vec2 (2, 2), Vec2 (1, 1), Vec2 (0, 2) }, Affine());
    source.addPolygon ({ Vec2 (5, 0), Vec2 (6, 0), Vec2 (5.2f, 0.2f), Vec2 (5, 1) }, Affine());

    VectorPath hulls;
    hulls.addConvexHulls (source, Affine::translation (0.0f, 10.0f));
    expectSteps (hulls, { move (0, 10), line (2, 10), line (2, 12), line (0, 12), closeStep(),
                          move (5, 10), line (6, 10), line (5, 11), closeStep() });
}

TEST (CubicBezier, ControlPointsRoundTrip)
{
    const Vec2 p[4] = { Vec2 (0.5f, -1.0f), Vec2 (1.25f, 3.0f), Vec2 (-2.0f, 2.5f), Vec2 (4.0f, 0.125f) };
    const auto back = CubicBezier::fromControlPoints (p[0], p[1], p[2], p[3]).controlPoints();
    EXPECT_TRUE (near (back.p0, p[0]));
    EXPECT_TRUE (near (back.p1, p[1]));
    EXPECT_TRUE (near (back.p2, p[2]));
    EXPECT_TRUE (near (back.p3, p[3]));

    // A cubic step carries two control points and an end but no start, so p[0] is not among the
    // checks below: in a path the curve starts where the step before it ended.
    const PathInstruction step (CubicBezier::fromControlPoints (p[0], p[1], p[2], p[3]));
    EXPECT_EQ (step.kind, PathInstruction::Cubic);
    EXPECT_TRUE (near (step.control1, p[1]));
    EXPECT_TRUE (near (step.control2, p[2]));
    EXPECT_TRUE (near (step.end, p[3]));
}

// subsegment changes the curve in place, so each part works on a copy and the original stays as
// the reference. The piece must run over its own 0 to 1: for 0.25 to 0.75, its t = 0.4 is the
// original's 0.25 + 0.5 * 0.4 = 0.45.
TEST (CubicBezier, SubsegmentReparameterisesThePiece)
{
    const CubicBezier original = CubicBezier::fromControlPoints (Vec2 (0, 0), Vec2 (1, 2), Vec2 (3, 2), Vec2 (4, 0));

    CubicBezier whole = original;
    whole.subsegment (0.0f, 1.0f);
    for (float t : { 0.0f, 0.3f, 1.0f })
        EXPECT_TRUE (near (whole.evaluate (t), original.evaluate (t)));

    CubicBezier piece = original;
    piece.subsegment (0.25f, 0.75f);
    for (float t : { 0.0f, 0.4f, 1.0f })
        EXPECT_TRUE (near (piece.evaluate (t), original.evaluate (0.25f + 0.5f * t))) << t;

    CubicBezier tail = original;
    tail.subsegment (0.5f, 1.0f);
    EXPECT_TRUE (near (tail.evaluate (0.0f), original.evaluate (0.5f)));
}

// The parameters are the roots of the x derivative that lie inside the curve. For x = 0, 3, -3, 0
// it is proportional to 6t^2 - 6t + 1, with roots 0.2113 and 0.7887. For x = 0, -1, -2, 1 it is
// proportional to 4t^2 - 1, with roots -0.5 and 0.5, so only the second counts. A single root kept
// is given in t1, even when it is the later of the two.
TEST (CubicBezier, XExtremaKeepOnlyParametersInsideTheCurve)
{
    struct Case
    {
        const char* name;
        Vec2 p0, p1, p2, p3;
        int count;
        float t1, t2;
    };
    const Case cases[] = {
        { "straight line has none", Vec2 (0, 0), Vec2 (1, 1), Vec2 (2, 2), Vec2 (3, 3), 0, 0.0f, 0.0f },
        { "arch has one at the middle", Vec2 (0, 0), Vec2 (1, 0), Vec2 (1, 1), Vec2 (0, 1), 1, 0.5f, 0.0f },
        { "S curve has two", Vec2 (0, 0), Vec2 (3, 0), Vec2 (-3, 1), Vec2 (0, 1), 2, 0.2113249f, 0.7886751f },
        { "extremum past the end", Vec2 (0, 0), Vec2 (1, 0), Vec2 (2, 1), Vec2 (2.5f, 1), 0, 0.0f, 0.0f },
        { "only the later root inside", Vec2 (0, 0), Vec2 (-1, 0), Vec2 (-2, 1), Vec2 (1, 1), 1, 0.5f, 0.0f },
        { "only the earlier root inside", Vec2 (0, 0), Vec2 (3, 0), Vec2 (2, 1), Vec2 (1, 1), 1, 0.5f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The start value of -9 shows that xExtrema writes both results whatever the count: an
        // unused one must come back as 0, not be left as it was.
        float t1 = -9.0f, t2 = -9.0f;
        EXPECT_EQ (CubicBezier::fromControlPoints (c.p0, c.p1, c.p2, c.p3).xExtrema (t1, t2), c.count);
        EXPECT_NEAR (t1, c.t1, 1.0e-4f);
        EXPECT_NEAR (t2, c.t2, 1.0e-4f);
    }
}

TEST (ConvexHull, TurnDirection)
{
    EXPECT_EQ (turnDirection (Vec2 (0, 0), Vec2 (1, 0), Vec2 (1, 1)), -1);
    EXPECT_EQ (turnDirection (Vec2 (0, 0), Vec2 (1, 1), Vec2 (1, 0)), 1);
    EXPECT_EQ (turnDirection (Vec2 (0, 0), Vec2 (1, 1), Vec2 (2, 2)), 0);
}

// The expected order matters as well as the set of points, because expectPoints compares by index.
// The hull starts at the point of least x, the earliest one given on a tie, and goes
// counter-clockwise. Points on an edge between two corners are dropped, in whatever order they
// were given, while inputs of fewer than three points come back as they are.
TEST (ConvexHull, CounterClockwiseFromTheLeftmostPoint)
{
    struct Case
    {
        const char* name;
        std::vector<Vec2> points, hull;
    };
    const Case cases[] = {
        { "square and its centre", { Vec2 (0, 0), Vec2 (1, 0), Vec2 (1, 1), Vec2 (0, 1), Vec2 (0.5f, 0.5f) },
          { Vec2 (0, 0), Vec2 (1, 0), Vec2 (1, 1), Vec2 (0, 1) } },
        { "clockwise input, pivot in the middle", { Vec2 (2, 2), Vec2 (3, 0), Vec2 (1, -1), Vec2 (-1, 0.5f), Vec2 (0, 2) },
          { Vec2 (-1, 0.5f), Vec2 (1, -1), Vec2 (3, 0), Vec2 (2, 2), Vec2 (0, 2) } },
        { "equal x: the earliest is the pivot", { Vec2 (1, 0), Vec2 (0, 1), Vec2 (0, 0), Vec2 (1, 1) },
          { Vec2 (0, 1), Vec2 (0, 0), Vec2 (1, 0), Vec2 (1, 1) } },
        { "two points unchanged", { Vec2 (3, 3), Vec2 (1, 1) }, { Vec2 (3, 3), Vec2 (1, 1) } },
        { "no points", {}, {} },
        // A far point before a nearer one on the same line from the pivot stays a corner.
        { "far before near on one line", { Vec2 (0, 0), Vec2 (2, 0), Vec2 (1, 0), Vec2 (1, 1) },
          { Vec2 (0, 0), Vec2 (2, 0), Vec2 (1, 1) } },
        { "lowest angle shared, far first, apart", { Vec2 (0, 0), Vec2 (2, -2), Vec2 (3, 0), Vec2 (1, -1), Vec2 (0, 1) },
          { Vec2 (0, 0), Vec2 (2, -2), Vec2 (3, 0), Vec2 (0, 1) } },
        { "all on one line: the two ends", { Vec2 (1, 1), Vec2 (3, 3), Vec2 (0, 0), Vec2 (2, 2) },
          { Vec2 (0, 0), Vec2 (3, 3) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectPoints (convexHull (c.points), c.hull);
    }
}

// The angle sets the direction of travel and does not turn the moving path. In the row moving
// left, the doubled square covers x from 0 to 2 and must travel 2 for its right edge to reach 0;
// turned by pi about the origin it would already be clear. In the overlap row the left edge starts
// at -0.5 and has to reach 1, which makes 1.5.
TEST (PathClearance, DistanceToMoveClearOfTheFixedOutline)
{
    const VectorPath fixed = unitSquare();
    const VectorPath wide = unitSquare (Vec2 (0.0f, 0.0f), 4.0f);

    struct Case
    {
        const char* name;
        // A reference, so the rows copy no path; fixed and wide are declared before the table and
        // must outlive it.
        const VectorPath& moving;
        float angle;
        Vec2 offset;
        float reach, scale, expected;
    };
    const Case cases[] = {
        { "unit squares along +x", fixed, 0.0f, Vec2 (0.0f, 0.0f), 3.0f, 1.0f, 1.0f },
        { "unit squares upwards", fixed, pi / 2.0f, Vec2 (0.0f, 0.0f), 3.0f, 1.0f, 1.0f },
        { "overlap of one half", fixed, 0.0f, Vec2 (-0.5f, 0.0f), 3.0f, 1.0f, 1.5f },
        { "scaled square moving left", fixed, pi, Vec2 (0.0f, 0.0f), 5.0f, 2.0f, 2.0f },
        { "already clear", fixed, 0.0f, Vec2 (2.0f, 0.0f), 3.0f, 1.0f, 0.0f },
        { "no shared height", fixed, 0.0f, Vec2 (0.0f, 5.0f), 3.0f, 1.0f, 0.0f },
        { "large square shifted left", wide, 0.0f, Vec2 (-4.0f, -1.0f), 10.0f, 1.0f, 5.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (pathClearance ({ fixed, c.moving, c.angle, c.offset, c.reach, c.scale }), c.expected, 1.0e-4f);
    }
}

TEST (PathClearance, ZeroReachUsesTheMeanDiagonal)
{
    const VectorPath square = unitSquare();
    const VectorPath big = unitSquare (Vec2 (0.0f, 0.0f), 3.0f);
    // The diagonals are sqrt 2 and 3 sqrt 2, so their mean is 2 sqrt 2. For two unit squares, as
    // below, the mean is sqrt 2, the reach passed explicitly for comparison.
    EXPECT_NEAR (averageDiagonal (square, big), 2.0f * std::sqrt (2.0f), 1.0e-5f);

    // Moved back from offset + reach, a square overlapping by one half is met 0.5 before
    // offset + sqrt 2: a reach too short to clear it shows which reach was used.
    const float zeroReach = pathClearance ({ square, square, 0.0f, Vec2 (-0.5f, 0.0f), 0.0f, 1.0f });
    EXPECT_NEAR (zeroReach, pathClearance ({ square, square, 0.0f, Vec2 (-0.5f, 0.0f), std::sqrt (2.0f), 1.0f }), 1.0e-5f);
    // With a reach of 3 the same overlap gives 1.5 in the table of the test before. Here the
    // outermost position puts the left edge at -0.5 + 1.4142 = 0.9142, still inside the fixed
    // square that ends at 1, so the smaller result depends on the reach.
    EXPECT_NEAR (zeroReach, 0.5f, 1.0e-4f);
}

// The framework path of grown is made before the polygon is added, so it has to be extended along
// with the steps, while square, from which it was copied, must show none of this. The counts are 5
// + 4 = 9 steps for grown and 5 + 5 = 10 for assigned.
TEST (VectorPath, CopiesGrowIndependently)
{
    const VectorPath square = unitSquare();
    VectorPath grown (square);
    // The framework path, once made, follows every later step.
    EXPECT_FLOAT_EQ (grown.frameworkPath().getBounds().getRight(), 1.0f);
    grown.addPolygon ({ Vec2 (2.0f, 0.0f), Vec2 (3.0f, 0.0f), Vec2 (3.0f, 1.0f) }, Affine());
    VectorPath assigned;
    assigned = square;
    assigned.appendPath (assigned, Affine::translation (0.0f, 5.0f));

    // The original keeps its one contour whatever its copies do.
    EXPECT_EQ (square.instructionCount(), 5);
    EXPECT_EQ (square.contours().size(), 1u);
    EXPECT_FLOAT_EQ (square.bounds().right(), 1.0f);
    EXPECT_FLOAT_EQ (square.frameworkPath().getBounds().getRight(), 1.0f);

    EXPECT_EQ (grown.instructionCount(), 9);
    EXPECT_EQ (grown.contours().size(), 2u);
    EXPECT_FLOAT_EQ (grown.bounds().right(), 3.0f);
    EXPECT_FLOAT_EQ (grown.frameworkPath().getBounds().getRight(), 3.0f);
    // The point lies in the triangle's bounding box but above its slanted edge, which is at y =
    // 0.5 where x = 2.5. This proves that the outline itself arrived, not just its extent.
    EXPECT_FALSE (grown.frameworkPath().contains (2.5f, 0.9f));
    EXPECT_TRUE (grown.frameworkPath().contains (2.9f, 0.5f));

    // Appending a path to itself doubles it once.
    EXPECT_EQ (assigned.instructionCount(), 10);
    EXPECT_EQ (assigned.contours().size(), 2u);
    EXPECT_FLOAT_EQ (assigned.bounds().top(), 6.0f);
    // The framework's rectangles count y downwards, so their bottom is the greatest y, the same 6
    // that bounds() calls its top.
    EXPECT_FLOAT_EQ (assigned.frameworkPath().getBounds().getBottom(), 6.0f);
}

// Covers appendPath without a transform, onto an empty path, a closed one and an open one. The
// empty row expects a left edge of 1, so the bounds must be taken from the source alone and not
// joined with a box at the origin.
TEST (VectorPath, UntransformedAppendRepeatsEveryInstruction)
{
    const VectorPath square = unitSquare (Vec2 (1.0f, 1.0f));
    struct Case
    {
        const char* name;
        VectorPath start;
        int instructions;
        std::size_t contours;
        float left;
    };
    VectorPath open;
    open.append (PathInstruction (Vec2 (-1.0f, 0.0f), false));   // a contour from the origin
    for (const Case& c : { Case { "empty", VectorPath(), 5, 1u, 1.0f }, Case { "square", unitSquare (Vec2 (-2.0f, 0.0f)), 10, 2u, -2.0f },
                     Case { "open", open, 6, 2u, -1.0f } })
    {
        VectorPath path = c.start;
        path.appendPath (square);
        EXPECT_EQ (path.instructionCount(), c.instructions) << c.name;
        EXPECT_EQ (path.contours().size(), c.contours) << c.name;
        EXPECT_FLOAT_EQ (path.bounds().left(), c.left) << c.name;
        EXPECT_FLOAT_EQ (path.bounds().right(), 2.0f) << c.name;
        // Counting from the end lines up the last five steps with the source's, however many the
        // path held before.
        for (int i = 0; i < square.instructionCount(); ++i)
            EXPECT_TRUE (near (path.instructionFromEnd (i).end, square.instructionFromEnd (i).end)) << c.name << " " << i;
        // The source is never changed by its copies growing.
        path.addPolygon ({ Vec2 (9.0f, 9.0f), Vec2 (10.0f, 9.0f), Vec2 (10.0f, 10.0f) }, Affine());
        EXPECT_EQ (square.instructionCount(), 5) << c.name;
        EXPECT_FLOAT_EQ (square.bounds().right(), 2.0f) << c.name;
    }
}

// The same outline as appending the steps one by one: every instruction, every contour point
// and the bounds, whatever the path held before and whether its contours and framework path
// were made before (then kept in step) or only after (then made from the steps).
TEST (VectorPath, AppendAllBuildsTheSameOutlineAsAppendingStepByStep)
{
    const PathInstruction close;
    const auto moveTo = [] (float x, float y) { return PathInstruction (Vec2 (x, y), true); };
    const auto lineTo = [] (float x, float y) { return PathInstruction (Vec2 (x, y), false); };
    // The control points are set off from the end point by different amounts, so mixing up the two
    // controls or a control and the end would show.
    const auto curveTo = [] (float x, float y) { return PathInstruction (Vec2 (x - 1.0f, y + 2.0f), Vec2 (x + 1.0f, y + 3.0f), Vec2 (x, y)); };
    // A glyph-like outline: many points in one contour, a hole, closes, a second glyph part.
    std::vector<PathInstruction> glyph { moveTo (0, 0) };
    // Each third step is a curve, giving 13 curves and 27 lines. With the move that makes 1 + 27 +
    // 3 * 13 = 67 points in the first contour. The minus binds before the remainder, so the lines'
    // y runs from -4 to 0.
    for (int i = 1; i <= 40; ++i)
        glyph.push_back (i % 3 == 0 ? curveTo (float (i), float (i % 7)) : lineTo (float (i), float (-i % 5)));
    // Two more contours follow: one closed, with five points, and one of three points left open,
    // so the list also ends without a close.
    glyph.insert (glyph.end(), { close, moveTo (5, 5), curveTo (6, 6), lineTo (7, 5), close, moveTo (-3, 8), lineTo (-2, 9), lineTo (-4, 9) });

    struct Case
    {
        const char* name;
        VectorPath start;
        std::vector<PathInstruction> steps;
        bool madeFirst;
    };
    VectorPath open;
    open.append (lineTo (-1.0f, 2.0f));   // a contour from the origin, left open
    const std::vector<Case> cases {
        { "glyph into an empty path", VectorPath(), glyph, false },
        { "glyph after a square", unitSquare (Vec2 (-9.0f, -9.0f)), glyph, false },
        { "glyph with the contours and framework path made", unitSquare(), glyph, true },
        { "glyph after an open contour made first", open, glyph, true },
        { "steps joining an open contour", open, { lineTo (3, 3), curveTo (4, 1), close, moveTo (1, 1), lineTo (2, 1) }, false },
        { "steps joining an open contour made first", open, { lineTo (3, 3), curveTo (4, 1), close, moveTo (1, 1), lineTo (2, 1) }, true },
        { "a line before any move", VectorPath(), { lineTo (3, 4), curveTo (4, 4), close }, true },
        { "a close before any move", VectorPath(), { close, lineTo (1, 2), moveTo (2, 2), lineTo (3, 2) }, false },
        { "closes only", VectorPath(), { close, close }, false },
        { "nothing", unitSquare(), {}, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Recorded before the copies grow, for comparison with the same path at the end of the
        // round.
        const int startSteps = c.start.instructionCount();
        const std::size_t startContours = c.start.contours().size();
        // Copies of their own (not sharing the start's content), so that what is made first
        // stays with them as they grow.
        VectorPath bulk (c.start, Affine());
        VectorPath stepwise (c.start, Affine());
        // These calls are made only for what they build, so their results are discarded. Both
        // copies get the same treatment, which leaves the way of appending as the only difference
        // between them.
        if (c.madeFirst)
        {
            (void) bulk.frameworkPath();
            (void) bulk.contours();
            (void) stepwise.frameworkPath();
            (void) stepwise.contours();
        }
        bulk.appendAll (c.steps);
        for (const PathInstruction& step : c.steps)
            stepwise.append (step);

        // The loop below indexes both paths by the count of one, so unequal counts must end the
        // test here.
        ASSERT_EQ (bulk.instructionCount(), stepwise.instructionCount());
        for (int i = 0; i < bulk.instructionCount(); ++i)
        {
            EXPECT_EQ (bulk.instructionAt (i).kind, stepwise.instructionAt (i).kind) << i;
            EXPECT_TRUE (near (bulk.instructionAt (i).end, stepwise.instructionAt (i).end)) << i;
            EXPECT_TRUE (near (bulk.instructionAt (i).control1, stepwise.instructionAt (i).control1)) << i;
            EXPECT_TRUE (near (bulk.instructionAt (i).control2, stepwise.instructionAt (i).control2)) << i;
        }
        // The contours, also against those a copy makes from all the steps at once.
        const VectorPath remade (bulk, Affine());
        ASSERT_EQ (bulk.contours().size(), stepwise.contours().size());
        ASSERT_EQ (bulk.contours().size(), remade.contours().size());
        for (std::size_t k = 0; k < bulk.contours().size(); ++k)
        {
            SCOPED_TRACE ("contour " + std::to_string (k));
            expectPoints (bulk.contours()[k], stepwise.contours()[k]);
            expectPoints (bulk.contours()[k], remade.contours()[k]);
        }
        EXPECT_EQ (bulk.bounds().isEmpty(), stepwise.bounds().isEmpty());
        // The corners are compared only when there is a box to compare; a path of closes alone has
        // no points to bound. The check before this one already requires both paths to agree on
        // being empty.
        if (! stepwise.bounds().isEmpty())
            expectBoxNear (bulk.bounds(), stepwise.bounds().bottomLeft(), stepwise.bounds().topRight());
        expectFrameworkInStep (bulk);
        // Compared exactly, without a tolerance: both framework paths are given the same
        // coordinates, so their bounds should match to the last bit.
        EXPECT_EQ (bulk.frameworkPath().getBounds(), stepwise.frameworkPath().getBounds());
        // The path both copies started from (sharing its content) is not changed.
        EXPECT_EQ (c.start.instructionCount(), startSteps);
        EXPECT_EQ (c.start.contours().size(), startContours);
    }
    // Several rows took copies of this path and grew them. It must still hold its single line,
    // whose contour has two points: the implied origin and (-1, 2).
    EXPECT_EQ (open.instructionCount(), 1);
    EXPECT_EQ (open.contours()[0].size(), 2u);
}

} // namespace primitives_vector_path_test
