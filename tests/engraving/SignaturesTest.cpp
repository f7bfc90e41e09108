/*
 * Checks the graphics that clefs, key signatures, meters and barlines leave in a stamp: glyph or
 * outline, place, scale, colour and the token they point back to. Each test runs a table of cases,
 * engraving into a fresh stamp without an island and comparing the result. Messages are part of
 * the behaviour under test, so many calls run inside capturing, which returns what was printed.
 * Unknown clefs and barlines are still drawn, in red and with a warning, while unknown meters and
 * damaged key signatures draw nothing and report an error. Glyph measures come from the shipped
 * fonts, which are loaded once and shared.
 */
#include "engraving/Signatures.h"

#include "ShippedFonts.h"

#include "music/graph/MusicGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using engravingtest::shippedContext;
using engravingtest::shippedGlyph;
using modern::Stamp;

namespace
{
// Red marks a clef or barline kind drawn with a substitute shape; the default colour is the
// ordinary one.
const ColourRGBA red (255, 0, 0);
const ColourRGBA black;

// A glyph and the offset at which it is drawn. Staff coordinates have y 0 on the middle line and
// one unit per staff space, so the outer lines lie at 2 and -2.
struct Place
{
    std::int32_t code;
    float x, y;
};

// A graphic without glyph gets code 0, so it still counts and shows up as a mismatch instead of
// vanishing from the list.
std::vector<Place> placesOf (const Stamp& stamp)
{
    std::vector<Place> places;
    for (const auto& g : stamp.graphics)
        places.push_back ({ g->glyph != nullptr ? g->glyph->characterCode : 0, g->transform.e, g->transform.f });
    return places;
}

// Compares in drawing order. A wrong count leaves this helper before the indexing below, but the
// calling test goes on with its next checks, so name has to identify the case.
void expectPlaces (const std::vector<Place>& actual, const std::vector<Place>& expected, const std::string& name)
{
    ASSERT_EQ (actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].code, expected[i].code) << name << " #" << i;
        EXPECT_NEAR (actual[i].x, expected[i].x, 1.0e-4f) << name << " #" << i;
        EXPECT_NEAR (actual[i].y, expected[i].y, 1.0e-4f) << name << " #" << i;
    }
}

// GoogleTest allows one stdout capture at a time, so action must not start another.
std::string capturing (const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
} // namespace

