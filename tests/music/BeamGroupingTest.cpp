#include "music/graph/BeamGrouping.h"

#include "music/Meter.h"
#include "music/Music.h"
#include "music/GraphFixtures.h"
#include "music/ScoreFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace scoretest;
using graph::ChordToken;
using Codes = std::vector<std::vector<int>>;

namespace
{
struct Note
{
    Ratio duration;
    bool rest = false;
    int tupletActual = 0, tupletNormal = 0;
    bool tupletStart = false, tupletStop = false;
};

Note n (std::int64_t num, std::int64_t den) { return { Ratio (num, den) }; }
Note r (std::int64_t num, std::int64_t den) { return { Ratio (num, den), true }; }
Note triplet (std::int64_t den, bool start, bool stop) { return { Ratio (1, den), false, 3, 2, start, stop }; }

// One voice: a treble clef, the meter (none for 0), the notes as one measure (a barline
// after it) and each chord's beams read after assignBeams.
struct BeamedVoice
{
    graphtest::FakeAnalysisNodes factory;
    menc::Music music { factory };
    std::vector<ChordToken*> chords;

    BeamedVoice (const std::vector<Note>& notes, MeterKindCode meter, std::int32_t style, bool target = true,
                 std::vector<BeamCode> given = {})
    {
        ScoreMaker m;
        m.part ({ 1 }, { 1 });
        m.clef (1, 1);
        if (meter != 0)
            m.meter (1, 1, meter);
        Ratio beat (0);
        for (const Note& note : notes)
        {
            auto& data = m.note (1, 1, beat, note.duration, note.rest ? PitchWord::rest() : pitch (Letter::C, 5));
            data.rhythm.actualNotes = note.tupletActual;
            data.rhythm.normalNotes = note.tupletNormal;
            data.rhythm.tupletStart = note.tupletStart;
            data.rhythm.tupletStop = note.tupletStop;
            data.beams() = given;
            beat = beat + note.duration;
        }
        m.barline (1, 1);
        testing::internal::CaptureStdout();
        music.walk (m.score, true);
        testing::internal::GetCapturedStdout();
        music.assignBeams (style, target);
        for (const auto& row : graphtest::gridRows (music))
            for (graph::Island* island : row)
            {
                std::vector<ChordToken*> found;
                island->findAll (found, graph::TokenLink, graph::forward, false);
                chords.insert (chords.end(), found.begin(), found.end());
            }
    }

    Codes codes (bool target = true) const
    {
        Codes result;
        for (const ChordToken* c : chords)
        {
            const auto& beams = target ? c->beams : c->workBeams;
            result.emplace_back (beams.begin(), beams.end());
        }
        return result;
    }
};

constexpr int B0 = 0x8011, C0 = 0x8012, E0 = 0x8013, B1 = 0x8111, C1 = 0x8112, E1 = 0x8113, F1 = 0x8121,
              K1 = 0x8123;
} // namespace

