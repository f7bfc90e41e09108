// The rules of voice leading and chord usage on short progressions read from voice lines,
// built into a music graph as an imported score would be and checked by the harmony checker.

#include "ProgressionAnalysisFixture.h"
#include "analysis/ErrorExplanations.h"
#include "analysis/HarmonyChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace analysis_voice_leading_rules_test
{

namespace
{
using namespace progression_analysis;

// One recorded error: its sonority, id, severity and arguments.
struct Found
{
    // Voices in the arguments count from 0 at the bottom, so 0 and 3 are bass and soprano. What
    // the arguments hold depends on the id: a pair of voices for parallels, a voice and a 0 for an
    // augmented step, a role code such as 17 for a doubled Neapolitan root. Errors of motion carry
    // the index of the chord they start from, a voice overlap that of the chord in which it
    // appears.
    int sonority, id, severity, argument1, argument2;
    // All five fields take part, so a wrong severity or swapped arguments fail a comparison just
    // as a wrong id does.
    bool operator== (const Found&) const = default;
    bool operator< (const Found& o) const
    {
        // The order uses the same five fields as equality. If one were left out, errors differing
        // only in it could be sorted either way, and two equal sets might compare as different
        // vectors.
        return std::tie (sonority, id, severity, argument1, argument2)
             < std::tie (o.sonority, o.id, o.severity, o.argument1, o.argument2);
    }
};

// GoogleTest finds this overload through the namespace of Found, so it has to stay beside the
// type. It prints the fields in the order in which the tables write them, which makes a failure
// easy to copy and compare.
void PrintTo (const Found& f, std::ostream* os)
{
    *os << "{" << f.sonority << ", " << f.id << ", " << f.severity << ", " << f.argument1 << ", " << f.argument2 << "}";
}

// Flattens the errors of all entries into one sorted list. Takes the base class, so it serves both
// a checker that ran over a score and an analysis driven step by step.
std::vector<Found> errorsOf (const HarmonyAnalysis& analysis)
{
    std::vector<Found> found;
    const auto& entries = analysis.getEntries();
    for (std::size_t s = 0; s < entries.size(); ++s)
        for (int i = 0; i < entries[s].getErrorCount(); ++i)
        {
            // The entry's position is used as the sonority's index, which holds because the
            // analysis keeps one entry per sonority in the same order.
            const AnalysisError e = entries[s].getError (i);
            found.push_back ({ int (s), e.id, e.severity, e.getArgument1(), e.getArgument2() });
        }
    // The order in which rules record their errors does not matter to these tests; duplicates are
    // kept, so recording an error twice would be noticed.
    std::sort (found.begin(), found.end());
    return found;
}

// A checked progression: its graph and the checker that ran over it.
struct Checked
{
    // Members are destroyed in reverse order, so the checker goes before the graph it ran over.
    // Keep the declarations in this order.
    std::unique_ptr<menc::Music> music;
    std::unique_ptr<HarmonyChecker> checker;
};

// Takes the whole path from text to recorded errors: voice lines to score, score to music graph,
// graph through the checker. Returning graph and checker together lets callers look at sonorities
// and entries afterwards.
Checked check (const juce::String& text, std::int16_t assessment, const AnalysisOptions& options = {})
{
    Checked c;
    c.music = musicOf (scoreOf (text));
    c.checker = std::make_unique<HarmonyChecker> (options);
    // What the run prints is caught and thrown away to keep the test output readable. GoogleTest
    // allows one capture of stdout at a time, so each start needs its matching get before the next
    // check.
    testing::internal::CaptureStdout();
    c.checker->run (*c.music, assessment);
    testing::internal::GetCapturedStdout();
    return c;
}

// The assessment type under which the tables' severities hold; the milder runs pass 0, for no
// assessment type.
constexpr std::int16_t romanComposition = 274;

struct RuleCase
{
    // Also becomes the test's name once everything but letters and digits is removed, so two names
    // must differ in more than spaces or punctuation.
    const char* name;
    const char* text;
    // The complete set of errors, not a selection: an empty list says that the progression must
    // raise none. The order is free, since the tests sort a copy.
    std::vector<Found> expected; // assessed
};

// Each progression is in C major, 4/4, one quarter per chord unless its lines say otherwise.
const RuleCase ruleCases[] = {
    { "parallel fifths between bass and tenor",
      "S: C5 F4\nA: E4 D4\nT: G3 A3\nB: C3 D3", { { 0, 514, 4, 0, 1 } } },
    { "fifth to twelfth is a contrary fifth; the tenor and alto overlap",
      "S: C5 F5\nA: E4 D5\nT: G3 A4\nB: C3 D3", { { 0, 525, 4, 0, 1 }, { 1, 358, 4, 1, 2 }, { 1, 358, 4, 2, 3 } } },
    { "fifth to octave",
      "S: C5 A4\nA: E4 F4\nT: G3 D4\nB: C3 D3", {} },
    { "soprano leaps a fourth into an octave over a rising bass",
      "S: D4 G4\nA: A3 B3\nT: D3 D3\nB: F2 G2", { { 0, 516, 4, 0, 3 } } },
    { "alto leaps a fourth into an octave over a rising tenor",
      "S: A4 C5\nA: D4 G4\nT: F3 G3\nB: D3 E3", {} },
    { "augmented second in the tenor",
      "S: D4 E4\nA: A3 B3\nT: F3 G#3\nB: D3 B2", { { 0, 520, 4, 1, 0 } } },
    { "augmented unison in the alto",
      "S: D5 D5\nA: F4 F#4\nT: A3 A3\nB: D3 D3", {} },
    { "diminished fifth in the soprano",
      "S: B4 F5\nA: D4 F4\nT: G3 A3\nB: G2 D3", {} },
    { "soprano and alto more than an octave apart",
      "S: E5\nA: C4\nT: G3\nB: C3", { { 0, 360, 4, 2, 3 } } },
    { "bass and tenor two octaves apart",
      "S: G4\nA: E4\nT: C4\nB: C2", {} },
    { "alto and soprano an exact octave apart",
      "S: E5\nA: E4\nT: G3\nB: C3", {} },
    { "a held crossing is recorded where it began",
      "S: E4/2.\nA: G4/2.\nT: G3 G3 C4\nB: C3 E3 G3", { { 0, 357, 4, 2, 3 } } },
    { "notes that form no chord",
      "S: D4\nA: C#4\nT: C4\nB: C3", { { 0, 969, 4, 0, 0 } } },
    { "tenor and alto more than an octave apart",
      "S: C5\nA: G4\nT: E3\nB: C3", { { 0, 360, 4, 1, 2 } } },
    { "parallel unisons; the tenor rises above the alto's last note",
      "S: E4 F4\nA: C4 D4\nT: C4 D4\nB: C3 Bb2", { { 0, 515, 4, 1, 2 }, { 1, 358, 4, 1, 2 } } },
    { "unison to octave; the tenor falls below the bass's last note",
      "S: G4 F4\nA: C4 D4\nT: C4 D3\nB: E3 Bb2",
      { { 0, 520, 4, 0, 0 }, { 0, 526, 4, 1, 2 }, { 1, 358, 4, 1, 0 } } },
};

// Prints the case by its name; otherwise GoogleTest would fall back on dumping the bytes of the
// struct.
void PrintTo (const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Needs no state of its own. Each row runs through both parameterised tests below, once assessed
// and once without an assessment type.
class RuleTable : public testing::TestWithParam<RuleCase>
{
};

TEST_P (RuleTable, RecordsExactlyTheBreaches)
{
    const RuleCase& c = GetParam();
    const Checked checked = check (c.text, romanComposition);
    // The parameter is const and shared by both tests, so a copy is sorted.
    std::vector<Found> expected = c.expected;
    std::sort (expected.begin(), expected.end());
    // Comparing whole lists catches extra errors as well as missing ones, so a new rule that fires
    // on one of these progressions needs its rows updated.
    EXPECT_EQ (errorsOf (*checked.checker), expected);
}

// Without an assessment type the voicing, melodic and doubled-leading-tone errors are remarks,
// spacing and the unresolved leading tone warnings; the others keep their severity.
int unassessedSeverity (int id, int assessed)
{
    // Maps the severity written in a table to the one expected without an assessment type. An
    // augmented melodic step (520) goes from 4 to 2 and wide spacing (360) from 4 to 3, while
    // parallel fifths (514) stay at 4 and the root-position Neapolitan (976) stays at its 3.
    switch (id)
    {
        case 357: case 358: case 520: case 974: return 2;
        case 360: case 527: return 3;
        default: return assessed;
    }
}

// Works on its own copy of the list, so the table row stays as written for the assessed test.
std::vector<Found> unassessed (std::vector<Found> expected)
{
    for (Found& f : expected)
        f.severity = unassessedSeverity (f.id, f.severity);
    // Sorted after the change because severity is part of the order, and because the rows
    // themselves need not be sorted.
    std::sort (expected.begin(), expected.end());
    return expected;
}

TEST_P (RuleTable, WithoutAssessmentTypeVoicingErrorsAreMilder)
{
    const RuleCase& c = GetParam();
    // The same progression as in the assessed test, so only severities may change: no error may
    // vanish or appear because the assessment type is missing.
    const Checked checked = check (c.text, 0);
    EXPECT_EQ (errorsOf (*checked.checker), unassessed (c.expected));
}

// The last argument makes the test names. "fifth to octave" becomes "fifthtooctave", because
// GoogleTest accepts no spaces or punctuation in them.
INSTANTIATE_TEST_SUITE_P (Progressions, RuleTable, testing::ValuesIn (ruleCases),
                          [] (const testing::TestParamInfo<RuleCase>& info)
                          {
                              std::string name;
                              // The cast matters: passing a negative char to isalnum is undefined
                              // behaviour, and plain char may be signed.
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  if (std::isalnum (static_cast<unsigned char> (*p)))
                                      name += *p;
                              return name;
                          });

// The chords that need a key, checked in C major with the key analysis's degrees.
struct KeyedCase
{
    const char* name;
    // Holds just the voice lines; checkInC puts the key line in front.
    const char* text;
    // As in RuleCase, the assessed errors in any order and in full.
    std::vector<Found> expected;
};

void PrintTo (const KeyedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Names the key in the text, so the chords are judged by their degree in C major: Ab C F# as an
// augmented sixth, a Db major chord as the Neapolitan. Returns the errors by value, so the graph
// and checker can end with the call.
std::vector<Found> checkInC (const KeyedCase& c, std::int16_t assessment, const AnalysisOptions& options = {})
{
    const Checked checked = check (juce::String ("key: C major\n") + c.text, assessment, options);
    return errorsOf (*checked.checker);
}

// For 523 the first argument tells the tone that moved wrongly: -1 the bass, 1 the sixth, other
// values a tone of one kind of sixth, negative on the way to the six-four and positive to the
// dominant. The second is the voice. In the French sixth to the dominant with exchanged tones, C4
// in voice 1 rises to D4, giving 5 and 1, D4 in voice 2 falls to B3, giving 6 and 2, and the tenor
// then lies above the alto, hence the crossing on sonority 1.
const KeyedCase keyedCases[] = {
    { "German sixth straight to a root-position dominant",
      "S: F#4 G4\nA: C4 B3\nT: Eb3 D3\nB: Ab2 G2", { { 0, 514, 4, 0, 1 }, { 0, 977, 4, 2, 0 } } },
    { "Italian sixth with its fifth in one voice",
      "S: r D4\nA: F#3 G3\nT: C3 B2\nB: Ab2 G2", { { 0, 979, 4, 2, 1 } } },
    { "Neapolitan in root position",
      "S: Db4 B3\nA: Ab3 G3\nT: F3 D3\nB: Db3 G2", { { 0, 976, 3, 0, 0 } } },
    { "Neapolitan sixth with doubled root",
      "S: Db5 B4\nA: Ab4 G4\nT: Db4 D4\nB: F3 G3", { { 0, 978, 4, 17, 0 } } },
    { "dominant with doubled leading tone",
      "S: B4 C5\nA: D4 C4\nT: B3 E3\nB: G2 C3", { { 0, 974, 4, 3, 1 } } },
    { "leading tone in the soprano falls to the fifth",
      "S: B4 G4\nA: D4 E4\nT: G3 G3\nB: G2 C3", { { 0, 527, 4, 3, 0 } } },
    { "Neapolitan sixth whose root rises",
      "S: Ab4 B4\nA: F4 G4\nT: Db4 D4\nB: F3 G3", { { 0, 513, 4, 0, 2 }, { 0, 520, 4, 3, 0 }, { 0, 522, 4, 17, 0 } } },
    { "Italian sixth with a doubled bass",
      "S: F#4 G4\nA: C4 B3\nT: Ab3 G3\nB: Ab2 G2", { { 0, 513, 4, 0, 1 }, { 0, 979, 4, -1, 0 } } },
    { "Italian sixth with a doubled sixth",
      "S: F#5 G5\nA: F#4 G4\nT: C4 B3\nB: Ab2 G2", { { 0, 513, 4, 2, 3 }, { 0, 979, 4, 1, 2 } } },
    { "Italian sixth whose bass rises",
      "S: F#4 G4\nA: C4 C4\nT: C3 E3\nB: Ab2 C3", { { 0, 523, 4, -1, 0 } } },
    { "Italian sixth whose sixth falls",
      "S: F#4 D4\nA: C4 B3\nT: C3 G3\nB: Ab2 G2", { { 0, 517, 4, 0, 3 }, { 0, 523, 4, 1, 3 } } },
    { "Italian sixth to the dominant with a doubled tone on its root",
      "S: F#4 G4\nA: C4 G3\nT: C3 B2\nB: Ab2 G2", { { 0, 523, 4, 2, 1 } } },
    { "Italian sixth to the six-four resolved properly",
      "S: F#4 G4\nA: C4 C4\nT: C3 E3\nB: Ab2 G2", {} },
    { "French sixth to the dominant resolved properly",
      "S: F#4 G4\nA: D4 D4\nT: C4 B3\nB: Ab2 G2", {} },
    { "French sixth to the six-four with its inner tones exchanged",
      "S: F#4 G4\nA: D4 C4\nT: C4 E4\nB: Ab2 G2", { { 0, 523, 4, -6, 2 }, { 0, 523, 4, -5, 1 }, { 1, 357, 4, 1, 2 } } },
    { "French sixth to the dominant with its inner tones exchanged",
      "S: F#4 G4\nA: D4 B3\nT: C4 D4\nB: Ab2 G2", { { 0, 523, 4, 5, 1 }, { 0, 523, 4, 6, 2 }, { 1, 357, 4, 1, 2 } } },
    { "German sixth to the six-four resolved properly",
      "S: F#4 G4\nA: Eb4 E4\nT: C4 C4\nB: Ab2 G2", {} },
    { "German sixth to the six-four with its inner tones exchanged",
      "S: F#4 G4\nA: Eb4 C4\nT: C4 E4\nB: Ab2 G2", { { 0, 523, 4, -4, 2 }, { 0, 523, 4, -3, 1 }, { 1, 357, 4, 1, 2 } } },
};

// A fixture of its own, because a parameterised fixture is tied to one parameter type and these
// rows go through checkInC.
class KeyedTable : public testing::TestWithParam<KeyedCase>
{
};

TEST_P (KeyedTable, RecordsExactlyTheBreaches)
{
    const KeyedCase& c = GetParam();
    // Copied and sorted for the same reason as in the unkeyed table: checkInC returns its errors
    // in sorted order.
    std::vector<Found> expected = c.expected;
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (checkInC (c, romanComposition), expected);
}

TEST_P (KeyedTable, WithoutAssessmentTypeVoicingErrorsAreMilder)
{
    const KeyedCase& c = GetParam();
    // Doubled and unresolved leading tones get milder here, whereas the Neapolitan and
    // augmented-sixth errors keep their severity.
    EXPECT_EQ (checkInC (c, 0), unassessed (c.expected));
}

// The prefix differs from that of the first table, and names are made by the same rule, so these
// rows too need names that stay unique without spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (ChromaticAndLeadingTone, KeyedTable, testing::ValuesIn (keyedCases),
                          [] (const testing::TestParamInfo<KeyedCase>& info)
                          {
                              std::string name;
                              for (const char* p = info.param.name; *p != 0; ++p)
                                  if (std::isalnum (static_cast<unsigned char> (*p)))
                                      name += *p;
                              return name;
                          });

TEST (LeadingToneRule, SwitchedOffUnresolvedLeadingTonesAreNotReported)
{
    AnalysisOptions options;
    // The progression is the table's soprano leading tone that falls to the fifth, where 527 is
    // the one error. With the option off, nothing may be left and nothing else may take its place.
    options.checkUnresolvedLeadingTones = false;
    // The name stays empty because it serves only to name and print table cases, and this case is
    // passed directly.
    const KeyedCase c { "", "S: B4 G4\nA: D4 E4\nT: G3 G3\nB: G2 C3", {} };
    EXPECT_TRUE (checkInC (c, romanComposition, options).empty());
}

TEST (LeadingToneRule, SecondaryDominantLeadingToneIsChecked)
{
    // I V/V V in C: the soprano's F#5 leaps away from its resolution; the outer voices also
    // move into a direct fifth.
    const KeyedCase c { "", "S: G4 F#4 D4\nA: C4 D4 B3\nT: G3 A3 G3\nB: E3 D3 G2", {} };
    // Both errors belong to sonority 1, the D major chord. The soprano falls from F#4 to D4
    // instead of rising to G, giving 527 for voice 3, and since the bass falls from D3 to G2 at
    // the same time, voices 0 and 3 reach the fifth G to D in the same direction, giving 517.
    EXPECT_EQ (checkInC (c, romanComposition), (std::vector<Found> { { 1, 517, 4, 0, 3 }, { 1, 527, 4, 3, 0 } }));
}

TEST (ChordMemberRule, MissingMembersAreRemarksWhateverTheAssessment)
{
    // The same expectation holds for both values, so severity 2 is fixed for these errors, unlike
    // those that depend on the assessment type.
    for (std::int16_t assessment : { std::int16_t (0), romanComposition })
    {
        // The notes form a full C major triad and serve only as a carrier: what is reported as
        // missing is taken from the chord code set below.
        Analysed analysed = analyse ("S: E4\nA: C4\nT: G3\nB: C3");
        analysed.analysis->setAssessmentType (assessment);
        // Run by hand and in this order: the chord is replaced after the key analysis and before
        // the checks, so the checks see the code set here and not the chord recognised from the
        // notes.
        analysed.analysis->analyzeKeys();
        // The third argument lists the members that are missing, here all four. Only root, third
        // and seventh are expected as errors 970, 971 and 973; a missing fifth is accepted without
        // remark.
        analysed.at (0).setChord (ChordCode (ChordType::dominantSeventh, ChordInversion::rootPosition,
                                             ChordMember::root | ChordMember::third | ChordMember::fifth
                                                 | ChordMember::seventh));
        analysed.analysis->checkSonorities();
        EXPECT_EQ (errorsOf (*analysed.analysis),
                   (std::vector<Found> { { 0, 970, 2, 0, 0 }, { 0, 971, 2, 0, 0 }, { 0, 973, 2, 0, 0 } }));
    }
}

TEST (ChordMemberRule, SeventhsMustBeSingleAndFallByStep)
{
    struct Case
    {
        // Without a key line, since sevenths are recognised from the chord itself.
        const char* text;
        std::vector<Found> expected;
    };
    // In the rows with 521 the first argument, 2, is the alto, which holds the seventh F4. In the
    // last row voices 1 and 3 share it, so the doubling is reported along with the parallel
    // octaves F to E that follow from it.
    const Case cases[] = {
        // G7 to C: the seventh F4 falls to E4.
        { "S: G4 G4\nA: F4 E4\nT: B3 C4\nB: G2 C3", {} },
        // The seventh leaps up to C5, above the soprano.
        { "S: G4 G4\nA: F4 C5\nT: B3 E4\nB: G2 C3", { { 0, 521, 4, 2, 0 }, { 1, 357, 4, 2, 3 } } },
        // The seventh held into an F major six-four resolves there, into root position it does not.
        { "S: D5 C5\nA: F4 F4\nT: B3 A3\nB: G3 C3", {} },
        { "S: D5 A4\nA: F4 F4\nT: B3 C4\nB: G2 F2", { { 0, 521, 4, 2, 0 } } },
        // A doubled seventh, resolved in octaves.
        { "S: F4 E4\nA: B3 C4\nT: F3 E3\nB: G2 C3", { { 0, 975, 4, 1, 3 }, { 0, 513, 4, 1, 3 } } },
    };
    // A plain loop and not a parameterised test, so the text is added to the message to tell which
    // progression failed.
    for (const Case& c : cases)
    {
        const Checked checked = check (c.text, romanComposition);
        std::vector<Found> expected = c.expected;
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (errorsOf (*checked.checker), expected) << c.text;
    }
}

//==============================================================================
// Recording: an error equal to one held by the strong sonority of the beat group is dropped
// on the group's weak sonorities only.
TEST (RecordingErrors, EqualErrorsOfABeatGroupAreKeptOnceOnItsStrongSonority)
{
    // Four sixteenths fill the first beat and a quarter starts the second, which gives five
    // sonorities: 0 to 3 form one beat group led by 0, and 4 leads the next.
    Analysed analysed = analyse ("S: C5/16 D5/16 E5/16 F5/16 G5/4\nA: E4/16 F4/16 G4/16 A4/16 B4/4\n"
                                 "T: G3/16 A3/16 B3/16 C4/16 D4/4\nB: C3/16 D3/16 E3/16 F3/16 G3/4");
    HarmonyAnalysis& analysis = *analysed.analysis;
    ASSERT_EQ (analysed.size(), 5u);
    // The strong and weak positions are what decides whether an error is dropped, so they are
    // asserted before anything is recorded.
    ASSERT_TRUE (analysed.at (0).isStrong());
    ASSERT_FALSE (analysed.at (1).isStrong());
    ASSERT_FALSE (analysed.at (2).isStrong());
    ASSERT_TRUE (analysed.at (4).isStrong());
    // Comes before the first addError, because errors are stored in the entries and these have to
    // exist by then.
    analysis.analyzeKeys();

    analysis.addError (analysed.at (0), 514, 4, 0, 1);
    analysis.addError (analysed.at (0), 514, 4, 0, 1); // the strong sonority's own entry does not stop it
    analysis.addError (analysed.at (1), 514, 4, 0, 1); // held by the strong one: dropped
    analysis.addError (analysed.at (1), 514, 2, 0, 1); // another severity
    analysis.addError (analysed.at (1), 514, 4, 1, 0); // other arguments
    // Errors of weak sonorities are compared with the strong one's only, so 515 on sonority 2 does
    // not stop the equal error on sonority 3.
    analysis.addError (analysed.at (2), 515, 4, 0, 1);
    analysis.addError (analysed.at (3), 515, 4, 0, 1); // two weak sonorities keep both
    analysis.addError (analysed.at (4), 514, 4, 0, 1); // the next strong sonority records it again

    // Of eight recorded errors seven remain. The one dropped is the exact repeat on sonority 1 of
    // what sonority 0 already holds.
    EXPECT_EQ (errorsOf (analysis), (std::vector<Found> { { 0, 514, 4, 0, 1 }, { 0, 514, 4, 0, 1 }, { 1, 514, 2, 0, 1 },
                                                          { 1, 514, 4, 1, 0 }, { 2, 515, 4, 0, 1 }, { 3, 515, 4, 0, 1 },
                                                          { 4, 514, 4, 0, 1 } }));
    // Read back from the entry, not from the call, to show that label, short code and explanation
    // can be had from a stored error.
    const AnalysisError recorded = analysis.getEntries()[0].getError (0);
    EXPECT_EQ (recorded.getLabel(), "Parallel Fifths");
    EXPECT_EQ (recorded.getShortCode(), "||5");
    EXPECT_FALSE (recorded.isFlagged());
    // Explanations number voices from the top: arguments 0 and 1, bass and tenor, read as voice 4
    // and voice 3.
    EXPECT_TRUE (recorded.getExplanation().startsWith ("Parallel Fifths between voice 4 and voice 3."));
}

//==============================================================================
// Explanations of errors on the sonorities of a checked progression; the chorale's voices are
// 1 and 2 on the upper staff and 3 and 4 on the lower, so the bass is voice 4.
struct ExplanationCase
{
    const char* text;
    // Selects the sonority that the explanation is about; notes of the following one are used
    // where a sentence describes a motion.
    int sonority;
    // The error is built from these values and need not be one the checker would record, so even a
    // plain C major triad can be asked about an augmented sixth.
    int id, argument1, argument2;
    const char* expected;
};

// The texts are compared letter by letter, including how each sentence spells accidentals. The two
// rows with 527 differ because sonority 0 has a following chord whose note can be named, G4, while
// sonority 1 is the last and its sentence ends earlier.
const ExplanationCase explanationCases[] = {
    { "S: C5 F4\nA: E4 D4\nT: G3 A3\nB: C3 D3", 0, 514, 0, 1,
      "Parallel Fifths between voice 4 and voice 3. Parallel fifths occur when two voices, separated by a perfect fifth, "
      "move melodically by the same interval from one chord to the next. In this case voice 4 moves by major second from "
      "C3 to D3 and voice 3 moves by major second from G3 to A3." },
    { "S: C5 F5\nA: E4 D5\nT: G3 A4\nB: C3 D3", 0, 525, 0, 1,
      "Contrary Fifths between voice 4 and voice 3. Contrary fifths occur when non-parallel motion between two voices "
      "produce consecutive fifths from one chord to the next. In this case voice 4 moves by major second from C3 to D3 "
      "and voice 3 moves by compound major second from G3 to A4." },
    { "S: F4 F#4\nA: A3 A3\nT: C3 D3\nB: F3 F#3", 0, 513, 0, 3,
      "Parallel Octaves between voice 4 and voice 1. Parallel octaves occur when two voices, separated by an octave, move "
      "melodically by the same interval from one chord to the next. In this case voice 4 moves by augmented unison from "
      "F3 to Fs3 and voice 1 moves by augmented unison from F4 to Fs4." },
    { "S: D4 E4\nA: A3 B3\nT: F3 G#3\nB: D3 B2", 0, 520, 1, 0,
      "Augmented Interval in voice 3. In this case an augmented second is formed when voice 3 moves from F3 to G#3." },
    { "S: E5\nA: C4\nT: G3\nB: C3", 0, 360, 2, 3,
      "Voice Spacing is more than an octave between the note C4 in voice 2 and the note E5 in voice 1. Intervals larger "
      "than an octave should only occur between the bass and tenor." },
    { "S: E4/2.\nA: G4/2.\nT: G3 G3 C4\nB: C3 E3 G3", 0, 357, 2, 3,
      "Voice Crossing between voice 2 and voice 1. Voice crossing occurs when a lower voice is higher than an upper "
      "voice, or vice versa. In this case the note G4 in voice 2 is above the note E4 in voice 1." },
    { "S: C5 F5\nA: E4 D5\nT: G3 A4\nB: C3 D3", 1, 358, 1, 2,
      "Voice Overlap between voice 3 and voice 2. Voice overlap occurs when a lower voice moves above an upper voice "
      "from the previous chord, or vice versa. In this case the note A4 in voice 3 is above the note E4 in voice 2." },
    { "S: Bb4\nA: D4\nT: C#4\nB: C3", 0, 969, 0, 0,
      "Unidentified Chord. The notes C3 Cs4 D4 Bf4 are not recognized as a chord." },
    { "S: B4 C5\nA: D4 C4\nT: B3 E3\nB: G2 C3", 0, 974, 3, 1,
      "Doubled Leading Tone in chord.  Doubled leading tones may cause parallel octaves when resolved." },
    { "S: B4 G4\nA: D4 E4\nT: G3 G3\nB: G2 C3", 0, 527, 3, 0,
      "Unresolved Leading Tone in the soprano voice. A leading tone in an outer voice normally resolves up a minor "
      "second to the note of resolution but in this case the soprano moved to G4." },
    { "S: B4 G4\nA: D4 E4\nT: G3 G3\nB: G2 C3", 1, 527, 0, 0,
      "Unresolved Leading Tone in the bass voice. A leading tone in an outer voice normally resolves up a minor second "
      "to the note of resolution." },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 359, 0, 0, "Sorry, no explanation for Voice Range." },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 977, 2, 0,
      "Atypical Augmented Sixth. The German Augmented sixth chord should not resolve directly to the dominant chord "
      "because proper voice leading would then involve parallel fifths between the bass and the note a perfect fifth "
      "above that" },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 977, 3, 0, "Atypical Augmented Sixth" },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 523, -4, 2,
      "Aug6 Motion. When the German Augmented Sixth chord moves to the tonic 64 chord the fifth above the bass should "
      "become the third of the minor tonic chord or, less often, move an augmented unison up to become the third of the "
      "major tonic chord." },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 978, 17, 0,
      "N6 Doubling The Neapolitan sixth chord should not contain a doubled root because its proper resolution "
      "(typically by step downward to the first scale degee or by a diminished third to the leading tone) would then "
      "involve parallel octaves." },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 521, 2, 0,
      "Unresolved Seventh of chord. Seventh tones typically resolve downward by step to the third or fifth of the next "
      "chord." },
    // A voice outside the sonority reads as no note and is named 0.
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 360, 5, 6,
      "Voice Spacing is more than an octave between the note R in voice 0 and the note R in voice 0. Intervals larger "
      "than an octave should only occur between the bass and tenor." },
    { "S: E4\nA: C4\nT: G3\nB: C3", 0, 357, -1, 4,
      "Voice Crossing between voice 0 and voice 0. Voice crossing occurs when a lower voice is higher than an upper "
      "voice, or vice versa. In this case the note R in voice 0 is below the note R in voice 0." },
};

