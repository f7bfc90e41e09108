/*
 * Pins how composition answers are graded: which error ids charge which point slot, what severity
 * they end with, and which slots a grader writes. Helpers build a gradee with given errors, a
 * grader runs on it with an authority and a point distribution, and the result is flattened to
 * plain arrays and id-severity pairs for comparison. Slot 0 holds the item's points and slots 1 to
 * 15 the deductions, normally as negative values. The graders change the gradee in place, so a
 * fresh one is built for each call.
 */
#include "analysis/CompositionGrading.h"
#include "primitives/CapturedOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
using IdAndSeverity = std::pair<int, int>;
using Slots = std::array<double, 16>;

// Label and short code are looked up from the id, so a test gives just id and severity; the
// explanation text and the two arguments are fillers.
AnalysisEntry gradeeWith (const std::vector<IdAndSeverity>& errors)
{
    AnalysisEntry gradee;
    for (const auto& [id, severity] : errors)
        gradee.addError (AnalysisError (std::uint16_t (id), ErrorSeverity (severity), getErrorLabel (id, false),
                                        "found", getErrorShortCode (id), 1, 2, false));
    return gradee;
}

PointDistribution romanCompositionDefaults()
{
    PointDistribution distribution;
    distribution.setDefaultPointsAndErrors (AssessmentTypes::romanComposition);
    return distribution;
}

// Comparing the whole array shows an unexpected write to any of the 16 slots, not just a wrong
// charge. The comparison is exact, which works because values such as -0.25 and 0.5 are exact in
// binary.
Slots slotsOf (const PointsAndErrors& points)
{
    Slots s {};
    for (int i = 0; i < 16; ++i)
        s[size_t (i)] = points.getValue (i);
    return s;
}

// Keeps the order of the entry's list, so that tests can check sorting as well as severity.
std::vector<IdAndSeverity> errorsOf (const AnalysisEntry& entry)
{
    std::vector<IdAndSeverity> list;
    for (int i = 0; i < entry.getErrorCount(); ++i)
        list.emplace_back (entry.getError (i).id, entry.getError (i).severity);
    return list;
}

constexpr Slots allCharged (double pointsPerItem)
{
    Slots s {};
    // The fill also covers slot 0, so the item's own points must be set afterwards: 2.0 gives 2.0
    // followed by fifteen times -2.0.
    s.fill (-pointsPerItem);
    s[0] = pointsPerItem;
    return s;
}
} // namespace

TEST (CompositionCategories, SlotsListsAndSeverityRules)
{
    // Order within a list counts, as vectors are compared. Two ids sit in two lists and can cost
    // twice: 974 in slots 14 and 15, 523 in 11 and 15.
    const std::map<int, std::vector<int>> expected {
        { 9, { 513, 514, 515, 524, 525, 526 } },
        { 10, { 516, 517, 518 } },
        { 11, { 519, 520, 523 } },
        { 12, { 360, 359 } },
        { 13, { 358, 357 } },
        { 14, { 974, 975, 977, 979 } },
        { 15, { 974, 521, 523, 527 } },
    };

    const auto categories = CompositionCategory::all();
    ASSERT_EQ (categories.size(), 7u);

    PointDistribution charging = romanCompositionDefaults();
    PointDistribution free;
    // The item's points alone are set, so that the category slots cost nothing and the uncharged
    // severity can be seen.
    free.setValue (0, 1.0);

    int previousSlot = 8;
    for (const auto& category : categories)
    {
        EXPECT_EQ (category.slot, previousSlot + 1);
        previousSlot = category.slot;

        std::vector<int> ids;
        // An id list ends with 0; a list without it would be read past its end.
        for (const auto* id = category.ids; *id != 0; ++id)
            ids.push_back (*id);
        EXPECT_EQ (ids, expected.at (category.slot)) << category.name;

        // Slots 9 and 11 drop to a warning when they cost nothing; the other five stay errors.
        const bool warns = category.slot == 9 || category.slot == 11;
        EXPECT_EQ (category.severityFor (charging), ErrorSeverities::error) << category.slot;
        EXPECT_EQ (category.severityFor (free), warns ? ErrorSeverities::warning : ErrorSeverities::error)
            << category.slot;
    }
}

