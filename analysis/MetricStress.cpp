/*
 * Turns an onset into a stress from 1 to 5 in two steps: the onset is first folded into one
 * measure with exact fractions, then the place found there is looked up in the rules of its meter.
 * metricStress drives both steps and answers by itself for an unknown meter, a position that
 * cannot be computed and the downbeat, so stressAfterDownbeat is left with positions past the
 * start of the measure. The lookup depends on the fractions being reduced, since it reads the
 * denominator as the grid the position falls on.
 */
#include "analysis/MetricStress.h"

#include <cstdint>

namespace
{
// The onset's place inside its measure, in [0, measure); empty when it cannot be
// computed exactly in 64 bits.
Ratio positionInMeasure (Ratio onset, Ratio measure) noexcept
{
    // Small fields (the usual case): a/b - floor (ad / bc) * c/d = (ad - floor (ad / bc) bc) / bd,
    // whose numerator lies in [0, bc), all in 64 bits and reduced once.
    constexpr std::int64_t limit = std::int64_t (1) << 31;
    const std::int64_t a = onset.numerator(), b = onset.denominator();
    const std::int64_t c = measure.numerator(), d = measure.denominator();
    // Each field is below 2^31 in size, so a product of two stays below 2^62, and whole * bc,
    // which is less than one bc away from ad, still fits. Larger fields, or a measure that is not
    // positive, take the Ratio path below.
    if (b > 0 && b < limit && a > -limit && a < limit && c > 0 && c < limit && d > 0 && d < limit)
    {
        const std::int64_t ad = a * d, bc = b * c;
        std::int64_t whole = ad / bc;
        // Integer division rounds toward zero, so a negative remainder means the quotient is one
        // above the floor. For an onset of -1/4 in a 3/4 measure, ad = -4 and bc = 12 give whole =
        // 0, corrected to -1, and the result is (-4 + 12) / 16 = 1/2.
        if (ad % bc < 0)
            --whole;
        return Ratio (ad - whole * bc, b * d);
    }

    const Ratio measures = onset / measure;
    if (measures.isEmpty())
        return measures;
    // Floor of the number of whole measures before the onset, also for a negative onset.
    std::int64_t whole = measures.numerator() / measures.denominator();
    if (measures.numerator() % measures.denominator() < 0)
        --whole;
    return onset - measure * Ratio (whole, 1);
}

struct Position
{
    Ratio value;

