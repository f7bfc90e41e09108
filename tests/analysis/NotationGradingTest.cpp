/*
 * Checks how the tokens of a notation are graded and how the result is written as XML. A test
 * fills the entries of FakeNotation's tokens, and grade() runs GradeFlow over them and returns the
 * record as text. Analysis assessments hold the student's entry against the computed one;
 * composition assessments first run the analysis callback and hold its result against the given
 * entry, which sits in studentAnalysis. Grading leaves errors and points in the graded entry and
 * markup on its token, and the tests read both afterwards. The last group calls addGradeItems
 * directly with hand-made entries.
 */
#include "analysis/NotationGrading.h"

#include "analysis/CompositionGrading.h"
#include "analysis/EntryGrading.h"
#include "analysis/RomanNumeralGrammar.h"

#include "FourPartScoreFixture.h"
#include "TypedRoman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>

namespace analysis_notation_grading_test
{

using namespace graph;
using analysistest::FourPartScore;
using analysistest::Voice;

namespace
{
// The second field marks a rest and the third a lock; a locked rest, { 0, true, true }, appears
// among the incomplete cases below.
const Voice written { 4, false, false };
const Voice rest { 0, true, false };

// The score element as grading sees it: a four-part score, its assessment settings and an
// analysis run given by the test.
struct FakeNotation : GradedNotation, MarkupSwitches
{
    FakeNotation (AssessmentType t, const std::vector<std::vector<Voice>>& columns) : type (t), score (columns)
    {
        // Tests change single slots after construction. Slot 0 is what an item is worth; in a
        // graded entry the slots after it hold the charges as negative numbers.
        distribution.setDefaultPointsAndErrors (t);
    }

    AssessmentType getAssessmentType() const override { return type; }
    const PointDistribution& getPointDistribution() const override { return distribution; }
    bool isIncrementalAssignment() const override { return incremental; }
    // Counted because GradeFlow is expected to call this once per grading, whether it grades
    // nothing, one side or both.
    void applyGradingDisplay() override { ++displayChanges; }
    void runAnalysis() override
    {
        ++analysisRuns;
        // Calling an empty std::function throws, so a test that sets no callback still gets its
        // run counted and nothing else.
        if (analysis)
            analysis (score.tokens);
    }
    Node* analysisStartNode() override { return score.getTop(); }
    const MarkupSwitches* markupSwitches() const override { return this; }
    bool showErrors() const override { return true; }
    bool showWarnings() const override { return true; }
    bool showRemarks() const override { return false; }
    bool showComments() const override { return false; }

    // Grades and answers the record as text.
    juce::String grade()
    {
        // The root is new on each call, so the first child read below is the record just written.
        // The tokens, their markup and the totals keep their state from one call to the next.
        juce::XmlElement root ("grades");
        root.createNewChildElement ("assessments");
        NotationGrading grading (*this);
        grading.GradeFlow (root, totalPossible, totalAchieved);
        return root.getChildByName ("assessments")
            ->getFirstChildElement()
            ->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine());
    }

    AnalysisToken& token (int i) { return *score.tokens[static_cast<std::size_t> (i)]; }

