/*
 * Engraves analysis tokens into a stamp and compares every expected symbol with the same text or
 * glyph measured from the fonts, so the expectations follow the typefaces instead of stored
 * pictures. Row holds the house, the staff state and the stamp: token() builds a token, engrave()
 * draws it, expectGraphics recovers where each symbol's origin lies and expectCentred checks the
 * shift of the whole group. A token that is drawn puts a background slot at graphic 0, so its
 * symbols start at index 1, whereas the layout functions called directly start at 0. The staff
 * state outlives a single engrave call and carries the row's key and harmonic function from one
 * token to the next, so the order of calls on one Row matters.
 */
#include "engraving/AnalysisTokenEngraving.h"

#include "analysis/AnalysisTokenEditorLogic.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "engraving/AnalysisGraphics.h"
#include "engraving/AnalysisSymbolEngraving.h"
#include "engraving/Engraver.h"
#include "engraving/PieceFixtures.h"
#include "engraving/RomanNumeralEngraving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace modern;
using namespace modern::analysisrow;

namespace
{
// Slack for sizes and origins that are recovered by subtracting and scaling float bounds. It stays
// far below the offsets that matter here, such as the 0.05 by which the answer box's line reaches
// beyond its frame.
constexpr float eps = 2.0e-3f;

const FontSet& fonts()
{
    return piecetest::context().fonts;
}

// One expected graphic: a text laid out at a size and style, a notation glyph, a degree
// digit of the custom font, or an answer box, with its scale and the y of its origin.
struct Expected
{
    enum Kind { text, glyph, degreeDigit, box };
    Kind kind = text;
    juce::String string;
    std::int32_t code = 0;
    // There is no expected x: horizontal places depend on the fonts' widths, so the tests check
    // them through order, centring and gaps instead.
    float y = 0.0f;
    float scale = 1.0f;
    // Size and style are read for texts alone; glyphs, digits and boxes are measured without them.
    float size = textSize;
    std::int32_t style = regularStyle;
};

Expected txt (const juce::String& s, float y = 0.0f, float scale = 1.0f)
{
    return { Expected::text, s, 0, y, scale };
}
Expected sized (const juce::String& s, float y, float size, std::int32_t style)
{
    return { Expected::text, s, 0, y, 1.0f, size, style };
}
Expected gly (std::int32_t code, float y, float scale = glyphScale)
{
    return { Expected::glyph, {}, code, y, scale };
}
Expected digit (int n, float y)
{
    // The digits' codes count from zero, so digit (4, y) asks for the code four above
    // firstDegreeDigit. They are looked up in the custom typeface directly, at 0.7 of the usual
    // glyph scale.
    return { Expected::degreeDigit, {}, glyphs::firstDegreeDigit + n, y, glyphScale * 0.7f };
}
Expected answerBox (float y)
{
    return { Expected::box, {}, 0, y, 1.0f };
}

// The custom font: the last typeface of the set.
const NotationTypeface& customTypeface()
{
    return *fonts().typefaceAt (fonts().size() - 1);
}

// Measures the symbol at the origin and at scale 1; the caller applies e.scale. A glyph the fonts
// lack gives an empty box, which expectGraphics reports as a failure instead of dereferencing
// null.
Box2 unplacedBounds (const Expected& e)
{
    switch (e.kind)
    {
        case Expected::text:
            return layoutText (e.string, fonts(), e.size, e.style).bounds();
        case Expected::glyph:
        {
            const NotationGlyph* g = notationGlyph (fonts(), e.code);
            return g != nullptr ? g->bounds() : Box2();
        }
        case Expected::degreeDigit:
        {
            const NotationGlyph* g = customTypeface().findGlyph (e.code);
            return g != nullptr ? g->bounds() : Box2();
        }
        case Expected::box:
            // The frame's line of width 0.1 reaches 0.05 beyond the box.
            return Box2 (-0.05f, -0.05f, 2.05f, 3.05f);
    }
    return {};
}

// The height of a text at the analysis size, unscaled.
float heightOf (const juce::String& s)
{
    return layoutText (s, fonts()).bounds().height();
}

// The origin of the top and second figure rows stacked at y.
float topFigureRow (const juce::String& row, float y = 0.0f)
{
    // Figures are drawn at 0.6 of the text size with the top of the first row 2.4 above y. For a
    // row whose unscaled height is 2, the origin is y + 2.4 - 1.2 = y + 1.2.
    return y + 2.4f - 0.6f * heightOf (row);
}
float secondFigureRow (const juce::String& top, const juce::String& row, float y = 0.0f)
{
    // The second row hangs directly from the first one's origin, lowered by its own scaled height.
    // With both rows 2 high unscaled, the origins are y + 1.2 and y + 0.
    return topFigureRow (top, y) - 0.6f * heightOf (row);
}

// Checks graphics first ... first + n - 1: each has the size of its expected text or glyph at
// the expected scale (which tells the glyph or text apart) and its origin at the expected y.
// With leftToRight, each origin lies at or right of the previous one. Answers the origins.
std::vector<Vec2> expectGraphics (const Stamp& stamp, std::size_t first, const std::vector<Expected>& expected,
                                  bool leftToRight, const std::string& label)
{
    std::vector<Vec2> origins;
    // Checked up front because the loop indexes the stamp without further tests. The function
    // returns a value, so it can't use ASSERT macros; callers that index the result must first
    // check that it has the size they need.
    if (stamp.graphics.size() < first + expected.size())
    {
        ADD_FAILURE() << label << ": " << stamp.graphics.size() << " graphics, expected at least "
                      << first + expected.size();
        return origins;
    }
    // Lets the first graphic pass the order check wherever it lies.
    float lastX = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const Expected& e = expected[i];
        const Box2 want = unplacedBounds (e);
        const Box2 got = stamp.graphics[first + i]->boundsUnder (Affine::identity());
        SCOPED_TRACE (label + ", graphic " + std::to_string (first + i) + " (" + e.string.toStdString() + ")");
        const Affine& t = stamp.graphics[first + i]->transform;
        // Scale and position have to be in the outline itself. With an identity transform the
        // outline's coordinates are the stamp's coordinates, so the bounds measured here describe
        // where the symbol stands.
        EXPECT_TRUE (t.a == 1.0f && t.b == 0.0f && t.c == 0.0f && t.d == 1.0f && t.e == 0.0f && t.f == 0.0f);
        if (want.isEmpty() || got.isEmpty())
        {
            ADD_FAILURE() << "empty bounds";
            // The placeholder keeps the origins in step with the expected list, so callers can go
            // on using the same indices; lastX stays at the last symbol that could be measured.
            origins.emplace_back();
            continue;
        }
        EXPECT_NEAR (got.width(), want.width() * e.scale, eps);
        EXPECT_NEAR (got.height(), want.height() * e.scale, eps);
        // Bounds start at the ink, not at the origin, so the scaled ink offset is taken off again.
        // If a text's ink starts at 0.2 and it is drawn at scale 0.6, a left edge of 5.12 means an
        // origin at 5.12 - 0.12 = 5.
        const Vec2 origin (got.left() - want.left() * e.scale, got.bottom() - want.bottom() * e.scale);
        EXPECT_NEAR (origin.y, e.y, eps);
        if (leftToRight)
        {
            // Compares origins, not ink, and lets equal origins pass. Whether the ink of
            // neighbours overlaps is tested separately in
            // AccidentalsInLabelsStandAfterTheirLetterWithoutOverlap.
            EXPECT_GE (origin.x, lastX - eps);
        }
        lastX = origin.x;
        origins.push_back (origin);
        if (e.kind == Expected::box)
        {
            EXPECT_EQ (stamp.graphics[first + i]->colour, colours::darkgray);
        }
    }
    return origins;
}

// Joins the bounds of graphics first up to but not including end. An end beyond the last graphic
// is cut off at the stamp's size, so a stamp with too few graphics gives a smaller box, not an
// access out of range.
Box2 boundsFrom (const Stamp& stamp, std::size_t first, std::size_t end)
{
    Box2 b;
    for (std::size_t i = first; i < end && i < stamp.graphics.size(); ++i)
        b.unionWith (stamp.graphics[i]->boundsUnder (Affine::identity()));
    return b;
}

// Letters count from C: 0 is C, 3 is F, 4 is G and 6 is B.
KeyCodeValue keyOf (LetterCode letter, AccidentalCode accidental, ModeCode mode)
{
    return KeyCode::fromPitchClassAndMode (PitchClasses::make (letter, accidental), mode);
}

const KeyCodeValue cMajor = keyOf (0, Accidental::natural, Mode::major);
const KeyCodeValue gMajor = keyOf (4, Accidental::natural, Mode::major);

