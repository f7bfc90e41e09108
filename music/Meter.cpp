#include "music/Meter.h"

#include <bit>

namespace
{
struct MeterDigits
{
    std::int32_t numerator;
    std::int32_t denominator;
};

MeterDigits meterDigits (MeterKindCode kind) noexcept
{
    switch (kind)
    {
        case MeterKind::commonTime:    return { 4, 4 };
        case MeterKind::cutTime:       return { 2, 2 };
        case MeterKind::twoTwo:        return { 2, 2 };
        case MeterKind::threeTwo:      return { 3, 2 };
        case MeterKind::fourTwo:       return { 4, 2 };
        case MeterKind::twoFour:       return { 2, 4 };
        case MeterKind::threeFour:     return { 3, 4 };
        case MeterKind::fourFour:      return { 4, 4 };
        case MeterKind::sixFour:       return { 6, 4 };
        case MeterKind::nineFour:      return { 9, 4 };
        case MeterKind::twelveFour:    return { 12, 4 };
        case MeterKind::sixEight:      return { 6, 8 };
        case MeterKind::nineEight:     return { 9, 8 };
        case MeterKind::twelveEight:   return { 12, 8 };
        case MeterKind::twoEight:      return { 2, 8 };
        case MeterKind::threeEight:    return { 3, 8 };
        case MeterKind::fourEight:     return { 4, 8 };
        case MeterKind::sixSixteen:    return { 6, 16 };
        case MeterKind::nineSixteen:   return { 9, 16 };
        case MeterKind::twelveSixteen: return { 12, 16 };
        case MeterKind::sixTwo:        return { 6, 2 };
        case MeterKind::nineTwo:       return { 9, 2 };
        case MeterKind::twelveTwo:     return { 12, 2 };
        case MeterKind::twoOne:        return { 2, 1 };
        case MeterKind::threeOne:      return { 3, 1 };
        case MeterKind::fourOne:       return { 4, 1 };
        default:                       return { 0, 0 };
    }
}
} // namespace

std::int32_t meterNumerator (MeterKindCode kind) noexcept
{
    return meterDigits (kind).numerator;
}

std::int32_t meterDenominator (MeterKindCode kind) noexcept
{
    return meterDigits (kind).denominator;
}

bool isSimpleMeter (MeterKindCode kind) noexcept
{
    const std::int32_t n = meterNumerator (kind);
    return n == 2 || n == 3 || n == 4;
}

bool isCompoundMeter (MeterKindCode kind) noexcept
{
    return ! isSimpleMeter (kind);
}

Ratio meterMeasureDuration (MeterKindCode kind) noexcept
{
    if (! MeterKind::isKnown (kind))
        return Ratio::empty();
    const MeterDigits digits = meterDigits (kind);
    return Ratio (digits.numerator, digits.denominator);
}

Ratio meterBeatDuration (MeterKindCode kind) noexcept
{
    if (! MeterKind::isKnown (kind))
        return Ratio::empty();
    std::int32_t beats = meterNumerator (kind);
    if (isCompoundMeter (kind))
        beats /= 3;
    return meterMeasureDuration (kind) / static_cast<int> (beats);
}

Ratio floorPowerOfTwo (Ratio duration) noexcept
{
    // Only a positive value has a power of two below it.
    if (! (duration > Ratio (0)))
        return Ratio::empty();

    // The magnitudes of both fields (a positive value has fields of one sign, which set()
    // may have left negative), and the exponent k of 2^k <= n/d < 2^(k+1) read from their
    // bit lengths, lowered by one where 2^k overshoots.
    const auto magnitude = [] (std::int64_t v)
    { return v < 0 ? 0 - static_cast<std::uint64_t> (v) : static_cast<std::uint64_t> (v); };
    const std::uint64_t n = magnitude (duration.numerator());
    const std::uint64_t d = magnitude (duration.denominator());
    int k = int (std::bit_width (n)) - int (std::bit_width (d));
    using Wide = unsigned __int128;
    const bool overshoots = k >= 0 ? (Wide (d) << k) > Wide (n) : (Wide (n) << -k) < Wide (d);
    if (overshoots)
        --k;
    // Every positive Ratio is below 2^63, so k is at most 62; a power below 2^-62 has a
    // denominator outside the 64-bit range and no value.
    if (k < -62)
        return Ratio::empty();
    if (k > 62)
        k = 62; // 2^63 (from fields stored through set()) has no 64-bit value either
    return k >= 0 ? Ratio().set (std::int64_t (1) << k, 1) : Ratio().set (1, std::int64_t (1) << -k);
}

int beamCountOfDuration (Ratio duration) noexcept
{
    Ratio p = floorPowerOfTwo (duration);
    const Ratio quarter (1, 4);
    int count = 0;
    while (p < quarter)
    {
        ++count;
        p *= 2;
    }
    return count;
}
