#include "engraving/EngravingContext.h"

#include "ShippedFonts.h"

#include <gtest/gtest.h>

#include <cmath>

using engravingtest::shippedContext;
using engravingtest::shippedGlyph;
using modern::PreparedGraphics;

namespace
{
void expectBox (const Box2& box, float left, float bottom, float right, float top, float tolerance = 1.0e-3f)
{
    EXPECT_NEAR (box.left(), left, tolerance);
    EXPECT_NEAR (box.bottom(), bottom, tolerance);
    EXPECT_NEAR (box.right(), right, tolerance);
    EXPECT_NEAR (box.top(), top, tolerance);
}

bool filledAt (const VectorPath& path, float x, float y)
{
    return path.frameworkPath().contains (x, y);
}
} // namespace

TEST (EngravingContext, StartsWithTheDefaultHouseAndTheNineColours)
{
    const modern::EngravingContext context;
    EXPECT_EQ (context.house.StemHeight, modern::House().StemHeight);
    EXPECT_EQ (context.house.NoteheadWidth, modern::House().NoteheadWidth);
    EXPECT_FALSE (context.preparedGraphics.isBuilt());
    EXPECT_EQ (context.preparedGraphics.slot (0), nullptr);
    EXPECT_EQ (context.notationTypeface(), nullptr);
    EXPECT_EQ (modern::glyphForCode (context, 0xE050), nullptr);

    const juce::uint32 expected[9] = { 0xFFFF4500, 0xFFDAA520, 0xFF800080, 0xFF000000, 0xFF6495ED,
                                       0xFFFF4500, 0xFF685D5D, 0xFF006600, 0xFF8B008B };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (context.colours[std::size_t (i)].getARGB(), expected[i]) << i;
}

TEST (EngravingContext, GlyphsComeFromTheNotationTypeface)
{
    const modern::EngravingContext& context = shippedContext();
    ASSERT_NE (context.notationTypeface(), nullptr);
    const NotationGlyph* gClef = modern::glyphForCode (context, 0xE050);
    ASSERT_NE (gClef, nullptr);
    EXPECT_EQ (gClef->characterCode, 0xE050);
    EXPECT_EQ (gClef, context.notationTypeface()->findGlyph (0xE050));
    EXPECT_EQ (modern::glyphForCode (context, 0x41), nullptr);   // a letter: only in the text fonts
}

// Each slot of the shipped table: its outline's extent and what is filled in it.
TEST (PreparedGraphics, SlotsOfTheShippedTable)
{
    const modern::EngravingContext& context = shippedContext();
    const modern::House& house = context.house;
    const PreparedGraphics& table = context.preparedGraphics;
    ASSERT_TRUE (table.isBuilt());
    EXPECT_EQ (table.slot (-1), nullptr);
    EXPECT_EQ (table.slot (17), nullptr);
    for (int i = 0; i < PreparedGraphics::slotCount; ++i)
        ASSERT_NE (table.slot (i), nullptr) << i;

    // Noteheads: filled or hollow at the centre; stems reach DefaultStemHeight up or down,
    // 0.1 wide with caps of 0.8 (not the house's StemWidth and StemCapHeight).
    struct Head
    {
        int slot;
        bool filledCentre;
        float stem;   // signed; 0 without stem
    };
    const Head heads[] = { { 0, true, 0.0f }, { 1, true, 7.5f }, { 2, true, -7.5f },
                           { 3, false, 0.0f }, { 4, false, 7.5f }, { 5, false, -7.5f } };
    for (const Head& h : heads)
    {
        const NotationGlyph& outline = *table.slot (h.slot);
        EXPECT_EQ (filledAt (outline, 0.0f, 0.0f), h.filledCentre) << h.slot;
        // The head's rim along its short axis is filled.
        const Vec2 rim = Vec2::fromAngle (house.NoteheadAngle + 1.5707964f).scaled (0.42f);
        EXPECT_TRUE (filledAt (outline, rim.x, rim.y)) << h.slot;
        const Box2 box = outline.bounds();
        if (h.stem == 0.0f)
        {
            EXPECT_LT (box.top(), 1.0f) << h.slot;
            EXPECT_GT (box.bottom(), -1.0f) << h.slot;
        }
        else if (h.stem > 0.0f)
        {
            EXPECT_NEAR (box.top(), 7.5f + 0.1f * 0.8f / 2.0f, 0.005f) << h.slot;
            EXPECT_TRUE (filledAt (outline, box.right() - 0.05f, 5.0f)) << h.slot;
            EXPECT_FALSE (filledAt (outline, box.right() - 0.12f, 5.0f)) << h.slot;
        }
        else
        {
            EXPECT_NEAR (box.bottom(), -7.5f - 0.1f * 0.8f / 2.0f, 0.005f) << h.slot;
            EXPECT_TRUE (filledAt (outline, box.left() + 0.05f, -5.0f)) << h.slot;
            EXPECT_FALSE (filledAt (outline, box.left() + 0.12f, -5.0f)) << h.slot;
        }
    }

    // The whole notehead: 1.7 by 1 with a hole.
    const NotationGlyph& whole = *table.slot (6);
    expectBox (whole.bounds(), -0.85f, -0.5f, 0.85f, 0.5f);
    EXPECT_FALSE (filledAt (whole, 0.0f, 0.0f));
    EXPECT_TRUE (filledAt (whole, 0.75f, 0.0f));
    // The hole is 0.935 by 0.55 turned by 135 degrees: open along its long axis, filled
    // across it.
    const Vec2 along = Vec2::fromAngle (0.75f * 3.1415927f);
    const Vec2 across = Vec2::fromAngle (0.25f * 3.1415927f);
    EXPECT_FALSE (filledAt (whole, along.x * 0.44f, along.y * 0.44f));
    EXPECT_TRUE (filledAt (whole, along.x * 0.5f, along.y * 0.5f));
    EXPECT_FALSE (filledAt (whole, across.x * 0.25f, across.y * 0.25f));
    EXPECT_TRUE (filledAt (whole, across.x * 0.3f, across.y * 0.3f));

    // Ledger lines along y = 0, StaffLineThickness thick with round ends half as long.
    const float w = house.NoteheadWidthPrecise, inner = house.LedgerLineExtraInner;
    const float outer = house.LedgerLineExtraOuter, r = house.StaffLineThickness / 2.0f;
    const float ledgers[4][3] = { { 7, -w / 2 - outer, w / 2 + inner },
                                  { 8, -w / 2 - inner, w / 2 + outer },
                                  { 9, -w / 2 - outer, 3 * w / 2 + outer - house.StemWidth },
                                  { 10, -3 * w / 2 - outer + house.StemWidth, w / 2 + outer } };
    for (const auto& l : ledgers)
        expectBox (table.slot (int (l[0]))->bounds(), l[1] - r, -r, l[2] + r, r);

    // With the default house those centre lines are these, 0.14 thick.
    const float defaultLedgers[4][2] = { { -0.8797f, 0.9297f }, { -0.9297f, 0.8797f },
                                         { -0.8797f, 2.0990f }, { -2.0990f, 0.8797f } };
    for (int i = 0; i < 4; ++i)
        expectBox (table.slot (7 + i)->bounds(), defaultLedgers[i][0] - 0.07f, -0.07f, defaultLedgers[i][1] + 0.07f,
                   0.07f);

    // Accidentals: the typeface's outlines at four staff spaces to the em.
    const std::int32_t codes[5] = { 0xE264, 0xE260, 0xE261, 0xE262, 0xE263 };
    for (int i = 0; i < 5; ++i)
    {
        const NotationGlyph& slot = *table.slot (11 + i);
        const NotationGlyph& source = shippedGlyph (codes[i]);
        EXPECT_EQ (slot.characterCode, codes[i]);
        const Box2 expected = source.boundsUnder (Affine::scale (4.0f));
        expectBox (slot.bounds(), expected.left(), expected.bottom(), expected.right(), expected.top());
        EXPECT_GT (slot.bounds().height(), 0.9f) << i;   // staff spaces, not em units
    }

    // The dot: a circle of RhythmicDotSize.
    const float d = house.RhythmicDotSize / 2.0f;
    expectBox (table.slot (16)->bounds(), -d, -d, d, d);
    EXPECT_TRUE (filledAt (*table.slot (16), 0.0f, 0.0f));
}

