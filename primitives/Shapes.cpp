/*
 * Turns shape descriptions into outlines by appending move, line, curve and close instructions to
 * a caller's VectorPath. Round parts come from quarter-ellipse cubics, whose ends meet so that
 * consecutive quadrants form ellipses, corners and caps. Thick lines build on those, and dashes
 * and frames build on thick lines. Where a function takes a direction flag, true runs
 * counter-clockwise with y up and false the other way, which lets one outline cut a hole in
 * another under a non-zero winding fill.
 */
#include "primitives/Shapes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float halfPi = 1.5707964f;

Vec2 polar (float angle, float radius)
{
    Vec2 v;
    v.setPolar (angle, radius);
    return v;
}

Vec2 midpoint (Vec2 p, Vec2 q) { return Vec2 ((p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f); }

CubicBezier quadrantOf (Vec2 centre, Vec2 size, float angle, int quadrant, bool forward)
{
    return CubicBezier::ellipseQuadrant ({ centre, size, angle, quadrant, forward });
}

Vec2 startOf (const CubicBezier& curve) { return curve.controlPoints().p0; }
Vec2 endOf (const CubicBezier& curve)   { return curve.controlPoints().p3; }

void moveTo (VectorPath& path, Vec2 p)  { path.append (PathInstruction (p, true)); }
void lineTo (VectorPath& path, Vec2 p)  { path.append (PathInstruction (p, false)); }
void curve (VectorPath& path, const CubicBezier& c) { path.append (PathInstruction (c)); }
void close (VectorPath& path)           { path.append (PathInstruction()); }

void addThickLine (VectorPath& path, Vec2 start, Vec2 end, float thickness, bool forward, bool roundStart,
                   bool roundEnd, float capRatio)
{
    // The braces fill ThickLineSpec by position, so this argument order has to follow the order of
    // its fields.
    addThickLine (path, ThickLineSpec { start, end, thickness, forward, roundStart, roundEnd, capRatio });
}
} // namespace

// Quadrant n runs from angle + (n - 1) * 90 to angle + n * 90 degrees. Its end points sit on the
// ellipse's axes, and each control point lies on the tangent there, k half-axes away.
CubicBezier CubicBezier::ellipseQuadrant (const EllipseQuadrantSpec& shape)
{
    const float k = ellipseKappa;
    const float rx = shape.size.x * 0.5f;
    const float ry = shape.size.y * 0.5f;
    float theta = shape.angle;

    // Wraps the quadrant into 1 to 4: 5 becomes 1, -1 becomes 3 and 0 becomes 4.
    int q = positiveModulo (shape.quadrant, 4);
    if (q == 0)
        q = 4;
    // Quadrants 3 and 4 are 1 and 2 after half a turn, so only two cases are worked out below.
    if (q == 3 || q == 4)
    {
        theta += pi;
        q -= 2;
    }

    Vec2 p0, c1, c2, p3;
    if (q == 1)
    {
        p0 = polar (theta, rx);
        p3 = polar (theta + halfPi, ry);
        c1 = p0 + polar (theta + halfPi, k * ry);
        c2 = p3 + polar (theta, k * rx);
    }
    else
    {
        p0 = polar (theta + halfPi, ry);
        p3 = polar (theta + pi, rx);
        c1 = p0 + polar (theta + pi, k * rx);
        c2 = p3 + polar (theta + halfPi, k * ry);
    }
    p0 = p0 + shape.centre;
    c1 = c1 + shape.centre;
    c2 = c2 + shape.centre;
    p3 = p3 + shape.centre;

    return shape.forward ? fromControlPoints (p0, c1, c2, p3) : fromControlPoints (p3, c2, c1, p0);
}

// Bisects quadrant 1 for the parameter whose x lies inset short of the ellipse's extreme x. The
// search relies on x falling as the parameter grows: for rx = 1, angle 0 and inset 0.5 the target
// is 0.5, the first midpoint gives x of about 0.71, and the search moves on to 0.75.
float quadrantParameterForInset (float rx, float ry, float angle, float inset)
{
    const CubicBezier quadrant = quadrantOf (Vec2 (0.0f, 0.0f), Vec2 (2.0f * rx, 2.0f * ry), angle, 1, true);
    const float extremeX = ellipseExtremePoint (rx, ry, angle).x;

    // When the rotation turns the ellipse round, its extreme x is the leftmost point and the
    // inset runs to the right: mirror x so that the search is the same in both cases.
    const float mirror = extremeX < 0.0f ? -1.0f : 1.0f;
    const float target = mirror * extremeX - inset;

    float lo = 0.0f, hi = 1.0f, mid = 0.5f;
    for (int i = 0; i < 30; ++i)
    {
        mid = (lo + hi) / 2.0f;
        const float x = mirror * quadrant.evaluate (mid).x;
        if (std::abs (std::abs (x) - target) < 0.001f)
            break;
        // An x below the target means the midpoint is too far along the quadrant, so the upper
        // bound comes down.
        if (target > x)
            hi = mid;
        else
            lo = mid;
    }
    return mid;
}

