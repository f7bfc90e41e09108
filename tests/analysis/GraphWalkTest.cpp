/*
 * Walks the graphs of small built scores and checks which instants the walk reports and which
 * records each instant carries. A test writes lines of notes into a score, turns it into a graph
 * through BuiltScore, and runs a RecordingWalk over that graph; the recorded instants are then
 * compared as pitches, durations, onsets and marks. Several tests walk one graph twice, with ties
 * followed and not followed, so they also rely on a walk leaving the graph as it was. Other tests
 * change the built graph by hand first, to reach states that a written score does not give. The
 * last test exercises the set of visited nodes on its own, without a score.
 */
#include "WalkFixtures.h"

#include <gtest/gtest.h>

using namespace walktest;

namespace
{
// Pitches come out in the order of the instant's records, so the comparisons below check the order
// of a chord's notes as well as their spelling.
std::vector<std::string> pitchesOf (const Instant& instant)
{
    std::vector<std::string> result;
    for (const menc::NoteData* n : instant.notes())
        result.push_back (n->pitch().toString (TextStyles::symbols));
    return result;
}

// Keeps the same order as pitchesOf, so entry i of both lists belongs to the same note.
std::vector<Ratio> durationsOf (const Instant& instant)
{
    std::vector<Ratio> result;
    for (const menc::NoteData* n : instant.notes())
        result.push_back (n->duration());
    return result;
}

// Takes the end of the first grid row, the place where a walk along the top row would run out.
// Both the grid and that row must hold something, since front() and back() on an empty vector are
// undefined; a graph built from a score with notes meets this.
graph::Island* lastTopIsland (const menc::Music& music)
{
    return graphtest::gridRows (music).front().back();
}
} // namespace

// The table is indexed by staff number, which is why its entry 0 is passed over. With { 9 }, { 1,
// 2 }, { 3, 4 } the 9 is dropped, staff 1 gives 2, 1 and staff 2 gives 4, 3, so the list reads 2,
// 1, 4, 3. An empty staff adds nothing, and a table with entry 0 alone gives an empty list.
TEST (GraphWalk, VoiceListTakesTheStavesInOrderAndEachStaffsVoicesReversed)
{
    auto m = oneStaff();
    line (m, 1, 1, Ratio (0), Ratio (1), "C4");
    BuiltScore built (m.score);

    struct Case { std::vector<std::vector<std::int32_t>> table; std::vector<std::int32_t> expected; };
    const Case cases[] = {
        { { {}, { 1, 2 } }, { 2, 1 } },
        { { { 9 }, { 1, 2 }, { 3, 4 } }, { 2, 1, 4, 3 } }, // entry 0 is not read
        { { {}, {}, { 5 } }, { 5 } },
        { { { 7 } }, {} },
    };
    for (const Case& c : cases)
    {
        // The builder has already filled this table from the score, and the previous case has left
        // its own rows. Without the clear, the new rows would be added behind those and land on
        // the wrong staff numbers.
        built.music.orderedVoicesPerStaff.clear();
        for (const auto& staff : c.table)
        {
            juce::Array<std::int32_t> ids;
            for (std::int32_t id : staff)
                ids.add (id);
            built.music.orderedVoicesPerStaff.add (ids);
        }
        RecordingWalk walk (built.music);
        walk.walk();
        EXPECT_EQ (walk.voiceList(), c.expected);
        // Begin and end are reported once per walk even for the case whose voice list is empty.
        EXPECT_EQ (walk.begun, 1);
        EXPECT_EQ (walk.ended, 1);
    }
}

// The score holds its number as text, and the walk hands it on as an integer: "12" arrives as 12.
// The part count comes from the list of names, here two, although the score itself has a single
// staff.
TEST (GraphWalk, BeginGetsTheScoreInformation)
{
    auto m = oneStaff();
    line (m, 1, 1, Ratio (0), Ratio (1), "C4");
    m.score.info.title = "Chorale";
    m.score.info.number = "12";
    m.score.info.partNames = juce::StringArray ("Soprano", "Bass");
    BuiltScore built (m.score);
    RecordingWalk walk (built.music);
    walk.walk();
    EXPECT_EQ (walk.title, "Chorale");
    EXPECT_EQ (walk.number, 12);
    EXPECT_EQ (walk.partCount, 2);
}

