/*
 * Checks the packed 32-bit words for pitches, intervals and staff pitches, first bit by bit and
 * then through the arithmetic built on them. Tables of cases fix the field layout, MIDI numbers,
 * semitone sizes and spelled intervals. The later tests build on the earlier ones: positions of
 * notes on a staff are compared with pitches reached by transposing middle C. Many checks compare
 * raw words, so a wrong octave, a respelled note or a lost validity bit fails even where the sound
 * would be the same.
 */
#include "music/MusicCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace
{
// Puts the letter first and the octave last, as in a written note name: pitch (F, s, 4) is F sharp
// in octave 4.
PitchWord pitch (LetterCode letter, AccidentalCode accidental, int octave)
{
    return PitchWord (letter, accidental, octave);
}

using namespace Letter;
constexpr AccidentalCode bb = Accidental::doubleFlat, b = Accidental::flat, n = Accidental::natural,
                         s = Accidental::sharp, ss = Accidental::doubleSharp;

// A MusicCode with its field helpers public, for testing the raw word.
struct RawCode : MusicCode
{
    using MusicCode::MusicCode;
};
} // namespace

TEST (MusicCode, FieldAccess)
{
    const PitchWord p = pitch (A, n, 4);
    // The kind is the top byte of the word, bits 24 to 31, and a pitch has kind 1.
    EXPECT_EQ (p.getField (24, 8), 1u);
    EXPECT_EQ (p.kind(), 1u);
    EXPECT_TRUE (p.isValid());

    RawCode code;
    code.setField (8, 4, 16); // masked to 4 bits
    EXPECT_EQ (code.getField (8, 4), 0u);
    // The value lands at bit 8 with nothing around it: 0xB shifted by 8 is 0xB00.
    code.setField (8, 4, 0xB);
    EXPECT_EQ (code.raw(), 0xB00u);

    // Full-width fields are well defined.
    code.setField (0, 32, 0xDEADBEEF);
    // Shifting a 32-bit value by 32 is undefined in C++, so a mask for the full width cannot come
    // from the usual shift. This width is the boundary case.
    EXPECT_EQ (code.getField (0, 32), 0xDEADBEEFu);
    EXPECT_EQ (code.getField (31, 1), 1u);
    EXPECT_EQ (code.getField (32, 1), 0u); // out of range
    // Bits 30 to 33 would run past the word. The write is dropped whole, not cut to the two bits
    // that fit, so the value stays as it was.
    code.setField (30, 4, 0xF);            // does not fit: ignored
    EXPECT_EQ (code.raw(), 0xDEADBEEFu);
}

TEST (MusicCode, SignedFieldIsSignAndMagnitude)
{
    RawCode code;
    code.setSignedField (6, 8, -3);
    // An 8-bit field at bit 6 covers bits 6 to 13. The top one is the sign and the lower seven
    // hold the magnitude, so -3 is stored as 3 with bit 13 set.
    EXPECT_TRUE (code.testBit (13));
    EXPECT_EQ (code.getField (6, 7), 3u);
    EXPECT_EQ (code.getSignedField (6, 8), -3);
    // A positive value has to clear the sign bit left by the previous write, or it would read back
    // as -5.
    code.setSignedField (6, 8, 5);
    EXPECT_FALSE (code.testBit (13));
    EXPECT_EQ (code.getSignedField (6, 8), 5);

    // The most negative int has no positive magnitude: its low bits, all zero, are stored.
    code.setSignedField (6, 8, std::numeric_limits<int>::min());
    EXPECT_TRUE (code.testBit (13));
    EXPECT_EQ (code.getField (6, 7), 0u);
    // At full width 31 bits remain for the magnitude, just enough for the largest int, so this is
    // the most negative value that survives the round trip.
    code.setSignedField (0, 32, -std::numeric_limits<int>::max());
    EXPECT_EQ (code.getSignedField (0, 32), -std::numeric_limits<int>::max());
}

