/*
 * Packs accidentals to the left of their notes, moving each only as far as the contact of its ink
 * requires instead of going by bounding boxes alone. For several chords at one column,
 * placeAccidentalsOfVoices first asks accidentalsOfVoicesCollide; only after a hit does it merge
 * notes and obstacles, take the order from accidentalPlacementIndex and let stackAccidentals find
 * the positions. The order decides the result, because an accidental becomes an obstacle for those
 * placed after it. Slots without a drawable glyph neither collide nor block.
 */
#include "engraving/AccidentalStacking.h"

#include "engraving/EngravingContext.h"

#include <algorithm>
#include <cmath>

namespace modern
{
namespace
{
// Tolerance of the overlap tests: placing an accidental against an obstacle leaves them
// touching, which is no overlap.
constexpr float touching = 1.0e-3f;

// The comparisons are strict, so boxes that merely meet at an edge share no height.
bool shareHeight (const Box2& a, const Box2& b) noexcept
{
    return a.bottom() < b.top() && b.bottom() < a.top();
}

bool boxesOverlap (const Box2& a, const Box2& b) noexcept
{
    return shareHeight (a, b) && a.left() < b.right() && b.left() < a.right();
}

// Folds a negative slot, a missing glyph and a glyph without ink into null, so callers need one
// test.
const NotationGlyph* drawable (const PreparedGraphics& glyphs, std::int32_t slot) noexcept
{
    const NotationGlyph* glyph = slot >= 0 ? glyphs.slot (slot) : nullptr;
    return glyph != nullptr && ! glyph->bounds().isEmpty() ? glyph : nullptr;
}

// Whether the glyph at place has ink inside the rectangle (touching its sides is allowed).
bool overlapsRectangle (const NotationGlyph& glyph, Vec2 place, const Box2& rectangle) noexcept
{
    const Box2 own = glyph.boundsUnder (Affine::translation (place.x, place.y));
    if (! boxesOverlap (own, rectangle))
        return false;
    // The band is moved into the glyph's own coordinates and trimmed by the tolerance at both
    // ends, so ink that just reaches the rectangle's top or bottom does not count. An infinite lo
    // below means no ink in the band.
    const auto [lo, hi] = inkRangeInBand (glyph, rectangle.bottom() + touching - place.y,
                                          rectangle.top() - touching - place.y);
    return std::isfinite (lo) && hi + place.x > rectangle.left() + touching
           && lo + place.x < rectangle.right() - touching;
}

// Whether two accidental glyphs overlap: neither lies wholly on the left of the other.
bool overlapsAccidental (const PreparedGraphics& glyphs, std::int32_t slotA, Vec2 a, std::int32_t slotB, Vec2 b)
{
    const NotationGlyph* ga = drawable (glyphs, slotA);
    const NotationGlyph* gb = drawable (glyphs, slotB);
    if (ga == nullptr || gb == nullptr)
        return false;
    if (! boxesOverlap (ga->boundsUnder (Affine::translation (a.x, a.y)), gb->boundsUnder (Affine::translation (b.x, b.y))))
        return false;
    // firstContact gives the offset from the first glyph at which the second, coming from the
    // left, touches it. With contacts of -1 both ways, b at -0.4 from a lies beyond both limits
    // and overlaps; at -1.2 it is wholly left of a and does not.
    const float bLeftOfA = glyphs.firstContact (slotA, slotB, b.y - a.y);
    const float aLeftOfB = glyphs.firstContact (slotB, slotA, a.y - b.y);
    if (! std::isfinite (bLeftOfA) || ! std::isfinite (aLeftOfB))
        return false;
    return b.x - a.x > bLeftOfA + touching && a.x - b.x > aLeftOfB + touching;
}
} // namespace

// Alternates between the two ends of the sorted notes. For n = 5 sorted downwards the indices are
// 0, 4, 1, 3, 2; sorted upwards they are 4, 0, 3, 1, 2.
int accidentalPlacementIndex (int j, int n, bool ascending) noexcept
{
    if (ascending)
        return j % 2 == 0 ? n - 1 - j / 2 : (j - 1) / 2;
    return j % 2 == 0 ? j / 2 : n - 1 - (j - 1) / 2;
}

// Within a band, a straight edge has its extreme x at an end inside the band or where it crosses a
// border, so only those points are taken.
std::pair<float, float> inkRangeInBand (const VectorPath& outline, float y0, float y1) noexcept
{
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    const auto take = [&] (float x)
    {
        lo = std::min (lo, x);
        hi = std::max (hi, x);
    };
    for (const auto& contour : outline.contours())
    {
        const std::size_t count = contour.size();
        for (std::size_t i = 0; i < count; ++i)
        {
            const Vec2 a = contour[i];
            // The modulo joins the last point to the first and closes the contour.
            const Vec2 b = contour[(i + 1) % count];
            if ((a.y < y0 && b.y < y0) || (a.y > y1 && b.y > y1))
                continue;
            if (a.y >= y0 && a.y <= y1)
                take (a.x);
            if (b.y >= y0 && b.y <= y1)
                take (b.x);
            // Interpolates x where the edge passes a border: from (0, 0) to (2, 4) the height 1 is
            // crossed at x = 0.5. An end exactly on the border makes the product 0 and was already
            // taken above.
            if (a.y != b.y)
                for (const float edge : { y0, y1 })
                    if ((a.y - edge) * (b.y - edge) < 0.0f)
                        take (a.x + (b.x - a.x) * (edge - a.y) / (b.y - a.y));
        }
    }
    return { lo, hi };
}

void stackAccidentals (std::vector<AccidentalPlacement>& accidentals, const std::vector<Box2>& obstacles,
                       const PreparedGraphics& glyphs, float rightEdge)
{
    // An accidental slides in from far left towards its note and stops at the first
    // obstacle it touches; only obstacles that share some height with it can stop it.
    struct Placed
    {
        std::int32_t slot;
        Vec2 place;
        Box2 box;
    };
    std::vector<Placed> placed;
    placed.reserve (accidentals.size());

    for (AccidentalPlacement& accidental : accidentals)
    {
        const NotationGlyph* glyph = drawable (glyphs, accidental.slot);
        if (glyph == nullptr)
            continue;

        const float y = accidental.y;
        // The box is taken at x = 0, and each later test measures the shift d to the left that
        // clears one obstacle from there. Moving further left never undoes a clearance, so the
        // largest d serves all obstacles in a single pass.
        const Box2 own = glyph->boundsUnder (Affine::translation (0.0f, y));
        float d = 0.0f;

        if (std::isfinite (rightEdge))
            d = std::max (d, own.right() - rightEdge);

        for (const Box2& rectangle : obstacles)
        {
            if (! shareHeight (rectangle, own))
                continue;
            // Only ink at the rectangle's height counts, so a narrow part of the glyph may stand
            // closer than its full width would allow. Without ink in that band the result is
            // infinite and the rectangle does not push.
            const float right = inkRangeInBand (*glyph, rectangle.bottom() - y, rectangle.top() - y).second;
            if (std::isfinite (right))
                d = std::max (d, right - rectangle.left());
        }

        for (const Placed& other : placed)
        {
            if (! shareHeight (other.box, own))
                continue;
            // The contact is relative to the other glyph, so its x is added: one at -1.2 with
            // contact -0.8 limits this accidental to x = -2.0, a shift of 2.0.
            const float contact = other.place.x + glyphs.firstContact (other.slot, accidental.slot, y - other.place.y);
            if (std::isfinite (contact) && contact < 0.0f)
                d = std::max (d, -contact);
        }

        if (! std::isfinite (d))
            d = 0.0f;
        accidental.x = -d;
        placed.push_back ({ accidental.slot, Vec2 (accidental.x, y),
                            glyph->boundsUnder (Affine::translation (accidental.x, y)) });
    }
}

bool accidentalsOfVoicesCollide (const std::vector<VoiceAccidentals>& voices, const PreparedGraphics& glyphs)
{
    for (std::size_t v = 0; v < voices.size(); ++v)
        for (const VoiceAccidentals::Note& note : voices[v].notes)
        {
            const NotationGlyph* glyph = drawable (glyphs, note.slot);
            if (glyph == nullptr)
                continue;
            for (std::size_t w = 0; w < voices.size(); ++w)
            {
                if (w == v)
                    continue;
                const VoiceAccidentals& other = voices[w];
                // Boxes are tested for both orders of v and w, as one chord's accidentals against
                // the other's heads is a different question from the reverse.
                for (const std::vector<Box2>* boxes : { &other.heads, &other.others })
                    for (const Box2& box : *boxes)
                        if (overlapsRectangle (*glyph, note.place, box))
                            return true;
                // Each pair of accidentals once.
                if (w < v)
                    continue;
                for (const VoiceAccidentals::Note& theirs : other.notes)
                    if (overlapsAccidental (glyphs, note.slot, note.place, theirs.slot, theirs.place))
                        return true;
            }
        }
    return false;
}

bool placeAccidentalsOfVoices (std::vector<VoiceAccidentals>& voices, const PreparedGraphics& glyphs)
{
    if (voices.size() < 2 || ! accidentalsOfVoicesCollide (voices, glyphs))
        return false;

    // One chord of all the notes, from the highest down; notes at one position keep the
    // order of their chords.
    std::vector<VoiceAccidentals::Note*> notes;
    std::vector<Box2> obstacles;
    // Stays infinite when no chord has a head, which switches off the right limit in
    // stackAccidentals. Rests do not lower it; they act as obstacles only.
    float leftmostHead = std::numeric_limits<float>::infinity();
    for (VoiceAccidentals& voice : voices)
    {
        // These pointers reach into the voices' own vectors, which must not be resized before the
        // last loop writes through them.
        for (VoiceAccidentals::Note& note : voice.notes)
            notes.push_back (&note);
        for (const Box2& head : voice.heads)
        {
            obstacles.push_back (head);
            leftmostHead = std::min (leftmostHead, head.left());
        }
        obstacles.insert (obstacles.end(), voice.others.begin(), voice.others.end());
    }
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const VoiceAccidentals::Note* a, const VoiceAccidentals::Note* b)
                      { return a->position > b->position; });

    const int n = int (notes.size());
    std::vector<VoiceAccidentals::Note*> order;
    std::vector<AccidentalPlacement> placements;
    for (int j = 0; j < n; ++j)
    {
        // The notes are sorted from the highest down, so ascending is false and index 0 is the top
        // note.
        VoiceAccidentals::Note* note = notes[std::size_t (accidentalPlacementIndex (j, n, false))];
        order.push_back (note);
        // Notes without a glyph are added too, which keeps order and placements index for index
        // alike.
        placements.push_back ({ note->slot, note->place.y, 0.0f });
    }

    stackAccidentals (placements, obstacles, glyphs, leftmostHead);

    for (std::size_t i = 0; i < order.size(); ++i)
    {
        VoiceAccidentals::Note& note = *order[i];
        if (drawable (glyphs, note.slot) == nullptr)
            continue;
        note.place.x = placements[i].x;
        // place keeps the position before the gap, as the collision tests expect, and only the
        // graphic moves on: x = -1.5 is drawn at -1.7.
        if (note.graphic != nullptr)
            note.graphic->transform = Affine::translation (note.place.x - accidentalDrawingGap, note.place.y);
    }
    return true;
}
} // namespace modern
