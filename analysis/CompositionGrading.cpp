/*
 * Grades what a student composed by turning the errors already held in the gradee into deductions
 * and severities. Each grading step first stores the item's points in slot 0 and charges
 * everything if the chord or interval could not be identified. Only the roman-numeral step goes on
 * to walk the category table, which ties lists of error ids to deduction slots.
 */
#include "analysis/CompositionGrading.h"

#include <array>

namespace
{
constexpr std::uint16_t parallelMotionIds[] { 513, 514, 515, 524, 525, 526, 0 };
constexpr std::uint16_t directMotionIds[] { 516, 517, 518, 0 };
constexpr std::uint16_t melodicIntervalIds[] { 519, 520, 523, 0 };
constexpr std::uint16_t spacingAndRangeIds[] { 360, 359, 0 };
constexpr std::uint16_t overlapAndCrossingIds[] { 358, 357, 0 };
constexpr std::uint16_t doublingIds[] { 974, 975, 977, 979, 0 };
constexpr std::uint16_t resolutionIds[] { 974, 521, 523, 527, 0 };

// Slot order matters: 974 and 523 belong to two categories, and the later one decides
// their final severity.
constexpr std::array<CompositionCategory, 7> categories { {
    { 9, "parallel motion", parallelMotionIds, true },
    { 10, "direct motion", directMotionIds, false },
    { 11, "melodic intervals", melodicIntervalIds, true },
    { 12, "voice spacing and range", spacingAndRangeIds, false },
    { 13, "voice overlap and crossing", overlapAndCrossingIds, false },
    { 14, "note doubling", doublingIds, false },
    { 15, "resolutions", resolutionIds, false },
} };

// Slot 0 of the gradee from the distribution; the whole item charged when the gradee holds
// the error that makes it ungradable. True when it was charged.
bool startItem (AnalysisEntry& gradee, const PointDistribution& distribution, std::uint16_t wholeItemError)
{
    const double pointsPerItem = distribution.getValue (0);
    gradee.getPointsAndErrors().setValue (0, pointsPerItem);

    if (! gradee.hasError (wholeItemError))
        return false;

    // Slot 0 holds the item's worth as a positive number, so it is negated to become a deduction:
    // 5 points give -5.
    setAllDeductions (gradee, -pointsPerItem);
    return true;
}
} // namespace

ErrorSeverity CompositionCategory::severityFor (const PointDistribution& distribution) const noexcept
{
    if (warnWhenFree && distribution.getValue (slot) == 0.0)
        return ErrorSeverities::warning;

    return ErrorSeverities::error;
}

std::span<const CompositionCategory> CompositionCategory::all() noexcept
{
    return categories;
}

void gradeRomanComposition (AnalysisEntry& gradee, const AnalysisEntry&, const PointDistribution& distribution)
{
    if (startItem (gradee, distribution, CompositionErrors::unidentifiedChord))
        return;

    for (const auto& category : categories)
    {
        // Severities are set even for a category that charges nothing. With slot 11 at 0, error
        // 523 first becomes a warning and then an error again through slot 15.
        gradee.setErrorSeverities (category.ids, category.severityFor (distribution));

        if (gradee.hasErrorIn (category.ids, -1))
            gradee.getPointsAndErrors().setValue (category.slot, distribution.getValue (category.slot));
    }
}

void gradeChordComposition (AnalysisEntry& gradee, const AnalysisEntry&, const PointDistribution& distribution)
{
    startItem (gradee, distribution, CompositionErrors::unidentifiedChord);
}

void gradeIntervalComposition (AnalysisEntry& gradee, const AnalysisEntry&, const PointDistribution& distribution)
{
    startItem (gradee, distribution, CompositionErrors::unidentifiedInterval);
}
