/*
 * Checks the tables that link chord codes to notes, to the steps between notes and to scale
 * degrees. The first group spells chords upward from a bass. The second builds the recognition
 * tables and looks chords up by their steps, where the first matching row wins, so the order of
 * the builders is part of the contract. The last group finds the degree of a chord from its root
 * and the tonic. Notes are written as short names and turned into pitch words by the helpers at
 * the top, and a round trip checks that spelling and recognition agree.
 */
#include "analysis/ChordTables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace
{
// "Ab3", "F##4", "C5": letter, accidentals, octave.
PitchWord pitch (const std::string& name)
{
    // The position in this string is the letter code, so C is 0 and B is 6. Names must start with
    // one of these capitals; a small b is read as a flat, which keeps "Bb3" unambiguous.
    const std::string letters = "CDEFGAB";
    const auto letter = static_cast<LetterCode> (letters.find (name[0]));
    std::size_t i = 1;
    int accidental = Accidental::natural;
    // Each sign moves the accidental one step from natural, so "F##4" ends two steps up. The loop
    // stops at the octave digits, and std::stoi throws if there are none.
    for (; i < name.size() && (name[i] == '#' || name[i] == 'b'); ++i)
        accidental += name[i] == '#' ? 1 : -1;
    return PitchWord (letter, static_cast<AccidentalCode> (accidental), std::stoi (name.substr (i)));
}

std::vector<PitchWord> pitches (std::initializer_list<const char*> names)
{
    std::vector<PitchWord> result;
    for (const char* name : names)
        result.push_back (pitch (name));
    return result;
}

std::vector<PitchWord> notesOf (const ChordCode& chord, const char* bass)
{
    // Starts from an empty list, so an empty result means that the chord could not be spelled.
    std::vector<PitchWord> notes;
    chord.notesFromBass (pitch (bass), notes);
    return notes;
}

std::vector<IntervalWord> intervalsOf (const std::vector<IntervalCode>& codes)
{
    // Wraps the bare codes, so that rows can be written briefly and still be compared with the
    // interval words returned by steps().
    std::vector<IntervalWord> result;
    for (const IntervalCode code : codes)
        result.push_back (IntervalWord (code));
    return result;
}

// The low hexadecimal digit of a code is the interval's number and the high digit its quality: 4
// diminished, 5 minor, 6 perfect, 7 major, 8 augmented, 9 doubly augmented. So P5 is 101, which is
// 0x65, and d7 is 71, which is 0x47.
constexpr IntervalCode m2 = 82, M2 = 114, A2 = 130, d3 = 67, m3 = 83, M3 = 115, d4 = 68, P4 = 100,
                       A4 = 132, AA4 = 148, d5 = 69, P5 = 101, A5 = 133, m6 = 86, M6 = 118, A6 = 134,
                       d7 = 71, m7 = 87, M7 = 119;
} // namespace