TEST (Explanations, TextsNameVoicesPitchesAndTheRule)
{
    for (const ExplanationCase& c : explanationCases)
    {
        // The checker still has to run, because the sentences take pitches and voice numbers from
        // its sonorities.
        const Checked checked = check (c.text, romanComposition);
        const AnalysisError error (std::uint16_t (c.id), 4, c.argument1, c.argument2);
        // The checked at() makes a wrong sonority index in a row throw instead of reading past the
        // list.
        EXPECT_EQ (explainError (*checked.checker, error, *checked.checker->getSonorities().at (std::size_t (c.sonority))),
                   juce::String (c.expected))
            << c.id << " on " << c.text;
    }
}

TEST (Explanations, RecordedErrorsCarryTheirExplanation)
{
    // The same progression as in the rule table, where the tenor's F3 to G#3 is the single error,
    // so error 0 of entry 0 is the one wanted.
    const Checked checked = check ("S: D4 E4\nA: A3 B3\nT: F3 G#3\nB: D3 B2", romanComposition);
    const AnalysisError error = checked.checker->getEntries().at (0).getError (0);
    // Asserted first, so that a different error in this place is reported by its id and not as a
    // confusing difference between two long texts.
    ASSERT_EQ (error.id, 520);
    EXPECT_EQ (error.getExplanation(),
               "Augmented Interval in voice 3. In this case an augmented second is formed when voice 3 moves from F3 to G#3.");
}

