/*
 * Turns the ticks and correct marks of a question's answers into earned points stored on the
 * question's own tree. A click goes through selectAnswer, which changes the ticks and then calls
 * updateScore; other edits reach updateScore through the ScoreKeeper listener, which climbs from
 * the changed tree to its question. The score is recomputed from the whole answer list each time,
 * so the order in which changes arrive does not matter.
 */
#include "document/MultipleChoiceScoring.h"

#include "analysis/GradeData.h"

#include <cmath>

namespace K = DocumentKeys;

namespace
{
juce::ValueTree answersOf (const juce::ValueTree& question)
{
    // Without an answer list this is an invalid tree, which has no children, so loops over it run
    // zero times and the counts come out as 0.
    return question.getChildWithName (K::multipleChoiceAnswersType);
}

template <typename Predicate>
int countAnswers (const juce::ValueTree& question, Predicate&& predicate)
{
    int count = 0;

    for (const auto& answer : answersOf (question))
        if (predicate (answer))
            ++count;

    return count;
}

// The question a changed tree belongs to: the question itself, its answer list, or one of
// its answers. Invalid for anything else.
juce::ValueTree findQuestion (const juce::ValueTree& tree)
{
    if (tree.hasType (K::multipleChoiceType))
        return tree;

    if (tree.hasType (K::multipleChoiceAnswersType))
        return tree.getParent().hasType (K::multipleChoiceType) ? tree.getParent() : juce::ValueTree();

    if (tree.hasType (K::multipleChoiceAnswerType))
        return findQuestion (tree.getParent());

    return {};
}

bool isScoringProperty (const juce::Identifier& property)
{
    // The stored score is not among these properties, so writing it from updateScore does not set
    // off another refresh.
    return property == K::isSelected || property == K::isCorrect || property == K::pointsAllowed
        || property == K::multipleCorrect;
}

class ScoreKeeper final : public juce::ValueTree::Listener
{
public:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        if (isScoringProperty (property))
            refresh (tree);
    }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { refresh (parent); }
    // The removed child has already left the tree, so the question is looked up from its former
    // parent.
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { refresh (parent); }

private:
    static void refresh (const juce::ValueTree& changed)
    {
        if (auto question = findQuestion (changed); question.isValid())
            MultipleChoice::updateScore (question);
    }
};
} // namespace

namespace MultipleChoice
{
void selectAnswer (juce::ValueTree question, juce::ValueTree answer, juce::UndoManager* undoManager)
{
    // A click that does not name one of this question's answers would otherwise clear the
    // question's selection and select an answer elsewhere.
    if (answer.getParent().getParent() != question || ! answer.getParent().hasType (K::multipleChoiceAnswersType))
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // Read before any tick changes, since the loop below clears this answer's tick along with the
    // others.
    const bool newState = ! MultipleChoiceAnswer::isSelected (answer);

    if (isMultipleCorrect (question))
    {
        MultipleChoiceAnswer::setSelected (answer, newState, undoManager);
    }
    else if (newState)
    {
        // Clearing the whole list also repairs a single-choice question that came with several
        // ticks.
        for (auto other : answersOf (question))
            MultipleChoiceAnswer::setSelected (other, false, undoManager);

        MultipleChoiceAnswer::setSelected (answer, true, undoManager);
    }

    updateScore (question);
}

double getPointsAvailable (const juce::ValueTree& question)
{
    const auto& value = question.getProperty (K::pointsAllowed);
    const double points = value.isVoid() ? 0.0 : static_cast<double> (value);
    // The finite test comes with the sign test because infinity is above 0 and would otherwise
    // pass as points.
    return std::isfinite (points) && points > 0.0 ? points : 0.0;
}

int countSelected (const juce::ValueTree& question)
{
    return countAnswers (question, [] (const juce::ValueTree& a) { return MultipleChoiceAnswer::isSelected (a); });
}

int countCorrect (const juce::ValueTree& question)
{
    return countAnswers (question, [] (const juce::ValueTree& a) { return MultipleChoiceAnswer::isCorrect (a); });
}

bool isGradable (const juce::ValueTree& question)
{
    return getPointsAvailable (question) > 0.0 && countCorrect (question) > 0;
}

double computeScore (const juce::ValueTree& question)
{
    const auto answers = answersOf (question);
    const int numAnswers = answers.getNumChildren();

    int correct = 0, matching = 0, selectedCorrect = 0;

    for (const auto& answer : answers)
    {
        const bool isCorrect = MultipleChoiceAnswer::isCorrect (answer);
        const bool isSelected = MultipleChoiceAnswer::isSelected (answer);
        correct += isCorrect ? 1 : 0;
        matching += isCorrect == isSelected ? 1 : 0;
        selectedCorrect += isCorrect && isSelected ? 1 : 0;
    }

    // Without a correct answer, a question left unticked would match on every answer and earn full
    // points; this also keeps the division below from a zero count.
    if (numAnswers == 0 || correct == 0)
        return 0.0;

    const double points = getPointsAvailable (question);

    if (isMultipleCorrect (question))
        return points * (static_cast<double> (matching) / numAnswers);

    // One correct tick is enough here, even if the data holds further ticks.
    return selectedCorrect > 0 ? points : 0.0;
}

double getScoreAchieved (const juce::ValueTree& question)
{
    return getMultipleChoiceScoreAchieved (question);
}

void updateScore (juce::ValueTree question)
{
    const double score = computeScore (question);

    // An absent score reads as 0, so a question that earns nothing keeps its tree (and its
    // file) as it was; storing an unchanged score would still tell every listener.
    if (getScoreAchieved (question) != score)
        question.setProperty (GradeKeys::scoreAchieved, score, nullptr);
}

juce::ValueTree::Listener& getScoreKeeper()
{
    static ScoreKeeper keeper;
    return keeper;
}

void keepScore (juce::ValueTree& question)
{
    // The listener is added first; the update then settles a stored score that was out of date
    // before.
    question.addListener (&getScoreKeeper());
    updateScore (question);
}
} // namespace MultipleChoice
