/*
 * Fills, reads and sums the sixteen numbers that describe the worth of a graded item.
 * setDefaultPointsAndErrors asks defaultsFor for a constant row and copies it over all slots at
 * once. The single-slot methods share isSlot as their range check, so a bad index reads as 0 or is
 * ignored. Deductions are stored as negative numbers, which lets getPointsAchieved be a plain sum
 * with a floor of 0.
 */
#include "analysis/PointDistribution.h"

#include "music/archive/TwoWayArchive.h"

#include <iostream>

namespace
{
using Row = std::array<double, PointDistribution::numSlots>;

// Roman numerals: quality, inversion, degree, key, applied chord, pivot; the composition
// sides add the voice-leading categories 9-15.
constexpr Row romanAnalysisDefaults { 1.0, -0.5, -0.5, -0.5, -1.0, -0.5, -0.5 };
// Slots 7 and 8 are 0 here, so isDeductionSet reports false for them while 9-15 carry deductions.
constexpr Row romanCompositionDefaults { 1.0, -0.5, -0.5, -0.5, -1.0, -0.5, -0.5, 0.0, 0.0,
                                         -1.0, -0.5, -0.5, -1.0, -1.0, -1.0, -1.0 };
// Slots beyond the listed values are zero-initialised, so categories 4-15 start with no deduction.
constexpr Row chordSymbolDefaults { 1.0, -0.5, -0.5, -0.5 };
constexpr Row twoCategoryDefaults { 1.0, -0.5, -0.5 };
constexpr Row wholeItemDefaults { 1.0, -1.0, -1.0 };

// Returns null for a type without a row; the caller must then leave its slots alone.
const Row* defaultsFor (AssessmentType type) noexcept
{
    using namespace AssessmentTypes;

    switch (type)
    {
        case romanAnalysis:          return &romanAnalysisDefaults;
        case romanComposition:
        case figuredBass:            return &romanCompositionDefaults;
        case chordSymbolAnalysis:
        case chordSymbolComposition: return &chordSymbolDefaults;
        case chordTypeAnalysis:
        case chordTypeComposition:
        case intervalAnalysis:
        case intervalComposition:    return &twoCategoryDefaults;
        case pitchAnalysis:
        case pitchComposition:
        case pitchClassAnalysis:
        case pitchClassComposition:
        case scaleDegreeAnalysis:
        case scaleDegreeComposition: return &wholeItemDefaults;
        default:                     return nullptr;
    }
}

bool isSlot (int index) noexcept
{
    // The lower bound matters because callers cast the index to size_t, where -1 would become a
    // huge index.
    return index >= 0 && index < PointDistribution::numSlots;
}
} // namespace

void PointDistribution::setDefaultPointsAndErrors (AssessmentType type)
{
    if (const auto* row = defaultsFor (type))
    {
        slots = *row;
        return;
    }

    std::cout << "PointDistribution::setDefaultPointsAndErrors(): no defaults for AssessmentType "
              << type << "\n";
}

double PointDistribution::getValue (int index) const noexcept
{
    return isSlot (index) ? slots[size_t (index)] : 0.0;
}

bool PointDistribution::isDeductionSet (int index) const noexcept
{
    return isSlot (index) && slots[size_t (index)] != 0.0;
}

void PointDistribution::setValue (int index, double value)
{
    if (! isSlot (index))
        return;

    if (index > 0 && value > 0.0)
        std::cout << "Warning: PointsAndErrors index " << index << " is being set to a positive value ("
                  << juce::String (value) << ")!\n";

    slots[size_t (index)] = value;
}

double PointDistribution::getPointsAchieved() const noexcept
{
    double sum = 0.0;

    // For example, 1.0 - 0.5 - 1.0 gives -0.5, which is returned as 0.
    for (double v : slots)
        sum += v;

    // Written so that a sum that is not a number (a damaged slot) also gives 0.
    return sum > 0.0 ? sum : 0.0;
}

void PointDistribution::serialize (TwoWayArchive& archive)
{
    std::int32_t count = numSlots;
    archive.bind ("PointDistribution", CountedArrayRef (slots.data(), &count));
}
