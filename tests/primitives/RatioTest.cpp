#include "primitives/Ratio.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <vector>

namespace
{
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

struct Fraction
{
    std::int64_t n, d;
};

void expectFields (Ratio r, std::int64_t n, std::int64_t d)
{
    EXPECT_EQ (r.numerator(), n) << r.toString();
    EXPECT_EQ (r.denominator(), d) << r.toString();
}
} // namespace

TEST (Ratio, ConstructionNormalises)
{
    struct Case
    {
        Fraction in, out;
    };
    const Case cases[] = {
        { { 6, -4 }, { -3, 2 } },   { { -6, -4 }, { 3, 2 } },     { { 0, 5 }, { 0, 1 } },
        { { 0, -5 }, { 0, 1 } },    { { 0, 0 }, { 0, 0 } },       { { 7, 0 }, { 0, 0 } },
        { { 4, 2 }, { 2, 1 } },     { { int64Min, 1 }, { 0, 0 } }, { { 1, int64Min }, { 0, 0 } },
        { { int64Min, -1 }, { 0, 0 } }, { { int64Max, int64Max }, { 1, 1 } },
        { { -9, 12 }, { -3, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.in.n) + "/" + std::to_string (c.in.d));
        expectFields (Ratio (c.in.n, c.in.d), c.out.n, c.out.d);
    }
}

TEST (Ratio, EmptyAndIntegerValues)
{
    EXPECT_TRUE (Ratio (7, 0).isEmpty());
    EXPECT_TRUE (Ratio().isEmpty());
    EXPECT_FALSE (Ratio (0).isEmpty());
    expectFields (Ratio (-5), -5, 1);

    EXPECT_TRUE (Ratio (4, 2) == 2);
    EXPECT_FALSE (Ratio (1, 2) == 0);
    EXPECT_FALSE (Ratio (1, 2) == 1);
    EXPECT_EQ (Ratio (0, 0), Ratio (5, 0)); // two empty values are equal
}

TEST (Ratio, SetStoresWithoutNormalising)
{
    Ratio r;
    const Ratio copy = r.set (6, -4);
    expectFields (r, 6, -4);
    expectFields (copy, 6, -4);

    // Arithmetic on unnormalised fields still gives exact normal results.
    EXPECT_EQ (r + Ratio (1, 2), Ratio (-1));
    EXPECT_EQ (r - Ratio (1, 2), Ratio (-2));
    Ratio extreme;
    extreme.set (2, int64Min); // -1/2^62 with a denominator that cannot be negated in 64 bits
    EXPECT_EQ (extreme + Ratio (0), Ratio (-1, int64Min / -2));
    EXPECT_EQ (extreme - extreme, Ratio (0));
    extreme.set (1, int64Min); // -1/2^63 is not representable once normalised
    EXPECT_TRUE ((extreme + Ratio (0)).isEmpty());
}

TEST (Ratio, Arithmetic)
{
    EXPECT_EQ (Ratio (1, 6) + Ratio (1, 3), Ratio (1, 2));
    EXPECT_EQ (Ratio (1, 2) - Ratio (3, 4), Ratio (-1, 4));
    EXPECT_EQ (Ratio (3, 4) * 4, Ratio (3));
    EXPECT_EQ (Ratio (3, 4) / 3, Ratio (1, 4));
    EXPECT_EQ (Ratio (2, 3) / Ratio (4, 9), Ratio (3, 2));
    EXPECT_EQ (-Ratio (2, 3), Ratio (-2, 3));
    // Reduced with a negative numerator, and at the edges of the 64-bit range.
    EXPECT_EQ (Ratio (-3, 4) * Ratio (2, 9), Ratio (-1, 6));
    EXPECT_EQ ((Ratio (-3, 4) * Ratio (2, 9)).denominator(), 6);
    EXPECT_EQ (Ratio (-int64Max, 3) * Ratio (3), Ratio (-int64Max, 1));
    EXPECT_EQ (Ratio (int64Max - 1, 2) / Ratio (int64Max - 1, 1), Ratio (1, 2));
    // Sums whose unreduced numerator just leaves 64 bits still come out exact.
    EXPECT_EQ (Ratio (int64Max, 2) + Ratio (1, 2), Ratio (std::int64_t (1) << 62, 1));
    EXPECT_EQ (Ratio (-int64Max, 2) - Ratio (1, 2), Ratio (-(std::int64_t (1) << 62), 1));
    // (2^63 - 2)/6 + 1/4 = (2^64 - 1)/12, which reduces by 3 into range.
    EXPECT_EQ (Ratio (int64Max - 1, 6) + Ratio (1, 4), Ratio (std::int64_t (6148914691236517205), 4));
    EXPECT_TRUE ((Ratio (int64Max, 1) + Ratio (1)).isEmpty());
    EXPECT_TRUE ((Ratio (-int64Max, 1) - Ratio (2)).isEmpty());

    // Sums of note values stay exact: three eighth-note triplets make a quarter.
    Ratio sum (0);
    for (int i = 0; i < 3; ++i)
        sum += Ratio (1, 12);
    EXPECT_EQ (sum, Ratio (1, 4));
}

