/*
 * Runs small four-part pieces through the notation flow's grading and checks the XML record, the
 * running totals and the markup left on the tokens. Each case builds a flow from a text score,
 * sets its assessment type and then the matching default points, fills or computes the analyses on
 * its tokens, and grades. The record is compared as single-line text, so attribute order and
 * number format matter. Totals are passed by reference and added to, which is why some cases start
 * them above zero.
 */
#include "document/Vl2NotationFlow.h"

#include "DocumentTestSupport.h"

#include "analysis/RomanNumeralGrammar.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "engraving/PieceFixtures.h"
#include "analysis/TypedRoman.h"
#include "NotationTokens.h"
#include "RecordingNotationHost.h"

#include <gtest/gtest.h>

namespace document_notation_grading_flow_test
{

namespace
{
using Flow = Vl2NotationFlow;

// Grades into a fresh root whose empty assessments child receives the record, and returns that
// record as one line for substring checks. The flow must have a type that produces a record,
// because the first child is dereferenced.
juce::String gradeToText (Flow& flow, double& possible, double& achieved)
{
    juce::XmlElement root ("grades");
    root.createNewChildElement ("assessments");
    flow.GradeFlow (root, possible, achieved);
    const auto* assessments = root.getChildByName ("assessments");
    EXPECT_EQ (assessments->getNumChildElements(), 1);
    return assessments->getFirstChildElement()->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
}

TEST (NotationElementGrading, RomanAnalysisOfTheElementsTokensWithItsHouseStyle)
{
    Flow::Ptr flow = new Flow (piecetest::context(), nullptr,
                               piecetest::musicOf ("S: E5 D5 E5 E5 |\nA: G4 G4 G4 G4 |\nT: C4 B3 C4 C4 |\nB: C3 G2 C3 C3 |\n"));
    flow->Type = AssessmentTypes::romanAnalysis;
    flow->pointDistribution.setDefaultPointsAndErrors (flow->Type);
    // Both switches start opposite to the values expected after grading, so the later checks can
    // pass only if grading sets them.
    flow->house->showInScoreGraphics = true;
    flow->house->colorizeAnalysisMarkup = false;

    auto tokens = tokensOf (*flow);
    // One token per column of the row; the checker's answers and the student's are set by hand.
    ASSERT_GE (tokens.size(), 4u);
    // These are zero-based token positions, while the record counts items from 1: token 1 becomes
    // item 2 and token 2 becomes item 3.
    const std::size_t wrong = 1, empty = 2;
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        tokens[i]->automaticAnalysis = roman (i == wrong ? "C:V" : "C:I");
        if (i != empty)
            tokens[i]->studentAnalysis = roman (i == wrong ? "C:IV" : "C:I");
    }
    const auto count = static_cast<double> (tokens.size());
    const auto countText = juce::String (count, 2);

    // Starting at 1.0 shows that grading adds to the totals instead of overwriting them: with four
    // tokens, possible ends at 5.0.
    double possible = 1.0, achieved = 1.0;
    const auto record = gradeToText (*flow, possible, achieved);

    // Display switches of an analysis assessment.
    EXPECT_FALSE (flow->house->showInScoreGraphics);
    EXPECT_TRUE (flow->house->colorizeAnalysisMarkup);
    EXPECT_TRUE (flow->house->showAnalysisMarkup);

    // Not incremental: the empty third answer is graded as wrong too.
    EXPECT_TRUE (record.startsWith ("<assessment type=\"Roman Analysis\" points-possible=\"" + countText + "\"")) << record;
    EXPECT_TRUE (record.contains (R"(<item-category category-name="Analysis"/><item index="1" points-possible="1.00" points-achieved="1.00"/><item index="2")"));
    EXPECT_TRUE (record.contains (R"(<item index="3")"));
    EXPECT_EQ (possible, 1.0 + count);
    // The count - 2 right answers and the initial 1.0 give at least count - 1. Staying below count
    // means the wrong and the empty answer together earn less than one point; with four tokens the
    // result lies from 3.0 up to, but not including, 4.0.
    EXPECT_LT (achieved, count);
    EXPECT_GE (achieved, count - 1.0);
    EXPECT_TRUE (record.endsWith ("<item index=\"" + juce::String (tokens.size()) + "\" points-possible=\"1.00\" points-achieved=\"1.00\"/></items></assessment>"));

