#include "document/Vl2NotationFlow.h"

#include "analysis/NotationGrading.h"
#include "document/Veltrana2DocumentProxy.h"
#include "engraving/HouseMarkupSwitches.h"

namespace
{
// The element as its grading sees it.
class GradedElement : public GradedNotation
{
public:
    explicit GradedElement (Vl2NotationFlow& e) : element (e), switches (*e.house) {}

    AssessmentType getAssessmentType() const override { return element.Type; }
    const PointDistribution& getPointDistribution() const override { return element.pointDistribution; }
    bool isIncrementalAssignment() const override
    {
        return element.documentProxy != nullptr && element.documentProxy->isIncrementalGrading();
    }
    void applyGradingDisplay() override { element.applyGradingDisplay(); }
    void runAnalysis() override { element.runAnalysis(); }
    graph::Node* analysisStartNode() override
    {
        auto* music = element.getMusic();
        return music != nullptr ? music->getTop() : nullptr;
    }
    const graph::MarkupSwitches* markupSwitches() const override { return &switches; }

private:
    Vl2NotationFlow& element;
    modern::HouseMarkupSwitches switches;
};
} // namespace

void Vl2NotationFlow::GradeFlow (juce::XmlElement& root, double& totalPossible, double& totalAchieved)
{
    GradedElement graded (*this);
    NotationGrading (graded).GradeFlow (root, totalPossible, totalAchieved);
}

bool Vl2NotationFlow::gradeInto (juce::XmlElement& root, double& totalPossible, double& totalAchieved)
{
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
