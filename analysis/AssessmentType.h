#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What a graded element asks of the student. Bits 0-3 the side (1 analysis, 2 composition,
// 3 both), bits 4-7 the kind of answer, bits 8-11 the analysis type of the score that
// carries it. The codes are stored in documents.
using AssessmentType = std::uint16_t;

namespace AssessmentTypes
{
constexpr AssessmentType none = 0;
constexpr AssessmentType multipleChoice = 176;
constexpr AssessmentType fillInTheBlank = 192;
constexpr AssessmentType romanAnalysis = 273;
constexpr AssessmentType romanComposition = 274;
constexpr AssessmentType figuredBass = 275;
constexpr AssessmentType chordSymbolAnalysis = 545;
constexpr AssessmentType chordSymbolComposition = 546;
constexpr AssessmentType chordTypeAnalysis = 561;
constexpr AssessmentType chordTypeComposition = 562;
constexpr AssessmentType intervalAnalysis = 849;
constexpr AssessmentType intervalComposition = 850;
constexpr AssessmentType pitchAnalysis = 1377;
constexpr AssessmentType pitchComposition = 1378;
constexpr AssessmentType pitchClassAnalysis = 1393;
constexpr AssessmentType pitchClassComposition = 1394;
constexpr AssessmentType scaleDegreeAnalysis = 1665;
constexpr AssessmentType scaleDegreeComposition = 1666;
} // namespace AssessmentTypes

// Kinds of answer (bits 4-7).
namespace AssessmentKind
{
constexpr int romanNumeral = 1, chordSymbol = 2, chordType = 3, interval = 5, pitch = 6, pitchClass = 7,
              scaleDegree = 8, multipleChoice = 11, fillInTheBlank = 12;
}

constexpr int assessmentKind (AssessmentType type) noexcept { return (type >> 4) & 15; }

// The name shown and stored for a code in use; empty for any other code.
juce::String getAssessmentTypeName (AssessmentType type);
// The code whose name equals the text exactly (letter case counts); 0 when none does.
AssessmentType getAssessmentTypeFromName (const juce::String& name);

// Sides of an assessment. Exact asks for that side alone; otherwise an assessment of both
// sides counts for either.
constexpr bool isAnalysisAssessment (AssessmentType type, bool exact) noexcept
{
    return exact ? (type & 15) == 1 : (type & 1) != 0;
}

constexpr bool isCompositionAssessment (AssessmentType type, bool exact) noexcept
{
    return exact ? (type & 15) == 2 : (type & 2) != 0;
}

constexpr bool isCombinedAssessment (AssessmentType type) noexcept { return (type & 15) == 3; }

// What the student does in an exercise of the type, for the teacher choosing one;
// "No information avaliable." for a type without a description.
juce::String getAssessmentTypeDescription (AssessmentType type);

// Whether an exercise of the type can be set on a score of the analysis type (1 harmonic,
// 2 chordal, 3 interval, 4 roll-your-own, 5 note, 6 scale degree). A roll-your-own score
// takes exactly the analysis-only types.
bool isAssessmentTypeCompatible (AssessmentType type, int analysisType) noexcept;
