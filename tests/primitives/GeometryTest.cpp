/*
 * Checks vectors, boxes, affine transforms and a few free functions against results worked out by
 * hand or computed another way. Values that are exact in binary are compared with equals or
 * EXPECT_EQ, while trigonometry, products and inverses go through the expectNear helpers with a
 * tolerance. The transform tests share three constant matrices and check identities between
 * operations, such as a product against applying its factors in turn. stackOf builds the level
 * lists for the accumulation tests.
 */
#include "primitives/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr float pi = std::numbers::pi_v<float>;

// The tolerance is an absolute difference, and the default suits values around one. Callers with
// chained products or sampled points pass a wider one.
void expectNear (Vec2 actual, Vec2 expected, float tolerance = 1.0e-5f)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
}

// The terms are compared in the order a to f, so "term 4" in a failure message means e.
void expectNear (const Affine& actual, const Affine& expected, float tolerance = 1.0e-5f)
{
    const float got[] = { actual.a, actual.b, actual.c, actual.d, actual.e, actual.f };
    const float want[] = { expected.a, expected.b, expected.c, expected.d, expected.e, expected.f };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (got[i], want[i], tolerance) << "term " << i;
}

// The first argument becomes level 0, which the accumulate functions leave out of their products.
prim::List<Affine> stackOf (std::initializer_list<Affine> levels)
{
    prim::List<Affine> stack;
    for (const Affine& level : levels)
        stack.add (level);
    return stack;
}

// The three are invertible, with determinants 3.125, 1 and 1, and no two of them commute, so a
// swapped factor order shows up in the products.
const Affine skewed (1.5f, 0.25f, -0.5f, 2.0f, 3.0f, -1.0f);
const Affine turned = Affine::rotation (0.7f) * Affine::translation (2.0f, 5.0f);
const Affine stretched = Affine::scale (2.0f, 0.5f);
} // namespace

// ---- Vec2 and free functions ------------------------------------------------------------

TEST (Vec2, EmptinessAndExactComparison)
{
    // A default-made vector counts as a real value, unlike a default-made Box2. One missing
    // coordinate is enough to make a vector empty.
    EXPECT_FALSE (Vec2().isEmpty());
    EXPECT_TRUE (Vec2::empty().isEmpty());
    EXPECT_TRUE (Vec2 (emptyFloat, 0.0f).isEmpty());
    EXPECT_TRUE (Vec2 (0.0f, emptyFloat).isEmpty());

    // The comparison has no tolerance: zero equals negative zero, but the next float above 1.5 is
    // different. An empty vector does not even equal itself, so emptiness has to be asked for with
    // isEmpty.
    EXPECT_TRUE (Vec2 (0.0f, 1.5f).equals (-0.0f, 1.5f));
    EXPECT_FALSE (Vec2 (0.0f, 1.5f).equals (0.0f, std::nextafter (1.5f, 2.0f)));
    EXPECT_FALSE (Vec2::empty().equals (emptyFloat, emptyFloat));
}

TEST (Vec2, Arithmetic)
{
    Vec2 v (1.0f, 2.0f);
    // add changes v itself and also returns the result, (1 + 2, 2 - 1) = (3, 1). The operations
    // after it leave v alone, so they all start from (3, 1).
    const Vec2 returned = v.add (2.0f, -1.0f);
    EXPECT_TRUE (v.equals (3.0f, 1.0f));
    EXPECT_TRUE (returned.equals (3.0f, 1.0f));
    EXPECT_TRUE ((v + Vec2 (1.0f, 1.0f)).equals (4.0f, 2.0f));
    EXPECT_TRUE (v.minus (1.0f, 1.0f).equals (2.0f, 0.0f));
    EXPECT_TRUE (v.scaled (-2.0f).equals (-6.0f, -2.0f));
    EXPECT_FLOAT_EQ (Vec2 (3.0f, 4.0f).length(), 5.0f);
    EXPECT_FLOAT_EQ (Vec2 (1.0f, 1.0f).distanceTo (Vec2 (4.0f, 5.0f)), 5.0f);
    // The direction from (1, 1) to (1, 0) is straight down, which is 1.5 pi here and not -pi / 2.
    EXPECT_NEAR (Vec2 (1.0f, 1.0f).angleTo (Vec2 (1.0f, 0.0f)), 1.5f * pi, 1.0e-5f);

    Vec2 polar;
    polar.setPolar (pi / 2, 3.0f);
    expectNear (polar, { 0.0f, 3.0f });
    expectNear (Vec2::fromAngle (pi), { -1.0f, 0.0f });
}

