// Key analysis: key areas, tonicizations, pivot chords, applied chords, the entries written
// from them and the chord functions, on short four-part progressions.

#include "ProgressionAnalysisFixture.h"
#include "TypedRoman.h"

#include "analysis/HarmonyAnalysis.h"
#include "analysis/EntryGrading.h"
#include "analysis/KeyAnalysis.h"
#include "analysis/RomanNumeralGrammar.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace analysis_key_analysis_test
{

using namespace progression_analysis;

namespace
{
// Scale degrees are compared as hex digits, so 0x52 becomes "52", without prefix or padding. The
// buffer holds seven digits and the terminator; snprintf cuts anything longer.
std::string hex (int value)
{
    char text[8];
    std::snprintf (text, sizeof (text), "%x", value);
    return text;
}

// One entry in a line: "-" without key area, else the key, the degree in hex, "s" and the
// applied-to degree for a secondary chord, "p" and the second key with its degree for a pivot,
// "d" for a direct tonicization, and "f" with the chord function.
std::string describe (const AnalysisEntry& e)
{
    std::string text;
    // A negative region means no key area, so key and degrees are left out. Function and usage are
    // still appended below when they are set.
    if (e.getPivotFromRegion() < 0)
        text = "-";
    else
    {
        text = keyNameOf (e.getKeyTonic(), e.getKeyMode(), TextStyles::symbols) + " " + hex (e.getScaleDegree());
        if (e.isSecondary())
            text += " s" + hex (e.getScaleDegree2());
        // The second degree serves both kinds of entry: the applied-to degree of a secondary chord
        // and the degree in the second key of a pivot. The letter before it tells which one is
        // meant.
        if (e.isPivot())
            text += " p" + keyNameOf (e.getKeyTonic2(), e.getKeyMode2(), TextStyles::symbols) + " "
                    + hex (e.getScaleDegree2());
        if (e.isDirect())
            text += " d";
    }
    if (e.getChordFunction() != 0)
        text += " f" + std::to_string (e.getChordFunction());
    // The usage comes last as "u" and is left out when zero. In the tables it appears on the tonic
    // chord with its fifth in the bass before the dominant, as in "C 12 f5 u1".
    if (e.getChordUsage() != 0)
        text += " u" + std::to_string (e.getChordUsage());
    return text;
}

std::vector<std::string> describeAll (const HarmonyAnalysis& analysis)
{
    std::vector<std::string> lines;
    for (const auto& e : analysis.getEntries())
        lines.push_back (describe (e));
    return lines;
}

// Builds the progression from its text and then runs the key analysis on it. The result is
// returned whole because the tests also read its sonorities, through at() and size(), next to the
// analysis.
Analysed analyseKeys (const juce::String& text, const AnalysisOptions& options = {})
{
    Analysed result = analyse (text, options);
    // Whatever the analysis prints is captured and dropped, which keeps the test log readable.
    // Googletest allows one stdout capture at a time, so the matching Get call has to follow
    // before another capture starts.
    testing::internal::CaptureStdout();
    result.analysis->analyzeKeys();
    testing::internal::GetCapturedStdout();
    return result;
}

// Puts the entries into one string, so that a failed comparison shows the whole progression and
// not just the first differing chord. An empty list gives an empty string.
std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : " | ") + line;
    return text;
}

