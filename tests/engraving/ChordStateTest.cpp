/*
 * Builds chords from lists of staff positions and checks what a ChordState derives from them: the
 * sorted notes, the stem direction, the clusters of adjacent notes and the columns of the pitched
 * noteheads. Data flows from a graph token through collectNotes or collectForVoice into the note
 * records; then a stem direction is set or chosen, and buildClusters sorts by that direction and
 * groups. The stem must therefore be settled before buildClusters runs. The later tests cover the
 * height of a staff position, the place of a dot, and the measuring and comparing of two voices'
 * chords.
 */
#include "engraving/ChordState.h"

#include "EngravingFixtures.h"
#include "primitives/CapturedOutput.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>

using namespace engravingtest;
using modern::ChordState;

namespace
{
std::vector<int> positionsOf (const ChordState& state)
{
    std::vector<int> positions;
    for (const auto& r : state.notes)
        positions.push_back (r.position);
    return positions;
}

// headColumn counts pitched notes, not records, so rests are left out before the loop. A chord of
// two notes and a rest is asked for columns 0 and 1.
std::vector<int> columnsOf (const ChordState& state)
{
    int pitched = 0;
    for (const auto& r : state.notes)
        pitched += r.rest ? 0 : 1;
    std::vector<int> columns;
    for (int i = 0; i < pitched; ++i)
        columns.push_back (state.headColumn (i));
    return columns;
}

// Sizes come in cluster order, which follows the sort: -6, -5, -3 with the stem up reads as { 2, 1
// }.
std::vector<size_t> clusterSizes (const ChordState& state)
{
    std::vector<size_t> sizes;
    for (const auto& c : state.clusters)
        sizes.push_back (c.size());
    return sizes;
}
} // namespace

// Other tests lean on these values: a default stem of "down" can only be seen to be written
// because a new state starts with its stem up.
TEST (ChordState, DefaultsOfANewState)
{
    const ChordState s;
    EXPECT_TRUE (s.stemUp);
    EXPECT_EQ (s.duration, Ratio (1, 4));
    EXPECT_EQ (s.tupletActual, 1);
    EXPECT_EQ (s.tupletNormal, 1);
    EXPECT_EQ (s.staffHalfExtent, 5);
    EXPECT_FALSE (s.isRest);
    EXPECT_FALSE (s.hasRest);
    EXPECT_EQ (s.restScale, 1.0f);
    EXPECT_TRUE (s.notes.empty());
    EXPECT_EQ (s.chordToken, nullptr);
}