TEST (Clefs, GlyphPlaceAndColour)
{
    // y is the height of the clef's line, size the factor on the normal scale, and logged tells
    // whether a warning is expected.
    struct Case
    {
        ClefCode clef;
        float size;
        std::int32_t glyph;
        float y;
        bool red;
        bool logged;
    };
    // The red cases take the glyph of the bass clef, 0xE062, but not its height: the French violin
    // clef sits at -2, the subbass clef at 2. Known clefs among them stay silent, while the codes
    // 0 and 40 name no clef and also log a warning.
    const Case cases[] = {
        { Clef::treble, 1.0f, 0xE050, -1.0f, false, false }, { Clef::bass, 1.0f, 0xE062, 1.0f, false, false },
        { Clef::alto, 1.0f, 0xE05C, 0.0f, false, false },    { Clef::soprano, 1.0f, 0xE05C, -2.0f, false, false },
        { Clef::mezzoSoprano, 1.0f, 0xE05C, -1.0f, false, false }, { Clef::tenor, 1.0f, 0xE05C, 1.0f, false, false },
        { Clef::cBaritone, 1.0f, 0xE05C, 2.0f, false, false }, { Clef::treble, 0.8f, 0xE050, -1.0f, false, false },
        { Clef::treble8va, 1.0f, 0xE062, 0.0f, true, false }, { Clef::tenorVoice, 1.0f, 0xE062, -1.0f, true, false },
        { Clef::frenchViolin, 1.0f, 0xE062, -2.0f, true, false }, { Clef::subbass, 1.0f, 0xE062, 2.0f, true, false },
        { Clef::percussion, 1.0f, 0xE062, 0.0f, true, false }, { 0, 1.0f, 0xE062, 0.0f, true, true },
        { 40, 1.0f, 0xE062, 0.0f, true, true },
    };
    for (const Case& c : cases)
    {
        Stamp stamp (nullptr);
        const std::string log = capturing ([&] { modern::engraveClef (shippedContext(), stamp, c.clef, c.size); });
        // rfind with position 0 can match only at the very start, so this is a test for the
        // prefix.
        EXPECT_EQ (log.rfind ("Warning: ", 0) == 0, c.logged) << c.clef << " " << log;
        ASSERT_EQ (stamp.graphics.size(), 1u);
        const Stamp::Graphic& g = *stamp.graphics[0];

        // A copy of the glyph's outline, not a reference to the glyph.
        EXPECT_EQ (g.glyph, nullptr);
        // bounds() leaves the transform out, so the copied outline can be compared directly with
        // the unscaled glyph whatever the clef's size.
        const Box2 own = g.bounds(), glyph = shippedGlyph (c.glyph).bounds();
        EXPECT_NEAR (own.left(), glyph.left(), 1.0e-5f) << c.clef;
        EXPECT_NEAR (own.top(), glyph.top(), 1.0e-5f) << c.clef;
        EXPECT_EQ (g.instructionCount(), shippedGlyph (c.glyph).instructionCount()) << c.clef;

        // The offset does not shrink with the clef: at size 0.8 the scale is 4.0 * 0.8 = 3.2,
        // while x stays 1.0 and y stays -1.0.
        EXPECT_FLOAT_EQ (g.transform.e, 1.0f) << c.clef;
        EXPECT_FLOAT_EQ (g.transform.f, c.y) << c.clef;
        EXPECT_FLOAT_EQ (g.transform.a, 4.0f * c.size) << c.clef;
        EXPECT_FLOAT_EQ (g.transform.d, 4.0f * c.size) << c.clef;
        EXPECT_EQ (g.colour, c.red ? red : black) << c.clef;
        EXPECT_EQ (g.node, nullptr);
    }
}

TEST (KeySignatures, AccidentalPlaces)
{
    // key is a key code, with 0 for none; keySignature is the stored index, used when there is no
    // key code.
    struct Case
    {
        const char* name;
        ClefCode clef;
        KeyCodeValue key;
        std::int16_t keySignature;
        std::vector<Place> expected;
    };
    const std::int32_t flat = 0xE260, sharp = 0xE262;
    // Index 8 has no accidentals; each step up adds a sharp and each step down a flat, so 11 is
    // three sharps and 6 is two flats. Accidentals stand one unit apart. Their heights follow the
    // clef: the first sharp, F, is on the top line at 2.0 in treble but at -1.0 in tenor. Key code
    // 23 gives one flat even beside a stored 11, which alone would mean three sharps. The octave
    // variants of the bass clef use the bass places.
    const Case cases[] = {
        { "three sharps, treble", Clef::treble, 0, 11, { { sharp, 0, 2.0f }, { sharp, 1, 0.5f }, { sharp, 2, 2.5f } } },
        { "two flats, bass", Clef::bass, 0, 6, { { flat, 0, -1.0f }, { flat, 1, 0.5f } } },
        { "two flats, bass-8va", Clef::bass8va, 0, 6, { { flat, 0, -1.0f }, { flat, 1, 0.5f } } },
        { "two flats, bass-15ma", Clef::bass15ma, 0, 6, { { flat, 0, -1.0f }, { flat, 1, 0.5f } } },
        { "F major from its key code: one flat", Clef::treble, 23, 0, { { flat, 0, 0.0f } } },
        { "the key code wins over the stored index", Clef::alto, 23, 11, { { flat, 0, -0.5f } } },
        { "one sharp, tenor", Clef::tenor, 0, 9, { { sharp, 0, -1.0f } } },
        { "no accidentals", Clef::treble, 0, 8, {} },
        { "before a clef: as treble", 0, 0, 9, { { sharp, 0, 2.0f } } },
    };
    for (const Case& c : cases)
    {
        graph::KeySignatureToken token;
        token.key = c.key;
        token.keySignature = c.keySignature;
        Stamp stamp (nullptr);
        modern::engraveKeySignature (shippedContext(), stamp, &token, c.clef);
        expectPlaces (placesOf (stamp), c.expected, c.name);
        for (const auto& g : stamp.graphics)
        {
            // Each accidental points back to the token it was drawn for, unlike the clef graphics,
            // whose node is null.
            EXPECT_EQ (g->node, &token) << c.name;
            EXPECT_FLOAT_EQ (g->transform.a, 4.0f) << c.name;
        }
    }
}