TEST (GraphWalk, InstantsWithoutChordsHaveNoOnsetAndNoDuration)
{
    auto m = oneStaff (1, 24);
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "C4 D4 E4 F4");
    BuiltScore built (m.score);
    RecordingWalk walk (built.music);
    walk.walk();

    int withoutNotes = 0;
    std::vector<Ratio> onsets;
    for (const Instant& i : walk.instants)
    {
        const int kind = menc::GraphToScoreDataHandler::instantKind (i.island);
        // An instant without notes is told from a chord by its kind, and its onset is the empty
        // ratio, not zero. The difference matters because the first chord really has onset 0. Its
        // duration, on the other hand, is a true zero, 0/1.
        if (i.notes().empty())
        {
            ++withoutNotes;
            EXPECT_NE (kind, menc::GraphToScoreDataHandler::chordInstant);
            EXPECT_TRUE (i.onset.isEmpty());
            EXPECT_EQ (i.duration, Ratio (0, 1));
        }
        else
        {
            EXPECT_EQ (kind, menc::GraphToScoreDataHandler::chordInstant);
            onsets.push_back (i.onset);
            EXPECT_EQ (i.duration, Ratio (1, 4));
        }
    }
    EXPECT_GE (withoutNotes, 3); // opening barline, clef, key, meter
    EXPECT_EQ (onsets, (std::vector<Ratio> { Ratio (0), Ratio (1, 4), Ratio (1, 2), Ratio (3, 4) }));
    // A null island is accepted by both queries and answers like an instant without a chord: an
    // empty onset and kind 0.
    EXPECT_TRUE (menc::GraphToScoreDataHandler::instantOnset (nullptr).isEmpty());
    EXPECT_EQ (menc::GraphToScoreDataHandler::instantKind (nullptr), 0);
}

// Two voices sound together, so the score makes one note instant whose column holds two chord
// tokens. The test then overwrites the durations of those tokens to see which one the column
// reports.
TEST (GraphWalk, InstantDurationIsTheFirstNonZeroOfTheColumn)
{
    auto m = oneStaff (2);
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "E5");
    line (m, 2, 1, Ratio (0), Ratio (1, 2), "C5");
    BuiltScore built (m.score);
    RecordingWalk probe (built.music);
    probe.walk();
    ASSERT_EQ (probe.noteInstants().size(), 1u);
    graph::Island* top = probe.noteInstants().front()->island;

    // Collected in the order of the column's islands and of the tokens within each island. Index 0
    // is therefore the token that the duration search is expected to meet first, which the cases
    // below depend on.
    std::vector<graph::ChordToken*> chords;
    for (graph::Island* island : menc::islandsOfColumn (top))
        for (graph::Token* t : menc::tokensOfIsland (island))
            if (auto* c = dynamic_cast<graph::ChordToken*> (t))
                chords.push_back (c);
    ASSERT_EQ (chords.size(), 2u);

    struct Case { Ratio first, second, expected; };
    const Case cases[] = {
        { Ratio (0, 1), Ratio (0, 1), Ratio (0, 1) },
        { Ratio (0, 1), Ratio (3, 8), Ratio (3, 8) },
        { Ratio(), Ratio (3, 8), Ratio() }, // the empty duration is not zero
        { Ratio (1, 8), Ratio (3, 8), Ratio (1, 8) },
    };
    // The same two tokens are rewritten for each case, so both must be set every time. For 0/1 and
    // 3/8 the zero is passed over and 3/8 is found; for 1/8 and 3/8 the search ends at the first
    // token.
    for (const Case& c : cases)
    {
        chords[0]->instantDuration = c.first;
        chords[1]->instantDuration = c.second;
        const Ratio d = menc::GraphToScoreDataHandler::instantDuration (top);
        EXPECT_TRUE (d == c.expected) << c.first.toString() << " " << c.second.toString();
    }
}

