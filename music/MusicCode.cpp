/*
 * Packs pitches, staff pitches and intervals into the bit fields of one word and does the music
 * arithmetic on them. Pitches are counted in two ways that are kept apart: in white-key steps, 7 *
 * octave + letter, which decide interval numbers and staff positions, and in semitones, which
 * decide qualities and accidentals. Intervals are measured by taking the step distance first and
 * then its quality, and transposition reverses this by fixing the letter first and solving for the
 * accidental. The clef functions add a constant per clef to the step count, so staff positions and
 * pitches convert both ways. Results with no spelling come back as an invalid word, an impossible
 * semitone count or the quality none, so callers need to test for them.
 */
#include "music/MusicCode.h"

#include <cstdlib>

//==============================================================================
int MusicCode::getSignedField (int shift, int width) const noexcept
{
    // A signed field needs at least two bits, one for the sign and one for the magnitude.
    if (! validField (shift, width) || width < 2)
        return 0;
    // The field is sign and magnitude, not two's complement: the top bit is the sign and the rest
    // the absolute value. Eight bits therefore span -127 to 127, and a set sign over magnitude 0
    // still reads as 0.
    const int magnitude = static_cast<int> (getField (shift, width - 1));
    return testBit (shift + width - 1) ? -magnitude : magnitude;
}

void MusicCode::setSignedField (int shift, int width, int value) noexcept
{
    if (! validField (shift, width) || width < 2)
        return;
    // Negated in unsigned arithmetic: the most negative int has no int magnitude.
    const std::uint32_t bits = static_cast<std::uint32_t> (value);
    setField (shift, width - 1, value < 0 ? 0u - bits : bits);
    // Zero is written with the sign bit clear, so equal values give equal bits.
    setBit (shift + width - 1, value < 0);
}

// Invalidating clears the low 24 bits and keeps the top byte. The fields stored there are lost, so
// setting the word valid again does not bring them back.
void MusicCode::setValid (bool valid) noexcept
{
    if (valid)
        setBit (validBit, true);
    else
        word &= 0xFF000000u;
}

void MusicCode::resetFields() noexcept
{
    // Clears bits 0 to 21 and leaves those above them, apart from the valid bit set next.
    word &= ~0x003FFFFFu;
    setBit (validBit, true);
}

//==============================================================================
PitchWord::PitchWord (PitchClass pitchClass, int octave) noexcept
    : PitchWord (PitchClasses::letterOf (pitchClass), PitchClasses::accidentalOf (pitchClass), octave)
{
}

PitchWord::PitchWord (LetterCode letter, AccidentalCode accidental, int octave) noexcept
    : MusicCode (pitchKind)
{
    setOctave (octave);
    setLetter (letter);
    setAccidental (accidental);
}

PitchWord PitchWord::rest() noexcept
{
    PitchWord p;
    // Has to come before the rest bit is set, because it clears bit 0 as well.
    p.resetFields();
    p.setBit (0, true);
    return p;
}

PitchWord PitchWord::invalid() noexcept
{
    PitchWord p;
    p.setValid (false);
    return p;
}

// The octave field is left as it was.
void PitchWord::setPitchClass (PitchClass pc) noexcept
{
    setLetter (PitchClasses::letterOf (pc));
    setAccidental (PitchClasses::accidentalOf (pc));
}

int PitchWord::midiNumber() const noexcept
{
    const int l = letter();
    // Letters count from C = 0 and a natural has the code 2. Two semitones per letter is one too
    // many from F on, since E to F is a half step, hence the correction for l > 2. C4 gives 48 + 0
    // + 2 + 10 = 60 and B4 gives 48 + 12 - 1 + 2 + 10 = 71.
    const int midi = 12 * octave() + 2 * l - (l > 2 ? 1 : 0) + accidental() + 10;
    return (midi < 0 || midi > 127) ? -1 : midi;
}

//==============================================================================
StaffPitchWord::StaffPitchWord (int position, AccidentalCode accidental) noexcept
    : MusicCode (pitchKind)
{
    // Bits 1 to 5 hold the accidental and bits 6 to 13 the signed position, with its sign in bit
    // 13; the constructor from a pitch uses the same layout.
    setField (1, 5, static_cast<std::uint32_t> (accidental));
    setSignedField (6, 8, position);
}