TEST (Ratio, CompoundAssignmentReturnsNewValue)
{
    Ratio r (3, 4);
    EXPECT_EQ (r *= 2, Ratio (3, 2));
    EXPECT_EQ (r /= 3, Ratio (1, 2));
    EXPECT_EQ (r *= Ratio (1, 2), Ratio (1, 4));
    EXPECT_EQ (r += Ratio (1, 4), Ratio (1, 2));
    EXPECT_EQ (r, Ratio (1, 2));
}

TEST (Ratio, FailuresGiveTheEmptyValue)
{
    EXPECT_TRUE ((Ratio (3, 4) / 0).isEmpty());
    EXPECT_TRUE ((Ratio (3, 4) / Ratio (0, 1)).isEmpty());
    EXPECT_TRUE ((Ratio (0, 0) * Ratio (3, 4)).isEmpty());

    // An empty operand never reaches a division by zero.
    EXPECT_TRUE ((Ratio() + Ratio (1, 2)).isEmpty());
    EXPECT_TRUE ((Ratio (1, 2) - Ratio()).isEmpty());
    Ratio r (1, 2);
    r += Ratio();
    EXPECT_TRUE (r.isEmpty());
}

TEST (Ratio, OverflowGivesTheEmptyValueNotAWrongResult)
{
    const Ratio huge (int64Max, 1);
    EXPECT_TRUE ((huge + Ratio (1)).isEmpty());
    EXPECT_TRUE ((huge * 2).isEmpty());
    EXPECT_TRUE ((Ratio (1, int64Max) * Ratio (1, 2)).isEmpty());
    EXPECT_TRUE ((Ratio (-int64Max, 1) - Ratio (2)).isEmpty());

    // Intermediates beyond 64 bits are fine when the reduced result fits.
    EXPECT_EQ (huge * Ratio (2, int64Max), Ratio (2));
    EXPECT_EQ (Ratio (1, int64Max - 1) + Ratio (1, int64Max - 1), Ratio (1, (int64Max - 1) / 2));
    EXPECT_EQ (huge - huge, Ratio (0));
}

TEST (Ratio, Comparisons)
{
    EXPECT_TRUE (Ratio (1, 3) < Ratio (1, 2));
    EXPECT_TRUE (Ratio (1, 2) <= Ratio (1, 2));
    EXPECT_FALSE (Ratio (1, 2) > Ratio (1, 2));
    EXPECT_TRUE (Ratio (-1, 2) < Ratio (0, 1));
    EXPECT_TRUE (Ratio (3, 2) >= Ratio (1, 1));

    // Exact even where the cross products exceed 64 bits.
    EXPECT_TRUE (Ratio (int64Max - 1, int64Max) < Ratio (int64Max, int64Max - 1));
    // Products right at the 64-bit limit, one side fitting and the other not.
    EXPECT_TRUE (Ratio (int64Max - 1, 1) < Ratio (int64Max, 1));
    EXPECT_TRUE (Ratio (int64Max / 2 + 1, 1) > Ratio (int64Max - 2, 2));
    EXPECT_TRUE (Ratio (-int64Max, 3) < Ratio (-int64Max + 1, 3));
    EXPECT_FALSE (Ratio (int64Max, 3) < Ratio (int64Max, 3));

    // Fields stored through set() with the sign in the denominator order by their value,
    // as their difference does.
    struct Case
    {
        Fraction stored;
        Ratio other;
        int sign; // of stored - other
    };
    const Case unnormalised[] = {
        { { 1, -2 }, Ratio (0), -1 },          { { -1, -2 }, Ratio (0), 1 },
        { { 6, -4 }, Ratio (-3, 2), 0 },       { { 6, -4 }, Ratio (-1), -1 },
        { { 3, -1 }, Ratio (-4), 1 },          { { 2, int64Min }, Ratio (0), -1 },
        { { int64Min, -1 }, Ratio (int64Max, 1), 1 }, { { 4, 2 }, Ratio (2), 0 },
    };
    for (const auto& c : unnormalised)
    {
        Ratio r;
        r.set (c.stored.n, c.stored.d);
        SCOPED_TRACE (r.toString() + " against " + c.other.toString());
        const Ratio difference = r - c.other;
        if (! difference.isEmpty())
        {
            EXPECT_EQ (difference.numerator() < 0 ? -1 : (difference.numerator() > 0 ? 1 : 0), c.sign);
        }
        EXPECT_EQ (r < c.other, c.sign < 0);
        EXPECT_EQ (r <= c.other, c.sign <= 0);
        EXPECT_EQ (r > c.other, c.sign > 0);
        EXPECT_EQ (r >= c.other, c.sign >= 0);
        EXPECT_EQ (c.other > r, c.sign < 0);
        EXPECT_EQ (c.other < r, c.sign > 0);
    }

    // Orderings against the empty value are false both ways.
    for (Ratio x : { Ratio (-1), Ratio (0), Ratio (1) })
    {
        EXPECT_FALSE (x < Ratio());
        EXPECT_FALSE (x <= Ratio());
        EXPECT_FALSE (x > Ratio());
        EXPECT_FALSE (Ratio() >= x);
    }
}