// Three tied quarters become one record of 1/4 + 1/4 + 1/4 = 3/4, and the places where the tie
// merely continues no longer count as note instants. That leaves two of the four: C4 and D4. With
// ties not followed, the four tokens stay apart at 1/4 each.
TEST (GraphWalk, FollowTiesMakesOneRecordWithTheChainsDuration)
{
    auto m = oneStaff();
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "C4~ C4~ C4 D4");
    BuiltScore built (m.score);

    RecordingWalk on (built.music, true);
    on.walk();
    auto instants = on.noteInstants();
    ASSERT_EQ (instants.size(), 2u);
    EXPECT_EQ (pitchesOf (*instants[0]), (std::vector<std::string> { "C4" }));
    EXPECT_EQ (durationsOf (*instants[0]), (std::vector<Ratio> { Ratio (3, 4) }));
    EXPECT_EQ (pitchesOf (*instants[1]), (std::vector<std::string> { "D4" }));

    RecordingWalk off (built.music, false);
    off.walk();
    instants = off.noteInstants();
    ASSERT_EQ (instants.size(), 4u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (pitchesOf (*instants[std::size_t (i)]), (std::vector<std::string> { "C4" }));
        EXPECT_EQ (durationsOf (*instants[std::size_t (i)]), (std::vector<Ratio> { Ratio (1, 4) }));
    }
}

// At the second instant the C4 only continues the tie, so following ties removes it there and
// lengthens the first record to 1/2 + 1/2 = 1. E4 and G4 are struck at that moment and must
// survive: skipping the chord as a whole because one of its notes is tied would lose them.
TEST (GraphWalk, ANoteStruckBesideAHeldTiedNoteIsKept)
{
    auto m = oneStaff();
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "C4~ C4+E4+G4");
    // Only C4 is tied: the builder ties notes of the same pitch.
    BuiltScore built (m.score);

    RecordingWalk on (built.music, true);
    on.walk();
    auto instants = on.noteInstants();
    ASSERT_EQ (instants.size(), 2u);
    EXPECT_EQ (pitchesOf (*instants[0]), (std::vector<std::string> { "C4" }));
    EXPECT_EQ (durationsOf (*instants[0]), (std::vector<Ratio> { Ratio (1) }));
    EXPECT_EQ (pitchesOf (*instants[1]), (std::vector<std::string> { "E4", "G4" }));

    RecordingWalk off (built.music, false);
    off.walk();
    instants = off.noteInstants();
    ASSERT_EQ (instants.size(), 2u);
    EXPECT_EQ (pitchesOf (*instants[1]), (std::vector<std::string> { "C4", "E4", "G4" }));
}

TEST (GraphWalk, RecordsCarryVoiceNodeOnsetAndTheMarksOfTheTieChain)
{
    auto m = oneStaff (2);
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "G4~ G4");
    line (m, 2, 1, Ratio (0), Ratio (1, 2), "C4 D4");
    // The mark is put on the last item of voice 1, the second G4. The walk's record starts at the
    // first G4, so the mark can only reach it by way of the tie chain.
    static_cast<menc::NoteData*> (m.voice (1).itemAt (m.voice (1).itemCount() - 1))->marks.push_back (769);
    BuiltScore built (m.score);

    RecordingWalk on (built.music, true);
    on.walk();
    const auto instants = on.noteInstants();
    ASSERT_EQ (instants.size(), 2u);
    const auto first = instants[0]->notes();
    ASSERT_EQ (first.size(), 2u);
    // The two voices may be recorded in either order, so the held note is picked by its voice
    // number and not by its place.
    const menc::NoteData* held = first[0]->voice == 1 ? first[0] : first[1];
    EXPECT_EQ (held->pitch(), PitchWord::parse ("G4"));
    EXPECT_EQ (held->duration(), Ratio (1));
    EXPECT_EQ (held->beat, Ratio (0));
    EXPECT_EQ (held->marks, (std::vector<MarkCode> { 769 })); // the mark of the chain's second token
    auto* node = dynamic_cast<graph::NoteNode*> (held->node);
    ASSERT_NE (node, nullptr);
    EXPECT_NE (node->nextTiedNote(), nullptr);
    // Only D4 is left at the half: voice 1 is still holding its tied G4 there.
    EXPECT_EQ (instants[1]->notes().size(), 1u);
    EXPECT_EQ (instants[1]->notes()[0]->beat, Ratio (1, 2));
}