TEST (MusicCode, ValidityAndReset)
{
    PitchWord p = pitch (C, s, 4);
    p.setValid (false);
    // Bit 23 is the validity flag. Clearing it also removes letter, accidental and octave, so all
    // invalid pitches made this way are the same word.
    EXPECT_EQ (p.raw(), 0x01000000u); // fields gone, kind kept
    p.setValid (true);
    EXPECT_TRUE (p.isValid());

    // All bits below the kind start as ones, so the result shows exactly which of them the reset
    // clears: bits 0 to 21.
    RawCode code (0x01FFFFFFu);
    code.resetFields();
    EXPECT_EQ (code.raw(), 0x01C00000u); // bit 22 left as it was, bit 23 set
}

TEST (PitchWord, LayoutAndAccessors)
{
    // A pitch class is letter * 8 + accidental with C as letter 0, so 27 is 3 * 8 + 3: F with a
    // sharp.
    const PitchWord p (PitchClass (27), 4); // F#4
    EXPECT_EQ (p.letter(), F);
    EXPECT_EQ (p.accidental(), s);
    EXPECT_EQ (p.octave(), 4);
    EXPECT_EQ (p.pitchClass(), 27);
    // The octave is stored plus one at bit 8, so 4 becomes 5. The letter is at bit 4 and the
    // accidental at bit 1, below kind 1 and the validity bit.
    EXPECT_EQ (p.raw(), 0x01800000u | (5u << 8) | (3u << 4) | (3u << 1));

    // Empty and invalid are different states: a default pitch carries no note but is valid. Its
    // octave field is 0, which reads as -1 because of the offset.
    const PitchWord empty;
    EXPECT_TRUE (empty.isEmpty());
    EXPECT_TRUE (empty.isValid());
    EXPECT_EQ (empty.octave(), -1);

    const PitchWord rest = PitchWord::rest();
    EXPECT_TRUE (rest.isRest());
    EXPECT_FALSE (rest.isEmpty());

    EXPECT_EQ (PitchClasses::make (B, n), 50);
}

TEST (PitchClasses, LetterIsAnArithmeticShiftAccidentalASignedRemainder)
{
    struct Case
    {
        PitchClass pc;
        LetterCode letter;
        AccidentalCode accidental;
    };
    // Negative input shows the two roundings. -9 shifted right by 3 rounds down to -2, while -9 %
    // 8 keeps the sign and gives -1, so letter * 8 + accidental does not restore a negative value.
    // 63 is split into 7 and 7 without any check that a seventh letter exists.
    const Case cases[] = {
        { 2, C, n }, { 9, D, b }, { 50, B, n }, { 63, 7, 7 },
        { -1, -1, -1 }, { -3, -1, -3 }, { -8, -1, 0 }, { -9, -2, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pc);
        EXPECT_EQ (PitchClasses::letterOf (c.pc), c.letter);
        EXPECT_EQ (PitchClasses::accidentalOf (c.pc), c.accidental);
    }
}

TEST (PitchWord, MidiNumbers)
{
    struct Case
    {
        PitchWord p;
        int midi;
    };
    // The number is 12 * (octave + 1) plus the letter's semitones and the accidental, so B sharp 3
    // is 48 + 11 + 1 = 60. Results outside 0 to 127 answer -1: B double sharp 10 would be 145, and
    // C flat -1 falls one below zero.
    const Case cases[] = {
        { pitch (A, n, 4), 69 },  { pitch (C, n, 4), 60 },   { pitch (B, s, 3), 60 },
        { pitch (C, b, 4), 59 },  { pitch (B, ss, 10), -1 }, { pitch (C, n, -1), 0 },
        { pitch (G, n, 9), 127 }, { pitch (E, bb, 4), 62 },  { pitch (C, b, -1), -1 },
        { PitchWord (pitch (C, n, 0).pitchClass(), -1), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p.raw());
        EXPECT_EQ (c.p.midiNumber(), c.midi);
    }
}

