#pragma once

#include "engraving/Stamp.h"
#include "primitives/Geometry.h"
#include "primitives/VectorPath.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace modern
{
class PreparedGraphics;

// Accidentals stand in columns left of the noteheads: the highest note's accidental is
// placed first, then the lowest one's, then inwards, each sliding in from the left until it
// meets a notehead, a rest or an accidental placed before it.

// The record index of the j-th accidental placed among n records sorted by staff position,
// upwards when ascending, downwards otherwise: highest first, then lowest, then inwards.
int accidentalPlacementIndex (int j, int n, bool ascending) noexcept;

// The smallest and largest x of the outline's contours between the heights y0 and y1
// (y0 < y1); (+infinity, -infinity) when no contour reaches into that band.
std::pair<float, float> inkRangeInBand (const VectorPath& outline, float y0, float y1) noexcept;

// One accidental to place: its prepared-graphics slot and the y of its note. x receives the
// glyph's origin (before the small gap the drawing leaves); an entry whose slot has no
// glyph keeps x = 0.
struct AccidentalPlacement
{
    std::int32_t slot = -1;
    float y = 0.0f;
    float x = 0.0f;
};

// Places the accidentals in the order given: each stops at x = 0 or left of it, clear of
// every obstacle rectangle that shares some height with it and of every accidental placed
// before it. With a finite rightEdge no glyph's right side goes right of it either.
void stackAccidentals (std::vector<AccidentalPlacement>& accidentals, const std::vector<Box2>& obstacles,
                       const PreparedGraphics& glyphs,
                       float rightEdge = std::numeric_limits<float>::infinity());

// What one chord of a staff drew at a column, in the coordinates of the column's stamp
// (a chord moved aside for a colliding voice included).
struct VoiceAccidentals
{
    struct Note
    {
        Stamp::Graphic* graphic = nullptr;   // the note's accidental graphic; not owned
        std::int32_t slot = -1;              // prepared-graphics slot; -1 when it shows none
        std::int32_t position = 0;           // staff position
        Vec2 place;                          // glyph origin before the drawing gap
    };

    std::vector<Box2> heads;    // notehead rectangles
    std::vector<Box2> others;   // further obstacles (rests)
    std::vector<Note> notes;    // every pitched note, in the chord's sorted order
};

// The gap the drawing leaves between an accidental's place and its glyph.
constexpr float accidentalDrawingGap = 0.2f;

// True when an accidental of one chord overlaps a notehead, a rest or an accidental of
// another chord of the list.
bool accidentalsOfVoicesCollide (const std::vector<VoiceAccidentals>& voices, const PreparedGraphics& glyphs);

// When the accidentals of the chords collide, places all of them together, left of the
// leftmost notehead of every chord, in the order of one chord made of all their notes,
// and moves their graphics there. Otherwise (and for fewer than two chords) leaves
// everything as drawn. True when it moved the accidentals.
bool placeAccidentalsOfVoices (std::vector<VoiceAccidentals>& voices, const PreparedGraphics& glyphs);
} // namespace modern