    AssessmentType type;
    PointDistribution distribution;
    bool incremental = false;
    int displayChanges = 0;
    // Plays the checker's part by filling the computed entries. It runs only when grading asks for
    // an analysis, which the Roman analysis test expects not to happen.
    std::function<void (std::vector<AnalysisToken*>&)> analysis;
    int analysisRuns = 0;
    // Grading adds to these totals. Starting above zero tells adding from overwriting: 8.5
    // possible points must leave 9.0 here.
    double totalPossible = 0.5, totalAchieved = 0.25;
    FourPartScore score;
};

// An error as the checker stores it: the label on one line, an explanation.
AnalysisError checkerError (std::uint16_t id, ErrorSeverity severity, const char* explanation)
{
    // The label ends up as the deduction's type in the record, for instance "Parallel Fifths" for
    // id 514, and the explanation as its text.
    return AnalysisError (id, severity, getErrorLabel (id, false), explanation, getErrorShortCode (id), 0, 1, false);
}

int markupCount (const AnalysisToken& token)
{
    // -1 means that the token has no container at all, 0 that it has an empty one. A token graded
    // without errors is expected to give -1.
    const auto* container = token.markupContainer();
    return container == nullptr ? -1 : container->markupTokens.size();
}

std::vector<std::vector<Voice>> complete (int columns)
{
    // All four voices of each column are written, so no item is lost to incomplete notes as in
    // GradeFlowIncomplete.
    return std::vector<std::vector<Voice>> (static_cast<std::size_t> (columns), { written, written, written, written });
}

//==============================================================================
TEST (GradeFlow, NeitherSideWritesAnEmptyRecord)
{
    // Token 0 holds a wrong answer worth one point, yet this type grades neither analysis nor
    // composition. The record stays at zero, the totals do not move and no analysis runs, but the
    // grading display is still applied once.
    FakeNotation notation (AssessmentTypes::fillInTheBlank, complete (2));
    notation.distribution.setValue (0, 1.0);
    notation.token (0).studentAnalysis = roman ("V");
    notation.token (0).automaticAnalysis = roman ("C:I");

    EXPECT_EQ (notation.grade(), R"(<assessment type="Fill In The Blank" points-possible="0.00" points-achieved="0.00" percent-correct="0"><items/></assessment>)");
    EXPECT_EQ (notation.analysisRuns, 0);
    EXPECT_EQ (notation.displayChanges, 1);
    EXPECT_EQ (notation.totalPossible, 0.5);
    EXPECT_EQ (notation.totalAchieved, 0.25);
}

TEST (GradeFlow, RecordsFollowEachOtherUnderAssessments)
{
    FakeNotation notation (AssessmentTypes::romanAnalysis, complete (1));
    notation.token (0).automaticAnalysis = roman ("C:I");
    notation.token (0).studentAnalysis = roman ("C:I");

    // A root without its list gains one; a second grading appends a second record.
    juce::XmlElement root ("grades");
    // Both gradings share the root and the totals. The first creates the assessments element and
    // the second finds it, so the root keeps one child with two records, and one point per run
    // adds up to 2.0.
    double possible = 0.0, achieved = 0.0;
    NotationGrading (notation).GradeFlow (root, possible, achieved);
    NotationGrading (notation).GradeFlow (root, possible, achieved);
    ASSERT_EQ (root.getNumChildElements(), 1);
    EXPECT_EQ (root.getChildByName ("assessments")->getNumChildElements(), 2);
    EXPECT_EQ (possible, 2.0);
    EXPECT_EQ (achieved, 2.0);
}

TEST (GradeFlow, RomanAnalysisRecordsEachTokenAgainstTheComputedAnswer)
{
    FakeNotation notation (AssessmentTypes::romanAnalysis, complete (3));
    // Two graded tokens at 4.25 make the 8.50 possible points; the locked third one counts neither
    // as possible nor as achieved.
    notation.distribution.setValue (0, 4.25);
    for (int i = 0; i < 3; ++i)
        notation.token (i).automaticAnalysis = roman (i == 1 ? "C:V" : "C:I");
    notation.token (0).studentAnalysis = roman ("C:I");
    notation.token (1).studentAnalysis = roman ("C:IV");
    // The third token has its sonority and analysis locked: not graded.
    notation.token (2).setSonorityLocked (true);
    notation.token (2).setLocked (true);

    const auto record = notation.grade();

    const auto& wrong = notation.token (1).studentAnalysis;
    ASSERT_GT (wrong.getErrorCount(), 0);
    juce::String deductions;
    double achieved = 4.25;
    // The expected text is built from the errors that grading left on the entry. Only those of
    // severity error become deductions, in the order in which they are stored.
    for (int e = 0; e < wrong.getErrorCount(); ++e)
        if (wrong.getError (e).severity == ErrorSeverities::error)
            deductions << "<deduction type=\"" << wrong.getError (e).getLabel (false) << "\">"
                       << wrong.getError (e).getExplanation() << "</deduction>";
    // The charges are negative, so adding them to 4.25 gives the points achieved. This sum holds
    // only while the charges stay within 4.25, because an item's score stops at zero.
    for (int slot = 1; slot < 16; ++slot)
        achieved += wrong.getPointsAndErrors().getValue (slot);
    // Without a real loss and at least one deduction, the comparison below would say nothing about
    // wrong answers.
    ASSERT_LT (achieved, 4.25);
    ASSERT_FALSE (deductions.isEmpty());

    const auto achievedText = juce::String (achieved, 2);
    const auto totalText = juce::String (4.25 + achieved, 2);
    // Rounds to a whole percent with halves going up, so 78.5 would be written as 79.
    const auto percent = juce::String (static_cast<int> (std::floor ((4.25 + achieved) / 8.5 * 100.0 + 0.5)));
    EXPECT_EQ (record, "<assessment type=\"Roman Analysis\" points-possible=\"8.50\" points-achieved=\"" + totalText
                           + "\" percent-correct=\"" + percent + "\"><items><item-category category-name=\"Analysis\"/>"
                           + "<item index=\"1\" points-possible=\"4.25\" points-achieved=\"4.25\"/>"
                           + "<item index=\"2\" points-possible=\"4.25\" points-achieved=\"" + achievedText + "\">"
                           + deductions + "</item></items></assessment>");
    EXPECT_DOUBLE_EQ (notation.totalPossible, 0.5 + 8.5);
    EXPECT_DOUBLE_EQ (notation.totalAchieved, 0.25 + 4.25 + achieved);
    EXPECT_EQ (notation.analysisRuns, 0);
    EXPECT_EQ (notation.displayChanges, 1);

    // The wrong answer is marked, the right one and the locked one are not.
    EXPECT_EQ (markupCount (notation.token (0)), -1);
    // The markup matches the entry's full error count, whereas the record lists only the errors of
    // severity error.
    EXPECT_EQ (markupCount (notation.token (1)), wrong.getErrorCount());
    EXPECT_EQ (markupCount (notation.token (2)), -1);
}

TEST (GradeFlow, EmptyAnswerOfAnIncrementalAssignmentIsNotGradedYet)
{
    // Token 1 has a computed answer but no student entry. An ordinary assignment grades that as
    // item 2, an incremental one leaves the item out of the record.
    for (const bool incremental : { false, true })
    {
        FakeNotation notation (AssessmentTypes::romanAnalysis, complete (2));
        notation.incremental = incremental;
        notation.token (0).automaticAnalysis = roman ("C:I");
        notation.token (1).automaticAnalysis = roman ("C:V");
        notation.token (0).studentAnalysis = roman ("C:I");

        const auto record = notation.grade();
        EXPECT_TRUE (record.contains ("<item index=\"1\""));
        EXPECT_EQ (record.contains ("<item index=\"2\""), ! incremental) << record;
    }
}

TEST (GradeFlow, AnalysisTokenWithoutActiveAuthorityIsNotGraded)
{
    FakeNotation notation (AssessmentTypes::romanAnalysis, complete (3));
    notation.token (0).automaticAnalysis = roman ("C:I");
    // The second column holds no chord: nothing computed, nothing typed. The third has no
    // single answer.
    notation.token (2).automaticAnalysis = roman ("C:V");
    notation.token (2).automaticAnalysis.setNoSingleAnswer (true);
    // The same answer is typed into each column, so an absent item comes from the lacking
    // authority and not from a token left blank.
    for (int i = 0; i < 3; ++i)
        notation.token (i).studentAnalysis = roman ("C:IV");

    const auto record = notation.grade();
    EXPECT_TRUE (record.contains (R"(<item-category category-name="Analysis"/><item index="1")")) << record;
    EXPECT_FALSE (record.contains (R"(<item index="2")")) << record;
    EXPECT_FALSE (record.contains (R"(<item index="3")")) << record;
    EXPECT_EQ (markupCount (notation.token (1)), -1);
}

// The checker keeps the metric stress and sonority number of a column whose notes form no
// chord, interval or pitch it can name; that analysis is no answer to grade against, whatever
// the student typed, in every kind of analysis assessment.
TEST (GradeFlow, ComputedAnalysisThatNamesNothingIsNoAuthority)
{
    struct Row
    {
        AssessmentType type;
        std::function<void (AnalysisEntry&)> answer; // what the second column's computed analysis names
    };
    // Each lambda names enough for its assessment type to grade item 1, which shows that the type
    // is graded at all and that only the nameless column drops out.
    const Row rows[] {
        { AssessmentTypes::romanAnalysis, [] (AnalysisEntry& e) { e = roman ("C:V"); } },
        { AssessmentTypes::chordSymbolAnalysis, [] (AnalysisEntry& e) { e.setPitch (0); } },
        { AssessmentTypes::chordTypeAnalysis, [] (AnalysisEntry& e) { e.setChordType (ChordCode (ChordType::majorTriad, 1, 0)); } },
        { AssessmentTypes::intervalAnalysis, [] (AnalysisEntry& e) { e.interval = IntervalWord (IntervalQuality::major, 3, 0, true); } },
        { AssessmentTypes::pitchAnalysis, [] (AnalysisEntry& e) { e.setPitch (0); e.setOctave (4); } },
        { AssessmentTypes::pitchClassAnalysis, [] (AnalysisEntry& e) { e.setPitch (0); } },
        { AssessmentTypes::scaleDegreeAnalysis, [] (AnalysisEntry& e) { e.setScaleDegree (0x52); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (getAssessmentTypeName (row.type));
        // Both a blank and a typed answer are tried, since neither may turn the nameless column
        // into an item.
        for (const char* typed : { "", "V" })
        {
            FakeNotation notation (row.type, complete (2));
            for (int i = 0; i < 2; ++i)
            {
                auto& computed = notation.token (i).automaticAnalysis;
                computed.setMetricStress (3);
                computed.setSonorityNumber (i);
                notation.token (i).studentAnalysis.setText (typed);
            }
            // Only the first column receives an answer. The second keeps just metric stress 3 and
            // sonority number 1, which is the state that must not count as an authority.
            row.answer (notation.token (0).automaticAnalysis);

            const auto record = notation.grade();
            EXPECT_TRUE (record.contains (R"(<item index="1")")) << record;
            EXPECT_FALSE (record.contains (R"(<item index="2")")) << record;
            // The two spaces are what an explanation would show if an empty name were put in as
            // the expected answer.
            EXPECT_FALSE (record.contains ("Expected a  ")) << record;
            EXPECT_EQ (markupCount (notation.token (1)), -1);
            EXPECT_EQ (notation.token (1).studentAnalysis.getErrorCount(), 0);
        }
    }
}

// What grading writes to standard output while it grades the notation, with the trace switch
// as given.
std::string gradingOutput (FakeNotation& notation, bool trace)
{
    std::ostringstream captured;
    // rdbuf hands back the previous buffer, which must be restored before captured goes out of
    // scope, or cout would write into a destroyed buffer.
    auto* const standardOutput = std::cout.rdbuf (captured.rdbuf());
    gradingTrace = trace;
    notation.grade();
    // The switch outlives this call, so it is cleared here to keep later gradings silent.
    gradingTrace = false;
    std::cout.rdbuf (standardOutput);
    return captured.str();
}

TEST (GradeFlow, TraceSwitchWritesEveryTokenAndComparison)
{
    for (const AssessmentType type : { AssessmentTypes::romanAnalysis, AssessmentTypes::romanComposition })
    {
        SCOPED_TRACE (type);
        FakeNotation notation (type, complete (1));
        // The composition type fills the computed entry through this callback on each grading; the
        // analysis type runs no analysis and relies on the value assigned directly below.
        notation.analysis = [] (std::vector<AnalysisToken*>& tokens) { tokens[0]->automaticAnalysis = roman ("C:I"); };
        notation.token (0).automaticAnalysis = roman ("C:I");
        notation.token (0).studentAnalysis = roman ("C:IV");

        EXPECT_EQ (gradingOutput (notation, false), "");

        const auto output = gradingOutput (notation, true);
        const auto& token = notation.token (0);
        const bool composing = type == AssessmentTypes::romanComposition;
        // The roles swap with the kind of assessment: in composition the computed entry is graded
        // against the given one, in analysis the student's entry against the computed one.
        const auto& gradee = composing ? token.automaticAnalysis : token.studentAnalysis;
        const auto& authority = composing ? token.studentAnalysis : token.automaticAnalysis;
        const auto expected
            = "*** In GradeFlow(), assessmenttype='" + getAssessmentTypeName (type).toStdString() + "' ("
            + std::to_string (type) + ")\n"
            + "\nIndex: 1 ---------------------\nMTW: " + token.automaticAnalysis.dump (true).toStdString()
            + "\nOVR: " + token.overrideAnalysis.dump (true).toStdString() + "\nAUT: "
            + authority.dump (true).toStdString() + "\nSTU: " + gradee.dump (true).toStdString() + "\n";
        // Only the start of the output is compared in full. The comparison trace comes after it
        // and is checked by searching for its parts.
        EXPECT_EQ (output.substr (0, expected.size()), expected);
        EXPECT_NE (output.find ("In " + std::string (composing ? "GradeComposition" : "GradeAnalysis") + "() with gradee=["),
                   std::string::npos)
            << output;
        EXPECT_NE (output.find ("], and user input='" + gradee.getText().toStdString() + "'\n"), std::string::npos)
            << output;
        EXPECT_NE (output.find ("], authority=[" + authority.dump (true).toStdString() + "]"), std::string::npos)
            << output;
    }
}

//==============================================================================
// The checker's work on a four-part exercise: every token gets the roman numeral of its
// notes; the second one parallel fifths and octaves.
void analyseProgression (std::vector<AnalysisToken*>& tokens)
{
    const char* numerals[] = { "C:I", "C:V", "C:I" };
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        // Assigning a new entry drops the errors and points of an earlier run, so grading twice
        // starts from the same two errors instead of piling them up.
        tokens[i]->automaticAnalysis = roman (numerals[i % 3]);
        if (i == 1)
        {
            tokens[i]->automaticAnalysis.addError (checkerError (514, 2, "Fifths between soprano and bass."));
            tokens[i]->automaticAnalysis.addError (checkerError (513, 2, "Octaves between alto and tenor."));
        }
    }
}

TEST (GradeFlow, RomanCompositionChargesParallelMotionOnce)
{
    FakeNotation notation (AssessmentTypes::romanComposition, complete (3));
    notation.analysis = analyseProgression;
    for (int i = 0; i < 3; ++i)
        notation.token (i).studentAnalysis = roman (i == 1 ? "C:V" : "C:I");

    const auto record = notation.grade();

    EXPECT_EQ (notation.analysisRuns, 1);
    // Token 1 has two errors but loses its single point only once, which leaves 2 of 3 points,
    // written as 67 percent. The octaves come first in the record although analyseProgression adds
    // the fifths first.
    EXPECT_EQ (record,
               R"(<assessment type="Roman Composition" points-possible="3.00" points-achieved="2.00" percent-correct="67">)"
               R"(<items><item-category category-name="Composition"/>)"
               R"(<item index="1" points-possible="1.00" points-achieved="1.00"/>)"
               R"(<item index="2" points-possible="1.00" points-achieved="0.00">)"
               R"(<deduction type="Parallel Octaves">Octaves between alto and tenor.</deduction>)"
               R"(<deduction type="Parallel Fifths">Fifths between soprano and bass.</deduction></item>)"
               R"(<item index="3" points-possible="1.00" points-achieved="1.00"/></items></assessment>)");
    // Fifths and octaves are charged to the same slot, which holds one charge of -1.0 rather than
    // -2.0.
    EXPECT_EQ (notation.token (1).automaticAnalysis.getPointsAndErrors().getValue (9), -1.0);
    EXPECT_EQ (markupCount (notation.token (1)), 2);
    EXPECT_EQ (markupCount (notation.token (0)), -1);

    // Grading again finds the markup already there and adds none.
    notation.grade();
    EXPECT_EQ (markupCount (notation.token (1)), 2);
}

TEST (GradeFlow, ADistributionValueThatIsNotFiniteCountsAsNothing)
{
    FakeNotation notation (AssessmentTypes::romanComposition, complete (3));
    notation.analysis = analyseProgression;
    // Slot 9 is the one charged for parallel motion, so token 1 would carry the NaN into its
    // score. Counted as nothing, it leaves that item at 1.00 and the total at 3.00.
    notation.distribution.setValue (9, std::numeric_limits<double>::quiet_NaN());
    for (int i = 0; i < 3; ++i)
        notation.token (i).studentAnalysis = roman (i == 1 ? "C:V" : "C:I");

    const auto record = notation.grade();
    EXPECT_TRUE (record.contains (R"(points-possible="3.00" points-achieved="3.00" percent-correct="100")")) << record;
    EXPECT_TRUE (std::isfinite (notation.totalAchieved));

    FakeNotation worthless (AssessmentTypes::romanComposition, complete (1));
    worthless.analysis = analyseProgression;
    // Slot 0 sets the worth of an item, so an infinite value makes it worth nothing. Zero of zero
    // points must then be written as 0 percent.
    worthless.distribution.setValue (0, std::numeric_limits<double>::infinity());
    worthless.token (0).studentAnalysis = roman ("C:I");
    EXPECT_TRUE (worthless.grade().contains (R"(points-possible="0.00" points-achieved="0.00" percent-correct="0")"));
}

// One column of voices and the text expected for it: totals holds the attributes that follow the
// assessment type, item the XML that follows the category.
struct IncompleteCase
{
    std::vector<Voice> voices;
    bool incremental;
    const char* totals;
    const char* item; // empty: no item
};

class GradeFlowIncomplete : public testing::TestWithParam<IncompleteCase>
{
};

// The computed and the given numeral are both C:I, so a loss of points can come only from the
// voices of the case.
TEST_P (GradeFlowIncomplete, UnwrittenNotesLoseTheWholeItem)
{
    const auto& c = GetParam();
    FakeNotation notation (AssessmentTypes::romanComposition, { c.voices });
    notation.incremental = c.incremental;
    notation.analysis = [] (std::vector<AnalysisToken*>& tokens) { tokens[0]->automaticAnalysis = roman ("C:I"); };
    notation.token (0).studentAnalysis = roman ("C:I");

    // The text starts as a juce::String because the plain character pointers of the case cannot be
    // joined with + on their own.
    EXPECT_EQ (notation.grade(), juce::String (R"(<assessment type="Roman Composition" )") + c.totals
                                     + R"(><items><item-category category-name="Composition"/>)" + c.item
                                     + "</items></assessment>");
}

// An unlocked rest costs the whole point, and the explanation counts such notes, "1 incomplete
// note" but "2 incomplete notes". In an incremental assignment the item also leaves the points
// possible, so the record shows 0.00 of 0.00.
INSTANTIATE_TEST_SUITE_P (
    Sonorities, GradeFlowIncomplete,
    testing::Values (
        IncompleteCase { { written, rest, written, written }, false,
                         R"(points-possible="1.00" points-achieved="0.00" percent-correct="0")",
                         R"(<item index="1" points-possible="1.00" points-achieved="0.00"><deduction type="Unidentified Chord">Error: Unidentified Chord. Sonority contains 1 incomplete note.</deduction></item>)" },
        IncompleteCase { { rest, written, rest, written }, false,
                         R"(points-possible="1.00" points-achieved="0.00" percent-correct="0")",
                         R"(<item index="1" points-possible="1.00" points-achieved="0.00"><deduction type="Unidentified Chord">Error: Unidentified Chord. Sonority contains 2 incomplete notes.</deduction></item>)" },
        IncompleteCase { { written, rest, written, written }, true,
                         R"(points-possible="0.00" points-achieved="0.00" percent-correct="0")", "" },
        // A locked rest is part of the exercise, not an unwritten note.
        IncompleteCase { { written, { 0, true, true }, written, written }, false,
                         R"(points-possible="1.00" points-achieved="1.00" percent-correct="100")",
                         R"(<item index="1" points-possible="1.00" points-achieved="1.00"/>)" }));

// The parameter is the id of an error that the computed entry already holds when it comes to be
// graded.
class GradeFlowUngradableChord : public testing::TestWithParam<int>
{
};

// The chords differ, ii against V, and would bring new errors if they were compared, as the test
// after the instantiation shows. With one of these ids present the comparison is left out.
TEST_P (GradeFlowUngradableChord, GradeeHoldingItIsNotCompared)
{
    FakeNotation notation (AssessmentTypes::romanComposition, complete (1));
    const auto id = static_cast<std::uint16_t> (GetParam());
    notation.analysis = [id] (std::vector<AnalysisToken*>& tokens)
    {
        tokens[0]->automaticAnalysis = roman ("C:ii");
        tokens[0]->automaticAnalysis.addError (AnalysisError (id, ErrorSeverities::remark, 0, 0));
    };
    notation.token (0).studentAnalysis = roman ("C:V");

    notation.grade();
    const auto& gradee = notation.token (0).automaticAnalysis;
    // The count stays at one and the id is the planted one, so grading added no error. The assert
    // also guards the access to error 0.
    ASSERT_EQ (gradee.getErrorCount(), 1);
    EXPECT_EQ (gradee.getError (0).id, id);
    // Id 969 charges -1.0 in each of slots 1 to 7, although nothing was compared; 1335 and 1336
    // leave these slots at zero.
    for (int slot = 1; slot < 8; ++slot)
        EXPECT_EQ (gradee.getPointsAndErrors().getValue (slot), id == 969 ? -1.0 : 0.0) << slot;
}

INSTANTIATE_TEST_SUITE_P (Ids, GradeFlowUngradableChord, testing::Values (969, 1335, 1336));

// Uses the same two numerals as GradeFlowUngradableChord but plants no error, so the comparison
// takes place. The errors land on the computed entry, because in composition that is the one being
// graded.
TEST (GradeFlow, CompositionAgainstAWrongGivenAnalysisIsCompared)
{
    FakeNotation notation (AssessmentTypes::romanComposition, complete (1));
    notation.analysis = [] (std::vector<AnalysisToken*>& tokens) { tokens[0]->automaticAnalysis = roman ("C:ii"); };
    notation.token (0).studentAnalysis = roman ("C:V");

    EXPECT_TRUE (notation.grade().contains ("<deduction")) << "the student wrote ii where V was asked";
    EXPECT_GT (notation.token (0).automaticAnalysis.getErrorCount(), 0);
}

// Figured bass is graded on both sides, as composition and as analysis, and the record gets a
// category for each. The display is still applied only once.
TEST (GradeFlow, BothSidesGradeAgainstTheOverrideAndAddTheirMarkup)
{
    FakeNotation notation (AssessmentTypes::figuredBass, complete (3));
    notation.analysis = analyseProgression;
    for (int i = 0; i < 3; ++i)
    {
        notation.token (i).overrideAnalysis = roman (i == 1 ? "C:V" : "C:I");
        notation.token (i).studentAnalysis = roman ("C:I");
    }

    const auto record = notation.grade();

    EXPECT_TRUE (record.contains (R"(<item-category category-name="Composition"/><item index="1")")) << record;
    EXPECT_TRUE (record.contains (R"(<item-category category-name="Analysis"/><item index="1")")) << record;
    const int studentErrors = notation.token (1).studentAnalysis.getErrorCount();
    ASSERT_GT (studentErrors, 0);
    // Both sides put their markup into the token's one container, and neither replaces what the
    // other added.
    EXPECT_EQ (markupCount (notation.token (1)), 2 + studentErrors);
    EXPECT_EQ (markupCount (notation.token (0)), -1);
    EXPECT_EQ (notation.displayChanges, 1);
}

TEST (GradeFlow, AnalysisTokenLeftWithoutErrorsLosesItsContainer)
{
    FakeNotation notation (AssessmentTypes::romanAnalysis, complete (1));
    auto& token = notation.token (0);
    token.automaticAnalysis = roman ("C:I");
    token.studentAnalysis = roman ("C:I");
    // The container is attached through its parent token. After grading the token no longer holds
    // it, so this pointer is not used again.
    auto* stale = new MarkupTokenContainer;
    stale->setParentAnalysisToken (&token);
    // The assert makes sure that the markup was really set up; otherwise the null check at the end
    // could pass without any clearing.
    ASSERT_TRUE (InitializeAnalysisMarkupToken (new MarkupToken, stale, AnalysisError (1328, 4, 0, 0), 273));

    notation.grade();
    EXPECT_EQ (token.markupContainer(), nullptr);
}

//==============================================================================
TEST (AddGradeItems, WritesOnlyItemsWorthPointsWithTheirGradedErrors)
{
    AnalysisEntry worthless, overcharged, warned, damaged, worthlessDamaged;
    // This entry has an error, but slot 0 was left unset, so it is worth no points and gets no
    // item.
    worthless.addError (checkerError (514, ErrorSeverities::error, "x"));
    // 2.0 less 1.5 twice would be -1.0; the item is written with 0.00 achieved and takes nothing
    // away from the total.
    overcharged.getPointsAndErrors().setValue (0, 2.0);
    overcharged.getPointsAndErrors().setValue (9, -1.5);
    overcharged.getPointsAndErrors().setValue (10, -1.5);
    overcharged.addError (checkerError (514, ErrorSeverities::error, ""));
    warned.getPointsAndErrors().setValue (0, 1.0);
    // A warning yields no deduction, so this entry keeps its full point and its item has no
    // children.
    warned.addError (checkerError (516, ErrorSeverities::warning, "Direct fifths."));
    damaged.getPointsAndErrors().setValue (0, 1.0);
    // A NaN among the charges counts as nothing and leaves the full point, while a NaN in slot 0
    // below makes the entry worthless and removes its item.
    damaged.getPointsAndErrors().setValue (3, std::numeric_limits<double>::quiet_NaN());
    worthlessDamaged.getPointsAndErrors().setValue (0, std::numeric_limits<double>::quiet_NaN());

    // An item's index is its position here plus one. The first two and the last give no item but
    // keep their places, so the written items are 3, 4 and 5.
    const NotationGrading::Results results { &worthless, nullptr, &overcharged, &warned, &damaged, &worthlessDamaged };
    juce::XmlElement items ("items");
    double possible = 1.0, achieved = 0.5;
    NotationGrading::addGradeItems (results, possible, achieved, items, "Composition");

    EXPECT_EQ (items.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<items><item-category category-name="Composition"/>)"
               R"(<item index="3" points-possible="2.00" points-achieved="0.00"><deduction type="Parallel Fifths"/></item>)"
               R"(<item index="4" points-possible="1.00" points-achieved="1.00"/>)"
               R"(<item index="5" points-possible="1.00" points-achieved="1.00"/></items>)");
    // 1.0 at the start plus 2.0, 1.0 and 1.0 gives 5.0; 0.5 plus 0.0, 1.0 and 1.0 gives 2.5.
    EXPECT_EQ (possible, 5.0);
    EXPECT_EQ (achieved, 2.5);
}

TEST (AddGradeItems, CategoryIsWrittenWithoutItems)
{
    juce::XmlElement items ("items");
    double possible = 0.0, achieved = 0.0;
    NotationGrading::addGradeItems ({}, possible, achieved, items, "Composition");
    // A list holding only null is treated like an empty one: the category is written and the
    // totals stay as they were.
    NotationGrading::addGradeItems ({ nullptr }, possible, achieved, items, "Analysis");
    EXPECT_EQ (items.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<items><item-category category-name="Composition"/><item-category category-name="Analysis"/></items>)");
}

// What the items element held before stays first, in its order (a text too), and each
// category follows with its items in the order of the results.
TEST (AddGradeItems, ItemsFollowWhatTheElementHeld)
{
    AnalysisEntry first, second, third;
    for (auto* entry : { &first, &second, &third })
        entry->getPointsAndErrors().setValue (0, 1.0);
    juce::XmlElement items ("items");
    items.createNewChildElement ("note")->setAttribute ("n", 1);
    items.addTextElement ("kept");
    double possible = 0.0, achieved = 0.0;
    NotationGrading::addGradeItems ({ &first, &second }, possible, achieved, items, "Composition");
    // The null takes position 1, so the third entry is written with index 2. Numbering starts anew
    // with each call, and the same index can occur in both categories.
    NotationGrading::addGradeItems ({ nullptr, &third }, possible, achieved, items, "Analysis");
    EXPECT_EQ (items.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()),
               R"(<items><note n="1"/>kept<item-category category-name="Composition"/>)"
               R"(<item index="1" points-possible="1.00" points-achieved="1.00"/>)"
               R"(<item index="2" points-possible="1.00" points-achieved="1.00"/>)"
               R"(<item-category category-name="Analysis"/>)"
               R"(<item index="2" points-possible="1.00" points-achieved="1.00"/></items>)");
    // The totals carry over between the calls: two items and then one, each worth 1.0.
    EXPECT_EQ (possible, 3.0);
}
} // namespace

} // namespace analysis_notation_grading_test
