/*
 * Connects the element to the grading code and turns a score into an exercise. GradedElement is a
 * short-lived adapter through which NotationGrading reads the element's type, points and music and
 * calls back into its analysis and display. setAssessmentType prepares the tokens beforehand: it
 * decides what is locked and which entry holds the teacher's answer, and grading later works on
 * that state. The low four bits of the type choose the kind of preparation.
 */
#include "document/Vl2NotationFlow.h"

#include "analysis/NotationGrading.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "document/Veltrana2DocumentProxy.h"
#include "engraving/HouseMarkupSwitches.h"

namespace
{
// The element as its grading sees it.
class GradedElement : public GradedNotation
{
public:
    // Keeps a reference to the element and dereferences its house copy, so house must be set and
    // the adapter must not outlive the element.
    explicit GradedElement (Vl2NotationFlow& e) : element (e), switches (*e.house) {}

    AssessmentType getAssessmentType() const override { return element.Type; }
    const PointDistribution& getPointDistribution() const override { return element.pointDistribution; }
    bool isIncrementalAssignment() const override
    {
        return element.documentProxy != nullptr && element.documentProxy->isIncrementalAssignment();
    }
    void applyGradingDisplay() override { element.applyGradingDisplay(); }
    void runAnalysis() override { element.runAnalysis(); }
    graph::Node* analysisStartNode() override
    {
        auto* music = element.getMusic();
        return music != nullptr ? music->getTop() : nullptr;
    }
    // Points into the adapter, so the result is valid only while the adapter lives.
    const graph::MarkupSwitches* markupSwitches() const override { return &switches; }

private:
    Vl2NotationFlow& element;
    modern::HouseMarkupSwitches switches;
};
} // namespace

void Vl2NotationFlow::GradeFlow (juce::XmlElement& root, double& totalPossible, double& totalAchieved)
{
    // A named local, so that it outlives the NotationGrading object that uses it.
    GradedElement graded (*this);
    NotationGrading (graded).GradeFlow (root, totalPossible, totalAchieved);
}

namespace
{
const AnalysisEntry& answerOf (const graph::AnalysisToken& token)
{
    // An override wins over the automatic result as soon as it is not empty. The result is a
    // reference into the token, so a later change to that entry shows through it.
    return token.overrideAnalysis.isEmpty() ? token.automaticAnalysis : token.overrideAnalysis;
}

void lockSonority (graph::AnalysisToken& token)
{
    for (auto* note : token.noteNodes)
        if (note != nullptr)
            note->locked = true;
    token.setSonorityLocked (true);
}
} // namespace

std::int16_t Vl2NotationFlow::displayStyleForAssessmentType (AssessmentType type) noexcept
{
    // Each listed type has 1 in its low four bits, for example 273 = 17 * 16 + 1, so only the
    // first branch of setAssessmentType gets a style from here.
    switch (type)
    {
        case 273: return 1;
        case 545: return 3;
        case 561: return 4;
        case 849: return 5;
        case 1377: return 8;
        case 1393: return 9;
        case 1665: return 12;
        default: return 0;
    }
}

