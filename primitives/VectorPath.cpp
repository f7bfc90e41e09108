/*
 * Stores an outline as a list of steps and answers geometric questions about it: bounds, contours,
 * convex hulls and how far one outline must move to clear another. Paths share their content until
 * one of them is changed, when ownContent gives that path a copy. Appending keeps the box up to
 * date, along with the framework path and contour list if they have been built; both of those are
 * made on first request under the content's lock. Hulls and clearances work on the contours, in
 * which a curve is represented by its control points.
 */
#include "primitives/VectorPath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
constexpr std::size_t initialSteps = 8;
constexpr std::size_t initialContourPoints = 8;
} // namespace

//------------------------------------------------------------------------------------------
// PathInstruction

PathInstruction::PathInstruction (Vec2 point, bool move) : kind (move ? Move : Line), end (point)
{
}

PathInstruction::PathInstruction (Vec2 c1, Vec2 c2, Vec2 endPoint)
    : kind (Cubic), control1 (c1), control2 (c2), end (endPoint)
{
}

// The curve's start point is dropped: a step begins wherever the previous one ended, so the caller
// must already be there.
PathInstruction::PathInstruction (const CubicBezier& curve) : kind (Cubic)
{
    const auto points = curve.controlPoints();
    control1 = points.p1;
    control2 = points.p2;
    end = points.p3;
}

PathInstruction PathInstruction::transformed (const Affine& transform) const
{
    // The kind is kept and the control points are mapped whatever it is, as a line or move does
    // not use them.
    PathInstruction result (*this);
    result.control1 = transform.apply (control1);
    result.control2 = transform.apply (control2);
    result.end = transform.apply (end);
    return result;
}

//------------------------------------------------------------------------------------------
// CubicBezier

CubicBezier CubicBezier::fromControlPoints (Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3)
{
    CubicBezier c;
    // Expands the Bernstein form into powers of t. Evenly spaced x values 0, 1, 2, 3 give ax = 0,
    // bx = 0, cx = 3 and dx = 0, which is x = 3t.
    c.ax = p3.x - p0.x + 3.0f * (p1.x - p2.x);
    c.bx = 3.0f * (p2.x - 2.0f * p1.x + p0.x);
    c.cx = 3.0f * (p1.x - p0.x);
    c.dx = p0.x;
    c.ay = p3.y - p0.y + 3.0f * (p1.y - p2.y);
    c.by = 3.0f * (p2.y - 2.0f * p1.y + p0.y);
    c.cy = 3.0f * (p1.y - p0.y);
    c.dy = p0.y;
    return c;
}

CubicBezier::ControlPoints CubicBezier::controlPoints() const
{
    // Inverts fromControlPoints: a third of c is p1 - p0, two thirds of c plus a third of b is p2
    // - p0, and the sum of all four coefficients is the end at t = 1.
    return { Vec2 (dx, dy),
             Vec2 (dx + cx / 3.0f, dy + cy / 3.0f),
             Vec2 (dx + 0.6666667f * cx + bx / 3.0f, dy + 0.6666667f * cy + by / 3.0f),
             Vec2 (dx + cx + bx + ax, dy + cy + by + ay) };
}

Vec2 CubicBezier::evaluate (float t) const
{
    return Vec2 (((ax * t + bx) * t + cx) * t + dx, ((ay * t + by) * t + cy) * t + dy);
}

void CubicBezier::subsegment (float t0, float t1)
{
    // Substitutes t = t0 + l * s, so that s from 0 to 1 runs over the old t0 to t1. For x = t * t
    // cut to 0.5 to 1, b becomes 0.25, c 0.5 and d 0.25, which gives 0.25 at s = 0 and 1 at s = 1.
    const float l = t1 - t0;
    const float l2 = l * l;
    const auto cut = [l, l2, t0] (float& a, float& b, float& c, float& d)
    {
        // The new values are held apart because each formula needs the old coefficients.
        const float na = a * l2 * l;
        const float nb = 3.0f * a * l2 * t0 + b * l2;
        const float nc = 3.0f * a * l * t0 * t0 + 2.0f * b * l * t0 + c * l;
        const float nd = ((a * t0 + b) * t0 + c) * t0 + d;
        a = na;
        b = nb;
        c = nc;
        d = nd;
    };
    cut (ax, bx, cx, dx);
    cut (ay, by, cy, dy);
}

