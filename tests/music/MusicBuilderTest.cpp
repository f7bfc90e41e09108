/*
 * Walks small hand-made scores through menc::Music and checks the graph that results. ScoreMaker
 * fills a score, Built runs the walk on it once and keeps what it printed, and the helpers read
 * the grid back: one row per staff, an analysis row last when the walk succeeds, and one column
 * per moment, whose islands lead to their tokens. The checks follow links between chords, count
 * tie spans and read notes back through a clef, because a note node holds a staff position instead
 * of a pitch. The four-voice rest positions and the clef table are tested directly, without a
 * walk.
 */
#include "music/Music.h"

#include "music/GraphFixtures.h"
#include "music/ScoreFixtures.h"

#include <gtest/gtest.h>

#include <set>

using namespace scoretest;
using graph::ChordToken;
using graph::Island;
using graph::Token;

namespace
{
// Follows the forward TokenLink links of one grid cell. Voices that share a staff share the island
// too, so the result can hold several tokens, such as two clefs or two chords at the same moment.
std::vector<Token*> tokensOf (const graph::Node* island)
{
    std::vector<Token*> tokens;
    island->findAll (tokens, graph::TokenLink, graph::forward, false);
    return tokens;
}

// Filters by dynamic type and keeps the order of tokensOf, so an index means the same voice order
// in both. Asking for the base class Token keeps the whole list.
template <class T>
std::vector<T*> tokensOfClass (const graph::Node* island)
{
    std::vector<T*> result;
    for (Token* t : tokensOf (island))
        if (auto* typed = dynamic_cast<T*> (t))
            result.push_back (typed);
    return result;
}

// Both ends are compared, so direction counts: a link that runs from the second node to the first
// does not match, even if it is listed on the first node.
bool linked (const graph::Node* from, const graph::Node* to, std::int32_t label)
{
    for (const graph::Link* l : from->links)
        if (l->from == from && l->to == to && l->label == label)
            return true;
    return false;
}

// Builds the score with a fresh Music; answers the walk's result.
struct Built
{
    // Members are initialised in the order they are declared, so the factory must stand above the
    // music that is built from it. It is also destroyed after the music for the same reason.
    graphtest::FakeAnalysisNodes factory;
    menc::Music music { factory };
    bool walked = false;
    juce::String printed;

    explicit Built (const menc::Score& score)
    {
        // Google Test allows one stdout capture at a time, so the capture is opened and closed
        // around the walk alone and the text is kept for tests that look for warnings.
        testing::internal::CaptureStdout();
        walked = music.walk (score, true);
        printed = testing::internal::GetCapturedStdout();
    }

    // The outer index is the row and the inner one the column. Staff n is at row n - 1, and after
    // a successful walk the analysis row follows the last staff.
    std::vector<std::vector<Island*>> rows() const { return graphtest::gridRows (music); }

    // The chord tokens of a staff row in time order.
    std::vector<ChordToken*> chords (int staff) const
    {
        std::vector<ChordToken*> result;
        // rows() returns by value, so the grid is held in a local. Looping straight over rows().at
        // (...) would leave the loop with a reference into a destroyed temporary before C++23.
        const auto all = rows();
        for (Island* island : all.at (std::size_t (staff - 1)))
            for (ChordToken* c : tokensOfClass<ChordToken> (island))
                result.push_back (c);
        return result;
    }

    // The count covers the whole graph, not one staff, so a test can also show that no extra tie
    // was made elsewhere.
    int tieSpans() const { return graphtest::census (music).nodesOfKind[graph::NodeKind::TieSpan]; }
};

// One part with staff 1 and voice 1: the first list given to part() holds the staves, the second
// the voices.
ScoreMaker oneVoice()
{
    ScoreMaker m;
    m.part ({ 1 }, { 1 });
    return m;
}
} // namespace