//==============================================================================
TEST (ChordNotes, EveryRowOfTheTable)
{
    // Intervals above the bass, for each chord and inversion.
    struct Row { int code; int inversion; std::vector<IntervalCode> above; };
    // The distances are all measured from the bass, not from note to note. The major triad in
    // first inversion is { m3, m6 } here, while the recognition table stores it as m3 followed by
    // P4. The augmented sixths have the same intervals in each inversion listed, because they are
    // always built on the same bass note.
    const Row rows[] = {
        { 1537, 1, { m3, d5 } }, { 1537, 2, { m3, M6 } }, { 1537, 3, { A4, M6 } },
        { 1538, 1, { m3, P5 } }, { 1538, 2, { M3, M6 } }, { 1538, 3, { P4, m6 } },
        { 1539, 1, { M3, P5 } }, { 1539, 2, { m3, m6 } }, { 1539, 3, { P4, M6 } },
        { 1540, 1, { M3, A5 } }, { 1540, 2, { M3, m6 } }, { 1540, 3, { d4, m6 } },
        { 2577, 1, { m3, d5, d7 } }, { 2577, 2, { m3, d5, M6 } }, { 2577, 3, { m3, A4, M6 } }, { 2577, 4, { A2, A4, M6 } },
        { 2593, 1, { m3, d5, m7 } }, { 2593, 2, { m3, P5, M6 } }, { 2593, 3, { M3, A4, M6 } }, { 2593, 4, { M2, P4, m6 } },
        { 2594, 1, { m3, P5, m7 } }, { 2594, 2, { M3, P5, M6 } }, { 2594, 3, { m3, P4, m6 } }, { 2594, 4, { M2, P4, M6 } },
        { 2595, 1, { M3, P5, m7 } }, { 2595, 2, { m3, d5, m6 } }, { 2595, 3, { m3, P4, M6 } }, { 2595, 4, { M2, A4, M6 } },
        { 2610, 1, { m3, P5, M7 } }, { 2610, 2, { M3, A5, M6 } }, { 2610, 3, { M3, P4, m6 } }, { 2610, 4, { m2, d4, m6 } },
        { 2611, 1, { M3, P5, M7 } }, { 2611, 2, { m3, P5, m6 } }, { 2611, 3, { M3, P4, M6 } }, { 2611, 4, { m2, P4, m6 } },
        { 2612, 1, { M3, A5, M7 } }, { 2612, 2, { M3, P5, m6 } }, { 2612, 3, { m3, d4, m6 } }, { 2612, 4, { m2, P4, M6 } },
        { 1285, 1, { M3, A6 } }, { 1285, 2, { M3, A6 } }, { 1285, 3, { M3, A6 } },
        { 2325, 1, { M3, P5, A6 } }, { 2325, 2, { M3, P5, A6 } }, { 2325, 4, { M3, P5, A6 } },
        { 2854, 1, { M3, A4, A6 } }, { 2854, 3, { M3, A4, A6 } }, { 2854, 4, { M3, A4, A6 } },
        { 2839, 1, { M3, AA4, A6 } }, { 2839, 2, { M3, AA4, A6 } }, { 2839, 3, { M3, AA4, A6 } },
    };
    for (const Row& row : rows)
    {
        const std::vector<PitchWord> notes = notesOf (ChordCode (row.code, row.inversion, 0), "D4");
        // Stops the test on a wrong count, since the loop below indexes the notes by the row's
        // length. The extra one is the bass itself.
        ASSERT_EQ (notes.size(), row.above.size() + 1) << row.code << "/" << row.inversion;
        EXPECT_EQ (notes[0], pitch ("D4"));
        for (std::size_t i = 0; i < row.above.size(); ++i)
            EXPECT_EQ (IntervalWord::between (notes[0], notes[i + 1]), IntervalWord (row.above[i]))
                << row.code << "/" << row.inversion << " note " << i + 1;
    }
}

TEST (ChordNotes, SpellingsOfCommonChords)
{
    struct Case { ChordCode chord; const char* bass; std::vector<PitchWord> expected; };
    // The spelling matters and not just the sound. For 2595 in third inversion over F4 the row M2,
    // A4, M6 gives G4, B4 and D5. The Swiss sixth has D#4 where the German sixth has Eb4, and that
    // is what tells the two apart.
    const Case cases[] = {
        { ChordCode (1539, 2, 0), "E4", pitches ({ "E4", "G4", "C5" }) },          // C6
        { ChordCode (2595, 4, 0), "F4", pitches ({ "F4", "G4", "B4", "D5" }) },    // V4/2 in C
        { ChordCode (2595, 2, 0), "B3", pitches ({ "B3", "D4", "F4", "G4" }) },    // V6/5 in C
        { ChordCode (2577, 1, 0), "B3", pitches ({ "B3", "D4", "F4", "Ab4" }) },   // vii°7 in C minor
        { ChordCode (2577, 4, 0), "Ab3", pitches ({ "Ab3", "B3", "D4", "F4" }) },
        { ChordCode (2593, 3, 0), "F3", pitches ({ "F3", "A3", "B3", "D4" }) },    // ii°4/3 in A minor
        { ChordCode (1540, 3, 0), "G#3", pitches ({ "G#3", "C4", "E4" }) },
        { ChordCode (1538, 3, 0), "E4", pitches ({ "E4", "A4", "C5" }) },          // i6/4 in A minor
        { ChordCode (1285, 2, 0), "Ab3", pitches ({ "Ab3", "C4", "F#4" }) },
        { ChordCode (2325, 2, 0), "Ab3", pitches ({ "Ab3", "C4", "Eb4", "F#4" }) },
        { ChordCode (2854, 3, 0), "Ab3", pitches ({ "Ab3", "C4", "D4", "F#4" }) },
        { ChordCode (2839, 3, 0), "Ab3", pitches ({ "Ab3", "C4", "D#4", "F#4" }) },
        { ChordCode (1539, 1, 0), "F#4", pitches ({ "F#4", "A#4", "C#5" }) },
        { ChordCode (2611, 1, 0), "Db4", pitches ({ "Db4", "F4", "Ab4", "C5" }) },
    };
    for (const Case& c : cases)
        EXPECT_EQ (notesOf (c.chord, c.bass), c.expected) << c.chord.code() << " over " << c.bass;

    // The Swiss sixth is spelled over its bass whatever the inversion field says.
    for (const int inversion : { 1, 2, 3, 4 })
        EXPECT_EQ (notesOf (ChordCode (2839, inversion, 0), "Ab3"), pitches ({ "Ab3", "C4", "D#4", "F#4" }));
}

