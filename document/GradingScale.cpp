/*
 * Fills a newly constructed scale from fixed lists when the system matches, and otherwise returns
 * it as constructed.
 */
#include "document/GradingScale.h"

namespace GradingScale
{
const juce::Identifier unitedStates ("UnitedStates");

GradeDistribution getDefault (const juce::Identifier& system)
{
    GradeDistribution scale;

    if (system == unitedStates)
    {
        // Pairs by position with the names below, so 93 belongs to "A"; change both lists
        // together.
        scale.setGradeValues ({ 97, 93, 90, 87, 83, 80, 77, 73, 70, 67, 63, 60, 0 });
        scale.setGradeNames ({ "A+", "A", "A-", "B+", "B", "B-", "C+", "C", "C-", "D+", "D", "D-", "F" });
        scale.setGradingSystem (system);
    }

    return scale;
}
} // namespace GradingScale
