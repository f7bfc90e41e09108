#include "music/Meter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace
{
struct MeterRow
{
    MeterKindCode kind;
    int numerator;
    int denominator;
};

// The time signature of every meter kind, in code order.
constexpr MeterRow meterRows[] = {
    { 1, 4, 4 },   { 2, 2, 2 },   { 3, 2, 2 },   { 4, 3, 2 },   { 5, 4, 2 },   { 6, 2, 4 },
    { 7, 3, 4 },   { 8, 4, 4 },   { 9, 6, 4 },   { 10, 9, 4 },  { 11, 12, 4 }, { 12, 6, 8 },
    { 13, 9, 8 },  { 14, 12, 8 }, { 15, 2, 8 },  { 16, 3, 8 },  { 17, 4, 8 },  { 18, 6, 16 },
    { 19, 9, 16 }, { 20, 12, 16 }, { 21, 6, 2 }, { 22, 9, 2 },  { 23, 12, 2 }, { 24, 2, 1 },
    { 25, 3, 1 },  { 26, 4, 1 },
};
} // namespace

TEST (Meter, EveryKindHasItsSignatureMeasureAndBeat)
{
    static_assert (std::size (meterRows) == 26);
    for (const MeterRow& row : meterRows)
    {
        SCOPED_TRACE (row.kind);
        EXPECT_EQ (meterNumerator (row.kind), row.numerator);
        EXPECT_EQ (meterDenominator (row.kind), row.denominator);

        // Two, three or four beats make a simple meter; six, nine or twelve of the note
        // value group into dotted beats of three.
        const bool simple = row.numerator <= 4;
        EXPECT_EQ (isSimpleMeter (row.kind), simple);
        EXPECT_EQ (isCompoundMeter (row.kind), ! simple);

        EXPECT_EQ (meterMeasureDuration (row.kind), Ratio (row.numerator, row.denominator));
        EXPECT_EQ (meterBeatDuration (row.kind), Ratio (simple ? 1 : 3, row.denominator));
    }
}

TEST (Meter, NamedLengths)
{
    EXPECT_EQ (meterBeatDuration (MeterKind::sixEight), Ratio (3, 8));
    EXPECT_EQ (meterBeatDuration (MeterKind::cutTime), Ratio (1, 2));
    EXPECT_EQ (meterBeatDuration (MeterKind::twelveSixteen), Ratio (3, 16));
    EXPECT_EQ (meterBeatDuration (MeterKind::fourOne), Ratio (1));
    EXPECT_EQ (meterMeasureDuration (MeterKind::threeTwo), Ratio (3, 2));
    EXPECT_EQ (meterMeasureDuration (MeterKind::twelveFour), Ratio (3));
    // Common time and cut time are the same meters as 4/4 and 2/2, drawn differently.
    EXPECT_EQ (meterMeasureDuration (MeterKind::commonTime), meterMeasureDuration (MeterKind::fourFour));
    EXPECT_EQ (meterBeatDuration (MeterKind::cutTime), meterBeatDuration (MeterKind::twoTwo));
}

TEST (Meter, UnknownKindsHaveNoLengths)
{
    for (int kind : { 0, -1, 27, 1000 })
    {
        SCOPED_TRACE (kind);
        const auto code = static_cast<MeterKindCode> (kind);
        EXPECT_EQ (meterNumerator (code), 0);
        EXPECT_EQ (meterDenominator (code), 0);
        EXPECT_FALSE (isSimpleMeter (code));
        EXPECT_TRUE (isCompoundMeter (code));
        EXPECT_TRUE (meterMeasureDuration (code).isEmpty());
        EXPECT_TRUE (meterBeatDuration (code).isEmpty());
    }
}

TEST (Durations, FloorPowerOfTwo)
{
    struct Case
    {
        Ratio x, expected;
    };
    const Case cases[] = {
        { Ratio (1), Ratio (1) },          { Ratio (3, 4), Ratio (1, 2) },
        { Ratio (5), Ratio (4) },          { Ratio (1, 12), Ratio (1, 16) },
        { Ratio (3, 16), Ratio (1, 8) },   { Ratio (3), Ratio (2) },
        { Ratio (1, 64), Ratio (1, 64) },  { Ratio (7, 2), Ratio (2) },
        { Ratio (std::int64_t (1) << 61, 1), Ratio (std::int64_t (1) << 61, 1) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.x.toString());
        EXPECT_EQ (floorPowerOfTwo (c.x), c.expected);
    }
}

// Over a grid of fractions, also unreduced ones and ones stored with the sign in both
// fields, the answer is the power of two p with p <= x < 2p.
TEST (Durations, FloorPowerOfTwoBracketsEveryFraction)
{
    for (std::int64_t d = 1; d <= 96; ++d)
        for (std::int64_t n = 1; n <= 200; ++n)
        {
            const Ratio reduced (n, d);
            for (Ratio x : { reduced, Ratio().set (n * 3, d * 3), Ratio().set (-n, -d) })
            {
                SCOPED_TRACE (x.toString());
                const Ratio p = floorPowerOfTwo (x);
                ASSERT_FALSE (p.isEmpty());
                const bool powerOfTwo = (p.numerator() == 1 && (p.denominator() & (p.denominator() - 1)) == 0)
                                        || (p.denominator() == 1 && (p.numerator() & (p.numerator() - 1)) == 0);
                EXPECT_TRUE (powerOfTwo);
                EXPECT_LE (p, reduced);
                EXPECT_GT (p * 2, reduced);
            }
        }
    // 2^63 stored through set() answers the largest power a Ratio holds.
    EXPECT_EQ (floorPowerOfTwo (Ratio().set (std::numeric_limits<std::int64_t>::min(), -1)),
               Ratio (std::int64_t (1) << 62, 1));
}

TEST (Durations, BeamCounts)
{
    struct Case
    {
        Ratio duration;
        int beams;
    };
    const Case cases[] = {
        { Ratio (1), 0 },     { Ratio (1, 2), 0 },  { Ratio (3, 8), 0 },  { Ratio (1, 4), 0 },
        { Ratio (1, 8), 1 },  { Ratio (3, 16), 1 }, { Ratio (1, 16), 2 }, { Ratio (7, 32), 1 },
        { Ratio (1, 32), 3 }, { Ratio (1, 64), 4 }, { Ratio (1, 12), 2 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.duration.toString());
        EXPECT_EQ (beamCountOfDuration (c.duration), c.beams);
    }
}

// Durations that are not positive have no power of two below them; they must end at
// once instead of halving forever.
TEST (Durations, NonPositiveOrEmptyDurationsEnd)
{
    for (Ratio x : { Ratio (0), Ratio (-1, 4), Ratio (-3), Ratio::empty() })
    {
        SCOPED_TRACE (x.toString());
        EXPECT_TRUE (floorPowerOfTwo (x).isEmpty());
        EXPECT_EQ (beamCountOfDuration (x), 0);
    }
    // Values whose power of two leaves the 64-bit range end as well.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    EXPECT_TRUE (floorPowerOfTwo (Ratio (1, big)).isEmpty());
    EXPECT_EQ (floorPowerOfTwo (Ratio (big, 1)), Ratio (std::int64_t (1) << 62, 1));
}