TEST (ChordNotes, UnknownChordsAndIncompleteChords)
{
    // No notes for inversions the table lacks, the empty chord or an unknown code.
    EXPECT_TRUE (notesOf (ChordCode (1537, 4, 0), "C4").empty());
    // Inversions count from 1, so 0 is as unknown as one past the end.
    EXPECT_TRUE (notesOf (ChordCode (1539, 0, 0), "C4").empty());
    EXPECT_TRUE (notesOf (ChordCode (2595, 5, 0), "C4").empty());
    EXPECT_TRUE (notesOf (ChordCode(), "C4").empty());
    EXPECT_TRUE (notesOf (ChordCode (0x60F, 1, 0), "C4").empty());

    // Missing members are ignored: the notes of the complete chord.
    EXPECT_EQ (notesOf (ChordCode (2595, 1, ChordMember::fifth), "G3"), pitches ({ "G3", "B3", "D4", "F4" }));

    // The bass goes in front of what the list held, the other notes after it.
    std::vector<PitchWord> list = pitches ({ "C2" });
    // Starting from C2, the result is A3, C2, C4, E4. A caller that reuses a list therefore finds
    // the new bass first and its old notes between the bass and the rest of the chord.
    ChordCode (1538, 1, 0).notesFromBass (pitch ("A3"), list);
    EXPECT_EQ (list, pitches ({ "A3", "C2", "C4", "E4" }));

    // A chord that needs more than a double accidental over this bass gives nothing.
    std::vector<PitchWord> unspellable;
    ChordCode (1540, 1, 0).notesFromBass (pitch ("B#4"), unspellable); // would need F### on top
    // The bass is not left behind either: a chord is added whole or not at all.
    EXPECT_TRUE (unspellable.empty());
}

//==============================================================================
TEST (ChordRecognitionTable, RowsInBuilderOrder)
{
    ChordDefinitionTable table;
    buildChordRecognitionTable (table);
    // 12 rows for the four triads, 24 for six sevenths, 15 for the augmented sixths and 9 for the
    // incomplete sevenths. Checked first because the loop below indexes the table without a bound.
    ASSERT_EQ (table.size(), 60);

    // (code, missing members, inversions) per builder, in call order.
    struct Builder { int code; int missing; std::vector<int> inversions; };
    // The order matters to lookups, which return the first row that fits. A new builder belongs
    // where its rows do not hide later ones with equal steps.
    const Builder builders[] = {
        { 1537, 0, { 1, 2, 3 } }, { 1538, 0, { 1, 2, 3 } }, { 1539, 0, { 1, 2, 3 } }, { 1540, 0, { 1, 2, 3 } },
        { 2577, 0, { 1, 2, 3, 4 } }, { 2593, 0, { 1, 2, 3, 4 } }, { 2594, 0, { 1, 2, 3, 4 } },
        { 2610, 0, { 1, 2, 3, 4 } }, { 2595, 0, { 1, 2, 3, 4 } }, { 2611, 0, { 1, 2, 3, 4 } },
        { 1285, 0, { 1, 2, 3 } }, { 2325, 0, { 1, 2, 3, 4 } }, { 2854, 0, { 1, 2, 3, 4 } }, { 2839, 0, { 1, 2, 3, 4 } },
        { 2595, ChordMember::fifth, { 1, 2, 4 } }, { 2577, ChordMember::third, { 1, 3, 4 } },
        { 2593, ChordMember::third, { 1, 3, 4 } },
    };
    int index = 0;
    for (const Builder& builder : builders)
        for (const int inversion : builder.inversions)
        {
            EXPECT_EQ (table[index].chord(), ChordCode (builder.code, inversion, builder.missing)) << "row " << index;
            // A chord has one step fewer than it has sounding notes. Three-note chords and
            // four-note chords with one member missing have 2, and complete four-note chords have
            // 3.
            EXPECT_EQ (table[index].steps().size(), table[index].chord().isThreeNoteChord() || builder.missing != 0 ? 2u : 3u);
            ++index;
        }

    // This table leaves the augmented-major seventh out, although it can be spelled and the chord
    // symbol table has it.
    for (int i = 0; i < table.size(); ++i)
        EXPECT_FALSE (table[i].chord().isAugmentedMajorSeventh());
}