// The chromatic-chord sentences by id and first argument; a combination without a sentence
// reads as the bare label.
TEST (Explanations, ChromaticChordSentencesByIdAndFirstArgument)
{
    struct Case
    {
        // The second argument, the voice, is 0 throughout, because these sentences depend on the
        // id and first argument alone.
        int id, argument1;
        const char* expected;
    };
    // The sign matters for 523: 2 and -2 give the Italian sixth's sentences for the dominant and
    // for the six-four. The last rows pair known ids with arguments that have no sentence.
    const Case cases[] = {
        { 976, 0,
          "Atypical Neapolitan. The Neapolitan chord is a major chord built on the lowered second scale "
          "degree. This chord is typically found in first inversion, that is, with the fourth scale degree in "
          "the bass, and with that bass note doubled." },
        { 978, 0,
          "N6 Doubling The Neapolitan sixth chord should not contain a doubled root because its proper "
          "resolution (typically by step downward to the first scale degee or by a diminished third to the "
          "leading tone) would then involve parallel octaves." },
        { 522, 0,
          "N6 Motion. The lowered second scale degree of the Neapolitan sixth chord must resolve downward." },
        { 977, 0,
          "Atypical Augmented Sixth. The Augmented sixth chord must contain the interval of an augmented sixth "
          "between the lowest voice and one of the upper voice." },
        { 977, 1,
          "Atypical Augmented Sixth. The Augmented sixth chord should resolve to either a (tonic) six-four "
          "chord or a root-position dominant chord." },
        { 977, 2,
          "Atypical Augmented Sixth. The German Augmented sixth chord should not resolve directly to the "
          "dominant chord because proper voice leading would then involve parallel fifths between the bass and "
          "the note a perfect fifth above that" },
        { 979, -1,
          "Aug6 Doubling. The lowest tone of the Augmented Sixth Chord should not be doubled because its "
          "proper resolution a half-step downward would then involve parallel octaves or unisons." },
        { 979, 1,
          "Aug6 Doubling. The augmented sixth tone in the Augmented Sixth Chord should not be doubled because "
          "its proper resolution a half-step up would then involve parallel octaves or unisons." },
        { 979, 2,
          "Aug6 Doubling. In the Italian Augmented Sixth Chord the third above the bass should be doubled." },
        { 523, -1,
          "Aug6 Motion. The minor sixth scale degree in the Augmented Sixth chord should resolve down by "
          "half-step." },
        { 523, 1,
          "Aug6 Motion. The raised fourth scale degree in the Augmented Sixth chord should resolve up by "
          "half-step." },
        { 523, -2,
          "Aug6 Motion. When the Italian Augmented Sixth chord moves to the tonic 64 chord, one of the doubled "
          "tonic tones should remain as a common tone and the other should move up to the third of the tonic "
          "64 chord." },
        { 523, 2,
          "Aug6 Motion. When the Italian Augmented Sixth chord moves to the dominant chord, one of the doubled "
          "(tonic) tones should descend by half-step to the third of the dominant chord and the other should "
          "move up a whole-step to the fifth of the dominant chord." },
        { 523, -3,
          "Aug6 Motion. When the German Augmented Sixth chord moves to the tonic 64 chord the third above the "
          "bass is a common tone and should be repeated in the same voice." },
        { 523, -4,
          "Aug6 Motion. When the German Augmented Sixth chord moves to the tonic 64 chord the fifth above the "
          "bass should become the third of the minor tonic chord or, less often, move an augmented unison up "
          "to become the third of the major tonic chord." },
        { 523, -5,
          "Aug6 Motion. When a French Augmented Sixth chord moves to the tonic 64 chord the third above the "
          "bass is a common tone and should be repeated in the same voice." },
        { 523, -6,
          "Aug6 Motion. When a French Augmented Sixth chord moves to the tonic 64 chord the augmented fourth "
          "above the bass should move up a step to the third of the tonic chord." },
        { 523, 5,
          "Aug6 Motion. When a French Augmented Sixth chord moves to the dominant chord the third above the "
          "bass shuld descend by half-step to the third of the dominant chord." },
        { 523, 6,
          "Aug6 Motion. When a French Augmented Sixth chord moves to the dominant chord the augmented fourth "
          "above the bass is a common tone and should be repeated in the same voice." },
        { 523, -7,
          "Aug6 Motion. When an enharmonically spelled German Augmented Sixth chord moves to the tonic 64 "
          "chord the third above the bass is a common tone and should be repeated in the same voice." },
        { 523, -8,
          "Aug6 Motion. When an enharmonically spelled German Augmented Sixth chord moves to the tonic 64 "
          "chord the fifth above the bass should move up a half-step to the third of the major tonic chord." },
        { 977, 3,
          "Atypical Augmented Sixth" },
        { 979, 0,
          "Aug6 Doubling" },
        { 523, 3,
          "Aug6 Motion" },
        { 523, 0,
          "Aug6 Motion" },
    };
    // No progression is needed here, since the function works from the error alone and names
    // neither notes nor voices.
    for (const Case& c : cases)
        EXPECT_EQ (explainChromaticChord (AnalysisError (std::uint16_t (c.id), 4, c.argument1, 0)), juce::String (c.expected))
            << c.id << " with " << c.argument1;
}

