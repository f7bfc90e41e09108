#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The small numeric codes of music theory. Each is a 16-bit signed value; -1 means none.
using AccidentalCode = std::int16_t;      // 0 bb, 1 b, 2 natural, 3 #, 4 ##, 7 wildcard
using LetterCode = std::int16_t;          // 0 C ... 6 B, 7 wildcard
using PitchClass = std::int16_t;          // letter * 8 + accidental; 63 wildcard
using IntervalQualityCode = std::int16_t; // 0..4 diminished family, 5 m, 6 P, 7 M, 8..12 augmented family, 15 none
using IntervalCode = std::int16_t;        // +/-(quality * 16 + number), 0 none
using ClefCode = std::int16_t;            // 1 treble ... 16 percussion

// Flags choosing the text form of a code (see music/TheoryVocabulary.h).
using TextStyle = std::uint32_t;

namespace TextStyles
{
constexpr TextStyle letters = 1, symbols = 2, words = 4,
                    formMask = 0xF,             // bits 0-3: the form
                    directionMarks = 0x20,      // interval descriptions end with a direction
                    naturals = 0x40,            // a natural accidental is written
                    compactChordNames = 0x200;  // chord names omit a seventh quality equal to the triad's
}

namespace Accidental
{
constexpr AccidentalCode none = -1, doubleFlat = 0, flat = 1, natural = 2, sharp = 3, doubleSharp = 4, wildcard = 7;
}

namespace Letter
{
constexpr LetterCode none = -1, C = 0, D = 1, E = 2, F = 3, G = 4, A = 5, B = 6, wildcard = 7;
}

namespace IntervalQuality
{
constexpr IntervalQualityCode diminished = 4, minor = 5, perfect = 6, major = 7, augmented = 8, none = 15;
}

namespace Clef
{
constexpr ClefCode treble = 1, bass = 2, treble8va = 3, bass8va = 4, treble15ma = 5, bass15ma = 6,
                   soprano = 7, mezzoSoprano = 8, alto = 9, tenorVoice = 10, tenor = 11,
                   cBaritone = 12, fBaritone = 13, subbass = 14, frenchViolin = 15, percussion = 16;
}

namespace PitchClasses
{
constexpr PitchClass none = -1, wildcard = 63;
constexpr PitchClass make (LetterCode letter, AccidentalCode accidental) noexcept
{
    return static_cast<PitchClass> (letter * 8 + accidental);
}
// Arithmetic shift and signed remainder, so that -1 gives -1 for both.
constexpr LetterCode letterOf (PitchClass pc) noexcept     { return static_cast<LetterCode> (pc >> 3); }
constexpr AccidentalCode accidentalOf (PitchClass pc) noexcept { return static_cast<AccidentalCode> (pc % 8); }
} // namespace PitchClasses

// A 32-bit tagged word: bits 24-31 the kind, bit 23 the valid flag, bits 0-22 the fields
// of the kind. The raw word is stored in files, so the layout is a file format.
class MusicCode
{
public:
    enum Kind : std::uint32_t
    {
        pitchKind = 1,
        intervalKind = 2,
        chordKind = 3,
        noteRoleKind = 4
    };

    static constexpr int validBit = 23;

    constexpr MusicCode() noexcept = default;
    constexpr explicit MusicCode (std::uint32_t rawWord) noexcept : word (rawWord) {}

    constexpr std::uint32_t raw() const noexcept { return word; }
    constexpr std::uint32_t kind() const noexcept { return word >> 24; }

    // (word >> shift) masked to width bits; width 1 to 32. Out-of-range arguments give 0.
    // Defined here: every pitch, interval and chord accessor reads through it.
    constexpr std::uint32_t getField (int shift, int width) const noexcept
    {
        if (! validField (shift, width))
            return 0;
        return (word >> shift) & maskOf (width);
    }
    // Replaces the field's bits by value masked to width bits; the other bits are unchanged.
    constexpr void setField (int shift, int width, std::uint32_t value) noexcept
    {
        if (! validField (shift, width))
            return;
        const std::uint32_t mask = maskOf (width) << shift;
        word = (word & ~mask) | ((value << shift) & mask);
    }