TEST (BeamGrouping, GroupsToCodes)
{
    struct Case
    {
        const char* name;
        std::vector<Note> notes;
        MeterKindCode meter;
        Codes expected;
    };
    const Case cases[] = {
        { "four eighths and a half", { n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 2) }, MeterKind::fourFour,
          { { B0 }, { C0 }, { C0 }, { E0 }, {} } },
        { "lone eighths among quarters", { n (1, 4), n (1, 8), n (1, 4), n (1, 4), n (1, 8) }, MeterKind::fourFour,
          { {}, {}, {}, {}, {} } },
        { "a quarter breaks the beam", { n (1, 8), n (1, 8), n (1, 4), n (1, 8), n (1, 8), n (1, 4) }, MeterKind::fourFour,
          { { B0 }, { E0 }, {}, { B0 }, { E0 }, {} } },
        { "two sixteenths and an eighth", { n (1, 16), n (1, 16), n (1, 8), n (1, 4), n (1, 4), n (1, 4) },
          MeterKind::fourFour, { { B0, B1 }, { C0, E1 }, { E0 }, {}, {}, {} } },
        { "dotted eighth and sixteenth", { n (3, 16), n (1, 16), n (3, 4) }, MeterKind::fourFour,
          { { B0 }, { E0, K1 }, {} } },
        { "sixteenth and dotted eighth", { n (1, 16), n (3, 16), n (3, 4) }, MeterKind::fourFour,
          { { B0, F1 }, { E0 }, {} } },
        { "eighths split at the half measure", { n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 8) },
          MeterKind::fourFour, { { B0 }, { C0 }, { C0 }, { E0 }, { B0 }, { C0 }, { C0 }, { E0 } } },
        { "six eighths in 6/8", { n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 8) }, MeterKind::sixEight,
          { { B0 }, { C0 }, { E0 }, { B0 }, { C0 }, { E0 } } },
        { "a rest breaks the beam", { n (1, 8), r (1, 8), n (1, 8), n (1, 8), n (1, 2) }, MeterKind::fourFour,
          { {}, {}, { B0 }, { E0 }, {} } },
        { "a triplet of eighths", { triplet (12, true, false), triplet (12, false, false), triplet (12, false, true), n (1, 4) },
          MeterKind::twoFour, { { B0 }, { C0 }, { E0 }, {} } },
    };
    for (const Case& c : cases)
    {
        BeamedVoice v (c.notes, c.meter, 3);
        EXPECT_EQ (v.codes(), c.expected) << c.name;
    }
}

TEST (BeamGrouping, InitialFlagsAndCutsAtTheGroupEnds)
{
    BeamedVoice v ({ n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 2) }, MeterKind::fourFour, 1);
    const graph::ChordSpan group (v.chords.data(), 4);
    const graph::BeamRun run;
    graph::initialBeamFlags (run, group);
    EXPECT_EQ (v.codes(), (Codes { { 7 }, { 15 }, { 15 }, { 11 }, {} }));
    graph::cutBeams (run, group, 0, Ratio (0), true);
    graph::cutBeams (run, group, group.size(), Ratio (0), true);
    EXPECT_EQ (v.codes(), (Codes { { 5 }, { 15 }, { 15 }, { 10 }, {} }));
    graph::finishBeams (run, group);
    EXPECT_EQ (v.codes(), (Codes { { B0 }, { C0 }, { C0 }, { E0 }, {} }));
}

TEST (BeamGrouping, SubdivisionOfEightThirtySeconds)
{
    std::vector<Note> notes (8, n (1, 32));
    notes.push_back (n (3, 4));
    BeamedVoice v (notes, MeterKind::fourFour, 1);
    const graph::ChordSpan group (v.chords.data(), 8);
    const graph::BeamRun run;
    graph::initialBeamFlags (run, group);
    graph::cutBeams (run, group, 0, Ratio (0), true);
    graph::cutBeams (run, group, 8, Ratio (0), true);
    graph::subdivideBeams (run, Ratio (1, 8), Ratio (1, 16), Ratio (0), group, false);
    graph::finishBeams (run, group);
    constexpr int B2 = 0x8211, C2 = 0x8212, E2 = 0x8213;
    const std::vector<int> begin { B0, B1, B2 }, middle { C0, C1, C2 }, end { E0, E1, E2 };
    // Every level is cut between the fourth and the fifth note; the joined beams run on
    // across the sixteenth inside each half.
    EXPECT_EQ (v.codes(), (Codes { begin, middle, middle, end, begin, middle, middle, end, {} }));
}

TEST (BeamGrouping, StylesTargetsAndMeasuresWithoutAMeter)
{
    const std::vector<Note> eighths { n (1, 8), n (1, 8), n (3, 4) };
    const std::vector<BeamCode> given { BeamCode (0x8011) };
    // Style 1 changes nothing.
    EXPECT_EQ (BeamedVoice (eighths, MeterKind::fourFour, 1, true, given).codes(), (Codes { { B0 }, { B0 }, { B0 } }));
    // Before the first meter token, and under a meter code outside the table, the given
    // beams stay.
    EXPECT_EQ (BeamedVoice (eighths, 0, 3, true, given).codes(), (Codes { { B0 }, { B0 }, { B0 } }));
    EXPECT_EQ (BeamedVoice (eighths, 99, 3, true, given).codes(), (Codes { { B0 }, { B0 }, { B0 } }));
    // A run for the work arrays leaves the beams alone.
    BeamedVoice work (eighths, MeterKind::fourFour, 3, false, given);
    EXPECT_EQ (work.codes (true), (Codes { { B0 }, { B0 }, { B0 } }));
    EXPECT_EQ (work.codes (false), (Codes { { B0 }, { E0 }, {} }));
}