int CubicBezier::xExtrema (float& t1, float& t2) const
{
    t1 = t2 = 0.0f;
    // Extrema lie where the derivative 3a t² + 2b t + c is zero. Roots outside 0 to 1 belong to
    // the curve's extension and are discarded; those kept are packed from t1 on, and a discarded
    // one is reset to 0, so the returned count says which are meaningful.
    const int roots = quadraticRoots (3.0f * ax, 2.0f * bx, cx, t1, t2);
    const auto inside = [] (float t) { return t >= 0.0f && t <= 1.0f; };
    if (roots <= 0)
        return 0;
    if (roots == 1)
    {
        if (inside (t1))
            return 1;
        t1 = 0.0f;
        return 0;
    }
    const bool firstInside = inside (t1), secondInside = inside (t2);
    if (firstInside && secondInside)
        return 2;
    if (firstInside)
    {
        t2 = 0.0f;
        return 1;
    }
    if (secondInside)
    {
        // The one remaining root has to be in t1, where a caller looks when the count is 1.
        t1 = t2;
        t2 = 0.0f;
        return 1;
    }
    t1 = t2 = 0.0f;
    return 0;
}

//------------------------------------------------------------------------------------------
// VectorPath

VectorPath::VectorPath (const VectorPath& other, const Affine& transform)
{
    appendPath (other, transform);
}

const VectorPath::Content& VectorPath::emptyContent() noexcept
{
    // Lets reading code treat a path without content like an empty one, with no allocation per
    // path.
    static const Content empty;
    return empty;
}

// Gives this path a content that no other holder sees, which has to happen before any change.
// Content held elsewhere, by another path or by a local pointer, is copied first, so the other
// holder keeps its steps unchanged.
VectorPath::Content& VectorPath::ownContent()
{
    if (shared == nullptr)
    {
        shared = std::make_shared<Content>();
        // Room for a small outline (a rectangle, a notehead) without regrowing.
        shared->steps.reserve (initialSteps);
    }
    else if (shared.use_count() > 1)
        shared = std::make_shared<Content> (*shared);
    return *shared;
}

// The copy leaves out the lock, the framework path and the contour list. It is made in order to be
// changed, and both derived forms are rebuilt from the steps if asked for.
VectorPath::Content::Content (const Content& other)
    : steps (other.steps), box (other.box), subpathStarted (other.subpathStarted)
{
}

void VectorPath::addToFramework (juce::Path& path, const PathInstruction& instruction)
{
    const Vec2& e = instruction.end;
    switch (instruction.kind)
    {
        case PathInstruction::Move:
            path.startNewSubPath (e.x, e.y);
            break;
        case PathInstruction::Line:
            path.lineTo (e.x, e.y);
            break;
        case PathInstruction::Cubic:
            path.cubicTo (instruction.control1.x, instruction.control1.y, instruction.control2.x,
                          instruction.control2.y, e.x, e.y);
            break;
        case PathInstruction::Close:
            path.closeSubPath();
            break;
        default:
            break;
    }
}

const juce::Path& VectorPath::frameworkPath() const
{
    static const juce::Path none;
    if (shared == nullptr)
        return none;
    // Several paths, perhaps on different threads, can share this content, so building it inside a
    // const call needs the lock. Once built it is extended by append and not rebuilt.
    const std::lock_guard<std::mutex> guard (shared->lazyLock);
    if (shared->framework == nullptr)
    {
        auto made = std::make_unique<juce::Path>();
        for (const PathInstruction& instruction : shared->steps)
            addToFramework (*made, instruction);
        shared->framework = std::move (made);
    }
    return *shared->framework;
}