void addEllipse (VectorPath& path, Vec2 centre, Vec2 size, float angle, bool forward)
{
    const auto quadrant = [&] (int q) { return quadrantOf (centre, size, angle, q, forward); };
    // Both orders start and finish at angle + 90 degrees: quadrant 2 begins there when drawn
    // forward, quadrant 1 when drawn backward. Each curve then begins where the last one ended.
    const int order[4] = { 2, 3, 4, 1 };
    const int reversedOrder[4] = { 1, 4, 3, 2 };
    const int* quadrants = forward ? order : reversedOrder;

    moveTo (path, startOf (quadrant (quadrants[0])));
    for (int i = 0; i < 4; ++i)
        curve (path, quadrant (quadrants[i]));
    close (path);
}

void addCircle (VectorPath& path, Vec2 centre, float diameter, bool forward)
{
    addEllipse (path, centre, Vec2 (diameter, diameter), 0.0f, forward);
}

void addRectangle (VectorPath& path, const Box2& box, bool forward)
{
    moveTo (path, box.bottomLeft());
    if (forward)
    {
        lineTo (path, box.bottomRight());
        lineTo (path, box.topRight());
        lineTo (path, box.topLeft());
    }
    else
    {
        lineTo (path, box.topLeft());
        lineTo (path, box.topRight());
        lineTo (path, box.bottomRight());
    }
    close (path);
}

// Traces the outer box counter-clockwise with a notch at its lower right, whose inner corner is
// inner.a, and one at its upper left, whose inner corner is inner.b. Passing the same box twice
// gives a plain rounded box, as both notches are then skipped.
void addRoundedOutline (VectorPath& path, const Box2& outer, const Box2& inner, float radius)
{
    const float r = radius;
    const Vec2 ia = inner.a, ib = inner.b;

    const Vec2 p1 (outer.left(), ib.y);
    const Vec2 p2 = outer.bottomLeft();
    Vec2 p3 (ia.x, outer.bottom());
    const Vec2 p4 (outer.right(), ia.y);
    const Vec2 p5 = outer.topRight();
    Vec2 p6 (ib.x, outer.top());

    // A notch needs room for two arcs side by side. With r = 2 and the left edge at 0, ib.x = 3
    // drops the top notch and ib.x = 5 keeps it.
    bool skipTop = outer.left() >= ib.x - 2.0f * r;
    bool skipBottom = ia.x + 2.0f * r >= outer.right();

    if (ia.y >= ib.y && ib.x >= ia.x)
    {
        // Plain equality: equal infinite sides touch too (their difference is no number), so
        // the split, whose parts always touch, never repeats.
        const bool touching = p2.x == ia.x || p5.x == ib.x || p2.y == ia.y || p5.y == ib.y;
        if (! touching)
        {
            // The two parts do not meet: two separate rounded boxes.
            const Box2 lower (p2, ia), upper (p5, ib);
            addRoundedOutline (path, lower, lower, r);
            addRoundedOutline (path, upper, upper, r);
            return;
        }
        // Touching parts become one: with both notches dropped, the outline is the full outer box.
        skipTop = true;
        skipBottom = true;
    }
    if (outer.a.equals (ia.x, ia.y))
        skipBottom = true;
    if (outer.b.equals (ib.x, ib.y))
        skipTop = true;

    // At the left edge, p6's arc rounds the box's own top-left corner in place of the two skipped
    // arcs; p3 does the same at the bottom right.
    if (skipTop)
        p6.x = outer.left();
    if (skipBottom)
        p3.x = outer.right();

    const Vec2 arcSize (2.0f * r, 2.0f * r);
    struct Arc
    {
        Vec2 centre;
        int quadrant;
        bool forward;
    };
    // The skip tests below go by these indices: 0 and 7 belong to the top notch, 3 and 4 to the
    // bottom one. The corners at ia and ib turn the other way, so their arcs run backward.
    const Arc arcs[8] = {
        { p1 + Vec2 (r, -r), 2, true },  { p2 + Vec2 (r, r), 3, true },
        { p3 + Vec2 (-r, r), 4, true },  { ia + Vec2 (r, -r), 2, false },
        { p4 + Vec2 (-r, r), 4, true },  { p5 + Vec2 (-r, -r), 1, true },
        { p6 + Vec2 (r, -r), 2, true },  { ib + Vec2 (-r, r), 4, false },
    };

    // Arc 0 may be skipped, so the move belongs to whichever arc is drawn first.
    bool first = true;
    for (int i = 0; i < 8; ++i)
    {
        if (skipTop && (i == 0 || i == 7))
            continue;
        if (skipBottom && (i == 3 || i == 4))
            continue;
        const CubicBezier arc = quadrantOf (arcs[i].centre, arcSize, 0.0f, arcs[i].quadrant, arcs[i].forward);
        if (first)
            moveTo (path, startOf (arc));
        else
            lineTo (path, startOf (arc));
        first = false;
        curve (path, arc);
    }
    close (path);
}

