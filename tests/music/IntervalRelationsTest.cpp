/*
 * Checks the packed words of MusicCode: the fields they expose, the predicates on interval quality
 * and number, inversion, reduction to an interval class, scale degree codes, and the relations
 * between pitches. Intervals are built with the helpers up and down, which differ only in the
 * direction they pass on, so an expected result states its direction as well as its size. Where a
 * function has many inputs, a table of cases runs through one loop and the failing case is
 * streamed into the message. The tests share these helpers and the constants, but no changing
 * state.
 */
#include "music/MusicCode.h"

#include <gtest/gtest.h>

namespace music_interval_relations_test
{

namespace
{
using namespace Letter;
constexpr AccidentalCode b = Accidental::flat, n = Accidental::natural, s = Accidental::sharp;

IntervalWord up (IntervalQualityCode quality, int number, int octaves = 0)
{
    return IntervalWord (quality, number, octaves, true);
}

IntervalWord down (IntervalQualityCode quality, int number, int octaves = 0)
{
    return IntervalWord (quality, number, octaves, false);
}

// The codes are ordered around perf = 6, and an interval and its inversion have codes that add up
// to 12: maj 7 with min 5, aug 8 with dim 4, and the bare 9 with 3 used below. The value any is
// passed to isThirdOf and isSeventhOf to accept whatever quality the interval has.
constexpr IntervalQualityCode dim = 4, min = 5, perf = 6, maj = 7, aug = 8, any = 15;
} // namespace

TEST (IntervalRelations, NamedFields)
{
    // 118 is 7 * 16 + 6. Bits are counted here from the high end of the byte, so bits 1 to 4 give
    // the quality 7 (major) and bits 5 to 8 the number 6.
    const IntervalWord major6 (IntervalCode (118));
    EXPECT_EQ (major6.getBits1To4(), 7u);
    EXPECT_EQ (major6.getBits5To8(), 6u);
    EXPECT_FALSE (major6.isBits1To4FullAndBits5To8Zero());
    EXPECT_TRUE (IntervalWord (IntervalCode (0)).isBits1To4FullAndBits5To8Zero());

    // In this word bits are counted from the low end, the opposite of the interval above: A23
    // fills bits 0 to 11 and B fills bits 12 to 15.
    const MusicCode chordWord (0x0380BA23u);
    EXPECT_EQ (chordWord.getBits0To11(), 0xA23u);
    EXPECT_EQ (chordWord.getBits12To15(), 0xBu);
    EXPECT_FALSE (chordWord.isBits0To11Zero());
    EXPECT_TRUE (MusicCode (0x0380F000u).isBits0To11Zero());
}

TEST (IntervalRelations, QualityPredicates)
{
    EXPECT_TRUE (up (maj, 3).isThirdOf (maj));
    EXPECT_TRUE (up (min, 3).isThirdOf (any));
    EXPECT_FALSE (up (min, 3).isThirdOf (maj));
    EXPECT_TRUE (down (dim, 7).isSeventhOf (dim));
    // The wildcard frees only the quality; the number must still match, so a sixth is no seventh
    // of any kind.
    EXPECT_FALSE (up (dim, 6).isSeventhOf (any));
    EXPECT_TRUE (up (maj, 2).isMajorSecond());
    EXPECT_FALSE (up (min, 2).isMajorSecond());
    EXPECT_TRUE (up (aug, 4).isAugmentedFourth());
    EXPECT_FALSE (up (perf, 4).isAugmentedFourth());
}

TEST (IntervalRelations, Consonance)
{
    struct Case { IntervalQualityCode quality; int number; bool consonant; };
    // Neither quality nor number decides alone: the perfect fourth is dissonant though the fifth
    // is consonant, and altered fifths and octaves are dissonant. Numbers 0 and 9 lie outside 1 to
    // 8 and count as dissonant even with a perfect quality.
    const Case cases[] = {
        { perf, 1, true }, { perf, 5, true }, { perf, 8, true },
        { min, 3, true }, { maj, 3, true }, { min, 6, true }, { maj, 6, true },
        { aug, 1, false }, { dim, 5, false }, { aug, 5, false }, { dim, 8, false },
        { aug, 6, false }, { dim, 3, false },
        { maj, 2, false }, { perf, 4, false }, { aug, 4, false }, { min, 7, false },
        { perf, 0, false }, { perf, 9, false },
    };
    for (const Case& c : cases)
    {
        const IntervalWord w = up (c.quality, c.number);
        EXPECT_EQ (w.isConsonant(), c.consonant) << int (c.quality) << "/" << c.number;
        EXPECT_EQ (w.isDissonant(), ! c.consonant) << int (c.quality) << "/" << c.number;
    }
    // Extra octaves and direction do not change consonance.
    EXPECT_TRUE (down (maj, 3, 2).isConsonant());
}

TEST (IntervalRelations, Inversion)
{
    // The direction flips, the numbers add up to 9 and the quality codes to 12: a major third up
    // (7, 3) becomes a minor sixth down (5, 6).
    EXPECT_EQ (up (maj, 3).invert (false), down (min, 6));
    EXPECT_EQ (up (aug, 4).invert (false), down (dim, 5));
    EXPECT_EQ (down (perf, 5).invert (false), up (perf, 4));
    EXPECT_EQ (up (perf, 8).invert (false), down (perf, 1));
    EXPECT_EQ (up (9, 2).invert (false), down (3, 7)); // doubly augmented <-> doubly diminished

    // Extra octaves are kept unless dropped.
    EXPECT_EQ (up (maj, 2, 1).invert (false), down (min, 7, 1));
    EXPECT_EQ (up (maj, 2, 1).invert (true), down (min, 7));

    // Inverting twice gives the interval back.
    const IntervalWord tenth = down (min, 3, 1);
    EXPECT_EQ (tenth.invert (false).invert (false), tenth);

    // The cleared interval has no complement and stays cleared.
    const IntervalWord cleared (IntervalCode (0));
    EXPECT_TRUE (cleared.invert (true).isBits1To4FullAndBits5To8Zero());
}

TEST (IntervalRelations, IntervalClass)
{
    // A compound perfect fifth becomes a perfect fourth without extra octaves.
    const IntervalWord compoundFifth = up (perf, 5, 1);
    const IntervalWord fourth = compoundFifth.toIntervalClass();
    EXPECT_TRUE (fourth.isPerfectFourth());
    EXPECT_EQ (fourth.extraOctaves(), 0);

    // Numbers up to the fourth keep their direction and lose only their octaves. Larger ones are
    // inverted, so a minor seventh up becomes a major second down. The augmented fourth is the
    // widest that stays.
    EXPECT_EQ (up (maj, 3, 2).toIntervalClass(), up (maj, 3));
    EXPECT_EQ (up (aug, 4).toIntervalClass(), up (aug, 4));
    EXPECT_EQ (up (min, 7).toIntervalClass(), down (maj, 2));
    EXPECT_EQ (up (perf, 8).toIntervalClass(), down (perf, 1));
}

TEST (IntervalRelations, ScaleDegreeCodes)
{
    // Every degree with every alteration goes there and back.
    struct Case { std::int16_t code; IntervalQualityCode quality; int number; };
    // A code is 16 times the number plus 1, 2 or 3 for lowered, plain or raised: the major sixth
    // is 6 * 16 + 2 = 98. Lowered means diminished for 1, 4 and 5 and minor for the others.
    const Case cases[] = {
        { 17, dim, 1 }, { 18, perf, 1 }, { 19, aug, 1 },
        { 33, min, 2 }, { 34, maj, 2 }, { 35, aug, 2 },
        { 49, min, 3 }, { 50, maj, 3 }, { 51, aug, 3 },
        { 65, dim, 4 }, { 66, perf, 4 }, { 67, aug, 4 },
        { 81, dim, 5 }, { 82, perf, 5 }, { 83, aug, 5 },
        { 97, min, 6 }, { 98, maj, 6 }, { 99, aug, 6 },
        { 113, min, 7 }, { 114, maj, 7 }, { 115, aug, 7 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ (up (c.quality, c.number).toScaleDegreeCode(), c.code) << c.code;
        EXPECT_EQ (IntervalWord::fromScaleDegreeCode (c.code), up (c.quality, c.number)) << c.code;
    }

    // Extra octaves are ignored; octaves and impossible qualities have no degree.
    EXPECT_EQ (up (maj, 6, 2).toScaleDegreeCode(), 98);
    EXPECT_EQ (up (perf, 8).toScaleDegreeCode(), 0);
    EXPECT_EQ (up (maj, 4).toScaleDegreeCode(), 0);
    EXPECT_EQ (up (perf, 3).toScaleDegreeCode(), 0);
    // A diminished third exists, but the lowest code of the third degree, 49, already means minor,
    // so the answer is 0.
    EXPECT_EQ (up (dim, 3).toScaleDegreeCode(), 0);
    EXPECT_EQ (up (9, 4).toScaleDegreeCode(), 0);
    EXPECT_EQ (IntervalWord (IntervalCode (0)).toScaleDegreeCode(), 0);

    // Codes that are no degree give quality 8, number 0, downward.
    for (const std::int16_t code : { 0, 16, 20, 18 + 128, 0x82, -18 })
    {
        // 16 and 20 miss the alteration range 1 to 3 on either side, and 0x82 has the number 8.
        // The number 0 tells such a result from a real degree, whose number is 1 to 7.
        const IntervalWord w = IntervalWord::fromScaleDegreeCode (code);
        EXPECT_EQ (w.quality(), aug) << code;
        EXPECT_EQ (w.number(), 0) << code;
        EXPECT_FALSE (w.isUpward()) << code;
    }
}

TEST (IntervalRelations, IntervalFromPitchClassBelow)
{
    // The class is taken at or below the pitch, never above it.
    EXPECT_EQ (intervalFromPitchClassBelow (PitchClasses::make (C, n), PitchWord (G, n, 4)), up (perf, 5));
    // Octave numbers change at C, so the A below C4 is A3 and the interval is a minor third, not a
    // sixth.
    EXPECT_EQ (intervalFromPitchClassBelow (PitchClasses::make (A, n), PitchWord (C, n, 4)), up (min, 3));
    EXPECT_EQ (intervalFromPitchClassBelow (PitchClasses::make (E, n), PitchWord (E, n, 4)), up (perf, 1));
    EXPECT_EQ (intervalFromPitchClassBelow (PitchClasses::make (F, s), PitchWord (C, n, 5)), up (dim, 5));
    EXPECT_EQ (intervalFromPitchClassBelow (PitchClasses::make (B, b), PitchWord (A, n, 2)), up (maj, 7));
}

TEST (IntervalRelations, PitchesByClass)
{
    const PitchWord c4 (C, n, 4), e4 (E, n, 4), c5 (C, n, 5), c3 (C, n, 3);
    EXPECT_EQ (comparePitchesByClass (c4, e4), -1);
    EXPECT_EQ (comparePitchesByClass (e4, c4), 1);
    // The comparison is not symmetric: C5 against C4 gives 0, while C4 against C5 gives -1. The
    // reverse order cannot be had by negating the result.
    EXPECT_EQ (comparePitchesByClass (c5, c4), 0); // same class, not lower
    EXPECT_EQ (comparePitchesByClass (c4, c5), -1);
    EXPECT_EQ (comparePitchesByClass (c4, c4), 0);
    EXPECT_TRUE (pitchLessByClass (c3, c4));
    EXPECT_FALSE (pitchLessByClass (c4, c3));

    // The octave is ignored but the accidental counts, so C4 matches C3 and not C sharp 4.
    EXPECT_TRUE (c4.samePitchClass (c3));
    EXPECT_FALSE (c4.samePitchClass (PitchWord (C, s, 4)));
    EXPECT_TRUE (PitchWord().isNull());
    EXPECT_FALSE (PitchWord::rest().isNull());
}

} // namespace music_interval_relations_test