TEST (ChordRecognitionTable, StepsAgreeWithChordNotes)
{
    // Stacking each complete chord over a bass and reading it back must give that very chord:
    // the recognition rows and the chord-note table describe the same spellings.
    ChordDefinitionTable table;
    // The chord symbol table is used because it holds complete chords alone. An incomplete chord
    // would be spelled with all its notes and so could not match its own row.
    buildChordSymbolTable (table);
    for (int i = 0; i < table.size(); ++i)
    {
        const ChordCode chord = table[i].chord();
        // The augmented sixths cannot make this round trip: their notes are the same whatever
        // inversion is asked for, so they would read back as one fixed inversion. The second half
        // of the test covers them.
        if (chord.isAugmentedSixthChord())
            continue;
        const std::vector<PitchWord> notes = notesOf (chord, "E4");
        EXPECT_EQ (successiveIntervals (notes), table[i].steps()) << chord.code() << "/" << chord.inversion();
        // Getting the same chord back also shows that no earlier row has the same steps and hides
        // this one.
        const ChordDefinition* found = table.findBySteps (notes);
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->chord(), chord);
    }

    // The augmented sixths sound in their usual position, the lowered sixth degree in the bass.
    ChordDefinitionTable checker;
    buildChordRecognitionTable (checker);
    // Pairs of a code and the inversion it must be recognised as.
    const std::pair<int, int> usual[] = { { 1285, 2 }, { 2325, 2 }, { 2854, 3 }, { 2839, 3 } };
    for (const auto& [code, inversion] : usual)
    {
        // Inversion 1 is requested on purpose. The Italian sixth over Ab3 still comes out as Ab3,
        // C4, F#4, whose steps M3 and A4 belong to the row for inversion 2.
        const ChordDefinition* found = checker.findBySteps (notesOf (ChordCode (code, 1, 0), "Ab3"));
        ASSERT_NE (found, nullptr) << code;
        EXPECT_EQ (found->chord(), ChordCode (code, inversion, 0));
    }
}

TEST (ChordRecognitionTable, WorkedRowsAndIncompleteChords)
{
    ChordDefinitionTable table;
    buildChordRecognitionTable (table);
    struct Row { ChordCode chord; std::vector<IntervalCode> steps; };
    // The steps run from each note to the next. The second inversion of the diminished triad lies
    // A4 and M6 above its bass, so its row holds A4 and then m3. The diminished third appears
    // where the raised note of an augmented sixth chord lies below the lowered one, as in F#, Ab,
    // C for the first Italian row.
    const Row rows[] = {
        { ChordCode (1537, 1, 0), { m3, m3 } },
        { ChordCode (1537, 2, 0), { m3, A4 } },
        { ChordCode (1537, 3, 0), { A4, m3 } },
        { ChordCode (1285, 1, 0), { d3, M3 } },
        { ChordCode (1285, 3, 0), { A4, d3 } },
        { ChordCode (2325, 1, 0), { d3, M3, m3 } },
        { ChordCode (2325, 2, 0), { M3, m3, A2 } },
        { ChordCode (2854, 1, 0), { M3, d3, M3 } },
        { ChordCode (2839, 4, 0), { A2, m3, d3 } },
        { ChordCode (2595, 1, ChordMember::fifth), { M3, d5 } },
        { ChordCode (2595, 2, ChordMember::fifth), { d5, M2 } },
        { ChordCode (2595, 4, ChordMember::fifth), { M2, M3 } },
        { ChordCode (2577, 1, ChordMember::third), { d5, m3 } },
        { ChordCode (2577, 3, ChordMember::third), { m3, A2 } },
        { ChordCode (2577, 4, ChordMember::third), { A2, d5 } },
        { ChordCode (2593, 1, ChordMember::third), { d5, M3 } },
        { ChordCode (2593, 3, ChordMember::third), { M3, M2 } },
        { ChordCode (2593, 4, ChordMember::third), { M2, d5 } },
    };
    for (const Row& row : rows)
    {
        const ChordDefinition* entry = table.findByChord (row.chord);
        ASSERT_NE (entry, nullptr) << row.chord.code() << "/" << row.chord.inversion();
        EXPECT_EQ (entry->steps(), intervalsOf (row.steps)) << row.chord.code() << "/" << row.chord.inversion();
    }

    // The inversion whose bass would be the missing member is never there.
    EXPECT_EQ (table.findByChord (ChordCode (2595, 3, ChordMember::fifth)), nullptr);
    EXPECT_EQ (table.findByChord (ChordCode (2577, 2, ChordMember::third)), nullptr);
    EXPECT_EQ (table.findByChord (ChordCode (2593, 2, ChordMember::third)), nullptr);

    // G B F reads as a dominant seventh without fifth.
    const ChordDefinition* found = table.findBySteps (pitches ({ "G3", "B3", "F4" }));
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->chord(), ChordCode (2595, 1, ChordMember::fifth));
}