// Thickness is measured vertically, so a slanted bar is thinner across its direction: at 45
// degrees a thickness of 1 leaves about 0.71.
void addSlantedBar (VectorPath& path, float x1, float y1, float x2, float y2, float thickness)
{
    const float half = thickness / 2.0f;
    moveTo (path, Vec2 (x1, y1 + half));
    lineTo (path, Vec2 (x2, y2 + half));
    lineTo (path, Vec2 (x2, y2 - half));
    lineTo (path, Vec2 (x1, y1 - half));
    close (path);
}

void addThickLine (VectorPath& path, const ThickLineSpec& shape)
{
    // The negated test rejects a NaN thickness too.
    if (! (shape.thickness > 0.0f))
        return;

    const float alpha = shape.start.angleTo (shape.end);
    const Vec2 m = polar (alpha - halfPi, shape.thickness / 2.0f);   // to the right of the direction
    const Vec2 u = shape.start + m;
    const Vec2 v = shape.end + m;
    const Vec2 w = shape.end - m;
    const Vec2 s = shape.start - m;

    // The cap's x axis lies across the line. The cap reaches thickness * capRatio / 2 beyond the
    // end point: 0.05 for thickness 0.2 and ratio 0.5.
    const Vec2 capSize (shape.thickness, shape.thickness * shape.capRatio);
    const float capAngle = alpha - halfPi;
    // A round cap as two quadrant cubics, or else the straight way to the corner.
    const auto capOrCorner = [&] (bool round, Vec2 centre, int firstQuadrant, int secondQuadrant, Vec2 corner)
    {
        if (round)
        {
            curve (path, quadrantOf (centre, capSize, capAngle, firstQuadrant, shape.forward));
            curve (path, quadrantOf (centre, capSize, capAngle, secondQuadrant, shape.forward));
        }
        else
        {
            lineTo (path, corner);
        }
    };

    moveTo (path, u);
    if (shape.forward)
    {
        lineTo (path, v);
        capOrCorner (shape.roundEnd, shape.end, 1, 2, w);
        lineTo (path, s);
        // A flat start needs no line here, since closing the path draws the edge from s back to u.
        if (shape.roundStart)
            capOrCorner (true, shape.start, 3, 4, u);
    }
    else
    {
        capOrCorner (shape.roundStart, shape.start, 4, 3, s);
        lineTo (path, w);
        capOrCorner (shape.roundEnd, shape.end, 2, 1, v);
    }
    close (path);
}

// Steps by dash plus gap and appends a closed outline for each dash. With dash 3 and gap 2, a
// length of 7 gives 0 to 3 and a shortened 5 to 7; a length of 10 gives 0 to 3 and 5 to 8, then
// ends in a gap, so roundLastEnd has no effect.
void addDashedLine (VectorPath& path, Vec2 start, Vec2 end, float thickness, float dash, float gap, bool forward,
                    bool roundFirstStart, bool roundLastEnd, float capRatio)
{
    if (! (thickness > 0.0f) || ! (dash > 0.0f))
        return;
    if (! (gap > 0.0f))
    {
        addThickLine (path, start, end, thickness, forward, roundFirstStart, roundLastEnd, capRatio);
        return;
    }

    const float alpha = start.angleTo (end);
    float remaining = start.distanceTo (end);
    const Vec2 d = polar (alpha, dash);
    const Vec2 g = polar (alpha, gap);
    Vec2 p = start;
    bool roundStart = roundFirstStart;

    while (remaining > 0.0f)
    {
        const float before = remaining;
        Vec2 dashEnd;
        if (remaining <= dash)
        {
            // Taking the given end keeps rounding built up over the steps from moving it.
            dashEnd = end;
            addThickLine (path, p, dashEnd, thickness, forward, roundStart, roundLastEnd, capRatio);
            remaining = 0.0f;
        }
        else
        {
            remaining -= dash;
            dashEnd = p + d;
            addThickLine (path, p, dashEnd, thickness, forward, roundStart, false, capRatio);
        }
        roundStart = false;
        p = dashEnd + g;
        remaining -= gap;

        // Dashes too short to shorten the remaining length in float arithmetic would never end.
        if (! (remaining < before))
            break;
    }
}