// The score has a clef, a key, a meter and two notes, which makes five moments. The sixth column
// is the opening barline, which the walk adds by itself at column 0.
TEST (MusicBuilder, OneVoiceMakesAColumnPerMomentAndAnAnalysisRow)
{
    ScoreMaker m = oneVoice();
    m.clef (1, 1).key (1, 1).meter (1, 1);
    m.note (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, 4));
    m.note (1, 1, Ratio (1, 4), Ratio (1, 4), pitch (Letter::D, 4));
    // A value other than 1, because a walk that fails leaves the music's beam style at 1; see the
    // misaligned score below.
    m.score.beamStyle = 3;

    Built b (m.score);
    ASSERT_TRUE (b.walked);
    const auto rows = b.rows();
    ASSERT_EQ (rows.size(), 2u);
    ASSERT_EQ (rows[0].size(), 6u);
    EXPECT_EQ (rows[1].size(), 6u); // the analysis row
    for (Island* island : rows[1])
        EXPECT_EQ (tokensOf (island).size(), 1u);
    // One analysis token is made per column, so the factory's count equals the six columns and
    // shows that no token was made and then dropped.
    EXPECT_EQ (b.factory.made, 6);

    const int expectedKinds[] = { graph::NodeKind::BarlineToken, graph::NodeKind::ClefToken,
                                  graph::NodeKind::KeySignatureToken, graph::NodeKind::MeterToken,
                                  graph::NodeKind::ChordToken, graph::NodeKind::ChordToken };
    for (std::size_t c = 0; c < 6; ++c)
    {
        const auto tokens = tokensOf (rows[0][c]);
        ASSERT_EQ (tokens.size(), 1u) << c;
        EXPECT_EQ (tokens[0]->kind, expectedKinds[c]) << c;
    }
    EXPECT_EQ (tokensOfClass<graph::BarlineToken> (rows[0][0])[0]->barline, Barline::standard);
    EXPECT_EQ (tokensOfClass<graph::ClefToken> (rows[0][1])[0]->clef, Clef::treble);

    const auto chords = b.chords (1);
    ASSERT_EQ (chords.size(), 2u);
    // Neighbouring chords of one voice are joined twice, by a voice link and by a continuity link;
    // the tie tests rely on the same pair.
    EXPECT_TRUE (linked (chords[0], chords[1], graph::VoiceLink));
    EXPECT_TRUE (linked (chords[0], chords[1], graph::ContinuityLink));
    // Three separate quantities happen to be 1/4 here: the length of the note, its onset as passed
    // to note(), and the time that its column lasts.
    EXPECT_EQ (chords[1]->duration, Ratio (1, 4));
    EXPECT_EQ (chords[1]->beat, Ratio (1, 4));
    EXPECT_EQ (chords[1]->instantDuration, Ratio (1, 4));
    EXPECT_EQ (chords[1]->staffIndexId, 1);
    EXPECT_EQ (chords[1]->cachedVoiceId, 1);
    const auto notes = chords[1]->noteNodes();
    ASSERT_EQ (notes.size(), 1u);
    // The node stores a position relative to a clef, so the reader must supply the clef the note
    // was placed under. Another clef would give another pitch.
    EXPECT_EQ (notes[0]->pitch.toPitch (Clef::treble), pitch (Letter::D, 4));
    EXPECT_EQ (b.music.beamStyle, 3);
    EXPECT_EQ (b.music.staffCount, 1);
}

TEST (MusicBuilder, AnalysisRowRemovedAndFilledAgainKeepsTheRows)
{
    // The score library stores a built score without its analysis tokens; filling the
    // analysis row of such a graph again reuses the emptied row.
    Built b (chorale (1));
    ASSERT_TRUE (b.walked);
    const auto before = b.rows();
    ASSERT_EQ (before.size(), 3u);
    // Taken before the row is emptied, since the final count of made tokens is measured against
    // it.
    const std::size_t columns = before[2].size();

    b.music.removeAnalysisTokens();
    b.music.fillAnalysisRow (b.factory);
    const auto after = b.rows();
    ASSERT_EQ (after.size(), 3u);
    // Compares island pointers, so the refill has to put tokens into the same islands. A new row
    // with equal contents would not pass.
    EXPECT_EQ (after[2], before[2]);
    for (Island* island : after[2])
        EXPECT_EQ (tokensOfClass<graph::Token> (island).size(), 1u);
    // The factory counts over its whole life: one token per column from the walk and one more per
    // column from the refill.
    EXPECT_EQ (b.factory.made, int (2 * columns));
}

