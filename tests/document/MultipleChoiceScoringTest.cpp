/*
 * Tests that the score stored on a multiple choice question follows its answers through clicks,
 * teacher edits, loading, undo and redo. Questions are built from strings of marks, usually
 * wrapped in a DocumentBufferElement, which re-scores them when they change, and then clicked
 * through MultipleChoice::selectAnswer. Single choice earns the full points for a correct
 * selection; multiple correct earns points times matching answers over the number of answers,
 * where a wrong answer left blank also matches. The table-driven test covers student sessions and
 * odd point values, and the later tests cover edits, loaded scores, foreign trees and a whole
 * document.
 */
#include "document/MultipleChoiceScoring.h"

#include "DocumentTestSupport.h"
#include "analysis/GradeData.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/DocumentBufferActions.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace document_multiple_choice_scoring_test
{

namespace K = DocumentKeys;

namespace
{
// A question with one answer per character of marks ('1' correct, '0' wrong).
juce::ValueTree makeQuestion (bool multipleCorrect, const std::string& marks, const juce::var& points)
{
    auto question = MultipleChoiceElement::make();
    question.setProperty (K::multipleCorrect, multipleCorrect, nullptr);

    // Void points leave the property off altogether, which is how the "no points given" case
    // differs from zero points.
    if (! points.isVoid())
        question.setProperty (K::pointsAllowed, points, nullptr);

    auto answers = MultipleChoice::getAnswersTree (question);

    for (char mark : marks)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        // Built without an undo manager, so a test's undo history starts with its own clicks and
        // edits.
        answer.setProperty (K::isCorrect, mark == '1', nullptr);
        answers.appendChild (answer, nullptr);
    }

    return question;
}

// Numbers count from 1 as in the steps, so answer 1 is child 0. A number past the end gives an
// invalid tree.
juce::ValueTree answerAt (const juce::ValueTree& question, int number)
{
    return question.getChildWithName (K::multipleChoiceAnswersType).getChild (number - 1);
}

// '1' for each selected answer, '0' for the others.
std::string selection (const juce::ValueTree& question)
{
    std::string result;

    for (const auto& answer : question.getChildWithName (K::multipleChoiceAnswersType))
        result += MultipleChoiceAnswer::isSelected (answer) ? '1' : '0';

    return result;
}

double storedScore (const juce::ValueTree& question)
{
    return getMultipleChoiceScoreAchieved (question);
}

// One step of a student session: click an answer (its number, from 1), undo (0) or
// redo (-1), and what the question shows afterwards.
struct Step
{
    int action;
    std::string selected;
    double score;
};

// Answer numbers start at 1, so 0 and -1 are free to stand for undo and redo in Step::action.
constexpr int undo = 0;
constexpr int redo = -1;

// One row of the table. The steps share a question and an undo manager, so what a step expects
// depends on the steps before it; inserting one shifts what later undos return to.
struct ScoringCase
{
    const char* name;
    bool multipleCorrect;
    // Its length also sets how many answers the question has; an empty string makes a question
    // with none.
    std::string correctMarks;
    // A var rather than a double, so that a row can give missing points or points stored as text.
    juce::var points;
    // The score before any click. It can be above zero: marks "10" with multiple correct and 2
    // points start at 2 * 1 / 2 = 1, since the blank wrong answer matches.
    double initialScore;
    std::vector<Step> steps;
};

// Names the case in test listings (the default prints the object's bytes, pointers included,
// so the listed test names changed from build to build).
void PrintTo (const ScoringCase& scoringCase, std::ostream* out)
{
    *out << scoringCase.name;
}

const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// In the first row the second click on answer 3 changes nothing and adds no undo step, so the next
// undo goes straight back to answer 2. In the second row, marks "1100" for 4 points, nothing
// ticked matches two of four answers and earns 2; ticking answer 1 makes it 3 and answer 2 makes
// it 4. Ticking the two wrong ones brings it down to 2, and unticking answer 1 leaves a single
// match, worth 1.
const std::vector<ScoringCase> scoringCases {
    { "single choice moves and keeps its selection", false, "0100", 5.0, 0.0,
      { { 2, "0100", 5 }, { 3, "0010", 0 }, { 3, "0010", 0 }, { undo, "0100", 5 }, { redo, "0010", 0 },
        { undo, "0100", 5 }, { undo, "0000", 0 }, { redo, "0100", 5 } } },
    { "multiple correct earns the share of matching answers", true, "1100", 4.0, 2.0,
      { { 1, "1000", 3 }, { 2, "1100", 4 }, { 3, "1110", 3 }, { 4, "1111", 2 }, { 1, "0111", 1 },
        { undo, "1111", 2 }, { undo, "1110", 3 }, { undo, "1100", 4 }, { redo, "1110", 3 }, { 3, "1100", 4 } } },
    { "multiple correct clicks toggle", true, "1010", 8.0, 4.0,
      { { 1, "1000", 6 }, { 1, "0000", 4 }, { undo, "1000", 6 }, { undo, "0000", 4 } } },
    { "all answers wrong scores nothing", true, "0000", 4.0, 0.0,
      { { 1, "1000", 0 }, { 2, "1100", 0 }, { undo, "1000", 0 } } },
    { "all answers wrong, single choice", false, "000", 3.0, 0.0, { { 1, "100", 0 } } },
    { "no answers", false, "", 5.0, 0.0, {} },
    { "zero points", false, "1000", 0.0, 0.0, { { 1, "1000", 0 } } },
    { "no points given", true, "1000", juce::var(), 0.0, { { 1, "1000", 0 } } },
    { "infinite points from a file", true, "1000", inf, 0.0, { { 1, "1000", 0 } } },
    { "negative infinity", false, "1000", -inf, 0.0, { { 1, "1000", 0 } } },
    { "points not a number", false, "1000", notANumber, 0.0, { { 1, "1000", 0 } } },
    { "negative points", false, "1000", -5.0, 0.0, { { 1, "1000", 0 } } },
    { "points stored as text", false, "01", "2.5", 0.0, { { 2, "01", 2.5 }, { 1, "10", 0 } } },
};

class Scoring : public ::testing::TestWithParam<ScoringCase> {};
} // namespace

