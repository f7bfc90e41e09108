/*
 * Works out how long a note lasts from the way it is written, in fractions of a whole note. The
 * written type name gives a base length, dots lengthen it and the tuplet ratio scales it. When the
 * type name is not in the table, the length comes from the source duration instead, rounded to a
 * simple fraction.
 */
#include "music/ScoreData.h"

#include <cmath>
#include <optional>

namespace menc
{
namespace
{
// Turns the empty ratio of an unknown name into nullopt, so that callers can fall through to their
// next source.
std::optional<Ratio> typeValue (const juce::String& name)
{
    const Ratio value = noteTypeFromName (name);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}
} // namespace

Ratio noteTypeFromName (const juce::String& name)
{
    struct Entry
    {
        const char* name;
        std::int64_t numerator, denominator;
    };
    static constexpr Entry table[] = {
        { "long", 4, 1 },   { "breve", 2, 1 },  { "whole", 1, 1 },  { "half", 1, 2 },
        { "quarter", 1, 4 }, { "eighth", 1, 8 }, { "16th", 1, 16 },  { "32nd", 1, 32 },
        { "64th", 1, 64 },  { "128th", 1, 128 }, { "256th", 1, 256 },
    };
    if (name.isEmpty())
        return Ratio::empty();
    for (const auto& entry : table)
        if (name == entry.name)
            return Ratio (entry.numerator, entry.denominator);
    for (const auto& entry : table)
        if (name.equalsIgnoreCase (entry.name))
            return Ratio (entry.numerator, entry.denominator);
    return Ratio::empty();
}

// Tries each denominator from 1 up to maxDenominator with its nearest numerator. For 0.3 and a
// limit of 4 the candidates are 0/1, 1/2, 1/3 and 1/4, and 1/3 wins. An empty ratio gives 0/1.
Ratio bestFraction (Ratio r, int maxDenominator)
{
    const float x = r.isEmpty() ? 0.0f
                                : static_cast<float> (static_cast<double> (r.numerator())
                                                      / static_cast<double> (r.denominator()));
    // A candidate numerator must fit in 64 bits; a value beyond any musical length is
    // answered by its nearest whole number, within the same bound.
    constexpr double limit = 1.0e15;
    auto candidate = [x, limit] (int q) -> std::int64_t
    {
        const double scaled = std::floor (static_cast<double> (q) * static_cast<double> (x) + 0.5);
        if (! std::isfinite (scaled))
            return 0;
        return static_cast<std::int64_t> (std::fmax (-limit, std::fmin (limit, scaled)));
    };

    std::int64_t bestNumerator = candidate (1);
    std::int64_t bestDenominator = 1;
    double bestDistance = std::fabs (static_cast<double> (bestNumerator) - static_cast<double> (x));
    for (int q = 2; q <= maxDenominator; ++q)
    {
        const std::int64_t p = candidate (q);
        const double distance = std::fabs (static_cast<double> (p) / q - static_cast<double> (x));
        // Strictly less: on a tie the smaller denominator stays, so 0.5 gives 1/2 and not 2/4.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestNumerator = p;
            bestDenominator = q;
        }
    }
    return Ratio (bestNumerator, bestDenominator);
}

Ratio NoteRhythm::notatedDuration() const noexcept
{
    const Ratio quarter (1, 4);
    const Ratio inQuarters (sourceDuration, divisions);
    const Ratio wholeDuration = inQuarters * quarter;

    const Ratio actualCount = tupletActual();
    const Ratio normalCount = tupletNormal();

    // Both tuplet sides share these fallbacks, so when neither names its own type the unit cancels
    // out and the ratio is just actual to normal.
    auto firstTypeValue = [this, wholeDuration] (const juce::String& tupletType)
    {
        if (auto v = typeValue (tupletType))
            return *v;
        if (auto v = typeValue (normalType))
            return *v;
        if (auto v = typeValue (type))
            return *v;
        return wholeDuration;
    };
    const Ratio actualUnit = actualCount * firstTypeValue (tupletActualType);
    const Ratio normalUnit = normalCount * firstTypeValue (tupletNormalType);
    const Ratio unitRatio = actualUnit / normalUnit;

    const auto ownType = typeValue (type);
    // The source duration is already the sounding length; multiplying by unitRatio here cancels
    // the division at the end.
    const Ratio base = ownType ? *ownType : bestFraction (inQuarters) * quarter * unitRatio;

    Ratio result = base;
    Ratio step = base;
    // Each dot adds half of the previous addition; beyond a few dozen the additions no
    // longer fit the ratio's integers, so a count read from a file is bounded.
    for (int i = 0; i < dots && i < 48; ++i)
    {
        step = step * Ratio (1, 2);
        result = result + step;
    }
    // An eighth in a 3:2 triplet gives 1/8 / (3/2) = 1/12; with one dot, 3/16 / (3/2) = 1/8.
    return result / unitRatio;
}
} // namespace menc