    bool testBit (int bit) const noexcept        { return getField (bit, 1) != 0; }
    void setBit (int bit, bool flag) noexcept    { setField (bit, 1, flag ? 1u : 0u); }

    // Sign-and-magnitude field: the top bit of the field is the sign, the rest the magnitude.
    int getSignedField (int shift, int width) const noexcept;
    void setSignedField (int shift, int width, int value) noexcept;

    // Named fields shared by several kinds: bits 1-4 and 5-8 are an interval's quality and
    // number, bits 0-11 a chord's code and bits 12-15 its inversion.
    std::uint32_t getBits1To4() const noexcept   { return getField (1, 4); }
    std::uint32_t getBits5To8() const noexcept   { return getField (5, 4); }
    std::uint32_t getBits0To11() const noexcept  { return getField (0, 12); }
    std::uint32_t getBits12To15() const noexcept { return getField (12, 4); }
    bool isBits0To11Zero() const noexcept        { return getBits0To11() == 0; }
    // The cleared interval: quality 15, number 0.
    bool isBits1To4FullAndBits5To8Zero() const noexcept { return getBits1To4() == 15 && getBits5To8() == 0; }

    bool isValid() const noexcept { return testBit (validBit); }
    // true sets the valid bit; false clears every field and the valid bit, keeping the kind.
    void setValid (bool valid) noexcept;
    // Clears bits 0-21 and sets the valid bit; bit 22 is left as it was.
    void resetFields() noexcept;
    void clear() noexcept { word = 0; }

    constexpr bool operator== (const MusicCode& other) const noexcept { return word == other.word; }
    constexpr bool operator!= (const MusicCode& other) const noexcept { return word != other.word; }

protected:
    // Kind construction: the word is set to 0, the kind stored and the valid bit set.
    constexpr explicit MusicCode (Kind k) noexcept
        : word ((static_cast<std::uint32_t> (k) << 24) | (1u << validBit)) {}

    // Mask of width bits, safe for width 32 (a shift by 32 would be undefined).
    static constexpr std::uint32_t maskOf (int width) noexcept
    {
        return width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    }
    static constexpr bool validField (int shift, int width) noexcept
    {
        return width >= 1 && width <= 32 && shift >= 0 && shift + width <= 32;
    }

    std::uint32_t word = 0;
};

// Kind 1: a pitch. Bit 0 rest, 1-3 accidental, 4-7 letter, 8-11 octave + 1 (0 = no octave).
class PitchWord : public MusicCode
{
public:
    // The empty pitch: valid, all fields 0.
    PitchWord() noexcept : MusicCode (pitchKind) {}
    PitchWord (PitchClass pitchClass, int octave) noexcept;
    PitchWord (LetterCode letter, AccidentalCode accidental, int octave) noexcept;
    explicit PitchWord (MusicCode code) noexcept : MusicCode (code) {}

    static PitchWord rest() noexcept;
    // A typed note name: a pitch class (parsePitchClassText) and an optional one-digit
    // octave (4 when absent), "R" or "r" for a rest. Anything else, a text starting with a
    // digit or an octave of more than one digit gives the empty pitch.
    static PitchWord parse (std::string_view text);
    void fromText (std::string_view text);
    // Kind 1 with bits 0-23 cleared: empty and not valid. Result of a failed transposition.
    static PitchWord invalid() noexcept;

    int octave() const noexcept                { return static_cast<int> (getField (8, 4)) - 1; }
    LetterCode letter() const noexcept         { return static_cast<LetterCode> (getField (4, 4)); }
    AccidentalCode accidental() const noexcept { return static_cast<AccidentalCode> (getField (1, 3)); }
    PitchClass pitchClass() const noexcept     { return PitchClasses::make (letter(), accidental()); }
    bool isRest() const noexcept               { return testBit (0); }
    bool isEmpty() const noexcept              { return getField (0, 22) == 0; }
    bool isNull() const noexcept               { return isEmpty(); }
    bool samePitchClass (const PitchWord& o) const noexcept { return pitchClass() == o.pitchClass(); }