    // The wrong answers are marked under the house style's switches.
    EXPECT_EQ (tokens[0]->markupContainer(), nullptr);
    // Asserted rather than expected, since the next checks dereference the container.
    ASSERT_NE (tokens[1]->markupContainer(), nullptr);
    EXPECT_EQ (tokens[1]->markupContainer()->markupTokens.size(), tokens[1]->studentAnalysis.getErrorCount());
    EXPECT_GE (tokens[1]->markupContainer()->indexToDisplay, 0);
}

TEST (NotationElementGrading, RomanCompositionReanalysesTheStudentsNotes)
{
    // Parallel octaves and fifths from the first chord into the second.
    Flow::Ptr flow = new Flow (piecetest::context(), nullptr,
                               piecetest::musicOf ("S: G4 A4 B4 C5 |\nA: E4 F4 G4 G4 |\nT: C4 D4 D4 E4 |\nB: C3 D3 G2 C3 |\n"));
    flow->Type = AssessmentTypes::romanComposition;
    flow->pointDistribution.setDefaultPointsAndErrors (flow->Type);

    // The given analysis: what the checker reads in the notes, without its findings.
    testing::internal::CaptureStdout();
    // Output printed by the analysis is captured and dropped. The capture must end before grading
    // starts its own, because googletest allows only one stdout capture at a time.
    flow->runAnalysis();
    testing::internal::GetCapturedStdout();
    int given = 0;
    for (auto* token : tokensOf (*flow))
        if (! token->automaticAnalysis.isEmpty())
        {
            // The computed entry has to be taken over before it is cleared. Once it is cleared,
            // findings seen after grading can come only from the grading run.
            token->studentAnalysis = token->automaticAnalysis;
            token->studentAnalysis.clearErrors();
            token->automaticAnalysis.clear();
            token->setLocked (true);
            ++given;
        }
    ASSERT_EQ (given, 4);

    double possible = 0.0, achieved = 0.0;
    testing::internal::CaptureStdout();
    const auto record = gradeToText (*flow, possible, achieved);
    testing::internal::GetCapturedStdout();

    // The grading ran the analysis again: the findings are back on the computed entries.
    EXPECT_TRUE (flow->house->showInScoreGraphics);
    EXPECT_EQ (possible, 4.0);
    // Four chords are worth one point each and a single chord loses its point, so 4.0 possible
    // gives 3.0 achieved.
    EXPECT_EQ (achieved, 3.0) << record;
    // Both parallels are charged once, to the item of the chord the motion leaves.
    const auto leavingItem = record.fromFirstOccurrenceOf ("<item ", true, false)
                                .upToFirstOccurrenceOf ("</item>", false, false);
    // Bass and tenor move C3-C4 to D3-D4, which are the octaves; the soprano's G4 to A4 above them
    // makes the fifths. Both deductions fall on the first item, yet it stops at 0.00 and does not
    // go negative.
    EXPECT_TRUE (leavingItem.contains (R"(points-achieved="0.00")")) << record;
    EXPECT_TRUE (leavingItem.contains (R"(<deduction type="Parallel Octaves">)")) << record;
    EXPECT_TRUE (leavingItem.contains (R"(<deduction type="Parallel Fifths">)")) << record;
    int charged = 0;
    // Exactly one computed entry may hold the -1.0 charge, so the chord the motion arrives at is
    // not charged a second time.
    for (auto* token : tokensOf (*flow))
        if (token->automaticAnalysis.getPointsAndErrors().getValue (9) == -1.0)
        {
            ++charged;
            EXPECT_NE (token->markupContainer(), nullptr);
        }
    EXPECT_EQ (charged, 1);
}

TEST (NotationElementGrading, IncrementalAssignmentLeavesUnansweredTokensOut)
{
    // Declared before the document so that the fakes outlive it.
    doctest::Fakes fakes;
    Document document (fakes.services());
    juce::ValueTree assignment ("AssignmentData");
    document.setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, { "c", "s", "d" }, {}, {});