// The table follows the house it is built from, and rebuilding replaces the outlines.
TEST (PreparedGraphics, RebuildFollowsTheHouse)
{
    modern::House house;
    house.RhythmicDotSize = 1.0f;
    house.StaffLineThickness = 0.3f;
    PreparedGraphics table;
    table.build (house, nullptr);
    expectBox (table.slot (16)->bounds(), -0.5f, -0.5f, 0.5f, 0.5f);
    EXPECT_NEAR (table.slot (7)->bounds().top(), 0.15f, 1.0e-4f);
    // Without a typeface the accidental slots are empty.
    EXPECT_TRUE (table.slot (14)->bounds().isEmpty());
    EXPECT_EQ (table.slot (14)->characterCode, 0);

    house.RhythmicDotSize = 0.2f;
    table.build (house, shippedContext().notationTypeface());
    expectBox (table.slot (16)->bounds(), -0.1f, -0.1f, 0.1f, 0.1f);
    EXPECT_EQ (table.slot (16)->contours().size(), 1u);
    EXPECT_EQ (table.slot (14)->characterCode, 0xE262);
}

// The prepared stems and the whole notehead do not follow the house's stem settings or
// its notehead proportions of the moment.
TEST (PreparedGraphics, StemsAndWholeNoteIgnoreTheHouseStemSettings)
{
    modern::House house;
    house.StemWidth = 0.5f;
    house.StemCapHeight = 3.0f;
    PreparedGraphics table;
    table.build (house, nullptr);
    EXPECT_NEAR (table.slot (1)->bounds().top(), 7.54f, 0.005f);
    EXPECT_NEAR (table.slot (5)->bounds().bottom(), -7.54f, 0.005f);
    expectBox (table.slot (6)->bounds(), -0.85f, -0.5f, 0.85f, 0.5f);
}

// Loading the fonts again neither reloads them nor rebuilds the outlines that scores read.
TEST (PreparedGraphics, LoadingFontsAgainKeepsTheOutlines)
{
    modern::EngravingContext context;
    ASSERT_TRUE (context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)));
    const Box2 dot = context.preparedGraphics.slot (16)->bounds();
    context.house.RhythmicDotSize = 2.0f;
    ASSERT_TRUE (context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)));
    expectBox (context.preparedGraphics.slot (16)->bounds(), dot.left(), dot.bottom(), dot.right(), dot.top(), 0.0f);
}