    void setOctave (int octave) noexcept                  { setField (8, 4, static_cast<std::uint32_t> (octave + 1)); }
    void setLetter (LetterCode letter) noexcept           { setField (4, 4, static_cast<std::uint32_t> (letter)); }
    void setAccidental (AccidentalCode accidental) noexcept { setField (1, 3, static_cast<std::uint32_t> (accidental)); }
    void setPitchClass (PitchClass pc) noexcept;

    // Bits 1-11 as one number: octave, then letter, then accidental. Pitches order by
    // spelling, so B#3 sorts below C4 although both sound the same.
    std::uint32_t orderKey() const noexcept { return getField (1, 11); }

    // Letter, accidental and octave in the style's form ("Bb3", "Bf3", "BFlat3"); empty
    // for the empty pitch, "R" for a rest.
    std::string toString (TextStyle style) const;

    // 12 * (octave + 1) + the letter's semitones above C + (accidental - 2); -1 outside
    // 0..127. A pitch without octave counts as octave -1.
    int midiNumber() const noexcept;

    bool operator< (const PitchWord& o) const noexcept  { return orderKey() < o.orderKey(); }
    bool operator<= (const PitchWord& o) const noexcept { return orderKey() <= o.orderKey(); }
    bool operator> (const PitchWord& o) const noexcept  { return orderKey() > o.orderKey(); }
    bool operator>= (const PitchWord& o) const noexcept { return orderKey() >= o.orderKey(); }
    bool operator== (const PitchWord& o) const noexcept { return orderKey() == o.orderKey(); }
    bool operator!= (const PitchWord& o) const noexcept { return orderKey() != o.orderKey(); }
};

// Kind 1 in its staff form, the pitch of a note as drawn: bit 0 rest, 1-5 accidental,
// 6-13 staff position in sign-and-magnitude (steps from the middle line, upward positive).
class StaffPitchWord : public MusicCode
{
public:
    StaffPitchWord() noexcept : MusicCode (pitchKind) {}
    StaffPitchWord (int position, AccidentalCode accidental) noexcept;
    StaffPitchWord (const PitchWord& pitch, ClefCode clef) noexcept;
    explicit StaffPitchWord (MusicCode code) noexcept : MusicCode (code) {}

    int position() const noexcept              { return getSignedField (6, 8); }
    AccidentalCode accidental() const noexcept { return static_cast<AccidentalCode> (getField (1, 5)); }
    bool isRest() const noexcept               { return testBit (0); }
    void setRest (bool rest) noexcept          { setBit (0, rest); }

    PitchWord toPitch (ClefCode clef) const noexcept;
};

// Kind 2: an interval. Bit 0 upward, 1-4 quality, 5-8 simple number (1-8), 9-12 extra octaves.
class IntervalWord : public MusicCode
{
public:
    IntervalWord (IntervalQualityCode quality, int number, int extraOctaves, bool upward) noexcept;
    // From a signed interval code; the code 0 gives quality 15, number 0, upward (still valid).
    explicit IntervalWord (IntervalCode code) noexcept;
    explicit IntervalWord (MusicCode code) noexcept : MusicCode (code) {}

    // Kind 2, not valid, all fields 0.
    static IntervalWord empty() noexcept;

    // The interval from the first pitch to the second.
    static IntervalWord between (const PitchWord& first, const PitchWord& second) noexcept;
    // Both classes in octave 4, the first moved down an octave when above the second:
    // always ascending, a unison when equal.
    static IntervalWord betweenPitchClasses (PitchClass a, PitchClass b) noexcept;