TEST_P (Scoring, ScoreFollowsClicksUndoAndRedo)
{
    const auto& c = GetParam();
    juce::UndoManager undoManager;
    // Held by a buffer element, as every question of a document is.
    DocumentBufferElement element (makeQuestion (c.multipleCorrect, c.correctMarks, c.points), true);
    // A ValueTree is a handle to shared data, so clicks made through this copy reach the tree the
    // element watches. The element has to stay alive for the whole loop.
    auto question = element.getTree();

    // Nothing has been clicked yet, so this checks the score left by putting the question into the
    // element.
    EXPECT_DOUBLE_EQ (storedScore (question), c.initialScore);

    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        SCOPED_TRACE ("step " + std::to_string (i + 1));

        // The loop begins no transaction itself. That one undo takes back one click relies on
        // selectAnswer starting a new transaction for a click that changes something.
        if (step.action == undo)
            ASSERT_TRUE (undoManager.undo());
        else if (step.action == redo)
            ASSERT_TRUE (undoManager.redo());
        else
            MultipleChoice::selectAnswer (question, answerAt (question, step.action), &undoManager);

        EXPECT_EQ (selection (question), step.selected);
        EXPECT_DOUBLE_EQ (storedScore (question), step.score);
        // Infinite or not-a-number points must end as a plain 0 and never reach the stored score.
        EXPECT_TRUE (std::isfinite (storedScore (question)));
    }
}

INSTANTIATE_TEST_SUITE_P (MultipleChoice, Scoring, ::testing::ValuesIn (scoringCases), NameOfCase());

TEST (MultipleChoiceScoring, CountsAndGradability)
{
    struct Case
    {
        std::string marks;
        juce::var points;
        int correct;
        bool gradable;
    };

    // Gradable takes at least one correct answer and points that are finite and above zero. The
    // rows break one of these conditions at a time, and show that 0.5 points are enough.
    const Case cases[] {
        { "0100", 5.0, 1, true }, { "1100", 0.5, 2, true }, { "0000", 5.0, 0, false }, { "", 5.0, 0, false },
        { "0100", 0.0, 1, false }, { "0100", -1.0, 1, false }, { "0100", inf, 1, false }, { "0100", notANumber, 1, false },
        { "0100", juce::var(), 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.marks + " " + c.points.toString().toStdString());
        const auto question = makeQuestion (true, c.marks, c.points);
        EXPECT_EQ (MultipleChoice::countCorrect (question), c.correct);
        EXPECT_EQ (MultipleChoice::isGradable (question), c.gradable);
    }

    auto question = makeQuestion (true, "0110", 1.0);
    juce::UndoManager undoManager;
    EXPECT_EQ (MultipleChoice::countSelected (question), 0);
    // Answers 1 and 4 are both wrong under the marks "0110", so the count of 2 shows that ticks
    // are counted whatever their marks.
    MultipleChoice::selectAnswer (question, answerAt (question, 1), &undoManager);
    MultipleChoice::selectAnswer (question, answerAt (question, 4), &undoManager);
    EXPECT_EQ (MultipleChoice::countSelected (question), 2);
    EXPECT_EQ (MultipleChoice::countSelected (MultipleChoiceElement::make()), 0);
}

