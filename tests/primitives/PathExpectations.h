/*
 * Compares a VectorPath with a list of expected steps, and its instruction list with the
 * juce::Path it keeps alongside. Tests write the expected outline with the small step builders and
 * pass it to expectSteps, while expectFrameworkInStep needs no expected data because it walks both
 * forms together. Point comparisons go through near, so they share one default tolerance and one
 * failure text.
 */
#pragma once

// Expectations shared by the path, path-data and shape tests. Geometry is float32, so points
// are compared with a tolerance.

#include "primitives/VectorPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pathtest
{
constexpr float tolerance = 1.0e-4f;

inline std::string describe (Vec2 v)
{
    return "(" + std::to_string (v.x) + ", " + std::to_string (v.y) + ")";
}

// The tolerance applies to each axis separately and includes its limit. A NaN coordinate fails,
// since its comparison is false.
inline ::testing::AssertionResult near (Vec2 actual, Vec2 expected, float tol = tolerance)
{
    if (std::abs (actual.x - expected.x) <= tol && std::abs (actual.y - expected.y) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe (actual) << " is not near " << describe (expected);
}

inline void expectBoxNear (const Box2& box, Vec2 lowerLeft, Vec2 upperRight, float tol = tolerance)
{
    // A failed ASSERT leaves only this helper, so the corners of an empty box are not compared but
    // the calling test goes on.
    ASSERT_FALSE (box.isEmpty());
    EXPECT_TRUE (near (box.bottomLeft(), lowerLeft, tol));
    EXPECT_TRUE (near (box.topRight(), upperRight, tol));
}

// One expected step: the kind and the points it uses (controls only for a Cubic).
struct Step
{
    int kind;
    Vec2 end {};
    Vec2 control1 {};
    Vec2 control2 {};
};

inline Step move (float x, float y) { return { PathInstruction::Move, Vec2 (x, y) }; }
inline Step line (float x, float y) { return { PathInstruction::Line, Vec2 (x, y) }; }
inline Step closeStep() { return { PathInstruction::Close }; }
// The arguments follow drawing order, with the end point last, whereas Step stores the end first.
inline Step cubic (Vec2 c1, Vec2 c2, Vec2 end) { return { PathInstruction::Cubic, end, c1, c2 }; }

inline void expectSteps (const VectorPath& path, const std::vector<Step>& expected, float tol = tolerance)
{
    // The counts must match before the loop, because expected is indexed by the path's own
    // instruction number.
    ASSERT_EQ (path.instructionCount(), static_cast<int> (expected.size()));
    for (int i = 0; i < path.instructionCount(); ++i)
    {
        SCOPED_TRACE ("instruction " + std::to_string (i));
        const auto& actual = path.instructionAt (i);
        const auto& step = expected[static_cast<std::size_t> (i)];
        // With different kinds the points would have no common meaning, so the comparison stops
        // here.
        ASSERT_EQ (actual.kind, step.kind);
        if (step.kind == PathInstruction::Close)
            continue;
        EXPECT_TRUE (near (actual.end, step.end, tol));
        if (step.kind == PathInstruction::Cubic)
        {
            EXPECT_TRUE (near (actual.control1, step.control1, tol));
            EXPECT_TRUE (near (actual.control2, step.control2, tol));
        }
    }
}

inline int countKind (const VectorPath& path, int kind)
{
    int n = 0;
    for (int i = 0; i < path.instructionCount(); ++i)
        n += path.instructionAt (i).kind == kind ? 1 : 0;
    return n;
}

// The framework path holds the same outline as the instruction list.
inline void expectFrameworkInStep (const VectorPath& path)
{
    using It = juce::Path::Iterator;
    juce::Path::Iterator it (path.frameworkPath());
    bool open = false;   // whether the framework path has an unclosed subpath
    // Becomes true at the first drawn step and stays true, even after a close.
    bool any = false;
    for (int i = 0; i < path.instructionCount(); ++i)
    {
        SCOPED_TRACE ("instruction " + std::to_string (i));
        const auto& step = path.instructionAt (i);
        // For Move, Line, Close, Close the framework path holds three elements, so the second
        // Close is skipped without advancing the iterator.
        if (step.kind == PathInstruction::Close)
        {
            // The framework drops a close that closes nothing.
            if (! any || ! open)
                continue;
            ASSERT_TRUE (it.next());
            EXPECT_EQ (it.elementType, It::closePath);
            open = false;
            continue;
        }
        ASSERT_TRUE (it.next());
        // A list that begins with a line to (1, 0) gives two framework elements, a start at (0, 0)
        // and then the line, so the iterator advances twice for one instruction.
        if (! any && step.kind != PathInstruction::Move)
        {
            // A leading line or curve starts the framework path at the origin.
            EXPECT_EQ (it.elementType, It::startNewSubPath);
            EXPECT_TRUE (near (Vec2 (it.x1, it.y1), Vec2 (0.0f, 0.0f)));
            ASSERT_TRUE (it.next());
        }
        any = true;
        // A line straight after a close is expected as a plain lineTo with no new start, and it
        // opens the subpath again.
        open = true;
        switch (step.kind)
        {
            case PathInstruction::Move:
                EXPECT_EQ (it.elementType, It::startNewSubPath);
                EXPECT_TRUE (near (Vec2 (it.x1, it.y1), step.end));
                break;
            case PathInstruction::Line:
                EXPECT_EQ (it.elementType, It::lineTo);
                EXPECT_TRUE (near (Vec2 (it.x1, it.y1), step.end));
                break;
            case PathInstruction::Cubic:
                EXPECT_EQ (it.elementType, It::cubicTo);
                EXPECT_TRUE (near (Vec2 (it.x1, it.y1), step.control1));
                EXPECT_TRUE (near (Vec2 (it.x2, it.y2), step.control2));
                EXPECT_TRUE (near (Vec2 (it.x3, it.y3), step.end));
                break;
            default:
                ADD_FAILURE() << "unknown kind " << step.kind;
        }
    }
    // The loop has used up one element for each expected step, so anything left over is an extra.
    EXPECT_FALSE (it.next()) << "the framework path has more elements";
}

// Twice the signed area of the polygon through the points: positive counter-clockwise (y up).
inline float signedArea2 (const std::vector<Vec2>& points)
{
    float sum = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // The modulo joins the last point to the first. The unit square taken counter-clockwise
        // gives 0 + 1 + 1 + 0 = 2, twice its area. With no points the loop doesn't run and the sum
        // is 0.
        const Vec2 p = points[i], q = points[(i + 1) % points.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}
} // namespace pathtest
