#pragma once

#include "primitives/Geometry.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct CubicBezier;
struct EllipseQuadrantSpec;

// One step of an outline. Points a kind does not use stay at (0, 0); a Cubic starts at the
// end point of the step before it.
struct PathInstruction
{
    enum Kind : std::int32_t
    {
        Move = 1,
        Line = 2,
        Cubic = 3,
        Close = 4
    };

    std::int32_t kind = Close;
    Vec2 control1;
    Vec2 control2;
    Vec2 end;

    // A Close.
    PathInstruction() = default;

    // A Move (move set) or a Line (move clear) to point.
    PathInstruction (Vec2 point, bool move);

    // A Cubic through two control points to end.
    PathInstruction (Vec2 c1, Vec2 c2, Vec2 endPoint);

    // A Cubic through the last three control points of curve.
    explicit PathInstruction (const CubicBezier& curve);

    // The same kind with all three points mapped by transform.
    PathInstruction transformed (const Affine& transform) const;
};

// A cubic curve in power form: x(t) = ax t^3 + bx t^2 + cx t + dx, y(t) likewise.
struct CubicBezier
{
    float ax = 0.0f, bx = 0.0f, cx = 0.0f, dx = 0.0f;
    float ay = 0.0f, by = 0.0f, cy = 0.0f, dy = 0.0f;

    struct ControlPoints
    {
        Vec2 p0, p1, p2, p3;
    };

    static CubicBezier fromControlPoints (Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3);

    ControlPoints controlPoints() const;

    Vec2 evaluate (float t) const;

    // Replaces the curve by its part between t0 and t1, reparameterised over [0, 1].
    void subsegment (float t0, float t1);

    // Parameters in [0, 1] where dx/dt = 0, ascending, in t1 and t2; returns how many are
    // valid. Unused slots are set to 0.
    int xExtrema (float& t1, float& t2) const;

    // One quadrant of a rotated ellipse (defined with the shape builders).
    static CubicBezier ellipseQuadrant (const EllipseQuadrantSpec& shape);
};

// A filled outline: the instruction list, kept in step with the framework path used for
// filling and stroking (non-zero winding), with the points of every subpath and the bounds
// of all of them. The bounds are those of the control polygon, so they enclose curves but
// may be larger than them. Paths only grow. Copies share their content until one of them
// grows, so that an outline placed many times (a glyph, a laid-out text) is stored once.
class VectorPath
{
public:
    using Contour = std::vector<Vec2>;

    VectorPath() = default;

    // An empty path with every instruction of other appended under transform.
    VectorPath (const VectorPath& other, const Affine& transform);

    VectorPath (const VectorPath&) = default;
    VectorPath& operator= (const VectorPath&) = default;

    // Appends a step, updating contours, bounds and the framework path. A Line or Cubic
    // before any Move starts a contour at the origin, where the framework path starts too.
    void append (const PathInstruction& instruction);

    // Appends count steps in order, with the same result as appending them one by one, but
    // with room for all the steps made once (an outline read from a file is built in one go
    // rather than grown step by step); point lists already made are kept in step.
    void appendAll (const PathInstruction* steps, std::size_t count);
    void appendAll (const std::vector<PathInstruction>& steps) { appendAll (steps.data(), steps.size()); }

    // Appends every instruction of other, mapped by transform, in order.
    void appendPath (const VectorPath& other, const Affine& transform);
    // Appends every instruction of other unchanged, in order; an empty path takes a shared
    // copy of other.
    void appendPath (const VectorPath& other);

    int instructionCount() const noexcept { return static_cast<int> (content().steps.size()); }
    const PathInstruction& instructionAt (int i) const { return content().steps[static_cast<std::size_t> (i)]; }
    const PathInstruction& instructionFromEnd (int i) const { return instructionAt (instructionCount() - i - 1); }

    // The point lists, made from the steps when first asked for (most glyph outlines are
    // never measured against another), then kept in step by append.
    const std::vector<Contour>& contours() const;
    Box2 bounds() const noexcept { return content().box; }

    // The box around the four corners of the bounds mapped by transform.
    Box2 boundsUnder (const Affine& transform) const;

    const juce::Path& frameworkPath() const;

    // A closed polygon through the mapped points; nothing for fewer than three points.
    void addPolygon (const Contour& points, const Affine& transform);
    void addPolygons (const std::vector<Contour>& polygons, const Affine& transform);

    // The convex hull of each contour of source as a polygon.
    void addConvexHulls (const VectorPath& source, const Affine& transform);

private:
    struct Content
    {
        Content() = default;
        // Copies the outline; the contours and the framework path are made again when first
        // asked for.
        Content (const Content& other);
        Content& operator= (const Content&) = delete;

        std::vector<PathInstruction> steps;
        Box2 box;
        // Whether a step has started a subpath (a Line or Cubic before any Move starts one at
        // the origin, which the bounds then take in).
        bool subpathStarted = false;
        // Made from the steps when first asked for, then kept in step by append.
        mutable std::mutex lazyLock;
        mutable std::unique_ptr<std::vector<Contour>> contourList;
        mutable std::unique_ptr<juce::Path> framework;
    };

    static void addToFramework (juce::Path& path, const PathInstruction& instruction);

    static const Content& emptyContent() noexcept;
    const Content& content() const noexcept { return shared != nullptr ? *shared : emptyContent(); }
    // The content, made this path's own first when it is shared or missing.
    Content& ownContent();
    // The step, its points in the bounds and, when they have been made, in the contours.
    static void addStep (Content& c, const PathInstruction& instruction);
    static void addToContours (std::vector<Contour>& contours, const PathInstruction& instruction);
    static const std::vector<Contour>& contoursOf (const Content& c);

    std::shared_ptr<Content> shared;
};

// Work item of the convex hull.
struct HullVertex
{
    Vec2 point;
    float angle = 0.0f;
};

// 0 when p, q, r are collinear (within 1e-6), 1 for a clockwise turn with y up, -1 for a
// counter-clockwise one.
int turnDirection (Vec2 p, Vec2 q, Vec2 r);

// The convex hull, counter-clockwise with y up, starting at the leftmost point (the earliest
// of equal x). Two or fewer points come back unchanged; points on one line give the two
// extreme points.
std::vector<Vec2> convexHull (const std::vector<Vec2>& points);

// Mean of the bounds diagonals of the two paths.
float averageDiagonal (const VectorPath& path1, const VectorPath& path2);

struct LineSegment
{
    Vec2 a;
    Vec2 b;

    // The x at which the segment crosses height y; false when it does not reach it.
    bool xAtHeight (float y, float& x) const;

    // How far the point (x, y) lies to the right of the segment at its height, never
    // negative; 0 when the segment does not reach that height.
    float gapTo (float x, float y) const;

    // Orders the segment upwards and cuts it to the band between y0 and y1.
    void clipToBand (float y0, float y1);
};

struct ClearanceRequest
{
    const VectorPath& fixed;
    const VectorPath& moving;
    float angle = 0.0f;   // direction of movement, radians
    Vec2 offset;          // where the moving path is placed
    float reach = 0.0f;   // the longest distance considered; 0 for averageDiagonal
    float scale = 1.0f;   // applied to the moving path
};

// How far from offset along the direction the moving path can come back from its farthest
// placement (offset + reach along the direction) before it touches the fixed path; that is,
// the distance it must be moved from offset to clear it. Never negative.
float pathClearance (const ClearanceRequest& request);

// The same for one closed polygon of each path.
float contourClearance (const VectorPath::Contour& fixed, const VectorPath::Contour& moving, float angle,
                        Vec2 offset, float reach, float scale);