TEST (KeySignatures, DamagedIndexDrawsNothing)
{
    // The values just outside 1 to 15, which is seven flats to seven sharps around 8, and two far
    // outside. The token's key is left at its default so that the index decides.
    for (std::int16_t index : { 0, 16, 200, -3 })
    {
        graph::KeySignatureToken token;
        token.keySignature = index;
        Stamp stamp (nullptr);
        const std::string log = capturing ([&] { modern::engraveKeySignature (shippedContext(), stamp, &token, Clef::treble); });
        EXPECT_TRUE (stamp.graphics.empty()) << index;
        EXPECT_EQ (log.rfind ("Error: ", 0), 0u) << log;
    }
    Stamp stamp (nullptr);
    // A null token is accepted and leaves the stamp empty.
    modern::engraveKeySignature (shippedContext(), stamp, nullptr, Clef::treble);
    EXPECT_TRUE (stamp.graphics.empty());
}

// Digits are the glyphs from 0xE080 upwards, so 0xE083 is a 3. The numerator sits at y 1 and the
// denominator at -1, the centres of the staff's two halves.
TEST (Meters, GlyphsPlacesAndMessages)
{
    // A glyph's advance is in its own units; times the drawing scale of 4 it becomes the distance
    // to the next digit on the staff.
    const auto advance = [] (std::int32_t code) { return shippedGlyph (code).advance * 4.0f; };
    const float twelve = advance (0xE081) + advance (0xE082);
    const float sixteen = advance (0xE081) + advance (0xE086);
    // The wider row starts at x 0 and the narrower is indented by half the difference, so at least
    // one of topX and bottomX is 0. Computing both from the font keeps the test independent of
    // which digits are wider.
    const float wider = std::max (twelve, sixteen);
    const float topX = (wider - twelve) / 2.0f, bottomX = (wider - sixteen) / 2.0f;

    struct Case
    {
        const char* name;
        MeterKindCode kind;
        std::vector<Place> expected;
        std::string log;
    };
    // Numbers above 9 print a message and are drawn all the same, digit by digit. In 12/16 both
    // rows have two digits, so there are two messages, the numerator's first. In 12/8 the single 8
    // is centred under the 12.
    const Case cases[] = {
        { "common time", MeterKind::commonTime, { { 0xE08A, 0, 0 } }, "" },
        { "cut time", MeterKind::cutTime, { { 0xE08B, 0, 0 } }, "" },
        { "3/4", MeterKind::threeFour, { { 0xE083, 0, 1 }, { 0xE084, 0, -1 } }, "" },
        { "4/4 as numbers", MeterKind::fourFour, { { 0xE084, 0, 1 }, { 0xE084, 0, -1 } }, "" },
        { "6/8", MeterKind::sixEight, { { 0xE086, 0, 1 }, { 0xE088, 0, -1 } }, "" },
        { "12/8: digits side by side, rows centred", MeterKind::twelveEight,
          { { 0xE081, 0, 1 }, { 0xE082, advance (0xE081), 1 }, { 0xE088, (twelve - advance (0xE088)) / 2.0f, -1 } },
          "modern::Meter::Engrave: failing with meter numerator larger than 9.\n" },
        { "12/16: both", MeterKind::twelveSixteen,
          { { 0xE081, topX, 1 }, { 0xE082, topX + advance (0xE081), 1 },
            { 0xE081, bottomX, -1 }, { 0xE086, bottomX + advance (0xE081), -1 } },
          "modern::Meter::Engrave: failing with meter numerator larger than 9.\n"
          "modern::Meter::Engrave: failing with meter denominator larger than 9.\n" },
    };
    for (const Case& c : cases)
    {
        graph::MeterToken token;
        token.meter = c.kind;
        Stamp stamp (nullptr);
        const std::string log = capturing ([&] { modern::Meter::Engrave (shippedContext(), stamp, &token); });
        // The whole output is compared, so the kinds with an empty log must print nothing.
        EXPECT_EQ (log, c.log) << c.name;
        expectPlaces (placesOf (stamp), c.expected, c.name);
        for (const auto& g : stamp.graphics)
        {
            EXPECT_EQ (g->node, &token) << c.name;
            EXPECT_FLOAT_EQ (g->transform.a, 4.0f) << c.name;
        }
    }
}

