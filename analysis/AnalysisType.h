#pragma once

#include <cstdint>

// The analysis type of a score chooses what its analysis line holds; the display style chooses
// how the line is shown.
using AnalysisTypeCode = std::int16_t;
using TheoryLineDisplayStyle = std::int16_t;

namespace AnalysisType
{
constexpr AnalysisTypeCode romanNumerals = 1, chordSymbols = 2, intervals = 3, blank = 4, notes = 5,
                           scaleDegrees = 6;

// Whether a score of the analysis type offers the display style in its inspector.
bool acceptsKind (int analysisType, int displayStyle) noexcept;
} // namespace AnalysisType

namespace TheoryLineDisplay
{
constexpr TheoryLineDisplayStyle noSymbols = 0, romanNumerals = 1, figuredBass = 2, chordSymbols = 3,
                                 chordTypes = 4, intervals = 5, harmonicFunction = 7, pitch = 8,
                                 pitchClass = 9, scaleDegree = 12;
}
