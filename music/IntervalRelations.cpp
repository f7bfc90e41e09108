/*
 * Judges consonance, forms complements of intervals and translates between intervals and
 * scale-degree codes, with pitch comparisons at the end. The two degree conversions mirror each
 * other and share one test for the degrees that take a perfect quality instead of major or minor.
 * Input that fits no rule comes back unchanged, as 0, or as the word built from -128.
 */
#include "music/MusicCode.h"

namespace
{
// Degrees 1, 4 and 5 of the major scale lie a perfect interval above the tonic.
constexpr bool isPerfectDegree (int number) noexcept
{
    return number == 1 || number == 4 || number == 5;
}
} // namespace

bool IntervalWord::isConsonant() const noexcept
{
    const int n = number();
    const IntervalQualityCode q = quality();
    switch (n)
    {
        case 1:
        case 5:
        case 8:
            return q == IntervalQuality::perfect;
        case 3:
        case 6:
            return q == IntervalQuality::minor || q == IntervalQuality::major;
        default:
            return false;
    }
}

IntervalWord IntervalWord::invert (bool dropOctaves) const noexcept
{
    IntervalWord result (*this);
    // A cleared or impossible interval has no complement; 12 - 15 would make up a quality.
    const int q = quality();
    const int n = number();
    if (q > 12 || n < 1 || n > 8)
        return result;

    // A number and its complement add up to 9 and their qualities to 12, so a third becomes a
    // sixth and a unison an octave.
    result.setNumber (9 - n);
    result.setQuality (static_cast<IntervalQualityCode> (12 - q));
    result.setUpward (! isUpward());
    if (dropOctaves)
        result.setExtraOctaves (0);
    return result;
}

IntervalWord IntervalWord::toIntervalClass() const noexcept
{
    // Numbers 5 to 8 fold down to 4 to 1: a sixth becomes 9 - 6 = 3. If invert() refuses an
    // impossible quality, just the octaves are dropped.
    IntervalWord result = number() > 4 ? invert (false) : *this;
    result.setExtraOctaves (0);
    return result;
}

std::int16_t IntervalWord::toScaleDegreeCode() const noexcept
{
    const int n = number();
    if (n < 1 || n > 7)
        return 0;

    int alteration = 0;
    switch (quality())
    {
        case IntervalQuality::diminished: alteration = isPerfectDegree (n) ? 1 : 0; break;
        case IntervalQuality::minor:      alteration = isPerfectDegree (n) ? 0 : 1; break;
        case IntervalQuality::perfect:    alteration = isPerfectDegree (n) ? 2 : 0; break;
        case IntervalQuality::major:      alteration = isPerfectDegree (n) ? 0 : 2; break;
        case IntervalQuality::augmented:  alteration = 3; break;
        default: break;
    }
    // The degree sits above the low four bits: a major third gives 3 * 16 + 2 = 50, a perfect
    // fifth 5 * 16 + 2 = 82. Alteration 0 marks a quality without a code, such as a diminished
    // third.
    return alteration == 0 ? std::int16_t (0) : static_cast<std::int16_t> (n * 16 + alteration);
}

IntervalWord IntervalWord::fromScaleDegreeCode (std::int16_t degreeCode) noexcept
{
    const int degree = degreeCode >> 4;
    const int alteration = degreeCode & 15;
    if (degreeCode < 0 || degree < 1 || degree > 7 || alteration < 1 || alteration > 3)
        return IntervalWord (IntervalCode (-128));

    const bool perfect = isPerfectDegree (degree);
    IntervalQualityCode quality = IntervalQuality::augmented;
    if (alteration == 1)
        quality = perfect ? IntervalQuality::diminished : IntervalQuality::minor;
    else if (alteration == 2)
        quality = perfect ? IntervalQuality::perfect : IntervalQuality::major;
    return IntervalWord (quality, degree, 0, true);
}

//==============================================================================
IntervalWord intervalFromPitchClassBelow (PitchClass pitchClass, const PitchWord& pitch) noexcept
{
    PitchWord below (pitchClass, pitch.octave());
    // With class A and pitch C4, A4 lies above the pitch, so the octave drops and the interval is
    // measured from A3.
    if (below > pitch)
        below.setOctave (pitch.octave() - 1);
    return IntervalWord::between (below, pitch);
}

int comparePitchesByClass (const PitchWord& a, const PitchWord& b) noexcept
{
    // This test comes first, so C4 against C5 gives -1 although the classes agree; 0 needs the
    // same class and a not lower than b.
    if (a < b)
        return -1;
    return a.samePitchClass (b) ? 0 : 1;
}

bool pitchLessByClass (const PitchWord& a, const PitchWord& b) noexcept
{
    return comparePitchesByClass (a, b) < 0;
}