TEST (PitchWord, OrderBySpellingNotSound)
{
    // Octave is compared first, then letter, then accidental. B sharp 3 and C4 are both MIDI 60
    // but are ordered by octave, and D double flat is above C double sharp although it sounds
    // lower.
    EXPECT_TRUE (pitch (B, s, 3) < pitch (C, n, 4));
    EXPECT_TRUE (pitch (C, b, 4) > pitch (B, n, 3));
    EXPECT_TRUE (pitch (C, n, 4) < pitch (C, s, 4));
    EXPECT_TRUE (pitch (D, bb, 4) > pitch (C, ss, 4));
    EXPECT_TRUE (pitch (C, n, 4) == pitch (C, n, 4));
}

TEST (IntervalWord, FromCode)
{
    // The code is quality * 16 + number, and its sign is the direction: 114 is 7 * 16 + 2, a major
    // second up, and -101 is 6 * 16 + 5, a perfect fifth down.
    const IntervalWord up (IntervalCode (114));
    EXPECT_EQ (up.quality(), IntervalQuality::major);
    EXPECT_EQ (up.number(), 2);
    EXPECT_TRUE (up.isUpward());
    EXPECT_EQ (up.semitones(), 2);

    const IntervalWord down (IntervalCode (-101));
    EXPECT_EQ (down.quality(), IntervalQuality::perfect);
    EXPECT_EQ (down.number(), 5);
    EXPECT_TRUE (down.isDescending());
    EXPECT_EQ (down.semitones(), -7);

    // Code 0 gives a valid word with number 0 and quality 15, which differs from the empty
    // interval: that one has only its kind.
    const IntervalWord none (IntervalCode (0));
    EXPECT_TRUE (none.isValid());
    EXPECT_EQ (none.quality(), 15);
    EXPECT_EQ (none.number(), 0);

    EXPECT_FALSE (IntervalWord::empty().isValid());
    EXPECT_EQ (IntervalWord::empty().kind(), 2u);
}

TEST (IntervalWord, Semitones)
{
    struct Case
    {
        IntervalQualityCode q;
        int number, semitones;
    };
    // -128 marks a quality and number that have no size together, such as a minor fourth or a
    // perfect third. Above 8 each quality adds one more semitone, so quality 12 on an octave gives
    // 12 + 5 = 17.
    const Case cases[] = {
        { 4, 5, 6 },  { 4, 7, 9 },  { 3, 4, 3 },  { 4, 1, -128 }, { 5, 2, 1 },  { 5, 4, -128 },
        { 6, 1, 0 },  { 6, 8, 12 }, { 6, 3, -128 }, { 7, 6, 9 }, { 7, 7, 11 }, { 8, 1, 1 },
        { 8, 4, 6 },  { 8, 6, 10 }, { 9, 2, 4 },  { 12, 8, 17 }, { 15, 1, -128 }, { 13, 1, -128 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (intervalSemitones (c.q, c.number), c.semitones) << c.q << " " << c.number;

    // Extra octaves are added before the direction is applied: a major second of 2 plus 12 is 14,
    // then negated.
    EXPECT_EQ (IntervalWord (IntervalQuality::major, 2, 1, false).semitones(), -14);
}

TEST (IntervalWord, Between)
{
    struct Case
    {
        PitchWord from, to;
        IntervalQualityCode quality;
        int number, octaves;
        bool upward;
    };
    // An exact octave is number 8 with no extra octaves, and only larger intervals count them: C4
    // to D5 is a second plus one octave, C4 to C6 an octave plus one. With equal letter and octave
    // the accidental decides the direction, so C sharp to C goes down, and equal pitches count as
    // upward.
    const Case cases[] = {
        { pitch (C, n, 4), pitch (E, n, 4), 7, 3, 0, true },
        { pitch (E, n, 4), pitch (C, n, 4), 7, 3, 0, false },
        { pitch (C, n, 4), pitch (C, n, 4), 6, 1, 0, true },
        { pitch (C, n, 4), pitch (C, n, 5), 6, 8, 0, true },
        { pitch (C, n, 4), pitch (D, n, 5), 7, 2, 1, true },
        { pitch (C, n, 4), pitch (C, n, 6), 6, 8, 1, true },
        { pitch (B, n, 3), pitch (F, n, 4), 4, 5, 0, true },
        { pitch (F, n, 4), pitch (B, n, 4), 8, 4, 0, true },
        { pitch (C, s, 4), pitch (C, n, 4), 8, 1, 0, false },
        { pitch (C, n, 4), pitch (C, ss, 4), 9, 1, 0, true },
        { pitch (E, n, 4), pitch (C, s, 5), 7, 6, 0, true },
        { pitch (E, s, 4), pitch (C, n, 5), 4, 6, 0, true },
        { pitch (C, n, 4), pitch (G, s, 4), 8, 5, 0, true },
        { pitch (C, s, 4), pitch (G, n, 4), 4, 5, 0, true },
        { pitch (B, b, 3), pitch (F, s, 4), 8, 5, 0, true },   // base diminished, upper sharper by 2
        { pitch (F, s, 4), pitch (B, b, 4), 4, 4, 0, true },   // base augmented, lower sharper by 2
        { pitch (F, s, 4), pitch (B, n, 4), 6, 4, 0, true },   // augmented shrinks to perfect
        { pitch (E, n, 4), pitch (F, b, 4), 4, 2, 0, true },   // diminished second
        { pitch (G, n, 4), pitch (D, b, 4), 8, 4, 0, false },  // augmented fourth down
        { pitch (B, s, 3), pitch (F, b, 4), 2, 5, 0, true },   // triply diminished fifth
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from.raw()) + " -> " + std::to_string (c.to.raw()));
        const IntervalWord i = IntervalWord::between (c.from, c.to);
        EXPECT_EQ (i.quality(), c.quality);
        EXPECT_EQ (i.number(), c.number);
        EXPECT_EQ (i.extraOctaves(), c.octaves);
        EXPECT_EQ (i.isUpward(), c.upward);
    }
}