// One progression with its expected reading. The expected list needs one string per entry in score
// order, in the notation of describe(); a missing or extra entry fails the comparison as well.
struct ProgressionCase
{
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

class KeyAnalysisProgressions : public testing::TestWithParam<ProgressionCase>
{
};

// Runs with default options, so a changed default can alter the readings of this table. The option
// table below covers single settings that differ.
TEST_P (KeyAnalysisProgressions, KeysDegreesFlagsAndFunctions)
{
    const auto& c = GetParam();
    const Analysed a = analyseKeys (c.text);
    EXPECT_EQ (joined (describeAll (*a.analysis)), joined (c.expected)) << c.name;
}

// For a secondary chord the first degree is counted in the key it points to. The D chord in C
// major reads "C 52 s52": D is the fifth of G, and G is the fifth of C. A pivot gives one chord in
// two keys: A minor is "C 62 pG 22", sixth in C and second in G. The "d" stands on the first keyed
// entry of a row and is not repeated after a pivot or after a gap in the same key.
const ProgressionCase progressionCases[] = {
    { "authentic cadence",
      "key: C major\nS: E5 F5 D5 C5\nA: G4 A4 G4 E4\nT: C4 C4 B3 G3\nB: C3 F3 G3 C3\n",
      { "C 12 d f1", "C 42 f4", "C 52 f5", "C 12 f1" } },
    { "half cadence in minor",
      "key: A minor\nS: C5 D5 B4/2\nA: A4 A4 G#4/2\nT: E4 F4 E4/2\nB: A2 D3 E3/2\n",
      { "a 12 d f1", "a 42 f4", "a 52 f5" } },
    { "applied dominant of the dominant",
      "key: C major\nS: C5 A4 G4 G4\nA: E4 C4 B3 C4\nT: G3 F#3 G3 E3\nB: C3 D3 G2 C3\n",
      { "C 12 d f1", "C 52 s52 f5", "C 52 f5", "C 12 f1" } },
    { "modulation to the dominant through the submediant",
      "key: C major\nS: E5 E5 F#5 G5 | G5 F#5 G5/2\nA: G4 A4 A4 G4 | G4 A4 B4/2\n"
      "T: C4 C4 D4 D4 | E4 D4 D4/2\nB: C3 A2 D3 B2 | C3 D3 G2/2\n",
      { "C 12 d f1", "C 62 pG 22 f4", "G 52 f5", "G 12 f1", "G 42 f4", "G 52 f5", "G 12 f1" } },
    { "modulation to the relative minor through the supertonic",
      "key: C major\nS: E5 F5 F5 E5 | E5 F5 E5 E5\nA: G4 A4 A4 G#4 | A4 A4 G#4 A4\n"
      "T: C4 C4 D4 D4 | C4 D4 B3 C4\nB: C3 F3 D3 E3 | A2 D3 E3 A2\n",
      { "C 12 d f1", "C 42 f4", "C 22 pa 42 f4", "a 52 f5", "a 12 f1", "a 42 f4", "a 52 f5", "a 12 f1" } },
    { "modulation to the dominant and back",
      "key: C major\nS: E5 E5 F#5 G5 | G5 G5 F#5 G5 | G5 F5 E5/2\nA: G4 A4 A4 G4 | D5 G4 A4 D5 | E5 D5 C5/2\n"
      "T: C4 C4 D4 D4 | B3 E4 C4 B3 | C4 B3 G3/2\nB: C3 A2 D3 B2 | G2 C3 D3 G2 | C3 G2 C3/2\n",
      { "C 12 d f1", "C 62 pG 22 f4", "G 52 f5", "G 12 f1", "G 12 f1", "G 42 f4", "G 52 f5", "G 12 pC 52 f5",
        "C 12 f1", "C 52 f5", "C 12 f1" } },
    { "Neapolitan sixth",
      "key: A minor\nS: A4 Bb4 G#4 A4\nA: E4 F4 E4 E4\nT: C4 D4 B3 C4\nB: A2 D3 E3 A2\n",
      { "a 12 d f1", "a 21 f4", "a 52 f5", "a 12 f1" } },
    { "German augmented sixth",
      "key: C major\nS: C5 C5 B4 C5\nA: G4 F#4 G4 G4\nT: E4 Eb4 D4 E4\nB: C3 Ab2 G2 C3\n",
      { "C 12 d f1", "C 43 f4", "C 52 f5", "C 12 f1" } },
    { "subtonic in minor as dominant of the mediant",
      "key: A minor\nS: A4 G4 G4 G#4 | A4/1\nA: E4 D4 E4 E4 | E4/1\nT: C4 B3 C4 B3 | C4/1\nB: A2 G2 C3 E3 | A2/1\n",
      { "a 12 d f1", "a 52 s31 f4", "a 31 f4", "a 52 f5", "a 12 f1" } },
    { "cadential six-four",
      "key: C major\nS: E5 F5 E5 D5 | C5/1\nA: G4 A4 G4 G4 | E4/1\nT: C4 C4 C4 B3 | G3/1\nB: C3 F3 G2 G2 | C3/1\n",
      { "C 12 d f1", "C 42 f4", "C 12 f5 u1", "C 52 f5", "C 12 f1" } },
    { "submediant before a cadential six-four",
      "key: C major\nS: E5 E5 E5 D5 | C5/1\nA: G4 A4 G4 G4 | E4/1\nT: C4 C4 C4 B3 | G3/1\nB: C3 A2 G2 G2 | C3/1\n",
      { "C 12 d f1", "C 62 f4", "C 12 f5 u1", "C 52 f5", "C 12 f1" } },
    { "submediant opening the score keeps its tonic function",
      "key: C major\nS: E5 E5 D5 | C5/1\nA: A4 G4 G4 | E4/1\nT: C4 C4 B3 | G3/1\nB: A2 G2 G2 | C3/1\n"
      "meter: 3/4\n",
      { "C 62 d f1", "C 12 f5 u1", "C 52 f5", "C 12 f1" } },
    // The tonic between the two chords that fit no key is named in the key in force.
    { "chords outside the key without a tonicization",
      "key: C major\nS: E5 F#5 E5 F#5 | D5 C5/2.\nA: G4 A4 G4 A4 | B4 G4/2.\n"
      "T: C4 C#4 C4 C#4 | G3 E4/2.\nB: C3 F#2 C3 F#2 | G2 C3/2.\n",
      { "C 12 d f1", "-", "C 12 f1", "-", "C 52 f5", "C 12 f1" } },
};

// A new row in the array becomes a test of its own without further code. Googletest needs the
// generated names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Table, KeyAnalysisProgressions, testing::ValuesIn (progressionCases), NameOfCase());
} // namespace

