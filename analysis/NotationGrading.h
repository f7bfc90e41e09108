#pragma once

#include "analysis/AssessmentType.h"
#include "analysis/PointDistribution.h"
#include "analysis/graph/AnalysisMarkup.h"

#include <juce_core/juce_core.h>

#include <vector>

// The grading trace switch: when true, grading writes every token's entries and every
// comparison it makes to standard output. Off unless a developer turns it on.
extern bool gradingTrace;

// What grading reads and changes of the score element it grades.
class GradedNotation
{
public:
    virtual ~GradedNotation() = default;

    virtual AssessmentType getAssessmentType() const = 0;
    virtual const PointDistribution& getPointDistribution() const = 0;
    // Whether the document's assignment is graded as the student goes.
    virtual bool isIncrementalAssignment() const = 0;
    // Sets the house style's display switches for grading by the sides of the assessment.
    virtual void applyGradingDisplay() = 0;
    // Re-analyses the score, so that every token's automatic analysis describes the notes
    // that stand in it, with the checker's errors.
    virtual void runAnalysis() = 0;
    // A node of the score from whose column on the analysis tokens are collected.
    virtual graph::Node* analysisStartNode() = 0;
    // The house style's error switches; null shows no markup.
    virtual const graph::MarkupSwitches* markupSwitches() const = 0;
};

// One grading of a score element against its teacher's answer.
class NotationGrading
{
public:
    // One slot per analysis token in row order: the entry that carries the token's item, or
    // null.
    using Results = std::vector<AnalysisEntry*>;

    // Reads the element's assessment type and point distribution.
    explicit NotationGrading (GradedNotation& notation);

    // Grades every analysis token on the composition side, the analysis side or both,
    // marks the errors in the score and appends one "assessment" record to root's
    // "assessments" child (made when root lacks one). totalPossible and totalAchieved are
    // increased by the element's points.
    void GradeFlow (juce::XmlElement& root, double& totalPossible, double& totalAchieved);

    // The composition step of a token: the notes the student wrote, as gradee (the token's
    // automatic analysis) describes them. false when the item is not graded yet.
    bool GradeComposition (graph::AnalysisToken& token, AnalysisEntry& gradee, const AnalysisEntry& authority);
    // The comparison of gradee with authority by the kind of the assessment. false when the
    // item is not graded (an empty answer in an incremental assignment).
    bool GradeAnalysis (AnalysisEntry& gradee, const AnalysisEntry& authority, bool composing);

    // Appends the category element and one "item" per slot whose entry is worth points,
    // with one "deduction" per error of severity 4, and adds the items' points to the sums.
    static void addGradeItems (const Results& results, double& possibleSum, double& achievedSum,
                               juce::XmlElement& itemsElement, const juce::String& categoryName);

    // The points a slot holds; a value that is not finite (a damaged file) counts as 0.
    static double finitePoints (double value) noexcept;

private:
    void mergeMarkup (graph::AnalysisToken& token, const AnalysisEntry& gradee);
    void replaceMarkup (graph::AnalysisToken& token, const AnalysisEntry& gradee, bool bothSides);
    void addMarkup (graph::MarkupTokenContainer& container, const AnalysisError& error);

    GradedNotation& notation;
    AssessmentType type = 0;
    PointDistribution distribution;
};
