/*
 * Checks the scale that a grading system's name gives: its thresholds and grade names, the letter
 * a percentage earns, and the empty scale that an unmatched name gives.
 */
#include "document/GradingScale.h"

#include <gtest/gtest.h>

#include <limits>

TEST (GradingScale, UnitedStatesScale)
{
    const auto scale = GradingScale::getDefault ("UnitedStates");
    EXPECT_EQ (scale.getTree().getType().toString(), "GradeDistribution");
    EXPECT_EQ (scale.getGradingSystem(), "UnitedStates");
    // Lower bounds in descending order, paired by position with the names below: 97 goes with A+,
    // 0 with F.
    EXPECT_EQ (scale.getGradeValues(), (std::vector<double> { 97, 93, 90, 87, 83, 80, 77, 73, 70, 67, 63, 60, 0 }));
    EXPECT_EQ (scale.getGradeNames(), (std::vector<juce::String> { "A+", "A", "A-", "B+", "B", "B-", "C+", "C", "C-",
                                                                   "D+", "D", "D-", "F" }));
}

TEST (GradingScale, LetterGradesOfTheUnitedStatesScale)
{
    const auto scale = GradingScale::getDefault (GradingScale::unitedStates);

    // A bound belongs to its own grade and nothing is rounded up: 96.99 lies from 93 to below 97,
    // so it is an A. Scores above 100 keep the top grade; -5 lies below the last bound, and NaN
    // compares false with every bound, yet both must still give F.
    const std::pair<double, const char*> rows[] = {
        { 150, "A+" }, { 100, "A+" }, { 97, "A+" }, { 96.99, "A" }, { 93, "A" }, { 92.999, "A-" },
        { 90, "A-" }, { 87, "B+" }, { 80, "B-" }, { 79.99, "C+" }, { 60, "D-" }, { 59.9, "F" },
        { 0, "F" }, { -5, "F" }, { std::numeric_limits<double>::quiet_NaN(), "F" },
    };

    for (const auto& [percentage, grade] : rows)
        EXPECT_EQ (scale.getLetterGrade (percentage), grade) << percentage;
}

TEST (GradingScale, OtherSystemsGiveAnEmptyScale)
{
    // Names match exactly: a different case or a trailing space is another system.
    for (const char* system : { "Germany", "unitedStates", "UnitedStates " })
    {
        const auto scale = GradingScale::getDefault (system);
        EXPECT_EQ (scale.getTree().getType().toString(), "GradeDistribution");
        EXPECT_EQ (scale.getTree().getNumProperties(), 0) << system;
        // Without grades there is no fallback to F, even for 100.
        EXPECT_EQ (scale.getLetterGrade (100), "");
    }
}