TEST (IntervalWord, BetweenPitchClassesAlwaysAscends)
{
    // Pitch classes have no octave, so the second is taken as the next one above: G to C is a
    // fourth up, not a fifth down.
    const IntervalWord i = IntervalWord::betweenPitchClasses (PitchClasses::make (G, n), PitchClasses::make (C, n));
    EXPECT_TRUE (i.isPerfectFourth());
    EXPECT_TRUE (i.isUpward());
    EXPECT_TRUE (IntervalWord::betweenPitchClasses (27, 27).isPerfectUnison());
}

TEST (IntervalWord, Predicates)
{
    const IntervalWord m2 (IntervalQuality::minor, 2, 0, false);
    EXPECT_TRUE (m2.isMinorSecond());
    // Passing none as the quality matches a second of whatever quality; a named quality must match
    // exactly.
    EXPECT_TRUE (m2.isSecondOf (IntervalQuality::none));
    EXPECT_FALSE (m2.isSecondOf (IntervalQuality::major));
    EXPECT_TRUE (m2.isStep());
    EXPECT_FALSE (m2.isLeap());

    const IntervalWord a2 (IntervalQuality::augmented, 2, 0, true); // 3 semitones: not a step
    EXPECT_FALSE (a2.isStep());
    EXPECT_TRUE (a2.isAugmented());
    EXPECT_TRUE (IntervalWord (IntervalQuality::augmented, 6, 0, true).isAugmentedSixth());
    EXPECT_TRUE (IntervalWord (IntervalQuality::perfect, 8, 0, true).isOctaveOf (IntervalQuality::none));
    EXPECT_FALSE (m2.hasSameDirectionAs (a2));

    EXPECT_EQ (IntervalWord (7, 3, 1, true), IntervalWord (7, 3, 1, true));
    EXPECT_NE (IntervalWord (7, 3, 1, true), IntervalWord (7, 3, 1, false));
    // Counts the interval's full size, not the distance in letters: a third with two extra octaves
    // is 3 + 2 * 7 = 17.
    EXPECT_EQ (IntervalWord (7, 3, 2, true).steps(), 17);

    for (int number : { 1, 4, 5, 8 })
        EXPECT_TRUE (isPerfectIntervalNumber (number));
    // 0 is the number of a word without an interval and must not count as perfect.
    for (int number : { 0, 2, 3, 6, 7 })
        EXPECT_FALSE (isPerfectIntervalNumber (number));
}