// Inversions count from 1 for root position, so a dominant seventh with inversion 4 gets the
// figures 4 and 2. The high hex digit of the degree is the scale step and the low one its
// alteration, 1 lowered, 2 plain and 3 raised: 0x52 is V, 0x61 is flat VI and 0x43 is the raised
// fourth.
AnalysisEntry chordEntry (int code, int inversion, ScaleDegreeCode degree)
{
    AnalysisEntry e;
    e.setChordType (ChordCode (code, inversion, 0));
    e.setScaleDegree (degree);
    return e;
}

// One analysis row: a house, the row's state and a stamp that each token is engraved into.
struct Row
{
    Row()
    {
        // Blue here and red on new tokens let a test tell whether engraving recoloured the token
        // or left its colour alone.
        house.theoryColor = colours::blue;
        staff.analysisKey = cMajor;
    }

    // Fills just the automatic analysis. A test for a student's token has to set studentAnalysis
    // itself, since the role alone gives it no content. Role 0, the default, is the teacher's
    // side.
    std::unique_ptr<graph::AnalysisToken> token (const AnalysisEntry& automatic, int style, int role = 0)
    {
        auto t = std::make_unique<graph::AnalysisToken>();
        t->automaticAnalysis = automatic;
        t->style = static_cast<std::int16_t> (style);
        t->role = role;
        t->colour = colours::red;
        return t;
    }

    // Resetting the stamp drops what an earlier token drew, but staff is left as it is, so the key
    // and function set by that token still hold for this one. Tests that must not inherit them
    // create a new Row.
    void engrave (graph::AnalysisToken& t)
    {
        stamp.reset (&t);
        engraveAnalysisToken (t, stamp, AnalysisTokenContext { house, staff, fonts() });
    }

    House house;
    StaffState staff;
    Stamp stamp { nullptr };
};

// The symbols from graphic first on, laid out from the origin, were moved left by half their
// width: the first one's origin lies at -w / 2.
void expectCentred (const Stamp& stamp, std::size_t first, const std::vector<Vec2>& origins, const std::string& label)
{
    // What lands at -w / 2 is the first symbol's origin, not its ink. Symbols inked from 0.1 to
    // 6.1 are 6 wide and move to -2.9 through 3.1, with the origin at -3. An ASSERT that fails
    // here leaves this helper, while the calling test goes on.
    const Box2 b = boundsFrom (stamp, first, stamp.graphics.size());
    ASSERT_FALSE (b.isEmpty()) << label;
    ASSERT_FALSE (origins.empty()) << label;
    EXPECT_NEAR (origins[0].x, -b.width() / 2.0f, eps) << label;
}

//==============================================================================
TEST (AnalysisTokenEngraving, TokenStatesDecideBetweenNothingAnswerBoxesAndSymbols)
{
    // The outcomes differ in the number of graphics: none at all, the background slot alone, or
    // the slot plus one more. Symbols count as one graphic because the entry used is a plain V
    // without figures.
    enum Shows { nothing, slotOnly, solidBox, dashedBox, symbols };
    struct Case
    {
        const char* name;
        int style;
        int houseStyle;
        int role;
        bool locked;
        bool inStudentRole;
        bool showAll;
        // Level 2 hides the symbols unless the house shows all entries, while level 1 still draws
        // them.
        int redundant;
        bool inactive;
        bool emptyEntry;
        const char* typed;
        Shows shows;
        // Tells whether the token ends in the theory colour, or in grey when locked. This is
        // independent of whether symbols appear: a teacher's empty entry is recoloured although
        // just the slot is drawn.
        bool recoloured;
    };
    const Case cases[] = {
        { "style 0 in a piece of style 0", 0, 0, 0, false, false, false, 0, false, false, "", nothing, false },
        { "style 0 takes the piece's style", 0, 1, 0, false, false, false, 0, false, false, "", symbols, true },
        { "inactive entry", 1, 1, 0, false, false, false, 0, true, false, "", nothing, false },
        { "student, unlocked, empty", 1, 1, 2, false, false, false, 0, false, true, "", solidBox, false },
        { "student, unlocked, typed", 1, 1, 2, false, false, false, 0, false, true, "V", symbols, true },
        { "student, locked, teacher's view", 1, 1, 2, true, false, false, 0, false, true, "", dashedBox, false },
        { "student, locked, student's view", 1, 1, 2, true, true, false, 0, false, true, "", slotOnly, true },
        { "teacher, empty", 1, 1, 0, false, false, false, 0, false, true, "", slotOnly, true },
        { "teacher, empty, all shown", 1, 1, 0, false, false, true, 0, false, true, "", solidBox, false },
        { "redundant 2", 1, 1, 0, false, false, false, 2, false, false, "", slotOnly, false },
        { "redundant 2, all shown", 1, 1, 0, false, false, true, 2, false, false, "", symbols, true },
        { "redundant 1", 1, 1, 0, false, false, false, 1, false, false, "", symbols, true },
        { "redundant 2 under figures", 10, 1, 0, false, false, false, 2, false, false, "", slotOnly, true },
        { "style 6 has no layout", 6, 1, 0, false, false, false, 0, false, false, "", slotOnly, false },
    };

    for (const Case& c : cases)
    {
        Row row;
        row.house.theoryLineDisplayStyle = static_cast<std::int16_t> (c.houseStyle);
        row.house.inStudentRole = c.inStudentRole;
        row.house.showAllAnalysisEntries = c.showAll;

        // The same entry serves as automatic and as student analysis below, so a case depends on
        // the role and the flags and not on which of the two entries is read.
        AnalysisEntry entry = c.emptyEntry ? AnalysisEntry() : chordEntry (ChordType::majorTriad, 1, 0x52);
        entry.setRedundant (c.redundant);
        entry.setInactive (c.inactive);
        entry.setText (c.typed);
        auto token = row.token (entry, c.style, c.role);
        token->studentAnalysis = entry;
        if (c.locked)
            token->setLocked (true);
        // Engraving may recolour the token but must leave its analyses alone; the dumps taken here
        // are compared again after drawing.
        const juce::String before = token->studentAnalysis.dump (true) + token->automaticAnalysis.dump (true);

        row.engrave (*token);
        const Stamp& stamp = row.stamp;
        SCOPED_TRACE (c.name);

        switch (c.shows)
        {
            case nothing:
                EXPECT_EQ (stamp.graphics.size(), 0u);
                break;
            case slotOnly:
                EXPECT_EQ (stamp.graphics.size(), 1u);
                break;
            case solidBox:
            case dashedBox:
            {
                ASSERT_EQ (stamp.graphics.size(), 2u);
                const auto origins = expectGraphics (stamp, 1, { answerBox (0.0f) }, false, c.name);
                // Centred: the box is moved left by half its width.
                ASSERT_EQ (origins.size(), 1u);
                // The frame with its line is 2.1 wide and the box is moved left by half of that,
                // so the origin comes to lie at -1.05 and the inked left edge at -1.1.
                EXPECT_NEAR (origins[0].x, -1.05f, eps);
                const std::size_t contours = stamp.graphics[1]->contours().size();
                // A solid frame consists of four contours, one for each side. Dashes break the
                // sides into many more pieces, which is the difference tested here.
                if (c.shows == solidBox)
                {
                    EXPECT_EQ (contours, 4u);
                }
                else
                {
                    EXPECT_GT (contours, 8u);
                }
                break;
            }
            case symbols:
                EXPECT_EQ (stamp.graphics.size(), 2u);
                expectCentred (stamp, 1, expectGraphics (stamp, 1, { txt ("V") }, false, c.name), c.name);
                break;
        }

        if (! stamp.graphics.empty())
        {
            // A student's typed text that left the entry empty holds no answer: it lies on a
            // box of the refused-entry colour; every other graphic 0 stays empty.
            const bool unread = c.role == 2 && ! c.locked && c.emptyEntry && *c.typed != 0;
            EXPECT_EQ (stamp.graphics[0]->bounds().isEmpty(), ! unread);
            if (unread)
            {
                EXPECT_EQ (stamp.graphics[0]->colour, refusedEntryColour());
            }
            // The background belongs to no node and so keeps its own colour, while the symbols
            // after it carry the token and are drawn in the token's colour.
            EXPECT_EQ (stamp.graphics[0]->node, nullptr);
            for (std::size_t i = 1; i < stamp.graphics.size(); ++i)
                EXPECT_EQ (stamp.graphics[i]->node, token.get());
        }
        // A token showing an empty answer box is drawn in the box's grey (the painter colours
        // every graphic from its node); others that are not recoloured keep their colour.
        const ColourRGBA shown = c.locked ? colours::black.mixedWith (colours::white, 0.5f) : colours::blue;
        const bool box = c.shows == solidBox || c.shows == dashedBox;
        EXPECT_EQ (token->colour, c.recoloured ? shown : box ? colours::darkgray : colours::red);
        EXPECT_EQ (token->studentAnalysis.dump (true) + token->automaticAnalysis.dump (true), before);
    }
}