namespace
{
// Sonority 1 is D F# A C and resolves to G at sonority 2. The tests below address the applied
// chord by that position, so a chord inserted before it would shift what they check.
const char* const appliedDominant = "key: C major\nS: C5 A4 G4 G4\nA: E4 C4 B3 C4\nT: G3 F#3 G3 E3\nB: C3 D3 G2 C3\n";
// Seven sonorities: C, A minor, D, G, C, D, G. The pivot and split tests below use these positions
// as fixed numbers, so this text cannot change without them.
const char* const dominantModulation = "key: C major\nS: E5 E5 F#5 G5 | G5 F#5 G5/2\nA: G4 A4 A4 G4 | G4 A4 B4/2\n"
                                       "T: C4 C4 D4 D4 | E4 D4 D4/2\nB: C3 A2 D3 B2 | C3 D3 G2/2\n";
// E major resolves to A minor twice, from sonority 3 to 4 and from 6 to 7.
const char* const relativeModulation = "key: C major\nS: E5 F5 F5 E5 | E5 F5 E5 E5\nA: G4 A4 A4 G#4 | A4 A4 G#4 A4\n"
                                       "T: C4 C4 D4 D4 | C4 D4 B3 C4\nB: C3 F3 D3 E3 | A2 D3 E3 A2\n";
const char* const subtonicInMinor = "key: A minor\nS: A4 G4 G4 G#4 | A4/1\nA: E4 D4 E4 E4 | E4/1\n"
                                    "T: C4 B3 C4 B3 | C4/1\nB: A2 G2 C3 E3 | A2/1\n";
// The dominant here is a plain triad without a seventh, which is the case that
// allowDominantTriadConfirmsHomeKey decides.
const char* const authenticCadence = "key: C major\nS: E5 D5 C5/2\nA: G4 G4 E4/2\nT: C4 B3 G3/2\nB: C3 G2 C3/2\n";
// D F# A C points to G, but E minor follows. This makes the second chord an applied chord only
// when deceptive resolutions are accepted.
const char* const deceptiveToMediant = "key: C major\nS: E5 F#5 G5 G5\nA: G4 A4 B4 C5\nT: C4 C4 B3 E4\nB: C3 D3 E3 C3\n";

struct OptionCase
{
    const char* name;
    const char* text;
    // A pointer to member lets each row name the setting it changes, so one test body serves all
    // the options.
    bool AnalysisOptions::* option;
    bool value;
    std::vector<std::string> expected;
};

class KeyAnalysisOptions : public testing::TestWithParam<OptionCase>
{
};

TEST_P (KeyAnalysisOptions, OptionChangesTheReading)
{
    const auto& c = GetParam();
    AnalysisOptions options;
    // Only this setting is written; the others keep their defaults. Rows that repeat a default
    // still set it, so they do not depend on it staying the default.
    options.*c.option = c.value;
    const Analysed a = analyseKeys (c.text, options);
    EXPECT_EQ (joined (describeAll (*a.analysis)), joined (c.expected)) << c.name;
}

// Rows are best read against the same progression under another setting. In A minor the G chord is
// "a 52 s31" in the table above, the dominant of C, and becomes "a 71" once the lowered seventh is
// allowed. Without modulation the two D chords of the G major stretch turn into applied chords,
// and the pivot on A minor disappears.
const OptionCase optionCases[] = {
    { "applied dominant stays in the home key without modulation", appliedDominant, &AnalysisOptions::allowModulation,
      false, { "C 12 d f1", "C 52 s52 f5", "C 52 f5", "C 12 f1" } },
    { "no modulation keeps the dominant stretch in the home key", dominantModulation,
      &AnalysisOptions::allowModulation, false,
      { "C 12 d f1", "C 62 f4", "C 52 s52 f5", "C 52 f5", "C 12 f1", "C 52 s52 f5", "C 52 f5" } },
    { "lowered seventh allowed reads the subtonic chord", subtonicInMinor,
      &AnalysisOptions::allowLoweredSeventhScaleDegee, true,
      { "a 12 d f1", "a 71 f4", "a 31 f4", "a 52 f5", "a 12 f1" } },
    { "deceptive resolution marks no applied chord by default", deceptiveToMediant,
      &AnalysisOptions::allowDeceptiveSecondaries, false, { "C 12 d f1", "-", "C 32 f4", "C 12 f1" } },
    { "deceptive secondaries mark the chord before the deceptive resolution", deceptiveToMediant,
      &AnalysisOptions::allowDeceptiveSecondaries, true, { "C 12 d f1", "C 71 s32 f4", "C 32 f4", "C 12 f1" } },
};

INSTANTIATE_TEST_SUITE_P (Table, KeyAnalysisOptions, testing::ValuesIn (optionCases), NameOfCase());

TEST (KeyAnalysis, AppliedDominantEntryAndTheKeyItPointsTo)
{
    AnalysisOptions options;
    options.allowModulation = false;
    const Analysed a = analyseKeys (appliedDominant, options);
    const auto& areas = a.analysis->getKeyAreas();
    ASSERT_GE (areas.size(), 2u);
    EXPECT_EQ (areas[0]->keyCode(), KeyCode::fromPitchClassAndMode (parsePitchClassText ("C"), Mode::major));
    // G is searched by tonic because its place in the list is not part of what is tested. The
    // assertion after the search must stop the test before the end iterator is dereferenced.
    const auto g = std::find_if (areas.begin(), areas.end(), [] (const auto& k)
                                 { return k->tonic == parsePitchClassText ("G"); });
    ASSERT_NE (g, areas.end());
    EXPECT_EQ ((*g)->mode, Mode::major);
    EXPECT_TRUE ((*g)->modeDecided);
    EXPECT_EQ ((*g)->uses, 1);
    // Entries refer to key areas by number and keyAreaAt() resolves that number, so an area's own
    // index has to agree with its place in the list.
    for (size_t i = 0; i < areas.size(); ++i)
        EXPECT_EQ (areas[i]->index, (int) i);

    const AnalysisEntry& d7 = a.analysis->getEntries().at (1);
    EXPECT_EQ (d7.getTonicization(), AnalysisEntry::secondary);
    // The two equal values mean different things: D is the fifth degree of G, and G is the fifth
    // degree of C.
    EXPECT_EQ (d7.getScaleDegree(), 0x52);
    EXPECT_EQ (d7.getScaleDegree2(), 0x52);
    EXPECT_TRUE (d7.getChordType2().hasMajorQuality());
    EXPECT_EQ (d7.getChordType().code(), ChordType::dominantSeventh);
    // The target is never voiced: it has no inversion, so a typed "V7/V" (whose target
    // states none) matches it.
    EXPECT_EQ (d7.getChordType2().inversion(), 0);
    AnalysisEntry typed;
    juce::String error;
    // The answer is parsed in the entry's own key, so both sides name their degrees from the same
    // tonic. A parse failure ends the test here with the parser's message, before the comparison
    // below can mislead.
    ASSERT_TRUE (parseRomanNumeral (typed, "V7/V", 0, d7.keyCode(), error)) << error;
    EXPECT_EQ (compareChords (typed.getChordType2(), d7.getChordType2(), 0), 0);
    EXPECT_EQ (areas[0]->degrees.at (1).tonicizedDegree, 0x52);
    EXPECT_EQ (areas[0]->degrees.at (1).targetQuality, 3);

    ASSERT_EQ (a.analysis->getTonicizations().size(), 1u);
    const Tonicization& t = a.analysis->getTonicizations()[0];
    // The tonicization must point to the very area object held in the list, not to an equal one.
    // It runs from the D chord at 1 to the G chord at 2.
    EXPECT_EQ (t.area, g->get());
    EXPECT_EQ (t.from->index(), 1);
    EXPECT_EQ (t.to->index(), 2);
    // The root motions are stored on the links between chords.
    EXPECT_TRUE (a.at (1).rootMotionToNext().isPerfectFourth());
    // The motion is that of the roots and not of the bass line: the bass falls from D3 to G2, yet
    // D to G is stored as a rising fourth.
    EXPECT_TRUE (a.at (1).rootMotionToNext().isUpward());
    EXPECT_TRUE (a.at (0).rootMotionToNext().isMajorSecond());
}

// The target of an applied chord is a triad of the target's quality without a position, as a
// typed answer names it: the typed applied dominant grades as fully correct.
TEST (KeyAnalysis, AppliedChordTargetMatchesTheTypedAnswer)
{
    AnalysisOptions options;
    options.allowModulation = false;
    const Analysed a = analyseKeys (appliedDominant, options);
    const AnalysisEntry& d7 = a.analysis->getEntries().at (1);
    ASSERT_TRUE (d7.isSecondary());
    // The chord itself is a dominant seventh, but its target is recorded as a plain major triad.
    // Taking over the seventh or a position from the sounding chords would make a correct "V7/V"
    // differ from it.
    EXPECT_EQ (d7.getChordType2().code(), ChordType::majorTriad);
    EXPECT_EQ (d7.getChordType2().inversion(), 0);

    AnalysisEntry typed = roman ("V7/V");
    EXPECT_EQ (compareChords (typed.getChordType2(), d7.getChordType2(), 0), 0);
    PointDistribution distribution;
    // The distribution has to be filled before grading, since the expected points are read from it
    // afterwards.
    distribution.setDefaultPointsAndErrors (AssessmentTypes::romanAnalysis);
    gradeRomanNumeral (typed, d7, distribution, false);
    // Grading leaves its errors and points in the typed entry. The explanation after << is
    // evaluated only when the check fails, so error 0 is not requested from an empty list.
    EXPECT_EQ (typed.getErrorCount(), 0) << typed.getError (0).getExplanation();
    EXPECT_DOUBLE_EQ (typed.getPointsAndErrors().getPointsAchieved(), distribution.getValue (0));
}

TEST (KeyAnalysis, PivotEntryHoldsBothKeysAndItsOwnChord)
{
    const Analysed a = analyseKeys (dominantModulation);
    const AnalysisEntry& pivot = a.analysis->getEntries().at (1);
    EXPECT_EQ (pivot.getTonicization(), AnalysisEntry::pivot);
    EXPECT_EQ (pivot.getScaleDegree(), 0x62);
    EXPECT_EQ (pivot.getScaleDegree2(), 0x22);
    EXPECT_EQ (pivot.getKeyTonic2(), parsePitchClassText ("G"));
    EXPECT_EQ (pivot.getKeyMode2(), Mode::major);
    // A pivot is one chord heard in two keys, so both chord types are equal. In a secondary entry
    // the second type describes the target instead.
    EXPECT_EQ (pivot.getChordType2(), pivot.getChordType());
    EXPECT_EQ (pivot.getPivotFromRegion(), 0);
    // The region number is resolved to its area here, because the number given to G depends on the
    // order in which the areas are listed.
    EXPECT_EQ (a.analysis->keyAreaAt (pivot.getPivotToRegion())->tonic, parsePitchClassText ("G"));
    EXPECT_EQ (pivot.getRedundant(), 0);
}

TEST (KeyAnalysis, HomeKeyAndItsRelativeComeFirst)
{
    const Analysed a = analyseKeys (relativeModulation);
    const auto& areas = a.analysis->getKeyAreas();
    ASSERT_GE (areas.size(), 2u);
    EXPECT_EQ (areas[0]->keyCode(), KeyCode::fromPitchClassAndMode (parsePitchClassText ("C"), Mode::major));
    EXPECT_EQ (areas[1]->keyCode(), KeyCode::fromPitchClassAndMode (parsePitchClassText ("A"), Mode::minor));
    // Matches the two resolutions from E major to A minor in this progression.
    EXPECT_EQ (areas[1]->uses, 2);
    EXPECT_EQ (a.analysis->homeKeyArea(), areas[0].get());
    // One past the end and -1 both give null, so an entry without a region can be looked up
    // without a range check first.
    EXPECT_EQ (a.analysis->keyAreaAt ((int) areas.size()), nullptr);
    EXPECT_EQ (a.analysis->keyAreaAt (-1), nullptr);
}

// The setting decides whether the resolution from G to C is recorded as a tonicization of the home
// key. The reading of the chords is the same either way, which the last check holds for both
// values.
TEST (KeyAnalysis, DominantTriadConfirmsHomeKeyOnlyWhenAllowed)
{
    for (const bool allowed : { false, true })
    {
        AnalysisOptions options;
        options.allowDominantTriadConfirmsHomeKey = allowed;
        const Analysed a = analyseKeys (authenticCadence, options);
        const auto& tonicizations = a.analysis->getTonicizations();
        // This also guards the index below: on a wrong count the assertion leaves the whole test,
        // including the remaining pass of the loop.
        ASSERT_EQ (tonicizations.size(), allowed ? 1u : 0u);
        if (allowed)
        {
            EXPECT_EQ (tonicizations[0].area, a.analysis->homeKeyArea());
            EXPECT_EQ (tonicizations[0].from->index(), 1);
            EXPECT_EQ (tonicizations[0].to->index(), 2);
        }
        EXPECT_EQ (joined (describeAll (*a.analysis)), "C 12 d f1 | C 52 f5 | C 12 f1");
    }
}

TEST (KeyAnalysis, RepeatedChordsAreMarkedRedundant)
{
    // C, C again, C in first inversion, G, C.
    const Analysed a = analyseKeys ("key: C major\nS: C5 E5 E5 D5 | C5/1\nA: G4 G4 G4 G4 | E4/1\n"
                                    "T: E4 C4 C4 B3 | G3/1\nB: C3 C3 E3 G2 | C3/1\n");
    std::vector<int> marks;
    for (const auto& e : a.analysis->getEntries())
        marks.push_back (e.getRedundant());
    // The second chord keeps the bass C and only moves its upper voices, giving 2. The third has
    // the same notes over E, giving 1. G is a new chord, and the C after it is not a repeat
    // because G stands between them.
    EXPECT_EQ (marks, (std::vector<int> { 0, 2, 1, 0, 0 }));
    // The figures are read in the home key: the inverted chord has some, and the entries
    // carry exactly the sonority's text.
    const auto& entries = a.analysis->getEntries();
    EXPECT_FALSE (entries[2].getFigbass().isEmpty());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i].getFigbass(), juce::String (a.at (i).figuredBassText (a.analysis->getFirstKey())));
}