TEST (Meters, UnknownKindDrawsNothing)
{
    // Codes that name no meter, among them zero and a negative one, must be caught before any
    // digit is drawn.
    for (MeterKindCode kind : { 0, 27, -1 })
    {
        graph::MeterToken token;
        token.meter = kind;
        Stamp stamp (nullptr);
        const std::string log = capturing ([&] { modern::Meter::Engrave (shippedContext(), stamp, &token); });
        EXPECT_TRUE (stamp.graphics.empty()) << kind;
        EXPECT_EQ (log.rfind ("Error: ", 0), 0u) << log;
    }
}

namespace
{
// A column of staves; a barline on the staves asked for.
struct StaffColumn : graph::MusicGraph
{
    // The grid has one row per entry and a single column. InstantWiseLink leads from each staff's
    // island to the one below, so the entries run from the top staff down.
    explicit StaffColumn (std::vector<bool> barlines)
    {
        makeIslandGrid (int (barlines.size()), 1);
        graph::Node* island = top;
        for (bool has : barlines)
        {
            auto* token = new graph::BarlineToken;
            token->barline = Barline::standard;
            // A linked token is reached through its island; one for a staff without barline is
            // linked nowhere and is deleted here.
            if (has)
                island->addLink (token, graph::TokenLink, graph::forward);
            else
                delete token;
            tokens.push_back (has ? token : nullptr);
            island = island->next (graph::InstantWiseLink, graph::forward);
        }
    }
    // One entry per staff, null where the staff has no barline, so the indices match the vector
    // given to the constructor.
    std::vector<graph::BarlineToken*> tokens;
};
} // namespace

TEST (Barlines, ReachDownToTheNextStaffWithABarline)
{
    struct Case
    {
        const char* name;
        std::vector<bool> barlines;
        std::vector<float> bottoms;   // per staff with a barline
    };
    // A bottom of -2 is the staff's own lowest line; -10 is a barline that runs on to the staff
    // below. In three staves the top barline also stops at -10, since each reaches one staff down
    // and the next one carries on. A staff below without a barline ends the line at -2.
    const Case cases[] = {
        { "one staff", { true }, { -2.0f } },
        { "two staves", { true, true }, { -10.0f, -2.0f } },
        { "three staves", { true, true, true }, { -10.0f, -10.0f, -2.0f } },
        { "the staff below has none", { true, false }, { -2.0f } },
        { "only the lower staff", { false, true }, { -2.0f } },
    };
    for (const Case& c : cases)
    {
        const StaffColumn column (c.barlines);
        std::vector<float> bottoms;
        for (graph::BarlineToken* token : column.tokens)
        {
            if (token == nullptr)
                continue;
            // Each barline gets its own stamp, so box holds the part drawn for this staff alone.
            Stamp stamp (nullptr);
            modern::engraveBarline (shippedContext(), stamp, token);
            ASSERT_EQ (stamp.graphics.size(), 1u);
            const Box2 box = stamp.graphics[0]->bounds();
            EXPECT_NEAR (box.top(), 2.0f, 1.0e-5f) << c.name;
            EXPECT_NEAR (box.left(), -0.1f, 1.0e-5f) << c.name;
            bottoms.push_back (box.bottom());
            EXPECT_EQ (stamp.graphics[0]->node, nullptr);
        }
        // Both the values and their order from the top staff down must agree, and the floats are
        // compared exactly here, without a tolerance.
        EXPECT_EQ (bottoms, c.bottoms) << c.name;
    }
}