// Each instant's records say only what that instant holds: nothing of an earlier instant's
// marks, notes or key carries over into a later one.
TEST (GraphWalk, EachInstantsRecordsHoldOnlyThatInstant)
{
    auto m = oneStaff (1, 2);
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "C4+E4+G4 D4 E4+C5");
    // The line writes 3 + 1 + 2 = 6 notes, so the sixth item from the end is the C4 that opens the
    // first chord. A mark on this one note is expected on all three notes of its chord, and on
    // none of the later instants.
    static_cast<menc::NoteData*> (m.voice (1).itemAt (m.voice (1).itemCount() - 6))->marks.push_back (769);
    BuiltScore built (m.score);

    for (const bool follow : { true, false })
    {
        RecordingWalk walk (built.music, follow);
        walk.walk();
        const auto instants = walk.noteInstants();
        ASSERT_EQ (instants.size(), 3u);
        EXPECT_EQ (pitchesOf (*instants[0]), (std::vector<std::string> { "C4", "E4", "G4" }));
        EXPECT_EQ (pitchesOf (*instants[1]), (std::vector<std::string> { "D4" }));
        EXPECT_EQ (pitchesOf (*instants[2]), (std::vector<std::string> { "E4", "C5" }));
        for (const menc::NoteData* note : instants[0]->notes())
            EXPECT_EQ (note->marks, (std::vector<MarkCode> { 769 }));
        for (const auto* instant : { instants[1], instants[2] })
            for (const menc::NoteData* note : instant->notes())
            {
                EXPECT_TRUE (note->marks.empty());
                EXPECT_EQ (note->beat, instant->onset);
                EXPECT_EQ (note->duration(), Ratio (1, 4));
                EXPECT_EQ (note->voice, 1);
            }
        // Counts over all instants, including those without notes, because the key is recorded at
        // an instant of its own. One key in the score must give exactly one record; a key repeated
        // at later instants would raise the count.
        int keys = 0;
        for (const Instant& instant : walk.instants)
            for (const auto& record : instant.records)
                if (dynamic_cast<const menc::KeyData*> (record.get()) != nullptr)
                    ++keys;
        EXPECT_EQ (keys, 1);
    }
}

// Both halves are written as C4, the second one under a bass clef. The walk has to switch clefs at
// the change for the second note to come out as C4 again.
TEST (GraphWalk, AClefChangeReadsThatStaffsPitchesFromItsInstantOn)
{
    auto m = oneStaff();
    line (m, 1, 1, Ratio (0), Ratio (1, 2), "C4");
    m.clef (1, 1, Clef::bass);
    line (m, 1, 1, Ratio (1, 2), Ratio (1, 2), "C4");
    BuiltScore built (m.score);
    RecordingWalk walk (built.music);
    walk.walk();
    const auto instants = walk.noteInstants();
    ASSERT_EQ (instants.size(), 2u);
    EXPECT_EQ (pitchesOf (*instants[0]), (std::vector<std::string> { "C4" }));
    EXPECT_EQ (pitchesOf (*instants[1]), (std::vector<std::string> { "C4" }));

    // The note node keeps its staff place; read through the other clef it is another pitch.
    const auto* node = dynamic_cast<const graph::NoteNode*> (instants[1]->notes()[0]->node);
    ASSERT_NE (node, nullptr);
    EXPECT_NE (node->pitch.toPitch (Clef::treble), PitchWord::parse ("C4"));
}

