/*
 * Checks which rest glyph a chord's duration picks, how large and how high it is drawn, and how
 * the extent grows with it. Each test builds a chord in a small graph, lets a ChordState collect
 * its notes, and then has engraveRests add graphics to a stamp and widen a box. The collecting
 * must come first, since engraveRests is handed no chord and works from the state. drawnRests
 * flattens the stamp into parallel lists for comparison with the expected tables, and restNodes
 * gives the records the graphics should point back to.
 */
#include "engraving/ChordState.h"

#include "EngravingFixtures.h"

#include <gtest/gtest.h>

using namespace engravingtest;
using modern::ChordState;

namespace
{
// The drawn rests as parallel lists: index i in each list belongs to the i-th graphic of the
// stamp, so the order of drawing is compared too.
struct Drawn
{
    std::vector<std::int32_t> codes;   // 0 for a graphic without glyph
    std::vector<float> scales;
    std::vector<float> ys;
    std::vector<graph::NoteNode*> nodes;
};

// Besides collecting, this checks what holds for every rest drawn: the scale is the same in both
// directions and the rest stays at x 0. A graphic whose node is no NoteNode yields a null entry,
// which cannot match restNodes.
Drawn drawnRests (const modern::Stamp& stamp)
{
    Drawn d;
    for (const auto& g : stamp.graphics)
    {
        d.codes.push_back (g->glyph != nullptr ? g->glyph->characterCode : 0);
        d.scales.push_back (g->transform.a);
        d.ys.push_back (g->transform.f);
        d.nodes.push_back (dynamic_cast<graph::NoteNode*> (g->node));
        EXPECT_EQ (g->transform.d, g->transform.a);
        EXPECT_EQ (g->transform.e, 0.0f);
    }
    return d;
}

// Keeps the order of noteNodes, so comparing with the drawn nodes also shows that rests are drawn
// in chord order, with sounding notes passed over.
std::vector<graph::NoteNode*> restNodes (const graph::ChordToken* chord)
{
    std::vector<graph::NoteNode*> rests;
    for (graph::NoteNode* n : chord->noteNodes())
        if (n->isRest())
            rests.push_back (n);
    return rests;
}
} // namespace

// Duration and records to the glyphs drawn, their scale and height.
TEST (Rests, GlyphsScalesAndPlaces)
{
    // scale is the final glyph scale, restScale times 4. codes and ys run in drawing order and are
    // empty where nothing is drawn. The tuplet numbers default to 1:1, which leaves the duration
    // as it is.
    struct Case
    {
        const char* name;
        Ratio duration;
        std::vector<ChordNote> notes;
        std::vector<std::int32_t> codes;
        float scale;
        std::vector<float> ys;
        int tupletActual = 1, tupletNormal = 1;
    };

    // The glyph is that of the largest undotted value not above the duration: 3/8 gives a quarter,
    // 7/32 an eighth, and 1/12 a sixteenth. A 3:2 tuplet first turns 1/12 into 1/12 * 3/2 = 1/8,
    // hence the eighth rest. One record keeps scale 4.0; with two records it is 3.4 for durations
    // above a half and 2.4 from a half down, even if neither is a rest. Height is half the staff
    // position, so 4 gives 2.0, but the rests at 7 and -6 are pushed slightly further out, to 3.58
    // and -3.1.
    const Case cases[] = {
        { "whole", Ratio (1), { restAt (2) }, { 0xE4E3 }, 4.0f, { 1.0f } },
        { "half", Ratio (1, 2), { restAt (0) }, { 0xE4E4 }, 4.0f, { 0.0f } },
        { "dotted quarter", Ratio (3, 8), { restAt (0) }, { 0xE4E5 }, 4.0f, { 0.0f } },
        { "double-dotted eighth", Ratio (7, 32), { restAt (-1) }, { 0xE4E6 }, 4.0f, { -0.5f } },
        { "sixteenth", Ratio (1, 16), { restAt (0) }, { 0xE4E7 }, 4.0f, { 0.0f } },
        { "32nd", Ratio (1, 32), { restAt (0) }, { 0xE4E8 }, 4.0f, { 0.0f } },
        { "64th", Ratio (1, 64), { restAt (0) }, { 0xE4E9 }, 4.0f, { 0.0f } },
        { "128th", Ratio (1, 128), { restAt (0) }, { 0xE4EA }, 4.0f, { 0.0f } },
        { "1/12 without tuplet numbers", Ratio (1, 12), { restAt (0) }, { 0xE4E7 }, 4.0f, { 0.0f } },
        // A tuplet's rest shows the value it stands in for.
        { "triplet eighth", Ratio (1, 12), { restAt (0) }, { 0xE4E6 }, 4.0f, { 0.0f }, 3, 2 },
        { "triplet quarter", Ratio (1, 6), { restAt (0) }, { 0xE4E5 }, 4.0f, { 0.0f }, 3, 2 },
        { "quintuplet sixteenth", Ratio (1, 20), { restAt (0) }, { 0xE4E7 }, 4.0f, { 0.0f }, 5, 4 },
        { "two whole rests", Ratio (1), { restAt (2), restAt (-2) }, { 0xE4E3, 0xE4E3 }, 3.4f, { 1.0f, -1.0f } },
        { "two quarter rests", Ratio (1, 4), { restAt (4), restAt (-4) }, { 0xE4E5, 0xE4E5 }, 2.4f, { 2.0f, -2.0f } },
        { "a half is not above a half", Ratio (1, 2), { restAt (3), { 0 } }, { 0xE4E4 }, 2.4f, { 1.5f } },
        { "dotted half with a note", Ratio (3, 4), { { 0 }, restAt (7) }, { 0xE4E4 }, 3.4f, { 3.58f } },
        { "below the staff", Ratio (1, 4), { restAt (-6) }, { 0xE4E5 }, 4.0f, { -3.1f } },
        { "breve", Ratio (2), { restAt (0) }, {}, 4.0f, {} },
        { "shorter than a 128th", Ratio (1, 256), { restAt (0) }, {}, 4.0f, {} },
        { "no rest record", Ratio (1, 4), { { 0 }, { 2 } }, {}, 2.4f, {} },
    };

    NotationTypeface typeface;
    readRestTypeface (typeface);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChordGraph g;
        graph::ChordToken* chord = g.chord (c.notes, c.duration);
        ChordState state;
        state.collectNotes (chord);
        state.tupletActual = c.tupletActual;
        state.tupletNormal = c.tupletNormal;
        modern::Stamp stamp (g.island);
        Box2 extent;
        state.engraveRests (stamp, &typeface, modern::House(), extent);

        const Drawn d = drawnRests (stamp);
        EXPECT_EQ (d.codes, c.codes);
        // Checked on the state as well as on the graphics, because the cases that draw nothing
        // still settle a scale.
        EXPECT_NEAR (state.restScale * 4.0f, c.scale, 1.0e-6f);
        // The loop below indexes the lists by c.ys, so a differing count has to end the test here.
        ASSERT_EQ (d.ys.size(), c.ys.size());
        for (size_t i = 0; i < d.ys.size(); ++i)
        {
            EXPECT_NEAR (d.scales[i], c.scale, 1.0e-6f);
            EXPECT_NEAR (d.ys[i], c.ys[i], 1.0e-5f);
        }
        // The breve and the 1/256 have a rest record but draw nothing, so their rest nodes would
        // not match the empty list of drawn ones.
        if (! c.codes.empty())
        {
            EXPECT_EQ (d.nodes, restNodes (chord));
        }

        // The extent takes in every drawn glyph: the 0.5 em squares from each rest's y.
        if (c.ys.empty())
        {
            EXPECT_TRUE (extent.isEmpty());
        }
        else
        {
            // Two whole rests at scale 3.4 have squares of side 1.7, so the extent runs from -1.0
            // up to 1.0 + 1.7 = 2.7.
            const float side = 0.5f * c.scale;
            EXPECT_NEAR (extent.left(), 0.0f, 1.0e-5f);
            EXPECT_NEAR (extent.right(), side, 1.0e-5f);
            EXPECT_NEAR (extent.bottom(), *std::min_element (c.ys.begin(), c.ys.end()), 1.0e-5f);
            EXPECT_NEAR (extent.top(), *std::max_element (c.ys.begin(), c.ys.end()) + side, 1.0e-5f);
        }
    }
}