TEST (Explanations, MissingMembersDescribeTheChord)
{
    struct Case
    {
        // Its third part is the set of missing members and its second the inversion, where 1 is
        // root position, 2 the first inversion and 3 the second.
        ChordCode chord;
        int id;
        const char* expected;
    };
    // The id gives the label and the chord gives the sentence, so the two can differ in extent:
    // 970 is labelled as a missing root, while the chord lacks root and fifth and both are named.
    const Case cases[] = {
        { ChordCode (ChordType::majorTriad, 1, ChordMember::root | ChordMember::fifth), 970,
          "Missing Root of chord. In this case the chord is a major triad in root position without a root and fifth." },
        { ChordCode (ChordType::dominantSeventh, 2, ChordMember::third), 971,
          "Missing Third of chord. In this case the chord is a major/minor seventh in first inversion without a third." },
        { ChordCode (ChordType::halfDiminishedSeventh, 3, ChordMember::seventh), 973,
          "Missing Seventh of chord. In this case the chord is a half-diminished seventh in second inversion without a "
          "seventh." },
    };
    Analysed analysed = analyse ("S: E4\nA: C4\nT: G3\nB: C3");
    for (const Case& c : cases)
    {
        // One sonority serves all rows, because the sentence is built from the chord set here and
        // not from the notes that sound.
        analysed.at (0).setChord (c.chord);
        EXPECT_EQ (explainChordMembers (AnalysisError (std::uint16_t (c.id), 2, 0, 0), analysed.at (0)), c.expected);
    }
}

