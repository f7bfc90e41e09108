/*
 * Engraves small chords with the shipped fonts and house settings and checks which graphics come
 * out, in which order and where. Most tests describe a chord as notes plus a Shape, let Engraved
 * build the token, collect its notes and engrave them into a stamp, then read that stamp back.
 * Graphics carry no type name, so kindOf derives one from glyph, node and colour, and the expected
 * lists and the ofKind lookups rest on those names. Expected heights go through yOf, the same
 * staff geometry the context's house gives, while a few ledger and text offsets are written out as
 * plain numbers.
 */
#include "engraving/ChordState.h"
#include "engraving/EngravingContext.h"

#include "EngravingFixtures.h"
#include "ShippedFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace engravingtest;
using modern::ChordState;
using modern::PreparedGraphics;
using modern::Stamp;

namespace
{
// SMuFL code point of the up-stem eighth flag. Flags on down stems are recognised by it too: they
// are the same glyph with a negative vertical scale, not a separate one.
constexpr std::int32_t flag8thUp = 0xE240;

// The cases fill this by position, so the order of the fields matters: { Ratio (1, 12), true,
// false, 3, 2 } is a stem-up, unbeamed note of a 3:2 triplet.
struct Shape   // duration, stem and tuplet of the chord
{
    // The sounding length, after the tuplet has shortened it. The written value is this times
    // tupletActual / tupletNormal: 1/12 in a 3:2 triplet is written as 1/12 * 3/2 = 1/8.
    Ratio duration = Ratio (1, 4);
    bool stemUp = true;
    bool beamed = false;
    int tupletActual = 1, tupletNormal = 1;
    bool showAccidentals = false;   // else every record displays none
};

// A chord engraved with the shipped context.
struct Engraved
{
    ChordGraph graph;
    // Kept so that tests can compare a graphic's node with the token itself; flags of a chord with
    // several notes and dots carry it.
    graph::ChordToken* token = nullptr;
    ChordState chord;
    Stamp stamp { nullptr };

    // The steps depend on their order: prepare edits the token before anything is read from it,
    // collectNotes fills the records, and only then can the accidentals, stem, beam and tuplet be
    // set by hand, all before engrave draws from them.
    Engraved (const std::vector<ChordNote>& notes, const Shape& setup,
              const std::function<void (graph::ChordToken&)>& prepare = {})
    {
        token = graph.chord (notes, setup.duration);
        if (prepare)
            prepare (*token);
        chord.collectNotes (token);
        // An accidental of -1 displays nothing but still leaves a graphic without glyph, which is
        // why most expected lists contain "acc-" for each note.
        if (! setup.showAccidentals)
            for (auto& record : chord.notes)
                record.accidental = -1;
        chord.stemUp = setup.stemUp;
        chord.beamed = setup.beamed;
        chord.tupletActual = setup.tupletActual;
        chord.tupletNormal = setup.tupletNormal;
        // The same context kindOf looks in. Glyphs are matched by address, so engraving with
        // another context's table would leave heads and dots unrecognised.
        const modern::EngravingContext& context = shippedContext();
        chord.engrave (stamp, context.house, context.preparedGraphics, context.notationTypeface(), &context.fonts);
    }

