/*
 * Checks which outlines, positions and colours the markup engraving functions leave behind for a
 * finding on a score. Most tests build a small MarkedScore, attach findings to its notes, call the
 * engraving functions and then read the graphics and markup lists of the stamps, together with the
 * colours written into notes and tokens. Call order matters: mark() chooses the visible findings
 * with the house switches of that moment, and a display index has to be set before the two entry
 * points draw anything. The engraving calls append to a stamp, so a test that draws twice empties
 * the stamp in between. Expected values are worked out by hand in the stamp's own coordinates,
 * where one staff step is 0.5.
 */
#include "engraving/MarkupEngraving.h"

#include "MarkupFixtures.h"
#include "engraving/PieceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace engraving_markup_engraving_test
{

using markuptest::MarkedScore;
using modern::Stamp;

namespace
{
// The five colours are pairwise different, so a wrong severity lookup or an unwanted write shows
// up as a failed comparison. The last one marks notes and tokens beforehand: whatever still has it
// afterwards was not coloured.
const ColourRGBA commentColour (0.1f, 0.2f, 0.3f);
const ColourRGBA remarkColour (0.4f, 0.5f, 0.6f);
const ColourRGBA warningColour (0.7f, 0.8f, 0.9f);
const ColourRGBA errorColour (1.0f, 0.0f, 0.5f);
const ColourRGBA untouched (0.25f, 0.25f, 0.25f);

void giveSeverityColours (modern::House& house)
{
    house.commentColor = commentColour;
    house.remarkColor = remarkColour;
    house.warningColor = warningColour;
    house.errorColor = errorColour;
}

// Only standard output is captured, and GoogleTest allows one such capture at a time, so f must
// not start another one.
std::string outputOf (const std::function<void()>& f)
{
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// The identity leaves out the stamp's own transform, so positions are relative to the column and
// the staff row, not to the system. The graphic's own scaling is included, unlike in its plain
// bounds().
Box2 boundsOf (const Stamp::Graphic& g)
{
    return g.boundsUnder (Affine::identity());
}

float centreX (const Box2& b) { return (b.left() + b.right()) * 0.5f; }
float centreY (const Box2& b) { return (b.bottom() + b.top()) * 0.5f; }

// The remark diamonds of a stamp: items centred on the line y, a filled or framed square of
// side 1.15 turned by 45 degrees.
int diamondsIn (const Stamp& stamp, float y)
{
    int count = 0;
    for (const auto& g : stamp.graphics)
    {
        const Box2 b = boundsOf (*g);
        // The width window has to admit both kinds of diamond. A filled one is 1.15 * 1.414 = 1.63
        // wide and a framed one (1.15 + 0.15) * 1.414 = 1.84, so both lie between 1.6 and 1.9. A
        // new frame thickness or side length needs a new window here.
        if (std::abs (centreY (b) - y) < 1.0e-3f && b.width() > 1.6f && b.width() < 1.9f)
            ++count;
    }
    return count;
}

//==============================================================================
TEST (MarkupShapes, ParsedOutlinesSpanTheirPathData)
{
    struct Case
    {
        const char* name;
        const VectorPath& shape;
        float left, right, bottom, top, slack;
    };
    // Extremes read off the path data; curves may stay inside their control points, hence
    // the slack on the curved sides.
    const Case cases[] = {
        { "arrow", modern::markupArrowShape(), 14.0f, 991.0f, 15.0f, 994.0f, 5.5f },
        { "double arrow", modern::markupDoubleArrowShape(), 152.5f, 847.5f, 15.5f, 960.5f, 0.01f },
        { "curved arrow", modern::markupCurvedArrowShape(), -1.28f, 21.95f, 0.128961f, 17.63f, 0.13f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Box2 b = c.shape.bounds();
        // An empty box has no meaningful sides, so the test stops here instead of reporting four
        // misleading differences.
        ASSERT_FALSE (b.isEmpty());
        EXPECT_NEAR (b.left(), c.left, c.slack);
        EXPECT_NEAR (b.right(), c.right, c.slack);
        EXPECT_NEAR (b.bottom(), c.bottom, c.slack);
        EXPECT_NEAR (b.top(), c.top, c.slack);
    }
    // The arrow's head is at the bottom: its lowest point lies at the centre line x = 502.7.
    const Box2 head = modern::markupArrowShape().bounds();
    EXPECT_LT (head.bottom(), 25.0f);
    // The double arrow is two outlined arrows with their shafts: four closed contours.
    EXPECT_EQ (modern::markupDoubleArrowShape().contours().size(), 4u);
}

TEST (MarkupColours, SeverityPicksTheHouseColour)
{
    modern::House house;
    giveSeverityColours (house);
    // Severities 1 to 4 map to comment, remark, warning and error. Values on either side of that
    // range, 0, 5 and -1, must give a default colour rather than the nearest severity's.
    const struct
    {
        int severity;
        ColourRGBA expected;
    } cases[] = { { 1, commentColour }, { 2, remarkColour }, { 3, warningColour }, { 4, errorColour },
                  { 0, ColourRGBA() },  { 5, ColourRGBA() },  { -1, ColourRGBA() } };
    for (const auto& c : cases)
        EXPECT_EQ (modern::severityColour (house, c.severity), c.expected) << "severity " << c.severity;
}

TEST (MarkupColours, HouseFeedsTheMarkupSwitches)
{
    modern::House house;
    // Neighbouring severities get opposite switches: 4 on, 3 off, 2 on, 1 off. A mapping shifted
    // by one severity therefore fails all four checks.
    house.showErrors = true;
    house.showWarnings = false;
    house.showRemarks = true;
    house.showComments = false;
    const modern::HouseMarkupSwitches switches (house);
    EXPECT_TRUE (graph::isSeverityShown (AnalysisError (513, 4, 0, 0), &switches));
    EXPECT_FALSE (graph::isSeverityShown (AnalysisError (513, 3, 0, 0), &switches));
    EXPECT_TRUE (graph::isSeverityShown (AnalysisError (513, 2, 0, 0), &switches));
    EXPECT_FALSE (graph::isSeverityShown (AnalysisError (513, 1, 0, 0), &switches));
}

//==============================================================================
// Two staves over two sonorities: soprano s0, s1 and bass b0, b1; every finding is put on the
// second column. Both entry points run, as the island engraver and the system spans run them.
TEST (MarkupEngraving, ConceptsAndSwitchesGiveTheirGraphicsAndColours)
{
    // The finding lies on column 1, so s0 and b0 count as notes of another column. The order in
    // the names is the order in which the notes are handed to mark(), and pairs are read from it
    // by position.
    enum Notes
    {
        none,
        sameColumn,     // s1, b1
        earlierSoprano, // s0, s1
        fourNotes       // s0, s1, b0, b1
    };
    struct Case
    {
        int id;
        bool graphics, analysisMarkup, colourInScore, colourAnalysis;
        int analysisType;
        Notes notes;
        // Diamonds are not included. A note of another column adds two graphics, a pointer and a
        // ring: concept 357 gives 1 sign for s1 and b1, but 1 + 2 = 3 for s0 and s1.
        int signs;        // graphics added to the staff stamps
        int lines;        // markup graphics added to the staff stamps
        // Only notes in the finding's own column are coloured. Concept 359 with s0 and s1 colours
        // s1 alone and gives s0 a pointer and a ring instead, hence 1 coloured note and 2 signs.
        int colouredNotes;
        bool analysisTokenColoured;
        int diamonds;
    };
    // Each row changes one or two things against a neighbour, so a failing row points to the
    // condition behind it. Concepts 969 and 1338 name no notes and still expect 2 coloured ones:
    // these are s1 and b1, which the column's analysis token holds. Concept 1336 differs from 1325
    // in its analysis type of 0, and its token stays uncoloured.
    const Case cases[] = {
        // Signs at one instant.
        { 357, true, false, true, false, 0, sameColumn, 1, 0, 0, false, 1 },
        { 357, true, false, true, false, 0, earlierSoprano, 3, 0, 0, false, 1 },
        { 357, false, true, true, false, 0, sameColumn, 0, 0, 0, false, 1 },
        { 360, true, false, true, false, 0, sameColumn, 3, 0, 0, false, 1 },
        { 360, true, false, true, false, 0, earlierSoprano, 5, 0, 0, false, 1 },
        { 521, true, false, true, false, 0, sameColumn, 1, 0, 0, false, 1 },
        { 521, true, false, true, false, 0, earlierSoprano, 3, 0, 0, false, 1 },
        { 521, false, true, true, false, 0, sameColumn, 0, 0, 0, false, 1 },
        // Lines between the columns.
        { 358, true, false, true, false, 0, fourNotes, 0, 2, 0, false, 1 },
        { 514, true, false, true, false, 0, fourNotes, 0, 2, 0, false, 1 },
        { 514, true, false, true, false, 0, earlierSoprano, 0, 1, 0, false, 1 },
        { 520, true, false, true, false, 0, earlierSoprano, 0, 1, 0, false, 1 },
        { 514, false, true, true, false, 0, fourNotes, 0, 0, 0, false, 1 },
        { 972, true, false, true, false, 0, none, 0, 0, 0, false, 1 },
        // Notes of the finding.
        { 359, true, false, true, false, 0, sameColumn, 0, 0, 2, false, 1 },
        { 359, true, false, true, false, 0, earlierSoprano, 2, 0, 1, false, 1 },
        { 359, true, false, false, true, 1, sameColumn, 0, 0, 0, false, 1 },
        { 1334, true, false, true, true, 1, sameColumn, 0, 0, 2, true, 1 },
        { 1334, false, true, true, true, 1, sameColumn, 0, 0, 0, false, 1 },
        { 969, true, false, true, false, 0, none, 0, 0, 2, false, 1 },
        { 1338, true, false, true, true, 1, none, 0, 0, 2, true, 1 },
        // Grading findings colour their tokens whatever the graphics switch says.
        { 1325, false, true, false, true, 1, sameColumn, 0, 0, 0, true, 1 },
        { 1336, false, true, false, true, 0, sameColumn, 0, 0, 0, false, 1 },
        { 1332, true, false, true, false, 1, sameColumn, 0, 0, 0, false, 1 },
        // Unknown concepts only show their diamond; without both switches nothing shows.
        { 600, true, false, true, true, 1, fourNotes, 0, 0, 0, false, 1 },
        { 1325, false, false, true, true, 1, sameColumn, 0, 0, 0, false, 0 },
        { 357, false, false, true, true, 0, sameColumn, 0, 0, 0, false, 0 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE ("concept " + std::to_string (c.id) + " graphics " + std::to_string (c.graphics)
                      + " analysis markup " + std::to_string (c.analysisMarkup) + " colour "
                      + std::to_string (c.colourInScore) + std::to_string (c.colourAnalysis) + " notes "
                      + std::to_string (c.notes));
        // A new score for each case keeps colours, colorizedNotes and drawn graphics of one case
        // out of the next.
        MarkedScore score (2, 2);
        // With sonority numbers off, the row of diamonds lies 1 below systemTopPadding, where
        // diamondsIn() looks for it further down. With them on it would lie 2 below and the count
        // would be 0.
        score.house.showSonorityNumbers = false;
        score.house.showInScoreGraphics = c.graphics;
        score.house.showAnalysisMarkup = c.analysisMarkup;
        score.house.colorizeInScoreMarkup = c.colourInScore;
        score.house.colorizeAnalysisMarkup = c.colourAnalysis;
        giveSeverityColours (score.house);
        graph::NoteNode* s0 = score.note (0, 0, 2);
        graph::NoteNode* s1 = score.note (0, 1, 4);
        graph::NoteNode* b0 = score.note (1, 0, -2);
        graph::NoteNode* b1 = score.note (1, 1, 0);
        // The marker colour must be written before the engraving calls, since the check afterwards
        // counts the notes whose colour is no longer this one.
        for (graph::NoteNode* n : { s0, s1, b0, b1 })
            n->colour = untouched;
        score.tokens[1]->colour = untouched;

        graph::MarkupToken* markup = nullptr;
        // Severity 4 is used throughout, so errorColour is the only colour a finding may hand on.
        // The house settings above must already be in place, because mark() reads the house when
        // it selects the visible findings.
        switch (c.notes)
        {
            case none: markup = score.mark (1, std::uint16_t (c.id), 4, {}, c.analysisType); break;
            case sameColumn: markup = score.mark (1, std::uint16_t (c.id), 4, { s1, b1 }, c.analysisType); break;
            case earlierSoprano: markup = score.mark (1, std::uint16_t (c.id), 4, { s0, s1 }, c.analysisType); break;
            case fourNotes: markup = score.mark (1, std::uint16_t (c.id), 4, { s0, s1, b0, b1 }, c.analysisType); break;
        }
        // The engraving shows a finding only when the display index is one of the valid indices.
        // The single finding of this container has index 0.
        score.container (1)->indexToDisplay = 0;

        modern::engraveNonSpanningMarkupTokens (score.container (1), &score.house, nullptr, nullptr);
        // Column 0 has no container, because the fixture makes one only on first use. Running it
        // as well shows that such a column adds nothing, as the counts below take in both columns.
        for (int k = 0; k < 2; ++k)
            modern::engraveSpanningMarkupTokens (score.column (k), &score.house, nullptr);

        // Diamonds and signs share the graphics lists of the staff stamps. The diamonds are found
        // by their place above the top staff of column 1 and subtracted from the total, which
        // leaves the signs. For concept 360 with s0 and s1 the lists hold 6 items: 6 - 1 = 5
        // signs.
        const int diamonds = diamondsIn (score.stampAt (0, 1), score.house.systemTopPadding - 1.0f);
        EXPECT_EQ (diamonds, c.diamonds);
        EXPECT_EQ (score.staffGraphics (false) - diamonds, c.signs);
        EXPECT_EQ (score.staffGraphics (true), c.lines);
        EXPECT_EQ (markup->colorizedNotes.size(), c.colouredNotes);
        int coloured = 0;
        // The notes are compared one by one, so the number of recolouured notes is confirmed
        // independently of the list the finding keeps in colorizedNotes.
        for (graph::NoteNode* n : { s0, s1, b0, b1 })
            if (n->colour != untouched)
            {
                EXPECT_EQ (n->colour, errorColour);
                ++coloured;
            }
        EXPECT_EQ (coloured, c.colouredNotes);
        EXPECT_EQ (score.tokens[1]->colour, c.analysisTokenColoured ? errorColour : untouched);
        // Every drawn item shows the finding, so that it takes the finding's colour.
        for (const auto& row : score.rows)
            for (graph::Island* island : row)
            {
                for (const auto& g : modern::stamp (*island)->graphics)
                    EXPECT_EQ (g->node, markup);
                for (const auto& g : modern::stamp (*island)->markup)
                    EXPECT_EQ (g->node, markup);
            }
        // The finding takes its severity colour when its diamond is drawn. For cases with both
        // display switches off, nothing is asserted about its colour.
        if (c.diamonds > 0)
        {
            EXPECT_EQ (markup->colour, errorColour);
        }
    }
}

// Three findings of different severity share one note and one container, with index 1 on display.
// The concept ids 600 to 602 are ones that draw no sign of their own, so the stamp holds just the
// diamonds, in the order of the findings.
TEST (MarkupEngraving, ThreeRemarksShowThreeDiamondsWithTheSecondFilled)
{
    MarkedScore score (1, 1);
    score.house.showSonorityNumbers = false;
    giveSeverityColours (score.house);
    graph::NoteNode* s = score.note (0, 0, 0);
    graph::MarkupToken* first = score.mark (0, 600, 1, { s });
    graph::MarkupToken* second = score.mark (0, 601, 3, { s });
    graph::MarkupToken* third = score.mark (0, 602, 4, { s });
    score.container (0)->indexToDisplay = 1;

    // The second pass turns on sonority numbers, which moves the row down from 1 to 2 below
    // systemTopPadding to leave room for the number. The count stays 3 in both passes, so this
    // call does not draw the number itself.
    for (const bool numbers : { false, true })
    {
        SCOPED_TRACE (numbers ? "with sonority numbers" : "without sonority numbers");
        score.house.showSonorityNumbers = numbers;
        Stamp& top = score.stampAt (0, 0);
        // Without the reset the second pass would add its diamonds to those of the first and the
        // count would be 6.
        top.reset (score.island (0, 0));
        modern::engraveNonSpanningMarkupTokens (score.container (0), &score.house, nullptr, nullptr);
        ASSERT_EQ (top.graphics.size(), 3u);

        const float y = score.house.systemTopPadding - (numbers ? 2.0f : 1.0f);
        const float step = 1.25f * std::sqrt (2.0f);
        const graph::MarkupToken* tokens[] = { first, second, third };
        const ColourRGBA colours[] = { commentColour, warningColour, errorColour };
        for (int i = 0; i < 3; ++i)
        {
            const Stamp::Graphic& g = *top.graphics[std::size_t (i)];
            const Box2 b = boundsOf (g);
            // The row is centred on the column. The step is 1.25 * 1.414 = 1.77, so the three
            // centres lie at -1.77, 0 and 1.77.
            EXPECT_NEAR (centreX (b), float (i - 1) * step, 1.0e-4f);
            EXPECT_NEAR (centreY (b), y, 1.0e-4f);
            EXPECT_EQ (g.node, tokens[i]);
            EXPECT_EQ (tokens[i]->colour, colours[i]);
            // A stroke width of 0 holds for the framed diamonds too: their frame is a filled shape
            // made of bars, not a stroked square.
            EXPECT_EQ (g.strokeWidth, 0.0f);
        }
        // The filled diamond is one square of side 1.15 turned by 45 degrees; the framed ones
        // reach half the frame's thickness further and are made of four bars.
        const Box2 filled = boundsOf (*top.graphics[1]);
        EXPECT_NEAR (filled.width(), 1.15f * std::sqrt (2.0f), 1.0e-4f);
        EXPECT_NEAR (boundsOf (*top.graphics[0]).width(), (1.15f + 0.15f) * std::sqrt (2.0f), 1.0e-3f);
        EXPECT_EQ (top.graphics[1]->contours().size(), 1u);
        EXPECT_GE (top.graphics[0]->contours().size(), 4u);
    }
}

TEST (MarkupEngraving, HiddenOrBrokenEntriesDrawNothingOfThemselves)
{
    MarkedScore score (1, 1);
    graph::NoteNode* s = score.note (0, 0, 0);
    graph::MarkupToken* markup = score.mark (0, 357, 4, { s });
    graph::MarkupTokenContainer* c = score.container (0);
    markup->colour = untouched;
    s->colour = untouched;

    // Nothing on display: no diamonds, no colours.
    c->indexToDisplay = -1;
    modern::engraveNonSpanningMarkupTokens (c, &score.house, nullptr, nullptr);
    EXPECT_TRUE (score.stampAt (0, 0).graphics.empty());
    EXPECT_EQ (markup->colour, untouched);

    // A valid index outside the list is skipped; the others keep their places.
    c->validIndecies.add (7);
    c->validIndecies.add (-3);
    c->indexToDisplay = 0;
    score.house.showInScoreGraphics = false;
    score.house.showAnalysisMarkup = true;
    modern::engraveNonSpanningMarkupTokens (c, &score.house, nullptr, nullptr);
    ASSERT_EQ (score.stampAt (0, 0).graphics.size(), 1u);
    EXPECT_NEAR (centreX (boundsOf (*score.stampAt (0, 0).graphics[0])), -1.25f * std::sqrt (2.0f), 1.0e-4f);
    // Entries that cannot be drawn are passed over without being removed, and the display index
    // stays as the caller set it.
    EXPECT_EQ (c->validIndecies.size(), 3);
    EXPECT_EQ (c->indexToDisplay, 0);

    // A display index that is not among the valid ones shows nothing either.
    score.stampAt (0, 0).reset (score.island (0, 0));
    // The display index is still 0 and the finding still exists, but it is no longer listed as
    // valid, and that alone is enough to hide it.
    c->validIndecies.clear();
    modern::engraveNonSpanningMarkupTokens (c, &score.house, nullptr, nullptr);
    EXPECT_TRUE (score.stampAt (0, 0).graphics.empty());
    EXPECT_EQ (s->colour, untouched);
}

// Both signs are placed from the heights of two notes, so with none or one there is nothing to
// measure. The functions are called directly, without the container, and must return without
// drawing or reading a missing note.
TEST (MarkupEngraving, CrossingAndSpacingNeedTwoNotes)
{
    for (const std::uint16_t id : { std::uint16_t (357), std::uint16_t (360) })
        for (int notes = 0; notes < 2; ++notes)
        {
            SCOPED_TRACE (std::to_string (id) + " with " + std::to_string (notes) + " notes");
            MarkedScore score (2, 1);
            score.house.showSonorityNumbers = false;
            graph::NoteNode* s = score.note (0, 0, 0);
            // A braced list cannot be an operand of the conditional operator, so the whole call is
            // repeated instead of just its list of notes.
            graph::MarkupToken* markup = notes == 0 ? score.mark (0, id, 4, {}) : score.mark (0, id, 4, { s });
            if (id == 357)
                modern::engraveVoiceCrossingMarkup (markup, score.house);
            else
                modern::engraveSpacingMarkup (markup, score.house);
            EXPECT_EQ (score.staffGraphics(), 0);
        }
}

TEST (MarkupEngraving, CrossingAndSpacingSignsSitBetweenTheNotes)
{
    MarkedScore score (2, 1);
    score.house.showSonorityNumbers = false;
    graph::NoteNode* upper = score.note (0, 0, -6);  // y -3 on the upper staff
    graph::NoteNode* lower = score.note (1, 0, 6);   // y 3 on the lower staff, 12 spaces down
    graph::MarkupToken* crossing = score.mark (0, 357, 4, { upper, lower });
    graph::MarkupToken* spacing = score.mark (0, 360, 4, { upper, lower });

    modern::engraveVoiceCrossingMarkup (crossing, score.house);
    // Both notes in one sonority: the sign goes into the stamp of the second note, and the
    // first note is seen from there, one staff distance higher.
    Stamp& lowerStamp = score.stampAt (1, 0);
    ASSERT_EQ (lowerStamp.graphics.size(), 1u);
    const float y1 = 3.0f;
    // Heights are converted into the second note's stamp. With a staff distance of 12 the upper
    // note is seen at -3 + 12 = 9, so the sign's origin lies at 3 + (9 - 3) * 0.5 - 1 = 5, and 3
    // to the left of the column.
    const float y2 = -3.0f + score.house.StaffDistance;
    const Affine expected = Affine::translation (-3.0f, y1 + (y2 - y1) * 0.5f - 1.0f) * Affine::scale (0.0018f);
    const Box2 got = boundsOf (*lowerStamp.graphics[0]);
    const Box2 want = modern::markupDoubleArrowShape().boundsUnder (expected);
    EXPECT_NEAR (got.left(), want.left(), 1.0e-4f);
    EXPECT_NEAR (got.bottom(), want.bottom(), 1.0e-4f);

    lowerStamp.graphics.clear();
    modern::engraveSpacingMarkup (spacing, score.house);
    // notes[1] is A, notes[0] is B: B's stamp, y1 = -3 (upper), y2 = 3 - 12 = -9 (lower).
    Stamp& upperStamp = score.stampAt (0, 0);
    // The order is fixed: upper arrow, lower arrow, bar. The gap runs from hi = -3 + 0.7 = -2.3
    // down to lo = -9 - 0.7 = -9.7, and the bar reaches 0.95 past each, from -1.35 to -10.65.
    ASSERT_EQ (upperStamp.graphics.size(), 3u);
    const Box2 bar = boundsOf (*upperStamp.graphics[2]);
    EXPECT_NEAR (bar.top(), -3.0f + 0.7f + 0.95f, 1.0e-4f);
    EXPECT_NEAR (bar.bottom(), -9.0f - 0.7f - 0.95f, 1.0e-4f);
    EXPECT_NEAR (bar.width(), 0.35f, 1.0e-4f);
    const Box2 upperArrow = boundsOf (*upperStamp.graphics[0]);
    const Box2 lowerArrow = boundsOf (*upperStamp.graphics[1]);
    EXPECT_NEAR (upperArrow.bottom(), -2.3f, 0.02f);  // the head touches hi from above
    EXPECT_NEAR (lowerArrow.top(), -9.7f, 0.02f);     // the mirrored head touches lo from below
}

TEST (MarkupEngraving, NoteOfAnotherColumnGetsAPointerAndARing)
{
    MarkedScore score (1, 2);
    graph::NoteNode* s = score.note (0, 0, 3);
    graph::MarkupToken* markup = score.mark (1, 522, 4, { s });
    Stamp& target = score.stampAt (0, 1);
    // The note stands in column 0 at y = 3 * 0.5 = 1.5, but the marks go into column 1's stamp at
    // that same height. The caller passes the height, and the last argument scales the arrow's
    // reach: -1.3 * 0.7 = -0.91 for its left end.
    modern::markNoteInColumn (&target, markup, 1.5f, 0.7f);
    ASSERT_EQ (target.graphics.size(), 2u);
    const Box2 arrow = boundsOf (*target.graphics[0]);
    const Box2 ring = boundsOf (*target.graphics[1]);
    EXPECT_LT (arrow.right(), -0.2f);                     // left of the note
    EXPECT_NEAR (arrow.left(), -1.3f * 0.7f + 0.0077f, 0.01f);  // the head, pointing left
    EXPECT_NEAR (centreY (arrow), 1.5f, 0.02f);             // at the note's height
    EXPECT_NEAR (ring.width(), 1.1f, 1.0e-3f);
    EXPECT_NEAR (centreX (ring), 0.0f, 1.0e-4f);
    EXPECT_NEAR (centreY (ring), 1.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (target.graphics[1]->strokeWidth, 0.16f);
    EXPECT_EQ (target.graphics[0]->strokeWidth, 0.0f);
    EXPECT_EQ (target.graphics[0]->node, markup);
    EXPECT_EQ (target.graphics[1]->node, markup);
}

//==============================================================================
TEST (MarkupLines, ParallelFifthsWithinASystem)
{
    MarkedScore score (2, 2, 7.5f);
    graph::NoteNode* s0 = score.note (0, 0, 2);
    graph::NoteNode* s1 = score.note (0, 1, 2, 0.4f);
    graph::NoteNode* b0 = score.note (1, 0, -5);
    graph::NoteNode* b1 = score.note (1, 1, -5, -0.2f);
    // The notes are read in pairs, s0 with s1 and b0 with b1, and each pair gives one line. A
    // different order here would join notes of different staves.
    graph::MarkupToken* markup = score.mark (1, 514, 4, { s0, s1, b0, b1 });
    score.container (1)->indexToDisplay = 0;
    // The finding belongs to column 1, yet each line goes into the stamp of its pair's first note
    // in column 0. The end is measured from the placed stamps, so columns must have their
    // positions before spanning marks are drawn.
    modern::engraveSpanningMarkupTokens (score.column (1), &score.house, nullptr);

    const struct
    {
        int row;
        float y, offset;
    } pairs[] = { { 0, 1.0f, 0.4f }, { 1, -2.5f, -0.2f } };
    for (const auto& p : pairs)
    {
        SCOPED_TRACE ("row " + std::to_string (p.row));
        const Stamp& first = score.stampAt (p.row, 0);
        ASSERT_EQ (first.markup.size(), 1u);
        EXPECT_TRUE (score.stampAt (p.row, 1).markup.empty());
        EXPECT_EQ (first.markup[0]->node, markup);
        const Box2 line = boundsOf (*first.markup[0]);
        // Round caps reach half the thickness past each end.
        EXPECT_NEAR (line.left(), 0.87f - 0.2f, 1.0e-3f);
        // The line stops 0.87 short of each note. In row 0 it ends at 7.5 + 0.4 - 0.87 = 7.03, and
        // the cap brings it to 7.23; in row 1 the chord's offset of -0.2 gives 6.43 and 6.63.
        EXPECT_NEAR (line.right(), 7.5f + p.offset - 0.87f + 0.2f, 1.0e-3f);
        EXPECT_NEAR (line.height(), 0.4f, 1.0e-3f);
        EXPECT_NEAR (centreY (line), p.y, 1.0e-3f);
    }
}

// Column 0 and the bar line of column 1 end the first system at x 20 and 24; column 2 opens
// the second system at x 2.
TEST (MarkupLines, MelodicIntervalAcrossASystemBreak)
{
    for (const bool barline : { true, false })
    {
        SCOPED_TRACE (barline ? "with bar line" : "without bar line");
        MarkedScore score (1, 3);
        // The middle column carries no sonority and so gets -1, and the last column gets 1, which
        // makes the two notes' sonorities follow each other directly.
        score.tokens[1]->automaticAnalysis.setSonorityNumber (-1);
        score.tokens[2]->automaticAnalysis.setSonorityNumber (1);
        score.placeColumn (0, 20.0f);
        score.placeColumn (1, 24.0f);
        score.placeColumn (2, 2.0f);
        if (barline)
            score.token<graph::BarlineToken> (0, 1);
        graph::NoteNode* a = score.note (0, 0, 1);
        graph::NoteNode* b = score.note (0, 2, 5, 0.3f);
        score.mark (2, 520, 4, { a, b });
        score.container (2)->indexToDisplay = 0;
        // All three columns are run although the finding lies on the last. Each half of the line
        // must still appear exactly once.
        for (int k = 0; k < 3; ++k)
            modern::engraveSpanningMarkupTokens (score.column (k), &score.house, nullptr);

        // The notes lie at y 0.5 and 2.5, and both halves meet the break at the middle height,
        // 1.5. The leaving half ends at the bar line, 24 - 20 = 4 from its column, or at 3 when
        // there is none.
        const float mid = (0.5f + 2.5f) * 0.5f;
        const float e = barline ? 4.0f : 3.0f;
        ASSERT_EQ (score.stampAt (0, 0).markup.size(), 1u);
        ASSERT_EQ (score.stampAt (0, 2).markup.size(), 1u);
        EXPECT_TRUE (score.stampAt (0, 1).markup.empty());
        // Thickness 0.25 with round caps: the ends lie 0.125 inside the bounds (the caps'
        // control points may reach a little further).
        const Box2 leaving = boundsOf (*score.stampAt (0, 0).markup[0]);
        EXPECT_NEAR (leaving.left(), 0.87f - 0.125f, 0.02f);
        EXPECT_NEAR (leaving.right(), e + 0.125f, 0.02f);
        EXPECT_NEAR (leaving.bottom(), 0.5f - 0.125f, 0.02f);
        EXPECT_NEAR (leaving.top(), mid + 0.125f, 0.02f);
        const Box2 entering = boundsOf (*score.stampAt (0, 2).markup[0]);
        EXPECT_NEAR (entering.right(), 0.3f - 0.87f + 0.125f, 0.02f);
        // The entering half begins 3 before its right end: that end is at 0.3 - 0.87 = -0.57, so
        // it starts at -3.57, left of its own column.
        EXPECT_NEAR (entering.left(), 0.3f - 0.87f - 3.0f - 0.125f, 0.02f);
        EXPECT_NEAR (entering.top(), 2.5f + 0.125f, 0.02f);
        EXPECT_NEAR (entering.bottom(), mid - 0.125f, 0.02f);
    }
}

// The dash shows the lower voice's pitch on the upper staff, so its position has to be converted
// from one clef to the other. In the alto case position 2 is E4, four steps below the treble
// middle line, which gives -4 * 0.5 = -2.
TEST (MarkupLines, OverlapDashReadsThePitchInTheOtherClef)
{
    struct Case
    {
        ClefCode upperClef, lowerClef;
        int lowerPosition;
        float dashY;
    };
    // D3 on the bass staff's middle line lies twelve steps below the treble middle line.
    const Case cases[] = {
        { Clef::treble, Clef::bass, 0, -6.0f },
        { Clef::bass, Clef::bass, 0, 0.0f },
        { Clef::treble, Clef::alto, 2, -2.0f },  // E4 in the alto clef, E4 in the treble clef
        { Clef::treble, Clef::treble, 3, 1.5f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE ("clefs " + std::to_string (c.upperClef) + "/" + std::to_string (c.lowerClef));
        MarkedScore score (2, 2);
        // The clefs stand in column 0 only, so for the notes in column 1 they must be found by
        // going back along the row.
        score.clef (0, 0, c.upperClef);
        score.clef (1, 0, c.lowerClef);
        graph::NoteNode* previousUpper = score.note (0, 0, -3);
        graph::NoteNode* upper = score.note (0, 1, -3, 0.5f);
        graph::NoteNode* lower = score.note (1, 1, c.lowerPosition);
        graph::NoteNode* previousLower = score.note (1, 0, c.lowerPosition);
        // The upper voice's two notes come first, then the lower voice's two with the current one
        // before the previous one. Both lower notes have the same position, so the expected height
        // does not depend on which of them is read.
        score.mark (1, 358, 4, { previousUpper, upper, lower, previousLower });
        score.container (1)->indexToDisplay = 0;

        Stamp& target = score.stampAt (0, 1);
        for (int layout = 0; layout < 2; ++layout)
        {
            // Every layout clears the markup lists first and draws them anew.
            target.clearMarkup();
            modern::engraveSpanningMarkupTokens (score.column (1), &score.house, nullptr);
        }
        EXPECT_TRUE (target.graphics.empty());
        // Two items after two layouts, not four, show that the second run replaced the first: a
        // dash and its arrow.
        ASSERT_EQ (target.markup.size(), 2u);
        const Box2 dash = boundsOf (*target.markup[0]);
        EXPECT_NEAR (centreY (dash), c.dashY, 1.0e-3f);
        EXPECT_NEAR (dash.height(), 0.3f, 1.0e-3f);
        EXPECT_NEAR (dash.left(), 0.5f - 2.0f, 1.0e-3f);
        EXPECT_LE (dash.right(), 0.5f - 0.5f + 1.0e-3f);
        // The arrow points at the dash from the side away from the overlapped note (y -1.5).
        const Box2 arrow = boundsOf (*target.markup[1]);
        // The upper notes lie at -3 * 0.5 = -1.5. Dashes at 0 and 1.5 are above that, so their
        // arrow comes from above; dashes at -6 and -2 get it from below.
        if (c.dashY > -1.5f)
        {
            EXPECT_GT (arrow.bottom(), c.dashY + 0.3f);
        }
        else
        {
            EXPECT_LT (arrow.top(), c.dashY - 0.3f);
        }
    }
}

//==============================================================================
TEST (MarkupEngraving, NullInputsAreReportedByName)
{
    modern::House house;
    graph::MarkupToken* none = nullptr;
    const struct
    {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        { "colorizeMarkupToken", [&] { modern::colorizeMarkupToken (none, house); } },
        { "colorizeAnalysisMarkupToken", [&] { modern::colorizeAnalysisMarkupToken (none, house); } },
        { "colorizeInvolvedNoteNodes", [&] { modern::colorizeInvolvedNoteNodes (none, house); } },
        { "colorizeAllNoteNodesInSonority", [&] { modern::colorizeAllNoteNodesInSonority (none, house); } },
        { "engraveVoiceCrossingMarkup", [&] { modern::engraveVoiceCrossingMarkup (none, house); } },
        { "engraveSpacingMarkup", [&] { modern::engraveSpacingMarkup (none, house); } },
        { "engraveSeventhMarkup", [&] { modern::engraveSeventhMarkup (none, house); } },
        { "engraveParallelLines", [&] { modern::engraveParallelLines (none); } },
        { "engraveVoiceOverlapLines", [&] { modern::engraveVoiceOverlapLines (none, house); } },
        { "engraveIntervalLine", [&] { modern::engraveIntervalLine (none); } },
    };
    // The whole output is compared, so a null finding must give one message with the function's
    // own name and nothing more. Renaming a function means changing its message and this table
    // together.
    for (const auto& c : cases)
        EXPECT_EQ (outputOf (c.call), std::string ("ERROR: ") + c.name + "() received an invalid MarkupToken.\n");

    EXPECT_EQ (outputOf ([&] { modern::engraveNonSpanningMarkupTokens (nullptr, &house, nullptr, nullptr); }),
               "ERROR: engraveNonSpanningMarkupTokens() received an invalid MarkupTokenContainer.\n");
    // The column is empty as well, but only the missing house is reported.
    EXPECT_EQ (outputOf ([&] { modern::engraveSpanningMarkupTokens (modern::Column(), nullptr, nullptr); }),
               "Warning: engraveSpanningMarkupTokens passed an invalid HouseStyle.\n");
}

// A walk up or down the column that waits for a null link would never finish here, so a regression
// shows as a hanging test rather than a failed check.
TEST (MarkupEngraving, CircularColumnEndsTheWalks)
{
    MarkedScore score (2, 1);
    score.house.showSonorityNumbers = false;
    graph::NoteNode* s = score.note (0, 0, 0);
    score.mark (0, 600, 4, { s });
    score.container (0)->indexToDisplay = 0;
    // A damaged file: the analysis island links back up to the top island.
    score.island (2, 0)->addLink (score.island (0, 0), graph::InstantWiseLink, graph::forward);
    // The sonority index counts from 0 and the number shown from 1, so index 0 gives 1.
    EXPECT_EQ (modern::sonorityNumberOf (s), 1);
    EXPECT_NE (modern::topIslandOfToken (score.tokens[0]), nullptr);
    modern::engraveNonSpanningMarkupTokens (score.container (0), &score.house, nullptr, nullptr);
    int diamonds = 0;
    // On a circle no island is plainly the top one, so the diamond is counted over all rows, the
    // analysis row included, and may lie in any of them.
    for (const auto& row : score.rows)
        diamonds += int (modern::stamp (*row[0])->graphics.size());
    EXPECT_EQ (diamonds, 1);
}

TEST (MarkupEngraving, SonorityNumberAboveTheColumn)
{
    const modern::EngravingContext& context = piecetest::context();
    MarkedScore score (2, 1);
    score.house.sonorityNumberColor = remarkColour;
    float previousWidth = 0.0f;
    // The order matters: one digit comes before two, because each width is compared with the
    // previous one. The first pass compares with 0 and only asks for a positive width. An index of
    // -1 means no sonority and must draw nothing.
    for (const int index : { 4, 11, -1 })
    {
        SCOPED_TRACE (index);
        Stamp& top = score.stampAt (0, 0);
        top.reset (score.island (0, 0));
        score.tokens[0]->automaticAnalysis.setSonorityNumber (index);
        modern::engraveSonorityNumber (score.tokens[0], &context.fonts, score.house);
        if (index < 0)
        {
            EXPECT_TRUE (top.graphics.empty());
            continue;
        }
        ASSERT_EQ (top.graphics.size(), 1u);
        const Stamp::Graphic& number = *top.graphics[0];
        EXPECT_EQ (number.colour, remarkColour);
        // The number belongs to no finding, so it carries its own colour instead of taking one
        // from a node.
        EXPECT_EQ (number.node, nullptr);
        const Box2 b = boundsOf (number);
        ASSERT_FALSE (b.isEmpty());
        // Centred by the outline's width: only the digits' left bearing (scaled by 15) remains.
        EXPECT_NEAR (centreX (b), 15.0f * number.bounds().left(), 1.0e-3f);
        EXPECT_LT (std::abs (centreX (b)), 0.2f * b.width());
        EXPECT_NEAR (b.bottom(), score.house.systemTopPadding - 1.0f, 0.2f);
        // Two digits are wider than one.
        const float width = b.width();
        EXPECT_GT (width, previousWidth * 1.5f);
        previousWidth = width;
        // The outline is the digits laid out once: its own bounds, scaled by 15, give the width.
        EXPECT_NEAR (number.bounds().width() * 15.0f, width, 1.0e-3f);
    }
}
} // namespace

namespace
{
// The search starts in the note's own column and goes back. A clef in column 0 or 1 is found,
// while one in column 3 stands after the note and gives 0, the result for no clef.
TEST (MarkupEngraving, TheClefSearchFollowsTheRowBackAndEndsOnACircle)
{
    struct Case
    {
        int clefColumn; // -1 for none
        bool circular;
        ClefCode expected;
    };
    // The note stands in column 1 of five; a circular row runs from column 4 back to column 0.
    const Case cases[] = {
        { 0, false, Clef::bass }, { 1, false, Clef::bass }, { 3, false, 0 },
        { -1, false, 0 },         { 3, true, Clef::bass },  { -1, true, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE ("clef in column " + std::to_string (c.clefColumn) + (c.circular ? ", circular" : ""));
        MarkedScore score (1, 5);
        if (c.clefColumn >= 0)
            score.clef (0, c.clefColumn, Clef::bass);
        // Going back from column 0 now leads to column 4, so the search visits 1, 0, 4, 3 and
        // finds the clef in column 3. With no clef at all it must notice that it has come round
        // and give 0.
        if (c.circular)
            score.island (0, 4)->addLink (score.island (0, 0), graph::PartWiseLink, graph::forward);
        const graph::NoteNode* note = score.note (0, 1, 0);
        EXPECT_EQ (modern::clefInForce (*note), c.expected);
    }
}
} // namespace

} // namespace engraving_markup_engraving_test