TEST (Geometry, AngleOfCoversAFullTurn)
{
    struct Case
    {
        float x, y, angle;
    };
    // Directions below the x axis must come out above pi and not negative: (1, -1) gives 1.75 pi,
    // where std::atan2 gives -pi / 4.
    const Case cases[] = {
        { 1, 0, 0 },       { 0, 1, pi / 2 },   { -1, 0, pi },       { 0, -1, 4.712389f },
        { 1, -1, 1.75f * pi }, { -1, -1, 1.25f * pi }, { 2, 2, pi / 4 },
    };
    for (const auto& c : cases)
    {
        const float angle = angleOf (c.x, c.y);
        EXPECT_NEAR (angle, c.angle, 1.0e-5f) << c.x << ", " << c.y;
        EXPECT_GE (angle, 0.0f);
        EXPECT_NEAR (Vec2 (c.x, c.y).angle(), c.angle, 1.0e-5f);
    }
}

TEST (Geometry, QuadraticRoots)
{
    struct Case
    {
        float a, b, c;
        int count;
        float r1, r2;
    };
    // In the row with b = 1.0e4 the textbook formula loses the small root, because the square root
    // of b * b - 4 rounds to b in float and the difference becomes 0. The product of the roots is
    // c / a, which gives the expected value: 1 / -1.0e4 = -1.0e-4.
    const Case cases[] = {
        { 1, 0, -4, 2, -2, 2 },     // b = 0: the direct formula
        { 1, -2, 1, 1, 1, 0 },      // double root
        { 0, 2, -4, 1, 2, 99 },     // linear: r2 untouched
        { 1, 0, 4, 0, 0, 0 },       // no real roots
        { 1, -3, 2, 2, 1, 2 },
        { -2, 2, 4, 2, -1, 2 },     // ordered ascending
        { 1, 1.0e4f, 1, 2, -1.0e4f, -1.0e-4f }, // no cancellation in the small root
        { 0, 0, 5, 0, 0, 0 },       // no unknown at all
        { 0, 0, 0, 0, 0, 0 },
        { emptyFloat, 1, 1, 0, 0, 0 }, // NaN discriminant
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.a << " x^2 + " << c.b << " x + " << c.c);
        // The start value 99 shows which outputs are written. Without real roots both become 0,
        // and a double root sets r2 to 0, but the linear case leaves r2 at 99.
        float r1 = 99.0f, r2 = 99.0f;
        ASSERT_EQ (quadraticRoots (c.a, c.b, c.c, r1, r2), c.count);
        // The tolerance is relative: the root -1.0e-4 is held to about 1.0e-9, and an expected 0
        // must be met exactly.
        EXPECT_NEAR (r1, c.r1, std::fabs (c.r1) * 1.0e-5f);
        EXPECT_NEAR (r2, c.r2, std::fabs (c.r2) * 1.0e-5f);
    }
}

TEST (Geometry, EllipseExtremePointIsTheRightmostPoint)
{
    // Without rotation the rightmost point is the end of the x radius, and a circle has it at (1,
    // 0) whatever the angle.
    EXPECT_NEAR (ellipseExtremePoint (2.0f, 1.0f, 0.0f).x, 2.0f, 1.0e-6f);
    expectNear (ellipseExtremePoint (1.0f, 1.0f, 0.9f), { 1.0f, 0.0f });

    for (float angle : { -1.4f, -0.6f, 0.3f, 0.8f, 1.2f })
    {
        const float rx = 0.6f, ry = 0.4f;
        // The rightmost point of the rotated ellipse by sampling.
        Vec2 best (-1.0f, 0.0f);
        // The samples are about 0.0003 radians apart, and x hardly changes near its maximum, so
        // the best sample may lie a little off in y. The comparison below allows 1.0e-3 for that.
        for (int i = 0; i < 20000; ++i)
        {
            const float t = 2.0f * pi * float (i) / 20000.0f;
            const Vec2 p = Affine::rotation (angle).apply ({ rx * std::cos (t), ry * std::sin (t) });
            if (p.x > best.x)
                best = p;
        }
        SCOPED_TRACE (angle);
        expectNear (ellipseExtremePoint (rx, ry, angle), best, 1.0e-3f);
    }
}

// ---- Box2 -------------------------------------------------------------------------------

