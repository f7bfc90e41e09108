/*
 * Turns a mode, and for minor its form, into seven intervals above the tonic, and those into the
 * pitch classes of a key's scale. scalePitchClasses splits the key into tonic and mode, takes the
 * steps from getScaleStepSet, which copies them out of the constant table stepsOf picks, and
 * transposes the tonic by each step. Nothing is kept between calls, and a mode without a table
 * gives an empty result, not an error.
 */
#include "analysis/ScaleSteps.h"

#include <array>

namespace
{
// Interval codes of the steps: quality * 16 + number.
constexpr IntervalCode P1 = 97, m2 = 82, M2 = 114, m3 = 83, M3 = 115, P4 = 100, A4 = 132, d5 = 69,
                       P5 = 101, m6 = 86, M6 = 118, m7 = 87, M7 = 119;

using Steps = std::array<IntervalCode, 7>;

// The tables are static, so the returned pointer outlives the call. A null result is what
// getScaleStepSet turns into an empty vector.
const Steps* stepsOf (ModeCode mode, int minorForm) noexcept
{
    static constexpr Steps major { P1, M2, M3, P4, P5, M6, M7 };
    static constexpr Steps dorian { P1, M2, m3, P4, P5, M6, m7 };
    static constexpr Steps phrygian { P1, m2, m3, P4, P5, m6, m7 };
    static constexpr Steps lydian { P1, M2, M3, A4, P5, M6, M7 };
    static constexpr Steps mixolydian { P1, M2, M3, P4, P5, M6, m7 };
    static constexpr Steps melodicMinor { P1, M2, m3, P4, P5, M6, M7 };
    static constexpr Steps harmonicMinor { P1, M2, m3, P4, P5, m6, M7 };
    static constexpr Steps naturalMinor { P1, M2, m3, P4, P5, m6, m7 };
    static constexpr Steps locrian { P1, m2, m3, P4, d5, m6, m7 };

    switch (mode)
    {
        case Mode::major:      return &major;
        case Mode::dorian:     return &dorian;
        case Mode::phrygian:   return &phrygian;
        case Mode::lydian:     return &lydian;
        case Mode::mixolydian: return &mixolydian;
        case Mode::minor:
            if (minorForm == MinorForm::melodic)
                return &melodicMinor;
            if (minorForm == MinorForm::harmonic)
                return &harmonicMinor;
            return &naturalMinor;
        case Mode::locrian:    return &locrian;
        default:               return nullptr;
    }
}
} // namespace

std::vector<IntervalWord> getScaleStepSet (ModeCode mode, int minorForm)
{
    std::vector<IntervalWord> steps;
    if (const Steps* codes = stepsOf (mode, minorForm))
        for (IntervalCode code : *codes)
            steps.emplace_back (code);
    return steps;
}

void scalePitchClasses (KeyCodeValue key, int minorForm, std::vector<PitchClass>& out)
{
    const PitchClass tonic = keyTonicPitchClass (key);
    // Checked before anything is appended, so a key without a lettered tonic leaves out as it was.
    if (PitchClasses::letterOf (tonic) < Letter::C || PitchClasses::letterOf (tonic) > Letter::B)
        return;
    // The tonic comes out first because each table starts with P1.
    for (const IntervalWord& step : getScaleStepSet (keyMode (key), minorForm))
        out.push_back (transposePitchClass (tonic, step));
}