void Vl2NotationFlow::setAssessmentType (AssessmentType type)
{
    Type = type;
    pointDistribution.setDefaultPointsAndErrors (type);
    setEditTarget (nullptr);

    auto* music = getMusic();
    if (music != nullptr)
        graph::resetMarkupNoteColours (music->getTop());

    house->assessmentType = static_cast<std::int16_t> (type);
    house->showInScoreGraphics = false;
    house->showAnalysisMarkup = false;
    lockSystems = true;

    // Without music the type, points and display switches above are still set; only the work on
    // notes and tokens is left out.
    if (music == nullptr)
        return;

    const bool showAll = house->showAllAnalysisEntries;
    const bool blank = analysisType == 4;
    const int kind = type & 0xF;

    if (kind == 1)
    {
        std::vector<graph::Node*> nodes;
        std::vector<graph::Link*> links;
        // Collects the whole graph and not just the analysis tokens, because every note has to be
        // locked as well.
        music->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        for (auto* node : nodes)
        {
            if (auto* note = dynamic_cast<graph::NoteNode*> (node))
                note->locked = true;
            else if (auto* analysisToken = dynamic_cast<graph::AnalysisToken*> (node))
            {
                auto& token = *analysisToken;
                const auto& answer = answerOf (token);
                token.role = 2;
                token.setSonorityLocked (true);
                token.setIndependentStudentAnalysis();
                // The student gets no entry to fill where the answer is inactive, or redundant
                // while redundant entries are hidden. With analysisType 4 a token without an
                // override is locked too, even if its automatic analysis has content.
                token.analysisLocked = answer.getInactive() != 0 || (answer.isRedundant (true) && ! showAll)
                                       || (blank && token.overrideAnalysis.isEmpty());
                token.studentAnalysis.clear();
            }
        }
        // Style 0 means the type has none of its own, so the line keeps its current one.
        if (const auto style = displayStyleForAssessmentType (type); style != 0)
            setTheoryLineDisplayStyle (style, false);
    }
    else if (kind == 2)
    {
        std::vector<graph::AnalysisToken*> tokens;
        graph::collectAnalysisTokens (music->getTop(), tokens);
        for (auto* token : tokens)
        {
            token->role = 2;
            // An inactive answer leaves nothing to work on, so its notes are locked too; otherwise
            // the sonority is opened for changes.
            if (answerOf (*token).getInactive() != 0)
                lockSonority (*token);
            else
                token->setSonorityLocked (false); // refused, with a warning, while every note is locked
            // The student's entry becomes a copy of the answer without errors or redundant mark.
            // It is then locked, so it stands as given.
            token->studentAnalysis = answerOf (*token);
            token->studentAnalysis.clearErrors();
            token->studentAnalysis.setRedundant (0);
            token->analysisLocked = true;
        }
    }
    else if (type == AssessmentTypes::figuredBass)
    {
        std::vector<graph::AnalysisToken*> tokens;
        graph::collectAnalysisTokens (music->getTop(), tokens);
        for (auto* token : tokens)
        {
            token->role = 2;
            // The explicit copy matters because answerOf may return overrideAnalysis itself.
            // Afterwards the override holds the answer, whichever entry it came from.
            token->overrideAnalysis = AnalysisEntry (answerOf (*token));
            token->setIndependentStudentAnalysis();
            const auto& answer = token->overrideAnalysis;
            const bool given = answer.getInactive() != 0 || (answer.isRedundant (true) && ! showAll);
            if (given)
                lockSonority (*token);
            // Since the override was just filled from the answer, the second test holds only when
            // the automatic analysis was empty as well. Such a token has its entry locked, but not
            // its notes.
            token->analysisLocked = given || (blank && token->overrideAnalysis.isEmpty());
            token->studentAnalysis.clear();
        }
        // Set directly, because displayStyleForAssessmentType answers 0 for a type that reaches
        // this branch.
        setTheoryLineDisplayStyle (10, false);
    }
}

bool Vl2NotationFlow::gradeInto (juce::XmlElement& root, double& totalPossible, double& totalAchieved)
{
    // A score that is no assessment leaves root and both totals untouched.
    if (Type == 0)
        return false;

    GradeFlow (root, totalPossible, totalAchieved);
    requestRelayout (false, nullptr);
    return true;
}

bool Vl2NotationFlow::GradeComposition (graph::AnalysisToken& token, AnalysisEntry& gradee, const AnalysisEntry& authority)
{
    GradedElement graded (*this);
    return NotationGrading (graded).GradeComposition (token, gradee, authority);
}

bool Vl2NotationFlow::GradeAnalysis (AnalysisEntry& gradee, const AnalysisEntry& authority, bool composing)
{
    GradedElement graded (*this);
    return NotationGrading (graded).GradeAnalysis (gradee, authority, composing);
}

void Vl2NotationFlow::addGradeItems (const std::vector<AnalysisEntry*>& results, double& possibleSum,
                                     double& achievedSum, juce::XmlElement& itemsElement,
                                     const juce::String& categoryName)
{
    NotationGrading::addGradeItems (results, possibleSum, achievedSum, itemsElement, categoryName);
}
