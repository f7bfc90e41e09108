/*
 * Does the trigonometry, root finding, box growth and matrix products behind the float geometry
 * types. Emptiness is carried by NaN coordinates, so the box unions test for it before they
 * compare sides. Transforms compose right to left, and both placement and accumulate rely on that
 * order.
 */
#include "primitives/Geometry.h"

#include <algorithm>
#include <cmath>

float angleOf (float x, float y) noexcept
{
    const float angle = std::atan2 (y, x);
    // For (0, -1) atan2 gives about -1.5708, which becomes 4.7124.
    return angle < 0.0f ? angle + 6.2831855f : angle;
}

float distanceBetween (Vec2 p, Vec2 q) noexcept
{
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    return std::sqrt (dx * dx + dy * dy);
}

Vec2 ellipseExtremePoint (float rx, float ry, float angle) noexcept
{
    const float g = ry * std::sin (angle);
    const float h = rx * std::cos (angle);
    // The rotated x is h cos t - g sin t, whose derivative vanishes where tan t = -g / h. atan
    // keeps t within a quarter turn of 0, so the x found has the sign of h. With rx = 2, ry = 1
    // and angle 0, t is 0 and the point is (2, 0).
    const float t = std::atan (-g / h);
    return { h * std::cos (t) - g * std::sin (t),
             rx * std::sin (angle) * std::cos (t) + ry * std::cos (angle) * std::sin (t) };
}

int quadraticRoots (float a, float b, float c, float& r1, float& r2) noexcept
{
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f || (isZero (a) && isZero (b)))
    {
        r1 = r2 = 0.0f;
        return 0;
    }
    const float s = std::sqrt (discriminant);
    if (s > 0.0f)
    {
        // The root formula that avoids cancelling b against s.
        const float q = -0.5f * (b + signOf (b) * s);
        // For x^2 - 3x + 2, s = 1 gives q = 2 and the roots 2 / 2 = 1 and 2 / 1 = 2. q is zero
        // when b is zero, as in x^2 - 4, and the plain formula then gives 2 and -2 for orderPair
        // to sort.
        if (isNonZero (q))
        {
            r1 = c / q;
            // A linear equation has q = -b, so c / q is already its root: 2x - 6 gives -6 / -2 =
            // 3. Returning here avoids dividing by a.
            if (isZero (a))
                return 1;
            r2 = q / a;
        }
        else
        {
            r1 = (-b + s) / (2.0f * a);
            r2 = (-b - s) / (2.0f * a);
        }
        orderPair (r1, r2);
        return 2;
    }
    if (isZero (s))
    {
        r1 = -b / (2.0f * a);
        r2 = 0.0f;
        return 1;
    }
    // A NaN coefficient makes s NaN, neither positive nor zero, and is answered as having no
    // roots.
    r1 = r2 = 0.0f;
    return 0;
}

// ---- Vec2 -------------------------------------------------------------------------------

float Vec2::length() const noexcept
{
    return std::sqrt (x * x + y * y);
}

float Vec2::distanceTo (Vec2 other) const noexcept
{
    return distanceBetween (*this, other);
}

Vec2 Vec2::setPolar (float angleValue, float radius) noexcept
{
    return set (radius * std::cos (angleValue), radius * std::sin (angleValue));
}

Vec2 Vec2::fromAngle (float angleValue) noexcept
{
    return { std::cos (angleValue), std::sin (angleValue) };
}

// ---- Box2 -------------------------------------------------------------------------------

void Box2::order() noexcept
{
    orderPair (a.x, b.x);
    orderPair (a.y, b.y);
}

void Box2::inflate (float amount) noexcept
{
    // The sign tells which way is outward for a: with a.x = 5 and b.x = 2, sx is -1 and an amount
    // of 1 gives 6 and 1.
    const float sx = signOf (b.x - a.x);
    const float sy = signOf (b.y - a.y);
    a.x -= sx * amount;
    b.x += sx * amount;
    a.y -= sy * amount;
    b.y += sy * amount;
}

