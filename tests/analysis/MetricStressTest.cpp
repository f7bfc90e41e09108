#include "analysis/MetricStress.h"

#include <gtest/gtest.h>

#include <limits>

TEST (MetricStress, NamedPositions)
{
    struct Case
    {
        MeterKindCode kind;
        Ratio onset;
        int stress;
    };
    const Case cases[] = {
        { 1, Ratio (0), 5 },       { 1, Ratio (1, 2), 4 },   { 1, Ratio (3, 4), 3 },
        { 1, Ratio (3, 8), 2 },    { 1, Ratio (1, 16), 1 },  { 1, Ratio (5, 4), 3 },
        { 8, Ratio (1, 2), 4 },    { 12, Ratio (3, 8), 3 },  { 12, Ratio (1, 8), 2 },
        { 14, Ratio (3, 4), 4 },   { 14, Ratio (9, 8), 3 },  { 26, Ratio (1), 3 },
        { 26, Ratio (2), 4 },      { 26, Ratio (1, 2), 2 },  { 5, Ratio (1), 4 },
        { 11, Ratio (3, 2), 4 },   { 20, Ratio (3, 8), 4 },  { 23, Ratio (3), 4 },
        { 17, Ratio (1, 4), 4 },   { 7, Ratio (1, 2), 3 },   { 7, Ratio (3, 2), 5 },
        { 9, Ratio (1, 12), 1 },   { 13, Ratio (1), 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ (metricStress (c.kind, c.onset), c.stress) << c.kind << " at " << c.onset.toString();
}

// Downbeat 5; the other beats 3, or 4 for the middle beat of a four-beat measure; the
// halves of a simple beat and the thirds of a dotted beat 2; anything finer 1.
TEST (MetricStress, EveryMeterFollowsItsBeats)
{
    for (MeterKindCode kind = MeterKind::first; kind <= MeterKind::last; ++kind)
    {
        const Ratio measure = meterMeasureDuration (kind);
        const Ratio beat = meterBeatDuration (kind);
        const int beats = static_cast<int> ((measure / beat).numerator());
        const Ratio subdivision = isSimpleMeter (kind) ? beat / 2 : beat / 3;

        for (Ratio position (0); position < measure; position += subdivision)
        {
            SCOPED_TRACE (testing::Message() << "meter " << kind << " at " << position.toString());
            const Ratio beatsIn = position / beat;
            int expected = 2;
            if (position == 0)
                expected = 5;
            else if (beatsIn.denominator() == 1)
                expected = (beats == 4 && beatsIn == 2) ? 4 : 3;
            EXPECT_EQ (metricStress (kind, position), expected);
            EXPECT_EQ (metricStress (kind, position + subdivision / 2), 1);
            // Onsets of later measures, or before the first, land on the same place.
            EXPECT_EQ (metricStress (kind, position + measure * 3), expected);
            EXPECT_EQ (metricStress (kind, position - measure), expected);
        }
    }
}

TEST (MetricStress, NoMeterOrNoOnset)
{
    for (int kind : { 0, -1, 27, 300 })
    {
        EXPECT_EQ (metricStress (MeterKindCode (kind), Ratio (0)), 3);
        EXPECT_EQ (metricStress (MeterKindCode (kind), Ratio (1, 8)), 3);
    }
    EXPECT_EQ (metricStress (MeterKind::fourFour, Ratio::empty()), 3);
    // An onset far out still finds its place when the arithmetic stays exact.
    EXPECT_EQ (metricStress (MeterKind::threeFour, Ratio (3 * 1000000001LL, 4)), 5);
    // One whose place cannot be computed in 64 bits gets the neutral stress.
    EXPECT_EQ (metricStress (MeterKind::threeFour, Ratio (1, std::numeric_limits<std::int64_t>::max())), 3);
}

// Onsets whose fields lie on either side of 2^31 (and far beyond) still land on their place
// in the measure, in every meter, for places before and after the first measure.
TEST (MetricStress, LargeOnsetsFindTheSamePlaceAsSmallOnes)
{
    const Ratio places[] = { Ratio (0), Ratio (1, 8), Ratio (1, 4), Ratio (3, 8), Ratio (1, 2), Ratio (1, 12),
                             Ratio (5, 16) };
    for (MeterKindCode kind = MeterKind::first; kind <= MeterKind::last; ++kind)
    {
        const Ratio measure = meterMeasureDuration (kind);
        for (const Ratio place : places)
        {
            if (! (place < measure))
                continue;
            const int expected = metricStress (kind, place);
            for (const std::int64_t measures : { std::int64_t (1) << 20, (std::int64_t (1) << 28) - 1,
                                                 std::int64_t (1) << 28, (std::int64_t (1) << 29) + 7,
                                                 std::int64_t (1) << 40, -(std::int64_t (1) << 28) - 3 })
            {
                SCOPED_TRACE (testing::Message() << "meter " << kind << " place " << place.toString() << " after "
                                                 << measures << " measures");
                const Ratio onset = place + measure * Ratio (measures, 1);
                ASSERT_FALSE (onset.isEmpty());
                EXPECT_EQ (metricStress (kind, onset), expected);
            }
        }
    }
}