StaffPitchWord::StaffPitchWord (const PitchWord& pitch, ClefCode clef) noexcept
    : MusicCode (pitchKind)
{
    resetFields();
    if (pitch.isRest())
    {
        // A rest has no position, so the clef plays no part and the other fields stay cleared.
        setRest (true);
        return;
    }
    setField (1, 5, static_cast<std::uint32_t> (pitch.accidental()));
    setSignedField (6, 8, staffPositionOfPitch (clef, pitch));
}

PitchWord StaffPitchWord::toPitch (ClefCode clef) const noexcept
{
    if (isRest())
        return PitchWord::rest();
    return pitchAtStaffPosition (clef, position(), accidental());
}

//==============================================================================
IntervalWord::IntervalWord (IntervalQualityCode quality, int number, int extraOctaves, bool upward) noexcept
    : MusicCode (intervalKind)
{
    setUpward (upward);
    setQuality (quality);
    setNumber (number);
    setExtraOctaves (extraOctaves);
}

IntervalWord::IntervalWord (IntervalCode code) noexcept
    : MusicCode (intervalKind)
{
    // Zero needs its own branch: the division below would give it quality 0, which is a real
    // quality and not none.
    if (code == 0)
    {
        setQuality (IntervalQuality::none);
        setNumber (0);
        setExtraOctaves (0);
        setUpward (true);
        return;
    }
    // The code is 16 * quality + number, negated for a downward interval. For example, -83 splits
    // into 83 / 16 = 5 and 83 % 16 = 3, a falling minor third. It has no room for extra octaves,
    // so those are 0.
    const int magnitude = std::abs (static_cast<int> (code));
    setNumber (magnitude % 16);
    setQuality (static_cast<IntervalQualityCode> (magnitude / 16));
    setExtraOctaves (0);
    setUpward (code >= 0);
}

IntervalWord IntervalWord::empty() noexcept
{
    IntervalWord w;
    w.setValid (false);
    return w;
}

IntervalWord IntervalWord::between (const PitchWord& first, const PitchWord& second) noexcept
{
    const bool upward = first <= second;
    // Distance in white-key steps, ignoring accidentals. C4 to E5 is 37 - 28 = 9 steps, which
    // becomes number 3 with one extra octave.
    const int s = std::abs ((7 * first.octave() + first.letter()) - (7 * second.octave() + second.letter()));
    return IntervalWord (intervalQualityBetween (first, second), intervalNumberBetween (s),
                         extraOctavesBetween (s), upward);
}

IntervalWord IntervalWord::betweenPitchClasses (PitchClass a, PitchClass b) noexcept
{
    PitchWord first (a, 4);
    const PitchWord second (b, 4);
    // Lowering the first note by an octave makes the interval rise: B to C is measured from B3 to
    // C4, a minor second, and not as a falling seventh.
    if (first > second)
        first.setOctave (3);
    return between (first, second);
}

int IntervalWord::semitones() const noexcept
{
    return (intervalSemitones (quality(), number()) + 12 * extraOctaves()) * direction();
}

bool IntervalWord::isStep() const noexcept
{
    const int size = std::abs (semitones());
    // The number keeps out steps in sound only, such as a doubly diminished third; a chromatic
    // half step on one letter (number 1, one semitone) does count.
    return number() < 3 && (size == 1 || size == 2);
}