TEST (MusicBuilder, StemDirectionsVoiceOrderAndRestPositions)
{
    struct Case
    {
        int voices;
        std::vector<std::int32_t> stems;   // by voice number, index 0 unused
        std::vector<std::int32_t> ordered; // staff 1, from the lowest
        std::vector<std::int32_t> rests;   // rest position of voice 1, 2, ...
    };
    // A lone voice gets stem 0 and a centred rest. With more voices the highest gets stem 1 and a
    // rest above the middle, the lowest gets -1 and a rest below it, and a middle voice of three
    // stays at 0 for both.
    const Case cases[] = {
        { 1, { 0, 0 }, { 1 }, { 0 } },
        { 2, { 0, 1, -1 }, { 2, 1 }, { 4, -4 } },
        { 3, { 0, 1, 0, -1 }, { 3, 2, 1 }, { 6, 0, -7 } },
    };
    for (const Case& c : cases)
    {
        ScoreMaker m;
        std::vector<std::int32_t> voices;
        for (int v = 1; v <= c.voices; ++v)
            voices.push_back (v);
        m.part ({ 1 }, voices);
        // Voice 1 highest; two chords, then a rest in every voice.
        for (int v = 1; v <= c.voices; ++v)
        {
            // Voice 1 gets octave 5, voice 2 octave 4 and voice 3 octave 3. Each voice stays
            // between C and E, so the ranges do not overlap and the expected order from the lowest
            // is clear.
            const int octave = 6 - v;
            m.note (v, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, octave));
            m.note (v, 1, Ratio (1, 4), Ratio (1, 4), pitch (Letter::E, octave));
            m.note (v, 1, Ratio (1, 2), Ratio (1, 4), PitchWord::rest());
        }
        Built b (m.score);
        ASSERT_TRUE (b.walked) << c.voices;
        // Indexed by voice number, so the array has one entry more than there are voices, and the
        // unused entry 0 is compared as well.
        std::vector<std::int32_t> stems (b.music.stemDirectionByVoiceIndex.begin(), b.music.stemDirectionByVoiceIndex.end());
        EXPECT_EQ (stems, c.stems) << c.voices;
        // The outer array is indexed by staff number with entry 0 unused. One staff therefore
        // needs two entries, and the size is checked before entry 1 is read.
        ASSERT_GE (b.music.orderedVoicesPerStaff.size(), 2) << c.voices;
        const auto& staff1 = b.music.orderedVoicesPerStaff.getReference (1);
        EXPECT_EQ (std::vector<std::int32_t> (staff1.begin(), staff1.end()), c.ordered) << c.voices;
        for (int v = 1; v <= c.voices; ++v)
        {
            // Each voice has one rest, so overwriting the pointer in the loop cannot hide a second
            // candidate. A rest is a chord token whose first note node is marked as a rest.
            ChordToken* rest = nullptr;
            for (ChordToken* chord : b.chords (1))
                if (chord->cachedVoiceId == v && chord->noteNodes()[0]->isRest())
                    rest = chord;
            ASSERT_NE (rest, nullptr);
            EXPECT_EQ (rest->noteNodes()[0]->restPosition, c.rests[std::size_t (v - 1)]) << c.voices << " voice " << v;
        }
    }
}

// Sets the voice order by hand, because restPosition works from that order. The walk would
// otherwise have to derive it from four sounding voices.
TEST (MusicBuilder, RestPositionsForFourVoices)
{
    graphtest::FakeAnalysisNodes factory;
    menc::Music music (factory);
    juce::Array<std::int32_t> order;
    order.addArray (juce::Array<std::int32_t> { 4, 3, 2, 1 });
    // An empty entry for index 0 comes first, so that the order added next belongs to staff 1.
    music.orderedVoicesPerStaff.add ({});
    music.orderedVoicesPerStaff.add (order);
    // The order runs from the lowest voice, so voice 4, at index 0, gets the lowest position and
    // voice 1 the highest.
    EXPECT_EQ (music.restPosition (1, 4), -7);
    EXPECT_EQ (music.restPosition (1, 3), -2);
    EXPECT_EQ (music.restPosition (1, 2), 2);
    EXPECT_EQ (music.restPosition (1, 1), 7);
    EXPECT_EQ (music.restPosition (2, 1), 0); // a staff without voice order
}