// A rest in all voices still gets an entry, so entries and sonorities can be matched by position.
TEST (KeyAnalysis, SilentSonorityIsInactiveWithoutChord)
{
    const Analysed a = analyseKeys ("key: C major\nS: E5 r D5 C5\nA: G4 r G4 E4\nT: C4 r B3 G3\nB: C3 r G2 C3\n");
    const auto& entries = a.analysis->getEntries();
    ASSERT_EQ (entries.size(), a.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Only the lowest bit is compared with the rest; other bits of the value may be set
        // without failing the test.
        EXPECT_EQ ((entries[i].getInactive() & 1) != 0, a.at (i).isRest()) << i;
        EXPECT_EQ (entries[i].getSonorityNumber(), a.at (i).index());
    }
    ASSERT_TRUE (a.at (1).isRest());
    EXPECT_EQ (entries[1].getChordType().code(), 0);
    EXPECT_EQ (entries[1].getPivotFromRegion(), -1);
}

// Without a key line the first key is 0 and no figures are written. No particular key is expected,
// only that an entry has either no area or one that exists.
TEST (KeyAnalysis, ScoreWithoutKeySignatureRunsThrough)
{
    const Analysed a = analyseKeys ("S: C5 A4 G4 G4\nA: E4 C4 B3 C4\nT: G3 F#3 G3 E3\nB: C3 D3 G2 C3\n");
    EXPECT_EQ (a.analysis->getFirstKey(), 0);
    const auto& entries = a.analysis->getEntries();
    ASSERT_EQ (entries.size(), a.size());
    for (const auto& e : entries)
    {
        EXPECT_TRUE (e.getFigbass().isEmpty());
        EXPECT_TRUE (e.getPivotFromRegion() < 0 || a.analysis->keyAreaAt (e.getPivotFromRegion()) != nullptr);
    }
}