// Each line is centred on a box side, so the frame reaches half a thickness outside the box. The
// round caps share their centre at a corner and fill it.
void addBoxFrame (VectorPath& path, const Box2& box, float thickness)
{
    const Vec2 corners[5] = { box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft(), box.topRight() };
    for (int i = 0; i < 4; ++i)
        addThickLine (path, corners[i], corners[i + 1], thickness, true, true, true, 1.0f);
}

// The dash pattern starts afresh at each corner, whatever the side before ended with.
void addDashedBoxFrame (VectorPath& path, const Box2& box, float thickness, float dash, float gap)
{
    const Vec2 corners[5] = { box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft(), box.topRight() };
    for (int i = 0; i < 4; ++i)
        addDashedLine (path, corners[i], corners[i + 1], thickness, dash, gap, true, true, true, 1.0f);
}

// Lengths are fractions of shape.size, the head's height. stemLength is positive for a stem up and
// counts from the head's centre, not its edge. A stem shorter than half the head's height is not
// drawn, and stemPoint is then left unwritten.
void addNoteShape (VectorPath& path, const NoteShapeSpec& shape)
{
    const Vec2 centre = shape.centre;
    const float w = shape.size * shape.widthFactor;
    const float h = shape.size;
    const float s = shape.stemThickness * shape.size;
    const float length = shape.stemLength * shape.size;

    if (shape.hollow)
    {
        // The caps lengthen the hole: with w = 1.2, h = 1 and holeSize = 0.5 the line is 0.6 long
        // and the hole 1.1. It runs backward, against the head's outline.
        const float reach = shape.holeSize * w / 2.0f;
        addThickLine (path, centre + polar (shape.holeAngle + pi, reach), centre + polar (shape.holeAngle, reach),
                      shape.holeSize * h, false, true, true, 1.0f);
    }

    if (shape.slash)
    {
        const float reach = w * shape.slashScale / 2.0f;
        addThickLine (path, centre + polar (shape.slashAngle + pi, reach), centre + polar (shape.slashAngle, reach),
                      h * shape.slashScale, false, true, true, 1.0f);
    }

    const Vec2 headSize (w, h);
    if (shape.joinStem && std::abs (length) >= h / 2.0f)
    {
        // The head's outline runs into the stem at its extreme point: on the right for a stem
        // up; for a stem down the whole outline is turned round the centre.
        const bool up = length > 0.0f;
        // Half a turn brings quadrant 4 and its extreme point to the left, so the steps below
        // serve both stem directions.
        const float angle = up ? shape.angle : shape.angle + pi;
        CubicBezier q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = quadrantOf (centre, headSize, angle, i + 1, true);

        float tx = 0.0f, unused = 0.0f;
        if (q[3].xExtrema (tx, unused) == 0)
            return;
        // Quadrant 1 loses its beginning and quadrant 4 its end, which opens the head by one stem
        // thickness in x, between the extreme point e and g.
        q[0].subsegment (quadrantParameterForInset (w / 2.0f, h / 2.0f, angle, s), 1.0f);
        q[3].subsegment (0.0f, tx);

        const Vec2 e = endOf (q[3]);
        const Vec2 g = startOf (q[0]);
        const float tipY = centre.y + length;
        // Half a thickness in from e lines the cap's outer side up with the extreme point and its
        // inner side with g.
        const Vec2 capCentre (up ? e.x - s / 2.0f : e.x + s / 2.0f, tipY);
        const Vec2 capSize (s, s * shape.stemCapRatio);
        const int firstCap = up ? 1 : 3;

        moveTo (path, g);
        for (const auto& quadrant : q)
            curve (path, quadrant);
        curve (path, quadrantOf (capCentre, capSize, 0.0f, firstCap, true));
        curve (path, quadrantOf (capCentre, capSize, 0.0f, firstCap + 1, true));
        lineTo (path, g);
        close (path);

        // Both cases give the stem's right edge at the height of e. For a stem down e is on the
        // left edge, hence the added s.
        if (shape.stemPoint != nullptr)
            *shape.stemPoint = up ? e : Vec2 (e.x + s, e.y);
        return;
    }

    addEllipse (path, centre, headSize, shape.angle, true);
    const Vec2 p = ellipseExtremePoint (w / 2.0f, h / 2.0f, shape.angle);
    if (length > h / 2.0f)
    {
        // Half a thickness inward keeps the stem's outer edge on the head's extreme x: p.x = 0.6
        // and s = 0.1 put the stem between 0.5 and 0.6 from the centre.
        const float x = centre.x + p.x - s / 2.0f;
        addThickLine (path, Vec2 (x, centre.y + p.y), Vec2 (x, centre.y + length), s, true, false, true,
                      shape.stemCapRatio);
        if (shape.stemPoint != nullptr)
            *shape.stemPoint = Vec2 (centre.x + p.x, centre.y + length);
    }
    else if (length < -h / 2.0f)
    {
        // The ellipse is symmetric about its centre, so the opposite extreme is found by
        // subtracting p.
        const float x = centre.x - p.x + s / 2.0f;
        addThickLine (path, Vec2 (x, centre.y - p.y), Vec2 (x, centre.y + length), s, true, false, true,
                      shape.stemCapRatio);
        if (shape.stemPoint != nullptr)
            *shape.stemPoint = Vec2 (centre.x - p.x, centre.y + length);
    }
}