TEST (Barlines, Kinds)
{
    // contours counts the separate closed shapes in the single graphic; left and right are its
    // outer edges.
    struct Case
    {
        BarlineCode kind;
        std::size_t contours;
        float left, right;
        bool red;
        bool logged;
    };
    // The thin line is 0.2 wide and centred on x 0. Double bars add a second shape to its right;
    // the end repeat has the right edge of the final double bar plus two dots, which reach left to
    // -1.05. The red kinds fall back to the standard line, even the invisible one, and the unknown
    // codes 0 and 77 log a warning as well.
    const Case cases[] = {
        { Barline::standard, 1, -0.1f, 0.1f, false, false },
        { Barline::interiorDouble, 2, -0.1f, 0.6f, false, false },
        { Barline::finalDouble, 2, -0.1f, 1.1f, false, false },
        { Barline::endRepeat, 4, -1.05f, 1.1f, false, false },
        { Barline::beginRepeat, 1, -0.1f, 0.1f, true, false },
        { Barline::heavy, 1, -0.1f, 0.1f, true, false },
        { Barline::invisible, 1, -0.1f, 0.1f, true, false },
        { 0, 1, -0.1f, 0.1f, true, true },
        { 77, 1, -0.1f, 0.1f, true, true },
    };
    for (const Case& c : cases)
    {
        // With no island there is no staff below to reach, so the bottom expected for each kind is
        // -2.
        graph::BarlineToken token;   // in no island: a single staff
        token.barline = c.kind;
        Stamp stamp (nullptr);
        const std::string log = capturing ([&] { modern::engraveBarline (shippedContext(), stamp, &token); });
        EXPECT_EQ (log.rfind ("Warning: ", 0) == 0, c.logged) << c.kind << " " << log;
        ASSERT_EQ (stamp.graphics.size(), 1u);
        const Stamp::Graphic& g = *stamp.graphics[0];
        EXPECT_EQ (g.contours().size(), c.contours) << c.kind;
        EXPECT_NEAR (g.bounds().left(), c.left, 1.0e-4f) << c.kind;
        EXPECT_NEAR (g.bounds().right(), c.right, 1.0e-4f) << c.kind;
        EXPECT_NEAR (g.bounds().bottom(), -2.0f, 1.0e-4f) << c.kind;
        EXPECT_EQ (g.colour, c.red ? red : black) << c.kind;
    }

    Stamp stamp (nullptr);
    modern::engraveBarline (shippedContext(), stamp, nullptr);
    EXPECT_TRUE (stamp.graphics.empty());
}

// The stamp still gets its one graphic when the line has no width, so code that counts on a
// graphic per barline finds it, only without contours.
TEST (Barlines, ZeroThicknessKeepsAnEmptyGraphic)
{
    // An own context, because the shared one is const and the house setting has to change. No
    // fonts are loaded, as a barline is drawn from plain shapes.
    modern::EngravingContext context;
    context.house.BarlineThickness = 0.0f;
    graph::BarlineToken token;
    token.barline = Barline::standard;
    Stamp stamp (nullptr);
    modern::engraveBarline (context, stamp, &token);
    ASSERT_EQ (stamp.graphics.size(), 1u);
    EXPECT_TRUE (stamp.graphics[0]->contours().empty());
}
