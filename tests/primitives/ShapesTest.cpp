/*
 * Builds outlines with the shape functions and compares them with coordinates worked out by hand.
 * Each test starts from an empty VectorPath, lets a builder append to it, and then reads the
 * result back as recorded instructions, as contours, or through the framework path for questions
 * of filling. The tests share helpers and constants but no state, so they can run in any order.
 * The expected values rest on common conventions: y grows upwards, angles are in radians and turn
 * anticlockwise, and ellipse sizes are full widths and heights, not radii.
 */
#include "primitives/Shapes.h"

#include "primitives/PathExpectations.h"

#include <cmath>
#include <limits>

namespace primitives_shapes_test
{

using namespace pathtest;

namespace
{
constexpr float pi = 3.1415927f;
// Distance from an end point of a unit quarter circle to its control point, along the tangent. The
// quarter from (1, 0) to (0, 1) therefore has its control points at (1, k) and (k, 1). The
// expected circles depend on this value, so it has to agree with the one the curve code uses,
// within the tolerance of near.
constexpr float k = 0.551784f;

// Asks the framework path whether the point is filled, so overlapping contours count by its
// winding rule. A test of holes needs this, as the contours alone do not say what is filled.
bool contains (const VectorPath& path, float x, float y)
{
    return path.frameworkPath().contains (x, y);
}

// The box around the points of one contour.
Box2 contourBox (const VectorPath& path, std::size_t i)
{
    // The new box must start out empty, not as a point at the origin: the second dash from x = 4
    // to 7 would otherwise measure 0 to 7.
    Box2 box;
    for (const Vec2 p : path.contours().at (i))
        box.unionWithPoint (p);
    return box;
}

// The end points of all instructions but Close.
std::vector<Vec2> endPoints (const VectorPath& path)
{
    // Points come in drawing order, and control points are left out. A closed ellipse gives five,
    // the Move and the ends of four cubics, with the last one back on the first.
    std::vector<Vec2> points;
    for (int i = 0; i < path.instructionCount(); ++i)
        if (path.instructionAt (i).kind != PathInstruction::Close)
            points.push_back (path.instructionAt (i).end);
    return points;
}
} // namespace

TEST (EllipseQuadrant, UnitCircleQuadrants)
{
    const auto quadrant = [] (int q, bool forward)
    {
        // The second vector is the full size, so (2, 2) gives radius 1. The next value is the
        // rotation, which stays 0 here so that the ends fall on the axes.
        return CubicBezier::ellipseQuadrant ({ Vec2 (0.0f, 0.0f), Vec2 (2.0f, 2.0f), 0.0f, q, forward }).controlPoints();
    };

    const auto first = quadrant (1, true);
    EXPECT_TRUE (near (first.p0, Vec2 (1.0f, 0.0f)));
    EXPECT_TRUE (near (first.p1, Vec2 (1.0f, k)));
    EXPECT_TRUE (near (first.p2, Vec2 (k, 1.0f)));
    EXPECT_TRUE (near (first.p3, Vec2 (0.0f, 1.0f)));

    struct Case
    {
        int quadrant;
        bool forward;
        Vec2 from, to;
    };
    // Quadrant numbers wrap round in fours: 5 gives the same arc as 1, 0 the same as 4, and -1 the
    // same as 3. Running backward swaps the ends of the same arc, so quadrant 1 then goes from (0,
    // 1) to (1, 0).
    const Case cases[] = {
        { 2, true, Vec2 (0, 1), Vec2 (-1, 0) },   { 3, true, Vec2 (-1, 0), Vec2 (0, -1) },
        { 4, true, Vec2 (0, -1), Vec2 (1, 0) },   { 5, true, Vec2 (1, 0), Vec2 (0, 1) },
        { 0, true, Vec2 (0, -1), Vec2 (1, 0) },   { -1, true, Vec2 (-1, 0), Vec2 (0, -1) },
        { 1, false, Vec2 (0, 1), Vec2 (1, 0) },   { 4, false, Vec2 (1, 0), Vec2 (0, -1) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("quadrant " + std::to_string (c.quadrant) + (c.forward ? " forward" : " backward"));
        const auto points = quadrant (c.quadrant, c.forward);
        EXPECT_TRUE (near (points.p0, c.from));
        EXPECT_TRUE (near (points.p3, c.to));
    }

    // Rotated, scaled and moved: quadrant 1 runs from the rotated +x axis point.
    const auto rotated = CubicBezier::ellipseQuadrant ({ Vec2 (5.0f, 1.0f), Vec2 (4.0f, 2.0f), pi / 2.0f, 1, true })
                             .controlPoints();
    // The size (4, 2) gives half axes 2 and 1. A quarter turn takes the +x axis point (2, 0) to
    // (0, 2), which with the centre (5, 1) is (5, 3). The +y axis point (0, 1) goes to (-1, 0) and
    // so ends at (4, 1).
    EXPECT_TRUE (near (rotated.p0, Vec2 (5.0f, 3.0f)));
    EXPECT_TRUE (near (rotated.p3, Vec2 (4.0f, 1.0f)));
}

TEST (Ellipse, CircleStartsAtTheTopAndRunsByTheForwardFlag)
{
    VectorPath forward;
    addCircle (forward, Vec2 (0.0f, 0.0f), 2.0f, true);
    expectBoxNear (forward.bounds(), Vec2 (-1.0f, -1.0f), Vec2 (1.0f, 1.0f));
    // From the top the circle passes left, bottom and right, which is quadrants 2, 3, 4 and 1 in
    // turn. The last cubic already returns to the start, so Close adds no visible edge.
    expectSteps (forward, { move (0, 1), cubic (Vec2 (-k, 1), Vec2 (-1, k), Vec2 (-1, 0)),
                            cubic (Vec2 (-1, -k), Vec2 (-k, -1), Vec2 (0, -1)),
                            cubic (Vec2 (k, -1), Vec2 (1, -k), Vec2 (1, 0)),
                            cubic (Vec2 (1, k), Vec2 (k, 1), Vec2 (0, 1)), closeStep() });
    expectFrameworkInStep (forward);
    // With y upwards a positive signed area means anticlockwise. The sign is what later lets one
    // contour cancel another, so it is checked apart from the coordinates.
    EXPECT_GT (signedArea2 (forward.contours()[0]), 0.0f);

    VectorPath backward;
    addCircle (backward, Vec2 (0.0f, 0.0f), 2.0f, false);
    // The start stays at the top for both directions; the first arc then goes right instead of
    // left.
    EXPECT_TRUE (near (backward.instructionAt (0).end, Vec2 (0.0f, 1.0f)));
    EXPECT_TRUE (near (backward.instructionAt (1).end, Vec2 (1.0f, 0.0f)));
    EXPECT_LT (signedArea2 (backward.contours()[0]), 0.0f);

    // Opposite directions cut a hole under the non-zero rule.
    VectorPath ring;
    addCircle (ring, Vec2 (0.0f, 0.0f), 4.0f, true);
    addCircle (ring, Vec2 (0.0f, 0.0f), 2.0f, false);
    // At the centre the outer circle of radius 2 winds +1 and the inner one of radius 1 winds -1,
    // which sums to 0 and leaves it empty. At x = 1.5 the outer circle alone counts.
    EXPECT_FALSE (contains (ring, 0.0f, 0.0f));
    EXPECT_TRUE (contains (ring, 1.5f, 0.0f));
}

TEST (Ellipse, RotatedEllipsePointsLieOnTheEllipse)
{
    const Vec2 centre (1.0f, -2.0f);
    const float rx = 2.0f, ry = 1.0f, angle = 0.4f;
    VectorPath path;
    addEllipse (path, centre, Vec2 (2.0f * rx, 2.0f * ry), angle, true);
    const auto points = endPoints (path);
    ASSERT_EQ (points.size(), 5u);
    for (const Vec2 p : points)
    {
        const float x = p.x - centre.x, y = p.y - centre.y;
        // Takes the point back into the ellipse's own axes by undoing the rotation, then divides
        // by the half axes. A point on the outline then lies on the unit circle, so the squares
        // add up to 1 whatever the angle.
        const float u = (x * std::cos (angle) + y * std::sin (angle)) / rx;
        const float v = (-x * std::sin (angle) + y * std::cos (angle)) / ry;
        EXPECT_NEAR (u * u + v * v, 1.0f, 1.0e-4f) << describe (p);
    }
    // The first point is the rotated +y axis point.
    EXPECT_TRUE (near (points[0], Vec2 (centre.x - ry * std::sin (angle), centre.y + ry * std::cos (angle))));
}

TEST (Rectangle, CornersInOrderOfTheForwardFlag)
{
    const Box2 box (2.0f, 1.0f, 0.0f, 0.0f);   // corners given in reverse order
    VectorPath path;
    addRectangle (path, box, true);
    addRectangle (path, box, false);
    // Both rectangles start at the corner of smallest x and y, although the box names the opposite
    // corner first. Forward goes along the bottom edge first and backward goes up the left edge
    // first. The second call appends a contour and leaves the first one as it was.
    expectSteps (path, { move (0, 0), line (2, 0), line (2, 1), line (0, 1), closeStep(),
                         move (0, 0), line (0, 1), line (2, 1), line (2, 0), closeStep() });
    expectFrameworkInStep (path);
}

TEST (SlantedBar, VerticalEndsOfTheThickness)
{
    VectorPath path;
    // The thickness is measured straight up and down, not across the bar: both ends are the centre
    // line's y plus and minus 0.25. Across the slope of 1 in 4 the bar is therefore a little
    // thinner, about 0.485.
    addSlantedBar (path, 0.0f, 0.0f, 4.0f, 1.0f, 0.5f);
    expectSteps (path, { move (0, 0.25f), line (4, 1.25f), line (4, 0.75f), line (0, -0.25f), closeStep() });
}

TEST (ThickLine, CornersAndRoundCaps)
{
    VectorPath flat;
    // The values after the thickness are the forward flag, round start, round end and cap ratio,
    // in that order. The cap ratio has no effect while both ends are flat.
    addThickLine (flat, { Vec2 (0, 0), Vec2 (4, 0), 2.0f, true, false, false, 1.0f });
    expectSteps (flat, { move (0, -1), line (4, -1), line (4, 1), line (0, 1), closeStep() });
    EXPECT_GT (signedArea2 (flat.contours()[0]), 0.0f);

    VectorPath reversed;
    addThickLine (reversed, { Vec2 (0, 0), Vec2 (4, 0), 2.0f, false, false, false, 1.0f });
    expectSteps (reversed, { move (0, -1), line (0, 1), line (4, 1), line (4, -1), closeStep() });

    struct Case
    {
        const char* name;
        bool forward, roundStart, roundEnd;
        // Length of a cap as a multiple of half the thickness. With thickness 2, a ratio of 1
        // reaches 1 unit past the end, and a ratio of 2 reaches 2 units, so the line from 0 to 4
        // spans -2 to 6. The cap's width does not change, which is why the y extent is -1 to 1 in
        // each row.
        float capRatio;
        float left, right;   // x extent of the outline
        int cubics;
    };
    const Case cases[] = {
        { "round end", true, false, true, 1.0f, 0.0f, 5.0f, 2 },
        { "round start", true, true, false, 1.0f, -1.0f, 4.0f, 2 },
        { "both round", true, true, true, 1.0f, -1.0f, 5.0f, 4 },
        { "both round, long caps", true, true, true, 2.0f, -2.0f, 6.0f, 4 },
        { "round end, backwards", false, false, true, 1.0f, 0.0f, 5.0f, 2 },
        { "both round, backwards", false, true, true, 1.0f, -1.0f, 5.0f, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VectorPath path;
        addThickLine (path, { Vec2 (0, 0), Vec2 (4, 0), 2.0f, c.forward, c.roundStart, c.roundEnd, c.capRatio });
        expectBoxNear (path.bounds(), Vec2 (c.left, -1.0f), Vec2 (c.right, 1.0f));
        // Each round end is made of two cubics that meet at its tip, so two round ends give four.
        // The direction flag must not change the number.
        EXPECT_EQ (countKind (path, PathInstruction::Cubic), c.cubics);
        EXPECT_EQ (countKind (path, PathInstruction::Move), 1);
        EXPECT_EQ (path.instructionFromEnd (0).kind, PathInstruction::Close);
        expectFrameworkInStep (path);
        EXPECT_EQ (signedArea2 (path.contours()[0]) > 0.0f, c.forward);
        if (c.roundEnd)
        {
            // The cap's tip is a point of the outline.
            bool tipFound = false;
            for (const Vec2 p : endPoints (path))
                tipFound = tipFound || near (p, Vec2 (c.right, 0.0f));
            EXPECT_TRUE (tipFound);
        }
    }

    // A slanted line: the corners sit thickness / 2 either side of the ends.
    VectorPath slanted;
    // The direction is (3, 4) / 5, so half the thickness across it is the offset (0.4, -0.3).
    // Added to the start (1, 1) this gives the first corner (1.4, 0.7), and subtracted it gives
    // the last, (0.6, 1.3).
    addThickLine (slanted, { Vec2 (1, 1), Vec2 (4, 5), 1.0f, true, false, false, 1.0f });
    expectSteps (slanted, { move (1.4f, 0.7f), line (4.4f, 4.7f), line (3.6f, 5.3f), line (0.6f, 1.3f), closeStep() });

    VectorPath none;
    // Round ends are asked for here to show that a thickness of zero or less drops the caps too,
    // rather than leaving a degenerate contour.
    addThickLine (none, { Vec2 (0, 0), Vec2 (4, 0), 0.0f, true, true, true, 1.0f });
    addThickLine (none, { Vec2 (0, 0), Vec2 (4, 0), -1.0f, true, true, true, 1.0f });
    EXPECT_EQ (none.instructionCount(), 0);
}

TEST (DashedLine, DashesAndGapsAlongTheLine)
{
    VectorPath path;
    addDashedLine (path, Vec2 (0, 0), Vec2 (10, 0), 1.0f, 3.0f, 1.0f, true, false, false, 1.0f);
    ASSERT_EQ (path.contours().size(), 3u);
    // A dash of 3 and a gap of 1 repeat every 4 units, so dashes start at 0, 4 and 8. The third
    // would run to 11 but is cut at the line's end, 10.
    const float expected[3][2] = { { 0, 3 }, { 4, 7 }, { 8, 10 } };
    for (std::size_t i = 0; i < 3; ++i)
        expectBoxNear (contourBox (path, i), Vec2 (expected[i][0], -0.5f), Vec2 (expected[i][1], 0.5f));

    // Round ends only at the start of the first dash and the end of the last.
    VectorPath rounded;
    addDashedLine (rounded, Vec2 (0, 0), Vec2 (0, 10), 1.0f, 3.0f, 1.0f, true, true, true, 1.0f);
    ASSERT_EQ (rounded.contours().size(), 3u);
    expectBoxNear (contourBox (rounded, 0), Vec2 (-0.5f, -0.5f), Vec2 (0.5f, 3.0f));
    expectBoxNear (contourBox (rounded, 1), Vec2 (-0.5f, 4.0f), Vec2 (0.5f, 7.0f));
    expectBoxNear (contourBox (rounded, 2), Vec2 (-0.5f, 8.0f), Vec2 (0.5f, 10.5f));
    // Four cubics are two caps of two each. A cap on an inner dash would raise the count and also
    // eat into the gaps.
    EXPECT_EQ (countKind (rounded, PathInstruction::Cubic), 4);
    expectFrameworkInStep (rounded);

    // A line ending inside a gap: the last dash is a full one without a round end.
    VectorPath endsInGap;
    // The second dash runs from 4 to 7 and the end, 7.5, falls in the gap after it. The round end
    // is requested, yet no cubic may appear, because no dash reaches the end of the line.
    addDashedLine (endsInGap, Vec2 (0, 0), Vec2 (7.5f, 0), 1.0f, 3.0f, 1.0f, true, false, true, 1.0f);
    ASSERT_EQ (endsInGap.contours().size(), 2u);
    expectBoxNear (contourBox (endsInGap, 1), Vec2 (4.0f, -0.5f), Vec2 (7.0f, 0.5f));
    EXPECT_EQ (countKind (endsInGap, PathInstruction::Cubic), 0);
}

TEST (DashedLine, DashOrGapOfZeroOrLessEnds)
{
    struct Case
    {
        const char* name;
        float dash, gap;
        int contours;
    };
    // The dash length decides before the gap does: with both at zero nothing is drawn, although a
    // zero gap alone means a solid line. Dashes of 1e-7 would take about fifty million pieces to
    // cover 10 units, so that row must come back with a single contour.
    const Case cases[] = {
        { "zero dash draws nothing", 0.0f, 1.0f, 0 },
        { "negative dash draws nothing", -2.0f, 1.0f, 0 },
        { "no dash and no gap draw nothing", 0.0f, 0.0f, 0 },
        { "zero gap draws the line solid", 3.0f, 0.0f, 1 },
        { "negative gap draws the line solid", 3.0f, -5.0f, 1 },
        { "dashes too short to count still end", 1.0e-7f, 1.0e-7f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VectorPath path;
        addDashedLine (path, Vec2 (0, 0), Vec2 (10, 0), 1.0f, c.dash, c.gap, true, true, true, 1.0f);
        EXPECT_EQ (path.contours().size(), static_cast<std::size_t> (c.contours));
    }

    VectorPath solid;
    addDashedLine (solid, Vec2 (0, 0), Vec2 (10, 0), 1.0f, 3.0f, 0.0f, true, true, true, 1.0f);
    // The solid line keeps its round ends, each half the thickness long, so 0 to 10 becomes -0.5
    // to 10.5.
    expectBoxNear (solid.bounds(), Vec2 (-0.5f, -0.5f), Vec2 (10.5f, 0.5f));

    VectorPath thin;
    // Valid dashes and gaps do not rescue a line without thickness.
    addDashedLine (thin, Vec2 (0, 0), Vec2 (10, 0), 0.0f, 3.0f, 1.0f, true, true, true, 1.0f);
    EXPECT_EQ (thin.instructionCount(), 0);
}

TEST (BoxFrame, FourRoundedSides)
{
    const Box2 box (0.0f, 0.0f, 4.0f, 2.0f);
    VectorPath frame;
    addBoxFrame (frame, box, 0.2f);
    ASSERT_EQ (frame.contours().size(), 4u);
    // Four sides with two round ends each, at two cubics an end, make 16.
    EXPECT_EQ (countKind (frame, PathInstruction::Cubic), 16);
    // The sides are centred on the edges of the box, so half the thickness, 0.1, lies outside it
    // and half inside. The round ends fill the outer corners where two sides meet.
    expectBoxNear (frame.bounds(), Vec2 (-0.1f, -0.1f), Vec2 (4.1f, 2.1f));
    // The first side runs down the right edge.
    expectBoxNear (contourBox (frame, 0), Vec2 (3.9f, -0.1f), Vec2 (4.1f, 2.1f));
    EXPECT_TRUE (contains (frame, 4.0f, 1.0f));
    EXPECT_FALSE (contains (frame, 2.0f, 1.0f));

    VectorPath dashed;
    addDashedBoxFrame (dashed, box, 0.2f, 1.0f, 1.0f);
    // Sides of 2, 4, 2 and 4 units give 1, 2, 1 and 2 dashes.
    EXPECT_EQ (dashed.contours().size(), 6u);
    expectBoxNear (dashed.bounds(), Vec2 (-0.1f, -0.1f), Vec2 (4.1f, 2.1f));
    // The right side starts at y = 2 and runs down: its dash covers 2 to 1 and its gap 1 to 0. The
    // two points would swap results if the side ran upwards.
    EXPECT_FALSE (contains (dashed, 4.0f, 0.5f));   // in the gap of the right side
    EXPECT_TRUE (contains (dashed, 4.0f, 1.5f));
}

TEST (RoundedOutline, EqualBoxesGiveARoundedRectangle)
{
    VectorPath path;
    const Box2 box (0.0f, 0.0f, 4.0f, 2.0f);
    addRoundedOutline (path, box, box, 0.5f);
    EXPECT_EQ (countKind (path, PathInstruction::Cubic), 4);
    EXPECT_EQ (countKind (path, PathInstruction::Move), 1);
    // Three lines are enough for four straight sides, as Close draws the last one back to the
    // start at (0, 0.5), just above the lower left corner.
    EXPECT_EQ (countKind (path, PathInstruction::Line), 3);
    EXPECT_EQ (path.instructionFromEnd (0).kind, PathInstruction::Close);
    expectBoxNear (path.bounds(), Vec2 (0.0f, 0.0f), Vec2 (4.0f, 2.0f));
    expectFrameworkInStep (path);
    EXPECT_TRUE (near (path.instructionAt (0).end, Vec2 (0.0f, 0.5f)));
    EXPECT_TRUE (contains (path, 2.0f, 1.0f));
    EXPECT_TRUE (contains (path, 0.5f, 0.02f));
    // The corner arc has its centre at (0.5, 0.5) and radius 0.5. This point is about 0.66 away
    // from that centre, so it falls outside the arc though inside the box. The point (0.5, 0.02)
    // is filled because the arc has reached the bottom edge there.
    EXPECT_FALSE (contains (path, 0.03f, 0.03f));   // corners are cut round
    EXPECT_FALSE (contains (path, 3.97f, 1.97f));
}

TEST (RoundedOutline, CornerRegionsCutAway)
{
    // The outer square less its top-left and bottom-right corner squares.
    VectorPath path;
    // The order of the inner box's corners carries meaning, so it must not be sorted. Its first
    // corner (4, 2) bounds the bottom-right cut and its second corner (2, 4) the top-left cut,
    // each 2 by 2. The outline then has eight corners, all of them rounded, hence eight cubics.
    addRoundedOutline (path, Box2 (0.0f, 0.0f, 6.0f, 6.0f), Box2 (4.0f, 2.0f, 2.0f, 4.0f), 0.5f);
    EXPECT_EQ (countKind (path, PathInstruction::Cubic), 8);
    EXPECT_EQ (countKind (path, PathInstruction::Move), 1);
    expectBoxNear (path.bounds(), Vec2 (0.0f, 0.0f), Vec2 (6.0f, 6.0f));
    EXPECT_TRUE (contains (path, 3.0f, 3.0f));
    EXPECT_TRUE (contains (path, 1.0f, 1.0f));
    EXPECT_TRUE (contains (path, 5.0f, 5.0f));
    EXPECT_FALSE (contains (path, 1.0f, 5.0f));
    EXPECT_FALSE (contains (path, 5.0f, 1.0f));

    // Inner corners crossed so that the two parts do not meet: two rounded boxes.
    VectorPath split;
    // The first part reaches from the outer box's low corner to the first inner corner, (0, 0) to
    // (1, 3). The second goes from the second inner corner to the outer high corner, (3, 1) to (4,
    // 4). Their x ranges 0 to 1 and 3 to 4 do not overlap, so no single outline can hold both.
    addRoundedOutline (split, Box2 (0.0f, 0.0f, 4.0f, 4.0f), Box2 (1.0f, 3.0f, 3.0f, 1.0f), 0.25f);
    ASSERT_EQ (split.contours().size(), 2u);
    expectBoxNear (contourBox (split, 0), Vec2 (0.0f, 0.0f), Vec2 (1.0f, 3.0f));
    expectBoxNear (contourBox (split, 1), Vec2 (3.0f, 1.0f), Vec2 (4.0f, 4.0f));
}

TEST (RoundedOutline, BoxesWithInfiniteSidesEnd)
{
    // Sides that compare equal must count as touching even when their difference is not a
    // number, or the split into two boxes repeats for ever.
    const float inf = std::numeric_limits<float>::infinity();
    // Infinity minus infinity gives NaN, and ordered comparisons with NaN are false, so a touching
    // test made on the difference alone would not succeed for these sides.
    const Box2 boxes[] = {
        Box2 (-inf, inf, -inf, inf),
        Box2 (inf, inf, inf, inf),
    };
    for (const Box2& box : boxes)
    {
        VectorPath path;
        addRoundedOutline (path, box, box, 0.5f);
        // The main point is that the call returns at all. The bound also rules out a pile of
        // repeated boxes, without fixing which outline infinite sides should give.
        EXPECT_LE (path.contours().size(), 2u);
    }
}

namespace
{
// Common note for the tests below: a head 1 high and 1.4 wide around (1, 2), so its half axes are
// 0.7 and 0.5. A positive stem length points up and a negative one down. Fields not set here keep
// their defaults, and the tests count contours on the understanding that hole and slash are then
// off.
NoteShapeSpec noteSpec (bool joinStem, float stemLength, Vec2* stemPoint)
{
    NoteShapeSpec shape;
    shape.centre = Vec2 (1.0f, 2.0f);
    shape.size = 1.0f;
    shape.joinStem = joinStem;
    shape.stemLength = stemLength;
    // The shape holds just a pointer, so the variable must outlive the calls that draw it. Copies
    // of the spec write to the same variable.
    shape.stemPoint = stemPoint;
    shape.angle = 0.35f;
    shape.widthFactor = 1.4f;
    shape.stemThickness = 0.12f;
    shape.stemCapRatio = 1.0f;
    return shape;
}
} // namespace

TEST (NoteShape, SeparateStemStandsOnTheExtremePoint)
{
    Vec2 stemPoint;
    const NoteShapeSpec shape = noteSpec (false, 3.5f, &stemPoint);
    const Vec2 extreme = ellipseExtremePoint (0.7f, 0.5f, 0.35f);

    VectorPath up;
    addNoteShape (up, shape);
    ASSERT_EQ (up.contours().size(), 2u);
    // For a separate stem the point reported is at the free end: the length counts from the centre
    // of the head, so 2 + 3.5 gives 5.5. The round top is not included in it.
    EXPECT_TRUE (near (stemPoint, Vec2 (1.0f + extreme.x, 5.5f)));
    // The stem: thickness 0.12 left of the extreme x, round top reaching 0.06 above the end.
    expectBoxNear (contourBox (up, 1), Vec2 (1.0f + extreme.x - 0.12f, 2.0f + extreme.y), Vec2 (1.0f + extreme.x, 5.56f));

    // The copy still points at stemPoint, so drawing it overwrites the value from the stem up.
    // That value has to be checked before this.
    NoteShapeSpec downSpec = shape;
    downSpec.stemLength = -3.5f;
    VectorPath down;
    addNoteShape (down, downSpec);
    ASSERT_EQ (down.contours().size(), 2u);
    EXPECT_TRUE (near (stemPoint, Vec2 (1.0f - extreme.x, -1.5f)));
    expectBoxNear (contourBox (down, 1), Vec2 (1.0f - extreme.x, -1.56f), Vec2 (1.0f - extreme.x + 0.12f, 2.0f - extreme.y));

    // A stem no longer than half the head is not drawn.
    NoteShapeSpec shortSpec = shape;
    // The head is 1 high, so the limit is 0.5 and a length of 0.4 falls below it. The head itself
    // must remain.
    shortSpec.stemLength = 0.4f;
    VectorPath headOnly;
    addNoteShape (headOnly, shortSpec);
    EXPECT_EQ (headOnly.contours().size(), 1u);
}

TEST (NoteShape, InsetParameterOnEitherSideOfTheEllipse)
{
    const float rx = 0.7f, ry = 0.5f, angle = 0.35f, inset = 0.12f;
    // For this angle the rightmost point, at x of about 0.680, lies just before quadrant 1, which
    // starts at 0.7 * cos (0.35), about 0.658. The wanted x is 0.680 - 0.12 = 0.560, so the inset
    // point falls inside quadrant 1, on the upper side of the head.
    const float extremeX = ellipseExtremePoint (rx, ry, angle).x;
    const auto quadrantOne = [&] (float a)
    { return CubicBezier::ellipseQuadrant ({ Vec2 (0.0f, 0.0f), Vec2 (2.0f * rx, 2.0f * ry), a, 1, true }); };

    const float t = quadrantParameterForInset (rx, ry, angle, inset);
    EXPECT_NEAR (quadrantOne (angle).evaluate (t).x, extremeX - inset, 1.0e-3f);

    // Turned round, the inset runs right from the leftmost point, at the same parameter.
    const float turned = quadrantParameterForInset (rx, ry, angle + pi, inset);
    // Half a turn negates the coordinates around the origin, so the same point of the curve now
    // has x of about -0.560. A search that took the inset towards the left in both cases would
    // miss it.
    EXPECT_NEAR (quadrantOne (angle + pi).evaluate (turned).x, -(extremeX - inset), 1.0e-3f);
    EXPECT_NEAR (turned, t, 1.0e-3f);
}

TEST (NoteShape, JoinedStemIsOneOutline)
{
    Vec2 stemPoint;
    VectorPath up;
    addNoteShape (up, noteSpec (true, 3.5f, &stemPoint));
    ASSERT_EQ (up.contours().size(), 1u);
    EXPECT_EQ (countKind (up, PathInstruction::Cubic), 6);
    // The stem has two straight sides but the outline has one Line: Close draws the left side,
    // down to the first point on the head.
    EXPECT_EQ (countKind (up, PathInstruction::Line), 1);
    EXPECT_EQ (up.instructionFromEnd (0).kind, PathInstruction::Close);
    expectFrameworkInStep (up);

    // The stem meets the head at its rightmost point and is stemThickness wide there.
    const Vec2 extreme = ellipseExtremePoint (0.7f, 0.5f, 0.35f);
    const Vec2 e (1.0f + extreme.x, 2.0f + extreme.y);
    // With a joined stem the reported point is where the stem meets the head, not its free end as
    // for a separate stem. A caller has to know which kind was drawn before using it.
    EXPECT_TRUE (near (stemPoint, e, 2.0e-3f));
    // The outline starts where the stem's left side meets the head. As the head's edge curves away
    // from its rightmost point, this point is higher than the right side's attachment.
    const Vec2 g = up.instructionAt (0).end;
    EXPECT_NEAR (g.x, e.x - 0.12f, 2.0e-3f);
    EXPECT_GT (g.y, e.y);
    EXPECT_NEAR (up.bounds().top(), 5.56f, 1.0e-4f);

    EXPECT_TRUE (contains (up, 1.0f, 2.0f));
    // At y = 4, well above the head, the three points test the stem alone: its middle, then a
    // little beyond its left and right sides.
    EXPECT_TRUE (contains (up, e.x - 0.06f, 4.0f));
    EXPECT_FALSE (contains (up, e.x - 0.2f, 4.0f));
    EXPECT_FALSE (contains (up, e.x + 0.05f, 4.0f));
}

TEST (NoteShape, JoinedStemDownIsTheStemUpTurnedRound)
{
    VectorPath up, down;
    // The two reported points are not each other's image: both lie on the right edge of their
    // stem, while half a turn takes the right edge to the left one. This is why the stem thickness
    // of 0.12 is added in their comparison.
    Vec2 upPoint, downPoint;
    addNoteShape (up, noteSpec (true, 3.5f, &upPoint));
    addNoteShape (down, noteSpec (true, -3.5f, &downPoint));

    const Vec2 centre (1.0f, 2.0f);
    // Half a turn around the head's centre, p to 2 * centre - p; the stem top at y = 5.5 goes to
    // -1.5. The comparison goes instruction by instruction, so both outlines must also start at
    // matching points and run in the same order.
    const auto turned = [&centre] (Vec2 p) { return Vec2 (2.0f * centre.x - p.x, 2.0f * centre.y - p.y); };
    ASSERT_EQ (down.instructionCount(), up.instructionCount());
    for (int i = 0; i < up.instructionCount(); ++i)
    {
        SCOPED_TRACE ("instruction " + std::to_string (i));
        const auto& u = up.instructionAt (i);
        const auto& d = down.instructionAt (i);
        ASSERT_EQ (d.kind, u.kind);
        if (u.kind == PathInstruction::Close)
            continue;
        EXPECT_TRUE (near (d.end, turned (u.end), 1.0e-3f));
        if (u.kind == PathInstruction::Cubic)
        {
            EXPECT_TRUE (near (d.control1, turned (u.control1), 1.0e-3f));
            EXPECT_TRUE (near (d.control2, turned (u.control2), 1.0e-3f));
        }
    }
    // The stem down hangs from the head's leftmost point; its attachment is its right edge.
    EXPECT_TRUE (near (downPoint, Vec2 (turned (upPoint).x + 0.12f, turned (upPoint).y), 1.0e-3f));
    EXPECT_TRUE (contains (down, 1.0f, 2.0f));
    EXPECT_TRUE (contains (down, turned (upPoint).x + 0.06f, 0.0f));
}

TEST (NoteShape, ClockwiseHeadWithJoinedStemDrawsOnlyItsSlash)
{
    // A null stem point is allowed and means that the caller does not want the position.
    NoteShapeSpec shape = noteSpec (true, 3.5f, nullptr);
    shape.angle = -0.35f;
    VectorPath nothing;
    addNoteShape (nothing, shape);
    // A joined stem with a negative angle draws neither head nor stem, and does not fall back to a
    // separate stem.
    EXPECT_EQ (nothing.instructionCount(), 0);

    shape.slash = true;
    shape.slashScale = 1.5f;
    shape.slashAngle = pi / 4.0f;
    VectorPath slashOnly;
    addNoteShape (slashOnly, shape);
    ASSERT_EQ (slashOnly.contours().size(), 1u);
    // Four cubics in one contour match a thick line with two round ends.
    EXPECT_EQ (countKind (slashOnly, PathInstruction::Cubic), 4);
    // The slash runs at 45 degrees through the centre (1, 2), so (1.4, 2.4) lies on its axis,
    // while (1.7, 1.3) is off to the side on the other diagonal.
    EXPECT_TRUE (contains (slashOnly, 1.4f, 2.4f));
    EXPECT_FALSE (contains (slashOnly, 1.7f, 1.3f));
}

TEST (CurvedBand, ControlPointsEndsAndCaps)
{
    VectorPath band;
    addCurvedBand (band, { Vec2 (0, 0), Vec2 (4, 0), 1.0f, 0.1f, 0.5f, 0.2f, 0.05f, 1.0f });
    // A Move and six cubics: the first edge, two for the cap at the far end, the second edge, and
    // two for the cap back at the start. The indices used below rely on this order. There is no
    // Close, so the last cubic itself has to return to the start.
    ASSERT_EQ (band.instructionCount(), 7);
    EXPECT_EQ (countKind (band, PathInstruction::Cubic), 6);
    EXPECT_EQ (countKind (band, PathInstruction::Close), 0);
    expectFrameworkInStep (band);

    EXPECT_TRUE (near (band.instructionAt (0).end, Vec2 (0, 0)));
    const auto& firstEdge = band.instructionAt (1);
    // The control points stand at a quarter and three quarters of the length, x = 1 and 3. The
    // edges' heights there are 0.4 and 0.6, which is 0.2 apart, the middle thickness that was
    // passed in.
    EXPECT_TRUE (near (firstEdge.control1, Vec2 (1.0f, 0.4f)));
    EXPECT_TRUE (near (firstEdge.control2, Vec2 (3.0f, 0.4f)));
    EXPECT_TRUE (near (firstEdge.end, Vec2 (4, 0)));
    const auto& secondEdge = band.instructionAt (4);
    EXPECT_TRUE (near (secondEdge.control1, Vec2 (3.0f, 0.6f)));
    EXPECT_TRUE (near (secondEdge.control2, Vec2 (1.0f, 0.6f)));

    // The ends are endThickness thick, towards the bend, and the outline returns to start.
    const Vec2 le = band.instructionAt (3).end;
    const Vec2 ls = secondEdge.end;
    EXPECT_NEAR (le.distanceTo (Vec2 (4, 0)), 0.05f, 1.0e-4f);
    EXPECT_NEAR (ls.distanceTo (Vec2 (0, 0)), 0.05f, 1.0e-4f);
    EXPECT_GT (le.y, 0.0f);
    EXPECT_GT (ls.y, 0.0f);
    EXPECT_TRUE (near (band.instructionFromEnd (0).end, Vec2 (0, 0)));
    // The caps reach beyond the ends.
    EXPECT_GT (band.bounds().right(), 4.0f);
    EXPECT_LT (band.bounds().left(), 0.0f);
}

TEST (CurvedBand, HeightIsClampedWhateverTheLength)
{
    for (const float length : { 4.0f, 8.0f })
        for (const float curvature : { 10.0f, -10.0f })
        {
            SCOPED_TRACE ("length " + std::to_string (length) + ", curvature " + std::to_string (curvature));
            VectorPath band;
            addCurvedBand (band, { Vec2 (1, 1), Vec2 (1 + length, 1), 0.5f, curvature, 0.6f, 0.3f, 0.1f, 1.0f });
            // The ends lie at y = 1, so heights are measured from there. A curvature of 10 is far
            // past the limit, and the same 1.25 must come out for lengths 4 and 8; a negative
            // curvature bends the band the other way by the same amount.
            const float height = curvature > 0.0f ? 1.25f : -1.25f;
            EXPECT_NEAR (band.instructionAt (1).control1.y - 1.0f, height, 1.0e-4f);
            EXPECT_NEAR (band.instructionAt (1).control2.y - 1.0f, height, 1.0e-4f);
        }
}

// A hollow head has a hole through its centre, with or without a joined stem; the rim of the
// head stays filled.
TEST (NoteShape, HollowHeadHasAHoleAtItsCentre)
{
    struct Case
    {
        bool hollow;
        bool joinStem;
        float stemLength;
    };
    // The first row is the control: a filled head must be filled at its centre, which shows that
    // the hole in the other rows comes from the hollow flag and not from the point chosen.
    const Case cases[] = { { false, false, 0.0f }, { true, false, 0.0f }, { true, true, 3.5f }, { true, true, -3.5f } };

    for (const Case& c : cases)
    {
        NoteShapeSpec shape = noteSpec (c.joinStem, c.stemLength, nullptr);
        shape.hollow = c.hollow;
        // Hole size and angle are set in the filled row as well, so that row also shows that they
        // have no effect without the flag.
        shape.holeSize = 0.48f;
        shape.holeAngle = 0.2f * pi;
        VectorPath path;
        addNoteShape (path, shape);

        const juce::Path& filled = path.frameworkPath();
        EXPECT_EQ (filled.contains (1.0f, 2.0f), ! c.hollow) << c.hollow << c.joinStem << c.stemLength;
        // Along the short axis, near the rim.
        const Vec2 rim = Vec2 (1.0f, 2.0f) + Vec2::fromAngle (0.35f + pi / 2.0f).scaled (0.42f);
        EXPECT_TRUE (filled.contains (rim.x, rim.y)) << c.hollow << c.joinStem << c.stemLength;
        // A joined stem shares the head's contour, so the hole alone brings the count to 2, with
        // or without a stem.
        EXPECT_EQ (path.contours().size(), std::size_t (c.hollow ? 2 : 1));
    }
}

} // namespace primitives_shapes_test