    IntervalQualityCode quality() const noexcept { return static_cast<IntervalQualityCode> (getField (1, 4)); }
    int number() const noexcept                  { return static_cast<int> (getField (5, 4)); }
    int extraOctaves() const noexcept            { return static_cast<int> (getField (9, 4)); }
    bool isUpward() const noexcept               { return testBit (0); }
    void setQuality (IntervalQualityCode q) noexcept { setField (1, 4, static_cast<std::uint32_t> (q)); }
    void setNumber (int n) noexcept                  { setField (5, 4, static_cast<std::uint32_t> (n)); }
    void setExtraOctaves (int k) noexcept            { setField (9, 4, static_cast<std::uint32_t> (k)); }
    void setUpward (bool up) noexcept                { setBit (0, up); }

    int direction() const noexcept     { return isUpward() ? 1 : -1; }
    bool isDescending() const noexcept { return ! isUpward(); }
    int steps() const noexcept         { return number() + 7 * extraOctaves(); }
    // No extra octaves.
    bool isSimple() const noexcept     { return extraOctaves() == 0; }
    // The quality exists for the number (isIntervalQualityCompatible).
    bool isQualityCompatible() const noexcept;
    // Signed semitone size; meaningless (large negative) for an impossible quality/number.
    int semitones() const noexcept;

    // "M3", "M3+", "major third up", "compound major third"... in the style's form.
    std::string describe (TextStyle style) const;

    // Quality 15 as argument matches any quality.
    bool isUnisonOf (IntervalQualityCode q) const noexcept { return is (1, q); }
    bool isSecondOf (IntervalQualityCode q) const noexcept { return is (2, q); }
    bool isFourthOf (IntervalQualityCode q) const noexcept { return is (4, q); }
    bool isFifthOf (IntervalQualityCode q) const noexcept  { return is (5, q); }
    bool isSixthOf (IntervalQualityCode q) const noexcept  { return is (6, q); }
    bool isOctaveOf (IntervalQualityCode q) const noexcept { return is (8, q); }
    bool isMinorSecond() const noexcept    { return is (2, IntervalQuality::minor); }
    bool isPerfectFourth() const noexcept  { return is (4, IntervalQuality::perfect); }
    bool isAugmentedSixth() const noexcept { return is (6, IntervalQuality::augmented); }
    bool isPerfectUnison() const noexcept  { return is (1, IntervalQuality::perfect); }
    bool isAugmented() const noexcept      { return quality() == IntervalQuality::augmented; }
    bool isThirdOf (IntervalQualityCode q) const noexcept   { return is (3, q); }
    bool isSeventhOf (IntervalQualityCode q) const noexcept { return is (7, q); }
    bool isMajorSecond() const noexcept     { return is (2, IntervalQuality::major); }
    bool isAugmentedFourth() const noexcept { return is (4, IntervalQuality::augmented); }
    // Perfect unison, fifth or octave; minor or major third or sixth.
    bool isConsonant() const noexcept;
    bool isDissonant() const noexcept { return ! isConsonant(); }

    // The complementary interval: number 9 - n, quality 12 - q, the other direction; the extra
    // octaves are dropped when asked. An interval without quality or number stays as it is.
    IntervalWord invert (bool dropOctaves) const noexcept;
    // A unison, second, third or fourth: larger intervals are inverted, extra octaves dropped.
    IntervalWord toIntervalClass() const noexcept;
    // The scale-degree code (degree * 16 + alteration) of the note this interval lies above a
    // tonic, measured against the major scale; 0 for an octave or an impossible quality.
    std::int16_t toScaleDegreeCode() const noexcept;
    // The ascending simple interval of a scale-degree code; for any code that is not a degree
    // 1-7 with alteration 1-3, the word of interval code -128 (quality 8, number 0, downward).
    static IntervalWord fromScaleDegreeCode (std::int16_t degreeCode) noexcept;
    bool isStep() const noexcept;
    bool isLeap() const noexcept           { return number() > 2; }
    bool hasSameDirectionAs (const IntervalWord& o) const noexcept { return isUpward() == o.isUpward(); }