TEST (CompositionGrading, RomanCompositionTable)
{
    struct Case
    {
        const char* what;
        std::vector<IdAndSeverity> errors;              // as the checker attached them
        std::vector<std::pair<int, double>> changes;    // to the 274 defaults
        std::map<int, double> deductions;               // slots 1-15 expected non-zero
        std::vector<IdAndSeverity> errorsAfter;         // in list order
        double points;
    };

    // Points are slot 0 plus the deductions, but not below 0: the doubled leading tone costs 1.0 +
    // 1.0 of 1.0 and ends at 0.0, and the seven categories at once cost 6.0 of 10.0. Id 523 shows
    // overlapping lists: with slot 11 free that category alone would give 3, yet the result is 4
    // because slot 15 lists it too. In the 969 case slot 9 is set to -0.25, yet -1.0 is charged in
    // slots 1 to 15.
    const Case cases[] = {
        { "parallel and contrary motion charged once", { { 514, 4 }, { 526, 4 } }, {},
          { { 9, -1.0 } }, { { 514, 4 }, { 526, 4 } }, 0.0 },
        { "free parallel motion only warns", { { 514, 4 }, { 526, 4 } }, { { 9, 0.0 } },
          {}, { { 514, 3 }, { 526, 3 } }, 1.0 },
        { "a warning moves behind an error of a lower group", { { 514, 4 }, { 360, 4 } }, { { 9, 0.0 }, { 0, 3.0 } },
          { { 12, -1.0 } }, { { 360, 4 }, { 514, 3 } }, 2.0 },
        { "charged parallel motion turns a checker warning into an error", { { 513, 3 } }, { { 0, 2.0 }, { 9, -0.25 } },
          { { 9, -0.25 } }, { { 513, 4 } }, 1.75 },
        { "several errors of a category cost its value once", { { 513, 4 }, { 515, 4 }, { 525, 4 } }, { { 0, 3.0 } },
          { { 9, -1.0 } }, { { 513, 4 }, { 515, 4 }, { 525, 4 } }, 2.0 },
        { "doubled leading tone charges doubling and resolution", { { 974, 4 } }, {},
          { { 14, -1.0 }, { 15, -1.0 } }, { { 974, 4 } }, 0.0 },
        { "free melodic intervals only warn", { { 519, 4 }, { 520, 4 } }, { { 11, 0.0 } },
          {}, { { 519, 3 }, { 520, 3 } }, 1.0 },
        { "augmented-sixth motion charged by resolutions when melodic intervals are free", { { 523, 4 } }, { { 11, 0.0 } },
          { { 15, -1.0 } }, { { 523, 4 } }, 0.0 },
        { "resolutions always give severity 4", { { 523, 3 } }, { { 11, 0.0 }, { 15, 0.0 } },
          {}, { { 523, 4 } }, 1.0 },
        { "direct motion is always an error", { { 517, 2 } }, { { 10, 0.0 } },
          {}, { { 517, 4 } }, 1.0 },
        { "every category at once", { { 516, 4 }, { 519, 4 }, { 359, 4 }, { 357, 4 }, { 977, 4 }, { 527, 4 }, { 513, 4 } },
          { { 0, 10.0 } },
          { { 9, -1.0 }, { 10, -0.5 }, { 11, -0.5 }, { 12, -1.0 }, { 13, -1.0 }, { 14, -1.0 }, { 15, -1.0 } },
          { { 977, 4 }, { 513, 4 }, { 516, 4 }, { 519, 4 }, { 527, 4 }, { 357, 4 }, { 359, 4 } }, 4.0 },
        { "no chord found charges everything and examines no category", { { 969, 4 }, { 514, 3 } }, { { 9, -0.25 } },
          { { 1, -1.0 }, { 2, -1.0 }, { 3, -1.0 }, { 4, -1.0 }, { 5, -1.0 }, { 6, -1.0 }, { 7, -1.0 }, { 8, -1.0 },
            { 9, -1.0 }, { 10, -1.0 }, { 11, -1.0 }, { 12, -1.0 }, { 13, -1.0 }, { 14, -1.0 }, { 15, -1.0 } },
          { { 969, 4 }, { 514, 3 } }, 0.0 },
        { "concepts outside the lists cost nothing", { { 970, 4 }, { 976, 3 }, { 978, 4 }, { 522, 4 }, { 1326, 4 } }, {},
          {}, { { 1326, 4 }, { 970, 4 }, { 978, 4 }, { 522, 4 }, { 976, 3 } }, 1.0 },
        { "nothing found", {}, {}, {}, {}, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Changes are laid over fresh defaults, so no case sees the values of an earlier one.
        PointDistribution distribution = romanCompositionDefaults();
        for (const auto& [slot, value] : c.changes)
            distribution.setValue (slot, value);

        AnalysisEntry gradee = gradeeWith (c.errors);
        gradeRomanComposition (gradee, AnalysisEntry(), distribution);

        Slots expected {};
        expected[0] = distribution.getValue (0);
        for (const auto& [slot, value] : c.deductions)
            expected[size_t (slot)] = value;

        EXPECT_EQ (slotsOf (gradee.getPointsAndErrors()), expected);
        EXPECT_EQ (errorsOf (gradee), c.errorsAfter);
        EXPECT_DOUBLE_EQ (gradee.getPointsAndErrors().getPointsAchieved(), c.points);
    }
}

TEST (CompositionGrading, PositiveDistributionValueIsStoredWithAWarning)
{
    PointDistribution distribution = romanCompositionDefaults();
    {
        // Keeps output of this call apart from the grader's, which is compared word for word
        // below; the capture ends with the block.
        CapturedOutput ignored;
        distribution.setValue (10, 0.5);
    }

    AnalysisEntry gradee = gradeeWith ({ { 517, 4 } });
    CapturedOutput output;
    gradeRomanComposition (gradee, AnalysisEntry(), distribution);

    EXPECT_EQ (output.text(), "Warning: PointsAndErrors index 10 is being set to a positive value (0.5)!\n");
    EXPECT_EQ (gradee.getPointsAndErrors().getValue (10), 0.5);
    // The positive value is added and not dropped: 1.0 + 0.5 = 1.5.
    EXPECT_DOUBLE_EQ (gradee.getPointsAndErrors().getPointsAchieved(), 1.5);
}

TEST (CompositionGrading, ChordAndIntervalStepsChargeOnlyTheirUnidentifiedError)
{
    using Grader = void (*) (AnalysisEntry&, const AnalysisEntry&, const PointDistribution&);

    struct Case
    {
        const char* what;
        Grader grade;
        std::vector<IdAndSeverity> errors;
        bool charged;
    };

    // Each grader charges for a single id here, 969 for chords and 1335 for intervals. The other
    // grader's id and the voice-leading errors must leave slots 1 to 15 at zero.
    const Case cases[] = {
        { "chord, no chord found", gradeChordComposition, { { 969, 4 } }, true },
        { "chord, unidentified interval", gradeChordComposition, { { 1335, 4 } }, false },
        { "chord, voice leading", gradeChordComposition, { { 514, 3 }, { 974, 2 } }, false },
        { "interval, unidentified interval", gradeIntervalComposition, { { 1335, 4 } }, true },
        { "interval, no chord found", gradeIntervalComposition, { { 969, 4 } }, false },
        { "interval, voice leading", gradeIntervalComposition, { { 523, 3 } }, false },
    };

    PointDistribution distribution;
    distribution.setDefaultPointsAndErrors (AssessmentTypes::chordSymbolComposition);
    distribution.setValue (0, 2.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        AnalysisEntry gradee = gradeeWith (c.errors);
        c.grade (gradee, AnalysisEntry(), distribution);

        EXPECT_EQ (slotsOf (gradee.getPointsAndErrors()), c.charged ? allCharged (2.0) : Slots { 2.0 });
        EXPECT_EQ (errorsOf (gradee), errorsOf (gradeeWith (c.errors))); // severities untouched
    }
}

TEST (CompositionGrading, TheAuthorityIsNotRead)
{
    using Grader = void (*) (AnalysisEntry&, const AnalysisEntry&, const PointDistribution&);

    // The authority carries the very errors that bring a full charge when a gradee has them, plus
    // text, points and an inactive mark, so that a grader reading it by mistake would show in the
    // results.
    AnalysisEntry busyAuthority = gradeeWith ({ { 969, 4 }, { 1335, 4 }, { 514, 4 }, { 974, 4 } });
    busyAuthority.setText ("viio7");
    PointDistribution busyPoints;
    for (int i = 0; i < 16; ++i)
        busyPoints.setValue (i, allCharged (5.0)[size_t (i)]);
    busyAuthority.setPointsAndErrors (busyPoints);
    busyAuthority.setInactive (true);

    const PointDistribution distribution = romanCompositionDefaults();
    const std::vector<IdAndSeverity> found[] = { {}, { { 514, 4 } }, { { 974, 3 }, { 523, 4 } }, { { 969, 4 } },
                                                 { { 1335, 4 } } };

    for (Grader grade : { gradeRomanComposition, gradeChordComposition, gradeIntervalComposition })
    {
        // Both gradees start equal and differ only in the authority handed to the grader, so a
        // difference afterwards must come from there.
        for (const auto& errors : found)
        {
            AnalysisEntry withEmpty = gradeeWith (errors);
            AnalysisEntry withBusy = gradeeWith (errors);
            grade (withEmpty, AnalysisEntry(), distribution);
            grade (withBusy, busyAuthority, distribution);

            EXPECT_EQ (withEmpty.getPointsAndErrors(), withBusy.getPointsAndErrors());
            EXPECT_EQ (errorsOf (withEmpty), errorsOf (withBusy));
        }
    }
}

TEST (CompositionGrading, OnlySlotZeroAndTheChargedSlotsAreWritten)
{
    // The comparison step that follows writes slots 1-8; slots the composition step does
    // not charge keep what the grading flow left in them.
    AnalysisEntry gradee = gradeeWith ({ { 514, 4 } });
    // 7.0 must give way to the item's 1.0, while -0.5 in slot 2 must survive; slot 9 gains -1.0
    // for id 514.
    gradee.getPointsAndErrors().setValue (0, 7.0);
    gradee.getPointsAndErrors().setValue (2, -0.5);

    gradeRomanComposition (gradee, AnalysisEntry(), romanCompositionDefaults());

    EXPECT_EQ (slotsOf (gradee.getPointsAndErrors()),
               (Slots { 1.0, 0.0, -0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 }));
}