TEST (AnalysisTokenEngraving, HighlightedTokenGetsAGoldRoundedBoxBehindItsSymbols)
{
    for (const bool highlighted : { false, true })
    {
        Row row;
        auto token = row.token (chordEntry (ChordType::dominantSeventh, 1, 0x52), 1);
        if (highlighted)
            token->property ("Highlighted") = "1";
        row.engrave (*token);

        const Stamp& stamp = row.stamp;
        // Slot, V and 7. The count is the same with and without the highlight because the slot
        // exists either way and is merely empty without it, so the symbols' indices do not move.
        ASSERT_EQ (stamp.graphics.size(), 3u);
        const Box2 symbols = boundsFrom (stamp, 1, stamp.graphics.size());
        const Box2 background = stamp.graphics[0]->bounds();
        if (! highlighted)
        {
            EXPECT_TRUE (background.isEmpty());
            continue;
        }
        EXPECT_EQ (stamp.graphics[0]->colour, colours::gold);
        EXPECT_EQ (stamp.graphics[0]->node, nullptr);
        // The box reaches one unit beyond the symbols' joint ink on each side.
        EXPECT_NEAR (background.left(), symbols.left() - 1.0f, eps);
        EXPECT_NEAR (background.right(), symbols.right() + 1.0f, eps);
        EXPECT_NEAR (background.bottom(), symbols.bottom() - 1.0f, eps);
        EXPECT_NEAR (background.top(), symbols.top() + 1.0f, eps);
        // Rounded corners: the box's corner point lies outside the outline.
        EXPECT_FALSE (stamp.graphics[0]->frameworkPath().contains (background.left() + 0.01f, background.top() - 0.01f));
        // Half a unit in from the same corner the outline must already be filled. Together the two
        // points bound the rounding: it cuts the corner itself but stays small.
        EXPECT_TRUE (stamp.graphics[0]->frameworkPath().contains (background.left() + 0.5f, background.top() - 0.5f));
    }
}

TEST (AnalysisTokenEngraving, GraphicsTakeTheShownMarkupWhenItCarriesAnError)
{
    for (const bool showMarkup : { false, true })
    {
        Row row;
        row.house.showAnalysisMarkup = showMarkup;
        auto token = row.token (chordEntry (ChordType::majorTriad, 1, 0x52), 1);
        auto* container = new graph::MarkupTokenContainer;
        container->setParentAnalysisToken (token.get());
        auto* markup = new graph::MarkupToken;
        markup->annotation.id = 0x101;
        container->markupTokens.add (markup);
        // Selects the container's one markup as the one to display.
        container->indexToDisplay = 0;

        row.engrave (*token);
        ASSERT_GT (row.stamp.graphics.size(), 1u);
        // Starts after the slot, which has no node. The cast gives both arms of the conditional a
        // common pointer type. With markup shown the symbols point to the markup node, which lets
        // them be told from an ordinary token's symbols; with the house setting off they stay with
        // the token.
        for (std::size_t i = 1; i < row.stamp.graphics.size(); ++i)
            EXPECT_EQ (row.stamp.graphics[i]->node, showMarkup ? static_cast<graph::MusicNode*> (markup) : token.get());
    }
}

//==============================================================================
TEST (AnalysisTokenEngraving, RomanNumeralLayouts)
{
    struct Case
    {
        const char* name;
        AnalysisEntry entry;
        bool cadentialLabel;
        bool neapolitanLabel;
        std::vector<Expected> graphics;
    };

    // With this usage, the second-inversion triad on the first degree gets its figures 6 and 4
    // with a dash after each one. The root-position entry below has the same usage but no figures,
    // so it must draw just its numeral.
    AnalysisEntry cadential = chordEntry (ChordType::majorTriad, ChordInversion::second, 0x12);
    cadential.setChordUsage (1);
    AnalysisEntry cadentialRoot = chordEntry (ChordType::majorTriad, ChordInversion::rootPosition, 0x52);
    cadentialRoot.setChordUsage (1);

    const float flatY = 0.6f;
    // The numeral's case follows the chord: major, dominant and augmented chords are upper case,
    // minor and diminished ones lower case. Quality marks stand at 1.2 with scale 1.8, after the
    // numeral and before the figures. The accidental of an altered degree comes before the
    // numeral.
    const std::vector<Case> cases = {
        { "V7", chordEntry (ChordType::dominantSeventh, 1, 0x52), false, false,
          { txt ("V"), txt ("7", topFigureRow ("7"), 0.6f) } },
        { "cadential six-four", cadential, false, false,
          { txt ("I"), txt (L"6\u2014", topFigureRow (L"6\u2014"), 0.6f),
            txt (L"4\u2014", secondFigureRow (L"6\u2014", L"4\u2014"), 0.6f) } },
        { "cadential six-four labelled V", cadential, true, false,
          { txt ("V"), txt (L"6\u2014", topFigureRow (L"6\u2014"), 0.6f),
            txt (L"4\u2014", secondFigureRow (L"6\u2014", L"4\u2014"), 0.6f) } },
        { "cadential usage without figures stacks no rows", cadentialRoot, false, false, { txt ("V") } },
        { "Neapolitan as flat II", chordEntry (ChordType::majorTriad, 2, 0x21), false, false,
          { gly (glyphs::flat, flatY), txt ("II"), txt ("6", topFigureRow ("6"), 0.6f) } },
        { "Neapolitan labelled N", chordEntry (ChordType::majorTriad, 2, 0x21), false, true,
          { txt ("N"), txt ("6", topFigureRow ("6"), 0.6f) } },
        { "flat VI", chordEntry (ChordType::majorTriad, 1, 0x61), false, false, { gly (glyphs::flat, flatY), txt ("VI") } },
        { "Swiss sixth as bracketed German", chordEntry (ChordType::swissSixth, 1, 0x23), false, false,
          { txt ("["), txt ("Ger"), txt ("7", topFigureRow ("7"), 0.6f), txt ("]") } },
        { "diminished triad", chordEntry (ChordType::diminishedTriad, 1, 0x72), false, false,
          { txt ("vii"), gly (glyphs::diminished, 1.2f, 1.8f) } },
        { "half-diminished seventh", chordEntry (ChordType::halfDiminishedSeventh, 1, 0x72), false, false,
          { txt ("vii"), gly (glyphs::halfDiminished, 1.2f, 1.8f), txt ("7", topFigureRow ("7"), 0.6f) } },
        { "augmented triad", chordEntry (ChordType::augmentedTriad, 1, 0x32), false, false,
          { txt ("III"), gly (glyphs::augmented, 1.2f, 1.8f) } },
        { "minor triad in first inversion", chordEntry (ChordType::minorTriad, 2, 0x22), false, false,
          { txt ("ii"), txt ("6", topFigureRow ("6"), 0.6f) } },
        { "seventh chord in third inversion", chordEntry (ChordType::dominantSeventh, 4, 0x52), false, false,
          { txt ("V"), txt ("4", topFigureRow ("4"), 0.6f), txt ("2", secondFigureRow ("4", "2"), 0.6f) } },
    };

    for (const Case& c : cases)
    {
        Row row;
        row.staff.cadential64Label = c.cadentialLabel;
        row.staff.neapolitan6Label = c.neapolitanLabel;
        auto token = row.token (c.entry, 1);
        row.engrave (*token);

        // The extra graphic is the background slot, which the expected lists leave out.
        EXPECT_EQ (row.stamp.graphics.size(), c.graphics.size() + 1) << c.name;
        expectCentred (row.stamp, 1, expectGraphics (row.stamp, 1, c.graphics, true, c.name), c.name);
        EXPECT_EQ (token->colour, colours::blue) << c.name;
    }
}

TEST (AnalysisTokenEngraving, BracketedNumeralPutsTheBracketBeforeItsAccidental)
{
    Stamp stamp (nullptr);
    StaffState staff;
    // Starts at a value the layout would not produce, so that the 0 expected below shows the call
    // has written it. Without a key there is no key width to report.
    float halfKeyWidth = -1.0f;
    const Box2 b = layoutRomanNumeral (ChordCode (ChordType::majorTriad, 1, 0), 0x61, 0, staff, cMajor, false, 0.0f,
                                       0.0f, stamp, fonts(), halfKeyWidth, false, true);
    expectGraphics (stamp, 0, { txt ("["), gly (glyphs::flat, 0.6f), txt ("VI"), txt ("]") }, true, "[bVI]");
    EXPECT_EQ (halfKeyWidth, 0.0f);
    // The returned box has to end where the ink ends, so that whatever is laid out next can start
    // from its right edge.
    EXPECT_NEAR (b.right(), boundsFrom (stamp, 0, 4).right(), eps);
}

