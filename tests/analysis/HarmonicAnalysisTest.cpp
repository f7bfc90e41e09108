/*
 * Runs the harmonic analysis on short four-part progressions and on hand-made chains of
 * sonorities, and checks the chords and note roles it gives. The progressions are table rows: a
 * text is parsed and analysed, then single sonorities are compared by index and voice. Hand-made
 * chains cover what such a text cannot express, such as neighbours with different numbers of notes
 * or a chord set in advance; there the sonorities must be added and linked before the analysis
 * runs. The remaining tests call the analysis's static helpers for consonance, suspensions and
 * step resolution directly, with no full analysis around them.
 */
#include "analysis/ProgressionAnalysisFixture.h"
#include "analysis/SonorityFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace analysis_harmonic_analysis_test
{

using progression_analysis::analyse;
using progression_analysis::Analysed;

namespace
{
// Voices of a sonority from the bass: 0 bass, 1 tenor, 2 alto, 3 soprano.
constexpr int bass = 0, tenor = 1, alto = 2, soprano = 3;

// One role expected of one voice, counted from the bass. Code and label are both compared because
// different codes can share a label: 83 and 99 both read "PT", and 82 and 98 both read "NT".
struct ExpectedRole
{
    std::size_t sonority;
    int voice;
    int code;
    const char* label;
};

// A row may give only a code and an inversion; the missing members then keep their default and are
// not compared.
struct ExpectedChord
{
    std::size_t sonority;
    int code;
    int inversion;    // 0: not checked
    // Zero is a real expectation here, namely that no member is missing, so "not checked" needs a
    // value outside the range. In suspension_4_3 the 0 says that the chord is complete.
    int missing = -1; // -1: not checked
};

// One row of the table. Both lists are selective: sonorities and voices that are not named go
// unchecked, and an empty list checks nothing. The name also becomes part of the test's name, so
// it must be unique and made of letters, digits and underscores only.
struct ProgressionCase
{
    const char* name;
    const char* text;
    std::vector<ExpectedChord> chords;
    std::vector<ExpectedRole> roles;
    // Passed on as consolidateStrongAugmented. The two augmented_triad rows share one text and
    // differ only here: with it on, both sonorities read as major triads, with it off as augmented
    // ones.
    bool consolidate = true;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProgressionCase. Without it a failing row would be reported as raw bytes instead of its name.
void PrintTo (const ProgressionCase& c, std::ostream* os) { *os << c.name; }

class ProgressionTable : public testing::TestWithParam<ProgressionCase>
{
};

// Four-part progressions in C major; each names the chords and the roles the analysis must give.
const ProgressionCase progressions[] = {
    { "augmented_triad_consolidated",
      "meter: 2/4\nS: B4/8 Bb4/8\nA: Eb4\nT: G3\nB: Eb3\n",
      { { 0, ChordType::majorTriad, 0 }, { 1, ChordType::majorTriad, 0 } }, {} },
    { "augmented_triad_kept",
      "meter: 2/4\nS: B4/8 Bb4/8\nA: Eb4\nT: G3\nB: Eb3\n",
      { { 0, ChordType::augmentedTriad, 0 }, { 1, ChordType::augmentedTriad, 0 } }, {}, false },
    { "dominant_seventh_resolving_in_its_group",
      "meter: 2/4\nS: B4/8 C5/8\nA: G4\nT: F3/8 E3/8\nB: G2/8 C3/8\n",
      { { 0, ChordType::dominantSeventh, ChordInversion::rootPosition },
        { 1, ChordType::majorTriad, ChordInversion::rootPosition } },
      {} },
    { "passing_minor_triad_takes_the_major_triad",
      "meter: 2/4\nS: C5/8 B4/8 A4\nA: E4 F4\nT: G3 A3\nB: C3/8 E3/8 F3\n",
      // The shared chord takes the inversion of its own bass, the third.
      { { 0, ChordType::majorTriad, ChordInversion::rootPosition },
        { 1, ChordType::majorTriad, ChordInversion::first },
        { 2, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 1, soprano, 83, "PT" }, { 1, bass, 33, "3" } } },
    { "bare_major_third_falls_back",
      "S: C5/2\nA: E4/2\nT: C4/2\nB: C3/2\n",
      { { 0, ChordType::majorTriad, ChordInversion::rootPosition, ChordMember::fifth } },
      { { 0, alto, 33, "3" } } },
    { "bare_minor_sixth_falls_back",
      "S: C5/2\nA: C5/2\nT: E4/2\nB: E3/2\n",
      { { 0, ChordType::majorTriad, ChordInversion::first, ChordMember::fifth } },
      { { 0, bass, 33, "3" }, { 0, soprano, 17, "1" } } },
    // Root and fifth alone say nothing of the chord's quality (C G is C major or C minor), so
    // neither the recognition table nor the fallback of bare thirds and sixths reads them.
    { "bare_open_fifth_stays_unrecognised",
      "S: C5/2\nA: C5/2\nT: G3/2\nB: C3/2\n",
      { { 0, ChordType::none, 0, 0 } },
      {} },
    { "suspension_4_3",
      "S: C5 D5 C5 C5\nA: E4 F4 F4 E4\nT: G3 A3 G3 G3\nB: C3 D3 C3 C3\n",
      { { 2, ChordType::majorTriad, ChordInversion::rootPosition, 0 } },
      { { 2, alto, 137, "4-3" }, { 3, alto, 33, "3" } } },
    { "retardation_7_8",
      "S: E5 D5 C5 B4 | B4 C5 C5\nA: G4 G4 E4 D4 | C4 C4 C4\nT: C4 B3 C4 G3 | E3 E3 E3\nB: C3 G2 A2 G2 | C3 C3 C3\n",
      { { 4, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 4, soprano, 202, "R7-8" }, { 5, soprano, 17, "1" } } },
    // D5 lies two octaves and a second above the bass C3: a ninth resolving to the octave.
    { "suspension_9_8_over_the_bass",
      "S: C5 D5 D5 C5\nA: G4 G4 E4 E4\nT: E3 B3 G3 G3\nB: C3 G2 C3 C3\n",
      { { 2, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 2, soprano, 153, "9-8" } } },
    // The tenor's D4 lies a ninth above the bass C3 and resolves to the octave C4.
    { "suspension_9_8_a_ninth_above_the_bass",
      "S: E5 D5 E5 E5\nA: G4 B4 G4 G4\nT: C4 D4 D4 C4\nB: C3 G2 C3 C3\n",
      { { 2, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 2, tenor, 153, "9-8" } } },
    // The tenor's D3 is a second above the bass C3 and resolves into the unison: 2-1.
    { "suspension_2_1_within_the_octave",
      "S: G4 G4 G4 G4\nA: E4 B3 E4 E4\nT: E3 D3 D3 C3\nB: C3 G2 C3 C3\n",
      { { 2, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 2, tenor, 185, "2-1" } } },
    { "bass_suspension_2_3",
      "S: C5 D5 C5 C5\nA: G4 A4 G4 G4\nT: E3 F3 E3 E3\nB: C3 D3 D3 C3\n",
      { { 2, ChordType::majorTriad, ChordInversion::rootPosition, 0 } },
      { { 2, bass, 169, "2-3" }, { 2, tenor, 33, "3" } } },
    { "passing_bass_reads_the_next_bass",
      "meter: 2/4\nS: G4 G4\nA: E4 E4\nT: C4 C4\nB: C3 D3/8 E3/8\n",
      { { 1, ChordType::majorTriad, ChordInversion::first, 0 }, { 2, ChordType::majorTriad, ChordInversion::first } },
      { { 1, bass, 99, "PT" }, { 2, bass, 33, "3" } } },
    { "changing_dissonance_replaced_by_its_next_note",
      "meter: 2/4\nS: C5 D5/8 C5/8\nA: G4 G4\nT: E4 E4\nB: C3 C3/8 E3/8\n",
      { { 1, ChordType::majorTriad, ChordInversion::rootPosition, 0 } },
      { { 1, soprano, 98, "NT" } } },
    { "upper_neighbour",
      "meter: 2/4\nS: E5/8 F5/8 E5\nA: C4 C4\nT: G3 G3\nB: C3 C3\n",
      { { 1, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 1, soprano, 98, "NT" } } },
    { "lower_neighbour",
      "meter: 2/4\nS: E5/8 D5/8 E5\nA: C4 C4\nT: G3 G3\nB: C3 C3\n",
      {},
      { { 1, soprano, 82, "NT" } } },
    { "ascending_passing_tone",
      "meter: 2/4\nS: E5/8 F5/8 G5\nA: C4 C4\nT: G3 G3\nB: C3 C3\n",
      {},
      { { 1, soprano, 99, "PT" } } },
    { "escape_tone_left_by_a_leap",
      "meter: 2/4\nS: C5/8 D5/8 B4\nA: G4 G4\nT: E4 D4\nB: C3 G2\n",
      {},
      { { 1, soprano, 100, "ET" } } },
    { "appoggiatura_reached_by_a_leap",
      "meter: 2/4\nS: E5/8 A5/8 G5\nA: C4 C4\nT: G3 G3\nB: C3 C3\n",
      { { 1, ChordType::majorTriad, 0 } },
      { { 1, soprano, 102, "APP" } } },
    { "two_successive_passing_tones",
      "meter: 2/4\nS: G4/8 A4/16 B4/16 C5\nA: E4 E4\nT: C4 G3\nB: C3 C3\n",
      { { 1, ChordType::majorTriad, 0 }, { 2, ChordType::majorTriad, 0 } },
      { { 1, soprano, 99, "PT" }, { 2, soprano, 99, "PT" } } },
    { "anticipation_approached_downward",
      "meter: 2/4\nS: E5 D5/8 C5/8 | C5\nA: G4 G4 | G4\nT: C4 B3 | C4\nB: C3 G2 | C3\n",
      { { 2, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 2, soprano, 87, "ANT" } } },
    { "anticipation_approached_upward",
      "meter: 2/4\nS: E5 B4/8 C5/8 | C5\nA: G4 G4 | G4\nT: C4 D4 | E4\nB: C3 G2 | C3\n",
      {},
      { { 2, soprano, 103, "ANT" } } },
    { "changing_tones",
      "meter: 2/4\nS: C5/16 D5/16 B4/16 C5/16 C5\nA: G4 G4\nT: E4 E4\nB: C3 C3\n",
      { { 1, ChordType::majorTriad, 0 }, { 2, ChordType::majorTriad, 0 } },
      { { 1, soprano, 5, "CT" }, { 2, soprano, 5, "CT" } } },
    { "minor_seventh_over_a_dominant_triad",
      "meter: 2/4\nS: G5/8 F5/8 E5\nA: G4 G4\nT: B3/8 D4/8 C4\nB: G2 C3\n",
      { { 0, ChordType::majorTriad, ChordInversion::rootPosition, ChordMember::fifth },
        { 1, ChordType::dominantSeventh, ChordInversion::rootPosition, ChordMember::fifth } },
      { { 1, soprano, 65, "7" }, { 1, tenor, 49, "5" } } },
    { "sustained_neighbour_keeps_its_role",
      "meter: 2/4\nS: E5/8 F5/8 E5\nA: C4 C4\nT: G3 G3\nB: C3/8 C3/16 E3/16 C3\n",
      {},
      { { 1, soprano, 98, "NT" }, { 2, soprano, 98, "NT" }, { 2, bass, 33, "3" } } },
    { "first_sonority_non_chord_tone",
      "meter: 2/4\nS: D5/8 C5/8 C5\nA: E4 E4\nT: G3 G3\nB: C3 C3\n",
      { { 0, ChordType::majorTriad, ChordInversion::rootPosition } },
      { { 0, soprano, 12, "NHT" } } },
};

// Analyses the row's text and compares only what the row names. In suspension_4_3 the alto holds
// F4 over the bass C3 at sonority 2, a fourth that falls to E4 at sonority 3. The row therefore
// expects a complete C major triad at 2, role 137 "4-3" for the alto there, and role 33 "3" one
// sonority later.
TEST_P (ProgressionTable, ChordsAndRoles)
{
    const ProgressionCase& c = GetParam();
    AnalysisOptions options;
    options.consolidateStrongAugmented = c.consolidate;
    const Analysed a = analyse (c.text, options);
    // Roles are only classified while the voice-leading checks are on. If a text turned them off,
    // the role comparisons below would fail for a reason that has nothing to do with the roles.
    ASSERT_TRUE (a.analysis->checksEnabled());

    for (const ExpectedChord& e : c.chords)
    {
        // Must be a fatal check: it ends the test before a bad index in the table reaches at().
        ASSERT_LT (e.sonority, a.size());
        const ChordCode chord = a.at (e.sonority).chord();
        EXPECT_EQ (chord.code(), e.code) << "chord of sonority " << e.sonority;
        // Zero means the row leaves the inversion open, as most rows with a non-chord tone do not
        // depend on it.
        if (e.inversion != 0)
        {
            EXPECT_EQ (chord.inversion(), e.inversion) << "inversion of sonority " << e.sonority;
        }
        // The sign is the switch, so that an expected 0 is still compared.
        if (e.missing >= 0)
        {
            EXPECT_EQ (chord.missingMembers(), e.missing) << "missing members of sonority " << e.sonority;
        }
    }
    for (const ExpectedRole& e : c.roles)
    {
        ASSERT_LT (e.sonority, a.size());
        const NoteRole role = a.at (e.sonority).role (e.voice);
        // A mismatch here does not stop the loop, so one run shows each wrong role of the
        // progression.
        EXPECT_EQ (role.code(), e.code) << "sonority " << e.sonority << " voice " << e.voice;
        EXPECT_EQ (role.toText(), e.label) << "sonority " << e.sonority << " voice " << e.voice;
    }
}

// The generator names each instance after its row, which lets a single progression be picked with
// a filter on its name instead of on a number that shifts when rows are added.
INSTANTIATE_TEST_SUITE_P (HarmonicAnalysis, ProgressionTable, testing::ValuesIn (progressions),
                          [] (const testing::TestParamInfo<ProgressionCase>& info) { return std::string (info.param.name); });

// A second note in one chord token turns the voice-leading checks off, and with them the
// classification, whatever the stored option says.
TEST (HarmonicAnalysis, ChordInOneVoiceTurnsClassificationOff)
{
    // The same text as the upper_neighbour row, where the soprano's F5 is classified as "NT". Here
    // that role must be absent, and the added note is the only difference.
    const char* text = "meter: 2/4\nS: E5/8 F5/8 E5\nA: C4 C4\nT: G3 G3\nB: C3 C3\n";
    menc::Score score = progression_analysis::scoreOf (text);
    menc::VoiceData& sopranoLine = *score.parts.front()->voices.front();
    // The extra note copies the place of the soprano's first E5: same part, staff and voice, beat
    // 0 and a length of 1/8. The chord flag marks it as sounding with the note before it.
    auto extra = std::make_unique<menc::NoteData>();
    extra->part = 1;
    extra->staff = 1;
    extra->voice = 1;
    extra->beat = Ratio (0);
    extra->setDuration (Ratio (1, 8));
    extra->setPitch (PitchWord::parse ("C5"));
    extra->chord = true;
    // Two from the end leaves F5 and the last E5 behind the new note, so it stands directly after
    // the first E5, whose chord it joins. release() gives up ownership here, so the note must not
    // be used through extra afterwards.
    sopranoLine.items.insert (sopranoLine.items.size() - 2, extra.release());

    AnalysisOptions options;
    // Asked for on purpose: the test shows that the analysis overrides the request once the checks
    // are off.
    options.classifyNonHarmonicTones = true;
    const Analysed a = analyse (score, options);
    ASSERT_FALSE (a.analysis->checksEnabled());
    EXPECT_FALSE (a.analysis->getOptions().classifyNonHarmonicTones);
    // Sonority 1 is read at the end, so at least two are needed. It also keeps the loop below from
    // passing merely because there was nothing to look at.
    ASSERT_GE (a.size(), 2u);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int v = 0; v < a.at (i).voiceCount(); ++v)
            EXPECT_FALSE (a.at (i).role (v).isNonHarmonic (0)) << "sonority " << i << " voice " << v;
    // The group still shares its chord.
    EXPECT_TRUE (a.at (1).chord().isMajorTriad());
}

//==============================================================================
// Hand-made sonority chains in an analysis, for what a progression cannot write.
class HandMadeChain : public testing::Test
{
protected:
    // No score is read here that could decide whether the voice-leading checks apply, so the
    // fixture turns them on by hand. Without them no role would be classified.
    HandMadeChain()
        : analysis (progression_analysis::recognitionTable(), progression_analysis::degreeTable(), AnalysisOptions())
    {
        analysis.setChecksEnabled (true);
    }

    // Appends a sonority written as note names from the bass up, with its stress, and links it to
    // the one before. The index is the position in the list, so the calls must follow the order of
    // time. The list holds pointers, so the returned reference stays valid while further
    // sonorities are added; the tests keep several of them until after the analysis.
    Sonority& add (const std::string& names, int stress)
    {
        SonorityList& list = analysis.getSonorities();
        const int index = static_cast<int> (list.size());
        list.push_back (sonority_fixtures::makeSonority (names, index, stress));
        // The first sonority has no predecessor to be linked to.
        if (list.size() > 1)
            Sonority::connect (*list[list.size() - 2], *list.back());
        return *list.back();
    }

    HarmonyAnalysis analysis;
};

// The opening sonority has stress 2 and the next one 5, so the first counts as a pick-up and stays
// without a chord, although C, G and E would make a major triad. The second reads as F major in
// root position, with the root compared by pitch class and so regardless of octave. The third
// holds G, D and B, a major triad, but keeps the minor triad it was given.
TEST_F (HandMadeChain, PickUpGetsNoChordAndAGivenChordIsKept)
{
    Sonority& pickUp = add ("C3 G3 E4 C5", 2);
    Sonority& first = add ("F3 A3 F4 C5", 5);
    Sonority& second = add ("G3 G3 D4 B4", 3);
    // A chord the parser gave stays, even where the notes read otherwise.
    second.setChord (ChordCode (ChordType::minorTriad, ChordInversion::rootPosition, 0));

    // Runs only after setChord, because a chord already present is what the analysis has to
    // respect.
    analysis.analyzeHarmony();
    EXPECT_FALSE (pickUp.hasChord());
    EXPECT_TRUE (first.chord().sameChordAndInversion (ChordCode (ChordType::majorTriad, ChordInversion::rootPosition, 0)));
    EXPECT_EQ (first.rootPitchClass(), PitchWord::parse ("F4").pitchClass());
    EXPECT_TRUE (second.chord().isMinorTriad());
}

// Sonorities of one analysis may hold different numbers of notes: a voice that a neighbour
// does not have reads as no note, never past the neighbour's notes.
TEST_F (HandMadeChain, VoicesMissingInNeighboursReadAsRests)
{
    // The sonorities have 4, 4, 1, 5, 5 and 1 notes, so the upper voices keep losing their
    // neighbour on one side or the other.
    add ("C3 G3 E4 C5", 5);
    Sonority& weak = add ("C3 G3 E4 D5", 2);
    Sonority& lone = add ("C3", 3);
    Sonority& wide = add ("C3 G3 E4 C5 D5", 4);
    Sonority& after = add ("C3 G3 E4 C5 C5", 2);
    add ("C3", 3);

    analysis.analyzeHarmony();
    // D5 leaves for a sonority without a soprano: no departure, so no role but "NHT".
    EXPECT_TRUE (weak.chord().isMajorTriad());
    // A D5 stepping from C5 could be a neighbour or passing tone, but which one depends on where
    // it goes. The next sonority has no voice 3, so the general role is all that can be said.
    EXPECT_EQ (weak.role (3).code(), NoteRole::nonHarmonicTone);
    // Voice 1 does not exist in a sonority of one note; asking for its role gives 0, no role.
    EXPECT_EQ (lone.role (1).code(), 0);
    // The fifth voice's D5 resolves inside its group, but the lone bass before it has no
    // such voice: no approach, so "NHT" again.
    EXPECT_TRUE (wide.chord().isMajorTriad());
    EXPECT_TRUE (after.chord().isMajorTriad());
    // Here it is the approach that is missing: the note does resolve to C5 in the next sonority,
    // but nothing precedes it in voice 4.
    EXPECT_EQ (wide.role (4).code(), NoteRole::nonHarmonicTone);
    // The C5 below it is still read as a chord tone, with the code that the progressions label
    // "1".
    EXPECT_EQ (wide.role (3).code(), 17);
}

// A role given to a sustained note is carried along the linked sonorities that hold the same note,
// and stops where a role has already been set.
TEST_F (HandMadeChain, SustainedRoleStopsAtAnEarlierRole)
{
    // One sustained record across three sonorities; the last already has a role.
    auto held = sonority_fixtures::noteOf ("F4", 1);
    auto bassNote = sonority_fixtures::noteOf ("C3", 0);
    std::vector<std::unique_ptr<Sonority>> chain;
    for (int i = 0; i < 3; ++i)
    {
        // The three sonorities share the very same two note records, not equal copies, so a held
        // note can be followed from one to the next by its pointer.
        chain.push_back (std::make_unique<Sonority> (i, Ratio (i), std::vector<SonorityNotePtr> { bassNote, held }, false, 0));
        if (i > 0)
            Sonority::connect (*chain[std::size_t (i - 1)], *chain.back());
    }
    // Set before the call below, since this existing role is what has to end the spreading.
    chain[2]->setRole (1, NoteRole (82));
    // Starts at the first sonority with code 99 for voice 1. The second takes 99 as well, the
    // third keeps its 82, and the bass stays at 0 although it is sustained too.
    HarmonyAnalysis::applyToneRole (*chain[0], held.get(), 99, 1);
    EXPECT_EQ (chain[0]->role (1).code(), 99);
    EXPECT_EQ (chain[1]->role (1).code(), 99);
    EXPECT_EQ (chain[2]->role (1).code(), 82);
    EXPECT_EQ (chain[0]->role (0).code(), 0);
}
} // namespace

//==============================================================================
TEST (HarmonicAnalysisTests, ConsonanceWithBass)
{
    struct Case { const char* bassName; const char* note; bool consonant; };
    // The octave makes no difference: G5 over C3 counts as a fifth and C5 as a unison. The fourth,
    // F4, is dissonant because it is measured against the bass. A rest on either side leaves
    // nothing to clash with and counts as consonant.
    const Case cases[] = {
        { "C3", "C3", true }, { "C3", "E4", true }, { "C3", "Eb4", true }, { "C3", "G5", true },
        { "C3", "A3", true }, { "C3", "Ab3", true }, { "C3", "C5", true }, { "C3", "F4", false },
        { "C3", "D4", false }, { "C3", "B3", false }, { "C3", "F#4", false }, { "C3", "R", true },
        { "R", "D4", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ (HarmonyAnalysis::isConsonantWithBass (PitchWord::parse (c.bassName), PitchWord::parse (c.note)),
                   c.consonant)
            << c.bassName << " " << c.note;
}

// Where a held tone (voice 1 of the first sonority) resolves: index of the sonority, -1 none.
TEST (HarmonicAnalysisTests, SuspensionResolution)
{
    struct Step { const char* notes; int stress; };
    struct Case { const char* name; std::vector<Step> chain; int expected; };
    // Falling by step resolves at once, or later if the tone is first held on. Rising depends on
    // the beat that follows: B4 to C5 resolves at 1 when the next stress, 4, is weaker than the 5
    // the tone began on, but not when a start of 4 is followed by 5. When D5 goes up to E5 and
    // then down to C5 on the weaker beat, the rise is only an ornament and the resolution is at 2.
    const Case cases[] = {
        { "downward step", { { "C3 F4", 5 }, { "C3 E4", 3 } }, 1 },
        { "held on, then down", { { "C3 F4", 5 }, { "E3 F4", 2 }, { "C3 E4", 3 } }, 2 },
        { "rising before a weaker beat", { { "C3 B4", 5 }, { "C3 C5", 3 }, { "C3 C5", 4 } }, 1 },
        { "ornament, down on the weaker beat", { { "C3 D5", 5 }, { "C3 E5", 3 }, { "C3 C5", 4 } }, 2 },
        { "rising before a stronger beat", { { "C3 B4", 4 }, { "C3 C5", 3 }, { "C3 C5", 5 } }, -1 },
        { "rising from the bass's pitch", { { "C4 C4", 4 }, { "C4 D4", 3 }, { "C3 E4", 5 } }, 2 },
        { "leaping away", { { "C3 F4", 5 }, { "C3 A4", 3 } }, -1 },
        { "into a rest", { { "C3 F4", 5 }, { "C3 R", 3 } }, -1 },
        { "never moving", { { "C3 F4", 5 }, { "C3 F4", 3 } }, -1 },
        { "a voice the next sonority lacks", { { "C3 F4", 5 }, { "C3", 3 } }, -1 },
    };
    for (const Case& c : cases)
    {
        sonority_fixtures::Chain chain;
        for (std::size_t i = 0; i < c.chain.size(); ++i)
            chain.add (sonority_fixtures::makeSonority (c.chain[i].notes, static_cast<int> (i), c.chain[i].stress));
        const Sonority* r = HarmonyAnalysis::findSuspensionResolution (*chain[0].note (1), chain[0]);
        // The helper returns null when the tone never resolves. This is mapped to -1, which cannot
        // be confused with an index, as those start at 0.
        EXPECT_EQ (r != nullptr ? r->index() : -1, c.expected) << c.name;
    }
}

// Where a dissonant tone goes in the next sonority, over the bass C3: the same score note,
// else a consonant second below, else above, else nothing.
TEST (HarmonicAnalysisTests, StepResolution)
{
    struct Case { const char* tone; const char* next; const char* expected; };
    // D4 has both C4 and E4 to go to and takes the lower one; B3 has no second below it and rises
    // to C4. F4 finds neither E nor G and gets nothing. D#4 and Eb4 are the same key on a
    // keyboard, yet only Eb4 is a second above D4, so spelling decides.
    const Case cases[] = {
        { "D4", "C3 G3 C4 E4", "C4" }, { "F4", "C3 G3 E4 G4", "E4" }, { "B3", "C3 G3 C4 E4", "C4" },
        { "F4", "C3 A3 C4 C5", "" },   { "D4", "C3 D#4 G4 C5", "" },  { "D4", "C3 Eb4 G4 C5", "Ef4" },
    };
    const PitchWord bassPitch = PitchWord::parse ("C3");
    for (const Case& c : cases)
    {
        auto next = sonority_fixtures::makeSonority (c.next, 1, 3);
        // A newly made note, so it cannot be the same record as one in the next sonority. The
        // table cases are therefore decided by pitch alone.
        auto tone = sonority_fixtures::noteOf (c.tone, 2);
        const SonorityNote* found = HarmonyAnalysis::findStepResolution (*tone, *next, bassPitch);
        // No resolution is compared as the empty string, which is what "" in the table stands for.
        EXPECT_EQ (found != nullptr ? found->pitch.toString (TextStyles::letters) : std::string(), c.expected)
            << c.tone << " into " << c.next;
    }
    // The same score note wins over any step.
    auto held = sonority_fixtures::noteOf ("F4", 2);
    // E4 is offered as well, a consonant second below F4 that the step search would choose. The
    // held note is the same record in both places and has to win, so the result is compared by
    // pointer and not by pitch.
    Sonority next (1, Ratio (1), { sonority_fixtures::noteOf ("C3", 0), sonority_fixtures::noteOf ("E4", 1), held }, false, 0);
    EXPECT_EQ (HarmonyAnalysis::findStepResolution (*held, next, bassPitch), held.get());
}

} // namespace analysis_harmonic_analysis_test