TEST (ChordWording, QualityAndInversionNames)
{
    struct Case
    {
        // Inversion 15 stands for a position without a usual figure and reads as 5* for triads and
        // 7* for seventh chords; 7 has no wording at all.
        int code, inversion;
        const char* quality;
        const char* words;
        const char* figures;
    };
    // Root position is spoken in words for both kinds of chord, but in figures a triad has none
    // and a seventh chord has 7. Augmented sixths have a quality name and no inversion name in
    // either style.
    const Case cases[] = {
        { ChordType::majorTriad, 1, "major triad", "root position", "" },
        { ChordType::minorTriad, 2, "minor triad", "first inversion", "6" },
        { ChordType::diminishedTriad, 3, "diminished triad", "second inversion", "64" },
        { ChordType::augmentedTriad, 15, "augmented triad", "5*", "5*" },
        { ChordType::dominantSeventh, 1, "major/minor seventh", "root position", "7" },
        { ChordType::minorSeventh, 2, "minor seventh", "first inversion", "65" },
        { ChordType::halfDiminishedSeventh, 3, "half-diminished seventh", "second inversion", "43" },
        { ChordType::diminishedSeventh, 4, "diminished seventh", "third inversion", "42" },
        { ChordType::majorSeventh, 15, "major seventh", "7*", "7*" },
        { ChordType::minorMajorSeventh, 7, "minor/major seventh", "", "" },
        { ChordType::germanSixth, 2, "augmented sixth", "", "" },
        { ChordType::frenchSixth, 1, "augmented sixth", "", "" },
        { ChordType::italianSixth, 1, "Italian triad", "", "" },
        { 0, 1, "", "", "" },
    };
    for (const Case& c : cases)
    {
        // No members are marked as missing, so the wording depends on type and inversion alone.
        const ChordCode chord (c.code, c.inversion, 0);
        EXPECT_EQ (chordQualityName (chord), c.quality) << c.code;
        // The style chooses between words and figures for the same inversion, which is why each
        // row carries both texts.
        EXPECT_EQ (inversionName (chord, TextStyles::words), c.words) << c.code;
        EXPECT_EQ (inversionName (chord, TextStyles::symbols), c.figures) << c.code;
    }
}