TEST (AnalysisTokenEngraving, EmptyChordDrawsAnAnswerBoxOnlyWhenAsked)
{
    // The box sits where the numeral would: below the figures at y = -4.75 in the combined
    // style, not on top of them.
    for (const float y : { 0.0f, -4.75f })
    {
        for (const bool show : { false, true })
        {
            Stamp stamp (nullptr);
            StaffState staff;
            float halfKeyWidth = 0.0f;
            // A default ChordCode stands for no chord. The second last argument asks for the
            // answer box and the last one for brackets; x and y are given directly, so nothing is
            // centred and the box's origin stays at x = 0.
            layoutRomanNumeral (ChordCode(), 0x52, 0, staff, cMajor, false, 0.0f, y, stamp, fonts(), halfKeyWidth,
                                show, false);
            if (show)
            {
                const auto origins = expectGraphics (stamp, 0, { answerBox (y) }, false, "placeholder");
                ASSERT_EQ (origins.size(), 1u);
                EXPECT_NEAR (origins[0].x, 0.0f, eps);
            }
            else
            {
                EXPECT_TRUE (stamp.graphics.empty());
            }
        }
    }
}

TEST (AnalysisTokenEngraving, KeyLabels)
{
    struct Case
    {
        const char* name;
        KeyCodeValue key;
        std::vector<Expected> graphics;
    };
    const NotationGlyph* sharp = notationGlyph (fonts(), glyphs::sharp);
    ASSERT_NE (sharp, nullptr);
    // The accidental is placed by the height of its glyph, so a taller one has a lower origin: a
    // sharp 2 high stands at -0.5.
    const float sharpY = 1.5f - sharp->bounds().height();
    // Minor keys have a lower-case letter and, like major ones, just a colon after it. Another
    // mode adds its short name at 0.6 of the text size. The unknown key is split in the same
    // manner: K as the letter, ey as the rest and the question mark with its colon in the small
    // size.
    const std::vector<Case> cases = {
        { "C major", cMajor, { txt ("C"), txt (":") } },
        { "F sharp minor", keyOf (3, Accidental::sharp, Mode::minor), { txt ("f"), gly (glyphs::sharp, sharpY), txt (":") } },
        { "unknown key", KeyCode::none, { txt ("K"), txt ("ey"), sized ("?:", 0.0f, textSize * 0.6f, regularStyle) } },
        { "D dorian", keyOf (1, Accidental::natural, Mode::dorian), { txt ("D"), sized ("dor:", 0.0f, textSize * 0.6f, regularStyle) } },
    };
    for (const Case& c : cases)
    {
        Stamp stamp (nullptr);
        const Box2 b = layoutKeyLabel (c.key, 0.0f, 0.0f, stamp, fonts());
        EXPECT_EQ (stamp.graphics.size(), c.graphics.size()) << c.name;
        const auto origins = expectGraphics (stamp, 0, c.graphics, true, c.name);
        ASSERT_FALSE (origins.empty());
        EXPECT_NEAR (origins[0].x, 0.0f, eps) << c.name;
        EXPECT_NEAR (b.right(), boundsFrom (stamp, 0, stamp.graphics.size()).right(), eps) << c.name;
    }
}

TEST (AnalysisTokenEngraving, PivotShowsTheNewKeysReadingBelowWithAnSCurve)
{
    Row row;
    AnalysisEntry pivot = chordEntry (ChordType::majorTriad, 1, 0x12);
    pivot.setTonicization (AnalysisEntry::pivot);
    pivot.setScaleDegree2 (0x42);
    pivot.setSecondKey (PitchClasses::make (4, Accidental::natural), Mode::major);
    auto token = row.token (pivot, 1);
    row.engrave (*token);

    // The second reading stands 3 below the first one's lowest ink, or below the baseline if that
    // ink does not go beneath it. With ink ending at 0 it stands at -3, with ink down to -0.2 at
    // -3.2.
    const float y2 = std::min (0.0f, unplacedBounds (txt ("I")).bottom()) - 3.0f;
    const Stamp& stamp = row.stamp;
    // Slot, I, the new key's letter and colon, IV, and the curve. The curve comes last, since it
    // has to enclose the width of all the words by at least about 0.3 on both sides.
    ASSERT_EQ (stamp.graphics.size(), 6u);
    expectGraphics (stamp, 1, { txt ("I") }, false, "first reading");
    expectGraphics (stamp, 2, { txt ("G", y2), txt (":", y2), txt ("IV", y2) }, true, "second reading");
    const Box2 words = boundsFrom (stamp, 1, 5);
    const Stamp::Graphic& curve = *stamp.graphics[5];
    EXPECT_EQ (curve.strokeWidth, 0.1f);
    EXPECT_LT (curve.bounds().left(), words.left() - 0.3f + eps);
    EXPECT_GT (curve.bounds().right(), words.right() + 0.3f - eps);
    // The pivot hands the row over to its second key, so tokens engraved afterwards are read in G
    // major.
    EXPECT_EQ (row.staff.analysisKey, gMajor);
}

TEST (AnalysisTokenEngraving, AppliedChordAndDirectKeySetTheRowKey)
{
    Row row;
    AnalysisEntry applied = chordEntry (ChordType::dominantSeventh, 1, 0x52);
    // The two flags combine: the chord is a seventh on V applied to V, and the entry also names
    // its key directly, which replaces the row's C major with G major.
    applied.setTonicization (AnalysisEntry::secondary | AnalysisEntry::direct);
    applied.setChordType2 (ChordCode (ChordType::majorTriad, 1, 0));
    applied.setScaleDegree2 (0x52);
    applied.setKeyParts (PitchClasses::make (4, Accidental::natural), Mode::major);
    auto token = row.token (applied, 1);
    row.engrave (*token);

    EXPECT_EQ (row.staff.analysisKey, gMajor);
    const Stamp& stamp = row.stamp;
    // V, 7, the line, the second V, then the key label "G:" one lower, left of everything.
    ASSERT_EQ (stamp.graphics.size(), 7u);
    const float y2 = std::min (0.0f, unplacedBounds (txt ("V")).bottom()) - 3.0f;
    expectGraphics (stamp, 4, { txt ("V", y2) }, false, "applied to");
    const Box2 line = stamp.graphics[3]->bounds();
    EXPECT_NEAR (line.height(), 0.12f, eps);

    // With both numerals the label's height is y - 1 = -1, which centres it vertically on
    // the stamp; its ink ends half a staff space before the numerals' ink begins.
    const Box2 numerals = boundsFrom (stamp, 1, 5);
    const Box2 g = unplacedBounds (txt ("G")), colon = unplacedBounds (txt (":"));
    const float labelBottom = std::min (g.bottom(), colon.bottom()), labelTop = std::max (g.top(), colon.top());
    // The height of numerals and label together while the label still stands on the baseline at 0.
    // The label then moves down by half of what this height exceeds its own: for a stamp 8 high
    // and a label 2 high, dy is -3.
    const float stampHeight = std::max (numerals.top(), labelTop) - std::min (numerals.bottom(), labelBottom);
    const float dy = -(stampHeight - (labelTop - labelBottom)) / 2.0f;
    const auto origins = expectGraphics (stamp, 5, { txt ("G", dy), txt (":", dy) }, true, "key");
    ASSERT_EQ (origins.size(), 2u);
    EXPECT_NEAR (boundsFrom (stamp, 5, 7).right(), numerals.left() - 0.5f, eps);
}