// Records a step and updates what is derived from it, so the box and subpathStarted match the
// steps at all times. The framework path is left to the callers.
void VectorPath::addStep (Content& c, const PathInstruction& instruction)
{
    c.steps.push_back (instruction);
    switch (instruction.kind)
    {
        case PathInstruction::Move:
            c.subpathStarted = true;
            c.box.unionWithPoint (instruction.end);
            break;

        case PathInstruction::Line:
        case PathInstruction::Cubic:
            // Drawing without a preceding Move starts at the origin, as it does in the framework's
            // path, so the origin has to count in the box.
            if (! c.subpathStarted)
            {
                c.subpathStarted = true;
                c.box.unionWithPoint (Vec2 (0.0f, 0.0f));
            }
            if (instruction.kind == PathInstruction::Cubic)
            {
                // A cubic lies within the hull of its control points, so including them is enough
                // to enclose it, though the box may be larger than the curve.
                c.box.unionWithPoint (instruction.control1);
                c.box.unionWithPoint (instruction.control2);
            }
            c.box.unionWithPoint (instruction.end);
            break;

        default:
            break;
    }
    // A list not yet built needs nothing here: contoursOf will make it from all the steps.
    if (c.contourList != nullptr)
        addToContours (*c.contourList, instruction);
}

void VectorPath::addToContours (std::vector<Contour>& contours, const PathInstruction& instruction)
{
    switch (instruction.kind)
    {
        case PathInstruction::Move:
            // Close adds no point, so a contour does not repeat its first point at the end. Code
            // that needs a closed outline joins last to first itself.
            contours.emplace_back().reserve (initialContourPoints);
            contours.back().push_back (instruction.end);
            break;

        case PathInstruction::Line:
        case PathInstruction::Cubic:
            if (contours.empty())
            {
                contours.emplace_back().reserve (initialContourPoints);
                contours.back().push_back (Vec2 (0.0f, 0.0f));
            }
            if (instruction.kind == PathInstruction::Cubic)
            {
                contours.back().push_back (instruction.control1);
                contours.back().push_back (instruction.control2);
            }
            contours.back().push_back (instruction.end);
            break;

        default:
            break;
    }
}

namespace
{
// The points a step adds to its subpath.
std::size_t pointsOf (const PathInstruction& step) noexcept
{
    switch (step.kind)
    {
        case PathInstruction::Move:
        case PathInstruction::Line:
            return 1;
        case PathInstruction::Cubic:
            return 3;
        default:
            return 0;
    }
}
} // namespace

const std::vector<VectorPath::Contour>& VectorPath::contoursOf (const Content& c)
{
    const std::lock_guard<std::mutex> guard (c.lazyLock);
    if (c.contourList == nullptr)
    {
        // Each subpath gets room for exactly its points.
        auto made = std::make_unique<std::vector<Contour>>();
        const std::size_t count = c.steps.size();
        std::size_t subpaths = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (c.steps[i].kind == PathInstruction::Move || (i == 0 && pointsOf (c.steps[i]) > 0))
                ++subpaths;
        made->reserve (subpaths);
        std::size_t i = 0;
        while (i < count)
        {
            // Handles one subpath per pass, from step i up to the next Move. A Move, a Line and a
            // Cubic count 1 + 1 + 3 = 5 points, which is the room reserved.
            std::size_t end = i + 1;
            std::size_t points = pointsOf (c.steps[i]);
            while (end < count && c.steps[end].kind != PathInstruction::Move)
                points += pointsOf (c.steps[end++]);
            if (c.steps[i].kind == PathInstruction::Move)
            {
                made->emplace_back().reserve (points);
                made->back().push_back (c.steps[i++].end);
            }
            else if (made->empty() && points > 0)
            {
                // One more than the steps supply, for the origin at which a path without a first
                // Move begins.
                made->emplace_back().reserve (points + 1);
                made->back().push_back (Vec2 (0.0f, 0.0f));
            }
            for (; i < end; ++i)
                addToContours (*made, c.steps[i]);
        }
        c.contourList = std::move (made);
    }
    return *c.contourList;
}

const std::vector<VectorPath::Contour>& VectorPath::contours() const
{
    static const std::vector<Contour> none;
    // The reference leads into the content, so it should not be kept across an append to this
    // path, which may extend or replace that content.
    return shared != nullptr ? contoursOf (*shared) : none;
}

void VectorPath::append (const PathInstruction& instruction)
{
    // ownContent has to come first. If it makes a copy, the copy has no framework path yet and the
    // update below is skipped.
    Content& c = ownContent();
    addStep (c, instruction);
    if (c.framework != nullptr)
        addToFramework (*c.framework, instruction);
}