//==============================================================================
// Augmented sixths on hand-made sonorities: members that no voice holds and a resolution with
// fewer voices read as no note, with or without the voice-leading checks.
namespace
{
// Makes a quarter note directly, without score or graph. The caller passes the voice, which has to
// match the note's position in its sonority.
SonorityNotePtr noteOf (const char* name, int voice)
{
    auto note = std::make_shared<SonorityNote>();
    note->pitch = PitchWord::parse (name);
    note->voice = voice;
    note->duration = Ratio (1, 4);
    return note;
}

// Builds what chord recognition would otherwise supply: chord, roles and root are set by hand, so
// a test can describe chords with members that no voice holds.
std::unique_ptr<Sonority> sonorityOf (int index, std::vector<const char*> pitches, const ChordCode& chord,
                                      std::vector<int> roles, const char* root)
{
    std::vector<SonorityNotePtr> notes;
    for (std::size_t v = 0; v < pitches.size(); ++v)
        notes.push_back (noteOf (pitches[v], int (v)));
    // The index also gives the onset in quarters, so sonority 1 starts at 1/4, just when the
    // quarter notes of sonority 0 end.
    auto s = std::make_unique<Sonority> (index, Ratio (index, 4), notes, false, 0);
    s->setChord (chord);
    // The roles are listed from voice 0 up, one per voice; 0 leaves a voice without a role.
    for (std::size_t v = 0; v < roles.size(); ++v)
        s->setRole (int (v), NoteRole (roles[v]));
    // Slot 0 is the root's place.
    s->setMemberPitchClass (0, parsePitchClassText (root));
    return s;
}
} // namespace