    // The graphics of one kind in drawing order. The pointers refer to graphics owned by this
    // object's stamp and must not outlive it.
    std::vector<const Stamp::Graphic*> ofKind (const std::string& kind) const;
};

// What a graphic shows: "ledger7", "head0", "dot", "acc14" (a table slot), "acc-" (an
// accidental place without glyph), "stem", "flag", "rest", "text".
std::string kindOf (const Stamp::Graphic& g)
{
    const PreparedGraphics& table = shippedContext().preparedGraphics;
    // The table comes first, because a glyph found in it is identified by its slot alone; the
    // tests below only sort out what is left.
    for (int slot = 0; slot < PreparedGraphics::slotCount; ++slot)
        if (g.glyph == table.slot (slot))
        {
            // 7 and 8 are the narrow ledger lines, 9 and 10 the wide ones used where a second
            // needs room on both sides of the stem.
            if (slot >= 7 && slot <= 10)
                return "ledger" + std::to_string (slot);
            // The accidental slots; among them a sharp is 14 and a double flat 11.
            if (slot >= 11 && slot <= 15)
                return "acc" + std::to_string (slot);
            if (slot == 16)
                return "dot";
            // Any slot not caught above counts as a head: 0 is black, 3 half and 6 whole.
            return "head" + std::to_string (slot);
        }
    // Glyphs from outside the table are flags or rests, so anything that is not the flag character
    // is reported as a rest.
    if (g.glyph != nullptr)
        return g.glyph->characterCode == flag8thUp ? "flag" : "rest";
    // Without a glyph, the node decides: an accidental place belongs to its note, whereas stems
    // and annotation texts have no node and are told apart by colour.
    if (g.node != nullptr)
        return "acc-";
    return g.colour == modern::House().nonHarmonicTextColor ? "text" : "stem";
}

std::vector<std::string> kinds (const Stamp& stamp)
{
    std::vector<std::string> result;
    for (const auto& g : stamp.graphics)
        result.push_back (kindOf (*g));
    return result;
}

std::vector<const Stamp::Graphic*> Engraved::ofKind (const std::string& kind) const
{
    std::vector<const Stamp::Graphic*> result;
    for (const auto& g : stamp.graphics)
        if (kindOf (*g) == kind)
            result.push_back (g.get());
    return result;
}

// Positions count lines and spaces from the middle of the staff: even ones lie on lines, odd ones
// in spaces, and y grows upwards.
float yOf (int position)
{
    return modern::staffPositionToY (position, 5, shippedContext().house);
}
} // namespace