// The teacher's edits and every other change of the question re-score it, also when they
// are undone.
TEST (MultipleChoiceScoring, ScoreFollowsEveryChangeOfTheQuestion)
{
    juce::UndoManager undoManager;
    DocumentBufferElement element (makeQuestion (false, "0100", 5.0), true);
    auto question = element.getTree();
    // Ticks a wrong answer on purpose: the score starts at 0, and the edits below change it while
    // the selection stays the same.
    MultipleChoice::selectAnswer (question, answerAt (question, 1), &undoManager);
    EXPECT_DOUBLE_EQ (storedScore (question), 0.0);

    // Each edit is its own undoable step, as the panels make them.
    auto edit = [&undoManager] (auto&& change)
    {
        // Without a new transaction the edits would merge into one step, and the five undos below
        // could not take them back one by one.
        undoManager.beginNewTransaction();
        change();
    };
    auto answers = MultipleChoice::getAnswersTree (question);
    auto extra = MultipleChoiceAnswerElement::make();
    extra.setProperty (K::isCorrect, true, nullptr);

    // Two answers are now correct in a single choice question; the ticked one is among them, so
    // the full 5 points are earned.
    edit ([&] { MultipleChoiceAnswerElement::setIsCorrect (answerAt (question, 1), true, &undoManager); });
    EXPECT_DOUBLE_EQ (storedScore (question), 5.0);
    edit ([&] { MultipleChoiceElement::setPointsAllowed (question, 3.0f, &undoManager); });
    EXPECT_DOUBLE_EQ (storedScore (question), 3.0);
    // Multiple correct: answer 1 ticked and correct, 2 unticked but correct, 3 and 4 left out.
    edit ([&] { MultipleChoiceElement::setMultipleCorrect (question, true, &undoManager); });
    // Answers 1, 3 and 4 match and answer 2 does not: 3 * 3 / 4 = 2.25.
    EXPECT_DOUBLE_EQ (storedScore (question), 3.0 * 3 / 4);
    // The added answer is correct but not ticked, so it counts as a fifth answer without a match:
    // 3 * 3 / 5 = 1.8.
    edit ([&] { answers.appendChild (extra, &undoManager); });
    EXPECT_DOUBLE_EQ (storedScore (question), 3.0 * 3 / 5);
    edit ([&] { answers.removeChild (extra, &undoManager); });
    EXPECT_DOUBLE_EQ (storedScore (question), 3.0 * 3 / 4);

    // The scores before each edit, newest edit first: undoing the removal brings back five
    // answers, then four, then single choice at 3 points, then 5 points, then answer 1 marked
    // wrong. The opening click is not undone.
    const double expectedAfterUndo[] { 3.0 * 3 / 5, 3.0 * 3 / 4, 3.0, 5.0, 0.0 };

    for (double expected : expectedAfterUndo)
    {
        ASSERT_TRUE (undoManager.undo());
        EXPECT_DOUBLE_EQ (storedScore (question), expected);
    }

    // Removing every answer leaves nothing to earn.
    MultipleChoice::getAnswersTree (question).removeAllChildren (nullptr);
    EXPECT_DOUBLE_EQ (storedScore (question), 0.0);
}

TEST (MultipleChoiceScoring, StoredScoreOfALoadedQuestionIsCorrected)
{
    // A file may hold a score that does not fit the answers.
    auto question = makeQuestion (false, "10", 2.0);
    // Ticks the answer directly instead of through selectAnswer, so no click scores the question.
    // Wrapping it in the element has to replace the 99 with 2, the points for the correct
    // selection.
    MultipleChoiceAnswer::setSelected (answerAt (question, 1), true, nullptr);
    question.setProperty (GradeKeys::scoreAchieved, 99.0, nullptr);
    DocumentBufferElement element (question, false);
    EXPECT_DOUBLE_EQ (storedScore (element.getTree()), 2.0);

    // A question that earns nothing and stores no score is left as it was read.
    DocumentBufferElement untouched (makeQuestion (false, "10", 2.0), false);
    // Looks for the property itself, because a score read as 0 would not tell a missing value from
    // a stored one.
    EXPECT_FALSE (untouched.getTree().hasProperty (GradeKeys::scoreAchieved));
    // One whose blank answers earn points gets its score.
    DocumentBufferElement blankEarns (makeQuestion (true, "10", 2.0), false);
    // Answer 1 is correct but blank, answer 2 is wrong and blank, so one of two matches: 2 * 1 / 2
    // = 1.
    EXPECT_DOUBLE_EQ (storedScore (blankEarns.getTree()), 1.0);
    EXPECT_TRUE (blankEarns.getTree().hasProperty (GradeKeys::scoreAchieved));
}