// Zero, negative and empty durations have no glyph code. Two rest records are present, yet not
// even a graphic without glyph may appear, unlike the case of a glyph the typeface lacks.
TEST (Rests, ADurationWithoutUndottedValueDrawsNothing)
{
    NotationTypeface typeface;
    readRestTypeface (typeface);

    for (Ratio damaged : { Ratio (0), Ratio (-1, 4), Ratio::empty(), Ratio (-3) })
    {
        SCOPED_TRACE (damaged.toString());
        ChordGraph g;
        ChordState state;
        state.collectNotes (g.chord ({ restAt (0), restAt (2) }, damaged));
        modern::Stamp stamp (g.island);
        Box2 extent;
        state.engraveRests (stamp, &typeface, modern::House(), extent);
        EXPECT_TRUE (stamp.graphics.empty());
        EXPECT_TRUE (extent.isEmpty());
        EXPECT_EQ (modern::restGlyphCode (damaged), 0);
    }
}

TEST (Rests, AMissingGlyphAddsAGraphicButNoExtent)
{
    NotationTypeface typeface;
    // 0xE4E6 is the eighth rest, the glyph that the 1/8 chord below asks for.
    readRestTypeface (typeface, { 0xE4E6 });

    ChordGraph g;
    graph::ChordToken* chord = g.chord ({ restAt (1) }, Ratio (1, 8));
    ChordState state;
    state.collectNotes (chord);
    modern::Stamp stamp (g.island);
    // Starts non-empty with its top at 0, so a rest at y 0.5 that wrongly counted would show as a
    // raised top.
    Box2 extent (-1.0f, -1.0f, 0.0f, 0.0f);
    state.engraveRests (stamp, &typeface, modern::House(), extent);

    ASSERT_EQ (stamp.graphics.size(), 1u);
    EXPECT_EQ (stamp.graphics[0]->glyph, nullptr);
    EXPECT_EQ (stamp.graphics[0]->node, restNodes (chord)[0]);
    EXPECT_FLOAT_EQ (stamp.graphics[0]->transform.f, 0.5f);
    EXPECT_EQ (extent.left(), -1.0f);
    EXPECT_EQ (extent.top(), 0.0f);

    // Without any typeface alike.
    modern::Stamp bare (g.island);
    // The same state is engraved a second time, into a new stamp and an empty box, so the outcome
    // does not depend on what the extent held before.
    Box2 none;
    state.engraveRests (bare, nullptr, modern::House(), none);
    EXPECT_EQ (bare.graphics.size(), 1u);
    EXPECT_TRUE (none.isEmpty());
}