TEST (Transposition, Pitches)
{
    struct Case
    {
        PitchWord from;
        IntervalWord by;
        PitchWord expected;
    };
    // Letter and sound are worked out separately: E flat 4 is 63, a diminished fifth adds 6, and
    // 69 on the letter B (71) needs a double flat. The result is not respelled as A.
    const Case cases[] = {
        { pitch (C, n, 4), IntervalWord (7, 3, 0, true), pitch (E, n, 4) },
        { pitch (C, n, 4), IntervalWord (7, 2, 0, false), pitch (B, b, 3) },
        { pitch (B, n, 3), IntervalWord (5, 2, 0, true), pitch (C, n, 4) },
        { pitch (G, s, 4), IntervalWord (8, 2, 0, true), pitch (A, ss, 4) },
        { pitch (C, n, 4), IntervalWord (7, 2, 1, true), pitch (D, n, 5) },
        { pitch (D, n, 5), IntervalWord (7, 2, 1, false), pitch (C, n, 4) },
        { pitch (F, n, 4), IntervalWord (6, 8, 0, false), pitch (F, n, 3) },
        { pitch (E, b, 4), IntervalWord (4, 5, 0, true), pitch (B, bb, 4) },
        // Representable pitches beyond the MIDI range keep their spelling.
        { pitch (C, n, 10), IntervalWord (7, 2, 0, true), pitch (D, n, 10) },
        { pitch (A, n, 13), IntervalWord (6, 8, 0, false), pitch (A, n, 12) },
        { pitch (C, n, -1), IntervalWord (6, 8, 0, true), pitch (C, n, 0) },
    };
    for (const auto& c : cases)
    {
        const PitchWord result = transposePitch (c.from, c.by);
        EXPECT_TRUE (result.isValid());
        EXPECT_EQ (result.raw(), c.expected.raw()) << c.from.raw();
    }

    // C5 would need an accidental four semitones up.
    const PitchWord failed = transposePitch (pitch (B, ss, 4), IntervalWord (8, 2, 0, true));
    EXPECT_FALSE (failed.isValid());
    EXPECT_TRUE (failed.isEmpty());

    // Octaves below -1 or above 14 cannot be stored: such a result is the invalid pitch,
    // not a pitch in a wrapped octave.
    for (const auto& [from, by] : { std::pair { pitch (C, n, -1), IntervalWord (5, 2, 0, false) },
                                    std::pair { pitch (C, n, -1), IntervalWord (6, 8, 0, false) },
                                    std::pair { pitch (B, n, 14), IntervalWord (5, 2, 0, true) },
                                    std::pair { pitch (C, n, 14), IntervalWord (6, 8, 0, true) } })
    {
        // The octave is stored plus one in four bits. Without a range check octave 15 would be
        // stored as 16, wrap to 0 and read as octave -1.
        const PitchWord outside = transposePitch (from, by);
        EXPECT_FALSE (outside.isValid()) << from.raw();
        EXPECT_TRUE (outside.isEmpty()) << from.raw();
    }
}

TEST (Transposition, PitchClasses)
{
    EXPECT_EQ (transposePitchClass (PitchClasses::make (D, n), IntervalWord (IntervalCode (101))),
               PitchClasses::make (A, n));
    // A pitch class has no validity bit, so a spelling that cannot be written is answered with 0,
    // where the pitch version reports it through isValid.
    EXPECT_EQ (transposePitchClass (PitchClasses::make (B, ss), IntervalWord (8, 2, 0, true)), 0);
}