TEST (MusicBuilder, KeyOfATwoStaffPartMakesOneTokenPerStaffOnce)
{
    ScoreMaker m;
    m.part ({ 1, 2 }, { 1, 2 });
    // Both voices state the same key at the same moment, each on its own staff. Spreading every
    // statement over both staves would give two tokens per staff; the part must end with one on
    // each.
    m.key (1, 1, 25).key (2, 2, 25);
    m.note (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, 5));
    m.note (2, 2, Ratio (0), Ratio (1, 4), pitch (Letter::C, 3));

    Built b (m.score);
    ASSERT_TRUE (b.walked);
    const auto rows = b.rows();
    ASSERT_EQ (rows.size(), 3u);
    // The three columns are the opening barline, the key and the chords, so the key is read from
    // column 1 below.
    ASSERT_EQ (rows[0].size(), 3u);
    for (int staff = 0; staff < 2; ++staff)
    {
        const auto keys = tokensOfClass<graph::KeySignatureToken> (rows[std::size_t (staff)][1]);
        ASSERT_EQ (keys.size(), 1u) << staff;
        EXPECT_EQ (keys[0]->key, 25);
    }
}

TEST (MusicBuilder, ClefChangeAfterABarlineComesFirst)
{
    ScoreMaker m;
    m.part ({ 1 }, { 1, 2 });
    for (int v = 1; v <= 2; ++v)
    {
        m.clef (v, 1).meter (v, 1);
        // Onsets start again at zero after a barline. The voices sound C5 and C4 in the first
        // measure and C3 and C2 in the second, which the last check of this test uses.
        m.note (v, 1, Ratio (0), Ratio (1), pitch (Letter::C, 6 - v));
        m.barline (v, 1).clef (v, 1, Clef::bass);
        m.note (v, 1, Ratio (0), Ratio (1), pitch (Letter::C, 4 - v));
    }
    Built b (m.score);
    ASSERT_TRUE (b.walked);
    const auto row = b.rows()[0];
    std::vector<int> kinds;
    for (Island* island : row)
        for (Token* t : tokensOf (island))
            kinds.push_back (t->kind);
    namespace K = graph::NodeKind;
    // The two voices' clefs share a column (a token per clef item), their meters one token
    // per part; the bass clefs come before the barline they follow in the score.
    const std::vector<int> expected { K::BarlineToken, K::ClefToken, K::ClefToken, K::MeterToken,
                                      K::ChordToken, K::ChordToken, K::ClefToken, K::ClefToken,
                                      K::BarlineToken, K::ChordToken, K::ChordToken };
    EXPECT_EQ (kinds, expected);
    // Column 4 is the change: barline 0, treble clefs 1, meter 2, chords 3, bass clefs 4, and the
    // second barline only at 5.
    EXPECT_EQ (tokensOfClass<graph::ClefToken> (row[4])[0]->clef, Clef::bass);
    // Notes after the change are placed under the bass clef.
    const auto chords = b.chords (1);
    ASSERT_EQ (chords.size(), 4u);
    // Two chords belong to the first measure, so index 2 is voice 1 in the second one: octave 4 -
    // 1 = 3.
    EXPECT_EQ (chords[2]->noteNodes()[0]->pitch.toPitch (Clef::bass), pitch (Letter::C, 3));
}