    // Equality compares direction, quality, number and extra octaves (bits 0-12).
    bool operator== (const IntervalWord& o) const noexcept { return getField (0, 13) == o.getField (0, 13); }
    bool operator!= (const IntervalWord& o) const noexcept { return ! (*this == o); }

private:
    IntervalWord() noexcept : MusicCode (intervalKind) {}
    bool is (int n, IntervalQualityCode q) const noexcept
    {
        return number() == n && (q == IntervalQuality::none || quality() == q);
    }
};

// Tests on a plain interval number.
constexpr bool isUnisonNumber (int n) noexcept  { return n == 1; }
constexpr bool isSecondNumber (int n) noexcept  { return n == 2; }
constexpr bool isFourthNumber (int n) noexcept  { return n == 4; }
constexpr bool isFifthNumber (int n) noexcept   { return n == 5; }
constexpr bool isOctaveNumber (int n) noexcept  { return n == 8; }
constexpr bool isLeapNumber (int n) noexcept    { return n > 2; }
constexpr bool isPerfectIntervalNumber (int n) noexcept { return n == 1 || n == 4 || n == 5 || n == 8; }

// Whether a quality exists for a simple interval number: any quality with number 0 and
// the unknown quality 15 with any number; perfect only with 1, 4, 5, 8; minor and major
// only with 2, 3, 6, 7; diminished to quadruply diminished and augmented to quadruply
// augmented with every number; quintuply diminished only with 5, quintuply augmented
// only with 4.
bool isIntervalQualityCompatible (IntervalQualityCode quality, int number) noexcept;

// A compound interval size n (1 unison, 8 octave, 9 ninth...) split into whole extra
// octaves and a simple number 1-8: 1-8 give themselves with no extra octave, 9 a second
// and one octave, 15 an octave and one octave, 16 a second and two octaves. Sizes below 1
// give 0 for both.
int compoundExtraOctaves (int size) noexcept;
int compoundSimpleNumber (int size) noexcept;

constexpr int impossibleSemitones = -128;

// Semitone size of a simple interval; -128 for an impossible combination.
int intervalSemitones (IntervalQualityCode quality, int number) noexcept;

// The parts of IntervalWord::between: steps s is the letter distance of the two pitches.
int intervalNumberBetween (int steps) noexcept;
int extraOctavesBetween (int steps) noexcept;
IntervalQualityCode intervalQualityBetween (const PitchWord& first, const PitchWord& second) noexcept;

// The pitch an interval away; PitchWord::invalid() when the result would need more than a
// double accidental.
PitchWord transposePitch (const PitchWord& pitch, const IntervalWord& interval) noexcept;
// Transposes in octave 4 and answers the pitch class; 0 when the transposition fails.
PitchClass transposePitchClass (PitchClass pitchClass, const IntervalWord& interval) noexcept;

// The pitch of the given class at or below the pitch, within an octave, and the ascending
// interval from it up to the pitch.
IntervalWord intervalFromPitchClassBelow (PitchClass pitchClass, const PitchWord& pitch) noexcept;
// -1 when a is lower than b, 0 when both have the same pitch class, 1 otherwise.
int comparePitchesByClass (const PitchWord& a, const PitchWord& b) noexcept;
// The ordering of pitch sorts: comparePitchesByClass (a, b) < 0.
bool pitchLessByClass (const PitchWord& a, const PitchWord& b) noexcept;

// Staff positions count steps from the middle line, upward positive.
int clefReferenceLine (ClefCode clef) noexcept;
int staffPositionOfPitch (ClefCode clef, const PitchWord& pitch) noexcept;
LetterCode letterAtStaffPosition (ClefCode clef, int position) noexcept;
PitchWord pitchAtStaffPosition (ClefCode clef, int position, AccidentalCode accidental) noexcept;