void VectorPath::appendAll (const PathInstruction* steps, std::size_t count)
{
    if (count == 0)
        return;
    // A new content gets room for exactly these steps, not the default room first.
    if (shared == nullptr)
        shared = std::make_shared<Content>();
    Content& c = ownContent();
    // steps must not point into this path's own list, since making room can move its elements.
    c.steps.reserve (c.steps.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        addStep (c, steps[i]);
    if (c.framework != nullptr)
        for (std::size_t i = 0; i < count; ++i)
            addToFramework (*c.framework, steps[i]);
}

void VectorPath::appendPath (const VectorPath& other, const Affine& transform)
{
    if (other.shared == nullptr)
        return;
    // Hold the source content: other may be this path, whose content append replaces or grows.
    const std::shared_ptr<const Content> source = other.shared;
    // If other is this path, the pointer held above raises the use count, so ownContent copies and
    // the loop reads from an unchanging source. Appending a two-step path to itself therefore
    // gives four steps and ends.
    const std::size_t count = source->steps.size();
    Content& c = ownContent();
    c.steps.reserve (c.steps.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        append (source->steps[i].transformed (transform));
}

void VectorPath::appendPath (const VectorPath& other)
{
    if (other.shared == nullptr)
        return;
    // An empty path takes on the other's content without copying a step; whichever of the two
    // changes first then gets its own copy.
    if (shared == nullptr)
    {
        shared = other.shared;
        return;
    }
    const std::shared_ptr<const Content> source = other.shared;
    const std::size_t count = source->steps.size();
    ownContent().steps.reserve (content().steps.size() + count);
    for (std::size_t i = 0; i < count; ++i)
        append (source->steps[i]);
}

Box2 VectorPath::boundsUnder (const Affine& transform) const
{
    Box2 result;
    const Box2& box = content().box;
    if (box.isEmpty())
        return result;
    // A rotation can bring any corner to the outside, so all four are mapped and boxed anew. The
    // result encloses the path but may be loose: a box of side 1 turned by 45 degrees gives one
    // about 1.41 wide, whatever the outline inside it.
    for (const Vec2 corner : { box.bottomLeft(), box.topLeft(), box.topRight(), box.bottomRight() })
        result.unionWithPoint (transform.apply (corner));
    return result;
}

void VectorPath::addPolygon (const Contour& points, const Affine& transform)
{
    // Fewer than three points enclose no area, so nothing is appended. This also absorbs the
    // two-point hull that convexHull gives for points on one line.
    if (points.size() < 3)
        return;
    append (PathInstruction (transform.apply (points.front()), true));
    for (std::size_t i = 1; i < points.size(); ++i)
        append (PathInstruction (transform.apply (points[i]), false));
    append (PathInstruction());
}

void VectorPath::addPolygons (const std::vector<Contour>& polygons, const Affine& transform)
{
    for (const auto& polygon : polygons)
        addPolygon (polygon, transform);
}

void VectorPath::addConvexHulls (const VectorPath& source, const Affine& transform)
{
    // Hold the source content: source may be this path.
    const std::shared_ptr<const Content> held = source.shared;
    if (held == nullptr)
        return;
    // When source is this path, the first append copies the content because held still shares it.
    // The contours being looped over therefore stay in place, and the new hulls are not visited.
    for (const auto& contour : contoursOf (*held))
        addPolygon (convexHull (contour), transform);
}

//------------------------------------------------------------------------------------------
// Convex hull

int turnDirection (Vec2 p, Vec2 q, Vec2 r)
{
    // Compares the two halves of a cross product. For (0, 0), (1, 0), (1, 1), a is 1 and b is 0,
    // giving -1: a counterclockwise turn with y upwards. The tolerance is absolute, so very small
    // triangles also count as straight.
    const float a = (r.y - p.y) * (q.x - p.x);
    const float b = (q.y - p.y) * (r.x - p.x);
    if (std::abs (a - b) < 1.0e-6f)
        return 0;
    return a < b ? 1 : -1;
}

std::vector<Vec2> convexHull (const std::vector<Vec2>& points)
{
    const std::size_t n = points.size();
    if (n <= 2)
        return points;

    // The leftmost point is certain to be on the hull, and no other point lies to its left, which
    // keeps the angles seen from it within a quarter turn of the x axis.
    std::size_t pivotIndex = 0;
    for (std::size_t i = 1; i < n; ++i)
        if (points[i].x < points[pivotIndex].x)
            pivotIndex = i;
    const Vec2 pivot = points[pivotIndex];

    // The points from the pivot round to the pivot again: n + 1 entries.
    std::vector<HullVertex> list;
    list.reserve (n + 1);
    // With four points and the pivot at index 2 the order is 2, 3, 0, 1, 2. The second loop
    // includes the pivot again to close the round.
    for (std::size_t i = pivotIndex; i < n; ++i)
        list.push_back ({ points[i], 0.0f });
    for (std::size_t i = 0; i <= pivotIndex; ++i)
        list.push_back ({ points[i], 0.0f });

    const auto distanceFromPivot = [&pivot] (const HullVertex& v) { return distanceBetween (pivot, v.point); };

    // Drop points on one line with the pivot at the start, keeping the farthest of them
    // (the nearer ones cannot be hull corners). The closing pivot is never dropped.
    while (list.size() >= 4 && turnDirection (list[0].point, list[1].point, list[2].point) == 0)
    {
        const std::size_t nearer = distanceFromPivot (list[1]) <= distanceFromPivot (list[2]) ? 1 : 2;
        list.erase (list.begin() + static_cast<std::ptrdiff_t> (nearer));
    }
    if (list.size() == 3 && turnDirection (list[0].point, list[1].point, list[2].point) == 0)
        return { pivot, list[1].point };   // every point lies on one line

    for (std::size_t i = 1; i + 1 < list.size(); ++i)
    {
        float angle = pivot.angleTo (list[i].point);
        // Brings angles to the range that ends at pi, so directions below the x axis sort before
        // those above it: three quarters of a turn becomes minus a quarter.
        if (angle > pi)
            angle -= twoPi;
        list[i].angle = angle;
    }
    // The pivot has no direction from itself. These values lie outside those of the points to its
    // right, so the sort leaves one copy first and the other last.
    list.front().angle = -pi;
    list.back().angle = pi;

    // Points of equal angle go nearest first, so that the scan keeps the farthest.
    std::stable_sort (list.begin(), list.end(),
                      [&] (const HullVertex& p, const HullVertex& q)
                      {
                          if (p.angle != q.angle)
                              return p.angle < q.angle;
                          return distanceFromPivot (p) < distanceFromPivot (q);
                      });

    std::size_t i = 0;
    while (i + 2 < list.size())
    {
        // Keeps a corner only where the outline turns counterclockwise. After a removal the scan
        // steps back, because the corner before it now has a new successor. With a square from (0,
        // 0) to (2, 2) and its centre, the turn at (1, 1) between (2, 0) and (2, 2) is clockwise,
        // so the centre is removed.
        if (turnDirection (list[i].point, list[i + 1].point, list[i + 2].point) != -1)
        {
            list.erase (list.begin() + static_cast<std::ptrdiff_t> (i + 1));
            if (i > 0)
                --i;
        }
        else
        {
            ++i;
        }
    }

    std::vector<Vec2> hull;
    // The closing pivot is left out, so the hull lists its first point once, as contours do.
    hull.reserve (list.size() - 1);
    for (std::size_t k = 0; k + 1 < list.size(); ++k)
        hull.push_back (list[k].point);
    return hull;
}

//------------------------------------------------------------------------------------------
// Clearance

float averageDiagonal (const VectorPath& path1, const VectorPath& path2)
{
    const Box2 b1 = path1.bounds(), b2 = path2.bounds();
    return (Vec2 (b1.width(), b1.height()).length() + Vec2 (b2.width(), b2.height()).length()) / 2.0f;
}

bool LineSegment::xAtHeight (float y, float& x) const
{
    // The ends are tested first, so a horizontal segment at this height gives a.x and the division
    // below has heights that differ. From (0, 0) to (4, 2) at height 1, x is 4 * -1 / -2 = 2. When
    // the height is missed, x is left untouched.
    if (exactlyEqual (a.y, y))
        x = a.x;
    else if (exactlyEqual (b.y, y))
        x = b.x;
    else if ((a.y < y && y < b.y) || (b.y < y && y < a.y))
        x = a.x + (b.x - a.x) * (a.y - y) / (a.y - b.y);
    else
        return false;
    return true;
}

float LineSegment::gapTo (float x, float y) const
{
    float edgeX = 0.0f;
    if (! xAtHeight (y, edgeX))
        return 0.0f;
    // Measured along +x from the segment to the point. A point on the segment or to its left gives
    // 0, the same answer as a height the segment does not reach.
    return std::max (x - edgeX, 0.0f);
}

void LineSegment::clipToBand (float y0, float y1)
{
    if (a.y > b.y)
        std::swap (a, b);
    if (y0 > y1)
        std::swap (y0, y1);
    // Both cuts are computed on the uncut segment before either end is replaced. From (0, 0) to
    // (4, 4), the band 1 to 3 leaves (1, 1) to (3, 3). A segment wholly outside the band is not
    // cut, and its ends then find no gap.
    Vec2 newA = a, newB = b;
    float x = 0.0f;
    if (a.y < y0 && y0 < b.y && xAtHeight (y0, x))
        newA = Vec2 (x, y0);
    if (a.y < y1 && y1 < b.y && xAtHeight (y1, x))
        newB = Vec2 (x, y1);
    a = newA;
    b = newB;
}

namespace
{
std::vector<LineSegment> closedEdges (const VectorPath::Contour& points, const Affine& transform)
{
    std::vector<LineSegment> edges;
    edges.reserve (points.size());
    if (points.empty())
        return edges;
    // Starting from the last point makes the closing edge the first one, so n points give n edges
    // without a special case.
    Vec2 previous = transform.apply (points.back());
    for (const Vec2 p : points)
    {
        const Vec2 mapped = transform.apply (p);
        edges.push_back ({ previous, mapped });
        previous = mapped;
    }
    return edges;
}
} // namespace

float contourClearance (const VectorPath::Contour& fixed, const VectorPath::Contour& moving, float angle,
                        Vec2 offset, float reach, float scale)
{
    const Vec2 u = Vec2::fromAngle (angle);
    // The moving contour is first placed the full reach away from offset, from where the gaps back
    // to the fixed contour are measured.
    const Vec2 placement = offset + u.scaled (reach);
    const float theta = offset.angleTo (placement);

    // In this frame the movement runs along +x.
    const Affine toFrame = Affine::rotation (-theta);
    // Applies the size and placement of the moving contour together with the same rotation as for
    // the fixed one, so that heights and x values of the two can be compared directly.
    const Affine movingToFrame = toFrame * Affine::translation (placement) * Affine::scale (scale);

    const auto fixedEdges = closedEdges (fixed, toFrame);
    const auto movingEdges = closedEdges (moving, movingToFrame);

    // Starts at reach, so contours that share no height, or have no gap in this direction, end
    // with a clearance of 0.
    float m = reach;
    for (const auto& p : fixedEdges)
    {
        // Taken by value, because clipping alters the edge and the next fixed edge needs it whole.
        for (auto q : movingEdges)
        {
            // Over the heights two straight edges share, the gap between them changes linearly, so
            // its smallest value is at an end of that band and testing the two clipped ends is
            // enough.
            q.clipToBand (p.a.y, p.b.y);
            for (const Vec2 e : { q.a, q.b })
            {
                const float g = p.gapTo (e.x, e.y);
                // A zero gap says that this point is not ahead of the edge, or misses its height;
                // taking it as a minimum would force the result to the full reach.
                if (isNonZero (g))
                    m = std::min (m, g);
            }
        }
    }
    // The contour can slide back by the smallest gap before touching: with a reach of 10 and a gap
    // of 4, it touches at 6 from offset.
    return reach - m;
}

float pathClearance (const ClearanceRequest& request)
{
    float reach = request.reach;
    // Zero asks for a distance suited to the shapes, the mean of their box diagonals. The boxes
    // are taken before request.scale is applied.
    if (isZero (reach))
        reach = averageDiagonal (request.fixed, request.moving);
    float result = 0.0f;
    // The same reach is used for all pairs, so their results are distances from one starting point
    // and the largest satisfies each pair. Pairs needing 6 and 3 give 6, and a path without
    // contours gives 0.
    for (const auto& fixedContour : request.fixed.contours())
        for (const auto& movingContour : request.moving.contours())
            result = std::max (result, contourClearance (fixedContour, movingContour, request.angle,
                                                         request.offset, reach, request.scale));
    return result;
}