TEST (StaffPositions, PositionsOfPitches)
{
    // Position 0 is the middle line and each letter step counts one, upward positive. The treble
    // middle line is B4, so G4 is at -2 and C4 at -6.
    EXPECT_EQ (staffPositionOfPitch (Clef::treble, pitch (G, n, 4)), -2);
    EXPECT_EQ (staffPositionOfPitch (Clef::bass, pitch (D, n, 3)), 0);
    EXPECT_EQ (staffPositionOfPitch (Clef::alto, pitch (C, n, 4)), 0);
    EXPECT_EQ (staffPositionOfPitch (Clef::treble, pitch (C, n, 4)), -6);
    EXPECT_EQ (clefReferenceLine (Clef::soprano), -4);
    EXPECT_EQ (clefReferenceLine (99), 0);

    // Every clef names its middle line consistently with its pitch positions.
    for (ClefCode clef = Clef::treble; clef <= Clef::frenchViolin; ++clef)
    {
        SCOPED_TRACE (clef);
        for (int position = -12; position <= 12; ++position)
        {
            const PitchWord p = pitchAtStaffPosition (clef, position, n);
            ASSERT_TRUE (p.isValid());
            EXPECT_EQ (p.letter(), letterAtStaffPosition (clef, position));
            EXPECT_EQ (staffPositionOfPitch (clef, p), position);
        }
    }
    EXPECT_EQ (letterAtStaffPosition (Clef::percussion, 3), C);
}

TEST (StaffPositions, PitchesAtPositions)
{
    EXPECT_EQ (pitchAtStaffPosition (Clef::treble, 0, n).raw(), pitch (B, n, 4).raw());
    EXPECT_EQ (pitchAtStaffPosition (Clef::bass, 0, n).raw(), pitch (D, n, 3).raw());
    EXPECT_EQ (pitchAtStaffPosition (Clef::alto, 1, s).raw(), pitch (D, s, 4).raw());
    // Counting down from B4, seven steps reach B3 and two more reach G3. Positions below the
    // middle line test that the octave changes between C and B and that negative steps round the
    // right way.
    EXPECT_EQ (pitchAtStaffPosition (Clef::treble, -9, b).raw(), pitch (G, b, 3).raw());
    EXPECT_EQ (pitchAtStaffPosition (Clef::treble, -6, s).raw(), pitch (C, s, 4).raw());
}

// Every position of every clef (and of an unknown clef) with every accidental reads as the
// note reached from C4 by the interval of that many steps: major or perfect upward, minor or
// perfect downward, spelled as a white key and then given the accidental. Positions beyond
// the octave field's range (octaves -1 to 14) are not pitches.
TEST (StaffPositions, PitchesAtPositionsMatchIntervalsFromMiddleC)
{
    const PitchWord middleC = pitch (C, n, 4);
    for (ClefCode clef = 0; clef <= Clef::frenchViolin + 1; ++clef)
        for (int position = -127; position <= 127; ++position)
            for (AccidentalCode accidental = 0; accidental < 8; ++accidental)
            {
                SCOPED_TRACE (testing::Message() << "clef " << clef << " position " << position << " accidental "
                                                 << accidental);
                // Distance from C4 in letter steps. Under the treble clef C4 is at -6, so position
                // 0 gives 6 steps: number 7 with no extra octave, a major seventh up to B4.
                const int d = position - staffPositionOfPitch (clef, middleC);
                const int steps = std::abs (d);
                // Subtracting one keeps a full octave as number 8 instead of a unison plus an
                // octave: 7 steps give no extra octave, 8 steps give one.
                const int extraOctaves = steps == 0 ? 0 : (steps - 1) / 7;
                const PitchWord actual = pitchAtStaffPosition (clef, position, accidental);
                // First happens at 113 steps, where (113 - 1) / 7 is 16. That is more than sixteen
                // octaves from C4, while pitches reach only from octave -1 to 14.
                if (extraOctaves > 15)
                {
                    // Farther than the interval's octave field reaches, and far outside the
                    // octave field of a pitch.
                    EXPECT_FALSE (actual.isValid());
                    continue;
                }
                PitchWord expected = pitch (C, accidental, 4);
                if (d != 0)
                {
                    int number = steps % 7 + 1;
                    if (number == 1)
                        number = 8;
                    const bool perfect = number == 4 || number == 5 || number == 8;
                    // From C the white keys above lie at major or perfect intervals and those
                    // below at minor or perfect ones: B3 is a minor second down, A3 a minor third.
                    // These qualities therefore land on a note without an accidental.
                    const IntervalQualityCode quality = perfect ? IntervalQuality::perfect
                                                        : d > 0 ? IntervalQuality::major
                                                                : IntervalQuality::minor;
                    expected = transposePitch (middleC, IntervalWord (quality, number, extraOctaves, d > 0));
                    // An invalid result must keep its raw form, because the raw words are compared
                    // next; writing an accidental into it would make them differ.
                    if (expected.isValid())
                        expected.setAccidental (accidental);
                }
                EXPECT_EQ (actual.raw(), expected.raw());
            }
}