// The first entry whose steps equal the stack's wins, for stacks of any length: none or
// one pitch, a few, and more steps than any chord has; a stack whose steps only begin or
// only end like an entry's matches nothing.
TEST (ChordRecognitionTable, FindByStepsTakesTheFirstEntryWithExactlyTheStacksSteps)
{
    ChordDefinitionTable table;
    // These interval words hide the plain codes of the same names inside this test, because add
    // and addStep are given interval words here.
    const IntervalWord M3 { IntervalCode (115) }, m3 { IntervalCode (83) };
    // The codes 1 to 8 are mere labels that tell which entry was found; they stand for no real
    // chords.
    table.add (ChordCode (1, 0, 0), M3);
    table.add (ChordCode (2, 0, 0), M3).addStep (m3);
    table.add (ChordCode (3, 0, 0), M3).addStep (m3);
    // Both references are used after the table has grown again, so add must not move the entries
    // it already holds.
    ChordDefinition& long1 = table.add (ChordCode (4, 0, 0), M3);
    ChordDefinition& long2 = table.add (ChordCode (5, 0, 0), M3);
    // Eleven pitches give ten steps, more than a chord needs, so that a lookup with a fixed small
    // limit would show up.
    const std::vector<PitchWord> stack = pitches ({ "C2", "E2", "G2", "B2", "D3", "F#3", "A3", "C4", "E4", "G4", "B4" });
    // Starts at the second step because add has already stored the first one, C2 to E2.
    for (std::size_t i = 2; i < stack.size(); ++i)
    {
        long1.addStep (IntervalWord::between (stack[i - 1], stack[i]));
        long2.addStep (IntervalWord::between (stack[i - 1], stack[i]));
    }
    // Entry 5 now has the ten steps of the stack and one more, so it must not match the full
    // stack.
    long2.addStep (m3);

    std::vector<PitchWord> tall = stack;
    const ChordDefinition* found = table.findBySteps (tall);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found->chord(), ChordCode (4, 0, 0));
    // Nine steps are left, which are only the beginning of entries 4 and 5, and a beginning is not
    // a match.
    tall.pop_back();
    EXPECT_EQ (table.findBySteps (tall), nullptr);

    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "E4" }))->chord(), ChordCode (1, 0, 0));
    // Entry 3 has the same steps but was added later, so it stays hidden.
    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "E4", "G4" }))->chord(), ChordCode (2, 0, 0));
    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "E4", "G#4" })), nullptr);
    // These three steps begin like the long entries and continue past entry 2, yet equal neither.
    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "E4", "G4", "B4" })), nullptr);
    EXPECT_EQ (table.findBySteps (pitches ({ "C4" })), nullptr);
    EXPECT_EQ (table.findBySteps (std::vector<PitchWord>()), nullptr);

    // Entries beginning with other steps, added later, are found; those with the same steps
    // as an earlier entry are not.
    EXPECT_EQ (table.findBySteps (pitches ({ "E4", "G4" })), nullptr);
    // The longer entry goes in first. A lone m3 must pass over it and reach entry 7, so entries
    // that share a first step still need their full length compared.
    table.add (ChordCode (6, 0, 0), m3).addStep (M3);
    table.add (ChordCode (7, 0, 0), m3);
    table.add (ChordCode (8, 0, 0), M3);
    EXPECT_EQ (table.findBySteps (pitches ({ "E4", "G4" }))->chord(), ChordCode (7, 0, 0));
    EXPECT_EQ (table.findBySteps (pitches ({ "E4", "G4", "B4" }))->chord(), ChordCode (6, 0, 0));
    // Entry 8 has the same single step as entry 1 and can never be reached by its steps.
    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "E4" }))->chord(), ChordCode (1, 0, 0));
}