TEST (Ratio, GcdAndLcm)
{
    struct Case
    {
        std::int64_t a, b, gcd, lcm;
    };
    const Case cases[] = {
        { 0, 5, 0, 0 },   { -12, 18, 6, 36 }, { 4, -6, 2, 12 }, { 0, 6, 0, 0 },
        { int64Min, 2, 0, 0 }, { 7, 7, 7, 7 }, { int64Max, 2, 1, 0 }, // lcm too big for 64 bits
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.a) + ", " + std::to_string (c.b));
        EXPECT_EQ (Ratio::gcd (c.a, c.b), c.gcd);
        EXPECT_EQ (Ratio::lcm (c.a, c.b), c.lcm);
    }
}

// The divisor agrees with Euclid's on pairs of every shape: powers of two, odd and even
// multiples, primes, neighbours and values near the 64-bit limit; a fraction made from such
// a pair comes out reduced and keeps its value.
TEST (Ratio, GcdAgreesWithEuclidAndReducesFractions)
{
    std::vector<std::int64_t> values { 1, 2, 3, 4, 6, 8, 12, 16, 48, 96, 97, 384, 1000, 1024, 4095, 65536,
                                       999983, 1234567890, int64Max, int64Max - 1, std::int64_t (1) << 62,
                                       (std::int64_t (1) << 61) * 3 };
    std::uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 200; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        values.push_back (static_cast<std::int64_t> (state >> (1 + i % 60)) | 1);
        values.push_back (static_cast<std::int64_t> (state >> (1 + i % 50)) << (i % 12));
    }
    for (const std::int64_t a : values)
        for (const std::int64_t b : values)
        {
            if (b <= 0 || a <= 0)
                continue;
            const std::int64_t g = std::gcd (a, b);
            ASSERT_EQ (Ratio::gcd (a, b), g) << a << ", " << b;
            ASSERT_EQ (Ratio::gcd (-a, b), g) << a << ", " << b;
            const Ratio r (a, b);
            ASSERT_EQ (r.numerator(), a / g) << a << ", " << b;
            ASSERT_EQ (r.denominator(), b / g) << a << ", " << b;
        }
}

// Before the end of a span: the same answer as comparing with the formed sum, for small
// and large fields, negative times, empty values and fields stored unnormalised.
TEST (Ratio, IsBeforeSumAgreesWithTheSum)
{
    std::vector<Ratio> values { Ratio(), Ratio (0), Ratio (1), Ratio (-1), Ratio (1, 2), Ratio (3, 4), Ratio (-7, 8),
                                Ratio (5, 12), Ratio (1, 3), Ratio (2, 3), Ratio ((std::int64_t (1) << 31) - 1, 3),
                                Ratio (std::int64_t (1) << 31, 5), Ratio (1, std::int64_t (1) << 40),
                                Ratio (int64Max, 1), Ratio (int64Max - 2, int64Max), Ratio().set (3, -4),
                                Ratio().set (2, 4) };
    std::uint64_t state = 2463534242ull;
    for (int i = 0; i < 24; ++i)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        values.push_back (Ratio (static_cast<std::int64_t> (state % 41) - 20, static_cast<std::int64_t> (state % 16) + 1));
    }
    for (const Ratio x : values)
        for (const Ratio start : values)
            for (const Ratio length : values)
                ASSERT_EQ (x.isBeforeSum (start, length), x < start + length)
                    << x.toString() << " " << start.toString() << " " << length.toString();
    EXPECT_TRUE (Ratio (1, 2).isBeforeSum (Ratio (1, 4), Ratio (1, 3)));
    EXPECT_FALSE (Ratio (7, 12).isBeforeSum (Ratio (1, 4), Ratio (1, 3)));
    EXPECT_FALSE (Ratio (1, 2).isBeforeSum (Ratio(), Ratio (1)));
}

TEST (Ratio, Text)
{
    EXPECT_EQ (Ratio (6, -4).toString(), "-3/2");
    EXPECT_EQ (Ratio (3, 4).toString(), "3/4");
    EXPECT_EQ (Ratio (5).toString(), "5/1");
    EXPECT_EQ (Ratio (0).toString(), "0/1");
    EXPECT_EQ (Ratio().toString(), "0/0");
}