TEST (StaffPitchWord, LayoutAndRoundTrip)
{
    const StaffPitchWord w (-3, s);
    // -3 is stored as magnitude 3 at bit 6 with its sign at bit 13. The accidental is at bit 1,
    // the same place as in a pitch.
    EXPECT_EQ (w.raw(), 0x01800000u | (1u << 13) | (3u << 6) | (3u << 1));
    EXPECT_EQ (w.position(), -3);
    EXPECT_EQ (w.accidental(), s);

    const PitchWord fSharp = pitch (F, s, 5);
    const StaffPitchWord onStaff (fSharp, Clef::treble);
    // From B4 on the middle line, F5 is four steps up. The accidental is carried along but does
    // not move the note.
    EXPECT_EQ (onStaff.position(), 4);
    EXPECT_EQ (onStaff.toPitch (Clef::treble).raw(), fSharp.raw());

    // A rest has no pitch to place, so it goes through both conversions as a rest, whatever the
    // clef.
    const StaffPitchWord rest (PitchWord::rest(), Clef::bass);
    EXPECT_TRUE (rest.isRest());
    EXPECT_TRUE (rest.toPitch (Clef::bass).isRest());
}

TEST (IntervalWord, QualityCompatibleWithNumber)
{
    // Rows: quality; columns: numbers 1 to 8 ('x' compatible).
    const struct { IntervalQualityCode quality; const char* numbers; } table[] = {
        { 0, "....x..." }, { 1, "xxxxxxxx" }, { 4, "xxxxxxxx" },  { 5, ".xx..xx." },
        { 6, "x..xx..x" }, { 7, ".xx..xx." }, { 8, "xxxxxxxx" },  { 11, "xxxxxxxx" },
        { 12, "...x...." }, { 15, "xxxxxxxx" }, { 13, "........" },
    };
    for (const auto& row : table)
    {
        // Number 0 goes with every quality in the table, even 13, which fits none of the numbers 1
        // to 8.
        EXPECT_TRUE (isIntervalQualityCompatible (row.quality, 0)) << row.quality;
        for (int number = 1; number <= 8; ++number)
            EXPECT_EQ (isIntervalQualityCompatible (row.quality, number), row.numbers[number - 1] == 'x')
                << "quality " << row.quality << " number " << number;
    }
}

TEST (IntervalWord, CompoundSizesSplitIntoOctavesAndSimpleNumbers)
{
    // The octave keeps number 8, so octaves are split off only from 9 on: 15 is one octave plus 8,
    // not two plus 1. 113 is 15 * 7 + 8, the largest size whose extra octaves still fit the
    // interval word. Sizes below 1 give zero for both parts.
    const struct { int size, extraOctaves, number; } cases[] = {
        { 1, 0, 1 }, { 7, 0, 7 },  { 8, 0, 8 },  { 9, 1, 2 },   { 10, 1, 3 }, { 14, 1, 7 },
        { 15, 1, 8 }, { 16, 2, 2 }, { 22, 2, 8 }, { 113, 15, 8 }, { 0, 0, 0 },  { -3, 0, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (compoundExtraOctaves (c.size), c.extraOctaves) << c.size;
        EXPECT_EQ (compoundSimpleNumber (c.size), c.number) << c.size;
    }
}
