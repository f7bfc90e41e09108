/*
 * Runs engraving passes over small hand-built music graphs and checks what they leave behind:
 * graphics in each island's stamp, offsets and stem directions on the chords, context properties
 * on the islands, and text on standard output. A graph is filled first, then handed to a piece,
 * then engraved; the tests fetch stamps after a pass. Where an expected position is hard to state
 * as a number, a second graph is engraved as reference and the two drawings are compared.
 */
#include "engraving/Engraver.h"

#include "engraving/PieceFixtures.h"

#include <gtest/gtest.h>

namespace engraving_engraver_test
{

using namespace piecetest;
using modern::Piece;
using modern::Stamp;

namespace
{
// Engraves a hand-built graph through a piece that owns it.
struct Engraved
{
    explicit Engraved (HandGraph* graph) : music (graph), piece (graph, modern::House(), &context()) {}

    // Returns what the pass printed, so a test can demand silence or an exact message. GoogleTest
    // allows one stdout capture at a time, so calls to this must not be nested in another capture.
    std::string pass (bool all)
    {
        testing::internal::CaptureStdout();
        piece.engrave (all);
        return testing::internal::GetCapturedStdout();
    }

    HandGraph* music;
    Piece piece;
};

// Recognises an accidental by the identity of its glyph pointer, compared with five consecutive
// prepared slots. The null check matters because an unfilled slot is null too and would otherwise
// match a graphic that has no glyph.
bool isAccidental (const Stamp::Graphic& graphic)
{
    for (int code = 0; code <= 4; ++code)
        if (graphic.glyph != nullptr
            && graphic.glyph == context().preparedGraphics.slot (modern::PreparedGraphics::firstAccidental + code))
            return true;
    return false;
}

// Bounds of the graphics from..to, less the accidentals: those of voices sharing a staff
// are placed together, so they need not keep their places of the chord alone.
Box2 boundsOf (const Stamp& stamp, std::size_t from, std::size_t to)
{
    // The range is half open: from is included, to is not. The caller must keep to within the
    // number of graphics, as the indexing is unchecked.
    Box2 box;
    for (std::size_t i = from; i < to; ++i)
        if (! isAccidental (*stamp.graphics[i]))
            box.unionWith (stamp.graphics[i]->boundsUnder (Affine()));
    return box;
}

struct CollisionCase
{
    const char* name;
    std::initializer_list<int> lower;   // voice 2, stem down, engraved first
    Ratio lowerDuration;
    std::initializer_list<int> upper;   // voice 1, stem up
    Ratio upperDuration;
    // True if the lower chord is expected to move by -1.4; the upper chord is expected to stay at
    // 0 in either case.
    bool shifted;
};
} // namespace

TEST (IslandEngraver, TheLowerOfTwoCollidingVoicesMovesLeftWithAllItDrew)
{
    // Positions count staff steps, so { 0 } against { 1 } is a second. In the overlapping chords
    // it is the inner pair 2 and 1 that collides, though the lowest notes are three steps apart.
    // At a unison the durations decide: quarter with eighth stays in place, while half with
    // quarter, or two wholes, moves.
    const CollisionCase cases[] = {
        { "second apart", { 0 }, Ratio (1, 4), { 1 }, Ratio (1, 4), true },
        { "unison half and quarter", { 0 }, Ratio (1, 2), { 0 }, Ratio (1, 4), true },
        { "unison quarter and eighth", { 0 }, Ratio (1, 4), { 0 }, Ratio (1, 8), false },
        { "unison two wholes", { 0 }, Ratio (1), { 0 }, Ratio (1), true },
        { "unison two quarters", { 0 }, Ratio (1, 4), { 0 }, Ratio (1, 4), false },
        { "a third apart", { 0 }, Ratio (1, 4), { 2 }, Ratio (1, 4), false },
        { "overlapping chords", { -2, 2 }, Ratio (1, 4), { 1, 5 }, Ratio (1, 4), true },
    };
    for (const CollisionCase& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The lower chord alone gives its unshifted drawing.
        auto* alone = new HandGraph;
        // The arguments are island, voice, staff, positions and duration. Voice and staff must
        // equal those of the lower chord in the second graph, or the two drawings could not be
        // compared.
        alone->chord (0, 2, 1, c.lower, c.lowerDuration);
        Engraved reference (alone);
        reference.pass (true);
        const Stamp& referenceStamp = stampOf (alone->islands[0]);

        auto* both = new HandGraph;
        // The lower chord has to be added before the upper one: the comparison below takes the
        // first n graphics of the shared stamp to be its drawing.
        graph::ChordToken* a = both->chord (0, 2, 1, c.lower, c.lowerDuration);
        graph::ChordToken* b = both->chord (0, 1, 1, c.upper, c.upperDuration);
        Engraved engraved (both);
        engraved.pass (true);
        const Stamp& stamp = stampOf (both->islands[0]);

        EXPECT_FLOAT_EQ (a->engravingOffset, c.shifted ? -1.4f : 0.0f);
        EXPECT_FLOAT_EQ (b->engravingOffset, 0.0f);
        const std::size_t n = referenceStamp.graphics.size();
        ASSERT_GT (n, 0u);
        // Guards the indexing in boundsOf, which reads the first n graphics of this stamp.
        ASSERT_GE (stamp.graphics.size(), n);
        const Box2 drawn = boundsOf (stamp, 0, n), expected = boundsOf (referenceStamp, 0, n);
        // Both edges are compared with the same offset added, so a drawing that was stretched, or
        // of which just a part moved, fails. In the unshifted cases the offset is 0 and the edges
        // must coincide with the reference.
        EXPECT_NEAR (drawn.left(), expected.left() + a->engravingOffset, 1e-4);
        EXPECT_NEAR (drawn.right(), expected.right() + a->engravingOffset, 1e-4);
        // This field holds the stem direction settled for the chord: -1 is down, 1 is up.
        EXPECT_EQ (a->workField2, -1);
        EXPECT_EQ (b->workField2, 1);
    }
}

TEST (IslandEngraver, ThreeChordsOnOneIslandAreNeverShifted)
{
    auto* g = new HandGraph;
    // Voices 2 and 1 repeat the "second apart" pair that shifts when alone on an island. The third
    // chord is what turns the shift off, even though its note is again just one step away.
    graph::ChordToken* chords[] = { g->chord (0, 2, 1, { 0 }), g->chord (0, 1, 1, { 1 }), g->chord (0, 3, 1, { 2 }) };
    Engraved engraved (g);
    engraved.pass (true);
    for (const graph::ChordToken* c : chords)
        EXPECT_FLOAT_EQ (c->engravingOffset, 0.0f);
}

TEST (IslandEngraver, StemDirectionsComeFromTheVoiceTable)
{
    auto* g = new HandGraph;
    graph::ChordToken* up = g->chord (0, 1, 1, { 6 });         // voice 1 stems up though high
    graph::ChordToken* unknown = g->chord (0, 99, 1, { -6 });  // a voice the table does not hold
    Engraved engraved (g);
    engraved.pass (true);
    EXPECT_EQ (up->workField2, 1);
    // Undecided: the chord chooses, pointing away from its low note.
    EXPECT_EQ (unknown->workField2, 1);
    // The island's direction is the lowest chord's, here the undecided one.
    EXPECT_EQ (up->workField1, 0);
    // Both chords carry the island's value. Position -6 is the lowest, and its voice 99 has no
    // entry, so the value is 0 (undecided) and not the 1 that voice 1 would give.
    EXPECT_EQ (unknown->workField1, 0);
}

namespace
{
struct FermataCase
{
    const char* name;
    std::int32_t staff;
    // The voices listed for the staff under test; the other rows of the table stay empty.
    juce::Array<std::int32_t> staffVoices;
    std::vector<std::pair<std::int32_t, bool>> chords;   // voice, with fermata
    // Given in drawing order. It can be shorter than the number of fermatas in the graph, since a
    // staff on which all voices hold one gets a single mark.
    std::vector<bool> expectedAbove;                      // one entry per fermata drawn
};

std::vector<const Stamp::Graphic*> fermatas (const Stamp& stamp)
{
    // The result points into the stamp's own graphics, so use it before another pass engraves that
    // stamp again.
    std::vector<const Stamp::Graphic*> found;
    for (const auto& g : stamp.graphics)
        if (g->glyph != nullptr && g->glyph->characterCode == modern::Engraver::fermataCode)
            found.push_back (g.get());
    return found;
}
} // namespace

TEST (IslandEngraver, FermatasSitAboveTheUpperStaffAndBelowTheLower)
{
    // With a fermata in every voice the staff decides: above for staff 1, below for staff 2. When
    // voice 4 lacks one, the mark of voice 3 goes above although it is on staff 2. Staff 7 has no
    // row in the table, and its mark goes below.
    const FermataCase cases[] = {
        { "one voice, staff 1", 1, { 1 }, { { 1, true } }, { true } },
        { "one voice, staff 2", 2, { 3 }, { { 3, true } }, { false } },
        { "all voices of the staff hold one", 1, { 1, 2 }, { { 1, true }, { 2, true } }, { true } },
        { "one of two voices", 2, { 3, 4 }, { { 3, true }, { 4, false } }, { true } },
        { "staff outside the table", 7, {}, { { 2, true } }, { false } },
    };
    for (const FermataCase& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* g = new HandGraph;
        // The row index is the staff number, so rows 0 to 2 are made and the one equal to c.staff
        // gets the voices. For staff 7 no row matches and all three stay empty.
        g->orderedVoicesPerStaff.clear();
        for (int s = 0; s <= 2; ++s)
            g->orderedVoicesPerStaff.add (s == c.staff ? c.staffVoices : juce::Array<std::int32_t>());
        int position = 0;
        for (const auto& [voice, hasFermata] : c.chords)
        {
            graph::ChordToken* chord = g->chord (0, voice, c.staff, { position });
            // Four steps between chords keeps them clear of the unison and second collisions, so
            // no sideways shift enters the test.
            position += 4;
            if (hasFermata)
                g->fermata (chord);
        }
        Engraved engraved (g);
        engraved.pass (true);
        const auto drawn = fermatas (stampOf (g->islands[0]));
        ASSERT_EQ (drawn.size(), c.expectedAbove.size());
        for (std::size_t i = 0; i < drawn.size(); ++i)
        {
            // Here f is the height of the mark and d its vertical scale. A mark below the staff
            // has a negative d, which turns the glyph upside down, while the size of the
            // horizontal scale stays 5.
            const Affine& t = drawn[i]->transform;
            if (c.expectedAbove[i])
            {
                EXPECT_GE (t.f, 2.25f);
                EXPECT_GT (t.d, 0.0f);
            }
            else
            {
                EXPECT_LE (t.f, -2.25f);
                EXPECT_LT (t.d, 0.0f);
            }
            EXPECT_FLOAT_EQ (std::abs (t.a), 5.0f);
        }
    }
}

TEST (IslandEngraver, AFermataClearsTheStemOfItsVoice)
{
    // Voice 1 stems up from a high note: the fermata goes above the stem's tip.
    auto* g = new HandGraph;
    g->orderedVoicesPerStaff.set (1, { 1 });
    g->fermata (g->chord (0, 1, 1, { 4 }));
    Engraved engraved (g);
    engraved.pass (true);
    const auto drawn = fermatas (stampOf (g->islands[0]));
    ASSERT_EQ (drawn.size(), 1u);
    // Note position and stem height are both in staff steps, and a step is half a unit. A stem of
    // 7 steps, for example, would give (4 + 7) * 0.5 = 5.5.
    EXPECT_FLOAT_EQ (drawn[0]->transform.f, (4.0f + float (modern::House().StemHeight)) * 0.5f);
}

TEST (EngravingPass, WithoutFontsNothingIsEngraved)
{
    auto* g = new HandGraph;
    g->chord (0, 1, 1, { 0 });
    // Built without the Engraved helper, which passes a context in every case; the null context is
    // the point here. The pass has to stop with its message before it creates a stamp.
    Piece piece (g, modern::House(), nullptr);
    testing::internal::CaptureStdout();
    piece.engrave (true);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Typesetting objects for piece are uninitialized.\n");
    EXPECT_EQ (modern::stamp (*g->islands[0]), nullptr);
    EXPECT_FALSE (piece.isReadyToTypeset());
}

TEST (EngravingPass, AClefIslandIsEngravedOnEveryPassOthersOnlyWhenDirty)
{
    auto* g = new HandGraph (2);
    g->token<graph::ClefToken> (0)->clef = Clef::treble;
    g->chord (1, 1, 1, { 0 });
    Engraved engraved (g);
    // Even without the all flag both islands get drawn here, because stamps new to the piece count
    // as dirty.
    EXPECT_EQ (engraved.pass (false), "");
    // These references are used across the later passes, so a pass must keep the stamp objects and
    // replace just their contents.
    Stamp& clef = stampOf (g->islands[0]);
    Stamp& chord = stampOf (g->islands[1]);
    const std::size_t clefItems = clef.graphics.size(), chordItems = chord.graphics.size();
    ASSERT_GT (clefItems, 0u);
    ASSERT_GT (chordItems, 0u);
    EXPECT_FALSE (clef.dirty);
    EXPECT_FALSE (chord.dirty);

    // Marks left on both stamps: the clef's is engraved away, the chord's stays.
    clef.addGraphic();
    chord.addGraphic();
    chord.addMarkupGraphic();
    engraved.pass (false);
    EXPECT_EQ (clef.graphics.size(), clefItems);
    EXPECT_EQ (chord.graphics.size(), chordItems + 1);
    // Markup is cleared on the chord's stamp too, although its graphics were left alone in this
    // pass.
    EXPECT_TRUE (chord.markup.empty());

    engraved.pass (true);
    EXPECT_EQ (chord.graphics.size(), chordItems);
}

TEST (EngravingPass, APassForgetsTheItemsThatWereClickable)
{
    auto* g = new HandGraph;
    g->chord (0, 1, 1, { 0 });
    Engraved engraved (g);
    engraved.pass (true);
    // The registered pointer refers to a graphic that the next full pass replaces. If the list
    // were not emptied, it could be left holding a freed graphic.
    engraved.piece.registerItem (stampOf (g->islands[0]).graphics.front().get());
    engraved.pass (true);
    EXPECT_TRUE (engraved.piece.items.empty());
}

TEST (EngravingPass, ALinkCycleEndsThePass)
{
    auto* g = new HandGraph (3);
    g->chord (2, 1, 1, { 0 });
    // The last island now leads back to the first, and the next line links the first to itself. A
    // walk that did not notice islands it had already visited would not return, so a failure shows
    // as a hang.
    g->islands[2]->addLink (g->islands[0], graph::PartWiseLink, graph::forward);
    g->islands[0]->addLink (g->islands[0], graph::InstantWiseLink, graph::forward);
    Engraved engraved (g);
    engraved.pass (true);
    for (const graph::Island* island : g->islands)
        EXPECT_FALSE (stampOf (island).dirty);
}

TEST (EngravingPass, ASlotHoldingAnotherRecordIsReported)
{
    auto* g = new HandGraph (2);
    // Puts a plain base record where the pass expects a stamp. The pass reports it with two lines,
    // error first, and still gives the other island its stamp.
    g->islands[1]->typesettingInfo.reset (new graph::MusicNode::TypesettingInfo);
    Engraved engraved (g);
    EXPECT_EQ (engraved.pass (true),
               "Error: Non-Stamp class detected while initializing.\nWarning: Stamp not created for MusicNode.\n");
    EXPECT_NE (modern::stamp (*g->islands[0]), nullptr);
}

// The context values the pass wrote on an island, in link order.
static std::vector<std::int32_t> contextValuesOf (const graph::Island* island)
{
    std::vector<graph::Property*> properties;
    island->findAll (properties, graph::PropertyLink, graph::forward, false);
    std::vector<std::int32_t> values;
    for (const graph::Property* p : properties)
        values.push_back (p->value);
    return values;
}

TEST (EngravingPass, TheFirstRowMarksOpeningAndBarLineColumns)
{
    auto* g = new HandGraph (6);
    g->token<graph::BarlineToken> (0);
    g->token<graph::ClefToken> (1)->clef = Clef::treble;
    g->token<graph::KeySignatureToken> (2)->keySignature = 8;
    g->chord (3, 1, 1, { 0 });
    g->token<graph::BarlineToken> (4);
    g->token<graph::ClefToken> (5)->clef = Clef::bass;
    // A stale value from an earlier pass is replaced.
    new graph::Property (g->islands[3], 3);
    Engraved engraved (g);
    engraved.pass (true);
    // One list per island. The bar line, clef and key signature before the music get 3; the chord
    // ends the opening and gets nothing, so its stale 3 must be gone. The bar line after it gets
    // 2, and the later clef gets nothing.
    const std::vector<std::vector<std::int32_t>> expected = { { 3 }, { 3 }, { 3 }, {}, { 2 }, {} };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (contextValuesOf (g->islands[i]), expected[i]) << "island " << i;
}

// The token that ends the opening (here a second bar line before any music) marks nothing;
// the bar lines after it are bar lines.
TEST (EngravingPass, TheTokenThatEndsTheOpeningGetsNoContext)
{
    auto* g = new HandGraph (5);
    g->token<graph::BarlineToken> (0);
    g->token<graph::ClefToken> (1)->clef = Clef::treble;
    g->token<graph::BarlineToken> (2);
    g->chord (3, 1, 1, { 0 });
    g->token<graph::BarlineToken> (4);
    Engraved engraved (g);
    engraved.pass (true);
    // Island 2 gets neither 3 nor 2: its bar line closes the opening but is not yet counted as an
    // ordinary one. Island 4 shows that marking with 2 has begun by then.
    const std::vector<std::vector<std::int32_t>> expected = { { 3 }, { 3 }, {}, {}, { 2 } };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (contextValuesOf (g->islands[i]), expected[i]) << "island " << i;
}

} // namespace engraving_engraver_test
