/*
 * Places exercise notes, intervals and chords at random so that they stay on or close to the staff
 * of their clef. Positions count staff steps, limited to -8 to 8 for notes and intervals and to -9
 * to 9 for chords, and the pitch returned is the lowest note of the span to be built on it. Chord
 * placement joins the helpers: the root comes from key and degree, the bass from the root, and the
 * octave from a draw among those that fit.
 */
#include "generators/ScoreGenerator.h"

#include <algorithm>
#include <cstdlib>

namespace ScoreGenerator
{
namespace
{
PitchWord naturalAt (ClefCode clef, int position)
{
    return pitchAtStaffPosition (clef, position, Accidental::natural);
}

// The interval of a pitch moved by the inverse of a step (the step taken downward).
IntervalWord downward (const IntervalWord& step)
{
    return IntervalWord (step.quality(), step.number(), step.extraOctaves(), false);
}

const IntervalWord octaveUp (IntervalQuality::perfect, 8, 0, true);
} // namespace

// Returns the lower note of a span whose upper note is read in upperClef and whose lower note is
// read in lowerClef, both kept within positions -8 to 8. With one clef and a span of 8 steps, low
// and high are positions -8 and 8, 17 steps counting both ends, so d is 9 and the lower note goes
// no higher than position 1, its upper note then being at 8.
PitchWord randomPitchForClef (ClefCode upperClef, ClefCode lowerClef, const IntervalWord& span, RandomSource& random)
{
    const int s = span.steps();
    const PitchWord low = std::max (naturalAt (upperClef, -8 - (s - 1)), naturalAt (lowerClef, -8));
    const PitchWord high = std::min (naturalAt (lowerClef, 8 + (s - 1)), naturalAt (upperClef, 8));
    // The span has to fit between low and high, because d + 1 is the bound of both draws.
    const int d = IntervalWord::between (low, high).steps() - s;
    // The average of two draws favours the middle of the range over its ends.
    const int r = (random.nextInt (d + 1) + random.nextInt (d + 1)) / 2;
    return naturalAt (lowerClef, staffPositionOfPitch (lowerClef, low) + r);
}

// Outside mode 0 one common shift moves all the pitches, so the intervals between them keep their
// size. Mode 1 stays within single accidentals, the higher modes within double ones.
void applyRandomAccidentals (int mode, std::vector<PitchWord>& pitches, RandomSource& random)
{
    if (mode == 0)
    {
        for (PitchWord& p : pitches)
            p.setAccidental (Accidental::natural);
        return;
    }
    const int limit = mode == 1 ? 1 : 2;
    // The bounds narrow to the shifts that suit every pitch. In mode 1 a sharp and a natural give
    // hi = min (0, 1) = 0 and lo = max (-2, -1) = -1, so both notes stay or both drop by one.
    int hi = 100, lo = -100;
    for (const PitchWord& p : pitches)
    {
        const int a = p.accidental() - Accidental::natural;
        hi = std::min (hi, limit - a);
        lo = std::max (lo, -limit - a);
    }
    const int count = std::abs (hi - lo) + 1;
    int shift = lo;
    if (count >= 2)
    {
        std::vector<int> values;
        std::vector<double> weights;
        for (int v = lo; v <= hi; ++v)
        {
            values.push_back (v);
            // Shifts of two or more are rarer: a single natural in mode 2 gets the weights 0.25,
            // 1, 1, 1, 0.25 for -2 to 2.
            weights.push_back (std::abs (v) < 2 ? 1.0 : 0.25);
        }
        WeightedChoice choice (values, weights, random.nextSeed());
        shift = choice.draw();
    }
    if (shift == 0)
        return;
    for (PitchWord& p : pitches)
    {
        const int code = p.accidental() + shift;
        p.setAccidental (code >= Accidental::doubleFlat && code <= Accidental::doubleSharp
                             ? static_cast<AccidentalCode> (code) : Accidental::none);
    }
}

PitchWord randomOctavePlacement (ClefCode clef, PitchClass pitchClass, const IntervalWord& span, RandomSource& random)
{
    const PitchWord b = naturalAt (clef, -8);
    int d = PitchClasses::letterOf (pitchClass) - b.letter();
    if (d < 0)
        d += 7;
    // Lowest position of the wanted letter at or above -8; d is 0 to 6, so start is -8 to -2.
    const int start = -8 + d;
    // Highest position of the lower note that still keeps the top of the span at 8. An octave (8
    // steps) gives 1, so from start -8 there is room for one octave more (m = 9 / 7 = 1) and from
    // -2 for none.
    const int top = 8 - (span.steps() - 1);
    const int m = (top - start) / 7;
    const AccidentalCode accidental = PitchClasses::accidentalOf (pitchClass);
    if (m == 0)
        return pitchAtStaffPosition (clef, start, accidental);
    return pitchAtStaffPosition (clef, start + 7 * random.nextInt (m + 1), accidental);
}

// The low limit takes the lowest accidental of the mode and the high limit the highest, so the
// other spellings the mode allows at the end positions stay inside.
std::vector<PitchWord> clefPitchLimits (ClefCode clef, int lowPosition, int highPosition, int mode)
{
    const AccidentalCode low = mode >= 2 ? Accidental::doubleFlat : (mode == 1 ? Accidental::flat : Accidental::natural);
    const AccidentalCode high = mode >= 2 ? Accidental::doubleSharp : (mode == 1 ? Accidental::sharp : Accidental::natural);
    return { pitchAtStaffPosition (clef, lowPosition, low), pitchAtStaffPosition (clef, highPosition, high) };
}

// Stacks the steps on C4 to find the distance from the bass to the top note; the choice of C4 is
// only a starting point for the measurement.
IntervalWord chordSpan (const ChordPattern& chord)
{
    const PitchWord c4 (Letter::C, Accidental::natural, 4);
    PitchWord top = c4;
    for (const IntervalWord& step : chord.steps())
        top = transposePitch (top, step);
    return IntervalWord::between (c4, top);
}

IntervalWord chordPatternSpan (const ChordPattern& chord)
{
    return chordSpan (chord);
}

// The steps run upward from the bass of the chord as inverted, so the bass is found by undoing the
// steps that lie below the root. Code 2 has the root on top and undoes all of them, code 3 all but
// the last, code 4 only the first; otherwise the root is the bass. A chord without steps leaves
// from at -1 and returns the root.
PitchWord chordBassFromRoot (const ChordPattern& chord, const PitchWord& root)
{
    const auto& steps = chord.steps();
    const int n = static_cast<int> (steps.size());
    int from = -1; // the last step taken, counting down to the first
    switch (chord.chord().inversion())
    {
        case 2: from = n - 1; break;
        case 3: from = n - 2; break;
        case 4: from = std::min (0, n - 1); break;
        default: break;
    }
    PitchWord bass = root;
    for (int i = from; i >= 0; --i)
        bass = transposePitch (bass, downward (steps[static_cast<size_t> (i)]));
    return bass;
}

PitchWord randomChordPlacement (ClefCode clef, KeyCodeValue key, ScaleDegreeCode degree, const ChordPattern& chord,
                                RandomSource& random)
{
    const auto limits = clefPitchLimits (clef, -9, 9, 2);
    const PitchWord& lowest = limits[0];
    const PitchWord& highest = limits[1];

    const PitchClass degreeClass = degreePitchClassInC (degree);
    const IntervalWord fromC = IntervalWord::betweenPitchClasses (PitchClasses::make (Letter::C, Accidental::natural),
                                                                  degreeClass);
    // The degree is spelt in C first, then its distance from C is laid on the tonic, which carries
    // the spelling over into the key.
    const PitchWord root = transposePitch (PitchWord (keyTonicPitchClass (key), 4), fromC);
    PitchWord bass = chordBassFromRoot (chord, root);
    if (! bass.isValid() || bass.isEmpty())
        return PitchWord();

    // Finds the lowest octave for the bass: the octave of the lower limit, or the next one when
    // that falls below the limit.
    bass.setOctave (lowest.octave());
    if (bass < lowest)
        bass.setOctave (bass.octave() + 1);
    PitchWord top = transposePitch (bass, chordSpan (chord));

    std::vector<PitchWord> candidates;
    // The octave field ends at octave 14: the loop cannot run past it.
    while (top.isValid() && top <= highest && candidates.size() < 16)
    {
        candidates.push_back (bass);
        bass = transposePitch (bass, octaveUp);
        top = transposePitch (top, octaveUp);
    }
    const int n = static_cast<int> (candidates.size());
    // An empty pitch tells the caller that the chord fits in no octave of this clef.
    if (n == 0)
        return PitchWord();
    if (n == 1)
        return candidates.front();
    // Two candidates get one even draw, since the average used below rounds down and would pick
    // the lower one three times out of four.
    if (n == 2)
        return candidates[static_cast<size_t> (random.nextInt (2))];
    return candidates[static_cast<size_t> ((random.nextInt (n) + random.nextInt (n)) / 2)];
}
} // namespace ScoreGenerator