TEST (KeyAnalysis, EmptyScoreMakesNoEntries)
{
    HarmonyAnalysis analysis (recognitionTable(), degreeTable(), {});
    analysis.analyzeKeys();
    EXPECT_TRUE (analysis.getEntries().empty());
    // Two key areas are present although there was no chord to suggest them, so their number alone
    // does not show that anything was analysed.
    ASSERT_EQ (analysis.getKeyAreas().size(), 2u);
}

// The split between two keys touches only the sonorities it is given, also when every chord
// fits both keys and the walks would otherwise run on to the ends of the score.
TEST (KeyAnalysis, SplitStaysInsideItsRun)
{
    Analysed a = analyseKeys (dominantModulation);
    // Sonorities 3 to 6 are read in G, so entry 3 supplies the area number of G. It must be above
    // 0, because 0 is the home key and the rows below need two different keys.
    const int g = a.analysis->getEntries().at (3).getPivotFromRegion();
    ASSERT_GT (g, 0);
    // Input and outcome of one split: the first and last sonority, the key before and the key
    // after. In the expected areas -1 marks an entry that must stay untouched; a pivot of -1 means
    // that none may be set.
    struct Split
    {
        int first, last, a, b;
        std::vector<int> areas;
        int pivot;
    };
    // Sonorities 4-6 (C, D, G) fit C and G: the overlap is the whole run.
    const Split splits[] = {
        { 4, 5, 0, 0, { -1, -1, -1, -1, 0, 0, -1 }, -1 },
        { 5, 5, 0, g, { -1, -1, -1, -1, -1, 0, -1 }, 5 },
        // D does not fit C: the overlap is the C before it.
        { 4, 6, 0, g, { -1, -1, -1, -1, 0, g, g }, 4 },
        { 4, 6, g, 0, { -1, -1, -1, -1, g, g, g }, 6 },
        // G and C fit both keys: into a key other than home the pivot is the overlap's last.
        { 3, 4, 0, g, { -1, -1, -1, 0, 0, -1, -1 }, 4 },
        { 3, 4, g, 0, { -1, -1, -1, g, 0, -1, -1 }, 3 },
        { 6, 6, g, g, { -1, -1, -1, -1, -1, -1, g }, -1 },
    };
    for (const auto& split : splits)
    {
        // All rows work on the same analysis, so both region numbers are cleared first. Otherwise
        // values from the analysis or from the row before would look like the work of this split.
        for (auto& e : a.analysis->getEntries())
        {
            e.setPivotFromRegion (-1);
            e.setPivotToRegion (-1);
        }
        a.analysis->splitRunAtPivot (split.first, split.last, split.a, split.b);
        std::vector<int> areas;
        int pivot = -1;
        for (const auto& e : a.analysis->getEntries())
        {
            areas.push_back (e.getPivotFromRegion());
            // The entry's area has just been appended, so its position is the size less one.
            if (e.getPivotToRegion() >= 0)
                pivot = static_cast<int> (areas.size()) - 1;
        }
        EXPECT_EQ (areas, split.areas) << split.first << "-" << split.last;
        EXPECT_EQ (pivot, split.pivot) << split.first << "-" << split.last;
    }
}