TEST (BeamGrouping, BeamCountOfChords)
{
    struct Case
    {
        Ratio duration;
        bool rest;
        std::int32_t num1, num2a;
        int beams;
    };
    const Case cases[] = {
        { Ratio (1, 8), false, 0, 0, 1 },  { Ratio (1, 16), false, 0, 0, 2 }, { Ratio (3, 16), false, 0, 0, 1 },
        { Ratio (1, 12), false, 3, 2, 1 }, { Ratio (1, 24), false, 3, 2, 2 }, { Ratio (1, 24), true, 3, 2, 0 },
        { Ratio (1, 4), false, 0, 0, 0 },  { Ratio (0), false, 0, 0, 0 },     { Ratio::empty(), false, 0, 0, 0 },
        // A tuplet without its normal count is counted as written.
        { Ratio (1, 8), false, 3, 0, 1 },
    };
    for (const Case& c : cases)
    {
        ChordToken chord;
        auto* note = new graph::NoteNode;
        note->pitch = c.rest ? StaffPitchWord (PitchWord::rest(), Clef::treble) : StaffPitchWord (0, Accidental::natural);
        chord.addLink (note, graph::NoteLink, graph::forward);
        chord.duration = c.duration;
        chord.tupletNum1 = c.num1;
        chord.tupletNum2a = c.num2a;
        EXPECT_EQ (graph::chordTokenBeamCount (chord), c.beams) << c.duration.numerator() << "/" << c.duration.denominator();
        delete note;
    }
    // A chord without notes counts as a rest.
    ChordToken empty;
    empty.duration = Ratio (1, 8);
    EXPECT_EQ (graph::chordTokenBeamCount (empty), 0);
}

// A chord of zero or empty length has no beams, is not shorter than any beat, and the
// subdivision ends.
TEST (BeamGrouping, ChordsWithoutLength)
{
    for (const Ratio length : { Ratio (0), Ratio::empty() })
    {
        BeamedVoice v ({ n (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 2) }, MeterKind::fourFour, 3);
        v.chords[0]->duration = length;
        v.music.assignBeams (3, true);
        EXPECT_EQ (v.codes(), (Codes { {}, {}, { B0 }, { E0 }, {} }));
    }
}

TEST (BeamGrouping, TupletStartWithoutACountIsNoTuplet)
{
    Note odd = n (1, 8);
    odd.tupletStart = true; // actual and normal 0: counts 1 and 1
    BeamedVoice v ({ odd, n (1, 8), n (3, 4) }, MeterKind::fourFour, 3);
    v.chords[0]->tupletNum1 = 0;
    v.chords[1]->tupletNum1 = 3;
    v.chords[1]->tupletNum2a = 0;
    v.music.assignBeams (3, true);
    EXPECT_EQ (v.codes(), (Codes { { B0 }, { E0 }, {} }));
}

// Beams are assigned in steps in proportion to the score: a chorale of 8N measures takes
// eight times the steps of one of N (the counts, not the clock, are compared), whether its
// voices hold plain eighths or triplets.
TEST (BeamGrouping, StepsGrowInProportionToTheScore)
{
    for (const bool triplets : { false, true })
    {
        SCOPED_TRACE (triplets ? "triplets" : "plain");
        std::uint64_t steps[2] = {};
        const int measures[2] = { 40, 320 };
        for (int i = 0; i < 2; ++i)
        {
            graphtest::FakeAnalysisNodes factory;
            menc::Music music (factory);
            testing::internal::CaptureStdout();
            ASSERT_TRUE (music.walk (scoretest::chorale (measures[i], triplets), true));
            testing::internal::GetCapturedStdout();
            steps[i] = music.assignBeams (3, true);
        }
        ASSERT_GT (steps[0], std::uint64_t (measures[0]));
        // Between 7.5 and 8.5 times (the opening measure's clef, key and meter count once).
        EXPECT_LE (2 * steps[1], 17 * steps[0]) << steps[0] << " and " << steps[1] << " steps";
        EXPECT_GE (2 * steps[1], 15 * steps[0]) << steps[0] << " and " << steps[1] << " steps";
    }
}