TEST (ChordRecognitionTable, ChordSymbolTable)
{
    ChordDefinitionTable table;
    buildChordSymbolTable (table);
    // 12 rows for the triads, 28 for seven sevenths and 15 for the augmented sixths.
    ASSERT_EQ (table.size(), 55);
    for (int i = 0; i < table.size(); ++i)
        EXPECT_TRUE (table[i].chord().isComplete());
    // The augmented-major seventh follows the major seventh.
    EXPECT_EQ (table[35].chord(), ChordCode (2611, 4, 0));
    // Rows 0 to 11 are triads and 12 to 35 the first six sevenths, so the extra seventh takes rows
    // 36 to 39 and the augmented sixths start at 40.
    EXPECT_EQ (table[36].chord(), ChordCode (2612, 1, 0));
    EXPECT_EQ (table[40].chord(), ChordCode (1285, 1, 0));
}

TEST (ChordRecognitionTable, BuilderMasks)
{
    ChordDefinitionTable table;
    // The mask picks inversions by name, while the chord stores them counting from 1: rootPosition
    // gives inversion 1 here, and first and third below give 2 and 4. Rows are added behind those
    // already there.
    addChordPatterns (table, 1539, InversionMask::rootPosition);
    ASSERT_EQ (table.size(), 1);
    EXPECT_EQ (table[0].chord(), ChordCode (1539, 1, 0));

    addChordPatterns (table, 2594, InversionMask::first | InversionMask::third);
    ASSERT_EQ (table.size(), 3);
    EXPECT_EQ (table[1].chord(), ChordCode (2594, 2, 0));
    EXPECT_EQ (table[2].chord(), ChordCode (2594, 4, 0));

    // A three-note chord has no third inversion; unknown codes add nothing.
    addChordPatterns (table, 1285, InversionMask::third);
    addChordPatterns (table, 1538, InversionMask::third);
    addChordPatterns (table, 0x60F, InversionMask::all);
    EXPECT_EQ (table.size(), 3);

    // The incomplete builders skip the inversion over the missing member even when asked.
    addIncompleteChordPatterns (table, 2595, ChordMember::fifth, InversionMask::second);
    // Without its third, 2577 cannot stand on that third, so the request adds no row.
    addIncompleteChordPatterns (table, 2577, ChordMember::third, InversionMask::first);
    // There is no incomplete form for this pair of code and missing member, so even the full mask
    // adds nothing.
    addIncompleteChordPatterns (table, 2595, ChordMember::third, InversionMask::all);
    EXPECT_EQ (table.size(), 3);
    // Of the two inversions asked for, the first would rest on the missing third and is skipped,
    // which leaves one new row, with inversion 4.
    addIncompleteChordPatterns (table, 2593, ChordMember::third, InversionMask::third | InversionMask::first);
    ASSERT_EQ (table.size(), 4);
    EXPECT_EQ (table[3].chord(), ChordCode (2593, 4, ChordMember::third));
}

TEST (ChordRecognitionTable, Lookups)
{
    ChordDefinitionTable table;
    buildChordRecognitionTable (table);

    const ChordDefinition* cMajor = table.findBySteps (pitches ({ "C4", "E4", "G4" }));
    ASSERT_NE (cMajor, nullptr);
    EXPECT_EQ (cMajor->chord(), ChordCode (1539, 1, 0));
    const ChordDefinition* sixth = table.findBySteps (pitches ({ "E4", "G4", "C5" }));
    ASSERT_NE (sixth, nullptr);
    EXPECT_EQ (sixth->chord(), ChordCode (1539, 2, 0));

    // Two major seconds are not the steps of any chord here, and an unmatched stack gives a null
    // pointer.
    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "D4", "E4" })), nullptr);
    EXPECT_EQ (table.findBySteps (pitches ({ "C4" })), nullptr);
    EXPECT_EQ (table.findBySteps ({}), nullptr);
    EXPECT_EQ (table.findBySteps (pitches ({ "C4", "E4" })), nullptr); // no dyads yet

    // Inversions and missing members are told apart.
    table.addDyads (false);
    // The same code now has rows with and without its fifth, so findByChord has to compare code,
    // inversion and missing members together.
    EXPECT_EQ (table.findByChord (ChordCode (1539, 1, 0))->steps(), intervalsOf ({ M3, m3 }));
    EXPECT_EQ (table.findByChord (ChordCode (1539, 1, ChordMember::fifth))->steps(), intervalsOf ({ M3 }));
    EXPECT_EQ (table.findByChord (ChordCode (1539, 2, 0))->steps(), intervalsOf ({ m3, P4 }));
    // The second inversion would have the missing fifth as its bass, so no dyad stands for it.
    EXPECT_EQ (table.findByChord (ChordCode (1539, 3, ChordMember::fifth)), nullptr);

    // The first matching entry wins.
    ChordDefinitionTable twice;
    // The second row repeats the steps of the first and the third repeats its chord, so either
    // lookup could go wrong by returning a later row.
    twice.add (ChordCode (1538, 1, ChordMember::fifth), IntervalWord (m3));
    twice.add (ChordCode (1537, 1, ChordMember::fifth), IntervalWord (m3));
    twice.add (ChordCode (1538, 1, ChordMember::fifth), IntervalWord (M3));
    EXPECT_EQ (twice.findBySteps (pitches ({ "A3", "C4" }))->chord(), ChordCode (1538, 1, ChordMember::fifth));
    EXPECT_EQ (twice.findByChord (ChordCode (1538, 1, ChordMember::fifth))->steps(), intervalsOf ({ m3 }));
}