TEST (MultipleChoiceScoring, ScoringDoesNotTouchUnrelatedTrees)
{
    juce::UndoManager undoManager;
    DocumentBufferElement element (makeQuestion (true, "10", 2.0), true);
    auto question = element.getTree();
    const double before = storedScore (question);
    // Neither the column count here nor the bold flag on the next line plays a part in scoring, so
    // the score must stay at 1.
    question.setProperty (K::columnsPerLine, 3, &undoManager);
    answerAt (question, 1).setProperty (K::bold, true, nullptr);
    EXPECT_DOUBLE_EQ (storedScore (question), before);

    // A click on another question's answer changes neither question.
    auto other = makeQuestion (false, "10", 2.0);
    MultipleChoice::selectAnswer (question, answerAt (other, 1), &undoManager);
    EXPECT_EQ (selection (question), "00");
    EXPECT_EQ (selection (other), "00");
    // The list of answers does belong to this question but is not itself an answer, so a click on
    // it must be ignored as well.
    MultipleChoice::selectAnswer (question, question.getChildWithName (K::multipleChoiceAnswersType), &undoManager);
    EXPECT_EQ (selection (question), "00");

    // A question outside any element is scored by clicks only.
    auto loose = makeQuestion (false, "10", 2.0);
    MultipleChoice::selectAnswer (loose, answerAt (loose, 1), &undoManager);
    EXPECT_DOUBLE_EQ (storedScore (loose), 2.0);
    // Takes back the click on the loose question alone. Its score after this undo is not checked,
    // so do not read a promise about it here.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (selection (loose), "00");
}

// In a document, clicks are undone with the document's other edits, and the question leaves
// and returns with the undo of its insertion.
TEST (MultipleChoiceScoring, ClicksInADocumentUndoWithItsOtherEdits)
{
    // Declared before the document so that the fakes outlive it, since the document is built on
    // their services.
    doctest::Fakes fakes;
    Document document (fakes.services());
    auto& undoManager = document.getUndoManager();
    auto* top = document.getDocumentBuffer (false);
    ASSERT_NE (top, nullptr);

    // Puts the insertion in a step of its own, so the history reads insertion, click on 3, click
    // on 1, and the third undo below takes out the question.
    undoManager.beginNewTransaction();
    ASSERT_TRUE (top->insertElement (0, makeBufferElement (makeQuestion (false, "001", 4.0)), &undoManager));
    auto question = top->getElementTree (0);
    ASSERT_TRUE (question.hasType (K::multipleChoiceType));

    MultipleChoice::selectAnswer (question, answerAt (question, 3), &undoManager);
    EXPECT_DOUBLE_EQ (storedScore (question), 4.0);
    MultipleChoice::selectAnswer (question, answerAt (question, 1), &undoManager);
    EXPECT_DOUBLE_EQ (storedScore (question), 0.0);

    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (selection (question), "001");
    EXPECT_DOUBLE_EQ (storedScore (question), 4.0);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_DOUBLE_EQ (storedScore (question), 0.0);
    ASSERT_TRUE (undoManager.undo()); // the insertion
    EXPECT_FALSE (top->getElementTree (0).hasType (K::multipleChoiceType));
    // The first redo brings back the question and the second the click on answer 3. The click on
    // answer 1 stays undone, and the new click on answer 2 drops it from the redo history.
    ASSERT_TRUE (undoManager.redo());
    ASSERT_TRUE (undoManager.redo());
    // Fetched again from the buffer, so the checks look at what the document holds now and not at
    // the handle from before the undo.
    auto restored = top->getElementTree (0);
    EXPECT_EQ (selection (restored), "001");
    EXPECT_DOUBLE_EQ (storedScore (restored), 4.0);
    MultipleChoice::selectAnswer (restored, answerAt (restored, 2), &undoManager);
    EXPECT_DOUBLE_EQ (storedScore (restored), 0.0);
    ASSERT_TRUE (undoManager.undo());
    // Shows that a question returned by redo is still re-scored: the click on wrong answer 2 gave
    // 0, and its undo returns to answer 3 and 4 points.
    EXPECT_DOUBLE_EQ (storedScore (restored), 4.0);
}

} // namespace document_multiple_choice_scoring_test