TEST (AnalysisTokenEngraving, DirectKeyLabelStandsClearBeforeTheNumeral)
{
    struct Case
    {
        const char* name;
        int chord;
        ScaleDegreeCode degree;
        LetterCode letter;
        AccidentalCode accidental;
        ModeCode mode;
    };
    const Case cases[] = {
        { "C: I", ChordType::majorTriad, 0x12, 0, Accidental::natural, Mode::major },
        { "a: i", ChordType::minorTriad, 0x12, 5, Accidental::natural, Mode::minor },
        { "f#: i", ChordType::minorTriad, 0x12, 3, Accidental::sharp, Mode::minor },
        { "G: V7", ChordType::dominantSeventh, 0x52, 4, Accidental::natural, Mode::major },
        { "Bb: IV", ChordType::majorTriad, 0x42, 6, Accidental::flat, Mode::major },
    };
    for (const Case& c : cases)
    {
        // The same chord without and then with the key: the first graphics are the numeral's
        // in both, the rest of the second stamp is the label.
        AnalysisEntry plain = chordEntry (c.chord, 1, c.degree);
        // The key parts are set on both entries, so the direct flag is the one difference between
        // the stamps. Without it the key draws nothing.
        plain.setKeyParts (PitchClasses::make (c.letter, c.accidental), c.mode);
        Row bare;
        auto t1 = bare.token (plain, TheoryLineDisplayStyle::romanNumerals);
        bare.engrave (*t1);
        // Whatever lies at or beyond this index in the second stamp belongs to the key label,
        // since the label is added after the numeral's graphics.
        const std::size_t numeralEnd = bare.stamp.graphics.size();

        AnalysisEntry direct = plain;
        direct.setTonicization (AnalysisEntry::direct);
        Row row;
        auto t2 = row.token (direct, TheoryLineDisplayStyle::romanNumerals);
        row.engrave (*t2);
        const Stamp& stamp = row.stamp;
        ASSERT_GT (stamp.graphics.size(), numeralEnd) << c.name;

        const Box2 numeral = boundsFrom (stamp, 1, numeralEnd);
        const Box2 label = boundsFrom (stamp, numeralEnd, stamp.graphics.size());
        // The numeral is centred without regard to the label: adding a key must not push the chord
        // away from the note it stands under.
        EXPECT_NEAR (numeral.left(), boundsFrom (bare.stamp, 1, numeralEnd).left(), eps) << c.name;
        EXPECT_LE (label.right(), numeral.left() - 0.45f) << c.name;
        // With the line above this holds the gap between label and numeral to 0.5, give or take
        // 0.05.
        EXPECT_GT (label.right(), numeral.left() - 0.55f) << c.name;
        // On the numeral's baseline, as laid out at the origin.
        Stamp alone (nullptr);
        const Box2 unplaced = layoutKeyLabel (keyOf (c.letter, c.accidental, c.mode), 0.0f, 0.0f, alone, fonts());
        EXPECT_NEAR (label.bottom(), unplaced.bottom(), eps) << c.name;
        EXPECT_NEAR (label.width(), unplaced.width(), eps) << c.name;
    }
}

TEST (AnalysisTokenEngraving, FunctionLabelsShowChangesTonicizationsAndPivots)
{
    struct Case
    {
        const char* name;
        int secondFunction;
        int tonicization;
        bool labelled;
        juce::String text;
    };
    const Case cases[] = {
        { "same function", HarmonicFunction::dominant, 0, false, "" },
        { "new function", HarmonicFunction::tonic, 0, true, "T" },
        { "same function, direct", HarmonicFunction::dominant, AnalysisEntry::direct, true, "D" },
        { "same function, pivot", HarmonicFunction::dominant, AnalysisEntry::pivot, true, "T=D" },
    };
    for (const Case& c : cases)
    {
        // The new Row has no function yet, so the first dominant chord counts as a change and gets
        // its label. The second token then meets a row whose function is dominant, which is what
        // the cases vary against.
        Row row;
        AnalysisEntry first = chordEntry (ChordType::majorTriad, 1, 0x52);
        first.setChordFunction (HarmonicFunction::dominant);
        auto t1 = row.token (first, TheoryLineDisplayStyle::harmonicFunction);
        row.engrave (*t1);
        expectGraphics (row.stamp, 1, { txt ("V") }, false, "first");
        ASSERT_EQ (row.stamp.graphics.size(), 4u) << "numeral, label and its box";
        EXPECT_EQ (row.staff.analysisFunction, HarmonicFunction::dominant);

        AnalysisEntry second = chordEntry (ChordType::majorTriad, 1, 0x12);
        second.setChordFunction (c.secondFunction);
        second.setTonicization (c.tonicization);
        if ((c.tonicization & AnalysisEntry::direct) != 0)
            second.setKeyParts (PitchClasses::make (0, Accidental::natural), Mode::major);
        auto t2 = row.token (second, TheoryLineDisplayStyle::harmonicFunction);
        row.engrave (*t2);
        SCOPED_TRACE (c.name);

        const std::size_t numeralEnd = (c.tonicization & AnalysisEntry::direct) != 0 ? 4 : 2;
        if (! c.labelled)
        {
            EXPECT_EQ (row.stamp.graphics.size(), numeralEnd);
            continue;
        }
        ASSERT_EQ (row.stamp.graphics.size(), numeralEnd + 2);
        const float bottom = boundsFrom (row.stamp, 1, numeralEnd).bottom();
        // A pivot's label stands just half a unit below the lowest ink, the others 3 below it. The
        // lowest ink includes the key label where there is one.
        const float y = c.tonicization == AnalysisEntry::pivot ? bottom - 0.5f : bottom - 3.0f;
        expectGraphics (row.stamp, numeralEnd, { sized (c.text, y, textSize * 0.8f, boldStyle) }, false, c.name);
        Box2 frame = row.stamp.graphics[numeralEnd]->bounds();
        // The frame's drawn edge lies 0.31 beyond the label's ink on each side.
        frame.inflate (0.25f + 0.06f);
        const Box2 drawnFrame = row.stamp.graphics[numeralEnd + 1]->bounds();
        EXPECT_NEAR (drawnFrame.left(), frame.left(), eps);
        EXPECT_NEAR (drawnFrame.top(), frame.top(), eps);
        EXPECT_NEAR (drawnFrame.bottom(), frame.bottom(), eps);
        EXPECT_EQ (row.staff.analysisFunction, c.secondFunction);
    }
}

//==============================================================================
TEST (AnalysisTokenEngraving, FiguredBassRows)
{
    struct Case
    {
        const char* figbass;
        std::vector<Expected> graphics;
        // Set where the second row starts indented because the first begins with a two-digit
        // figure. In 10 over 6 the 6 moves right by three widths of the natural sign instead of
        // starting under the 1.
        int indentedGraphic;   // -1: none
        int secondRow;         // the first graphic of the second row; -1: one row
    };
    // The first row's origin is 0.25 + 2.4 - 1.5 = 1.15 and the second lies 1.5 lower, at -0.35.
    // These steps are fixed, unlike the figures of roman numerals, whose rows follow the height of
    // their text.
    const float top = 0.25f + 2.4f - 1.5f, second = top - 1.5f;
    // Digits are separate graphics, so 10 takes two. The letters s, f and n draw a sharp, a flat
    // and a natural, half a unit above the digits' origin, while the signs # and + before a digit
    // add no graphic. An empty line between two figures takes up no row.
    const std::vector<Case> cases = {
        { "6\n4", { txt ("6", top, 0.7f), txt ("4", second, 0.7f) }, -1, 1 },
        { "10\n6", { txt ("1", top, 0.7f), txt ("0", top, 0.7f), txt ("6", second, 0.7f) }, 2, 2 },
        { "s6", { gly (glyphs::sharp, top + 0.5f, 2.8f), txt ("6", top, 0.7f) }, -1, -1 },
        { "#6\n+4", { txt ("6", top, 0.7f), txt ("4", second, 0.7f) }, -1, 1 },
        { "f\n\nn", { gly (glyphs::flat, top + 0.5f, 2.8f), gly (glyphs::natural, second + 0.5f, 2.8f) }, -1, 1 },
        { "7-", { txt ("7", top, 0.7f), txt ("-", top, 0.7f) }, -1, -1 },
    };
    const NotationGlyph* natural = notationGlyph (fonts(), glyphs::natural);
    ASSERT_NE (natural, nullptr);

    for (const Case& c : cases)
    {
        Row row;
        AnalysisEntry entry;
        entry.setFigbass (c.figbass);
        auto token = row.token (entry, TheoryLineDisplayStyle::figuredBass);
        row.engrave (*token);
        EXPECT_EQ (row.stamp.graphics.size(), c.graphics.size() + 1) << c.figbass;
        const auto origins = expectGraphics (row.stamp, 1, c.graphics, false, c.figbass);
        ASSERT_EQ (origins.size(), c.graphics.size());
        expectCentred (row.stamp, 1, origins, c.figbass);
        // Within a row each piece lies right of the one before.
        const std::size_t rowEnd = c.secondRow < 0 ? origins.size() : std::size_t (c.secondRow);
        for (std::size_t i = 1; i < rowEnd; ++i)
            EXPECT_GT (origins[i].x, origins[i - 1].x) << c.figbass;
        if (c.secondRow >= 0)
        {
            const float indent = c.indentedGraphic >= 0 ? 3.0f * natural->bounds().width() : 0.0f;
            EXPECT_NEAR (origins[std::size_t (c.secondRow)].x - origins[0].x, indent, eps) << c.figbass;
        }
    }
}

TEST (AnalysisTokenEngraving, FiguresAboveRomanNumeralShowTheAuthorityForAStudent)
{
    Row row;
    AnalysisEntry automatic = chordEntry (ChordType::dominantSeventh, 1, 0x52);
    automatic.setFigbass ("7");
    AnalysisEntry student = chordEntry (ChordType::majorTriad, 1, 0x12);
    student.setFigbass ("5\n3");
    auto token = row.token (automatic, TheoryLineDisplayStyle::figuredBassAndRomanNumerals, AnalysisRole::student);
    token->studentAnalysis = student;
    row.engrave (*token);

    const float top = 0.25f + 2.4f - 1.5f;
    expectGraphics (row.stamp, 1, { txt ("7", top, 0.7f), txt ("I", -4.75f) }, false, "figures then numeral");
    EXPECT_EQ (row.stamp.graphics.size(), 3u);
}

