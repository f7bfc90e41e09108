#include "analysis/AssessmentType.h"

namespace
{
struct NamedType
{
    AssessmentType type;
    const char* name;
};

// In the order in which a name is looked up.
constexpr NamedType assessmentNames[] = {
    { AssessmentTypes::romanAnalysis, "Roman Analysis" },
    { AssessmentTypes::romanComposition, "Roman Composition" },
    { AssessmentTypes::figuredBass, "Figured Bass" },
    { AssessmentTypes::chordSymbolAnalysis, "Chord Symbol Analysis" },
    { AssessmentTypes::chordSymbolComposition, "Chord Symbols Composition" },
    { AssessmentTypes::chordTypeAnalysis, "Chord Type Analysis" },
    { AssessmentTypes::chordTypeComposition, "Chord Type Composition" },
    { AssessmentTypes::intervalAnalysis, "Interval Analysis" },
    { AssessmentTypes::intervalComposition, "Interval Composition" },
    { AssessmentTypes::pitchAnalysis, "Pitch Analysis" },
    { AssessmentTypes::pitchComposition, "Pitch Composition" },
    { AssessmentTypes::pitchClassAnalysis, "Pitch Class Analysis" },
    { AssessmentTypes::pitchClassComposition, "Pitch Class Composition" },
    { AssessmentTypes::scaleDegreeAnalysis, "Scale Degree Analysis" },
    { AssessmentTypes::scaleDegreeComposition, "Scale Degree Composition" },
    { AssessmentTypes::multipleChoice, "Multiple Choice" },
    { AssessmentTypes::fillInTheBlank, "Fill In The Blank" },
};
} // namespace

juce::String getAssessmentTypeName (AssessmentType type)
{
    for (const auto& entry : assessmentNames)
        if (entry.type == type)
            return entry.name;

    return {};
}

AssessmentType getAssessmentTypeFromName (const juce::String& name)
{
    for (const auto& entry : assessmentNames)
        if (name == entry.name)
            return entry.type;

    return AssessmentTypes::none;
}
