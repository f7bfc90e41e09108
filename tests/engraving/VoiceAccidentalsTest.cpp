// Accidentals of two voices sharing a staff at one column: placed together, clear of each
// other and of every notehead, whichever voice either belongs to.

#include "engraving/AccidentalStacking.h"
#include "engraving/Engraver.h"

#include "engraving/PieceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engraving_voice_accidentals_test
{

using namespace piecetest;
using modern::PreparedGraphics;
using modern::Piece;
using modern::Stamp;

namespace
{
using Polygon = std::vector<std::vector<Vec2>>;

// The position goes into the pitch word together with the accidental. Larger values stand higher
// on the staff and negative ones are allowed, as the case tables below use both.
struct Note
{
    int position;
    AccidentalCode accidental;
};

// One staff: column 0 holds a key signature without accidentals, so that only the notes
// spelt with one show it; column 1 the chords. Voice 1 stems up, voice 2 down.
struct TwoVoices
{
    // Each test case builds its own instance, so no offset or stamp from one engraving can leak
    // into the next.
    TwoVoices() : graph (new HandGraph (2)), piece (graph, modern::House(), &context())
    {
        graph->token<graph::KeySignatureToken> (0)->keySignature = 8;
    }

    // Starts from a chord built with an empty note list and links the notes by hand, because each
    // pitch word has to carry its own accidental. The returned pointer lets a test change the
    // duration before engrave() and read the engraving offset after it.
    graph::ChordToken* chord (std::int32_t voice, std::initializer_list<Note> notes)
    {
        graph::ChordToken* c = graph->chord (1, voice, 1, {});
        for (const Note& wanted : notes)
        {
            auto* n = new graph::NoteNode;
            n->pitch = StaffPitchWord (wanted.position, wanted.accidental);
            c->addLink (n, graph::NoteLink, graph::forward);
        }
        return c;
    }

    // Call it once the chords are complete. What engraving prints is captured and dropped to keep
    // the test log readable. The result is a reference, so this object must outlive its use.
    const Stamp& engrave()
    {
        testing::internal::CaptureStdout();
        piece.engrave (true);
        testing::internal::GetCapturedStdout();
        return stampOf (graph->islands[1]);
    }

    // Must stay declared before piece: members are initialised in declaration order, and piece is
    // constructed from this pointer.
    HandGraph* graph;
    Piece piece;
};

// Identifies a graphic by comparing its glyph pointer with those the shared context holds for
// slots first to last, both ends included. A graphic without a glyph never matches, even if a slot
// were to yield null.
bool isSlot (const Stamp::Graphic& g, int first, int last)
{
    for (int s = first; s <= last; ++s)
        if (g.glyph != nullptr && g.glyph == context().preparedGraphics.slot (s))
            return true;
    return false;
}

bool isAccidental (const Stamp::Graphic& g)
{
    // Covers five consecutive slots, so it depends on the accidentals lying next to each other in
    // the slot numbering.
    return isSlot (g, PreparedGraphics::firstAccidental, PreparedGraphics::firstAccidental + 4);
}

bool isNotehead (const Stamp::Graphic& g)
{
    return g.node != nullptr && isSlot (g, PreparedGraphics::blackNotehead, PreparedGraphics::wholeNotehead);
}

// Applies the graphic's own transform to each contour point, so that outlines of different
// graphics can be compared in one coordinate system. The glyph must not be null, which the filters
// used with drawn() ensure.
Polygon outlineOf (const Stamp::Graphic& g)
{
    Polygon polygon;
    for (const auto& contour : g.glyph->contours())
    {
        std::vector<Vec2> moved;
        for (const Vec2 p : contour)
            moved.push_back (g.transform.apply (p));
        polygon.push_back (moved);
    }
    return polygon;
}

// Projects p onto the line through a and b and clamps the parameter to the segment. With a (0,0),
// b (2,0) and p (3,1), t is 6/4, clamped to 1, and the distance is that to b, about 1.41. A
// segment of zero length gives the distance to a.
float distanceToSegment (Vec2 p, Vec2 a, Vec2 b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
    t = std::clamp (t, 0.0f, 1.0f);
    return std::hypot (p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Inside by the even-odd rule and farther than a touching tolerance from the outline.
bool deepInside (Vec2 p, const Polygon& polygon)
{
    // One flag serves all contours, so a point within a hole is flipped twice and ends up outside.
    bool inside = false;
    for (const auto& contour : polygon)
        for (std::size_t i = 0, n = contour.size(); i < n; ++i)
        {
            const Vec2 a = contour[i], b = contour[(i + 1) % n];
            // Decides at once, whatever the crossings counted so far: a point this near an edge
            // counts as touching, not overlapping.
            if (distanceToSegment (p, a, b) < 2.0e-3f)
                return false;
            // Counts edges crossed by a ray running from p towards greater x. The first test is
            // false for horizontal edges, which keeps the division from having a zero divisor, and
            // it counts a vertex at the ray's height consistently for the two edges meeting there.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                inside = ! inside;
        }
    return inside;
}

// Whether the filled outlines share area: a point along one's edges lies inside the other.
bool inkOverlaps (const Polygon& one, const Polygon& other)
{
    // Both directions are needed: when one shape lies wholly within the other, only the inner
    // one's edges have points inside.
    for (const auto* pair : { &one, &other })
    {
        const Polygon& edges = *pair;
        const Polygon& area = pair == &one ? other : one;
        for (const auto& contour : edges)
            for (std::size_t i = 0, n = contour.size(); i < n; ++i)
                for (int k = 0; k < 8; ++k)
                {
                    const Vec2 a = contour[i], b = contour[(i + 1) % n];
                    // Samples at 0, 1/8 up to 7/8 of the edge; its end point is the first sample
                    // of the following edge.
                    const float t = float (k) / 8.0f;
                    if (deepInside (Vec2 (a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)), area))
                        return true;
                }
    }
    return false;
}

struct Drawn
{
    // Borrowed from the stamp and valid only as long as it is, whereas ink and box are values of
    // their own.
    const Stamp::Graphic* graphic;
    Polygon ink;
    Box2 box;
};

// Keeps the order of the stamp's graphics, which the comparison by index in the second test
// depends on.
std::vector<Drawn> drawn (const Stamp& stamp, bool (*wanted) (const Stamp::Graphic&))
{
    std::vector<Drawn> found;
    for (const auto& g : stamp.graphics)
        if (wanted (*g))
            found.push_back ({ g.get(), outlineOf (*g), g->boundsUnder (Affine()) });
    return found;
}

std::string describe (const Drawn& d)
{
    return "graphic at x=" + std::to_string (d.box.left()) + ".." + std::to_string (d.box.right())
           + " y=" + std::to_string (d.box.bottom()) + ".." + std::to_string (d.box.top());
}

struct Case
{
    const char* name;
    // An initializer_list does not own its elements. Brace-initialising this aggregate keeps the
    // backing arrays alive as long as the table; going through a constructor would not.
    std::initializer_list<Note> upper;   // voice 1, stem up
    std::initializer_list<Note> lower;   // voice 2, stem down
    bool shifted;                        // the lower voice moves left of the upper
    int accidentals;                     // how many the column shows
    Ratio lowerDuration = Ratio (1, 4);
};

constexpr AccidentalCode sharp = Accidental::sharp, flat = Accidental::flat, natural = Accidental::natural;
} // namespace

TEST (VoiceAccidentals, NoAccidentalOverlapsAnotherOrANoteheadOfEitherVoice)
{
    // With quarters in both voices, heads one position apart (1 and 0) expect a shift and heads
    // two apart (3 and 1) do not. The unison shifts with a half against a quarter. A natural adds
    // nothing to the accidental count, as the key signature has none to cancel.
    const Case cases[] = {
        { "sharps a third apart", { { 3, sharp } }, { { 1, sharp } }, false, 2 },
        { "sharp over flat a third apart", { { 2, sharp } }, { { 0, flat } }, false, 2 },
        { "sharps a second apart, lower voice shifted", { { 1, sharp } }, { { 0, sharp } }, true, 2 },
        { "upper sharp beside a shifted head without one", { { -2, sharp } }, { { -3, natural } }, true, 1 },
        { "sharps a sixth apart", { { 4, sharp } }, { { -1, sharp } }, false, 2 },
        { "unison, half against quarter", { { 0, sharp } }, { { 0, sharp } }, true, 2, Ratio (1, 2) },
        { "two-note chords, four accidentals", { { 5, sharp }, { 3, flat } }, { { 1, sharp }, { -1, flat } }, false, 4 },
        { "one voice only", { { 2, sharp }, { 4, sharp } }, {}, false, 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwoVoices score;
        graph::ChordToken* upper = score.chord (1, c.upper);
        graph::ChordToken* lower = c.lower.size() > 0 ? score.chord (2, c.lower) : nullptr;
        // Has to be set before engraving, since the expected shift is checked on the engraved
        // result.
        if (lower != nullptr)
            lower->duration = c.lowerDuration;
        const Stamp& stamp = score.engrave();

        EXPECT_FLOAT_EQ (upper->engravingOffset, 0.0f);
        if (lower != nullptr)
        {
            EXPECT_FLOAT_EQ (lower->engravingOffset, c.shifted ? modern::Engraver::collisionShift : 0.0f);
        }

        const auto accidentals = drawn (stamp, isAccidental);
        const auto heads = drawn (stamp, isNotehead);
        // Also keeps the overlap loops from passing merely because nothing was found. A mismatch
        // ends the whole test, including the remaining cases.
        ASSERT_EQ (int (accidentals.size()), c.accidentals);
        ASSERT_EQ (heads.size(), c.upper.size() + c.lower.size());

        for (std::size_t i = 0; i < accidentals.size(); ++i)
        {
            for (const Drawn& head : heads)
                EXPECT_FALSE (inkOverlaps (accidentals[i].ink, head.ink))
                    << describe (accidentals[i]) << " on notehead " << describe (head);
            // Starting at i + 1 visits each pair once: four accidentals give six pairs.
            for (std::size_t j = i + 1; j < accidentals.size(); ++j)
                EXPECT_FALSE (inkOverlaps (accidentals[i].ink, accidentals[j].ink))
                    << describe (accidentals[i]) << " on " << describe (accidentals[j]);
        }

        // Every accidental stands left of the leftmost notehead of the column.
        float leftmostHead = 1e9f;
        for (const Drawn& head : heads)
            leftmostHead = std::min (leftmostHead, head.box.left());
        for (const Drawn& accidental : accidentals)
            EXPECT_LE (accidental.box.right(), leftmostHead + 1e-3f) << describe (accidental);
    }
}

TEST (VoiceAccidentals, WithoutACollisionEachChordKeepsItsOwnPlacement)
{
    // The upper voice's accidentals sit where they sit with the upper chord alone: the
    // lower voice is too far off, shows none, or its accidental is far below.
    struct Control
    {
        const char* name;
        std::initializer_list<Note> upper;
        std::initializer_list<Note> lower;
    };
    const Control controls[] = {
        { "lower voice far below without accidental", { { 4, sharp }, { 2, flat } }, { { -4, natural } } },
        { "lower voice far below with one", { { 4, sharp } }, { { -5, flat } } },
        { "a third below, the lower shows none", { { 3, sharp } }, { { 1, natural } } },
    };
    for (const Control& c : controls)
    {
        SCOPED_TRACE (c.name);
        TwoVoices alone;
        alone.chord (1, c.upper);
        const auto reference = drawn (alone.engrave(), isAccidental);

        TwoVoices both;
        both.chord (1, c.upper);
        both.chord (2, c.lower);
        const auto placed = drawn (both.engrave(), isAccidental);

        // Without a reference accidental the loop below would compare nothing and pass.
        ASSERT_FALSE (reference.empty());
        // Not equality, because the lower voice may add its own: the second control has one
        // reference accidental but two placed.
        ASSERT_GE (placed.size(), reference.size());
        for (std::size_t i = 0; i < reference.size(); ++i)
        {
            // The upper chord is engraved first in both, so its accidentals come first.
            EXPECT_FLOAT_EQ (placed[i].box.right(), reference[i].box.right());
            EXPECT_FLOAT_EQ (placed[i].box.left(), reference[i].box.left());
            EXPECT_FLOAT_EQ (placed[i].box.bottom(), reference[i].box.bottom());
        }
    }
}

TEST (VoiceAccidentals, CollidingAccidentalsStackAsInOneChordHoldingAllTheNotes)
{
    struct Stacking
    {
        const char* name;
        std::initializer_list<Note> upper;
        std::initializer_list<Note> lower;
        std::initializer_list<Note> together;   // the same notes as one chord, stem up
    };
    // Each together list holds the notes of both voices, so the two engravings differ only in how
    // the notes are divided between voices.
    const Stacking cases[] = {
        { "sharps a third apart", { { 3, sharp } }, { { 1, sharp } }, { { 1, sharp }, { 3, sharp } } },
        { "three accidentals", { { 4, flat }, { 2, sharp } }, { { 0, natural } },
          { { 0, natural }, { 2, sharp }, { 4, flat } } },
    };
    for (const Stacking& c : cases)
    {
        SCOPED_TRACE (c.name);
        TwoVoices voices;
        voices.chord (1, c.upper);
        voices.chord (2, c.lower);
        const auto placed = drawn (voices.engrave(), isAccidental);

        TwoVoices chord;
        chord.chord (1, c.together);
        const auto reference = drawn (chord.engrave(), isAccidental);

        ASSERT_EQ (placed.size(), reference.size());
        for (const Drawn& r : reference)
        {
            // Matched by height instead of index, since the two voices may be drawn in another
            // order than the single chord: in the first case the upper voice brings position 3
            // first, while the chord lists 1 first.
            const auto same = std::find_if (placed.begin(), placed.end(), [&r] (const Drawn& p)
                                            { return std::abs (p.box.bottom() - r.box.bottom()) < 1e-4f; });
            // Must stop here on a miss, as the next line dereferences the iterator.
            ASSERT_NE (same, placed.end()) << describe (r);
            EXPECT_NEAR (same->box.left(), r.box.left(), 1e-4f) << describe (r);
        }
        // The columns differ: not all accidentals stand in one.
        float minLeft = 1e9f, maxLeft = -1e9f;
        for (const Drawn& p : placed)
        {
            minLeft = std::min (minLeft, p.box.left());
            maxLeft = std::max (maxLeft, p.box.left());
        }
        // Agreement with the reference alone would also hold if both engravings put all
        // accidentals in one column; the spread of left edges rules that out.
        EXPECT_GT (maxLeft - minLeft, 0.3f);
    }
}

} // namespace engraving_voice_accidentals_test