TEST (Box2, SidesDoNotDependOnCornerOrder)
{
    // One rectangle, given by each of its four ordered pairs of opposite corners.
    const Box2 boxes[] = { Box2 (1, 2, 4, 7), Box2 (4, 7, 1, 2), Box2 (1, 7, 4, 2), Box2 (4, 2, 1, 7) };
    for (const Box2& box : boxes)
    {
        EXPECT_EQ (box.left(), 1.0f);
        EXPECT_EQ (box.right(), 4.0f);
        EXPECT_EQ (box.bottom(), 2.0f);
        EXPECT_EQ (box.top(), 7.0f);
        EXPECT_TRUE (box.bottomLeft().equals (1, 2));
        EXPECT_TRUE (box.bottomRight().equals (4, 2));
        EXPECT_TRUE (box.topLeft().equals (1, 7));
        EXPECT_TRUE (box.topRight().equals (4, 7));
        EXPECT_EQ (box.width(), 3.0f);
        EXPECT_EQ (box.height(), 5.0f);
        EXPECT_EQ (std::fabs (box.deltaX()), 3.0f);

        Box2 ordered = box;
        ordered.order();
        EXPECT_TRUE (ordered.a.equals (1, 2));
        EXPECT_TRUE (ordered.b.equals (4, 7));
    }
    // The deltas are b minus a and keep their sign, unlike width and height: 1 - 4 = -3 and 2 - 7
    // = -5.
    EXPECT_EQ (Box2 (4, 7, 1, 2).deltaX(), -3.0f);
    EXPECT_EQ (Box2 (4, 7, 1, 2).deltaY(), -5.0f);
}

TEST (Box2, InflateGrowsOutwardExceptAlongZeroExtent)
{
    struct Case
    {
        Box2 box, grown;
    };
    // The corner order is kept, so in the second row a moves up and b moves down. The axes are
    // handled separately: a box of zero width at x = 5 grows in y alone, from 0..2 to -1..3.
    const Case cases[] = {
        { Box2 (0, 0, 2, 3), Box2 (-1, -1, 3, 4) },
        { Box2 (2, 3, 0, 0), Box2 (3, 4, -1, -1) },
        { Box2 (5, 0, 5, 2), Box2 (5, -1, 5, 3) }, // zero width stays zero
        { Box2 (0, 1, 0, 1), Box2 (0, 1, 0, 1) },
    };
    for (const auto& c : cases)
    {
        Box2 box = c.box;
        box.inflate (1.0f);
        EXPECT_TRUE (box.a.equals (c.grown.a.x, c.grown.a.y));
        EXPECT_TRUE (box.b.equals (c.grown.b.x, c.grown.b.y));
    }
}

TEST (Box2, UnionsStartFromTheEmptyBox)
{
    Box2 box;
    EXPECT_TRUE (box.isEmpty());
    // The first point replaces the empty value in both corners, so the box does not stretch from
    // the origin.
    box.unionWithPoint ({ 2, 3 });
    EXPECT_TRUE (box.a.equals (2, 3));
    EXPECT_TRUE (box.b.equals (2, 3));
    box.unionWithPoint ({ -1, 5 });
    box.unionWithPoint ({ 0, 0 });
    EXPECT_TRUE (box.a.equals (-1, 0));
    EXPECT_TRUE (box.b.equals (2, 5));
    // A missing coordinate widens nothing; the other one still counts.
    box.unionWithPoint ({ emptyFloat, 7 });
    box.unionWithPoint ({ -4, emptyFloat });
    EXPECT_TRUE (box.a.equals (-4, 0));
    EXPECT_TRUE (box.b.equals (2, 7));

    Box2 empty;
    empty.unionWith (Box2());
    EXPECT_TRUE (empty.isEmpty());

    Box2 fromEmpty;
    fromEmpty.unionWith (Box2 (3, 4, 1, 2));
    EXPECT_TRUE (fromEmpty.a.equals (1, 2)) << "the other box, ordered";
    EXPECT_TRUE (fromEmpty.b.equals (3, 4));

    // An empty box adds no area, but the union still puts the corners in order.
    Box2 unordered (5, 6, 4, 1);
    unordered.unionWith (Box2());
    EXPECT_TRUE (unordered.a.equals (4, 1));
    EXPECT_TRUE (unordered.b.equals (5, 6));

    // The low corner is (min (4, 7), min (1, 0)) = (4, 0) and the high corner is (max (5, 10), max
    // (6, 2)) = (10, 6).
    unordered.unionWith (Box2 (10, 0, 7, 2));
    EXPECT_TRUE (unordered.a.equals (4, 0));
    EXPECT_TRUE (unordered.b.equals (10, 6));
}