TEST (ChordEngraving, NoteheadSlotAndDotCount)
{
    struct Case
    {
        Ratio duration;
        int maxDots;
        int slot;
        // -1 when no number of dots up to the maximum gives the duration, as opposed to 0 for a
        // plain value.
        int dots;
    };
    // A value with n dots is the plain one times 2 - 1/2^n. So 7/16 = 1/4 * 7/4 has two dots and
    // fails with a maximum of one, 5/16 = 1/4 * 5/4 fits no count, and 511/1024 = 1/4 * 511/256
    // needs exactly eight.
    const Case cases[] = {
        { Ratio (1, 4), 4, 0, 0 },      { Ratio (1, 16), 4, 0, 0 },    { Ratio (3, 8), 4, 0, 1 },
        { Ratio (7, 16), 4, 0, 2 },     { Ratio (7, 16), 1, 0, -1 },   { Ratio (5, 16), 4, 0, -1 },
        { Ratio (1, 2), 4, 3, 0 },      { Ratio (3, 4), 4, 3, 1 },     { Ratio (1), 4, 6, 0 },
        { Ratio (2), 4, 6, 0 },         { Ratio (3, 2), 4, 6, 1 },     { Ratio (1, 12), 4, 0, -1 },
        // Eight dots are tried at most, whatever a stored maximum says.
        { Ratio (511, 1024), INT_MAX, 0, 8 }, { Ratio (1023, 2048), INT_MAX, 0, -1 },
        { Ratio (3, 8), -5, 0, -1 },
        // Durations that are not positive: a black head, no dots.
        { Ratio (0), 4, 0, -1 },        { Ratio (-1, 4), 4, 0, -1 },   { Ratio(), 4, 0, -1 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (modern::noteheadSlot (c.duration), c.slot) << c.duration.toString();
        EXPECT_EQ (modern::dotCount (c.duration, c.maxDots), c.dots) << c.duration.toString() << " max " << c.maxDots;
    }
}

// Which graphics a chord draws, in drawing order.
TEST (ChordEngraving, GraphicsOfAChord)
{
    struct Case
    {
        const char* name;
        std::vector<ChordNote> notes;
        Shape setup;
        std::vector<std::string> expected;
    };
    const Shape quarter;
    // The order is ledger lines, stem, heads or rests, dots, accidentals, flags. A beamed chord
    // draws neither stem nor flags here. Notes at 6, 7 and 10 need lines at 6, 8 and 10, and only
    // the one at 6 touches the second, so it alone is wide. Dots of notes on lines move to the
    // space above: 0 and 1 share row 1, while 0 and 2 take rows 1 and 3.
    const Case cases[] = {
        { "whole: no stem", { { 0 } }, { Ratio (1) }, { "head6", "acc-" } },
        { "dotted half", { { 0 } }, { Ratio (3, 4) }, { "stem", "head3", "dot", "acc-" } },
        { "quarter", { { 0 } }, quarter, { "stem", "head0", "acc-" } },
        { "sixteenth: two flags", { { -4 } }, { Ratio (1, 16) }, { "stem", "head0", "acc-", "flag", "flag" } },
        { "triplet eighth: one flag", { { -4 } }, { Ratio (1, 12), true, false, 3, 2 }, { "stem", "head0", "acc-", "flag" } },
        // Heads and dots of tuplets show the written value.
        { "triplet quarter: no flag", { { -4 } }, { Ratio (1, 6), true, false, 3, 2 }, { "stem", "head0", "acc-" } },
        { "triplet half: a half head", { { 0 } }, { Ratio (1, 3), true, false, 3, 2 }, { "stem", "head3", "acc-" } },
        { "triplet whole: no stem", { { 0 } }, { Ratio (2, 3), true, false, 3, 2 }, { "head6", "acc-" } },
        { "dotted triplet quarter", { { 0 } }, { Ratio (1, 4), true, false, 3, 2 }, { "stem", "head0", "dot", "acc-" } },
        { "a triplet's rest", { restAt (0) }, { Ratio (1, 6), true, false, 3, 2 }, { "rest" } },
        { "beamed dotted eighth: head and dot", { { -4 } }, { Ratio (3, 16), true, true }, { "head0", "dot", "acc-" } },
        { "a note on the second ledger line", { { 8 } }, quarter, { "ledger7", "ledger7", "stem", "head0", "acc-" } },
        { "a second up there: wide lines", { { 8 }, { 9 } }, quarter,
          { "ledger9", "ledger9", "stem", "head0", "head0", "acc-", "acc-" } },
        { "below, stem down", { { -8 } }, { Ratio (1, 4), false }, { "ledger8", "ledger8", "stem", "head0", "acc-" } },
        { "a second below, stem down", { { -8 }, { -9 } }, { Ratio (1, 4), false },
          { "ledger10", "ledger10", "stem", "head0", "head0", "acc-", "acc-" } },
        { "only the lines a cluster reaches over are wide", { { 6 }, { 7 }, { 10 } }, quarter,
          { "ledger9", "ledger7", "ledger7", "stem", "head0", "head0", "head0", "acc-", "acc-", "acc-" } },
        { "double dotted quarter", { { 0 } }, { Ratio (7, 16) }, { "stem", "head0", "dot", "dot", "acc-" } },
        { "5/16 has no dots", { { 0 } }, { Ratio (5, 16) }, { "stem", "head0", "acc-" } },
        { "a second shares its dot row", { { 0 }, { 1 } }, { Ratio (3, 8) },
          { "stem", "head0", "head0", "dot", "acc-", "acc-" } },
        { "a third has two rows", { { 0 }, { 2 } }, { Ratio (3, 8) },
          { "stem", "head0", "head0", "dot", "dot", "acc-", "acc-" } },
        { "shown accidentals", { { 0, Accidental::sharp }, { 4, Accidental::doubleFlat } }, { Ratio (1, 4), true, false, 1, 1, true },
          { "stem", "head0", "head0", "acc14", "acc11" } },
        { "zero duration: a black head only", { { 0 } }, { Ratio (0) }, { "head0", "acc-" } },
        { "negative duration: a black head only", { { 0 } }, { Ratio (-1, 8) }, { "head0", "acc-" } },
        { "a dotted rest", { restAt (0) }, { Ratio (3, 8) }, { "rest", "dot" } },
        { "a rest in a chord", { { -4 }, restAt (4) }, { Ratio (1, 8) }, { "stem", "head0", "rest", "acc-", "acc-", "flag" } },
        { "no notes", {}, quarter, {} },
    };
    for (const Case& c : cases)
    {
        const Engraved e (c.notes, c.setup);
        EXPECT_EQ (kinds (e.stamp), c.expected) << c.name;
    }
}

// Stem lengths and the flags hanging from the tip, for both directions.
TEST (ChordEngraving, StemsAndFlags)
{
    struct Case
    {
        const char* name;
        int position;
        Shape setup;
        // The note's position plus or minus the steps in the name: -4 + 8 = 4 for the sixteenth, 4
        // - 9 = -5 for the 32nd with its stem down.
        int tipPosition;
    };
    const Case cases[] = {
        { "sixteenth up: 7 + 1 steps", -4, { Ratio (1, 16) }, 4 },
        { "eighth up: 7 steps", -4, { Ratio (1, 8) }, 3 },
        { "triplet eighth up: one step longer", -4, { Ratio (1, 12), true, false, 3, 2 }, 4 },
        { "32nd down: 7 + 2 steps", 4, { Ratio (1, 32), false }, -5 },
        { "quarter up into the ledger lines", 0, { Ratio (1, 4) }, 7 },
    };
    for (const Case& c : cases)
    {
        const Engraved e ({ { c.position } }, c.setup);
        EXPECT_NEAR (e.chord.stemTip.y, yOf (c.tipPosition), 1.0e-4f) << c.name;

        const auto flags = e.ofKind ("flag");
        const float direction = c.setup.stemUp ? 1.0f : -1.0f;
        // Flags start at the tip and step one unit each towards the head: a sixteenth pointing up
        // has them at tip.y and tip.y - 1. The quarter has none and skips the loop.
        for (std::size_t i = 0; i < flags.size(); ++i)
        {
            const Affine& t = flags[i]->transform;
            EXPECT_FLOAT_EQ (t.e, e.chord.stemTip.x) << c.name;
            EXPECT_NEAR (t.f, e.chord.stemTip.y - direction * float (i), 1.0e-4f) << c.name;
            EXPECT_FLOAT_EQ (t.a, 4.0f) << c.name;
            // The negative scale mirrors the up flag vertically for a down stem.
            EXPECT_FLOAT_EQ (t.d, 4.0f * direction) << c.name;
            // With a single note the flags belong to that note, unlike those of the two-note chord
            // below.
            EXPECT_EQ (flags[i]->node, e.chord.notes.front().node) << c.name;
        }

        // The stem stands on the head's side and reaches the tip.
        const auto stems = e.ofKind ("stem");
        ASSERT_EQ (stems.size(), 1u) << c.name;
        const Box2 box = stems[0]->bounds();
        if (c.setup.stemUp)
            EXPECT_GT (box.top(), e.chord.stemTip.y) << c.name;
        else
            EXPECT_LT (box.bottom(), e.chord.stemTip.y) << c.name;
        EXPECT_EQ (stems[0]->node, nullptr);
    }

    // A chord's flags belong to the token.
    const Engraved chord ({ { -4 }, { -2 } }, { Ratio (1, 16) });
    for (const Stamp::Graphic* flag : chord.ofKind ("flag"))
        EXPECT_EQ (flag->node, chord.token);
}

// The stem graphic's own head is hollow for half notes, dotted or not, and filled otherwise.
TEST (ChordEngraving, StemHeadIsHollowForHalfNotes)
{
    const std::pair<Shape, bool> cases[] = { { { Ratio (1, 2) }, true },
                                             { { Ratio (3, 4) }, true },
                                             { { Ratio (1, 4) }, false },
                                             { { Ratio (3, 8) }, false },
                                             // a triplet half and a triplet quarter
                                             { { Ratio (1, 3), true, false, 3, 2 }, true },
                                             { { Ratio (1, 6), true, false, 3, 2 }, false } };
    for (const auto& [setup, hollow] : cases)
    {
        const Engraved e ({ { 1 } }, setup);
        const auto stems = e.ofKind ("stem");
        ASSERT_EQ (stems.size(), 1u);
        // The probe lies inside the head at the note's own position, so a filled head contains it
        // and a hollow one has its hole there. It must use the same position as the note engraved
        // above.
        EXPECT_EQ (stems[0]->frameworkPath().contains (0.0f, yOf (1)), ! hollow) << setup.duration.toString();
    }
}

// Heads, ledger lines and dots land where the staff geometry puts them.
TEST (ChordEngraving, PlacesOfHeadsLedgerLinesAndDots)
{
    const modern::House& house = shippedContext().house;
    const PreparedGraphics& table = shippedContext().preparedGraphics;

    const Engraved high ({ { 8 }, { 9 } }, { Ratio (7, 16) });
    const auto ledgers = high.ofKind ("ledger9");
    ASSERT_EQ (ledgers.size(), 2u);
    // The lines at positions 6 and 8, drawn from the staff outwards. Both are wide because the
    // second sits on the outer one.
    EXPECT_NEAR (ledgers[0]->transform.f, 3.1f, 1.0e-4f);
    EXPECT_NEAR (ledgers[1]->transform.f, 4.06f, 1.0e-4f);
    EXPECT_EQ (ledgers[0]->node, nullptr);

    const auto heads = high.ofKind ("head0");
    ASSERT_EQ (heads.size(), 2u);
    EXPECT_FLOAT_EQ (heads[0]->transform.e, 0.0f);
    // Shifting by the head width less the stem width lets both heads overlap the one stem between
    // them.
    EXPECT_FLOAT_EQ (heads[1]->transform.e, house.NoteheadWidthPrecise - house.StemWidth);   // across the stem
    EXPECT_NEAR (heads[1]->transform.f, yOf (9), 1.0e-4f);
    EXPECT_EQ (heads[1]->node, high.chord.notes[1].node);

    // Dots: right of the displaced head, rows at 9 (for 8 and for 9 alike), two per row.
    const auto dots = high.ofKind ("dot");
    ASSERT_EQ (dots.size(), 2u);
    // The displaced head's offset, plus the right edge of a black head, plus the gap before the
    // first dot.
    const float x0 = house.NoteheadWidthPrecise - house.StemWidth + table.slot (0)->bounds().right()
                     + house.RhythmicDotNoteheadDistance;
    EXPECT_NEAR (dots[0]->transform.e, x0, 1.0e-4f);
    EXPECT_NEAR (dots[1]->transform.e, x0 + house.RhythmicDotSpacing, 1.0e-4f);
    EXPECT_NEAR (dots[0]->transform.f, yOf (9), 1.0e-4f);
    EXPECT_EQ (dots[0]->node, high.token);
}

TEST (ChordEngraving, Annotations)
{
    const modern::House& house = shippedContext().house;
    struct Case
    {
        const char* name;
        int position;
        Ratio duration;
        const char* text;   // null: no property
        float x;            // of the text graphic; < 0 when none is drawn
        // The text goes to the nearest line below the note: one step down from a space (1 to 0, -1
        // to -2), two from a line (2 to 0).
        int linePosition;
    };
    const Case cases[] = {
        { "under a note in a space", 1, Ratio (1, 4), "PT", 1.0f, 0 },
        { "under a note on a line", 2, Ratio (1, 4), "NT", 1.0f, 0 },
        { "after the dots", -1, Ratio (3, 8), "4-3", 1.0f + house.RhythmicDotNoteheadDistance, -2 },
        { "empty text", 0, Ratio (1, 4), "", -1.0f, 0 },
        { "no property", 0, Ratio (1, 4), nullptr, -1.0f, 0 },
    };
    for (const Case& c : cases)
    {
        const Engraved e ({ { c.position } }, { c.duration }, [&] (graph::ChordToken& token)
                          {
                              // A null text leaves the property untouched, so that the case really
                              // starts from a note without any.
                              if (c.text != nullptr)
                                  token.noteNodes().front()->property ("Annotation") = c.text;
                          });
        const auto texts = e.ofKind ("text");
        if (c.x < 0.0f)
        {
            EXPECT_TRUE (texts.empty()) << c.name;
            // Engraving must leave the properties as they were: an empty annotation stays, and
            // looking for a missing one does not create it.
            EXPECT_EQ (e.token->noteNodes().front()->properties.size(), c.text != nullptr ? 1u : 0u) << c.name;
            continue;
        }
        ASSERT_EQ (texts.size(), 1u) << c.name;
        EXPECT_GT (texts[0]->contours().size(), 0u) << c.name;
        EXPECT_NEAR (texts[0]->transform.e, c.x, 1.0e-4f) << c.name;
        EXPECT_NEAR (texts[0]->transform.f, yOf (c.linePosition) + 0.11f, 1.0e-4f) << c.name;
        EXPECT_EQ (texts[0]->node, nullptr) << c.name;
    }
}

// Accidentals stack leftwards: the highest first, nearest the heads, then the lowest, then
// inwards; every one clears the heads.
TEST (ChordEngraving, AccidentalPlacement)
{
    struct Case
    {
        const char* name;
        std::vector<ChordNote> notes;   // lowest first
        bool stemUp;
        // For sharps on -2, 0 and 2 the top one is placed nearest the heads, the bottom one left
        // of it and the middle one furthest out, which read from the left gives 1, 0, 2.
        std::vector<int> leftToRight;   // indices of the notes (lowest first) by accidental x
        bool topAndBottomAlign;
    };
    const Case cases[] = {
        { "three sharps, stem up", { { -2, Accidental::sharp }, { 0, Accidental::sharp }, { 2, Accidental::sharp } }, true,
          { 1, 0, 2 }, false },
        { "three sharps, stem down", { { -2, Accidental::sharp }, { 0, Accidental::sharp }, { 2, Accidental::sharp } }, false,
          { 1, 0, 2 }, false },
        { "far apart: both nearest the heads", { { -6, Accidental::sharp }, { 6, Accidental::sharp } }, true, { 0, 1 }, true },
    };
    for (const Case& c : cases)
    {
        // The last value turns accidentals on; otherwise the records would be reset to -1 and
        // there would be no glyphs to measure.
        const Engraved e (c.notes, { Ratio (1, 4), c.stemUp, false, 1, 1, true });
        std::vector<const Stamp::Graphic*> accidentals;
        for (const auto& g : e.stamp.graphics)
            if (kindOf (*g).rfind ("acc", 0) == 0)
                accidentals.push_back (g.get());
        ASSERT_EQ (accidentals.size(), c.notes.size()) << c.name;
        // After this, index i means the same note in accidentals and in c.notes, which the height
        // check and leftToRight both rely on.
        if (! c.stemUp)
            std::reverse (accidentals.begin(), accidentals.end());   // records run downwards

        // The leftmost edge of the heads, at most 0; a head displaced to the left by a down stem
        // would move it further out.
        float headsLeft = 0.0f;
        for (const Stamp::Graphic* head : e.ofKind ("head0"))
            headsLeft = std::min (headsLeft, head->boundsUnder (Affine()).left());

        for (std::size_t i = 0; i < accidentals.size(); ++i)
        {
            EXPECT_NEAR (accidentals[i]->transform.f, yOf (c.notes[i].position), 1.0e-4f) << c.name;
            EXPECT_LE (accidentals[i]->boundsUnder (Affine()).right(), headsLeft + 1.0e-3f) << c.name;
        }
        for (std::size_t k = 0; k + 1 < c.leftToRight.size(); ++k)
        {
            const float left = accidentals[std::size_t (c.leftToRight[k])]->transform.e;
            const float right = accidentals[std::size_t (c.leftToRight[k + 1])]->transform.e;
            // Far enough apart, the top and bottom accidentals share one column; otherwise
            // neighbours in the list must differ by more than 0.3, so that rounding cannot pass
            // for a separate column.
            if (c.topAndBottomAlign)
                EXPECT_NEAR (left, right, 1.0e-4f) << c.name;
            else
                EXPECT_LT (left, right - 0.3f) << c.name;
        }
    }
}