TEST (AugmentedSixthRule, MembersNoVoiceHoldsReadAsNoNote)
{
    struct Case
    {
        int chord;
        // A 0 hides a note from the rule although it sounds: Eb4 is there in voice 3, but without
        // a role it counts as no chord member.
        std::vector<int> roles; // of the four voices
        // The second argument is -1 in each row, which means that no voice holds the tone in
        // question. The error is still recorded, for the tone that should have resolved.
        std::vector<Found> expected;
    };
    // The sixth F#3 rises to G3 and the bass falls to G2; no voice holds the fifth or seventh,
    // and the resolution has a voice fewer. C4 is the root of the French and the enharmonic
    // German reading and becomes the third of the six-four.
    const Case cases[] = {
        { ChordType::germanSixth, { 33, 0, 17, 0 }, { { 0, 523, 4, -4, -1 }, { 0, 523, 4, -3, -1 } } },
        { ChordType::frenchSixth, { 33, 0, 17, 0 }, { { 0, 523, 4, -5, -1 } } },
        { ChordType::swissSixth, { 33, 0, 17, 0 }, { { 0, 523, 4, -7, -1 } } },
        // Without a root either, the French sixth's root cannot become the third.
        { ChordType::frenchSixth, { 33, 0, 0, 0 }, { { 0, 523, 4, -6, -1 }, { 0, 523, 4, -5, -1 } } },
        { ChordType::swissSixth, { 33, 0, 0, 0 }, { { 0, 523, 4, -8, -1 }, { 0, 523, 4, -7, -1 } } },
    };
    // The augmented-sixth errors must come out the same with the voice-leading checks off and on;
    // only the overlap added below depends on them.
    for (bool checks : { false, true })
        for (const Case& c : cases)
        {
            HarmonyChecker checker;
            checker.setChecksEnabled (checks);
            checker.setAssessmentType (romanComposition);
            // A reference into the checker, filled by hand in place of run, which would build the
            // sonorities from a graph.
            auto& list = checker.getSonorities();
            list.push_back (sonorityOf (0, { "Ab2", "F#3", "C4", "Eb4" }, ChordCode (c.chord, 2, 0), c.roles, "D"));
            // One voice fewer than the chord before, so the soprano has no note to move to and the
            // rule has to cope with its absence.
            list.push_back (sonorityOf (1, { "G2", "G3", "E4" }, ChordCode (ChordType::majorTriad, 3, 0), { 49, 49, 33 }, "C"));
            // The resolution is found through this link; merely standing next to each other in the
            // list does not connect two sonorities.
            Sonority::connect (*list[0], *list[1]);
            // The key is set before the key analysis, which takes it as its starting point.
            checker.setFirstKey (KeyCode::fromPitchClassAndMode (parsePitchClassText ("C"), 1));
            checker.analyzeKeys();
            // Possible only after analyzeKeys, since the list of entries is empty until then.
            checker.getEntries()[0].setPivotFromRegion (0); // the home key area
            // Comes last, because it reads everything set above: chords, roles, the link and the
            // key of each entry.
            checker.checkSonorities();
            std::vector<Found> expected = c.expected;
            // The alto's E4 in sonority 1 lies above Eb4, the soprano's note in sonority 0, so the
            // overlap is recorded on sonority 1 for voices 2 and 3.
            if (checks) // the alto's E4 lies above the soprano's last note, and the soprano is gone
                expected.push_back ({ 1, 358, 4, 2, 3 });
            std::sort (expected.begin(), expected.end());
            EXPECT_EQ (errorsOf (checker), expected) << c.chord << (checks ? " with checks" : "");
        }
}