// Each damage closes a different kind of link into a circle: along the row, down a column, or
// through ties. The walk must notice this, print an error, still report its end once, and neither
// add nor remove nodes or links.
TEST (GraphWalk, LinksRunningInACircleEndTheWalkWithADiagnosticAndLeaveTheGraph)
{
    enum Damage { rowCircle, columnCircle, tieCircle };
    for (Damage damage : { rowCircle, columnCircle, tieCircle })
    {
        auto m = oneStaff();
        line (m, 1, 1, Ratio (0), Ratio (1, 4), "C4~ C4+E4 G4");
        BuiltScore built (m.score);
        graph::Node* top = built.music.getTop();
        switch (damage)
        {
            case rowCircle:
                // The end of the top row leads back to the top node, so following the row never
                // runs out.
                lastTopIsland (built.music)->addLink (top, graph::PartWiseLink, graph::forward);
                break;
            case columnCircle:
            {
                // The column's last island leads forward to its first; in a column of one island
                // this is a link from the island to itself.
                auto column = menc::islandsOfColumn (lastTopIsland (built.music));
                column.back()->addLink (column.front(), graph::InstantWiseLink, graph::forward);
                break;
            }
            case tieCircle:
            {
                // The tie chain C4 -> C4 of the chord goes on to the chord's E4 and from it
                // back to the chord's C4.
                RecordingWalk probe (built.music, false);
                // The probe must not follow ties. With ties followed, the held C4 would be missing
                // from the second instant, and the two notes needed to build the circle would not
                // both be there.
                probe.walk();
                const auto chordNotes = probe.noteInstants()[1]->notes();
                ASSERT_EQ (chordNotes.size(), 2u);
                auto* c4 = dynamic_cast<graph::NoteNode*> (chordNotes[0]->node);
                auto* e4 = dynamic_cast<graph::NoteNode*> (chordNotes[1]->node);
                ASSERT_NE (c4->previousTiedNote(), nullptr);
                auto* chord = c4->chordToken();
                // Both notes of the circle sit in this one chord token, so the chord is made its
                // own continuation.
                chord->addLink (chord, graph::ContinuityLink, graph::forward);
                // A tie is a span that both of its notes link to: one span carries C4 on to E4,
                // the other carries E4 back to C4.
                auto* onward = new graph::TieSpan();
                c4->addLink (onward, graph::FloatLink, graph::forward);
                e4->addLink (onward, graph::FloatLink, graph::forward);
                auto* back = new graph::TieSpan();
                e4->addLink (back, graph::FloatLink, graph::forward);
                c4->addLink (back, graph::FloatLink, graph::forward);
                // These checks prove that the circle is closed before the walk starts, so a later
                // failure speaks of the walk and not of the setup.
                ASSERT_EQ (c4->nextTiedNote(), e4);
                ASSERT_EQ (e4->nextTiedNote(), c4);
                break;
            }
        }
        // Counted after the damage is done, so that a difference can only come from the walk.
        const auto before = graphtest::census (built.music);

        // The diagnostic goes to standard output. GoogleTest allows one capture at a time, so it
        // is fetched right after the walk and before any check can leave the test.
        testing::internal::CaptureStdout();
        RecordingWalk walk (built.music);
        walk.walk();
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_NE (printed.find ("Error: "), std::string::npos) << int (damage);
        EXPECT_EQ (walk.ended, 1);
        // The bar holds three struck places and a few instants for its opening signs. The limit
        // leaves room for these but not for a walk that goes round the circle repeatedly.
        EXPECT_LE (walk.instants.size(), 16u);
        const auto after = graphtest::census (built.music);
        EXPECT_EQ (before.nodes, after.nodes);
        EXPECT_EQ (before.links, after.links);
    }
}

// The set of met nodes answers true once per node, across its growth, and again for every
// node after it is cleared.
TEST (SeenNodes, AnswersOncePerNodeAndForgetsOnClear)
{
    // The islands stay alive for the whole test, which keeps their 300 addresses distinct; a freed
    // one could be handed out again and look like a node already met.
    std::vector<std::unique_ptr<graph::Island>> islands;
    for (int i = 0; i < 300; ++i)
        islands.push_back (std::make_unique<graph::Island>());
    menc::SeenNodes seen;
    // The second round passes only if clear() has forgotten the nodes of the first. The repeat
    // visits run in a loop of their own, after all 300 are in, so a node lost while the set grew
    // would answer true there and fail.
    for (int round = 0; round < 2; ++round)
    {
        for (const auto& island : islands)
            EXPECT_TRUE (seen.firstVisit (island.get()));
        for (const auto& island : islands)
            EXPECT_FALSE (seen.firstVisit (island.get()));
        seen.clear();
    }
    EXPECT_TRUE (seen.firstVisit (islands.front().get()));
    EXPECT_FALSE (seen.firstVisit (islands.front().get()));
}
