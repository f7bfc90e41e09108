/*
 * Translates assessment codes to names and back, describes them for the teacher and decides which
 * scores can carry them. One constant table serves both lookup directions, so a listed code
 * survives the trip to its name and back. The compatibility check also leans on that table, using
 * an empty name as the sign of an unknown code. Nothing here changes state.
 */
#include "analysis/AssessmentType.h"

namespace
{
// One row per code in use. A new code needs a row here, and also its own case in the description
// and compatibility switches, which do not read this table.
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

    // Empty for none and for unlisted codes; isAssessmentTypeCompatible relies on this to reject
    // them.
    return {};
}

AssessmentType getAssessmentTypeFromName (const juce::String& name)
{
    for (const auto& entry : assessmentNames)
        if (name == entry.name)
            return entry.type;

    return AssessmentTypes::none;
}

juce::String getAssessmentTypeDescription (AssessmentType type)
{
    using namespace AssessmentTypes;
    // Supplies the shared frame of the sentence, so each case gives only the object of
    // "completes", with its article.
    const auto completes = [] (const char* what) {
        return juce::String ("Student completes ") + what + " that is compared against the authority analysis.";
    };
    switch (type)
    {
        case romanAnalysis: return completes ("a roman numeral analysis");
        case romanComposition: return completes ("a four part composition");
        case figuredBass: return completes ("a four part composition and a roman numeral analysis");
        case chordSymbolAnalysis: return completes ("a chord symbol analysis (chord root, quality and inversion)");
        // Both chord compositions share one description, while the two chord analyses below and
        // above differ in whether the root is asked for.
        case chordSymbolComposition:
        case chordTypeComposition: return completes ("a chord composition (triads and/or sevenths)");
        case chordTypeAnalysis: return completes ("a chord type analysis (chord quality and inversion)");
        case intervalAnalysis: return completes ("an interval analysis");
        case intervalComposition: return completes ("an interval composition");
        case pitchAnalysis: return completes ("a note analysis");
        case pitchComposition: return completes ("a note composition");
        case pitchClassAnalysis: return completes ("a pitch analysis");
        case pitchClassComposition: return completes ("a pitch composition");
        case scaleDegreeAnalysis: return completes ("a scale degree analysis");
        case scaleDegreeComposition: return completes ("a scale degree composition");
        // Multiple choice and fill in the blank end here although they have names, as do none and
        // unknown codes.
        default: return "No information avaliable.";
    }
}

bool isAssessmentTypeCompatible (AssessmentType type, int analysisType) noexcept
{
    using namespace AssessmentTypes;
    // A roll-your-own score is decided by the side bits instead of the switch. 273 ends in 1 and
    // has a name, so it passes; 275 ends in 3, both sides, and fails; 17 ends in 1 but has no
    // name, and fails too.
    if (analysisType == 4)
        return isAnalysisAssessment (type, true) && getAssessmentTypeName (type).isNotEmpty()
               && type != multipleChoice && type != fillInTheBlank;
    switch (type)
    {
        case romanAnalysis:
        case romanComposition:
        case figuredBass: return analysisType == 1;
        case chordSymbolAnalysis:
        case chordSymbolComposition:
        case chordTypeAnalysis:
        // Harmonic scores take the chord types as well, so comparing bits 8-11 with the analysis
        // type would not do: 545 carries 2 there but is also accepted for 1.
        case chordTypeComposition: return analysisType == 1 || analysisType == 2;
        case intervalAnalysis:
        case intervalComposition: return analysisType == 3;
        case pitchAnalysis:
        case pitchComposition:
        case pitchClassAnalysis:
        case pitchClassComposition: return analysisType == 5;
        case scaleDegreeAnalysis:
        case scaleDegreeComposition: return analysisType == 6;
        // Multiple choice, fill in the blank and unknown codes fit no analysis type.
        default: return false;
    }
}