TEST (MusicBuilder, TupletNumbersAndMarks)
{
    struct Case
    {
        int actual, normal;
        std::int32_t num1, num2a, num2;
    };
    // The first two results repeat the actual and normal counts, with a missing ratio of 0:0 read
    // as 1:1. The third stays 0 for 3:2 and 9:8 but is 6 for 7:6.
    const Case tuplets[] = { { 3, 2, 3, 2, 0 }, { 7, 6, 7, 6, 6 }, { 9, 8, 9, 8, 0 }, { 0, 0, 1, 1, 0 } };
    for (const Case& c : tuplets)
    {
        ScoreMaker m = oneVoice();
        auto& n = m.note (1, 1, Ratio (0), Ratio (1, 12), pitch (Letter::C, 4));
        n.rhythm.actualNotes = c.actual;
        n.rhythm.normalNotes = c.normal;
        n.rhythm.tupletStart = true;
        n.rhythm.tupletStop = true;
        Built b (m.score);
        const auto chord = b.chords (1).at (0);
        EXPECT_EQ (chord->tupletNum1, c.num1) << c.actual;
        EXPECT_EQ (chord->tupletNum2a, c.num2a) << c.actual;
        EXPECT_EQ (chord->tupletNum2, c.num2) << c.actual;
        EXPECT_TRUE (chord->startTuplet);
        EXPECT_FALSE (chord->endTuplet); // a start wins over a stop
    }

    ScoreMaker m = oneVoice();
    // Four marks go in and three come out: 774 as a marking linked by MarkingLink, 264 and 1025 as
    // floats linked by FloatLink in the order given. 1539 adds to neither list.
    m.note (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, 4)).marks = { 774, 264, 1025, 1539 };
    Built b (m.score);
    const ChordToken* chord = b.chords (1).at (0);
    std::vector<graph::ArticulationMarking*> markings;
    chord->findAll (markings, graph::MarkingLink, graph::forward, false);
    std::vector<graph::MarkFloat*> floats;
    chord->findAll (floats, graph::FloatLink, graph::forward, false);
    ASSERT_EQ (markings.size(), 1u);
    EXPECT_EQ (markings[0]->mark, 774);
    ASSERT_EQ (floats.size(), 2u);
    EXPECT_EQ (floats[0]->mark, 264);
    EXPECT_EQ (floats[1]->mark, 1025);
}

TEST (MusicBuilder, MisalignedScoreKeepsTheFirstColumn)
{
    ScoreMaker m;
    m.part ({ 1 }, { 1, 2 });
    m.note (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, 5));
    // Only voice 2 has a clef, so after the opening barline the two voices offer different kinds
    // of item for the next column and the walk cannot line them up.
    m.clef (2, 1);
    m.note (2, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, 4));
    m.score.beamStyle = 3;

    Built b (m.score);
    EXPECT_FALSE (b.walked);
    // The message is compared at the end of the output, so lines printed earlier in the walk do
    // not matter.
    EXPECT_TRUE (b.printed.endsWith ("Graph failed from scoreWalkerFinalize (need to implement Graph cleanup)"));
    const auto rows = b.rows();
    ASSERT_EQ (rows.size(), 1u); // no analysis row
    ASSERT_EQ (rows[0].size(), 1u);
    EXPECT_EQ (tokensOfClass<graph::BarlineToken> (rows[0][0]).size(), 1u);
    // The score asks for 3, but a failed walk does not take it over.
    EXPECT_EQ (b.music.beamStyle, 1);
}