// A figured-bass exercise as a student receives it: every token of the analysis row asks for
// a roman numeral. Only the columns of chords get the figures and an answer box; the opening
// barline, clef, key signature and meter columns have tokens too but ask for nothing.
TEST (AnalysisTokenEngraving, FiguredBassExerciseAsksForAnswersUnderChordsOnly)
{
    std::unique_ptr<menc::Music> music (piecetest::musicOf (juce::String ("key: C major\nmeter: 4/4\n")
                                                            + piecetest::repeatedBars (1, "C5 D5 B4 C5 |")));
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (music->getTop(), tokens);
    // The bar has four chords, so more than four tokens means that columns without a chord are
    // present too and the second half of the rule gets tested.
    ASSERT_GT (tokens.size(), 4u);

    Row row;
    int answerBoxes = 0, chordColumns = 0;
    for (graph::AnalysisToken* token : tokens)
    {
        // Goes from the token back to the island it hangs on, then to the first island of the same
        // instant. From there the loop visits the islands of the column and looks for a chord on
        // any staff, since the analysis row's own island has none.
        graph::Node* column = token->next (graph::TokenLink, graph::backward);
        ASSERT_NE (column, nullptr);
        ASSERT_TRUE (graph::rewindInstantWise (column));
        bool chord = false;
        for (graph::Node* island = column; island != nullptr; island = island->next (graph::InstantWiseLink, graph::forward))
            chord = chord || island->nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::ChordToken) != nullptr;

        // Figures are given to the chord columns alone, but style and student role go to every
        // token. A column without a chord thus must stay empty although its token is set up to ask
        // for an answer.
        token->automaticAnalysis.setFigbass (chord ? "6\n4" : "");
        token->style = TheoryLineDisplayStyle::figuredBassAndRomanNumerals;
        token->role = AnalysisRole::student;
        row.engrave (*token);
        const std::string label = chord ? "chord column" : "column without chord";
        if (! chord)
        {
            EXPECT_EQ (row.stamp.graphics.size(), 1u) << label;   // the highlight slot only
            continue;
        }
        ++chordColumns;
        // The figures are digits of the text font, then the student's empty answer box.
        const float top = 0.25f + 2.4f - 1.5f;
        // Slot, the two figures and the answer box, which takes the numeral's place at -4.75 below
        // the figures.
        ASSERT_EQ (row.stamp.graphics.size(), 4u) << label;
        expectGraphics (row.stamp, 1, { txt ("6", top, 0.7f), txt ("4", top - 1.5f, 0.7f), answerBox (-4.75f) }, false,
                        label);
        answerBoxes += row.stamp.graphics[3]->colour == colours::darkgray ? 1 : 0;
    }
    EXPECT_EQ (chordColumns, 4);
    EXPECT_EQ (answerBoxes, 4);
}

TEST (AnalysisTokenEngraving, ChordNamesIntervalsPitchesAndDegrees)
{
    struct Case
    {
        const char* name;
        // The styles tested here are 3 for chord names, 4 for chord types without a root, 5 for
        // intervals, 8 and 9 for pitches with and without their octave, and 12 for scale degrees.
        int style;
        AnalysisEntry entry;
        std::vector<Expected> graphics;
    };
    const NotationGlyph* sharp = notationGlyph (fonts(), glyphs::sharp);
    const NotationGlyph* flat = notationGlyph (fonts(), glyphs::flat);
    ASSERT_TRUE (sharp != nullptr && flat != nullptr);
    const float sharpY = 1.5f - sharp->bounds().height(), flatY = 1.5f - flat->bounds().height();

    auto withPitch = [] (AnalysisEntry e, PitchClass p, int octave = -1)
    {
        e.setPitch (p);
        e.setOctave (octave);
        return e;
    };
    // Octaves are added to the simple interval, seven steps for each one: a third with one octave
    // is drawn as 3 + 7 = 10.
    auto withInterval = [] (IntervalQualityCode q, int number, int octaves)
    {
        AnalysisEntry e;
        e.interval = IntervalWord (q, number, octaves, true);
        return e;
    };
    auto withDegree = [] (ScaleDegreeCode d)
    {
        AnalysisEntry e;
        e.setScaleDegree (d);
        return e;
    };
    const float arrowY = 0.25f;
    // The digit of an altered degree stands 0.1 above the arrow's lowest ink or the baseline,
    // whichever is lower. If the arrow's unscaled ink went down to -0.5, its bottom would be 0.25
    // - 0.35 = -0.1 and the digit's origin 0.
    const float arrowBottom = std::min (0.0f, arrowY + 0.7f * unplacedBounds (txt (L"\u2191")).bottom());
    const float downBottom = std::min (0.0f, arrowY + 0.7f * unplacedBounds (txt (L"\u2193")).bottom());

    // Used in styles 8 and 9 with octave 4 both times, so the missing 4 in style 9 is due to the
    // style and not to the entry.
    const PitchClass fSharp = PitchClasses::make (3, Accidental::sharp);
    const std::vector<Case> cases = {
        { "G major triad", 3, withPitch (chordEntry (ChordType::majorTriad, 1, 0), PitchClasses::make (4, 2)),
          { txt ("G"), txt ("M", 0.0f, 0.8f) } },
        { "B half-diminished seventh", 3, withPitch (chordEntry (ChordType::halfDiminishedSeventh, 1, 0), PitchClasses::make (6, 2)),
          { txt ("B"), gly (glyphs::halfDiminished, 1.2f, 1.8f), txt ("7", topFigureRow ("7"), 0.6f) } },
        { "diminished triad type", 4, chordEntry (ChordType::diminishedTriad, 2, 0),
          { gly (glyphs::diminished, 1.2f, 1.8f), txt ("6", topFigureRow ("6"), 0.6f) } },
        { "minor triad type", 4, chordEntry (ChordType::minorTriad, 1, 0), { txt ("m") } },
        { "augmented fourth", 5, withInterval (8, 4, 0), { gly (glyphs::augmented, 1.2f, 1.8f), txt ("4") } },
        { "diminished fifth", 5, withInterval (4, 5, 0), { gly (glyphs::diminished, 1.2f, 1.8f), txt ("5") } },
        { "major tenth", 5, withInterval (7, 3, 1), { txt ("M"), txt ("10") } },
        { "F sharp 4", 8, withPitch (AnalysisEntry(), fSharp, 4), { txt ("F"), gly (glyphs::sharp, sharpY), txt ("4") } },
        { "F sharp without octave", 9, withPitch (AnalysisEntry(), fSharp, 4), { txt ("F"), gly (glyphs::sharp, sharpY) } },
        { "B flat", 9, withPitch (AnalysisEntry(), PitchClasses::make (6, Accidental::flat)), { txt ("B"), gly (glyphs::flat, flatY) } },
        { "raised fourth degree", 12, withDegree (0x43), { txt (L"\u2191", arrowY, 0.7f), digit (4, arrowBottom + 0.1f) } },
        { "lowered third degree", 12, withDegree (0x31), { txt (L"\u2193", arrowY, 0.7f), digit (3, downBottom + 0.1f) } },
        { "plain fifth degree", 12, withDegree (0x52), { digit (5, 0.1f) } },
    };

    for (const Case& c : cases)
    {
        Row row;
        auto token = row.token (c.entry, c.style);
        row.engrave (*token);
        EXPECT_EQ (row.stamp.graphics.size(), c.graphics.size() + 1) << c.name;
        expectCentred (row.stamp, 1, expectGraphics (row.stamp, 1, c.graphics, true, c.name), c.name);
    }
}

TEST (AnalysisTokenEngraving, AlteredDegreeArrowsAreDrawn)
{
    for (const juce::String sign : { "+", "-" })
    {
        Stamp stamp (nullptr);
        const Box2 arrow = drawDegreeArrow (sign, 0.0f, 0.0f, stamp, fonts());
        EXPECT_FALSE (arrow.isEmpty()) << sign;
        EXPECT_GT (arrow.height(), 0.5f) << sign;
        // An outline of more than three drawing instructions has a shape of its own; together with
        // the height this catches an arrow that the text font cannot supply.
        EXPECT_GT (stamp.graphics.at (0)->instructionCount(), 3) << sign;
    }
}

TEST (AnalysisTokenEngraving, PitchTextWithAnUnknownRemainderIsText)
{
    Stamp stamp (nullptr);
    // A remainder that is no accidental falls back to plain text and stays a graphic of its own,
    // so nothing typed is lost.
    layoutPitchText ("Kx", 0.0f, 0.0f, stamp, fonts());
    expectGraphics (stamp, 0, { txt ("K"), txt ("x") }, true, "Kx");
    EXPECT_EQ (stamp.graphics.size(), 2u);
}