    // The two values differ only in bit 0x400. With it set, the unanswered second token is left
    // out and possible is 1.0; without it, that token counts as well, giving 2.0 and an item 2.
    for (const int assignmentType : { 0x402, 0x002 })
    {
        // A ValueTree is a handle to shared data, so this changes the same tree that was handed to
        // the document. It is set before the flow is built and graded.
        assignment.setProperty ("assignmenttype", assignmentType, nullptr);
        Flow::Ptr flow = new Flow (piecetest::context(), &document.getDocumentProxy(),
                                   piecetest::musicOf ("S: E5 D5 E5 E5 |\nA: G4 G4 G4 G4 |\nT: C4 B3 C4 C4 |\nB: C3 G2 C3 C3 |\n"));
        flow->Type = AssessmentTypes::romanAnalysis;
        flow->pointDistribution.setDefaultPointsAndErrors (flow->Type);
        auto tokens = tokensOf (*flow);
        ASSERT_GE (tokens.size(), 2u);
        tokens[0]->automaticAnalysis = roman ("C:I");
        tokens[0]->studentAnalysis = roman ("C:I");
        tokens[1]->automaticAnalysis = roman ("C:V");

        double possible = 0.0, achieved = 0.0;
        const auto record = gradeToText (*flow, possible, achieved);
        EXPECT_EQ (possible, assignmentType == 0x402 ? 1.0 : 2.0) << record;
        EXPECT_EQ (record.contains (R"(<item index="2")"), assignmentType != 0x402) << record;
    }
}
// The report builder's entry: a score element without assessment type adds nothing; one with
// a type writes its record, adds to the totals and asks its area to draw the new markup.
TEST (NotationElementGrading, GradeIntoSkipsUnassessedScoresAndRedrawsGradedOnes)
{
    for (const AssessmentType type : { AssessmentTypes::none, AssessmentTypes::romanAnalysis })
    {
        SCOPED_TRACE (type);
        Flow::Ptr flow = new Flow (piecetest::context(), nullptr,
                                   piecetest::musicOf ("S: E5 D5 E5 E5 |\nA: G4 G4 G4 G4 |\nT: C4 B3 C4 C4 |\nB: C3 G2 C3 C3 |\n"));
        RecordingNotationHost host;
        flow->hostArea = &host;
        flow->Type = type;
        flow->pointDistribution.setDefaultPointsAndErrors (type);
        for (auto* token : tokensOf (*flow))
            token->automaticAnalysis = roman ("C:I");
        // Reset after the setup so that a true value afterwards can come only from grading.
        flow->needsTypeset = false;

        juce::XmlElement root ("gradereport");
        root.createNewChildElement ("assessments");
        double possible = 1.5, achieved = 0.5;
        const bool graded = flow->gradeInto (root, possible, achieved);
        // The host is declared after the flow and is destroyed first, so the flow must not keep
        // its address.
        flow->hostArea = nullptr;

        const bool assessed = type != AssessmentTypes::none;
        EXPECT_EQ (graded, assessed);
        EXPECT_EQ (root.getChildByName ("assessments")->getNumChildElements(), assessed ? 1 : 0);
        // Only the assessed type may raise possible above its starting 1.5; for the type none it
        // has to stay there.
        EXPECT_EQ (possible > 1.5, assessed);
        EXPECT_EQ (achieved, 0.5) << "every student entry is empty";
        EXPECT_EQ (host.restarts > 0, assessed);
        EXPECT_EQ (flow->needsTypeset, assessed);
        EXPECT_EQ (flow->changedNode, nullptr);
    }
}

} // namespace

} // namespace document_notation_grading_flow_test