// Three tied notes are two ties; a voice whose chord is held while another voice moves
// still continues from it.
TEST (MusicBuilder, EveryChordContinuesFromTheVoicesLastChord)
{
    {
        ScoreMaker m = oneVoice();
        m.clef (1, 1);
        m.note (1, 1, Ratio (0), Ratio (1, 2), pitch (Letter::C, 4));
        // A tie is given by the mark on its later note. The middle note ends one tie and starts
        // the next without a start mark of its own.
        m.note (1, 1, Ratio (1, 2), Ratio (1, 4), pitch (Letter::C, 4)).ties = { Tie::tieEnd };
        m.note (1, 1, Ratio (3, 4), Ratio (1, 4), pitch (Letter::C, 4)).ties = { Tie::tieEnd };
        Built b (m.score);
        const auto chords = b.chords (1);
        ASSERT_EQ (chords.size(), 3u);
        EXPECT_EQ (b.tieSpans(), 2);
        for (std::size_t i = 1; i < 3; ++i)
        {
            EXPECT_TRUE (linked (chords[i - 1], chords[i], graph::ContinuityLink)) << i;
            EXPECT_TRUE (linked (chords[i - 1], chords[i], graph::VoiceLink)) << i;
            graph::NoteNode* start = nullptr;
            graph::NoteNode* end = nullptr;
            graph::TieSpan* span = nullptr;
            // The middle note touches two spans, one that ends on it and one that starts there.
            // The first one found must be the span that ends on it, as the checks on both ends
            // show.
            chords[i]->noteNodes()[0]->findFirst (span, graph::FloatLink, graph::forward);
            ASSERT_NE (span, nullptr);
            ASSERT_TRUE (span->spanEnds (start, end));
            EXPECT_EQ (start, chords[i - 1]->noteNodes()[0]);
            EXPECT_EQ (end, chords[i]->noteNodes()[0]);
        }
    }
    {
        ScoreMaker m;
        m.part ({ 1 }, { 1, 2 });
        m.note (1, 1, Ratio (0), Ratio (1, 2), pitch (Letter::G, 4));
        m.note (1, 1, Ratio (1, 2), Ratio (1, 2), pitch (Letter::G, 4)).ties = { Tie::tieEnd };
        // Voice 2 moves at 0, 1/4, 2/4 and 3/4, so the column at 1/4 has no chord of voice 1.
        // Looking for the earlier chord in the previous column alone would lose both the link and
        // the tie.
        for (int q = 0; q < 4; ++q)
            m.note (2, 1, Ratio (q, 4), Ratio (1, 4), pitch (Letter::C, 4));
        Built b (m.score);
        std::vector<ChordToken*> voice1;
        for (ChordToken* c : b.chords (1))
            if (c->cachedVoiceId == 1)
                voice1.push_back (c);
        ASSERT_EQ (voice1.size(), 2u);
        EXPECT_TRUE (linked (voice1[0], voice1[1], graph::ContinuityLink));
        EXPECT_EQ (b.tieSpans(), 1);
    }
}

// A tie finds its earlier note by pitch, whatever clef each note was placed under: a clef
// change between the tied notes keeps the tie, and two different pitches that share a staff
// line across the change are not tied.
TEST (MusicBuilder, TiesAcrossAClefChange)
{
    struct Case
    {
        const char* name;
        PitchWord second;
        int ties;
    };
    // C4 is at position -6 under the treble clef and at +6 under the bass clef, so the first case
    // ties two different positions. E2 under the bass clef is at -6 again, so the second case has
    // equal positions but no tie.
    const Case cases[] = {
        { "same pitch under the new clef", pitch (Letter::C, 4), 1 },
        // E2 sits on the bass staff where C4 sat on the treble staff.
        { "same line, other pitch", pitch (Letter::E, 2), 0 },
    };
    for (const Case& c : cases)
    {
        ScoreMaker m = oneVoice();
        m.clef (1, 1);
        m.note (1, 1, Ratio (0), Ratio (1, 2), pitch (Letter::C, 4));
        m.clef (1, 1, Clef::bass);
        m.note (1, 1, Ratio (1, 2), Ratio (1, 4), c.second).ties = { Tie::tieEnd };
        Built b (m.score);
        ASSERT_TRUE (b.walked) << c.name;
        const auto chords = b.chords (1);
        ASSERT_EQ (chords.size(), 2u) << c.name;
        EXPECT_EQ (chords[1]->noteNodes()[0]->pitch.toPitch (Clef::bass), c.second) << c.name;
        EXPECT_EQ (b.tieSpans(), c.ties) << c.name;
        if (c.ties == 1)
        {
            EXPECT_EQ (chords[1]->noteNodes()[0]->previousTiedNote(), chords[0]->noteNodes()[0]) << c.name;
        }
    }
}