TEST (AnalysisTokenEngraving, TypedStudentAnswers)
{
    struct Case
    {
        const char* typed;
        int style;
        std::vector<Expected> graphics;
    };
    const NotationGlyph* sharp = notationGlyph (fonts(), glyphs::sharp);
    const NotationGlyph* flat = notationGlyph (fonts(), glyphs::flat);
    ASSERT_TRUE (sharp != nullptr && flat != nullptr);
    // Typed text is drawn by its own rules. A typed key is one bold text with its colon, not a
    // letter and a colon apart, and an interval such as M3 stays in one piece. A chord name's
    // first letter is put in upper case, so xdim starts with X, and figures are stacked as for an
    // automatic numeral.
    const std::vector<Case> cases = {
        { "G:V7", 1, { sized ("G:", 0.0f, textSize, boldStyle), txt ("V"), txt ("7", topFigureRow ("7"), 0.6f) } },
        { "ii65", 10, { txt ("ii"), txt ("6", topFigureRow ("6"), 0.6f), txt ("5", secondFigureRow ("6", "5"), 0.6f) } },
        { "F#m7", 3, { txt ("F"), gly (glyphs::sharp, 1.5f - sharp->bounds().height()), txt ("m", 0.0f, 0.8f),
                       txt ("7", topFigureRow ("7"), 0.6f) } },
        { "xdim", 3, { txt ("X"), txt ("dim", 0.0f, 0.8f) } },
        { "o7", 4, { gly (glyphs::diminished, 1.2f, 1.8f), txt ("7", topFigureRow ("7"), 0.6f) } },
        { "Bb3", 8, { txt ("B"), gly (glyphs::flat, 1.5f - flat->bounds().height()), txt ("3") } },
        { "?", 9, { txt ("?") } },
        { "M3", 5, { txt ("M3") } },
    };
    for (const Case& c : cases)
    {
        Row row;
        AnalysisEntry typed;
        typed.setText (c.typed);
        // The automatic entry stays empty, so whatever is drawn can come from nowhere but the
        // student's text.
        auto token = row.token (AnalysisEntry(), c.style, AnalysisRole::student);
        token->studentAnalysis = typed;
        row.engrave (*token);
        // Figures of style 10 come from the (empty) authority: none here.
        EXPECT_EQ (row.stamp.graphics.size(), c.graphics.size() + 1) << c.typed;
        expectCentred (row.stamp, 1, expectGraphics (row.stamp, 1, c.graphics, true, c.typed), c.typed);
        EXPECT_EQ (token->colour, colours::blue) << c.typed;
    }
}

// What a student types is committed as the token editor commits it; a text the grammar
// cannot read (or reads as no answer) sits on a box of the refused-entry colour, one that it
// reads is drawn without a box. Quality marks are spelt every way the program draws them.
TEST (AnalysisTokenEngraving, AStudentsUnreadableTextIsDrawnMarked)
{
    struct Case
    {
        const char* typed;
        int style;
        bool marked;
    };
    const Case cases[] = {
        { "ii/o42", 1, false },
        { "ii\u00f842", 1, false },
        { "ii\u00d842", 1, false },
        { "vii\u00b07", 1, false },
        { "ii\u00f8o7", 1, true },          // two quality marks
        { "vii\u00b0\u00b07", 1, true },   // two quality marks
        { "\u00f87", 1, true },             // a mark without numeral
        { "\u00b0", 1, true },
        { "ii4\u00f82", 1, true },          // a mark inside the figures
        { "XIV", 1, true },
        { "b", 1, true },                   // accepted, but no answer
        { "C\u00f87", 3, false },
        { "\u00f87", 4, false },
        { "\u00f8\u00f87", 4, true },
        { "\u00b05", 5, false },
        { "\u00f85", 5, true },
    };
    for (const Case& c : cases)
    {
        // The typed strings hold bytes beyond ASCII, which juce::String's plain char constructor
        // does not take as UTF-8.
        const juce::String typed = juce::String (juce::CharPointer_UTF8 (c.typed));
        SCOPED_TRACE (typed.toStdString());
        Row row;
        auto token = row.token (AnalysisEntry(), c.style, AnalysisRole::student);
        AnalysisTokenEditorLogic editor (*token, static_cast<::TheoryLineDisplayStyle> (c.style),
                                         AnalysisTokenEditorLogic::Role::student, nullptr);
        // A student's text is committed whether or not the grammar can read it. The difference
        // shows up in drawing, through the background colour, and not in the result of the commit.
        ASSERT_TRUE (AnalysisTokenEditorLogic::isCommitted (editor.commitToken (typed)));
        row.engrave (*token);
        ASSERT_GE (row.stamp.graphics.size(), 2u);
        const Stamp::Graphic& background = *row.stamp.graphics.front();
        if (c.marked)
        {
            EXPECT_EQ (background.colour, refusedEntryColour());
            const Box2 box = background.boundsUnder (Affine::identity());
            const Box2 symbols = boundsFrom (row.stamp, 1, row.stamp.graphics.size());
            ASSERT_FALSE (box.isEmpty());
            // The box has to reach beyond the symbols on both sides, otherwise the colour would
            // hardly show behind them.
            EXPECT_LT (box.left(), symbols.left());
            EXPECT_GT (box.right(), symbols.right());
        }
        else
        {
            EXPECT_TRUE (background.boundsUnder (Affine::identity()).isEmpty());
        }
        EXPECT_EQ (token->colour, colours::blue);
    }
    // The refused-entry colour is the token editor's: light salmon halfway to white.
    EXPECT_EQ (refusedEntryColour(), ColourRGBA (255, 160, 122).mixedWith (colours::white, 0.5f));
}

// A teacher types key by key, as in the token editor: each readable prefix is the answer and
// is drawn plainly (unless it reads as no answer); a text the grammar cannot read is the answer as typed and is drawn on the
// refused-entry colour, as a student's is, never as the last prefix that could be read.
// Reopened, the editor shows the typed text, dimmed; a readable retyping is drawn plainly.
TEST (AnalysisTokenEngraving, ATeachersUnreadableTextIsDrawnMarkedAsAStudents)
{
    struct Case
    {
        const char* typed;
        int style;
    };
    const Case cases[] = {
        { "ii/o/o7", 1 }, { "ii\u00f8\u00f842", 1 }, { "ii\u00f8\u00f842", 10 }, { "V/V/V", 1 },
        { "C\u00f8\u00f87", 3 }, { "\u00f85", 5 },
    };
    for (const Case& c : cases)
    {
        const juce::String typed = juce::String (juce::CharPointer_UTF8 (c.typed));
        SCOPED_TRACE (typed.toStdString() + " in style " + std::to_string (c.style));
        Row row;
        auto token = row.token (chordEntry (ChordType::majorTriad, 1, 0x52), c.style);
        const auto style = static_cast<::TheoryLineDisplayStyle> (c.style);
        // Engraves the token afresh at each call and tells whether its slot is filled with the
        // refused-entry colour, so it reflects the override as the latest commit left it.
        const auto marked = [&] {
            row.engrave (*token);
            EXPECT_GE (row.stamp.graphics.size(), 2u);
            return ! row.stamp.graphics.empty() && ! row.stamp.graphics[0]->boundsUnder (Affine::identity()).isEmpty()
                   && row.stamp.graphics[0]->colour == refusedEntryColour();
        };
        {
            AnalysisTokenEditorLogic editor (*token, style, AnalysisTokenEditorLogic::Role::teacher, nullptr);
            bool sawReadablePrefix = false;
            // Commits the text once for each keystroke. The check inside applies to prefixes that
            // are accepted; the other outcomes are passed over, since an intermediate text may
            // well be unreadable.
            for (int length = 1; length <= typed.length(); ++length)
            {
                const auto outcome = editor.commitToken (typed.substring (0, length));
                if (outcome == AnalysisTokenEditorLogic::Commit::accepted)
                {
                    // A text read as no answer is marked as a student's is.
                    sawReadablePrefix = sawReadablePrefix || ! token->overrideAnalysis.isEmpty();
                    // An accepted text can still leave the entry empty, and such a one is marked.
                    // The mark must therefore appear exactly when the override holds no answer.
                    EXPECT_EQ (marked(), token->overrideAnalysis.isEmpty()) << typed.substring (0, length);
                }
            }
            EXPECT_EQ (editor.commitToken (typed), AnalysisTokenEditorLogic::Commit::keptUnreadableText);
            EXPECT_FALSE (AnalysisTokenEditorLogic::isCommitted (AnalysisTokenEditorLogic::Commit::keptUnreadableText));
            EXPECT_TRUE (editor.isTextDimmed());
            // The entry counts as empty although it keeps the typed text: the text is there to be
            // shown and edited again, but it supplies no chord. An answer left over from a shorter
            // readable prefix would show up here.
            EXPECT_TRUE (token->overrideAnalysis.isEmpty()) << "no readable prefix is kept";
            EXPECT_EQ (token->overrideAnalysis.getText(), typed);
            EXPECT_TRUE (marked());
            // Required for style 1 alone, whose texts begin with a plain numeral; the other styles
            // are not held to having a readable prefix.
            if (c.style == 1)
            {
                EXPECT_TRUE (sawReadablePrefix);
            }
        }
        {
            // The first editor has gone out of scope, so the text and its dimmed state have to
            // come from the token itself.
            AnalysisTokenEditorLogic reopened (*token, style, AnalysisTokenEditorLogic::Role::teacher, nullptr);
            EXPECT_EQ (reopened.fieldText(), typed);
            EXPECT_TRUE (reopened.isTextDimmed());
            // Each style needs a text from its own grammar: a chord name for style 3, an interval
            // for style 5, and a numeral for styles 1 and 10.
            const juce::String readable = juce::String (juce::CharPointer_UTF8 (c.style == 3 ? "C\u00f87" : c.style == 5 ? "\u00b05" : "V"));
            EXPECT_EQ (reopened.commitToken (readable), AnalysisTokenEditorLogic::Commit::accepted);
            EXPECT_FALSE (reopened.isTextDimmed());
            EXPECT_FALSE (marked());
        }
        // The automatic analysis stays what it was.
        EXPECT_EQ (token->automaticAnalysis.getScaleDegree(), 0x52);
    }
}