    bool is (std::int64_t numerator, std::int64_t denominator = 1) const noexcept
    {
        return value == Ratio (numerator, denominator);
    }
    // The reduced position has one of the given denominators.
    template <typename... Denominators>
    bool hasDenominator (Denominators... d) const noexcept
    {
        // Works on the reduced fraction: 2/4 is held as 1/2 and does not match 4, while 1/4 and
        // 3/4 do.
        return ((value.denominator() == d) || ...);
    }
};

// The stress of a position after the downbeat, by the rules of each meter.
int stressAfterDownbeat (MeterKindCode kind, Position p) noexcept
{
    using namespace MeterKind;
    // The first match wins, so single strong places are tested before the denominators they share
    // with weaker ones. In 4/4, 1/2 gives 4, 3/4 gives 3, 5/8 gives 2 and 1/16 falls through to 1.
    switch (kind)
    {
        case commonTime:
        case fourFour:
            if (p.is (1, 2)) return 4;
            if (p.hasDenominator (4)) return 3;
            if (p.hasDenominator (8)) return 2;
            break;
        case cutTime:
        case twoTwo:
            if (p.is (1, 2)) return 3;
            if (p.hasDenominator (4)) return 2;
            break;
        case threeTwo:
            if (p.is (1, 2) || p.is (1)) return 3;
            if (p.hasDenominator (4)) return 2;
            break;
        // The second and fourth halves, 1/2 and 3/2, share the denominator 2, so one test covers
        // both.
        case fourTwo:
            if (p.is (1)) return 4;
            if (p.hasDenominator (2)) return 3;
            if (p.hasDenominator (4)) return 2;
            break;
        case twoFour:
            if (p.is (1, 4)) return 3;
            if (p.hasDenominator (8)) return 2;
            break;
        case threeFour:
            if (p.is (1, 4) || p.is (1, 2)) return 3;
            if (p.hasDenominator (8)) return 2;
            break;
        // The beat is a dotted half, so 3/4 is the second beat. The other quarters are 1/4, 1/2, 1
        // and 5/4, which reduce to the denominators 4, 2 and 1, so all three have to be listed.
        case sixFour:
            if (p.is (3, 4)) return 3;
            if (p.hasDenominator (4, 2, 1)) return 2;
            break;
        case nineFour:
            if (p.is (3, 4) || p.is (3, 2)) return 3;
            if (p.hasDenominator (4, 2, 1)) return 2;
            break;
        case twelveFour:
            if (p.is (3, 2)) return 4;
            if (p.is (3, 4) || p.is (9, 4)) return 3;
            if (p.hasDenominator (4, 2, 1)) return 2;
            break;
        // The measure ends at 3/4, so no eighth in it reduces to the denominator 1, unlike in 9/8
        // and 12/8.
        case sixEight:
            if (p.is (3, 8)) return 3;
            if (p.hasDenominator (8, 4, 2)) return 2;
            break;
        case nineEight:
            if (p.is (3, 8) || p.is (3, 4)) return 3;
            if (p.hasDenominator (8, 4, 2, 1)) return 2;
            break;
        case twelveEight:
            if (p.is (3, 4)) return 4;
            if (p.is (3, 8) || p.is (9, 8)) return 3;
            if (p.hasDenominator (8, 4, 2, 1)) return 2;
            break;
        case twoEight:
            if (p.is (1, 8)) return 3;
            if (p.hasDenominator (16)) return 2;
            break;
        case threeEight:
            if (p.is (1, 8) || p.is (1, 4)) return 3;
            if (p.hasDenominator (16)) return 2;
            break;
        case fourEight:
            if (p.is (1, 4)) return 4;
            if (p.hasDenominator (8)) return 3;
            if (p.hasDenominator (16)) return 2;
            break;
        case sixSixteen:
            if (p.is (3, 16)) return 3;
            if (p.hasDenominator (16, 8, 4)) return 2;
            break;
        case nineSixteen:
            if (p.is (3, 16) || p.is (3, 8)) return 3;
            if (p.hasDenominator (16, 8, 4, 2)) return 2;
            break;
        case twelveSixteen:
            if (p.is (3, 8)) return 4;
            if (p.is (3, 16) || p.is (9, 16)) return 3;
            if (p.hasDenominator (16, 8, 4, 2)) return 2;
            break;
        case sixTwo:
            if (p.is (3, 2)) return 3;
            if (p.hasDenominator (2, 1)) return 2;
            break;
        case nineTwo:
            if (p.is (3, 2) || p.is (3)) return 3;
            if (p.hasDenominator (2, 1)) return 2;
            break;
        case twelveTwo:
            if (p.is (3)) return 4;
            if (p.is (3, 2) || p.is (9, 2)) return 3;
            if (p.hasDenominator (2, 1)) return 2;
            break;
        case twoOne:
            if (p.is (1)) return 3;
            if (p.hasDenominator (2)) return 2;
            break;
        case threeOne:
            if (p.is (1) || p.is (2)) return 3;
            if (p.hasDenominator (2)) return 2;
            break;
        // Positions 1 and 3 get their 3 through the denominator 1, which 2 has as well, so 2 must
        // be tested before them to get its 4.
        case fourOne:
            if (p.is (2)) return 4;
            if (p.hasDenominator (1)) return 3;
            if (p.hasDenominator (2)) return 2;
            break;
        default:
            break;
    }
    return 1;
}
} // namespace

int metricStress (MeterKindCode meterKind, Ratio onset) noexcept
{
    constexpr int neutralStress = 3;
    if (! MeterKind::isKnown (meterKind) || onset.isEmpty())
        return neutralStress;

    const Ratio position = positionInMeasure (onset, meterMeasureDuration (meterKind));
    if (position.isEmpty())
        return neutralStress;
    // Settled here because the meter rules have no test for position 0. An onset of 1 in 4/4 folds
    // to 0 and gets 5 too.
    if (position == 0)
        return 5;
    return stressAfterDownbeat (meterKind, Position { position });
}