//==============================================================================
int intervalSemitones (IntervalQualityCode quality, int number) noexcept
{
    const int q = quality;
    // Quality 4 is diminished, and each lower value narrows the interval by one more semitone. A
    // fifth of quality 4 has 6 semitones, one of quality 3 has 5.
    if (q >= 0 && q <= 4)
    {
        switch (number)
        {
            case 2: return q - 4;
            case 3: return q - 2;
            case 4: return q;
            case 5: return q + 2;
            case 6: return q + 3;
            case 7: return q + 5;
            case 8: return q + 7;
            default: return impossibleSemitones;
        }
    }
    if (q == IntervalQuality::minor)
    {
        switch (number)
        {
            case 2: return 1;
            case 3: return 3;
            case 6: return 8;
            case 7: return 10;
            default: return impossibleSemitones;
        }
    }
    if (q == IntervalQuality::perfect)
    {
        switch (number)
        {
            case 1: return 0;
            case 4: return 5;
            case 5: return 7;
            case 8: return 12;
            default: return impossibleSemitones;
        }
    }
    if (q == IntervalQuality::major)
    {
        switch (number)
        {
            case 2: return 2;
            case 3: return 4;
            case 6: return 9;
            case 7: return 11;
            default: return impossibleSemitones;
        }
    }
    // Quality 8 is augmented, and each higher value widens by one more semitone: a fourth of
    // quality 8 has 6 semitones, one of quality 9 has 7.
    if (q >= 8 && q <= 12)
    {
        switch (number)
        {
            case 1: return q - 7;
            case 2: return q - 5;
            case 3: return q - 3;
            case 4: return q - 2;
            case 5: return q;
            case 6: return q + 2;
            case 7: return q + 4;
            case 8: return q + 5;
            default: return impossibleSemitones;
        }
    }
    return impossibleSemitones;
}

// Expects a step count that is not negative. Whole octaves answer 8 rather than 1, so 7 and 14
// steps both give 8 and only 0 steps give a unison.
int intervalNumberBetween (int steps) noexcept
{
    const int r = steps % 7;
    return (r != 0 || steps == 0) ? r + 1 : 8;
}

int extraOctavesBetween (int steps) noexcept
{
    // The first octave belongs to the number 8 itself, so 7 steps have no extra octave, while 8
    // steps (a ninth) and 14 steps (two octaves) have one.
    return steps < 8 ? 0 : (steps - 1) / 7;
}

IntervalQualityCode intervalQualityBetween (const PitchWord& first, const PitchWord& second) noexcept
{
    // Quality of the interval between the natural notes, lower letter (row) to upper (column).
    static constexpr std::int8_t naturalQuality[7][7] = {
        { 6, 7, 7, 6, 6, 7, 7 }, // C
        { 5, 6, 7, 5, 6, 6, 7 }, // D
        { 5, 5, 6, 5, 5, 6, 6 }, // E
        { 6, 7, 7, 6, 7, 7, 8 }, // F
        { 6, 6, 7, 5, 6, 7, 7 }, // G
        { 5, 6, 6, 5, 5, 6, 7 }, // A
        { 5, 5, 6, 4, 5, 5, 6 }, // B
    };

    const int a1 = first.accidental();
    const int a2 = second.accidental();

    // On the same staff step only the accidentals differ: equal ones make a perfect unison, one
    // semitone apart gives 8, augmented, whichever note comes first.
    if (first.letter() == second.letter() && first.octave() == second.octave())
        return static_cast<IntervalQualityCode> (a1 == a2 ? 6 : std::abs (a1 - a2) + 7);

    // Lower and upper go by staff step and not by sound, because the table is read by letter from
    // the lower note.
    const bool firstIsLower = 7 * first.octave() + first.letter() < 7 * second.octave() + second.letter();
    const PitchWord& lower = firstIsLower ? first : second;
    const PitchWord& upper = firstIsLower ? second : first;

    const int lowerLetter = lower.letter();
    const int upperLetter = upper.letter();
    if (lowerLetter < 0 || lowerLetter > 6 || upperLetter < 0 || upperLetter > 6)
        return IntervalQuality::none;

    const int r = naturalQuality[lowerLetter][upperLetter];
    const int lowerAccidental = lower.accidental();
    const int upperAccidental = upper.accidental();
    // Equal accidentals move both notes alike, so the natural quality stands.
    if (lowerAccidental == upperAccidental)
        return static_cast<IntervalQualityCode> (r);

    const bool shrink = lowerAccidental > upperAccidental;
    // One accidental step of difference gives m = 0. From C to E flat the natural quality is 7,
    // the lower accidental is the greater, and 5 - 0 = 5 is minor; from C sharp to E flat m is 1
    // and the result is 4, diminished.
    const int m = std::abs (lowerAccidental - upperAccidental) - 1;
    int quality = IntervalQuality::none;
    switch (r)
    {
        // Natural 4 and 8 are the fifth B to F and the fourth F to B. Numbers of that kind have no
        // minor or major, so one semitone towards the middle lands on 6, perfect, and further ones
        // skip 5 and 7.
        case 4: quality = shrink ? 3 - m : (m == 0 ? 6 : m + 7); break;
        case 5: quality = shrink ? 4 - m : m + 7; break;
        case 6: quality = shrink ? 4 - m : m + 8; break;
        case 7: quality = shrink ? 5 - m : m + 8; break;
        case 8: quality = shrink ? (m == 0 ? 6 : 5 - m) : m + 9; break;
        default: break;
    }
    return static_cast<IntervalQualityCode> (quality);
}

