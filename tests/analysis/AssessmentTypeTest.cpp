/*
 * Pins down the numeric assessment codes and the functions that read them: names in both
 * directions, sides, kind, description text and compatibility with a score's analysis type. One
 * shared list of code and name pairs drives the name test and the last loop of the description
 * test, while the other tests carry their own rows. The codes are easiest to follow in
 * hexadecimal, where the last digit holds the side: 273 is 0x111 (analysis), 274 is 0x112
 * (composition) and 275 is 0x113 (both).
 */
#include "analysis/AssessmentType.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{
struct NamedCode
{
    AssessmentType code;
    const char* name;
};

// An entry added here is checked in both lookup directions, and needs a description too if its
// code is above 192.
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

    // Most of these sit right beside a real code, such as 272 before 273 and 547 after 546, so a
    // lookup that matched by range or by masked bits would fail here. An unknown code gives an
    // empty name.
    for (AssessmentType code : { 0, 1, 177, 272, 276, 547, 1667, 65535 })
        EXPECT_EQ (getAssessmentTypeName (code), "") << code;
}

TEST (AssessmentTypes, NameLookupIsExact)
{
    EXPECT_EQ (getAssessmentTypeFromName ("Figured Bass"), 275);
    // Case, outer spaces and the singular or plural "Symbol" all count: the list has "Chord Symbol
    // Analysis" but "Chord Symbols Composition", and swapping them finds nothing. A failed lookup
    // gives 0, which is itself no named code.
    for (const char* name : { "figured bass", "FIGURED BASS", "Figured bass", " Figured Bass", "Figured Bass ",
                              "Chord Symbols Analysis", "Chord Symbol Composition", "" })
        EXPECT_EQ (getAssessmentTypeFromName (name), 0) << name;
}

TEST (AssessmentTypes, Sides)
{
    struct SideRow
    {
        AssessmentType type;
        // The exact columns are the answers when the second argument is true: the type must then
        // have that side and not the other. 275 has both sides, so it passes both loose tests,
        // fails both exact ones and is the combined row.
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

TEST (AssessmentTypes, DescriptionsOfTheOfferedTypesAndOfOthers)
{
    const std::pair<AssessmentType, const char*> rows[] = {
        { 273, "Student completes a roman numeral analysis that is compared against the authority analysis." },
        { 275, "Student completes a four part composition and a roman numeral analysis that is compared against the authority analysis." },
        { 546, "Student completes a chord composition (triads and/or sevenths) that is compared against the authority analysis." },
        { 562, "Student completes a chord composition (triads and/or sevenths) that is compared against the authority analysis." },
        { 1393, "Student completes a pitch analysis that is compared against the authority analysis." },
        { 1394, "Student completes a pitch composition that is compared against the authority analysis." },
        { 1666, "Student completes a scale degree composition that is compared against the authority analysis." },
        { 0, "No information avaliable." },
        { 176, "No information avaliable." },
        { 1395, "No information avaliable." },
    };
    for (const auto& [code, text] : rows)
    {
        SCOPED_TRACE (code);
        EXPECT_EQ (getAssessmentTypeDescription (code), text);
    }
    // Every named score type has a description of its own.
    for (const auto& row : namedCodes)
    {
        // Codes up to 192 are left out because 176 gets the fallback text, as the rows above show.
        if (row.code > 192)
        {
            EXPECT_NE (getAssessmentTypeDescription (row.code), "No information avaliable.") << row.code;
        }
    }
}

TEST (AssessmentTypes, CompatibilityWithTheScoresAnalysisType)
{
    // Matches are collected in this order, so the expected lists below must keep it too.
    const AssessmentType offered[] = { 273, 274, 275, 545, 546, 561, 562, 849, 850, 1377, 1378, 1393, 1394, 1665, 1666, 176, 192 };
    // Types 1 and 2 overlap: 1 takes the 0x1.. and 0x2.. codes, 2 just the 0x2.. ones. Type 4 cuts
    // across the families and takes those that are analysis alone, which is why 275 is absent from
    // it. 176 and 192 fit none of these types.
    const std::pair<int, std::vector<AssessmentType>> rows[] = {
        { 1, { 273, 274, 275, 545, 546, 561, 562 } },
        { 2, { 545, 546, 561, 562 } },
        { 3, { 849, 850 } },
        { 4, { 273, 545, 561, 849, 1377, 1393, 1665 } },
        { 5, { 1377, 1378, 1393, 1394 } },
        { 6, { 1665, 1666 } },
        { 0, {} },
        { 7, {} },
    };
    for (const auto& [analysisType, compatible] : rows)
    {
        std::vector<AssessmentType> found;
        for (auto type : offered)
            if (isAssessmentTypeCompatible (type, analysisType))
                found.push_back (type);
        EXPECT_EQ (found, compatible) << "analysis type " << analysisType;
    }
}
