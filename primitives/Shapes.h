#pragma once

#include "primitives/VectorPath.h"

// Builders that append filled outlines to a path, in drawing coordinates (inches, y up).
// Curves are cubic pieces only; ellipses are four quadrant cubics. The forward flag chooses
// the direction of an outline (counter-clockwise with y up when set, for the symmetric
// shapes); under the non-zero rule an outline inside another of opposite direction cuts a hole.

// The length of a cubic control arm of a quarter ellipse, as a fraction of the radius.
constexpr float ellipseKappa = 0.551784f;

struct EllipseQuadrantSpec
{
    Vec2 centre;
    Vec2 size;          // full width and height
    float angle = 0.0f; // rotation, radians
    int quadrant = 1;   // 1: +x to +y, 2: +y to -x, 3: -x to -y, 4: -y to +x (taken modulo 4)
    bool forward = true;
};

struct ThickLineSpec
{
    Vec2 start;
    Vec2 end;
    float thickness = 0.0f;
    bool forward = true;
    bool roundStart = false;
    bool roundEnd = false;
    float capRatio = 1.0f;   // a round cap reaches capRatio * thickness / 2 beyond its end point
};

struct NoteShapeSpec
{
    Vec2 centre;
    float size = 0.0f;            // ellipse height
    bool joinStem = false;        // head and stem as one outline
    float stemLength = 0.0f;      // multiple of size; positive up, negative down
    Vec2* stemPoint = nullptr;    // receives the stem's attachment point when given
    float angle = 0.0f;           // ellipse rotation
    float widthFactor = 1.0f;     // ellipse width = size * widthFactor
    float stemThickness = 0.0f;   // multiple of size
    float stemCapRatio = 1.0f;
    bool slash = false;
    float slashScale = 1.0f;
    float slashAngle = 0.0f;
    // A half note's hole: a slot with round ends through the centre at holeAngle, reaching
    // holeSize * width / 2 to either side and holeSize * size thick, wound against the head.
    bool hollow = false;
    float holeSize = 0.0f;
    float holeAngle = 0.0f;
};

struct CurvedBandSpec
{
    Vec2 start;
    Vec2 end;
    float unit = 1.0f;             // length unit of the curvature and the thicknesses
    float curvature = 0.0f;
    float shoulder = 0.0f;         // 0 to 1
    float middleThickness = 0.0f;  // in units
    float endThickness = 0.0f;     // in units
    float capRatio = 1.0f;
};

// The parameter on quadrant 1 of the ellipse with radii rx, ry rotated by angle about the
// origin at which the curve lies inset inside the ellipse's extreme x (to the left of the
// rightmost point, or to the right of the leftmost one when the rotation turns it round).
float quadrantParameterForInset (float rx, float ry, float angle, float inset);

void addEllipse (VectorPath& path, Vec2 centre, Vec2 size, float angle, bool forward);
void addCircle (VectorPath& path, Vec2 centre, float diameter, bool forward);
void addRectangle (VectorPath& path, const Box2& box, bool forward);

// The outer box less its top-left region above and left of the inner box's second corner
// and its bottom-right region below and right of the inner box's first corner, every corner
// rounded with radius. With equal boxes: a rectangle with rounded corners.
void addRoundedOutline (VectorPath& path, const Box2& outer, const Box2& inner, float radius);

// A bar with vertical ends, thickness measured vertically.
void addSlantedBar (VectorPath& path, float x1, float y1, float x2, float y2, float thickness);

void addThickLine (VectorPath& path, const ThickLineSpec& shape);

// Dashes of dash length separated by gaps along start to end; only the first dash may have a
// round start and only the last a round end. A gap of zero or less draws the line solid; a
// dash of zero or less draws nothing.
void addDashedLine (VectorPath& path, Vec2 start, Vec2 end, float thickness, float dash, float gap, bool forward,
                    bool roundFirstStart, bool roundLastEnd, float capRatio);

void addBoxFrame (VectorPath& path, const Box2& box, float thickness);
void addDashedBoxFrame (VectorPath& path, const Box2& box, float thickness, float dash, float gap);

// A notehead ellipse with an optional stem (joined into one outline or separate) and slash.
void addNoteShape (VectorPath& path, const NoteShapeSpec& shape);

// The tie shape: a band from start to end bending to the left for positive curvature.
void addCurvedBand (VectorPath& path, const CurvedBandSpec& shape);