TEST (ChordRecognitionTable, Dyads)
{
    ChordDefinitionTable table;
    table.addDyads (true);
    // Two notes leave the chord open, and these rows fix the reading: a third or sixth is a triad
    // without its fifth, and a bare fifth or fourth is a major triad without its third. The order
    // is also the order in the table.
    const std::pair<ChordCode, IntervalCode> expected[] = {
        { ChordCode (1539, 1, ChordMember::fifth), M3 }, { ChordCode (1539, 2, ChordMember::fifth), m6 },
        { ChordCode (1538, 1, ChordMember::fifth), m3 }, { ChordCode (1538, 2, ChordMember::fifth), M6 },
        { ChordCode (1539, 1, ChordMember::third), P5 }, { ChordCode (1539, 3, ChordMember::third), P4 },
    };
    ASSERT_EQ (table.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (table[i].chord(), expected[i].first) << i;
        EXPECT_EQ (table[i].steps(), intervalsOf ({ expected[i].second })) << i;
    }

    // With false the fifth and the fourth are left out, so D4 and A4 stay unrecognised.
    ChordDefinitionTable thirdsOnly;
    thirdsOnly.addDyads (false);
    EXPECT_EQ (thirdsOnly.size(), 4);
    EXPECT_EQ (thirdsOnly.findBySteps (pitches ({ "D4", "A4" })), nullptr);
    EXPECT_EQ (table.findBySteps (pitches ({ "D4", "A4" }))->chord(), ChordCode (1539, 1, ChordMember::third));
    EXPECT_EQ (table.findBySteps (pitches ({ "E4", "C5" }))->chord(), ChordCode (1539, 2, ChordMember::fifth));
}

//==============================================================================
TEST (DegreeChordTable, EveryRow)
{
    DegreeChordTable table;
    buildChordCodeTable (table);
    // One row per degree: its code, the interval from the tonic up to the chord's root, and the
    // chord codes accepted there.
    struct Row { std::int16_t degree; IntervalCode interval; std::vector<int> chords; };
    // In hexadecimal the first digit of a degree is the scale step, and the second says how it
    // stands to the major scale: 1 lowered, 2 as in the scale, 3 raised. So 49 is 0x31, the
    // lowered third, and 67 is 0x43, the raised fourth.
    const Row rows[] = {
        { 18, 97, { 1539, 1538, 2611, 2610 } }, // perfect unison
        { 33, m2, { 1539, 2611 } },
        { 34, M2, { 1538, 1537, 2594, 2593, 2854 } },
        { 35, A2, { 2839 } },
        { 49, m3, { 1540, 1539, 2612, 2611 } },
        { 50, M3, { 1538, 2594 } },
        { 66, P4, { 1539, 1538, 2611, 2594 } },
        { 67, A4, { 1285, 2325 } },
        { 82, P5, { 1539, 1538, 2595, 2594 } },
        { 97, m6, { 1539, 2611 } },
        { 98, M6, { 1538, 1537, 2594, 2593 } },
        { 113, m7, { 1539 } },
        { 114, M7, { 1537, 2593, 2577 } },
    };
    ASSERT_EQ (table.size(), std::size (rows));
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ (table[i].degree, rows[i].degree);
        EXPECT_EQ (table[i].interval, IntervalWord (rows[i].interval)) << rows[i].degree;
        // The chord lists are compared in order, so moving a code within a row fails too.
        EXPECT_EQ (table[i].chordTypes, rows[i].chords) << rows[i].degree;
    }
}

