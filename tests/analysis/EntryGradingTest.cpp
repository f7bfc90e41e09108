/*
 * Pins the graders for analysis answers, from roman numerals and chord symbols to intervals,
 * pitches and scale degrees, and the comparison and wording functions beneath them. Small builders
 * make authority and gradee entries, which go with a point distribution and a grader call into a
 * Case; run() grades a copy and checks points, slots, error ids, labels and explanations. Later
 * tests call the comparisons directly, which return 0 for a match or bits for the parts that
 * differ. No test changes shared state, so cases can be added or reordered freely.
 */
#include "analysis/EntryGrading.h"

#include "analysis/ChordWords.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace analysis_entry_grading_test
{

namespace
{
// Natural pitch classes are enough for the roots and keys in the tables; -1 takes the same place
// where a pitch is missing.
constexpr PitchClass natural (LetterCode letter) { return PitchClasses::make (letter, Accidental::natural); }
constexpr PitchClass C = natural (Letter::C), D = natural (Letter::D), G = natural (Letter::G);

// The high hex digit is the step and a low digit of 2 means unaltered, so dominant is step 5. 0x43
// further down is the raised fourth.
constexpr ScaleDegreeCode tonic = 0x12, supertonic = 0x22, subdominant = 0x42, dominant = 0x52;

ChordCode chord (int code, int inversion) { return ChordCode (code, inversion, 0); }
const ChordCode majorRoot = chord (ChordType::majorTriad, ChordInversion::rootPosition);
const ChordCode minorFirst = chord (ChordType::minorTriad, ChordInversion::first);
const ChordCode minorSecond = chord (ChordType::minorTriad, ChordInversion::second);
// The same inversion as minorFirst with a seventh added, so comparing the two can fail on the
// seventh alone.
const ChordCode minorSeventhFirst = chord (ChordType::minorSeventh, ChordInversion::first);

// A roman numeral: chord on a degree, with its typed text.
AnalysisEntry roman (const ChordCode& c, ScaleDegreeCode degree, const char* typed = "x")
{
    // The default text x merely makes the entry count as typed. Graders tell an empty entry from
    // an unrecognised one by this text, so rows about missing input set it on purpose.
    AnalysisEntry e;
    e.setChordType (c);
    e.setScaleDegree (degree);
    e.setText (typed);
    return e;
}

// An applied chord: the chord on its degree, over a target chord on the target degree.
AnalysisEntry secondary (const ChordCode& c, ScaleDegreeCode degree, const ChordCode& target,
                         ScaleDegreeCode targetDegree, const char* typed = "x")
{
    // The applied chord goes into the first chord and degree, its target into the second pair. The
    // text matters when the entry is an authority, since a missing applied chord is reported as
    // "Expected secondary chord V/V".
    auto e = roman (c, degree, typed);
    e.addTonicization (AnalysisEntry::secondary);
    e.setChordType2 (target);
    e.setScaleDegree2 (targetDegree);
    return e;
}

// The entry is taken by value and returned, so a shared entry such as V can be extended for a
// single row without changing it. The direct flag is added to those already present, which lets a
// row give a key to an applied chord.
AnalysisEntry withKey (AnalysisEntry e, PitchClass tonicPitch, ModeCode mode)
{
    e.addTonicization (AnalysisEntry::direct);
    e.setKeyParts (tonicPitch, mode);
    return e;
}

// The new key goes into the second key and leaves the entry's own key alone. The right-hand chord
// and degree use the same second pair as the target in secondary(), so one entry cannot describe
// both a pivot and an applied chord.
AnalysisEntry pivotTo (AnalysisEntry e, PitchClass tonicPitch, ModeCode mode, const ChordCode& c2, ScaleDegreeCode degree2)
{
    e.addTonicization (AnalysisEntry::pivot);
    e.setSecondKey (tonicPitch, mode);
    e.setChordType2 (c2);
    e.setScaleDegree2 (degree2);
    return e;
}

// In the tables below, 1 is the cadential six-four and 2 the pedal six-four.
AnalysisEntry withUsage (AnalysisEntry e, int usage)
{
    e.setChordUsage (usage);
    return e;
}

// Changes the text and nothing else. With an empty text the messages speak of an empty entry, with
// another such as zz of one that is not valid.
AnalysisEntry typedAs (AnalysisEntry e, const char* typed)
{
    e.setText (typed);
    return e;
}

// A chord symbol names its root as a pitch class where a roman numeral uses a degree; -1 leaves
// the root out.
AnalysisEntry chordSymbol (const ChordCode& c, PitchClass root, const char* typed = "x")
{
    AnalysisEntry e;
    e.setChordType (c);
    e.setPitch (root);
    e.setText (typed);
    return e;
}

// The number is the simple size, and whole octaves are counted apart: a major tenth is number 3
// with one extra octave, as 3 + 7 = 10. A quality of none or a number of 0 stands for a part that
// was not typed.
AnalysisEntry intervalEntry (IntervalQualityCode quality, int number, int extraOctaves, bool upward = true,
                             const char* typed = "x")
{
    AnalysisEntry e;
    e.interval = IntervalWord (quality, number, extraOctaves, upward);
    e.setText (typed);
    return e;
}

// An octave of -1 makes a pitch class, and a pitch of -1 an entry in which no pitch could be read.
AnalysisEntry pitchEntry (PitchClass p, int octave, const char* typed = "x")
{
    AnalysisEntry e;
    e.setPitch (p);
    e.setOctave (octave);
    e.setText (typed);
    return e;
}

// Also takes codes that are no real degrees, such as 0x03 without a step or 0x82 with step 8, for
// the rows on bad input.
AnalysisEntry degreeEntry (ScaleDegreeCode degree, const char* typed = "x")
{
    AnalysisEntry e;
    e.setScaleDegree (degree);
    e.setText (typed);
    return e;
}

// The changes are applied on top of the defaults, so a row can alter one charge and keep the rest:
// { 8, -0.5 } makes a wrong chord usage cost half a point.
PointDistribution defaults (AssessmentType type, std::vector<std::pair<int, double>> changes = {})
{
    PointDistribution d;
    d.setDefaultPointsAndErrors (type);
    for (const auto& [slot, value] : changes)
        d.setValue (slot, value);
    return d;
}

// An expected explanation; one starting with "..." is matched at the end only.
void expectExplanation (const juce::String& actual, const std::string& expected)
{
    // With a start of 0, rfind can match at the front only, so this asks for leading dots without
    // searching the rest of the text; substr (3) then drops them.
    if (expected.rfind ("...", 0) == 0)
        EXPECT_TRUE (actual.endsWith (expected.substr (3))) << actual << "\n does not end in " << expected.substr (3);
    else
        EXPECT_EQ (actual.toStdString(), expected);
}

// One graded item with its expected outcome. The tables fill it in member order, so a new member
// belongs at the end and needs a default, as charged has, or existing rows would have to change.
struct Case
{
    const char* name;
    AnalysisEntry authority;
    AnalysisEntry gradee;
    PointDistribution distribution;
    // Holds the graders behind one signature. Those with extra switches are wrapped in lambdas
    // that have the switches already bound.
    std::function<void (AnalysisEntry&, const AnalysisEntry&, const PointDistribution&)> grade;
    double points;
    std::vector<int> ids;
    // May hold fewer texts than there are ids. The first errors are then compared by explanation
    // too, and the rest by id, severity, label and short code.
    std::vector<std::string> explanations;
    std::vector<std::pair<int, double>> charged {}; // slots expected below 0 (others stay 0)
};

// Grades one row and checks points first, then slots, then the errors in list order.
void run (const Case& c)
{
    SCOPED_TRACE (c.name);
    const auto authorityBefore = c.authority;
    // The row is const and the grader writes points and errors into its gradee, so it works on a
    // copy.
    auto gradee = c.gradee;

    c.grade (gradee, c.authority, c.distribution);

    const auto& points = gradee.getPointsAndErrors();
    // Slot 0 must receive the item's value even when nothing is charged, as the points achieved
    // are counted from it.
    EXPECT_DOUBLE_EQ (points.getValue (0), c.distribution.getValue (0));
    EXPECT_DOUBLE_EQ (points.getPointsAchieved(), c.points);

    // An empty list means that the slots are not compared, not that they must be zero. The total
    // above is checked in either case.
    if (! c.charged.empty())
        for (int slot = 1; slot < PointDistribution::numSlots; ++slot)
        {
            // A slot missing from the list must stay at 0, so a charge that lands in a
            // neighbouring slot fails here even if the total is right.
            double expected = 0.0;
            for (const auto& [s, v] : c.charged)
                if (s == slot)
                    expected = v;
            EXPECT_DOUBLE_EQ (points.getValue (slot), expected) << "slot " << slot;
        }

    // Fatal on purpose: the loop below indexes c.ids by the gradee's error count.
    ASSERT_EQ (gradee.getErrorCount(), static_cast<int> (c.ids.size()));
    for (int i = 0; i < gradee.getErrorCount(); ++i)
    {
        const auto error = gradee.getError (i);
        EXPECT_EQ (error.id, c.ids[static_cast<size_t> (i)]);
        EXPECT_EQ (error.severity, ErrorSeverities::error);
        // Label and short code must match the lookup for the id, which catches an error built with
        // the texts of another one.
        EXPECT_EQ (error.getLabel(), getErrorLabel (error.id));
        EXPECT_EQ (error.getShortCode(), getErrorShortCode (error.id));
        if (static_cast<size_t> (i) < c.explanations.size())
            expectExplanation (error.getExplanation(), c.explanations[static_cast<size_t> (i)]);
    }

    // Only the gradee is written.
    EXPECT_EQ (c.authority.getPointsAndErrors(), authorityBefore.getPointsAndErrors());
    // The builders attach no errors to an authority, hence the fixed 0.
    EXPECT_EQ (c.authority.getErrorCount(), 0);
}

// Binds the mode to give the three-argument form that Case stores. The flag is captured by value
// because the lambda outlives this call.
auto romanGrader (bool compositionMode)
{
    return [compositionMode] (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
    { gradeRomanNumeral (g, a, d, compositionMode); };
}
} // namespace

//==============================================================================
TEST (EntryGrading, GradingErrorCarriesLabelShortCodeAndFramedExplanation)
{
    // The label has a line break after its first word; in the explanation that break is a space.
    // The explanation is framed as severity word, label and then the message given here.
    const auto error = makeGradingError (1326, "Expected major triad but the entry is minor triad.");
    EXPECT_EQ (error.id, 1326);
    EXPECT_EQ (error.severity, 4);
    EXPECT_EQ (error.getShortCode(), "Qual");
    EXPECT_EQ (error.getLabel(), "Incorrect\nChord Quality");
    EXPECT_EQ (error.getArgument1(), 0);
    EXPECT_EQ (error.getArgument2(), 0);
    EXPECT_FALSE (error.isFlagged());
    EXPECT_EQ (error.getExplanation(),
               "Error: Incorrect Chord Quality. Expected major triad but the entry is minor triad.");
}

TEST (EntryGrading, RomanNumerals)
{
    // Under these defaults an item is worth 1.0. Quality, inversion and root cost 0.5 each in
    // slots 1 to 3, a key costs 1.0 in slot 4, an applied chord 0.5 in slot 5 and a pivot 0.5 in
    // slot 6.
    const auto d = defaults (AssessmentTypes::romanAnalysis);
    // A wrong usage costs nothing by default and then raises no error either, so the rows about
    // usage need slot 8 set.
    const auto withUsageSlot = defaults (AssessmentTypes::romanAnalysis, { { 8, -0.5 } });
    const auto V = roman (majorRoot, dominant, "V");
    // As an authority this code leaves the triad's quality open, so a minor triad scores the full
    // 1.0 against it.
    const auto wildcardTriad = chord (0x60F, ChordInversion::rootPosition);
    // A wildcard still asks for a chord: a gradee without one is charged for quality.
    const auto fullWildcard = chord (0x6FF, ChordInversion::wildcard);
    // Authority for the rows on applied chords; its text V/V comes back in the message when the
    // gradee has no target.
    const auto VofV = secondary (majorRoot, dominant, majorRoot, dominant, "V/V");
    const auto grade = romanGrader (false);

    // Several errors of one part share one charge: a target wrong in quality and degree gives two
    // 1329 errors but a single -0.5. Different parts add up, so wrong quality, inversion and
    // degree cost 1.5 and leave 0.0. When the gradee holds nothing that can be graded, 969
    // replaces the separate errors and slots 1 to 15 take the item's whole value. The expected
    // chord is then described in words, with its inversion when that is not root position, and a
    // pivot is described by its right-hand side.
    const std::vector<Case> cases {
        { "minor triad against major triad", V, roman (chord (ChordType::minorTriad, 1), dominant), d, grade, 0.5,
          { 1326 }, { "Error: Incorrect Chord Quality. Expected major triad but the entry is minor triad." },
          { { 1, -0.5 } } },
        { "ii6 against ii65: the seventh differs", roman (minorSeventhFirst, supertonic), roman (minorFirst, supertonic),
          d, grade, 0.5, { 1326 },
          { "Error: Incorrect Chord Quality. Expected minor-minor seventh but the entry is minor triad." },
          { { 1, -0.5 } } },
        { "ii64 against ii6", roman (minorFirst, supertonic), roman (minorSecond, supertonic), d, grade, 0.5, { 1327 },
          { "Error: Incorrect Inversion. Expected first inversion but the entry is second inversion." },
          { { 2, -0.5 } } },
        { "right answer", V, roman (majorRoot, dominant), d, grade, 1.0, {}, {}, {} },
        { "triad wildcard accepts a minor triad", roman (wildcardTriad, dominant),
          roman (chord (ChordType::minorTriad, 1), dominant), d, grade, 1.0, {}, {} },
        { "full wildcard: a gradee without chord", roman (fullWildcard, dominant), roman (ChordCode(), dominant), d,
          grade, 0.5, { 1326 }, { "...but the entry does not contain a valid chord quality." }, { { 1, -0.5 } } },
        { "authority without inversion charges an inversion", roman (chord (ChordType::majorTriad, 0), dominant),
          roman (chord (ChordType::majorTriad, ChordInversion::first), dominant), d, grade, 0.5, { 1327 },
          { "Error: Incorrect Inversion. Expected no inversion but the entry is first inversion." } },
        { "authority without chord charges a chord", withKey (AnalysisEntry(), C, Mode::major),
          withKey (roman (majorRoot, tonic), C, Mode::major), d, grade, 0.5, { 1326 },
          { "Error: Incorrect Chord Quality. Expected no chord but the entry is major triad." }, { { 1, -0.5 } } },
        { "inversion beyond the plain ones", roman (chord (ChordType::dominantSeventh, 1), dominant),
          roman (chord (ChordType::dominantSeventh, 10), dominant), d, grade, 0.5, { 1327 },
          { "Error: Incorrect Inversion. Expected root position but the entry is underspecified for a seventh chord." } },
        { "inversion missing", V, typedAs (roman (chord (ChordType::majorTriad, 0), dominant), ""), d, grade, 0.5,
          { 1327 }, { "Error: Incorrect Inversion. Expected root position but the entry is empty." } },
        { "wrong degree", V, roman (majorRoot, subdominant), d, grade, 0.5, { 1328 },
          { "Error: Incorrect Root. Expected dominant but the entry is subdominant." }, { { 3, -0.5 } } },
        { "missing key", withKey (V, C, Mode::major), roman (majorRoot, dominant), d, grade, 0.0, { 1325 },
          { "Error: Incorrect Key. Expected C-major but the entry does not contain a valid key." }, { { 4, -1.0 } } },
        { "wrong key", withKey (V, C, Mode::major), withKey (roman (majorRoot, dominant), G, Mode::major), d, grade,
          0.0, { 1325 }, { "Error: Incorrect Key. Expected C-major but the entry is G-major." } },
        { "key where none is expected", V, withKey (roman (majorRoot, dominant), C, Mode::major), d, grade, 0.0,
          { 1325 }, { "Error: Incorrect Key. no key is expected." } },
        { "secondary target differs in quality and degree: slot 5 once", VofV,
          secondary (majorRoot, dominant, chord (ChordType::minorTriad, 1), supertonic), d, grade, 0.5, { 1329, 1329 },
          { "Error: Incorrect Tonicization. Expected secondary chord's target to be major triad but the entry is minor triad.",
            "Error: Incorrect Tonicization. Expected secondary chord's target to be dominant but the entry is supertonic." },
          { { 5, -0.5 } } },
        { "secondary target without inversion accepts any", secondary (majorRoot, dominant, chord (ChordType::majorTriad, 0), dominant),
          secondary (majorRoot, dominant, chord (ChordType::majorTriad, ChordInversion::first), dominant), d, grade,
          1.0, {}, {} },
        { "secondary target in a wrong inversion", VofV,
          secondary (majorRoot, dominant, chord (ChordType::majorTriad, 12), dominant), d, grade, 0.5, { 1329 },
          { "Error: Incorrect Tonicization. Expected secondary chord's target to be root position but the entry is invalid." } },
        // A typed target is held as its triad quality alone, without inversion; a computed
        // one as a triad in root position.
        { "typed target against a typed target", secondary (majorRoot, dominant, ChordCode (3, 0, 0), dominant, "V/V"),
          secondary (majorRoot, dominant, ChordCode (2, 0, 0), dominant, "V/v"), d, grade, 0.5, { 1329 },
          { "Error: Incorrect Tonicization. Expected secondary chord's target to be major triad but the entry is minor triad." } },
        { "typed target against a computed target", VofV,
          secondary (majorRoot, dominant, ChordCode (2, 0, 0), supertonic, "V/ii"), d, grade, 0.5, { 1329, 1329, 1329 },
          { "Error: Incorrect Tonicization. Expected secondary chord's target to be major triad but the entry is minor triad.",
            "Error: Incorrect Tonicization. Expected secondary chord's target to be root position but the entry gives no inversion.",
            "Error: Incorrect Tonicization. Expected secondary chord's target to be dominant but the entry is supertonic." },
          { { 5, -0.5 } } },
        { "pivot's right side without inversion", pivotTo (V, G, Mode::major, majorRoot, tonic),
          pivotTo (roman (majorRoot, dominant), G, Mode::major, chord (ChordType::majorTriad, 0), tonic), d, grade, 0.5,
          { 1329 },
          { "Error: Incorrect Tonicization. Expected pivot's right-side inversion to be root position but the entry gives no inversion." } },
        { "secondary chord missing", VofV, roman (majorRoot, dominant, "V"), d, grade, 0.5, { 1329 },
          { "Error: Incorrect Tonicization. Expected secondary chord V/V but the entry does not contain a valid secondary target." } },
        { "secondary chord not expected", V, secondary (majorRoot, dominant, majorRoot, dominant), d, grade, 0.5,
          { 1329 }, { "Error: Incorrect Tonicization. a secondary chord is not expected." }, { { 5, -0.5 } } },
        { "pivot key and degree differ", pivotTo (V, G, Mode::major, majorRoot, tonic),
          pivotTo (roman (majorRoot, dominant), D, Mode::major, majorRoot, subdominant), d, grade, 0.5, { 1329, 1329 },
          { "Error: Incorrect Tonicization. Expected pivot's right-side key to be G-major but the entry is D-major.",
            "Error: Incorrect Tonicization. Expected pivot's right-side roman degree to be tonic but the entry is subdominant." },
          { { 6, -0.5 } } },
        { "pivot chord differs", pivotTo (V, G, Mode::major, majorRoot, tonic),
          pivotTo (roman (majorRoot, dominant), G, Mode::major, minorFirst, tonic), d, grade, 0.5, { 1329, 1329 },
          { "Error: Incorrect Tonicization. Expected pivot's right-side chord to be major triad but the entry is minor triad.",
            "Error: Incorrect Tonicization. Expected pivot's right-side inversion to be root position but the entry is first inversion." } },
        { "pivot missing", pivotTo (typedAs (V, "V=G:I"), G, Mode::major, majorRoot, tonic),
          typedAs (roman (majorRoot, dominant), ""), d, grade, 0.5, { 1329 },
          { "Error: Incorrect Tonicization. Expected pivot chord V=G:I but the entry does not contain a pivot." } },
        { "pivot not expected", V, pivotTo (roman (majorRoot, dominant), G, Mode::major, majorRoot, tonic), d, grade,
          0.5, { 1329 }, { "Error: Incorrect Tonicization. a pivot chord is not expected." } },
        { "usage where none is expected", V, withUsage (roman (majorRoot, dominant), 1), withUsageSlot, grade, 0.5,
          { 1332 }, { "Error: Incorrect Chord Usage. No chord usage is expected but the entry is cadential six-four." },
          { { 8, -0.5 } } },
        { "usage missing", withUsage (V, 2), roman (majorRoot, dominant), withUsageSlot, grade, 0.5, { 1332 },
          { "Error: Incorrect Chord Usage. Expected pedal six-four but the entry is not pedal six-four." } },
        { "usage under the defaults costs nothing", V, withUsage (roman (majorRoot, dominant), 1), d, grade, 1.0, {}, {} },
        { "composition mode: no key, tonicization or usage error", V,
          withUsage (withKey (secondary (majorRoot, dominant, majorRoot, dominant), C, Mode::major), 1), withUsageSlot,
          romanGrader (true), 1.0, {}, {} },
        { "composition mode still compares chord and degree", V, roman (minorFirst, subdominant), d, romanGrader (true),
          0.0, { 1326, 1327, 1328 }, {} },
        { "a positive slot does nothing", roman (minorSeventhFirst, supertonic), roman (minorFirst, supertonic),
          defaults (AssessmentTypes::romanAnalysis, { { 1, 0.5 } }), grade, 1.0, {}, {} },
        { "empty gradee", V, typedAs (AnalysisEntry(), ""), d, grade, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected a major triad on the dominant degree but the entry is empty." },
          { { 1, -1 }, { 2, -1 }, { 3, -1 }, { 4, -1 }, { 5, -1 }, { 6, -1 }, { 7, -1 }, { 8, -1 }, { 9, -1 },
            { 10, -1 }, { 11, -1 }, { 12, -1 }, { 13, -1 }, { 14, -1 }, { 15, -1 } } },
        { "unrecognised text", withKey (roman (minorFirst, supertonic), G, Mode::major),
          typedAs (AnalysisEntry(), "zz"), d, grade, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected a direct tonicization of a minor triad in first inversion on the supertonic degree but the entry does not contain a valid roman numeral." } },
        { "empty gradee against a pivot names the new key", pivotTo (V, G, Mode::major, majorRoot, tonic),
          typedAs (AnalysisEntry(), ""), d, grade, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected a pivot to a major triad on the tonic degree of G-major but the entry is empty." } },
        { "empty gradee against an applied chord", secondary (chord (ChordType::dominantSeventh, 2), dominant, majorRoot, subdominant),
          typedAs (AnalysisEntry(), ""), d, grade, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected a secondary tonicization of a major-minor seventh in first inversion on the subdominant degree but the entry is empty." } },
        { "empty gradee against a chord with its root", chordSymbol (majorRoot, G), typedAs (AnalysisEntry(), ""), d,
          grade, 0.0, { 969 }, { "...Expected a major triad (G) but the entry is empty." } },
        { "empty gradee against a chord given without inversion", roman (chord (ChordType::majorTriad, 0), dominant),
          typedAs (AnalysisEntry(), ""), d, grade, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected a major triad on the dominant degree but the entry is empty." } },
        { "empty gradee against a key statement alone", withKey (AnalysisEntry(), C, Mode::major),
          typedAs (AnalysisEntry(), ""), d, grade, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected a direct tonicization of a chord but the entry is empty." } },
    };

    for (const auto& c : cases)
        run (c);
}

TEST (EntryGrading, ErrorsOfOneItemAreKeptSorted)
{
    // Quality, inversion, degree and an unexpected key are wrong together, which gives ids 1326,
    // 1327, 1328 and 1325. The key error has the lowest id and must come first, whatever order the
    // parts are compared in.
    auto gradee = withKey (roman (minorSecond, subdominant), G, Mode::major);
    gradeRomanNumeral (gradee, roman (majorRoot, dominant), defaults (AssessmentTypes::romanAnalysis), false);

    ASSERT_EQ (gradee.getErrorCount(), 4);
    // The comparison is strict, so two errors with the same id would fail as well.
    for (int i = 1; i < gradee.getErrorCount(); ++i)
        EXPECT_LT (gradee.getError (i - 1).id, gradee.getError (i).id);
    // The charges come to 0.5 + 0.5 + 0.5 + 1.0 = 2.5 against an item worth 1.0, and the result
    // stops at 0.0.
    EXPECT_DOUBLE_EQ (gradee.getPointsAndErrors().getPointsAchieved(), 0.0);
}

TEST (EntryGrading, ChordSymbolsAndTypes)
{
    // Wrong quality and wrong inversion together use up the item, and a wrong root costs 0.5 in
    // slot 3.
    const auto symbols = defaults (AssessmentTypes::chordSymbolAnalysis);
    const auto types = defaults (AssessmentTypes::chordTypeAnalysis);
    // By default chord types carry no charge for roots, so a typed root passes without an error. A
    // charge in slot 3 turns it into error 1330.
    const auto typesWithRoot = defaults (AssessmentTypes::chordTypeAnalysis, { { 3, -0.5 } });
    // The last argument says whether a root is expected. With true it is compared with the
    // authority's; with false, in the grader below, a given root is surplus.
    const auto gradeSymbol = [] (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
    { gradeChordSymbol (g, a, d, true); };
    const auto gradeType = [] (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
    { gradeChordSymbol (g, a, d, false); };
    const auto CM = chordSymbol (majorRoot, C);

    // An entry with neither chord nor root is unidentified and loses everything, while a chord
    // without its root loses 0.5. The 969 messages name the expected chord in short form, CM or
    // Mm7, whereas a wrong quality is described in words, major triad against minor triad.
    const std::vector<Case> cases {
        { "right chord symbol", CM, chordSymbol (majorRoot, C), symbols, gradeSymbol, 1.0, {}, {} },
        { "right chord on the wrong root", CM, chordSymbol (majorRoot, D), symbols, gradeSymbol, 0.5, { 1330 },
          { "Error: Incorrect Root. Expected C but the entry is D." }, { { 3, -0.5 } } },
        { "chord without root", CM, chordSymbol (majorRoot, -1, "M"), symbols, gradeSymbol, 0.5, { 1330 },
          { "Error: Incorrect Root. Expected C but the entry does not contain a valid chord root." } },
        { "wrong quality and inversion", CM, chordSymbol (minorFirst, C), symbols, gradeSymbol, 0.0, { 1326, 1327 },
          { "Error: Incorrect Chord Quality. Expected major triad but the entry is minor triad.",
            "Error: Incorrect Inversion. Expected root position but the entry is first inversion." } },
        { "empty chord symbol", CM, chordSymbol (ChordCode(), -1, ""), symbols, gradeSymbol, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected CM but the entry is empty." } },
        { "unrecognised chord type", chordSymbol (chord (ChordType::dominantSeventh, 1), -1),
          chordSymbol (ChordCode(), -1, "Q"), types, gradeType, 0.0, { 969 },
          { "Error: Unidentified Chord. Expected Mm7 but the entry does not contain a valid chord type." } },
        { "chord type with a root under the defaults", chordSymbol (majorRoot, -1), chordSymbol (majorRoot, D), types,
          gradeType, 1.0, {}, {} },
        { "chord type with a root when roots are charged", chordSymbol (majorRoot, -1), chordSymbol (majorRoot, D),
          typesWithRoot, gradeType, 0.5, { 1330 },
          { "Error: Incorrect Root. no chord root is expected but the entry contains D." } },
        { "wrong chord type", chordSymbol (majorRoot, -1), chordSymbol (minorFirst, -1), types,
          gradeType, 0.0, { 1326, 1327 }, {} },
    };

    for (const auto& c : cases)
        run (c);
}

TEST (EntryGrading, Intervals)
{
    using namespace IntervalQuality;
    // Quality costs 0.5 in slot 1 and distance 0.5 in slot 2. Both wrong is an error of its own,
    // 1337, and takes the full value in slots 1 to 15.
    const auto d = defaults (AssessmentTypes::intervalAnalysis);
    const auto grade = [] (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& dist)
    { gradeInterval (g, a, dist); };
    const auto M3 = intervalEntry (major, 3, 0);
    // The same number as M3 with an octave on top. The two are not interchangeable: a tenth typed
    // for a third loses 0.5, but a third typed for a tenth is accepted.
    const auto M10 = intervalEntry (major, 3, 1);

    // The ids split the failures. 1335 is for entries that form no interval, such as a perfect
    // third or an empty text, 1337 for one wrong in both parts, and 1333 or 1334 for a single
    // wrong or missing part. So a 3 typed without a quality keeps 0.5, while a diminished fourth
    // for a major third gets 0.0, although both span four semitones.
    const std::vector<Case> cases {
        { "right interval", M3, intervalEntry (major, 3, 0), d, grade, 1.0, {}, {} },
        { "direction is not compared", M3, intervalEntry (major, 3, 0, false), d, grade, 1.0, {}, {} },
        { "major tenth against major third", M3, M10, d, grade, 0.5, { 1334 },
          { "Error: Incorrect Interval Distance. Expected major third (M3) but the entry is compound major third (M10)." },
          { { 2, -0.5 } } },
        { "major third against major tenth", M10, M3, d, grade, 1.0, {}, {} },
        { "minor sixth against major third", M3, intervalEntry (minor, 6, 0), d, grade, 0.0, { 1337 },
          { "Error: Incorrect Interval. Expected major third (M3) but the entry is minor sixth (m6)." },
          { { 1, -1.0 }, { 2, -1.0 }, { 3, -1.0 }, { 4, -1.0 }, { 5, -1.0 }, { 6, -1.0 }, { 7, -1.0 }, { 8, -1.0 },
            { 9, -1.0 }, { 10, -1.0 }, { 11, -1.0 }, { 12, -1.0 }, { 13, -1.0 }, { 14, -1.0 }, { 15, -1.0 } } },
        { "minor third against major third", M3, intervalEntry (minor, 3, 0), d, grade, 0.5, { 1333 },
          { "Error: Incorrect Interval Quality. Expected major third (M3) but the entry is minor third (m3)." },
          { { 1, -0.5 } } },
        { "diminished fourth against major third", M3, intervalEntry (diminished, 4, 0), d, grade, 0.0, { 1337 }, {} },
        { "quality impossible for the number", M3, intervalEntry (perfect, 3, 0), d, grade, 0.0, { 1335 },
          { "Error: Unidentified Interval. Expected major third (M3) but the quality perfect is incompatible with the distance." } },
        { "no interval typed", M3, intervalEntry (none, 0, 0, true, ""), d, grade, 0.0, { 1335 },
          { "Error: Unidentified Interval. Expected major third (M3) but the entry is empty." } },
        { "quality missing", M3, intervalEntry (none, 3, 0, true, "3"), d, grade, 0.5, { 1333 },
          { "Error: Incorrect Interval Quality. Expected major third (M3) but the entry does not contain a valid interval quality." } },
        { "distance missing", M3, intervalEntry (major, 0, 0, true, "M"), d, grade, 0.5, { 1334 },
          { "Error: Incorrect Interval Distance. Expected major third (M3) but the entry does not contain a valid interval distance." } },
    };

    for (const auto& c : cases)
        run (c);
}

TEST (EntryGrading, PitchesAndPitchClasses)
{
    // A wrong answer costs the whole item in both exercises, so the rows below score 1.0 or 0.0
    // and mainly tell the messages apart.
    const auto pitches = defaults (AssessmentTypes::pitchAnalysis);
    const auto classes = defaults (AssessmentTypes::pitchClassAnalysis);
    // Turns the two switches into a grader for a row. They are captured by value, as the arguments
    // are gone by the time the row is run.
    const auto grader = [] (bool withOctave, bool compositionMode)
    {
        return [=] (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& d)
        { gradePitch (g, a, d, withOctave, compositionMode); };
    };
    // With this authority the octave is part of the answer: the right pitch without one still
    // scores 0.0, even in composition mode.
    const auto C4 = pitchEntry (C, 4);
    // This authority has no octave, so a typed one is an error, except in composition mode, where
    // it is ignored.
    const auto Cclass = pitchEntry (C, -1);

    // The octave decides between messages: C5 for C4 is shown as a wrong note, D without an octave
    // is called incorrect and missing an octave, and C without one is just missing it. In the
    // pitch-class exercise, text that reads as a note or a rest is quoted back, so r appears as R
    // and C4 as C4.
    const std::vector<Case> cases {
        { "right pitch", C4, pitchEntry (C, 4), pitches, grader (true, false), 1.0, {}, {} },
        { "wrong pitch", C4, pitchEntry (D, 4), pitches, grader (true, false), 0.0, { 1338 },
          { "Error: Incorrect Note. Expected C4 but the entry is D4." } },
        { "wrong octave", C4, pitchEntry (C, 5), pitches, grader (true, false), 0.0, { 1338 },
          { "Error: Incorrect Note. Expected C4 but the entry is C5." } },
        { "wrong pitch without octave", C4, pitchEntry (D, -1), pitches, grader (true, false), 0.0, { 1338 },
          { "Error: Incorrect Note. Expected C4 but the entry is incorrect and is missing an octave." } },
        { "right pitch without octave", C4, pitchEntry (C, -1), pitches, grader (true, true), 0.0, { 1338 },
          { "Error: Incorrect Note. Expected C4 but the entry is missing an octave." } },
        { "no pitch typed", C4, pitchEntry (-1, -1, ""), pitches, grader (true, false), 0.0, { 1338 },
          { "Error: Incorrect Note. Expected C4 but the entry is empty." } },
        { "unreadable pitch", C4, pitchEntry (-1, -1, "H"), pitches, grader (true, false), 0.0, { 1338 },
          { "Error: Incorrect Note. Expected C4 but the entry does not contain a valid pitch." } },
        { "right pitch class", Cclass, pitchEntry (C, -1), classes, grader (false, false), 1.0, {}, {} },
        { "wrong pitch class", Cclass, pitchEntry (D, -1), classes, grader (false, false), 0.0, { 1339 },
          { "Error: Incorrect Pitch Class. Expected C but the entry is D." } },
        { "pitch class with an octave", Cclass, pitchEntry (C, 4), classes, grader (false, false), 0.0, { 1339 },
          { "Error: Incorrect Pitch Class. Expected C but the entry includes an octave." } },
        { "pitch class with an octave in composition mode", Cclass, pitchEntry (C, 4), classes, grader (false, true),
          1.0, {}, {} },
        { "a note where a pitch class is asked", Cclass, pitchEntry (-1, -1, "C4"), classes, grader (false, false), 0.0,
          { 1339 }, { "Error: Incorrect Pitch Class. Expected C but the entry does not contain a valid pitch class (C4 is a note)." } },
        { "a rest where a pitch class is asked", Cclass, pitchEntry (-1, -1, "r"), classes, grader (false, false), 0.0,
          { 1339 }, { "Error: Incorrect Pitch Class. Expected C but the entry does not contain a valid pitch class (R is a note)." } },
    };

    for (const auto& c : cases)
        run (c);
}

TEST (EntryGrading, ScaleDegrees)
{
    // A wrong degree costs the whole item, whether its step is wrong, missing or out of range.
    const auto d = defaults (AssessmentTypes::scaleDegreeAnalysis);
    const auto grade = [] (AnalysisEntry& g, const AnalysisEntry& a, const PointDistribution& dist)
    { gradeScaleDegree (g, a, dist); };
    const auto five = degreeEntry (dominant);

    // The digits of the code tell bad input apart: 0x03 has an alteration but no step and is
    // reported as a missing number, while 0x82 has step 8 and is reported as no valid step.
    // Degrees are printed with plus and minus, so 0x43 shows as +4 and 0x61 as -6. A wildcard
    // authority does not match here, unlike in compareScaleDegrees().
    const std::vector<Case> cases {
        { "right degree", five, degreeEntry (dominant), d, grade, 1.0, {}, {} },
        { "wrong degree", five, degreeEntry (0x43), d, grade, 0.0, { 1340 },
          { "Error: Incorrect Scale Degree. Expected 5 but the entry is +4." } },
        { "number missing", five, degreeEntry (0x03, "+"), d, grade, 0.0, { 1340 },
          { "Error: Incorrect Scale Degree. Expected 5 but the scale degree number is missing." } },
        { "number beyond seven", five, degreeEntry (0x82, "8"), d, grade, 0.0, { 1340 },
          { "Error: Incorrect Scale Degree. Expected 5 but does not contain a valid step." } },
        { "nothing typed", degreeEntry (0x61), degreeEntry (0, ""), d, grade, 0.0, { 1340 },
          { "Error: Incorrect Scale Degree. Expected -6 but the entry is empty." } },
        { "the wildcard is not honoured", degreeEntry (ScaleDegree::wildcard), degreeEntry (dominant), d, grade, 0.0,
          { 1340 }, {} },
    };

    for (const auto& c : cases)
        run (c);
}

//==============================================================================
TEST (EntryGrading, CompareChordsFollowsWildcardsNoneAndMask)
{
    // The gradee stands before the authority, as in the call. Swapping them changes results,
    // because wildcards and missing parts are honoured on the authority's side.
    struct Row
    {
        ChordCode gradee, authority;
        // Names the parts missing from the authority that are to be held against a gradee which
        // has them; 0 lets such extras pass.
        std::uint32_t mask;
        int expected;
    };
    const auto full = chord (0x6FF, 15);
    // Bit 1 reports the chord and bit 4 the inversion, so 1 | 4 means that both differ. An extra
    // seventh in the gradee passes unless flagged, but a seventh missing from it gives 1 even with
    // mask 0. Likewise an authority without an inversion passes unless flagged, while its
    // inversion wildcard 15 still demands one, so a gradee with inversion 0 gets 4. The code 0xAF3
    // takes a major or a dominant seventh but not a plain triad.
    const Row rows[] {
        { majorRoot, majorRoot, 0, 0 },
        { chord (ChordType::minorTriad, 1), majorRoot, 0, 1 },
        { minorFirst, majorRoot, 0, 1 | 4 },
        { ChordCode(), full, 0, 1 },
        { minorSecond, full, 0, 0 },
        { majorRoot, ChordCode(), 0, 0 },
        { majorRoot, ChordCode(), UnspecifiedFlag::chord, 1 },
        { ChordCode(), ChordCode(), UnspecifiedFlag::chord, 0 },
        { minorSeventhFirst, minorFirst, 0, 0 },
        { minorSeventhFirst, minorFirst, UnspecifiedFlag::seventh, 1 },
        { minorFirst, minorSeventhFirst, 0, 1 },
        { majorRoot, chord (ChordType::majorTriad, 0), 0, 0 },
        { majorRoot, chord (ChordType::majorTriad, 0), UnspecifiedFlag::inversion, 4 },
        { chord (ChordType::majorTriad, 0), chord (ChordType::majorTriad, 15), 0, 4 },
        { minorSecond, chord (ChordType::minorTriad, 15), 0, 0 },
        { majorRoot, chord (0xAF3, 1), 0, 1 },
        { chord (ChordType::majorSeventh, 1), chord (0xAF3, 1), 0, 0 },
        { chord (ChordType::dominantSeventh, 1), chord (0xAF3, 1), 0, 0 },
    };
    // The raw codes and the mask are printed because these rows carry no name.
    for (const auto& row : rows)
        EXPECT_EQ (compareChords (row.gradee, row.authority, row.mask), row.expected)
            << row.gradee.raw() << " against " << row.authority.raw() << " mask " << row.mask;
}

TEST (EntryGrading, UnspecifiedMaskComesFromTheAuthority)
{
    // An entry with nothing in it sets four bits. The next two lines show how they clear: a triad
    // in root position removes 0x40 and 0x100, for chord and inversion, and a seventh chord
    // removes 0x80 as well.
    EXPECT_EQ (unspecifiedMask (AnalysisEntry()), 0x40u | 0x80u | 0x100u | 0x1000u);
    EXPECT_EQ (unspecifiedMask (roman (majorRoot, dominant)), 0x80u | 0x1000u);
    EXPECT_EQ (unspecifiedMask (roman (minorSeventhFirst, dominant)), 0x1000u);
    // The applied chord clears 0x1000 because it has a tonicization. 0x100 stays set, as inversion
    // 0 on the outer chord counts, even though the target has an inversion.
    EXPECT_EQ (unspecifiedMask (secondary (chord (ChordType::majorTriad, 0), dominant, majorRoot, dominant)),
               0x80u | 0x100u);
}

TEST (EntryGrading, CompareKeysDegreesUsagesRootsAndIntervals)
{
    // Tonic and mode share the single bit 8, so the result does not tell which of them was wrong.
    EXPECT_EQ (compareKeys (C, Mode::major, C, Mode::major, 0), 0);
    EXPECT_EQ (compareKeys (C, Mode::minor, C, Mode::major, 0), 8);
    EXPECT_EQ (compareKeys (G, Mode::major, C, Mode::major, 0), 8);
    EXPECT_EQ (compareKeys (G, Mode::minor, PitchClasses::wildcard, Mode::wildcard, 0), 0);
    // A wildcard tonic still needs some tonic in the gradee, so -1 fails although the modes agree.
    EXPECT_EQ (compareKeys (-1, Mode::major, PitchClasses::wildcard, Mode::major, 0), 8);
    EXPECT_EQ (compareKeys (G, Mode::major, -1, Mode::none, 0), 0);
    // The same key as on the line before, now held against the gradee because the flag marks the
    // authority as having none.
    EXPECT_EQ (compareKeys (G, Mode::major, -1, Mode::none, UnspecifiedFlag::key), 8);

    EXPECT_EQ (compareScaleDegrees (dominant, dominant, 0), 0);
    EXPECT_EQ (compareScaleDegrees (tonic, dominant, 0), 2);
    EXPECT_EQ (compareScaleDegrees (tonic, ScaleDegree::wildcard, 0), 0);
    // As with keys, a wildcard needs something to match: a gradee without a degree returns 2.
    EXPECT_EQ (compareScaleDegrees (0, ScaleDegree::wildcard, 0), 2);
    EXPECT_EQ (compareScaleDegrees (tonic, 0, 0), 0);
    EXPECT_EQ (compareScaleDegrees (tonic, 0, UnspecifiedFlag::scaleDegree), 2);

    EXPECT_EQ (compareChordUsages (1, 1, 0), 0);
    EXPECT_EQ (compareChordUsages (2, 1, 0), 0x2000);
    // A usage missing from the gradee differs without a flag, while one missing from the
    // authority, two lines down, is held against the gradee only with it.
    EXPECT_EQ (compareChordUsages (0, 1, 0), 0x2000);
    EXPECT_EQ (compareChordUsages (1, 0, 0), 0);
    EXPECT_EQ (compareChordUsages (1, 0, UnspecifiedFlag::chordUsage), 0x2000);

    // The roots are taken from whole entries; an octave of -1 keeps these pitch classes.
    EXPECT_EQ (compareChordRoots (pitchEntry (D, -1), pitchEntry (C, -1), 0), 16);
    EXPECT_EQ (compareChordRoots (pitchEntry (D, -1), pitchEntry (PitchClasses::wildcard, -1), 0), 0);
    EXPECT_EQ (compareChordRoots (pitchEntry (-1, -1), pitchEntry (PitchClasses::wildcard, -1), 0), 16);
    EXPECT_EQ (compareChordRoots (pitchEntry (D, -1), pitchEntry (-1, -1), UnspecifiedFlag::chordRoot), 16);

    using namespace IntervalQuality;
    // Three intervals that are equal but for octave or direction, so each result shows the effect
    // of one property.
    const IntervalWord M3 (major, 3, 0, true), M10 (major, 3, 1, true), M3down (major, 3, 0, false);
    EXPECT_EQ (compareIntervals (M3, M10, 0), 0);
    EXPECT_EQ (compareIntervals (M3, M10, UnspecifiedFlag::intervalOctaves), 0x400);
    // An extra octave in the gradee differs without a flag, where the reverse case above needs
    // one. This is why gradeInterval() charges a tenth typed for a third.
    EXPECT_EQ (compareIntervals (M10, M3, 0), 0x400);
    EXPECT_EQ (compareIntervals (M3down, M3, 0), 0);
    // Direction is compared on request only; without the flag the line above gives 0.
    EXPECT_EQ (compareIntervals (M3down, M3, UnspecifiedFlag::intervalDirection), 0x800);
    // 0x600 joins 0x200 for the quality and 0x400 for the distance, the pair that gradeInterval()
    // reports as the single error 1337.
    EXPECT_EQ (compareIntervals (IntervalWord (minor, 6, 0, true), M3, 0), 0x600);
}

TEST (EntryGrading, MissingComponentSaysEmptyOrInvalid)
{
    std::string message;
    // Both calls write into the same string, so the result reads as one sentence joined by "but".
    // On a cleared string, as further down, the second function gives its part alone.
    appendExpected (message, "V");
    appendMissingComponent (typedAs (AnalysisEntry(), ""), message, "key");
    EXPECT_EQ (message, "Expected V but is empty");

    message.clear();
    appendMissingComponent (typedAs (AnalysisEntry(), "Q"), message, "key");
    EXPECT_EQ (message, "does not contain a valid key");
}

TEST (ChordWords, InversionAndUsageWords)
{
    struct Row
    {
        int code;
        const char* words;
        const char* shortForm;
    };
    // Codes 1 to 4 are the real inversions. 5 and 9 read illegal and 10 and 11 underspecified, in
    // both styles, and 12 and 14 give nothing. The rows sit at the edges of these ranges, where a
    // shifted limit would show.
    const Row inversions[] { { 0, "", "" },
                             { 1, "root position", "Root" },
                             { 2, "first inversion", "1st" },
                             { 3, "second inversion", "2nd" },
                             { 4, "third inversion", "3rd" },
                             { 5, "illegal", "illegal" },
                             { 9, "illegal", "illegal" },
                             { 10, "underspecified", "underspecified" },
                             { 11, "underspecified", "underspecified" },
                             { 12, "", "" },
                             { 14, "", "" },
                             { 15, "wild inversion", "*" } };
    for (const auto& row : inversions)
    {
        EXPECT_EQ (inversionWord (row.code, TextStyles::words), row.words) << row.code;
        EXPECT_EQ (inversionWord (row.code, TextStyles::symbols), row.shortForm) << row.code;
    }

    // Code 7 lies just past the last usage and must give an empty text, as 0 does.
    const Row usages[] { { 0, "", "" },
                         { 1, "cadential six-four", "Cad64" },
                         { 2, "pedal six-four", "Ped64" },
                         { 3, "neighbor six-four", "N64" },
                         { 4, "neighbor", "N" },
                         { 5, "incomplete neighbor", "IN" },
                         { 6, "arpeggiation", "Arp" },
                         { 7, "", "" } };
    for (const auto& row : usages)
    {
        EXPECT_EQ (chordUsageWord (row.code, TextStyles::words), row.words) << row.code;
        EXPECT_EQ (chordUsageWord (row.code, TextStyles::letters), row.shortForm) << row.code;
    }

    // These predicates must agree with the words above: 4 is the last plain inversion, and 12 no
    // longer counts as underspecified.
    EXPECT_TRUE (isPlainInversion (4));
    EXPECT_FALSE (isPlainInversion (5));
    EXPECT_TRUE (isUnderspecifiedInversion (10));
    EXPECT_FALSE (isUnderspecifiedInversion (12));
}

TEST (ChordWords, WildcardAndEntryPredicates)
{
    // A full wildcard needs both halves: 0x6FF with inversion 1 does not qualify, and neither does
    // 0x6F3 with inversion 15.
    EXPECT_TRUE (chord (0x6FF, 15).isFullWildcard());
    EXPECT_FALSE (chord (0x6F3, 15).isFullWildcard());
    EXPECT_FALSE (chord (0x6FF, 1).isFullWildcard());
    // The partial wildcards are judged on their own: here the seventh is open with a fixed
    // inversion, and on the next line the inversion is open on a plain chord code.
    EXPECT_TRUE (chord (0x6F3, 1).isSeventhWildcard());
    EXPECT_TRUE (chord (0x603, 15).isInversionWildcard());

    AnalysisEntry e;
    EXPECT_TRUE (e.isInputTextEmpty());
    // setTonicization() replaces the flags instead of adding to them, so three states are tried in
    // turn: pivot, reinterpretation and both. Only both together make a reinterpreted pivot.
    e.setTonicization (AnalysisEntry::pivot);
    EXPECT_FALSE (e.isPivotReinterpreted());
    e.setTonicization (AnalysisEntry::pivotReinterpreted);
    EXPECT_FALSE (e.isPivotReinterpreted());
    e.setTonicization (AnalysisEntry::pivot | AnalysisEntry::pivotReinterpreted);
    EXPECT_TRUE (e.isPivotReinterpreted());

    using namespace IntervalQuality;
    EXPECT_TRUE (IntervalWord (major, 3, 0, true).isSimple());
    EXPECT_FALSE (IntervalWord (major, 3, 1, true).isSimple());
    // Compatibility goes by the simple number, so a compound third is judged as a third: major
    // fits and perfect does not. For the fifth below, major is refused.
    EXPECT_TRUE (IntervalWord (major, 3, 1, true).isQualityCompatible());
    EXPECT_FALSE (IntervalWord (perfect, 3, 0, true).isQualityCompatible());
    EXPECT_FALSE (IntervalWord (major, 5, 0, true).isQualityCompatible());
}

} // namespace analysis_entry_grading_test
