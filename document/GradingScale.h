#pragma once

#include "analysis/GradeData.h"

// The grading scales the program knows by the name of their system.
namespace GradingScale
{
extern const juce::Identifier unitedStates; // "UnitedStates"

// A new scale for the system: for "UnitedStates" the thirteen grades from "A+" at 97
// down to "F" at 0 with the system's name; for any other system an empty scale.
GradeDistribution getDefault (const juce::Identifier& system);
} // namespace GradingScale