TEST (DegreeChordTable, MinorKeyChordsAddTheTonicSeventhAndTheRaisedSixthsSeventh)
{
    DegreeChordTable minor, common;
    buildMinorKeyChordTable (minor);
    buildChordCodeTable (common);
    // The helper needs an octave to parse the name, and pitchClass drops it again, so any octave
    // would do.
    const auto pc = [] (const char* name) { return pitch (std::string (name) + "4").pitchClass(); };
    const auto degreeIn = [&] (const DegreeChordTable& table, const char* root, ChordCode chord, const char* tonic)
    {
        std::int16_t degree = 0;
        // Returns 0 for a chord that is not found, which no row of these tables uses as a degree.
        return findDegreeOfChord (table, pc (root), chord, pc (tonic), degree) ? int (degree) : 0;
    };
    struct Row
    {
        const char* root;
        int code;
        const char* tonic;
        int minorDegree; // in the minor table; 0 not there
    };
    // The minor table holds additions and not a full set: G7 in C and Dm7 in A give 0 here. It
    // does not replace the common table, which has to be asked as well.
    const Row rows[] = {
        { "A", 2594, "A", 18 }, // i7 (a minor: A C E G)
        { "D", 2595, "A", 66 }, // IV7 (D F# A C)
        { "G", 2595, "C", 0 },  // V7 stays the common table's
        { "A", 2595, "A", 0 },  // no dominant seventh on the tonic
        { "D", 2594, "A", 0 },  // iv7 is in the common table already
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ (degreeIn (minor, row.root, ChordCode (row.code, 1, 0), row.tonic), row.minorDegree) << row.root << row.code;
        // Neither chord is in the common table, which every key reads.
        if (row.minorDegree != 0)
        {
            // Checked for the two added chords, A C E G and D F# A C in A, so that they do not
            // leak into keys that read the common table alone.
            EXPECT_EQ (degreeIn (common, row.root, ChordCode (row.code, 1, 0), row.tonic), 0) << row.root << row.code;
        }
    }
}

TEST (DegreeChordTable, FindDegreeOfChord)
{
    DegreeChordTable table;
    buildChordCodeTable (table);
    const auto pc = [] (const char* name) { return pitch (std::string (name) + "4").pitchClass(); };
    const auto degreeOf = [&] (const char* root, ChordCode chord, const char* tonic) -> int
    {
        // Set to -1, so that a failed search that leaves the output alone returns -1 - 1000 =
        // -1001. A search that wrote a degree before failing would give some other negative
        // number.
        std::int16_t degree = -1;
        return findDegreeOfChord (table, pc (root), chord, pc (tonic), degree) ? degree : degree - 1000;
    };

    // The interval runs from the tonic up to the root: C to G is a perfect fifth, whose row
    // carries 2595, so the degree is 82. The inversion of the chord plays no part.
    EXPECT_EQ (degreeOf ("G", ChordCode (2595, 2, 0), "C"), 82);
    // The same fifth in another key: what counts is the interval from F# to C#, not the note
    // names.
    EXPECT_EQ (degreeOf ("C#", ChordCode (1539, 1, 0), "F#"), 82);
    EXPECT_EQ (degreeOf ("D", ChordCode (2593, 3, ChordMember::third), "C"), 34); // inversion and gaps ignored
    EXPECT_EQ (degreeOf ("Bb", ChordCode (1539, 1, 0), "C"), 113);
    EXPECT_EQ (degreeOf ("B", ChordCode (2577, 4, 0), "C"), 114);
    EXPECT_EQ (degreeOf ("F#", ChordCode (2325, 2, 0), "C"), 67);
    EXPECT_EQ (degreeOf ("D#", ChordCode (2839, 3, 0), "C"), 35);
    EXPECT_EQ (degreeOf ("Ab", ChordCode (2611, 1, 0), "C"), 97);
    EXPECT_EQ (degreeOf ("A", ChordCode (1538, 1, 0), "C"), 98);
    EXPECT_EQ (degreeOf ("C", ChordCode (1539, 1, 0), "A"), 49); // lowered third on the major-scale reference

    // Not found: a chord the degree does not carry, or a degree the table lacks. The output is
    // left alone.
    EXPECT_EQ (degreeOf ("E", ChordCode (1539, 1, 0), "C"), -1001);
    // C to C#, C to G# and C to Gb are intervals without a row. Spelling counts here as well: F#
    // in C is found as 67 above, while Gb is not.
    EXPECT_EQ (degreeOf ("C#", ChordCode (1539, 1, 0), "C"), -1001);
    EXPECT_EQ (degreeOf ("G#", ChordCode (1540, 1, 0), "C"), -1001);
    EXPECT_EQ (degreeOf ("Gb", ChordCode (1539, 1, 0), "C"), -1001);
}
