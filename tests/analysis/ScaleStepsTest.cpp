/*
 * Checks the interval steps of a scale by mode and minor form, then the spelled scales that keys
 * get from them. The first test compares semitones and letter numbers separately, so a step that
 * sounds right but is spelled on the wrong letter still fails. The second compares spelled pitch
 * classes for a few known keys, then tests the natural form against the key signature over a grid
 * of modes and signatures. The helpers turn results into plain vectors, which a single EXPECT_EQ
 * can compare.
 */
#include "analysis/ScaleSteps.h"

#include <gtest/gtest.h>

namespace analysis_scale_steps_test
{

namespace
{
using namespace Letter;
constexpr PitchClass pc (LetterCode letter, AccidentalCode accidental)
{
    return PitchClasses::make (letter, accidental);
}
// Lower case keeps the accidentals apart from the upper-case note letters: pc (B, b) is B flat.
constexpr AccidentalCode b = Accidental::flat, n = Accidental::natural, s = Accidental::sharp;

std::vector<int> semitonesOf (const std::vector<IntervalWord>& steps)
{
    std::vector<int> result;
    for (const IntervalWord& step : steps)
        result.push_back (step.semitones());
    return result;
}

// Starts from an empty list for each call, because scalePitchClasses appends to its output instead
// of replacing it.
std::vector<PitchClass> scaleOf (KeyCodeValue key, int minorForm)
{
    std::vector<PitchClass> scale;
    scalePitchClasses (key, minorForm, scale);
    return scale;
}
} // namespace

TEST (ScaleSteps, ModesHaveTheirSemitonePatterns)
{
    struct Case
    {
        ModeCode mode;
        int minorForm;
        std::vector<int> semitones;
    };
    // The row with form 7 shows that an unknown minor form falls back to the natural pattern.
    const Case cases[] = {
        { Mode::major, 0, { 0, 2, 4, 5, 7, 9, 11 } },
        { Mode::dorian, 0, { 0, 2, 3, 5, 7, 9, 10 } },
        { Mode::phrygian, 0, { 0, 1, 3, 5, 7, 8, 10 } },
        { Mode::lydian, 0, { 0, 2, 4, 6, 7, 9, 11 } },
        { Mode::mixolydian, 0, { 0, 2, 4, 5, 7, 9, 10 } },
        { Mode::minor, MinorForm::natural, { 0, 2, 3, 5, 7, 8, 10 } },
        { Mode::minor, MinorForm::melodic, { 0, 2, 3, 5, 7, 9, 11 } },
        { Mode::minor, MinorForm::harmonic, { 0, 2, 3, 5, 7, 8, 11 } },
        { Mode::minor, 7, { 0, 2, 3, 5, 7, 8, 10 } },
        { Mode::locrian, 0, { 0, 1, 3, 5, 6, 8, 10 } },
        { Mode::major, MinorForm::harmonic, { 0, 2, 4, 5, 7, 9, 11 } }, // form only for minor
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " form " << c.minorForm);
        const std::vector<IntervalWord> steps = getScaleStepSet (c.mode, c.minorForm);
        EXPECT_EQ (semitonesOf (steps), c.semitones);
        // One step per letter, upward from the unison.
        for (std::size_t i = 0; i < steps.size(); ++i)
        {
            // Semitones alone cannot tell an augmented second from a minor third; the number can.
            // It counts from 1, so index 0 is the unison and index 6 the seventh.
            EXPECT_EQ (steps[i].number(), int (i) + 1);
            EXPECT_TRUE (steps[i].isUpward());
        }
    }
    // Codes outside the known modes give an empty set, not a default scale.
    for (ModeCode mode : { 0, 8, 9, -1 })
        EXPECT_TRUE (getScaleStepSet (mode, 0).empty()) << mode;
}

TEST (ScaleSteps, ScalesOfKeys)
{
    const KeyCodeValue aMinor = KeyCode::fromPitchClassAndMode (pc (A, n), Mode::minor);
    EXPECT_EQ (scaleOf (aMinor, MinorForm::harmonic),
               (std::vector<PitchClass> { pc (A, n), pc (B, n), pc (C, n), pc (D, n), pc (E, n), pc (F, n), pc (G, s) }));
    EXPECT_EQ (scaleOf (aMinor, MinorForm::melodic),
               (std::vector<PitchClass> { pc (A, n), pc (B, n), pc (C, n), pc (D, n), pc (E, n), pc (F, s), pc (G, s) }));

    const KeyCodeValue bFlatMajor = KeyCode::fromPitchClassAndMode (pc (B, b), Mode::major);
    EXPECT_EQ (scaleOf (bFlatMajor, 0),
               (std::vector<PitchClass> { pc (B, b), pc (C, n), pc (D, n), pc (E, b), pc (F, n), pc (G, n), pc (A, n) }));

    // In every mode and signature the scale is exactly the notes of the signature.
    for (ModeCode mode = Mode::major; mode <= Mode::locrian; ++mode)
        for (int index = 1; index <= 15; ++index)
        {
            const KeyCodeValue key = makeKeyCode (index, mode);
            // The natural form is needed here: the harmonic and melodic forms raise notes that the
            // signature of a minor key does not contain.
            const std::vector<PitchClass> scale = scaleOf (key, MinorForm::natural);
            // Stops on a wrong size, since an empty scale would pass the loop below without
            // checking a note.
            ASSERT_EQ (scale.size(), 7u) << key;
            for (PitchClass p : scale)
                EXPECT_TRUE (isDiatonicInKey (p, key)) << key << " " << p;
        }

    // Appends to what is there; a key without a mode adds nothing.
    std::vector<PitchClass> out { 99 };
    scalePitchClasses (0, 0, out);
    scalePitchClasses (KeyCode::wildcard, 0, out);
    EXPECT_EQ (out, std::vector<PitchClass> { 99 });
    scalePitchClasses (aMinor, 0, out);
    // The marker 99 plus seven scale notes.
    EXPECT_EQ (out.size(), 8u);
    EXPECT_EQ (out.front(), 99);
}

} // namespace analysis_scale_steps_test
