#pragma once

#include "document/ElementTrees.h"

// Scoring of multiple-choice questions. A question ("MultipleChoice") holds its answers
// ("MultipleChoiceAnswer") in its "MultipleChoiceAnswers" child. Single-choice questions
// earn all their points when the selected answer is a correct one; a question with
// "multipleCorrect" earns the share of answers whose tick matches their correct mark (a
// wrong answer left unticked counts as much as a right one ticked).
//
// The earned points ("scoreAchieved", read by the grade report) always follow the
// question's current state: every question held by a document buffer element carries the
// score keeper below, which recomputes the score, without undo, whenever a selection, a
// correct mark, "pointsAllowed" or "multipleCorrect" changes, or answers come or go, by a
// click, an undo or redo, or an edit of the teacher.
namespace MultipleChoice
{
// The student's click on an answer, as one undoable transaction: with "multipleCorrect"
// the answer's tick toggles; otherwise a click on an unselected answer makes it the only
// selected one, and a click on the selected answer changes nothing. Updates the score.
void selectAnswer (juce::ValueTree question, juce::ValueTree answer, juce::UndoManager* undoManager);

// Recomputes "scoreAchieved" and stores it without undo when it differs from the stored
// one (an absent score counts as 0).
void updateScore (juce::ValueTree question);

// The score the question's answers earn now.
double computeScore (const juce::ValueTree& question);
// "scoreAchieved", 0 when absent.
double getScoreAchieved (const juce::ValueTree& question);

int countSelected (const juce::ValueTree& question);
int countCorrect (const juce::ValueTree& question);

// "pointsAllowed" as points a question can earn: a value from a file that is negative,
// infinite or not a number counts as 0.
double getPointsAvailable (const juce::ValueTree& question);

// Worth points and has at least one correct answer; only such questions are graded.
bool isGradable (const juce::ValueTree& question);

// The listener that keeps a question's score. It holds no state; one instance serves
// every question. It must be added to a tree handle that lives as long as the question is
// to be kept scored (a buffer element's own tree).
juce::ValueTree::Listener& getScoreKeeper();
// Adds the score keeper to this handle and brings the score up to date.
void keepScore (juce::ValueTree& question);
} // namespace MultipleChoice