// The number fixes the new letter and octave, then the semitones fix the accidental. E4 up a major
// third lands on the letter G; the target is 64 + 4 = 68 against 67 for G natural, so the
// accidental is 67 + 1 spelled as G sharp. A result that needs more than a double accidental is
// invalid.
PitchWord transposePitch (const PitchWord& pitch, const IntervalWord& interval) noexcept
{
    const int o = pitch.octave();
    const int l = pitch.letter();
    const int n = interval.number();
    const int k = interval.extraOctaves();

    int newOctave = 0;
    int newLetter = 0;
    if (interval.isUpward())
    {
        newOctave = (l + n - 1 >= 7 ? o + 1 : o) + k;
        newLetter = (l + n - 1) % 7;
    }
    else
    {
        newOctave = (l - (n - 1) < 0 ? o - 1 : o) - k;
        // Adding 14 keeps the left side of the remainder positive; going down an octave from C
        // makes l - (n - 1) equal to -7.
        newLetter = (l - (n - 1) + 14) % 7;
    }

    // The octave field holds octaves -1 to 14; anything else would wrap into another octave.
    if (newOctave < -1 || newOctave > 14)
        return PitchWord::invalid();

    // Semitones above C-1 without the clamp of midiNumber, so that pitches beyond the MIDI
    // range (octaves 10 to 14) keep their spelling.
    const auto semitonesOf = [] (int octave, int letter, int accidental)
    {
        return 12 * octave + 2 * letter - (letter > 2 ? 1 : 0) + accidental + 10;
    };
    const int target = semitonesOf (o, l, pitch.accidental()) + interval.semitones();
    const int accidental = target - semitonesOf (newOctave, newLetter, Accidental::natural) + 2;
    if (std::abs (accidental - 2) > 2)
        return PitchWord::invalid();
    return PitchWord (static_cast<LetterCode> (newLetter), static_cast<AccidentalCode> (accidental), newOctave);
}

PitchClass transposePitchClass (PitchClass pitchClass, const IntervalWord& interval) noexcept
{
    // Octave 4 only carries the letter through the calculation and is dropped from the result.
    return transposePitch (PitchWord (pitchClass, 4), interval).pitchClass();
}

namespace
{
// Position 0 is the middle line and each line or space is one step. base is the step count, 7 *
// octave + letter, of the pitch on referenceLine, and middleLineLetter has to equal (base -
// referenceLine) % 7. For treble, G4 = 32 lies at -2, so the middle line is step 34, a B. A new
// clef must keep the three in agreement.
struct ClefGeometry
{
    int referenceLine;
    int base;
    LetterCode middleLineLetter;
};

ClefGeometry clefGeometry (ClefCode clef) noexcept
{
    switch (clef)
    {
        case Clef::treble:       return { -2, 32, Letter::B };
        case Clef::bass:         return { 2, 24, Letter::D };
        case Clef::treble8va:    return { -2, 39, Letter::B };
        case Clef::bass8va:      return { 2, 17, Letter::D };
        case Clef::treble15ma:   return { -2, 46, Letter::B };
        case Clef::bass15ma:     return { 2, 10, Letter::D };
        case Clef::soprano:      return { -4, 28, Letter::G };
        case Clef::mezzoSoprano: return { -2, 28, Letter::E };
        case Clef::alto:         return { 0, 28, Letter::C };
        case Clef::tenorVoice:   return { -2, 25, Letter::B };
        case Clef::tenor:        return { 2, 28, Letter::A };
        case Clef::cBaritone:    return { 4, 28, Letter::F };
        case Clef::fBaritone:    return { 0, 24, Letter::F };
        case Clef::subbass:      return { 4, 24, Letter::B };
        case Clef::frenchViolin: return { -4, 32, Letter::D };
        default:                 return { 0, 28, Letter::C };
    }
}
} // namespace