// An entry whose key differs from the previous keyed entry names its key, unless that entry
// was the pivot into it.
TEST (KeyAnalysis, DirectTonicizationAfterAKeyChangeWithoutPivot)
{
    Analysed a = analyseKeys (dominantModulation);
    auto& entries = a.analysis->getEntries();
    // Before the change G is entered through the pivot at entry 1, so entry 2 does not have to
    // name its key.
    EXPECT_FALSE (entries[2].isDirect());
    for (auto& e : entries)
        e.setTonicization (0);
    // Only the pivot's link to G is removed; the regions of the entries stay as they were. With
    // the marks cleared above, writeEntries() has to work them out again, and now entry 2 is the
    // first in G without preparation. Entry 3 follows in the same key and stays unmarked.
    entries[1].setPivotToRegion (-1);
    a.analysis->writeEntries();
    EXPECT_TRUE (entries[0].isDirect());
    EXPECT_FALSE (entries[1].isDirect());
    EXPECT_TRUE (entries[2].isDirect());
    EXPECT_FALSE (entries[3].isDirect());
}
} // namespace

namespace
{
// The result is a flat list of pairs, the first and last sonority of each run. One run covering
// all three chords would read 1, 3 instead.
TEST (KeyAnalysis, UnassignedRunsAreListed)
{
    const Analysed a = analyseKeys ("key: C major\nS: E5 F#5 E5 F#5 | D5 C5/2.\nA: G4 A4 G4 A4 | B4 G4/2.\n"
                                    "T: C4 C#4 C4 C#4 | G3 E4/2.\nB: C3 F#2 C3 F#2 | G2 C3/2.\n");
    // The tonic between them has the key in force: two runs of one chord each.
    EXPECT_EQ (a.analysis->getUnassignedRuns(), (std::vector<int> { 1, 1, 3, 3 }));
}

TEST (KeyAnalysis, CadencesEndPhrasesAndTheScore)
{
    struct Case
    {
        const char* text;
        // The two lists run in parallel: equal positions belong to the same cadence. They hold
        // sonority indices counted from 0.
        std::vector<int> finals, penultimates;
    };
    // In the first case sonority 3 is silent, so the final is 2. In the second, 2 and 3 are both C
    // chords: the final is 3, and the search back passes over 2 and stops at the G chord at 1. In
    // the third the root never changes, so no penultimate can be found and both lists stay empty.
    const Case cases[] = {
        // The last sounding chord ends the score even before a closing rest.
        { "key: C major\nS: E5 D5 C5 r\nA: G4 G4 E4 r\nT: C4 B3 G3 r\nB: C3 G2 C3 r\n", { 2 }, { 1 } },
        // The previous harmony skips a repeat of the final's root.
        { "key: C major\nS: E5 D5 C5 E5\nA: G4 G4 E4 G4\nT: C4 B3 G3 C4\nB: C3 G2 C3 C3\n", { 3 }, { 1 } },
        // One harmony throughout: no cadence.
        { "key: C major\nS: E5 G5 C5/2\nA: G4 C5 E4/2\nT: C4 E4 G3/2\nB: C3 C3 C3/2\n", {}, {} },
    };
    for (const auto& c : cases)
    {
        const Analysed a = analyseKeys (c.text);
        std::vector<int> finals, penultimates;
        for (const Cadence& cadence : a.analysis->collectCadences())
        {
            finals.push_back (cadence.final);
            penultimates.push_back (cadence.penultimate);
        }
        EXPECT_EQ (finals, c.finals) << c.text;
        EXPECT_EQ (penultimates, c.penultimates) << c.text;
    }
}
} // namespace

} // namespace analysis_key_analysis_test