// Positions in link order and a stem direction (given, or chosen with a default) to the
// sorted positions, the notehead columns of the pitched notes and the cluster sizes.
TEST (ChordState, ClustersAndStemDirections)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions;
        std::optional<bool> givenStemUp;   // none: chooseStemDirection (defaultUp)
        bool defaultUp;
        bool stemUp;
        // Ascending when the stem is up and descending when it is down, so the column pattern
        // starts from the opposite end of the chord.
        std::vector<int> sorted;
        // A shifted head is in column 1 with the stem up and -1 with it down. Columns alternate
        // inside a cluster and start again at 0 in the next: 6, 5, 1, 0 with the stem down gives
        // 0, -1, 0, -1.
        std::vector<int> columns;
        std::vector<size_t> clusters;
    };

    // The outer notes decide a chosen stem: -2 and 4 sum to 2, so it goes down; -4 and 2 sum to
    // -2, so it goes up; -3 and 3 cancel, and the default rules. Where the positions decide,
    // defaultUp holds the opposite of the expected result, so that a default cannot pass for a
    // decision.
    const Case cases[] = {
        { "second, stem up", { 1, 0 }, true, true, true, { 0, 1 }, { 0, 1 }, { 2 } },
        { "second, stem down", { 0, 1 }, false, true, false, { 1, 0 }, { 0, -1 }, { 2 } },
        { "three adjacent, up", { 1, -1, 0 }, true, true, true, { -1, 0, 1 }, { 0, 1, 0 }, { 3 } },
        { "three adjacent, down", { 1, -1, 0 }, false, true, false, { 1, 0, -1 }, { 0, -1, 0 }, { 3 } },
        { "four adjacent alternate", { 0, 1, 2, 3 }, true, true, true, { 0, 1, 2, 3 }, { 0, 1, 0, 1 }, { 4 } },
        { "two seconds a fourth apart, down", { 0, 1, 5, 6 }, false, true, false, { 6, 5, 1, 0 }, { 0, -1, 0, -1 }, { 2, 2 } },
        { "a third is no cluster", { 0, 2 }, true, true, true, { 0, 2 }, { 0, 0 }, { 1, 1 } },
        { "unison", { 2, 2 }, true, true, true, { 2, 2 }, { 0, 1 }, { 2 } },
        { "-2 and 4: down", { -2, 4 }, std::nullopt, true, false, { 4, -2 }, { 0, 0 }, { 1, 1 } },
        { "-4 and 2: up", { 2, -4 }, std::nullopt, false, true, { -4, 2 }, { 0, 0 }, { 1, 1 } },
        { "-3 and 3: default up", { -3, 3 }, std::nullopt, true, true, { -3, 3 }, { 0, 0 }, { 1, 1 } },
        { "-3 and 3: default down", { -3, 3 }, std::nullopt, false, false, { 3, -3 }, { 0, 0 }, { 1, 1 } },
        { "all below the middle line: up", { -6, -5, -3 }, std::nullopt, false, true, { -6, -5, -3 }, { 0, 1, 0 }, { 2, 1 } },
        { "all above the middle line: down", { 3, 1, 9 }, std::nullopt, true, false, { 9, 3, 1 }, { 0, 0, 0 }, { 1, 1, 1 } },
        { "on the middle line: default", { 0 }, std::nullopt, false, false, { 0 }, { 0 }, { 1 } },
        { "touching it from below: up", { 0, -5 }, std::nullopt, false, true, { -5, 0 }, { 0, 0 }, { 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChordGraph g;
        std::vector<ChordNote> chordNotes;
        for (int p : c.positions)
            chordNotes.push_back ({ p });

        ChordState state;
        // Collecting comes first because chooseStemDirection reads the gathered positions, and
        // buildClusters comes last because it sorts by stemUp.
        state.collectNotes (g.chord (chordNotes));
        if (c.givenStemUp)
            state.stemUp = *c.givenStemUp;
        else
            state.chooseStemDirection (c.defaultUp);
        state.buildClusters();

        EXPECT_EQ (state.stemUp, c.stemUp);
        EXPECT_EQ (positionsOf (state), c.sorted);
        EXPECT_EQ (columnsOf (state), c.columns);
        EXPECT_EQ (clusterSizes (state), c.clusters);
        // An index just outside the pitched notes, on either side, answers 0, the same as an
        // unshifted head.
        EXPECT_EQ (state.headColumn (-1), 0);
        EXPECT_EQ (state.headColumn (int (c.positions.size())), 0);

        // Records keep their notes through the sort.
        for (const auto& r : state.notes)
            EXPECT_EQ (r.node->staffPosition(), r.position);
    }
}

// With three equal positions only the accidental can order the records. Its value rises through
// the sorted notes for a stem up and falls for a stem down, so the whole order is mirrored.
TEST (ChordState, EqualPositionsSortByAccidentalWithTheStem)
{
    ChordGraph g;
    graph::ChordToken* chord = g.chord ({ { 2, Accidental::sharp }, { 2, Accidental::flat }, { 2, Accidental::natural } });

    for (bool up : { true, false })
    {
        SCOPED_TRACE (up);
        ChordState state;
        state.collectNotes (chord);
        state.stemUp = up;
        state.buildClusters();
        std::vector<int> accidentals;
        for (const auto& r : state.notes)
            accidentals.push_back (r.accidental);
        EXPECT_EQ (accidentals, up ? std::vector<int> ({ 1, 2, 3 }) : std::vector<int> ({ 3, 2, 1 }));
    }
}

TEST (ChordState, CollectNotesReadsTheToken)
{
    ChordGraph g;
    graph::ChordToken* chord = g.chord ({ { 4, Accidental::sharp }, { -3, Accidental::doubleFlat } }, Ratio (3, 8));
    // The beam makes beamed true here, so the second chord, which has none, shows that the flag is
    // cleared again and not just set.
    chord->beams.add (1);

    ChordState state;
    state.collectNotes (chord);
    // Stops the test before the indexed reads below if the count is wrong.
    ASSERT_EQ (state.notes.size(), 2u);
    EXPECT_EQ (state.notes[0].position, 4);   // link order until sorted
    EXPECT_EQ (state.notes[0].accidental, Accidental::sharp);
    EXPECT_EQ (state.notes[1].position, -3);
    EXPECT_EQ (state.notes[1].accidental, Accidental::doubleFlat);
    EXPECT_EQ (state.duration, Ratio (3, 8));
    EXPECT_EQ (state.chordToken, chord);
    EXPECT_TRUE (state.beamed);
    EXPECT_FALSE (state.hasRest);
    EXPECT_FALSE (state.isRest);

    // Collecting another token replaces what was gathered.
    graph::ChordToken* other = g.chord ({ { 1 } });
    state.collectNotes (other);
    ASSERT_EQ (state.notes.size(), 1u);
    EXPECT_FALSE (state.beamed);
    EXPECT_EQ (state.duration, Ratio (1, 4));
}

TEST (ChordState, AChordOfRestsOnlyIsARest)
{
    ChordGraph g;
    ChordState state;
    state.collectNotes (g.chord ({ restAt (3), restAt (-4) }));
    EXPECT_TRUE (state.isRest);
    EXPECT_TRUE (state.hasRest);
    // With nothing pitched to measure, range and centre read zero, as they would for a single note
    // on the middle line. Only isRest tells the two apart.
    EXPECT_EQ (state.pitchedRange(), std::make_pair (0, 0));
    EXPECT_EQ (state.centre(), 0.0f);
    state.chooseStemDirection (false);
    EXPECT_FALSE (state.stemUp);   // no pitched note: the default
    state.buildClusters();
    EXPECT_TRUE (state.clusters.empty());
    EXPECT_EQ (positionsOf (state), std::vector<int> ({ 3, -4 }));   // not re-sorted
}

// The rest at 1 is adjacent to the note at 0. If it counted as a notehead the cluster sizes would
// be 2 and 1 instead of 1 and 1.
TEST (ChordState, ARestAmongNotesJoinsNoCluster)
{
    ChordGraph g;
    ChordState state;
    state.collectNotes (g.chord ({ { 0 }, restAt (1), { 3 } }));
    EXPECT_FALSE (state.isRest);
    EXPECT_TRUE (state.hasRest);
    // The pair is the highest position first, then the lowest.
    EXPECT_EQ (state.pitchedRange(), std::make_pair (3, 0));

    state.buildClusters();
    EXPECT_EQ (clusterSizes (state), std::vector<size_t> ({ 1, 1 }));
    for (const auto& cluster : state.clusters)
        for (const auto& r : cluster)
            EXPECT_FALSE (r.rest);
    // Found by its flag, so the test does not depend on where the sort leaves a rest among the
    // notes.
    const auto rest = std::find_if (state.notes.begin(), state.notes.end(), [] (auto& r) { return r.rest; });
    ASSERT_NE (rest, state.notes.end());
    EXPECT_EQ (rest->position, 1);
    // Single notes are stored as clusters of one but do not count towards this range, which stays
    // zero until a cluster holds two or more.
    EXPECT_EQ (state.clusterRange(), std::make_pair (0, 0));
}

// The first rest is itself collected and then ends the walk, so 4 and the second rest are not
// reached. Unlike with collectNotes, one rest is enough to make isRest true, even after a pitched
// note.
TEST (ChordState, CollectForVoiceEndsAtTheFirstRest)
{
    ChordGraph g;
    graph::ChordToken* chord = g.chord ({ { 2 }, restAt (-1), { 4 }, restAt (5) }, Ratio (1, 2));
    ChordState state;
    state.collectForVoice (chord);
    EXPECT_EQ (positionsOf (state), std::vector<int> ({ 2, -1 }));
    EXPECT_TRUE (state.isRest);
    EXPECT_TRUE (state.hasRest);
    EXPECT_EQ (state.duration, Ratio (1, 2));
    EXPECT_EQ (state.chordToken, chord);

    ChordState pitched;
    pitched.collectForVoice (g.chord ({ { 2 }, { 4 } }));
    EXPECT_EQ (pitched.notes.size(), 2u);
    EXPECT_FALSE (pitched.isRest);
}

// The centre is the midpoint of the outer notes, not the mean of them all: -3, 4, 5, 9 gives (-3 +
// 9) / 2 = 3, where the mean would be 3.75.
TEST (ChordState, RangesAndCentre)
{
    ChordGraph g;
    ChordState state;
    state.collectNotes (g.chord ({ { -3 }, { 5 } }));
    EXPECT_EQ (state.centre(), 1.0f);
    EXPECT_EQ (state.pitchedRange(), std::make_pair (5, -3));

    ChordState clustered;
    clustered.collectNotes (g.chord ({ { -3 }, { 4 }, { 5 }, { 9 } }));
    clustered.buildClusters();
    // Only 4 and 5 are adjacent, so the outer notes at -3 and 9 do not widen the range.
    EXPECT_EQ (clustered.clusterRange(), std::make_pair (5, 4));
    EXPECT_EQ (clustered.centre(), 3.0f);
}

// Covers null, two kinds of node that are not chords, and a whole island, each through both ways
// of collecting. A refused node must be noticed before anything is cleared, or the earlier chord
// would be lost.
TEST (ChordState, ANodeThatIsNoChordTokenLeavesTheStateUntouched)
{
    ChordGraph g;
    graph::ChordToken* chord = g.chord ({ { 1 }, { 2 } }, Ratio (1, 8));
    graph::NoteNode* note = chord->noteNodes().front();
    graph::ClefToken clef;

    for (graph::Node* bad : std::initializer_list<graph::Node*> { nullptr, note, &clef, g.island })
    {
        ChordState state;
        // The state is filled and sorted with the stem down first. Its order 2, 1 differs from the
        // link order 1, 2, so a partial collection would show.
        state.collectNotes (chord);
        state.stemUp = false;
        state.buildClusters();

        for (bool forVoice : { false, true })
        {
            // Captures one call at a time, so that a single newline means a single message.
            CapturedOutput output;
            if (forVoice)
                state.collectForVoice (bad);
            else
                state.collectNotes (bad);

            EXPECT_EQ (state.chordToken, chord);
            EXPECT_EQ (positionsOf (state), std::vector<int> ({ 2, 1 }));
            EXPECT_EQ (state.clusters.size(), 1u);
            EXPECT_EQ (state.duration, Ratio (1, 8));
            const std::string text = output.text();
            EXPECT_EQ (text.rfind ("Error: ", 0), 0u) << text;
            EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;
        }
    }
}

TEST (StaffGeometry, StaffPositionToY)
{
    const modern::House house;
    // Inside the staff a step is half a space. With the default house the first step beyond it
    // adds 0.6 (2.5 to 3.1) and later ones 0.48 (3.1 to 3.58), mirrored below the staff.
    const std::pair<int, float> cases[] = {
        { 0, 0.0f }, { 1, 0.5f }, { -4, -2.0f }, { 5, 2.5f }, { -5, -2.5f },
        { 6, 3.1f }, { 7, 3.58f }, { 8, 4.06f }, { 10, 5.02f },
        { -6, -3.1f }, { -7, -3.58f }, { -8, -4.06f },
    };
    for (const auto& [position, y] : cases)
        EXPECT_NEAR (modern::staffPositionToY (position, 5, house), y, 1.0e-5f) << position;

    // Without scrunch and gap, ledger steps are staff steps.
    modern::House even;
    even.LedgerLineScrunch = 1.0f;
    even.LedgerLineGap = 0.0f;
    for (int position = -12; position <= 12; ++position)
        EXPECT_FLOAT_EQ (modern::staffPositionToY (position, 5, even), float (position) / 2.0f) << position;
}

TEST (StaffGeometry, DotPositions)
{
    struct Case
    {
        int position, halfExtent, dot;
    };
    // A dot keeps a position whose parity matches the half extent and otherwise moves up one: with
    // 5, position 0 goes to 1 and -5 stays; with 4, position 1 goes to 2 and 0 stays.
    const Case cases[] = {
        { 0, 5, 1 }, { 1, 5, 1 }, { -2, 5, -1 }, { -1, 5, -1 }, { 6, 5, 7 }, { -5, 5, -5 },
        { 0, 4, 0 }, { 1, 4, 2 }, { -3, 4, -2 }, { -4, 4, -4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (modern::dotPosition (c.position, c.halfExtent), c.dot) << c.position << " " << c.halfExtent;
}

TEST (VoiceStemInfo, MeasuresTheVoicesChord)
{
    ChordGraph g;
    modern::VoiceStemInfo upper, lower, rest, empty;
    upper.chordToken = g.chord ({ { 5 }, { -3 } });
    lower.chordToken = g.chord ({ { -6 }, restAt (4), { -2 } });
    // The rest comes first, so the note at 7 is never measured and the centre stays 0.
    rest.chordToken = g.chord ({ restAt (2), { 7 } });

    for (auto* info : { &upper, &lower, &rest, &empty })
        info->measure();

    EXPECT_EQ (upper.centre, 1.0f);
    EXPECT_EQ (upper.high, 5);
    EXPECT_EQ (upper.low, -3);
    EXPECT_FALSE (upper.isRest);

    // Collection for a voice stops at the rest: only -6 is measured.
    EXPECT_EQ (lower.centre, -6.0f);
    EXPECT_EQ (lower.high, -6);
    EXPECT_TRUE (lower.isRest);

    EXPECT_TRUE (rest.isRest);
    EXPECT_EQ (rest.centre, 0.0f);

    EXPECT_EQ (empty.centre, 0.0f);
    EXPECT_FALSE (empty.isRest);

    // The voices order by their centres, 1 against -6. The last two infos both have centre 0, so
    // neither is above the other, although only one of them holds a token.
    EXPECT_TRUE (upper > lower);
    EXPECT_TRUE (lower < upper);
    EXPECT_FALSE (upper < lower);
    EXPECT_FALSE (rest < empty || rest > empty);
}