TEST (MusicBuilder, VoiceNumbersOfLaterPartsAndItemsOutsideTheScore)
{
    // The first part holds the higher voice numbers: every voice gets its record.
    ScoreMaker m;
    // Voices 3 and 4 come first, so the records cannot be sized by the first part's voice count or
    // filled in the order of arrival.
    m.part ({ 1 }, { 3, 4 }).part ({ 2 }, { 1, 2 });
    for (int v = 1; v <= 4; ++v)
        m.note (v, v >= 3 ? 1 : 2, Ratio (0), Ratio (1, 4), pitch (Letter::C, v + 1));
    // A note of an unknown voice and one on a staff the score does not have.
    m.note (4, 1, Ratio (1, 4), Ratio (1, 4), pitch (Letter::D, 4)).voice = 9;
    m.note (3, 1, Ratio (1, 4), Ratio (1, 4), pitch (Letter::D, 4)).staff = 7;
    for (int v = 1; v <= 2; ++v)
        m.note (v, 2, Ratio (1, 4), Ratio (1, 4), pitch (Letter::D, v + 1));

    Built b (m.score);
    EXPECT_EQ (b.music.voiceInfos.size(), 4);
    // The two stray notes would have been at 1/4 on staff 1, so that staff keeps only its two
    // opening chords, while staff 2 has two moments of two voices.
    EXPECT_EQ (b.chords (1).size(), 2u);
    EXPECT_EQ (b.chords (2).size(), 4u);
    EXPECT_TRUE (b.printed.contains ("Warning: note of voice 9"));
    EXPECT_TRUE (b.printed.contains ("on staff 7"));
    // Nor do they reach the voice order or the stem directions.
    EXPECT_EQ (b.music.stemDirectionByVoiceIndex.size(), 5);
    EXPECT_EQ (b.music.orderedVoicesPerStaff.size(), 3);
}

TEST (MusicBuilder, ChordNotesJoinTheirChordToken)
{
    ScoreMaker m = oneVoice();
    m.clef (1, 1);
    m.note (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::C, 4));
    m.chordNote (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::E, 4));
    m.chordNote (1, 1, Ratio (0), Ratio (1, 4), pitch (Letter::G, 4));
    m.note (1, 1, Ratio (1, 4), Ratio (1, 4), pitch (Letter::C, 4));
    // G is the third note of the first chord but the second note here, so the tie has to be found
    // by pitch and not by place in the chord. C is repeated too, but without a tie.
    m.chordNote (1, 1, Ratio (1, 4), Ratio (1, 4), pitch (Letter::G, 4)).ties = { Tie::tieEnd };
    Built b (m.score);
    const auto chords = b.chords (1);
    ASSERT_EQ (chords.size(), 2u);
    const auto notes = chords[0]->noteNodes();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[1]->pitch.toPitch (Clef::treble), pitch (Letter::E, 4));
    // Only the second chord's G carries a tie end: one span from the first chord's G.
    EXPECT_EQ (b.tieSpans(), 1);
    graph::TieSpan* span = nullptr;
    // A span can be reached from the note it starts on as well as from the one it ends on.
    EXPECT_TRUE (notes[2]->findFirst (span, graph::FloatLink, graph::forward));
}