TEST (AnalysisTokenEngraving, CodesOutsideTheTablesDrawNoCrashAndChangeNoEntry)
{
    struct Case
    {
        int style;
        AnalysisEntry entry;
    };
    // The degree's step digit is 9, beyond the seven steps of a scale, and the chord and inversion
    // codes are out of range as well. The layouts must cope with such values, because an entry
    // stores them as they come.
    AnalysisEntry badChord = chordEntry (0xFFF, 15, 0x99);
    AnalysisEntry badDegree;
    badDegree.setScaleDegree (0xFF);
    AnalysisEntry badPitch;
    badPitch.setPitch (60);
    badPitch.setOctave (42);
    AnalysisEntry badInterval;
    badInterval.interval = IntervalWord (14, 8, 15, false);
    AnalysisEntry badFigures;
    badFigures.setFigbass ("zz\n\n\n-");
    AnalysisEntry badKeys = chordEntry (ChordType::majorTriad, 1, 0x52);
    badKeys.setTonicization (0xF);
    badKeys.setKeyParts (62, 14);
    badKeys.setSecondKey (61, 9);
    badKeys.setChordFunction (99);

    // Pairs each entry with styles that read its damaged field; with another style the bad value
    // might not be looked at.
    const Case cases[] = {
        { 1, badChord }, { 7, badChord }, { 3, badChord }, { 4, badChord }, { 12, badDegree }, { 8, badPitch },
        { 9, badPitch }, { 5, badInterval }, { 2, badFigures }, { 10, badFigures }, { 1, badKeys }, { 7, badKeys },
    };
    for (const Case& c : cases)
    {
        Row row;
        auto token = row.token (c.entry, c.style);
        const juce::String before = token->automaticAnalysis.dump (true);
        row.engrave (*token);
        EXPECT_EQ (token->automaticAnalysis.dump (true), before) << c.style;
        // What the symbols look like is left open. The requirement is that drawn bounds are
        // finite, as one infinite or undefined coordinate would spoil the size of everything
        // joined with it.
        for (const auto& g : row.stamp.graphics)
        {
            const Box2 b = g->bounds();
            if (! b.isEmpty())
            {
                EXPECT_TRUE (std::isfinite (b.left()) && std::isfinite (b.top())) << c.style;
            }
        }
    }
}

TEST (AnalysisTokenEngraving, IslandEngraverDrawsAnalysisTokens)
{
    House house;
    house.theoryLineDisplayStyle = TheoryLineDisplayStyle::romanNumerals;
    StaffState staff;
    graph::MusicGraph music;
    // Works on the staff object above, which is why the key set by the token can be read from
    // staff after engraving.
    Engraver engraver (staff, music, house, piecetest::context());

    AnalysisEntry direct = chordEntry (ChordType::dominantSeventh, 1, 0x52);
    direct.setTonicization (AnalysisEntry::direct);
    direct.setKeyParts (PitchClasses::make (4, Accidental::natural), Mode::major);
    graph::AnalysisToken token;
    token.automaticAnalysis = direct;
    Stamp stamp (&token);
    // Takes the route through the general token engraver instead of calling engraveAnalysisToken
    // as Row does, to show that analysis tokens are passed on with the same house, row state and
    // fonts.
    engraver.engraveToken (&token, &stamp);

    EXPECT_EQ (staff.analysisKey, gMajor);
    // Highlight slot, V, 7 and the key label G:.
    ASSERT_EQ (stamp.graphics.size(), 5u);
    expectGraphics (stamp, 3, { txt ("G"), txt (":") }, true, "key label");
    EXPECT_EQ (token.colour, house.theoryColor);
}
} // namespace

// Chord and key labels whose letter carries an accidental: the letter, the accidental and
// what follows stand one after another, each one's ink starting after the previous one's.
TEST (AnalysisTokenEngraving, AccidentalsInLabelsStandAfterTheirLetterWithoutOverlap)
{
    struct Case
    {
        const char* name;
        // Lets direct calls of the layout functions and a fully engraved token run through the
        // same checks.
        std::function<void (Stamp&)> layOut;
        std::vector<Expected> graphics;
    };
    const NotationGlyph* sharp = notationGlyph (fonts(), glyphs::sharp);
    const NotationGlyph* flat = notationGlyph (fonts(), glyphs::flat);
    ASSERT_TRUE (sharp != nullptr && flat != nullptr);
    const float sharpY = 1.5f - sharp->bounds().height(), flatY = 1.5f - flat->bounds().height();
    const std::vector<Case> cases = {
        { "C#M", [] (Stamp& s) { layoutChordText ("C#", "M", {}, s, fonts()); },
          { txt ("C"), gly (glyphs::sharp, sharpY), txt ("M", 0.0f, 0.8f) } },
        { "Dbm", [] (Stamp& s) { layoutChordText ("Db", "m", {}, s, fonts()); },
          { txt ("D"), gly (glyphs::flat, flatY), txt ("m", 0.0f, 0.8f) } },
        { "Eb5", [] (Stamp& s) { layoutChordText ("Eb", {}, "5", s, fonts()); },
          { txt ("E"), gly (glyphs::flat, flatY), txt ("5", topFigureRow ("5"), 0.6f) } },
        { "Eb:", [] (Stamp& s) { layoutKeyLabel (keyOf (2, Accidental::flat, Mode::major), 0.0f, 0.0f, s, fonts()); },
          { txt ("E"), gly (glyphs::flat, flatY), txt (":") } },
        { "typed Eb:V7",
          [] (Stamp& s) {
              // A typed answer needs a whole token, so it is engraved in a Row of its own and its
              // graphics are copied out, since the Row's stamp ends with this function. Leaving
              // out graphic 0 makes the indices match the direct layouts, which have no slot.
              AnalysisEntry typed;
              typed.setText ("Eb:V7");
              Row row;
              auto token = row.token (AnalysisEntry(), TheoryLineDisplayStyle::romanNumerals, AnalysisRole::student);
              token->studentAnalysis = typed;
              row.engrave (*token);
              for (std::size_t i = 1; i < row.stamp.graphics.size(); ++i) // after the answer box
                  s.addGraphic() = *row.stamp.graphics[i];
          },
          { sized ("Eb:", 0.0f, textSize, boldStyle), txt ("V"), txt ("7", topFigureRow ("7"), 0.6f) } },
    };
    for (const Case& c : cases)
    {
        Stamp stamp (nullptr);
        c.layOut (stamp);
        // Stops the test at a wrong count, because the loops below pair graphics by index.
        ASSERT_EQ (stamp.graphics.size(), c.graphics.size()) << c.name;
        expectGraphics (stamp, 0, c.graphics, true, c.name);
        for (std::size_t i = 1; i < stamp.graphics.size(); ++i)
        {
            const Box2 before = stamp.graphics[i - 1]->boundsUnder (Affine::identity());
            const Box2 after = stamp.graphics[i]->boundsUnder (Affine::identity());
            // Stricter than the order check in expectGraphics: the ink itself must start beyond
            // the previous ink, with no tolerance. An accidental whose origin lies right of its
            // letter could still run into it.
            EXPECT_GT (after.left(), before.right()) << c.name << ": graphic " << i << " overlaps the one before";
        }
    }
}
