#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisError.h"
#include "analysis/PointDistribution.h"

#include <cstdint>
#include <span>

// A voice-leading category of composition grading: one deduction slot of the point
// distribution (9 to 15) with the checker's error concepts it charges and the severity
// those errors are given.
struct CompositionCategory
{
    int slot;
    const char* name;
    // Zero-terminated list of concept ids.
    const std::uint16_t* ids;
    // When true, the errors become warnings while the distribution charges nothing for the
    // slot; otherwise they are always errors.
    bool warnWhenFree;

    // The severity the category gives its errors under the distribution.
    ErrorSeverity severityFor (const PointDistribution& distribution) const noexcept;

    // The seven categories, slot 9 first.
    static std::span<const CompositionCategory> all() noexcept;
};

// Error ids that composition grading reads outside the category lists.
namespace CompositionErrors
{
constexpr std::uint16_t unidentifiedChord = 969;
constexpr std::uint16_t unidentifiedInterval = 1335;
}

// The composition step of a token: the gradee is the analysis the checker derived from the
// student's notes, with the errors it found. Each step sets the gradee's slot 0 to the
// distribution's slot 0 and charges the whole item when the checker could not name what the
// student wrote; the authority is not read by any of them.

// Roman numerals and figured bass: besides, charges each voice-leading category whose
// errors the gradee holds with the distribution's value for it (once per category, whatever
// its sign) and gives those errors the category's severity.
void gradeRomanComposition (AnalysisEntry& gradee, const AnalysisEntry& authority,
                            const PointDistribution& distribution);
// Chord symbols and chord types: only the unidentified chord (969) is charged.
void gradeChordComposition (AnalysisEntry& gradee, const AnalysisEntry& authority,
                            const PointDistribution& distribution);
// Intervals: only the unidentified interval (1335) is charged.
void gradeIntervalComposition (AnalysisEntry& gradee, const AnalysisEntry& authority,
                               const PointDistribution& distribution);
