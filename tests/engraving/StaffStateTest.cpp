/*
 * Checks how StaffState turns a run of notes into the accidentals to print. The arrays key,
 * inForce, current and altered are indexed by letter, from C at 0 to B at 6, while positionMemory
 * is indexed by staff position. A key signature fills key, resetMeasure copies it into the working
 * arrays, accidentalToShow decides a note and updates current, and commitIsland carries the
 * outcome into inForce. The tests set the clef first, since one position means different letters
 * under different clefs.
 */
#include "engraving/StaffState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engraving_staff_state_test
{

using modern::ChordState;
using modern::StaffState;

namespace
{
// The accidental values are the same ones the key arrays hold. none is only a result, meaning that
// nothing is printed; no note in the tables carries it.
constexpr int none = -1, dflat = 0, flat = 1, natural = 2, sharp = 3;

// Treble-clef staff positions.
constexpr int F4 = -3, G4 = -2, B4 = 0, F5 = 4, G5 = 5;

struct Note
{
    // Counted in steps from the middle line, so an octave is 7: F4 at -3 and F5 at 4 share a
    // letter but not a position.
    int position;
    int accidental;
    bool rest = false;
};

// One step of a row: a key signature (index), a barline, or an island of notes decided in
// order, each with the accidental it must show.
struct Step
{
    enum Kind
    {
        key,
        barline,
        island
    } kind;
    int signatureIndex = 0;
    std::vector<Note> notes = {};
    // One entry per note in the same order, with none for a note that prints nothing, because the
    // results are compared as one flat list.
    std::vector<int> shown = {};
};

Step keyOf (int index) { return { Step::key, index }; }
Step bar() { return { Step::barline }; }
// The 0 fills signatureIndex, which positional initialisation has to pass before it reaches notes
// and shown.
Step island (std::vector<Note> notes, std::vector<int> shown) { return { Step::island, 0, notes, shown }; }
} // namespace

// Notes, barlines and key changes in, shown accidentals out, with the clef and key state kept
// the way the island engraver keeps them.
TEST (StaffState, AccidentalCarry)
{
    struct Case
    {
        const char* name;
        ClefCode clef;
        std::vector<Step> steps;
    };

    // In the row that starts with index 9, whose only accidental is F sharp, F4 sharp agrees with
    // the key and gives none, F5 natural departs from it and prints, F5 sharp has to undo that
    // natural and prints, and after the barline F5 sharp agrees with the key again. In bass clef,
    // positions -2 and 1 are B and E, the two flats of index 6.
    const Case cases[] = {
        { "one measure without key accidentals", Clef::treble,
          { keyOf (8), island ({ { F4, sharp } }, { sharp }), island ({ { F4, sharp } }, { none }),
            island ({ { F5, sharp } }, { sharp }), island ({ { F4, natural } }, { natural }),
            bar(), island ({ { F4, sharp } }, { sharp }) } },
        { "a chord: F sharp, then F natural", Clef::treble,
          { keyOf (8), island ({ { F4, sharp }, { F5, natural } }, { sharp, natural }) } },
        { "a chord: F natural, then F sharp", Clef::treble,
          { keyOf (8), island ({ { F4, natural }, { F5, sharp } }, { none, sharp }) } },
        { "before any key signature every first letter shows, naturals too", Clef::treble,
          { island ({ { F4, natural } }, { natural }), island ({ { F4, natural }, { B4, natural } }, { none, natural }),
            island ({ { G4, flat } }, { flat }), bar(), island ({ { F4, natural } }, { natural }) } },
        { "the key's accidental shows nothing, its cancellation shows", Clef::treble,
          { keyOf (9), island ({ { F4, sharp } }, { none }), island ({ { F5, natural } }, { natural }),
            island ({ { F5, sharp } }, { sharp }), bar(), island ({ { F5, sharp } }, { none }) } },
        { "a key change resets the measure", Clef::treble,
          { keyOf (8), island ({ { F4, sharp } }, { sharp }), keyOf (9), island ({ { F4, sharp } }, { none }) } },
        { "two flats in bass clef", Clef::bass,
          { keyOf (6), island ({ { -2, flat }, { 1, flat } }, { none, none }), island ({ { -2, natural } }, { natural }) } },
        { "a double flat in a new octave of an altered letter shows", Clef::treble,
          { keyOf (8), island ({ { G4, dflat } }, { dflat }), island ({ { G5, dflat } }, { dflat }),
            island ({ { G5, dflat } }, { none }) } },
        { "rests show nothing and change nothing", Clef::treble,
          { keyOf (8), island ({ { F4, sharp, true } }, { none }), island ({ { F4, natural } }, { none }) } },
        { "a damaged key signature leaves the key", Clef::treble,
          { keyOf (9), keyOf (0), island ({ { F4, sharp } }, { none }), keyOf (16), island ({ { F5, sharp } }, { none }) } },
    };

    for (const Case& c : cases)
    {
        // A fresh state keeps one row's key and memory out of the next, and gives the row without
        // a key signature its untouched start.
        StaffState state;
        state.clef = c.clef;
        std::vector<int> shown, expected;

        for (const Step& step : c.steps)
        {
            switch (step.kind)
            {
                case Step::key:
                    // A refused index leaves key as it was, so the reset that follows restores the
                    // earlier signature; the row with indices 0 and 16 relies on this.
                    state.setKeySignature (step.signatureIndex);
                    state.resetMeasure();
                    break;
                case Step::barline:
                    state.resetMeasure();
                    break;
                case Step::island:
                    for (const Note& note : step.notes)
                    {
                        ChordState::NoteRecord record;
                        record.position = note.position;
                        record.accidental = std::int16_t (note.accidental);
                        record.rest = note.rest;
                        shown.push_back (state.accidentalToShow (record));
                    }
                    expected.insert (expected.end(), step.shown.begin(), step.shown.end());
                    // Committed after the last note, so inForce keeps the state from before the
                    // island while the notes of a chord are being decided.
                    state.commitIsland();
                    break;
            }
        }
        EXPECT_EQ (shown, expected) << c.name;
    }
}

// Signature index and clef to the key accidental of each letter, C to B.
TEST (StaffState, KeySignatureLetters)
{
    struct Case
    {
        ClefCode clef;
        int index;
        StaffState::Accidentals key;
    };
    // Index 8 has no accidentals; each step up adds a sharp and each step down a flat. Index 11 is
    // three sharps, F, C and G, which puts 3 in slots 3, 0 and 4; index 5 is three flats, B, E and
    // A, which puts 1 in slots 6, 2 and 5.
    const Case cases[] = {
        { Clef::treble, 8, { 2, 2, 2, 2, 2, 2, 2 } },
        { Clef::treble, 11, { 3, 2, 2, 3, 3, 2, 2 } },
        { Clef::bass, 6, { 2, 2, 1, 2, 2, 2, 1 } },
        { Clef::bass8va, 6, { 2, 2, 1, 2, 2, 2, 1 } },
        { Clef::alto, 15, { 3, 3, 3, 3, 3, 3, 3 } },
        { Clef::tenor, 1, { 1, 1, 1, 1, 1, 1, 1 } },
        { Clef::soprano, 5, { 2, 2, 1, 2, 2, 1, 1 } },
        { Clef::percussion, 9, { 2, 2, 2, 3, 2, 2, 2 } },
        { 0, 7, { 2, 2, 2, 2, 2, 2, 1 } },   // before any clef: read as treble
    };
    for (const Case& c : cases)
    {
        StaffState state;
        state.clef = c.clef;
        EXPECT_TRUE (state.setKeySignature (c.index));
        EXPECT_EQ (state.key, c.key) << "clef " << c.clef << " index " << c.index;
    }
}

TEST (StaffState, DamagedSignatureIndexIsRefusedWithAnError)
{
    // Indices 1 to 15 are accepted, so 0 and 16 sit just outside either end.
    for (int index : { 0, 16, 23, -1 })
    {
        StaffState state;
        state.clef = Clef::treble;
        // A valid key goes in first, so the last check can tell an untouched key from one that was
        // cleared or overwritten.
        state.setKeySignature (9);
        testing::internal::CaptureStdout();
        EXPECT_FALSE (state.setKeySignature (index));
        const std::string log = testing::internal::GetCapturedStdout();
        // With start 0, rfind can match only at the beginning, so this is a prefix test.
        EXPECT_EQ (log.rfind ("Error: ", 0), 0u) << log;
        EXPECT_EQ (state.key, (StaffState::Accidentals { 2, 2, 2, 3, 2, 2, 2 })) << index;
    }
}

TEST (StaffState, ResetAndCommit)
{
    StaffState state;
    state.clef = Clef::treble;
    state.setKeySignature (9);
    state.resetMeasure();
    EXPECT_EQ (state.inForce, state.key);
    EXPECT_EQ (state.current, state.key);

    ChordState::NoteRecord record;
    record.position = F4;
    record.accidental = natural;
    EXPECT_EQ (state.accidentalToShow (record), natural);
    EXPECT_EQ (state.current[3], natural);
    EXPECT_EQ (state.inForce[3], sharp);   // until the island is committed
    EXPECT_TRUE (state.altered[3]);
    EXPECT_EQ (state.positionMemory.at (F4), natural);

    state.commitIsland();
    EXPECT_EQ (state.inForce[3], natural);

    // A committed natural lasts only until the reset, which takes F back to the sharp in key.
    state.resetMeasure();
    EXPECT_EQ (state.inForce[3], sharp);
    EXPECT_FALSE (state.altered[3]);
    EXPECT_TRUE (state.positionMemory.empty());
}

} // namespace engraving_staff_state_test
