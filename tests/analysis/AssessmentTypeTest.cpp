#include "analysis/AssessmentType.h"

#include <gtest/gtest.h>

namespace
{
struct NamedCode
{
    AssessmentType code;
    const char* name;
};

const NamedCode namedCodes[] = {
    { 176, "Multiple Choice" },
    { 192, "Fill In The Blank" },
    { 273, "Roman Analysis" },
    { 274, "Roman Composition" },
    { 275, "Figured Bass" },
    { 545, "Chord Symbol Analysis" },
    { 546, "Chord Symbols Composition" },
    { 561, "Chord Type Analysis" },
    { 562, "Chord Type Composition" },
    { 849, "Interval Analysis" },
    { 850, "Interval Composition" },
    { 1377, "Pitch Analysis" },
    { 1378, "Pitch Composition" },
    { 1393, "Pitch Class Analysis" },
    { 1394, "Pitch Class Composition" },
    { 1665, "Scale Degree Analysis" },
    { 1666, "Scale Degree Composition" },
};
} // namespace

TEST (AssessmentTypes, NamesAndLookupBothWays)
{
    for (const auto& row : namedCodes)
    {
        SCOPED_TRACE (row.code);
        EXPECT_EQ (getAssessmentTypeName (row.code), row.name);
        EXPECT_EQ (getAssessmentTypeFromName (row.name), row.code);
    }

    for (AssessmentType code : { 0, 1, 177, 272, 276, 547, 1667, 65535 })
        EXPECT_EQ (getAssessmentTypeName (code), "") << code;
}

TEST (AssessmentTypes, NameLookupIsExact)
{
    EXPECT_EQ (getAssessmentTypeFromName ("Figured Bass"), 275);
    for (const char* name : { "figured bass", "FIGURED BASS", "Figured bass", " Figured Bass", "Figured Bass ",
                              "Chord Symbols Analysis", "Chord Symbol Composition", "" })
        EXPECT_EQ (getAssessmentTypeFromName (name), 0) << name;
}

TEST (AssessmentTypes, Sides)
{
    struct SideRow
    {
        AssessmentType type;
        bool analysis, analysisExact, composition, compositionExact, combined;
    };

    const SideRow rows[] = {
        { 273, true, true, false, false, false },
        { 274, false, false, true, true, false },
        { 275, true, false, true, false, true },
        { 1665, true, true, false, false, false },
        { 850, false, false, true, true, false },
        { 176, false, false, false, false, false },
        { 192, false, false, false, false, false },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type);
        EXPECT_EQ (isAnalysisAssessment (r.type, false), r.analysis);
        EXPECT_EQ (isAnalysisAssessment (r.type, true), r.analysisExact);
        EXPECT_EQ (isCompositionAssessment (r.type, false), r.composition);
        EXPECT_EQ (isCompositionAssessment (r.type, true), r.compositionExact);
        EXPECT_EQ (isCombinedAssessment (r.type), r.combined);
    }

    EXPECT_EQ (assessmentKind (1393), AssessmentKind::pitchClass);
    EXPECT_EQ (assessmentKind (176), AssessmentKind::multipleChoice);
}