// ---- Affine -----------------------------------------------------------------------------

TEST (Affine, ProductAppliesTheRightFactorFirst)
{
    // For the point (1, 0), moving first gives (2, 0) and then (0, 2) after the turn. Turning
    // first gives (0, 1) and then (1, 1) after the move.
    const Affine moveThenTurn = Affine::rotation (pi / 2) * Affine::translation (1, 0);
    const Affine turnThenMove = Affine::translation (1, 0) * Affine::rotation (pi / 2);
    expectNear (turnThenMove.apply ({ 1, 0 }), { 1, 1 });
    expectNear (moveThenTurn.apply ({ 1, 0 }), { 0, 2 });

    for (const Affine& m : { skewed, turned, stretched })
        for (const Affine& n : { skewed, turned, stretched })
            for (Vec2 p : { Vec2 (0, 0), Vec2 (1.5f, -2), Vec2 (-3, 0.25f) })
                expectNear ((m * n).apply (p), m.apply (n.apply (p)), 1.0e-4f);

    // The compound form multiplies on the right, so turned acts on a point before skewed does.
    Affine accumulated = skewed;
    accumulated *= turned;
    expectNear (accumulated, skewed * turned);

    // The placement scales, turns and then moves: (1, 0) becomes (2, 0), (0, 2) and finally (3,
    // 6).
    expectNear (Affine::placement ({ 3, 4 }, 2.0f, pi / 2).apply ({ 1, 0 }), { 3, 6 });
}

TEST (Affine, InverseAndSingularTransforms)
{
    for (const Affine& m : { skewed, turned, stretched })
    {
        expectNear (m * m.inverse(), Affine::identity(), 1.0e-5f);
        expectNear (m.inverse() * m, Affine::identity(), 1.0e-5f);
        Affine undone = m;
        undone.multiplyByInverse (m);
        expectNear (undone, Affine::identity(), 1.0e-5f);
    }
    EXPECT_FLOAT_EQ (skewed.determinant(), 1.5f * 2.0f + 0.25f * 0.5f);

    // Each determinant is zero, for the second 1 * 4 - 2 * 2. The inverse is then the all-zero
    // transform, and the zero tolerance leaves no room for NaN or a small remainder.
    const Affine singulars[] = { Affine (2, 0, 0, 0, 1, 1), Affine (1, 2, 2, 4, 5, 6), Affine::scale (0) };
    for (const Affine& m : singulars)
        expectNear (m.inverse(), Affine (0, 0, 0, 0, 0, 0), 0.0f);
}

TEST (Affine, AccumulateOverAStack)
{
    // A base that is not the identity shows whether level 0 wrongly enters the product.
    const Affine base = Affine::translation (100, 100);

    expectNear (Affine::accumulateStack (stackOf ({ base })), Affine::identity());
    expectNear (Affine::accumulateStack (prim::List<Affine>()), Affine::identity());
    expectNear (Affine::accumulateStack (stackOf ({ base, skewed, turned })), skewed * turned);

    const prim::List<Affine> four = stackOf ({ base, skewed, turned, stretched });
    // Going up multiplies the levels above the first index up to and including the second. Going
    // down from 3 to 1 multiplies the inverses of levels 3 and 2, the higher one first.
    expectNear (Affine::accumulate (four, 0, 3), skewed * turned * stretched, 1.0e-4f);
    expectNear (Affine::accumulate (four, 1, 3), turned * stretched, 1.0e-4f);
    expectNear (Affine::accumulate (four, 3, 1), stretched.inverse() * turned.inverse(), 1.0e-4f);
    expectNear (Affine::accumulate (four, 2, 2), Affine::identity());
    // Levels outside the stack are clamped to its ends, here 0 and 3, in both directions.
    expectNear (Affine::accumulate (four, -7, 40), Affine::accumulate (four, 0, 3));
    expectNear (Affine::accumulate (four, 40, -7), Affine::accumulate (four, 3, 0));

    // Going down a range undoes going up it.
    expectNear (Affine::accumulate (four, 0, 3) * Affine::accumulate (four, 3, 0), Affine::identity(), 1.0e-4f);
}
