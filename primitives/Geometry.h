#pragma once

#include "primitives/List.h"
#include "primitives/Utilities.h"

#include <cstdint>

// Float geometry of the drawing code: points and directions, axis-aligned boxes and 2-D
// affine transforms. Coordinates are in inches with y pointing up; angles are in radians,
// counter-clockwise from the positive x axis.

// ---- Free functions ---------------------------------------------------------------------

// atan2 (y, x) moved into [0, 2 pi): a negative angle has a full turn added.
float angleOf (float x, float y) noexcept;

// Real roots of a x^2 + b x + c = 0. Returns how many are valid: 0 (r1 = r2 = 0), 1 (in
// r1; r2 is 0 for a double root and left unchanged for a linear equation), or 2 in
// ascending order. An equation with a and b both zero has no roots.
int quadraticRoots (float a, float b, float c, float& r1, float& r2) noexcept;

// ---- Vec2 -------------------------------------------------------------------------------

// A point or direction. Default-made it is (0, 0); the empty vector has both coordinates
// set to the empty float value, and a vector is empty when either coordinate is NaN.
struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() noexcept = default;
    constexpr Vec2 (float xValue, float yValue) noexcept : x (xValue), y (yValue) {}

    static constexpr Vec2 empty() noexcept { return { emptyFloat, emptyFloat }; }

    Vec2 set (float newX, float newY) noexcept
    {
        x = newX;
        y = newY;
        return *this;
    }

    Vec2 add (float dx, float dy) noexcept
    {
        x += dx;
        y += dy;
        return *this;
    }

    Vec2 operator+ (Vec2 d) const noexcept { return { x + d.x, y + d.y }; }
    Vec2 operator- (Vec2 d) const noexcept { return { x - d.x, y - d.y }; }
    Vec2 minus (float dx, float dy) const noexcept { return { x - dx, y - dy }; }
    Vec2 scaled (float s) const noexcept { return { s * x, s * y }; }

    float length() const noexcept;
    float angle() const noexcept { return angleOf (x, y); }
    float angleTo (Vec2 other) const noexcept { return (other - *this).angle(); }
    float distanceTo (Vec2 other) const noexcept;

    Vec2 setPolar (float angleValue, float radius) noexcept;
    static Vec2 fromAngle (float angleValue) noexcept;

    bool equals (float otherX, float otherY) const noexcept
    {
        return exactlyEqual (x, otherX) && exactlyEqual (y, otherY);
    }

    bool isEmpty() const noexcept { return isNaN (x) || isNaN (y); }
};

float distanceBetween (Vec2 p, Vec2 q) noexcept;

// The point of extreme x of the ellipse (rx cos t, ry sin t) rotated by angle about the
// origin; for rotations within +/- pi/2 it is the rightmost point.
Vec2 ellipseExtremePoint (float rx, float ry, float angle) noexcept;

// ---- Box2 -------------------------------------------------------------------------------

// An axis-aligned box given by two corners in any order; the side and corner accessors
// are correct for either order. Default-made it is the empty box (two empty corners); a
// box is empty when either corner is empty. Boxes grown by union are ordered: a is the
// lower-left and b the upper-right corner.
struct Box2
{
    Vec2 a = Vec2::empty();
    Vec2 b = Vec2::empty();

    constexpr Box2() noexcept = default;
    constexpr Box2 (float x1, float y1, float x2, float y2) noexcept : a (x1, y1), b (x2, y2) {}
    constexpr Box2 (Vec2 corner1, Vec2 corner2) noexcept : a (corner1), b (corner2) {}

    float left() const noexcept { return a.x < b.x ? a.x : b.x; }
    float right() const noexcept { return a.x < b.x ? b.x : a.x; }
    float bottom() const noexcept { return a.y < b.y ? a.y : b.y; }
    float top() const noexcept { return a.y < b.y ? b.y : a.y; }

    Vec2 bottomLeft() const noexcept { return { left(), bottom() }; }
    Vec2 bottomRight() const noexcept { return { right(), bottom() }; }
    Vec2 topLeft() const noexcept { return { left(), top() }; }
    Vec2 topRight() const noexcept { return { right(), top() }; }

    float width() const noexcept { return floatAbs (b.x - a.x); }
    float height() const noexcept { return floatAbs (b.y - a.y); }
    float deltaX() const noexcept { return b.x - a.x; }
    float deltaY() const noexcept { return b.y - a.y; }

    bool isEmpty() const noexcept { return a.isEmpty() || b.isEmpty(); }

    // Swaps the x (and separately the y) coordinates of the corners so that a is the
    // lower-left corner.
    void order() noexcept;

    // Moves the sides outward by amount whatever the corner order; a dimension of zero
    // extent does not grow.
    void inflate (float amount) noexcept;

    // Grows the box to take in p; an empty box becomes (p, p).
    void unionWithPoint (Vec2 p) noexcept;

    // Grows the box to take in other; both are ordered first, and an empty box adds
    // nothing.
    void unionWith (Box2 other) noexcept;
};

// ---- Affine -----------------------------------------------------------------------------

// A 2-D affine transform: (x, y) maps to (a x + c y + e, b x + d y + f).
struct Affine
{
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, e = 0.0f, f = 0.0f;

    constexpr Affine() noexcept = default;
    constexpr Affine (float a_, float b_, float c_, float d_, float e_, float f_) noexcept
        : a (a_), b (b_), c (c_), d (d_), e (e_), f (f_)
    {
    }

    static constexpr Affine identity() noexcept { return {}; }
    static constexpr Affine translation (float x, float y) noexcept { return { 1, 0, 0, 1, x, y }; }
    static constexpr Affine translation (Vec2 t) noexcept { return translation (t.x, t.y); }
    static constexpr Affine scale (float s) noexcept { return { s, 0, 0, s, 0, 0 }; }
    static constexpr Affine scale (float sx, float sy) noexcept { return { sx, 0, 0, sy, 0, 0 }; }
    static Affine rotation (float angle) noexcept;

    // Rotates, then scales uniformly, then moves: translation (t) * scale (s) * rotation.
    static Affine placement (Vec2 t, float s, float angle) noexcept;

    // this * other applies other first and this second.
    Affine operator* (const Affine& other) const noexcept;
    Affine& operator*= (const Affine& other) noexcept { return *this = *this * other; }
    Affine& multiplyByInverse (const Affine& other) noexcept { return *this *= other.inverse(); }

    // The inverse; all six terms 0 when the transform is singular.
    Affine inverse() const noexcept;
    float determinant() const noexcept { return a * d - b * c; }

    Vec2 apply (Vec2 p) const noexcept { return { a * p.x + c * p.y + e, b * p.x + d * p.y + f }; }

    // Product over levels of a transformation stack whose level 0 is the base. from and
    // to are clamped to the stack; from < to multiplies levels from + 1 to to in order,
    // to < from multiplies the inverses of levels from down to to + 1, and equal levels
    // give the identity.
    static Affine accumulate (const prim::List<Affine>& stack, std::int32_t from, std::int32_t to) noexcept;

    // The current transform of a stack: level 1 * level 2 * ... * the top level (the
    // base never enters).
    static Affine accumulateStack (const prim::List<Affine>& stack) noexcept
    {
        return accumulate (stack, 0, stack.size() - 1);
    }
};