// Draws a bow as two cubics joined by caps. The first edge runs from start to end and the second
// returns on its left, so the thickness is added on that side even when the curvature is negative.
void addCurvedBand (VectorPath& path, const CurvedBandSpec& shape)
{
    const Vec2 start = shape.start, end = shape.end;
    const float alpha = start.angleTo (end);
    const float beta = alpha + halfPi;
    const float length = start.distanceTo (end);

    // The bow's height grows with its length up to a limit: with unit 0.1 and curvature 0.2, a
    // length of 1 gives 2 units, while a length of 2 gives 4, held at 2.5.
    const float c = std::clamp (length / shape.unit * shape.curvature, -2.5f, 2.5f);
    const float hc = c * shape.unit;
    const float tm = shape.middleThickness * shape.unit;
    const float te = shape.endThickness * shape.unit;

    const Vec2 along = Vec2::fromAngle (alpha);
    // A shoulder of 0.5 puts the control points at a quarter and three quarters of the length; a
    // larger one moves them apart and flattens the middle.
    const Vec2 f1 = along.scaled (length * (0.5f - shape.shoulder * 0.5f));
    const Vec2 f2 = along.scaled (length * (0.5f + shape.shoulder * 0.5f));

    // hc is the height of the control points; the first edge itself rises to three quarters of it
    // at the middle.
    const Vec2 firstEdge = start + polar (beta, hc);
    const Vec2 secondEdge = start + polar (beta, hc + tm);
    const Vec2 c1 = firstEdge + f1, c2 = firstEdge + f2;
    const Vec2 d1 = secondEdge + f1, d2 = secondEdge + f2;

    const float startAngle = start.angleTo (c1);
    // The end thickness is laid off square to the first edge's tangents, so the caps follow the
    // slope of the bow.
    const Vec2 ls = start + polar (startAngle + halfPi, te);
    const Vec2 le = end + polar (end.angleTo (c2) - halfPi, te);

    const Vec2 capSize (te, te * shape.capRatio);
    const float endCapAngle = c2.angleTo (end) - halfPi;
    const float startCapAngle = startAngle + halfPi;

    moveTo (path, start);
    path.append (PathInstruction (c1, c2, end));
    curve (path, quadrantOf (midpoint (end, le), capSize, endCapAngle, 1, true));
    curve (path, quadrantOf (midpoint (end, le), capSize, endCapAngle, 2, true));
    path.append (PathInstruction (d2, d1, ls));
    // This cap leads from ls back to start, which completes the outline.
    curve (path, quadrantOf (midpoint (start, ls), capSize, startCapAngle, 1, true));
    curve (path, quadrantOf (midpoint (start, ls), capSize, startCapAngle, 2, true));
}
