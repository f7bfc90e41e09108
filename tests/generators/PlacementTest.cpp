/*
 * Samples the static placement helpers of ScoreGenerator with fixed seeds and checks the pitches
 * they return against staff limits worked out by hand. Pitches go in as text through
 * placementPitch and come back as text through placementText, so expected values can be written as
 * note names. The random helpers are called hundreds or thousands of times per case, and the
 * results are gathered in maps or sets to check both their range and their spread. The chord tests
 * first fill a ChordPatternTable, because the patterns they pass on are looked up there.
 */
#include "generators/ScoreGenerator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
// Input accidentals are written with b and #, as in Bb3 or F##4. Output from placementText uses f
// and s instead, so the same pitch reads Bf3 or Fss4 in an expected value.
PitchWord placementPitch (const char* text)
{
    return PitchWord::parse (text);
}

std::string placementText (const PitchWord& p)
{
    return p.toString (TextStyles::letters);
}

const IntervalWord placementUnison (IntervalCode (97));
} // namespace

// Positions count from the middle line, so the staff reaches from -4 to 4 and four steps beyond it
// gives -8 to 8. In the treble clef that runs from A3, eight steps below B4, up to C6, eight steps
// above it.
TEST (RandomPitchForClef, UnisonStaysFourStepsBeyondTheStaffAndFavoursTheMiddleLine)
{
    struct Case { ClefCode clef; const char* low; const char* high; const char* middle; };
    const Case cases[] = {
        { Clef::treble, "A3", "C6", "B4" },
        { Clef::bass, "C2", "E4", "D3" },
        { Clef::alto, "B2", "D5", "C4" },
        { Clef::tenor, "G2", "B4", "A3" },
    };
    for (const Case& c : cases)
    {
        // The seed depends on the clef, so each case draws its own sequence yet repeats exactly
        // from run to run.
        RandomSource random (500 + c.clef);
        std::map<std::uint32_t, int> counts;
        std::set<std::uint32_t> distinct;
        for (int i = 0; i < 20000; ++i)
        {
            const PitchWord p = ScoreGenerator::randomPitchForClef (c.clef, c.clef, placementUnison, random);
            // A failed ASSERT leaves the test at once, so one bad pitch does not print thousands
            // of failures.
            ASSERT_EQ (p.accidental(), Accidental::natural);
            ASSERT_GE (p, placementPitch (c.low)) << placementText (p);
            ASSERT_LE (p, placementPitch (c.high)) << placementText (p);
            ++counts[p.orderKey()];
        }
        // Both ends count, so -8 to 8 gives 17 positions. This also shows that the lowest pitch
        // was drawn before its count is compared below.
        EXPECT_EQ (counts.size(), 17u) << "every position from -8 to 8 comes up, clef " << c.clef;
        const auto most = std::max_element (counts.begin(), counts.end(),
                                            [] (const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ (most->first, placementPitch (c.middle).orderKey()) << "clef " << c.clef;
        // An even spread would give each position about 20000 / 17 = 1176 draws. Asking for more
        // than four times the count of the lowest note proves that the weighting towards the
        // middle is strong.
        EXPECT_GT (counts[placementPitch (c.middle).orderKey()], 4 * counts[placementPitch (c.low).orderKey()]);
    }
}

// With a span, the bottom note must fit the lower clef while the top note fits the upper one. For
// a major third from bass to treble, the bottom cannot go below F3, because the top has to reach
// A3, which is position -8 in the treble clef.
TEST (RandomPitchForClef, TheTopOfASpanStaysOnItsStaff)
{
    struct Case { ClefCode upper, lower; IntervalWord span; const char* lowestBottom; const char* highestTop; };
    // The third argument adds octaves to the interval, so a perfect 8 with 1 is two octaves. That
    // is 14 of the 16 steps between A3 and C6.
    const Case cases[] = {
        { Clef::treble, Clef::treble, IntervalWord (IntervalQuality::perfect, 5, 0, true), "A3", "C6" },
        { Clef::treble, Clef::treble, IntervalWord (IntervalQuality::perfect, 5, 1, true), "A3", "C6" },
        { Clef::treble, Clef::bass, IntervalWord (IntervalQuality::major, 3, 0, true), "C2", "C6" },
        { Clef::treble, Clef::bass, IntervalWord (IntervalQuality::perfect, 8, 1, true), "C2", "C6" },
    };
    for (const Case& c : cases)
    {
        RandomSource random (31);
        for (int i = 0; i < 3000; ++i)
        {
            const PitchWord bottom = ScoreGenerator::randomPitchForClef (c.upper, c.lower, c.span, random);
            // Only the bottom is returned; the top is rebuilt here with the same span the
            // generator was given.
            const PitchWord top = transposePitch (bottom, c.span);
            ASSERT_GE (bottom, placementPitch (c.lowestBottom));
            ASSERT_LE (top, placementPitch (c.highestTop)) << placementText (bottom) << " " << placementText (top);
            ASSERT_GE (staffPositionOfPitch (c.lower, bottom), -8);
            ASSERT_GE (staffPositionOfPitch (c.upper, top), -8);
            ASSERT_LE (staffPositionOfPitch (c.lower, bottom), 8);
        }
    }
}

// Mode 0 overwrites the accidentals already present, so the flat and the double sharp are dropped
// rather than kept or shifted.
TEST (RandomAccidentals, ModeZeroMakesEveryPitchNatural)
{
    RandomSource random (1);
    std::vector<PitchWord> pitches { placementPitch ("Bb3"), placementPitch ("F##4"), placementPitch ("C4") };
    ScoreGenerator::applyRandomAccidentals (0, pitches, random);
    for (const PitchWord& p : pitches)
        EXPECT_EQ (p.accidental(), Accidental::natural);
}

// One shift is applied to the whole item, which keeps the interval between its notes, and no note
// may end up with more accidentals than the mode allows. E4 with F##4 in mode 1 can only move by
// -1, to Ef4 and Fs4, since F must come down to a single sharp.
TEST (RandomAccidentals, ShiftsStayWithinTheModeAndKeepTheItem)
{
    // The expected map goes from the spelling of the whole item to its share of the draws. For a
    // single natural in mode 2 the shifts -2 to 2 weigh 0.25, 1, 1, 1 and 0.25, 3.5 in all, which
    // gives 0.25 / 3.5 = 1/14 and 1 / 3.5 = 2/7.
    struct Case { int mode; std::vector<const char*> item; std::map<std::vector<std::string>, double> expected; };
    const Case cases[] = {
        // A flat and a sharp under mode 1: only 0 is possible.
        { 1, { "Bb3", "F#4" }, { { { "Bf3", "Fs4" }, 1.0 } } },
        // B-F natural fifth, mode 1: the +1 shift would need F double sharp.
        { 1, { "B3", "F#4" }, { { { "B3", "Fs4" }, 0.5 }, { { "Bf3", "F4" }, 0.5 } } },
        // E-F double sharp, mode 1: always E flat-F sharp.
        { 1, { "E4", "F##4" }, { { { "Ef4", "Fs4" }, 1.0 } } },
        // A natural and a double sharp, mode 2: shifts -2..0 at weights 0.25, 1, 1.
        { 2, { "C4", "D##4" }, { { { "Cff4", "D4" }, 0.25 / 2.25 }, { { "Cf4", "Ds4" }, 1.0 / 2.25 },
                                { { "C4", "Dss4" }, 1.0 / 2.25 } } },
        // A single natural note: thirds in mode 1, 1/14 and 2/7 in mode 2.
        { 1, { "G4" }, { { { "Gf4" }, 1.0 / 3 }, { { "G4" }, 1.0 / 3 }, { { "Gs4" }, 1.0 / 3 } } },
        { 2, { "G4" }, { { { "Gff4" }, 1.0 / 14 }, { { "Gf4" }, 2.0 / 7 }, { { "G4" }, 2.0 / 7 },
                         { { "Gs4" }, 2.0 / 7 }, { { "Gss4" }, 1.0 / 14 } } },
    };
    for (const Case& c : cases)
    {
        RandomSource random (606);
        std::map<std::vector<std::string>, int> counts;
        const int draws = 21000;
        for (int i = 0; i < draws; ++i)
        {
            // The call changes the vector in place, so the item is parsed afresh for each draw;
            // otherwise shifts would build up.
            std::vector<PitchWord> pitches;
            for (const char* text : c.item)
                pitches.push_back (placementPitch (text));
            ScoreGenerator::applyRandomAccidentals (c.mode, pitches, random);
            std::vector<std::string> texts;
            for (const PitchWord& p : pitches)
                texts.push_back (placementText (p));
            ++counts[texts];
        }
        // This must come before the loop, where counts[texts] would add a missing spelling with a
        // count of zero. An equal size together with matching shares rules out unexpected
        // spellings.
        ASSERT_EQ (counts.size(), c.expected.size()) << "mode " << c.mode << " " << c.item.front();
        for (const auto& [texts, share] : c.expected)
            EXPECT_NEAR (counts[texts] / double (draws), share, 0.015) << texts.front();
    }
}

// The letter and accidental are fixed here and only the octave is random. The whole span has to
// stay between -8 and 8: F sharp 3 in the bass clef sits at 2 and its fifth at 6, while F sharp 4
// would already start at 9.
TEST (OctavePlacement, SpansStayWithinTheStaffAndEveryPlacementComesUp)
{
    struct Case { ClefCode clef; PitchClass pitchClass; IntervalWord span; std::set<std::string> placements; };
    const Case cases[] = {
        // An octave scale from C under the treble clef: C4 or C5 (C6's octave would pass +8).
        { Clef::treble, PitchClasses::make (Letter::C, Accidental::natural), IntervalWord (IntervalQuality::perfect, 8, 0, true),
          { "C4", "C5" } },
        // F sharp in the bass clef with a fifth: F#2 or F#3.
        { Clef::bass, PitchClasses::make (Letter::F, Accidental::sharp), IntervalWord (IntervalQuality::perfect, 5, 0, true),
          { "Fs2", "Fs3" } },
        // Two octaves from A in the treble clef: only A3.
        { Clef::treble, PitchClasses::make (Letter::A, Accidental::natural), IntervalWord (IntervalQuality::perfect, 8, 1, true),
          { "A3" } },
    };
    for (const Case& c : cases)
    {
        RandomSource random (9);
        std::set<std::string> seen;
        // With at most two possible octaves, 300 draws leave practically no chance of missing one,
        // and comparing whole sets also catches an octave that should not occur.
        for (int i = 0; i < 300; ++i)
            seen.insert (placementText (ScoreGenerator::randomOctavePlacement (c.clef, c.pitchClass, c.span, random)));
        EXPECT_EQ (seen, c.placements);
    }
}

// The low limit is lowered and the high limit raised by as many accidentals as the mode allows,
// stopping at two, so mode 5 gives the same limits as mode 2. Position -9 in the treble clef is G3
// and 9 is D6.
TEST (ClefLimits, AccidentalsFollowTheMode)
{
    struct Case { int mode; const char* low; const char* high; };
    const Case cases[] = { { 0, "G3", "D6" }, { 1, "Gf3", "Ds6" }, { 2, "Gff3", "Dss6" }, { 5, "Gff3", "Dss6" } };
    for (const Case& c : cases)
    {
        const auto limits = ScoreGenerator::clefPitchLimits (Clef::treble, -9, 9, c.mode);
        ASSERT_EQ (limits.size(), 2u);
        EXPECT_EQ (placementText (limits[0]), c.low);
        EXPECT_EQ (placementText (limits[1]), c.high);
    }
}

// Inversions count from 1, which is root position. In the higher ones the bass lies below the
// given root: C4 with inversion 2 gives E3, not E4.
TEST (ChordPlacement, BassFromRootFollowsTheInversion)
{
    ChordPatternTable table;
    buildChordRecognitionTable (table);
    struct Case { int code, inversion; const char* root; const char* bass; };
    const Case cases[] = {
        { ChordType::majorTriad, 1, "C4", "C4" },
        { ChordType::majorTriad, 2, "C4", "E3" },
        { ChordType::majorTriad, 3, "C4", "G3" },
        { ChordType::dominantSeventh, 4, "G4", "F4" },
        { ChordType::dominantSeventh, 2, "G4", "B3" },
        { ChordType::minorTriad, 3, "A4", "E4" },
    };
    for (const Case& c : cases)
    {
        const ChordPattern* pattern = table.findByChord (ChordCode (c.code, c.inversion, 0));
        ASSERT_NE (pattern, nullptr) << c.code << "/" << c.inversion;
        EXPECT_EQ (placementText (ScoreGenerator::chordBassFromRoot (*pattern, placementPitch (c.root))), c.bass)
            << c.code << "/" << c.inversion;
    }
    const ChordPattern* seventh = table.findByChord (ChordCode (ChordType::dominantSeventh, 1, 0));
    ASSERT_NE (seventh, nullptr);
    EXPECT_EQ (ScoreGenerator::chordSpan (*seventh).steps(), 7);
}

// Two conditions meet here: the bass must be spelled from the key and degree, and both the bass
// and the top must lie within the clef limits.
TEST (ChordPlacement, TheChordFitsBetweenTheLimitsAndStandsOnTheDegree)
{
    ChordPatternTable table;
    buildChordRecognitionTable (table);
    const ChordPattern* pattern = table.findByChord (ChordCode (ChordType::majorTriad, 2, 0));
    ASSERT_NE (pattern, nullptr);
    // V6 in D major: root A, bass C sharp.
    const KeyCodeValue dMajor = 26;
    const ScaleDegreeCode fifth = 5 * 16 + 2;
    RandomSource random (17);
    std::set<int> octaves;
    for (int i = 0; i < 500; ++i)
    {
        const PitchWord bass = ScoreGenerator::randomChordPlacement (Clef::bass, dMajor, fifth, *pattern, random);
        ASSERT_EQ (bass.letter(), Letter::C);
        ASSERT_EQ (bass.accidental(), Accidental::sharp);
        const PitchWord top = transposePitch (bass, ScoreGenerator::chordSpan (*pattern));
        // Mode 2 gives the widest limits, with room for double accidentals at positions -9 and 9,
        // so the range check does not depend on the accidental of the chord note.
        const auto limits = ScoreGenerator::clefPitchLimits (Clef::bass, -9, 9, 2);
        ASSERT_GE (bass, limits[0]);
        ASSERT_LE (top, limits[1]);
        octaves.insert (bass.octave());
    }
    // The top lies a sixth above the bass. C sharp 2 and C sharp 3 put it on A2 and A3, but C
    // sharp 4 would put it on A4, beyond the F at position 9.
    EXPECT_EQ (octaves, (std::set<int> { 2, 3 }));
}