int clefReferenceLine (ClefCode clef) noexcept
{
    return clefGeometry (clef).referenceLine;
}

int staffPositionOfPitch (ClefCode clef, const PitchWord& pitch) noexcept
{
    const ClefGeometry g = clefGeometry (clef);
    // C4 under the treble clef gives 0 + 28 - 2 - 32 = -6, the first ledger line below the staff.
    return pitch.letter() + 7 * pitch.octave() + g.referenceLine - g.base;
}

LetterCode letterAtStaffPosition (ClefCode clef, int position) noexcept
{
    if (clef < Clef::treble || clef > Clef::frenchViolin)
        return Letter::C;
    const int letter = (position + clefGeometry (clef).middleLineLetter) % 7;
    // The remainder of a negative sum is negative in C++, so it is moved up into 0 to 6: treble
    // position -7 gives -1, which becomes 6, B.
    return static_cast<LetterCode> (letter < 0 ? letter + 7 : letter);
}

PitchWord pitchAtStaffPosition (ClefCode clef, int position, AccidentalCode accidental) noexcept
{
    // Steps from C4 to the white-key note at that position, split into whole octaves (rounded
    // down) and a letter; read for every note of every walk, so no interval is built here.
    const PitchWord middleC (Letter::C, Accidental::natural, 4);
    const int d = position - staffPositionOfPitch (clef, middleC);
    // Plain division would round towards zero and leave a negative letter below C4. With d = -1
    // this gives -(7 / 7) = -1, so the octave is 3 and the letter -1 + 7 = 6, B3.
    const int octaves = d >= 0 ? d / 7 : -((6 - d) / 7);
    const int octave = 4 + octaves;
    // The octave field holds octaves -1 to 14.
    if (octave < -1 || octave > 14)
        return PitchWord::invalid();
    return PitchWord (static_cast<LetterCode> (d - 7 * octaves), accidental, octave);
}

bool isIntervalQualityCompatible (IntervalQualityCode quality, int number) noexcept
{
    // An interval lacking its number or its quality has nothing to contradict, so it passes.
    if (number == 0 || quality == IntervalQuality::none)
        return true;
    switch (quality)
    {
        case IntervalQuality::perfect:
            return isPerfectIntervalNumber (number);
        case IntervalQuality::minor:
        case IntervalQuality::major:
            return number == 2 || number == 3 || number == 6 || number == 7;
        // The two extremes each fit one number: only the fifth B to F, already diminished between
        // naturals, can shrink to 0, and only the fourth F to B can widen to 12.
        case 0:  return number == 5;
        case 12: return number == 4;
        default: return (quality >= 1 && quality <= 4) || (quality >= 8 && quality <= 11);
    }
}

bool IntervalWord::isQualityCompatible() const noexcept
{
    return isIntervalQualityCompatible (quality(), number());
}

// Takes a size counted from 1, unlike extraOctavesBetween, which takes steps: 8 gives 0, 9 to 15
// give 1 and 16 gives 2.
int compoundExtraOctaves (int size) noexcept
{
    const int m = size - 1;
    return m > 7 ? (m - 1) / 7 : 0;
}

int compoundSimpleNumber (int size) noexcept
{
    if (size < 1)
        return 0;
    const int m = size - 1;
    // Pairs with compoundExtraOctaves: size 10 is a 3 plus one octave, and size 15 is an 8 plus
    // one octave, not a 1 plus two.
    return (m % 7 == 0 && size != 1) ? 8 : m % 7 + 1;
}