namespace
{
// One measure of one voice: its notes from the measure's start.
using Measure = std::vector<Note>;

// The measures a meter may hold: plain, dotted and syncopated values, rests, sixteenths,
// thirty-seconds and triplets.
struct MeterMeasures
{
    MeterKindCode meter;
    std::vector<Measure> measures;
};

std::vector<Note> triplets (int groups, std::int64_t den)
{
    std::vector<Note> notes;
    for (int g = 0; g < groups; ++g)
        for (int e = 0; e < 3; ++e)
            notes.push_back (triplet (den, e == 0, e == 2));
    return notes;
}

Measure joined (std::vector<Measure> parts)
{
    Measure all;
    for (const Measure& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

const std::vector<MeterMeasures>& measureTable()
{
    static const std::vector<MeterMeasures> table {
        { MeterKind::fourFour,
          { Measure (8, n (1, 8)),
            { n (1, 4), n (1, 4), n (1, 8), n (1, 8), n (1, 8), n (1, 8) },
            { n (3, 16), n (1, 16), n (3, 16), n (1, 16), n (3, 16), n (1, 16), n (3, 16), n (1, 16) },
            Measure (16, n (1, 16)),
            { r (1, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 2) },
            triplets (4, 12),
            joined ({ Measure (8, n (1, 32)), { n (1, 2), n (1, 4) } }),
            { n (1, 1) },
            { n (1, 8), n (1, 4), n (1, 8), n (1, 16), r (1, 16), n (1, 8), n (1, 4) },
            joined ({ { n (1, 4) }, triplets (1, 12), { n (1, 8), n (1, 16), n (1, 16), n (1, 4) } }) } },
        { MeterKind::threeFour,
          { Measure (6, n (1, 8)),
            { n (1, 4), n (1, 16), n (1, 16), n (1, 16), n (1, 16), n (1, 4) },
            { n (1, 8), n (1, 4), n (1, 8), n (1, 4) },
            { r (1, 16), n (1, 16), n (1, 8), r (1, 8), n (1, 8), n (1, 4) } } },
        { MeterKind::sixEight,
          { Measure (6, n (1, 8)),
            { n (3, 8), n (1, 8), n (1, 8), n (1, 8) },
            Measure (12, n (1, 16)),
            { n (1, 8), r (1, 8), n (1, 8), n (1, 16), n (1, 16), n (1, 16), n (1, 16), n (1, 8) } } },
        { MeterKind::twoFour, { { n (1, 16), n (1, 16), n (1, 16), n (1, 16), n (1, 8), n (1, 8) }, triplets (2, 12) } },
        { MeterKind::twelveEight, { Measure (12, n (1, 8)), { n (3, 8), n (1, 8), n (1, 8), n (1, 8), n (1, 4), n (1, 8), n (3, 8) } } },
        { MeterKind::cutTime, { Measure (8, n (1, 8)), { n (1, 2), n (1, 8), n (1, 8), n (1, 8), n (1, 8) } } },
    };
    return table;
}

// Lays the measures of one voice (in time order, each a run of notes from its start) into
// a maker; a meter item goes before a measure whose meter differs from the last one (a key
// item where the meter is none: a staff without a meter).
void addMeasures (ScoreMaker& m, std::int32_t v, std::int32_t staff, const std::vector<MeterKindCode>& meters,
                  const std::vector<const Measure*>& measures)
{
    MeterKindCode inForce = -1;
    for (std::size_t i = 0; i < measures.size(); ++i)
    {
        if (meters[i] != inForce)
        {
            // A key stands in for the meter, so that the voices stay aligned.
            if (meters[i] == MeterKind::none)
                m.key (v, staff);
            else
                m.meter (v, staff, meters[i]);
            inForce = meters[i];
        }
        Ratio beat (0);
        for (const Note& note : *measures[i])
        {
            auto& data = m.note (v, staff, beat, note.duration, note.rest ? PitchWord::rest() : pitch (Letter::C, 5));
            data.rhythm.actualNotes = note.tupletActual;
            data.rhythm.normalNotes = note.tupletNormal;
            data.rhythm.tupletStart = note.tupletStart;
            data.rhythm.tupletStop = note.tupletStop;
            beat = beat + note.duration;
        }
        m.barline (v, staff);
    }
}

// The beams of every chord of each voice after assignBeams, voice by voice in time order.
std::map<std::int32_t, Codes> beamsByVoice (const ScoreMaker& maker)
{
    graphtest::FakeAnalysisNodes factory;
    menc::Music music (factory);
    testing::internal::CaptureStdout();
    const bool built = music.walk (maker.score, true);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE (built) << said;
    music.assignBeams (3, true);
    std::map<std::int32_t, Codes> result;
    for (const auto& row : graphtest::gridRows (music))
        for (graph::Island* island : row)
        {
            std::vector<ChordToken*> found;
            island->findAll (found, graph::TokenLink, graph::forward, false);
            for (const ChordToken* c : found)
                result[c->cachedVoiceId].emplace_back (c->beams.begin(), c->beams.end());
        }
    return result;
}

// A long score of two staves and three voices whose measures change meter and rhythm: the
// meter changes every few measures, and the voices pick different measures of the meter in
// force.
struct VariedScore
{
    static constexpr int measureCount = 600;
    std::vector<MeterKindCode> meters;
    std::vector<const Measure*> voices[3];
    ScoreMaker whole;

    VariedScore()
    {
        const auto& table = measureTable();
        for (int i = 0; i < measureCount; ++i)
        {
            const MeterMeasures& entry = table[std::size_t ((i / 7) * 5 % int (table.size()))];
            meters.push_back (entry.meter);
            for (int v = 0; v < 3; ++v)
                voices[v].push_back (&entry.measures[std::size_t ((i * (v + 3) + v) % int (entry.measures.size()))]);
        }
        const std::int32_t staves[3] = { 1, 1, 2 };
        whole.part ({ 1, 2 }, { 1, 2, 3 });
        for (std::int32_t v = 1; v <= 3; ++v)
        {
            whole.clef (v, staves[v - 1]);
            addMeasures (whole, v, staves[v - 1], meters, voices[v - 1]);
        }
    }
};
} // namespace

// A long score of two staves and three voices, whose measures change meter and rhythm, gets
// for every chord the beams that the same measure gets when it is assigned alone.
TEST (BeamGrouping, ALongScoreBeamsEachMeasureAsAlone)
{
    const VariedScore varied;
    constexpr int measureCount = VariedScore::measureCount;
    const auto& meters = varied.meters;
    const auto& voices = varied.voices;
    const auto beams = beamsByVoice (varied.whole);

    // The same measures alone, one score each (each pair of meter and measure once).
    std::map<const Measure*, Codes> alone;
    std::size_t checked = 0;
    for (std::int32_t v = 1; v <= 3; ++v)
    {
        SCOPED_TRACE (v);
        Codes expected;
        for (int i = 0; i < measureCount; ++i)
        {
            const Measure* measure = voices[v - 1][std::size_t (i)];
            auto it = alone.find (measure);
            if (it == alone.end())
            {
                ScoreMaker single;
                single.part ({ 1 }, { 1 });
                single.clef (1, 1);
                addMeasures (single, 1, 1, { meters[std::size_t (i)] }, { measure });
                it = alone.emplace (measure, beamsByVoice (single)[1]).first;
            }
            expected.insert (expected.end(), it->second.begin(), it->second.end());
        }
        const auto found = beams.find (v);
        ASSERT_NE (found, beams.end());
        EXPECT_EQ (found->second, expected);
        for (const auto& codes : expected)
            checked += codes.empty() ? 0 : 1;
    }
    // Most chords are beamed: the comparison is not between empty arrays.
    EXPECT_GT (checked, std::size_t (measureCount * 8));
}

// A staff without a meter of its own takes the meter in force at the end of the staff
// above it; a staff above the first meter keeps the beams it had.
TEST (BeamGrouping, AStaffWithoutAMeterTakesTheOneAbove)
{
    const std::vector<MeterKindCode> meters (3, MeterKind::sixEight);
    const Measure eighths (6, n (1, 8));
    const std::vector<const Measure*> measures (3, &eighths);
    // Beamed in 6/8: two groups of three eighths; in 4/4 (the meter of an unrelated staff
    // above) all six would be one group.
    const Codes sixEight { { B0 }, { C0 }, { E0 }, { B0 }, { C0 }, { E0 } };
    struct Case
    {
        const char* name;
        bool meterOnUpper, meterOnLower;
        bool upperBeamed, lowerBeamed;
    };
    for (const Case& c : { Case { "meter above only", true, false, true, true },
                           Case { "meter below only", false, true, false, true },
                           Case { "meter on both", true, true, true, true } })
    {
        SCOPED_TRACE (c.name);
        // Two parts, so that each staff has its own attributes.
        ScoreMaker m;
        m.part ({ 1 }, { 1 }).part ({ 2 }, { 2 });
        for (std::int32_t v = 1; v <= 2; ++v)
        {
            m.clef (v, v);
            const bool own = v == 1 ? c.meterOnUpper : c.meterOnLower;
            addMeasures (m, v, v, own ? meters : std::vector<MeterKindCode> (3, MeterKind::none), measures);
        }
        const auto beams = beamsByVoice (m);
        for (std::int32_t v = 1; v <= 2; ++v)
        {
            SCOPED_TRACE (v);
            const bool beamed = v == 1 ? c.upperBeamed : c.lowerBeamed;
            Codes expected;
            for (int i = 0; i < 3; ++i)
                if (beamed)
                    expected.insert (expected.end(), sixEight.begin(), sixEight.end());
                else
                    expected.insert (expected.end(), 6, std::vector<int> {});
            ASSERT_EQ (beams.count (v), 1u);
            EXPECT_EQ (beams.at (v), expected);
        }
    }
}

// A row whose chain of islands is damaged is walked as far as it goes: a link over
// PartWiseLink to a node that is no island is passed over, and a row that runs back into
// its own start ends there. Each damaged score gets the beams of the sound one.
TEST (BeamGrouping, DamagedRowsAreWalkedAsFarAsTheyGo)
{
    const auto beamsOf = [] (menc::Music& music)
    {
        music.assignBeams (3, true);
        Codes codes;
        for (const auto& row : graphtest::gridRows (music))
            for (graph::Island* island : row)
            {
                std::vector<ChordToken*> found;
                island->findAll (found, graph::TokenLink, graph::forward, false);
                for (const ChordToken* c : found)
                    codes.emplace_back (c->beams.begin(), c->beams.end());
            }
        return codes;
    };
    graphtest::FakeAnalysisNodes factory;
    const menc::Score score = chorale (4);
    const auto build = [&] (menc::Music& music)
    {
        testing::internal::CaptureStdout();
        ASSERT_TRUE (music.walk (score, true));
        testing::internal::GetCapturedStdout();
    };
    menc::Music sound (factory);
    build (sound);
    const Codes expected = beamsOf (sound);
    ASSERT_GT (expected.size(), 90u);

    for (const bool circle : { false, true })
    {
        SCOPED_TRACE (circle ? "a row in a circle" : "a link to a token");
        menc::Music damaged (factory);
        build (damaged);
        const auto rows = graphtest::gridRows (damaged);
        ASSERT_GE (rows.size(), 2u);
        const std::vector<graph::Island*>& row = rows[1];
        if (circle)
            row.back()->addLink (row.front(), graph::PartWiseLink, graph::forward);
        else
            for (std::size_t i = 0; i + 1 < row.size(); ++i)
            {
                // A link to a chord token comes first in each island's list of links.
                std::vector<ChordToken*> chords;
                row[i + 1]->findAll (chords, graph::TokenLink, graph::forward, false);
                if (chords.empty())
                    continue;
                row[i]->removeLinksTo (row[i + 1]);
                row[i]->addLink (chords.front(), graph::PartWiseLink, graph::forward);
                row[i]->addLink (row[i + 1], graph::PartWiseLink, graph::forward);
            }
        // The grid is read before the beams are assigned: the damaged links would lead a
        // reading of the rows astray as well.
        std::vector<ChordToken*> chords;
        for (const auto& r : rows)
            for (graph::Island* island : r)
            {
                std::vector<ChordToken*> found;
                island->findAll (found, graph::TokenLink, graph::forward, false);
                chords.insert (chords.end(), found.begin(), found.end());
            }
        damaged.assignBeams (3, true);
        Codes codes;
        for (const ChordToken* c : chords)
            codes.emplace_back (c->beams.begin(), c->beams.end());
        EXPECT_EQ (codes, expected);
    }
}

// Rows of one island beside a long row: the walk takes steps in proportion to the islands, not
// to the rows times the longest row (8N rows and columns take about eight times the steps
// of N).
TEST (BeamGrouping, ShortRowsBesideALongOneTakeStepsInProportion)
{
    std::uint64_t steps[2] = {};
    const int sizes[2] = { 50, 400 };
    for (int i = 0; i < 2; ++i)
    {
        graph::MusicGraph grid;
        grid.makeIslandGrid (sizes[i], sizes[i]);
        const auto rows = graphtest::gridRows (grid);
        ASSERT_EQ (rows.size(), std::size_t (sizes[i]));
        for (std::size_t r = 1; r < rows.size(); ++r)
            rows[r][0]->removeLinksTo (rows[r][1]);
        ASSERT_EQ (graphtest::gridRows (grid)[1].size(), 1u);
        steps[i] = grid.assignBeams (3, true);
    }
    ASSERT_GT (steps[0], std::uint64_t (sizes[0]));
    EXPECT_LE (steps[1], 9 * steps[0]) << steps[0] << " and " << steps[1] << " steps";
    EXPECT_GE (steps[1], 7 * steps[0]) << steps[0] << " and " << steps[1] << " steps";
}

namespace
{
// The beams of every chord of a graph, row by row in the order of the islands, read as
// plainly as it can be: each row from its first island to its last, each island's tokens in
// link order, each voice's chords of a measure beamed at the barline that ends it under the
// meter in force; a row's measures before its first meter take the meter the rows above end
// with (none above the first meter: those keep their beams).
Codes referenceBeams (menc::Music& music, std::int32_t style, bool target)
{
    const auto rows = graphtest::gridRows (music);
    std::vector<ChordToken*> order;
    for (const auto& row : rows)
        for (graph::Island* island : row)
        {
            std::vector<ChordToken*> found;
            island->findAll (found, graph::TokenLink, graph::forward, false);
            order.insert (order.end(), found.begin(), found.end());
        }
    if (style != 1)
    {
        graph::BeamRun run;
        run.target = target;
        run.wholeGroups = style != 2;
        const auto beamMeasure = [&run] (MeterKindCode meter, std::vector<ChordToken*>& chords)
        {
            const Ratio length = meterMeasureDuration (meter), beat = meterBeatDuration (meter);
            if (chords.empty() || length.isEmpty() || beat.isEmpty() || ! (beat > Ratio (0)))
                return;
            run.compound = isCompoundMeter (meter);
            graph::initialBeamFlags (run, chords);
            graph::cutBeams (run, chords, 0, Ratio (0), true);
            graph::cutBeams (run, chords, chords.size(), Ratio (0), true);
            graph::splitBeamGroup (run, length, beat, chords);
            graph::finishBeams (run, chords);
        };
        MeterKindCode carried = MeterKind::none;
        for (std::size_t r = 0; r < rows.size(); ++r)
        {
            bool hasMeter = false;
            MeterKindCode meter = MeterKind::none;
            std::map<std::int32_t, std::vector<ChordToken*>> groups;
            std::vector<std::vector<ChordToken*>> waiting;
            for (graph::Island* island : rows[r])
            {
                std::vector<graph::Node*> tokens;
                island->findAll (tokens, graph::TokenLink, graph::forward, false);
                const auto meterToken = std::find_if (tokens.begin(), tokens.end(), [] (graph::Node* t)
                                                      { return dynamic_cast<graph::MeterToken*> (t) != nullptr; });
                if (meterToken != tokens.end())
                {
                    meter = dynamic_cast<graph::MeterToken*> (*meterToken)->meter;
                    hasMeter = true;
                    continue;
                }
                for (graph::Node* token : tokens)
                    if (auto* chord = dynamic_cast<ChordToken*> (token))
                        groups[chord->cachedVoiceId].push_back (chord);
                if (std::none_of (tokens.begin(), tokens.end(), [] (graph::Node* t)
                                  { return dynamic_cast<graph::BarlineToken*> (t) != nullptr; }))
                    continue;
                for (auto& [voice, chords] : groups)
                {
                    if (hasMeter)
                        beamMeasure (meter, chords);
                    else if (r > 0 && ! chords.empty())
                        waiting.push_back (chords);
                    chords.clear();
                }
            }
            for (auto& chords : waiting)
                beamMeasure (carried, chords);
            if (hasMeter)
                carried = meter;
        }
    }
    Codes codes;
    for (ChordToken* chord : order)
    {
        const auto& beams = target ? chord->beams : chord->workBeams;
        codes.emplace_back (beams.begin(), beams.end());
    }
    return codes;
}
} // namespace

// Beam assignment walks the rows together and reads ahead, but beams every chord as the plain
// reading above does: a varied score with meter changes and a staff without a meter of its
// own, and a chorale with triplets and ties, under every beam style and into both arrays.
TEST (BeamGrouping, TheWalkBeamsAsAPlainReadingOfTheRows)
{
    struct Case
    {
        const char* name;
        std::function<menc::Score()> make;
    };
    const std::vector<Case> cases {
        { "varied", [] { return VariedScore().whole.score; } },
        { "chorale with triplets", [] { return chorale (60, true); } },
        { "a staff without a meter", []
          {
              ScoreMaker m;
              m.part ({ 1 }, { 1 }).part ({ 2 }, { 2 });
              const std::vector<MeterKindCode> meters (3, MeterKind::sixEight);
              const auto& sixEight = measureTable()[2].measures;
              const std::vector<const Measure*> measures { &sixEight[0], &sixEight[3], &sixEight[2] };
              // The lower staff takes the meter the upper one ends with.
              m.clef (1, 1);
              addMeasures (m, 1, 1, meters, measures);
              m.clef (2, 2);
              addMeasures (m, 2, 2, std::vector<MeterKindCode> (3, MeterKind::none), measures);
              return std::move (m.score);
          } },
    };
    std::size_t beamed = 0;
    for (const Case& c : cases)
        for (const std::int32_t style : { 0, 2, 3 })
            for (const bool target : { true, false })
            {
                SCOPED_TRACE (testing::Message() << c.name << ", style " << style << (target ? ", beams" : ", work beams"));
                graphtest::FakeAnalysisNodes factory;
                const menc::Score score = c.make();
                menc::Music walked (factory), read (factory);
                testing::internal::CaptureStdout();
                const bool built = walked.walk (score, true) && read.walk (score, true);
                const std::string said = testing::internal::GetCapturedStdout();
                ASSERT_TRUE (built) << said;
                walked.assignBeams (style, target);
                const Codes expected = referenceBeams (read, style, target);
                // The walk's chords in the reference's order: both graphs are built alike.
                Codes codes;
                for (const auto& row : graphtest::gridRows (walked))
                    for (graph::Island* island : row)
                    {
                        std::vector<ChordToken*> found;
                        island->findAll (found, graph::TokenLink, graph::forward, false);
                        for (const ChordToken* chord : found)
                        {
                            const auto& beams = target ? chord->beams : chord->workBeams;
                            codes.emplace_back (beams.begin(), beams.end());
                        }
                    }
                ASSERT_EQ (codes.size(), expected.size());
                EXPECT_EQ (codes, expected);
                for (const auto& chord : codes)
                    beamed += chord.empty() ? 0 : 1;
            }
    // Most chords get beams: the comparison is not between empty arrays.
    EXPECT_GT (beamed, std::size_t (20000));
}