// A chord stands on the staff of its first tone: a tone given on the other staff of its part
// is placed under that staff's clef, so that it reads back at its own pitch.
TEST (MusicBuilder, AChordToneGivenOnAnotherStaffKeepsItsPitch)
{
    ScoreMaker m;
    m.part ({ 1, 2 }, { 1 });
    m.clef (1, 1, Clef::treble);
    m.clef (1, 2, Clef::bass);
    struct Chord
    {
        int firstStaff;
        std::vector<std::pair<int, PitchWord>> tones; // staff and pitch, in order
    };
    // Both directions are covered: the first chord stands on the bass staff with two tones from
    // the treble staff, the second stands on the treble staff with two tones from the bass staff.
    const Chord chords[] = {
        { 2, { { 2, pitch (Letter::A, 3) }, { 2, pitch (Letter::C, 4) }, { 1, pitch (Letter::E, 4) }, { 1, pitch (Letter::G, 4) } } },
        { 1, { { 1, pitch (Letter::G, 4) }, { 2, pitch (Letter::F, 3) }, { 2, pitch (Letter::D, 3) } } },
    };
    for (std::size_t c = 0; c < std::size (chords); ++c)
        for (std::size_t t = 0; t < chords[c].tones.size(); ++t)
        {
            const auto [staff, p] = chords[c].tones[t];
            // The first tone opens the chord and so fixes its staff; the others join it. The
            // chords start at 0/2 and 1/2.
            if (t == 0)
                m.note (1, staff, Ratio (std::int64_t (c), 2), Ratio (1, 2), p);
            else
                m.chordNote (1, staff, Ratio (std::int64_t (c), 2), Ratio (1, 2), p);
        }
    Built b (m.score);
    ASSERT_TRUE (b.walked) << b.printed;
    for (std::size_t c = 0; c < std::size (chords); ++c)
    {
        SCOPED_TRACE (c);
        const int staff = chords[c].firstStaff;
        // One clef reads the whole chord, that of the first tone's staff. A tone placed under the
        // clef of its own given staff would read back as another pitch.
        const ClefCode clef = staff == 1 ? Clef::treble : Clef::bass;
        std::vector<ChordToken*> found;
        for (ChordToken* chord : b.chords (staff))
            if (chord->beat == Ratio (std::int64_t (c), 2))
                found.push_back (chord);
        ASSERT_EQ (found.size(), 1u);
        EXPECT_EQ (found[0]->staffIndexId, staff);
        // Multisets make the order of the notes in the chord irrelevant but still notice a tone
        // that is lost or doubled.
        std::multiset<std::uint32_t> read, given;
        for (const auto* node : found[0]->noteNodes())
            read.insert (node->pitch.toPitch (clef).orderKey());
        for (const auto& tone : chords[c].tones)
            given.insert (tone.second.orderKey());
        EXPECT_EQ (read, given);
    }
}

TEST (MusicBuilder, PlacedClefsFindEveryNodeThroughGrowthReplacementAndClearing)
{
    // Addresses of one array lie close together, as notes made one after another do; the
    // table grows many times over them and keeps every entry.
    std::vector<graph::NoteNode> notes (3000);
    menc::PlacedClefs placed;
    EXPECT_EQ (placed.find (&notes[0]), nullptr);
    EXPECT_EQ (placed.find (nullptr), nullptr);
    // Only even indices are entered, so each stored address has neighbours that must not be found.
    // The values run from 1 to 7.
    for (std::size_t i = 0; i < notes.size(); i += 2)
        placed.set (&notes[i], ClefCode (i % 7 + 1));
    EXPECT_EQ (placed.size(), 1500u);
    // 42 lies outside those values, so a kept old entry (10 % 7 + 1 = 4) cannot be mistaken for
    // the new one.
    placed.set (&notes[10], ClefCode (42)); // replaced, not added
    EXPECT_EQ (placed.size(), 1500u);
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        const ClefCode* clef = placed.find (&notes[i]);
        if (i % 2 == 1)
            EXPECT_EQ (clef, nullptr) << i;
        else
        {
            ASSERT_NE (clef, nullptr) << i;
            EXPECT_EQ (*clef, i == 10 ? ClefCode (42) : ClefCode (i % 7 + 1)) << i;
        }
    }
    // Either way of clearing must leave an empty table that accepts new entries. The second round
    // starts from the entry made in the first.
    for (const bool release : { false, true })
    {
        placed.clear (release);
        EXPECT_EQ (placed.size(), 0u);
        EXPECT_EQ (placed.find (&notes[10]), nullptr);
        placed.set (&notes[1], ClefCode (3));
        ASSERT_NE (placed.find (&notes[1]), nullptr);
        EXPECT_EQ (*placed.find (&notes[1]), ClefCode (3));
        // This node was entered before the first clearing, so finding it would mean that an old
        // entry had survived.
        EXPECT_EQ (placed.find (&notes[0]), nullptr);
    }
}