namespace
{
// std::fmin and std::fmax for a side that is a number: the side when candidate is NaN.
// Between equal values (+0 and -0) the candidate wins, as it does in the library.
inline float lowerOf (float side, float candidate) noexcept
{
    return isNaN (candidate) ? side : (side < candidate ? side : candidate);
}

inline float higherOf (float side, float candidate) noexcept
{
    return isNaN (candidate) ? side : (side > candidate ? side : candidate);
}
} // namespace

// Expects an ordered box, since a is only lowered and b only raised: with a.x = 5 and b.x = 2,
// adding x = 3 would collapse both to 3.
void Box2::unionWithPoint (Vec2 p) noexcept
{
    if (isEmpty())
    {
        // If p is empty too, the box stays empty and the next point starts it afresh.
        a = b = p;
        return;
    }
    // The corners are numbers here, so a NaN coordinate of p leaves its side alone, as
    // std::fmin and std::fmax would, without their library calls.
    a = { lowerOf (a.x, p.x), lowerOf (a.y, p.y) };
    b = { higherOf (b.x, p.x), higherOf (b.y, p.y) };
}

void Box2::unionWith (Box2 other) noexcept
{
    order();
    other.order();
    if (other.isEmpty())
        return;
    // An empty box can still hold some real coordinates, so other replaces it whole and they do
    // not enter the union.
    if (isEmpty())
    {
        *this = other;
        return;
    }
    a = { std::fmin (a.x, other.a.x), std::fmin (a.y, other.a.y) };
    b = { std::fmax (b.x, other.b.x), std::fmax (b.y, other.b.y) };
}

// ---- Affine -----------------------------------------------------------------------------

Affine Affine::rotation (float angle) noexcept
{
    const float cosine = std::cos (angle);
    const float sine = std::sin (angle);
    return { cosine, sine, -sine, cosine, 0, 0 };
}

Affine Affine::placement (Vec2 t, float s, float angle) noexcept
{
    // With t = (10, 0), s = 2 and a quarter turn, (1, 0) goes to (0, 1), then (0, 2), then (10,
    // 2).
    return translation (t) * scale (s) * rotation (angle);
}

Affine Affine::operator* (const Affine& o) const noexcept
{
    // The axes of o pass through the linear part only, while its offset (o.e, o.f) is mapped as a
    // point, hence the added e and f.
    return { o.a * a + o.b * c, o.a * b + o.b * d,
             o.c * a + o.d * c, o.c * b + o.d * d,
             o.e * a + o.f * c + e, o.e * b + o.f * d + f };
}

Affine Affine::inverse() const noexcept
{
    const float det = determinant();
    if (isZero (det))
        return { 0, 0, 0, 0, 0, 0 };
    const float k = 1.0f / det;
    // The last two terms undo the offset after the linear part is inverted: scale 2 with e = 6
    // gives 0.5 and -3, which takes 6 back to 0.
    return { d * k, -b * k, -c * k, a * k, (c * f - d * e) * k, (-a * f + b * e) * k };
}

Affine Affine::accumulate (const prim::List<Affine>& stack, std::int32_t from, std::int32_t to) noexcept
{
    // An empty stack makes top -1, which clamps both levels to -1, so neither loop runs and the
    // identity is returned. On a larger stack, 1 to 3 gives stack[2] * stack[3], and 3 to 1 gives
    // the inverse of stack[3] times that of stack[2].
    const std::int32_t top = stack.size() - 1;
    from = std::min (std::max (from, 0), top);
    to = std::min (std::max (to, 0), top);
    Affine result;
    if (from < to)
        for (std::int32_t i = from + 1; i <= to; ++i)
            result *= stack[i];
    else
        for (std::int32_t i = from; i > to; --i)
            result.multiplyByInverse (stack[i]);
    return result;
}