//==============================================================================
TEST (HarmonyCheckerRun, AnEmptyGraphGivesNoEntry)
{
    // A graph with a root and nothing in it, the smallest input that run accepts here.
    menc::Music music (graph::analysisNodeFactory());
    HarmonyChecker checker;
    testing::internal::CaptureStdout();
    checker.run (music, romanComposition);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE (checker.getSonorities().empty());
    EXPECT_TRUE (checker.getEntries().empty());
    // The assessment type is stored even when there is nothing to assess.
    EXPECT_EQ (checker.getAssessmentType(), romanComposition);
}

TEST (HarmonyCheckerRun, OneEntryPerSonorityWithItsChord)
{
    const Checked checked = check ("S: C5 B4 C5\nA: E4 D4 E4\nT: G3 G3 G3\nB: C3 G2 C3", 0);
    const HarmonyChecker& checker = *checked.checker;
    ASSERT_EQ (checker.getSonorities().size(), 3u);
    ASSERT_EQ (checker.getEntries().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Entries and sonorities run in parallel: the same index means the same moment, which
        // errorsOf relies on.
        EXPECT_EQ (checker.getEntries()[i].getSonorityNumber(), int (i));
        // Chord and stress are expected to agree with those of the sonority, so a reader of the
        // entries does not have to look them up there.
        EXPECT_EQ (checker.getEntries()[i].getChordType().code(), checker.getSonorities()[i]->chord().code());
        EXPECT_EQ (checker.getEntries()[i].getMetricStress(), checker.getSonorities()[i]->metricStress());
    }
    EXPECT_EQ (checker.getEntries()[0].getChordType().code(), ChordType::majorTriad);
    EXPECT_TRUE (checker.checksEnabled());
    // One id for each of the four voice lines, counted from 1, unlike the voice indices inside a
    // sonority, which start at 0.
    EXPECT_EQ (checker.getVoiceIds(), (std::vector<std::int32_t> { 1, 2, 3, 4 }));
}

TEST (HarmonyCheckerRun, AnalysisTypesChooseTheirEngine)
{
    // Types 1 to 6 each have an engine. The others test both edges of that range, a negative value
    // and one far above it, all of which must give none.
    const std::pair<int, AnalysisEngine> cases[] = {
        { 0, AnalysisEngine::none }, { 1, AnalysisEngine::harmonyChecker }, { 2, AnalysisEngine::chordSymbols },
        { 3, AnalysisEngine::intervals }, { 4, AnalysisEngine::blank }, { 5, AnalysisEngine::notes },
        { 6, AnalysisEngine::scaleDegrees }, { 7, AnalysisEngine::none }, { -1, AnalysisEngine::none },
        { 300, AnalysisEngine::none },
    };
    for (const auto& [type, engine] : cases)
        EXPECT_EQ (analysisEngineFor (type), engine) << type;
}
} // namespace

} // namespace analysis_voice_leading_rules_test
