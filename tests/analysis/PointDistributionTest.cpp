/*
 * Checks the sixteen-slot record of points and deductions that an analysis entry carries: slot 0
 * holds the points, slots 1 to 15 the deductions. The tests cover the default rows by assessment
 * type, the index limits, the achieved total and the archive layout. Two helpers turn a
 * distribution into a plain array and back, so whole rows can be compared at once. Standard output
 * is captured because warnings and missing defaults are reported there.
 */
#include "analysis/AnalysisEntry.h"
#include "analysis/PointDistribution.h"

#include "ArchiveKeyListing.h"
#include "primitives/CapturedOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <sstream>

namespace analysis_point_distribution_test
{

using namespace archive_fixtures;

namespace
{
// Collects what is written to standard output while it lives.
using Slots = std::array<double, 16>;

Slots slotsOf (const PointDistribution& d)
{
    Slots s {};
    for (int i = 0; i < 16; ++i)
        s[size_t (i)] = d.getValue (i);
    return s;
}

// Writes go through setValue, so a positive number in slots 1 to 15 prints a warning; a caller
// that passes one has to capture the output itself.
PointDistribution fromSlots (const Slots& s)
{
    PointDistribution d;
    for (int i = 0; i < 16; ++i)
        d.setValue (i, s[size_t (i)]);
    return d;
}
} // namespace

TEST (PointDistributionDefaults, EveryTypeWithARow)
{
    const Slots roman { 1.0, -0.5, -0.5, -0.5, -1.0, -0.5, -0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    // Equal to the roman row up to slot 8; slots 9 to 15 carry deductions as well.
    const Slots romanComposition { 1.0, -0.5, -0.5, -0.5, -1.0, -0.5, -0.5, 0, 0, -1.0, -0.5, -0.5, -1.0, -1.0, -1.0, -1.0 };
    const Slots chordSymbol { 1.0, -0.5, -0.5, -0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    const Slots twoCategories { 1.0, -0.5, -0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    const Slots wholeItem { 1.0, -1.0, -1.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };

    const std::pair<AssessmentType, Slots> rows[] = {
        { 273, roman }, { 274, romanComposition }, { 275, romanComposition },
        { 545, chordSymbol }, { 546, chordSymbol },
        { 561, twoCategories }, { 562, twoCategories }, { 849, twoCategories }, { 850, twoCategories },
        { 1377, wholeItem }, { 1378, wholeItem }, { 1393, wholeItem }, { 1394, wholeItem },
        { 1665, wholeItem }, { 1666, wholeItem },
    };

    for (const auto& [type, expected] : rows)
    {
        SCOPED_TRACE (type);
        // Starting from a distribution with every slot set, so that every slot is overwritten.
        Slots junk;
        // No expected row contains -9.0, so a skipped slot shows up: slot 7 of the roman row would
        // read -9.0 instead of 0.
        junk.fill (-9.0);
        junk[0] = 9.0;
        PointDistribution d = fromSlots (junk);
        // Capture starts after the junk is written, so the text compared below comes from
        // setDefaultPointsAndErrors alone.
        CapturedOutput out;
        d.setDefaultPointsAndErrors (type);
        EXPECT_EQ (slotsOf (d), expected);
        EXPECT_EQ (out.text(), "");
    }
}

TEST (PointDistributionDefaults, TypeWithoutDefaultsIsReportedAndLeavesTheSlots)
{
    // 276 directly follows 275, which has a row, so a lookup by range instead of by exact number
    // would fail here.
    for (AssessmentType type : { 176, 192, 0, 276 })
    {
        PointDistribution d;
        d.setDefaultPointsAndErrors (273);
        CapturedOutput out;
        d.setDefaultPointsAndErrors (type);
        EXPECT_EQ (out.text(), "PointDistribution::setDefaultPointsAndErrors(): no defaults for AssessmentType "
                                   + std::to_string (type) + "\n");
        EXPECT_EQ (d.getValue (4), -1.0);
        EXPECT_EQ (d.getValue (0), 1.0);
    }
}

TEST (PointDistributionSlots, IndexRangeAndPositiveDeductions)
{
    PointDistribution d;
    {
        CapturedOutput out;
        d.setValue (0, 2.0);
        // Writes just outside either end are dropped without a message, and reading those indices
        // gives 0.0.
        d.setValue (16, -1.0);
        d.setValue (-1, -1.0);
        d.setValue (15, -0.25);
        EXPECT_EQ (out.text(), "");
    }
    EXPECT_EQ (d.getValue (0), 2.0);
    EXPECT_EQ (d.getValue (15), -0.25);
    EXPECT_EQ (d.getValue (-1), 0.0);
    EXPECT_EQ (d.getValue (16), 0.0);
    // Slot 0 counts as set too, although it holds points; an untouched slot and an index outside
    // the range do not.
    EXPECT_TRUE (d.isDeductionSet (15));
    EXPECT_TRUE (d.isDeductionSet (0));
    EXPECT_FALSE (d.isDeductionSet (3));
    EXPECT_FALSE (d.isDeductionSet (16));
    EXPECT_FALSE (d.isDeductionSet (-1));

    CapturedOutput out;
    d.setValue (3, 0.5);
    EXPECT_EQ (out.text(), "Warning: PointsAndErrors index 3 is being set to a positive value (0.5)!\n");
    EXPECT_EQ (d.getValue (3), 0.5);
}

TEST (PointDistributionSlots, PointsAchievedAreFlooredAtZero)
{
    struct Row
    {
        Slots slots;
        double achieved;
        bool hasPoints;
    };

    // Slots a row leaves out are zero. The first row sums to 1.0 - 0.5 - 1.0 = -0.5 and gives 0.0,
    // yet it still has points, because hasPoints follows slot 0 and not the total. The NaN row
    // depends on how the floor is written: std::max (0.0, sum) gives 0.0, std::max (sum, 0.0)
    // would give NaN.
    const Row rows[] = {
        { { 1.0, -0.5, -1.0 }, 0.0, true },
        { { 1.0, -0.5 }, 0.5, true },
        { { 1.0 }, 1.0, true },
        { { 0.0 }, 0.0, false },
        { { -1.0 }, 0.0, false },
        { { 1.0, 0.0, 0.0, 0.5 }, 1.5, true }, // a positive deduction raises the points
        { { 1.0, std::numeric_limits<double>::quiet_NaN() }, 0.0, true },
    };

    for (const auto& r : rows)
    {
        PointsAndErrors p;
        {
            // Swallows the warning for the row with 0.5 in slot 3; its wording is checked in the
            // test above.
            CapturedOutput quiet;
            p = fromSlots (r.slots);
        }
        EXPECT_EQ (p.getPointsAchieved(), r.achieved);
        EXPECT_EQ (p.hasPoints(), r.hasPoints);
        EXPECT_EQ (p.isWorthless(), ! r.hasPoints);
    }
}

TEST (PointDistributionSlots, SetAllDeductionsReplacesEveryCategory)
{
    AnalysisEntry entry;
    auto& points = entry.getPointsAndErrors();
    points.setValue (0, 1.0);
    // One value lies above -1.0 and one below, so taking the smaller or the larger of old and new
    // would not pass.
    points.setValue (3, -0.5);
    points.setValue (9, -2.0);

    setAllDeductions (entry, -1.0);

    EXPECT_EQ (entry.getPointsAndErrors().getValue (0), 1.0);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ (entry.getPointsAndErrors().getValue (i), -1.0) << i;
    // The sum is 1.0 - 15 = -14, which the floor turns into 0.
    EXPECT_EQ (entry.getPointsAndErrors().getPointsAchieved(), 0.0);
}

namespace
{
// A distribution as the archive holds it: a counted array of doubles.
template <int capacity>
struct DistributionImage
{
    std::array<double, capacity> values {};
    std::int32_t count = capacity;

    // The key has to equal the one PointDistribution writes, or the byte comparison below fails.
    void serialize (TwoWayArchive& a) { a.bind ("PointDistribution", CountedArrayRef (values.data(), &count)); }
};
} // namespace

TEST (PointDistributionArchive, CountedArrayOfSixteenDoubles)
{
    PointDistribution d;
    d.setDefaultPointsAndErrors (274);
    // Slot 7 is 0 in the defaults for 274, so the saved data differs from any default row.
    d.setValue (7, -0.125);
    const Bytes saved = saveArchive (d);

    EXPECT_EQ (archive_inspection::objectKeys (saved, 0), (std::vector<std::string> { "PointDistribution" }));
    // Seventeen entries without a key: the count and the sixteen values.
    EXPECT_EQ (archive_inspection::objectKeys (saved, 1), std::vector<std::string> (17, ""));

    DistributionImage<16> image;
    for (int i = 0; i < 16; ++i)
        image.values[size_t (i)] = d.getValue (i);
    EXPECT_EQ (saveArchive (image), saved);

    PointDistribution loaded;
    ASSERT_TRUE (loadArchive (saved, loaded));
    EXPECT_EQ (loaded, d);
}

TEST (PointDistributionArchive, StoredCountsAreKeptWithinTheSixteenSlots)
{
    DistributionImage<20> longer;
    for (int i = 0; i < 20; ++i)
        longer.values[size_t (i)] = -i;
    PointDistribution loaded;
    ASSERT_TRUE (loadArchive (saveArchive (longer), loaded));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (loaded.getValue (i), -i);

    // Fewer stored values overwrite only the slots they reach.
    DistributionImage<2> shorter;
    // Slots 2 to 15 are not stored, so slot 4 must keep the -1.0 it got from the defaults for 273.
    shorter.values = { 3.0, -3.0 };
    PointDistribution partly;
    partly.setDefaultPointsAndErrors (273);
    ASSERT_TRUE (loadArchive (saveArchive (shorter), partly));
    EXPECT_EQ (partly.getValue (0), 3.0);
    EXPECT_EQ (partly.getValue (1), -3.0);
    EXPECT_EQ (partly.getValue (4), -1.0);
}

} // namespace analysis_point_distribution_test
