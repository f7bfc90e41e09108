/*
 * Runs small scores through the chord, interval, note, degree and blank answer-line engines and
 * checks the entries they produce. A score is written as note text, turned into music by
 * BuiltScore, walked by a parser that fills a result object, and turned into one entry per
 * sonority by buildEntries(). Most of the engine behaviour sits in one table of single-instant
 * cases; separate tests cover an undefined interval, a key change on a rest, and ties. The last
 * test covers the option defaults and their archive form.
 */
#include "WalkFixtures.h"

#include "analysis/AnalysisOptions.h"
#include "analysis/AnalysisType.h"
#include "analysis/AnswerLineParsers.h"
#include "analysis/ArchiveKeyListing.h"
#include "music/ArchiveFixtures.h"

#include <gtest/gtest.h>

namespace analysis_answer_line_parsers_test
{

using namespace walktest;

namespace
{
constexpr int chordal = 2, intervals = 3, blank = 4, notes = 5, degrees = 6;
// The relative keys C major and A minor share the number 8 and differ in mode; G major, with one
// more sharp, is 9.
const KeyCodeValue cMajor = makeKeyCode (8, Mode::major), aMinor = makeKeyCode (8, Mode::minor),
                   gMajor = makeKeyCode (9, Mode::major);

// Runs the answer-line engine of an analysis type over the graph and answers its entries.
std::vector<AnalysisEntry> analyse (int type, const menc::Music& music)
{
    // The parser holds a reference to the result, so walk() must fill it before buildEntries()
    // reads it. The entries are returned as a copy because the result is local to the calling
    // case.
    const auto run = [&music] (auto& result, auto parser)
    {
        parser.walk();
        result.buildEntries();
        return result.entries;
    };
    switch (type)
    {
        case chordal:
        {
            // Chord analysis has a third step, which works on the finished entries and so comes
            // after buildEntries(). That keeps it out of the shared lambda.
            mtw::ChordSymbolAnalysis r;
            mtw::GraphToChordSymbolAnalysisParser p (music, r);
            p.walk();
            r.buildEntries();
            r.addNonChordErrors();
            return r.entries;
        }
        case intervals: { mtw::IntervalAnalysis r; return run (r, mtw::GraphToIntervalAnalysisParser (music, r)); }
        case notes:
        case degrees:
        {
            // Notes and degrees share one engine; the flag turns on the scale degree work.
            mtw::NoteAndDegreeAnalysis r (type == degrees);
            return run (r, mtw::GraphToNoteAndDegreeAnalysisParser (music, r));
        }
        case blank: { mtw::BlankAnalysis r; return run (r, mtw::GraphToBlankAnalysisParser (music, r)); }
        // An unknown type gives no entries, which the callers' size assertions report.
        default: return {};
    }
}

PitchClass pc (const char* name) { return PitchWord::parse (name).pitchClass(); }

// Code 0 is what an entry holds when it has no interval, so it is the expected value for every
// other kind of analysis too.
IntervalWord noInterval() { return IntervalWord (IntervalCode (0)); }
} // namespace

TEST (AnswerLineParsers, OneInstantPerCase)
{
    struct Case
    {
        const char* name;
        int type;
        KeyCodeValue key;
        std::vector<const char*> voices; // one whole-note token per voice
        // Expected entry fields.
        int inactive;
        // Expected to be 5 at the start of the measure, except in blank analysis, which leaves it
        // at 0.
        int stress;
        KeyCodeValue entryKey;
        unsigned chord;
        // -1 means no pitch. Chord entries put the root here and leave the octave at -1, so F4 D4
        // B3 G2 gives G.
        PitchClass pitch;
        int octave;
        const char* figbass;
        IntervalWord interval;
        // The degree times 16, plus 1 for lowered, 2 for diatonic or 3 for raised. F# in C major
        // is 4 * 16 + 3 = 67, Bb is 7 * 16 + 1 = 113, and G# in natural minor on A is 7 * 16 + 3 =
        // 115. 0 means no degree.
        ScaleDegreeCode degree;
        int error;              // 0: no error
        std::string explanation; // the start of the error's explanation
    };
    // The third argument counts added octaves: E5 over C4 is a major third plus one octave, a
    // tenth.
    const IntervalWord fifth (IntervalQuality::perfect, 5, 0, true), tenth (IntervalQuality::major, 3, 1, true);
    // The inactive value is 1 for silence and 2 when the number of notes does not suit the
    // analysis, such as two notes for a pitch or one for an interval. Three notes that form no
    // chord stay at 0 and get an error instead. Both positions of the C major triad give 1539, and
    // only the figured bass "6" tells them apart. In silence, chord and interval entries keep the
    // key, while note entries have key 0.
    const Case cases[] = {
        { "raised fourth", degrees, cMajor, { "F#4" }, 0, 5, cMajor, 0, pc ("F#"), 4, "", noInterval(), 67, 0, "" },
        { "no degree", degrees, cMajor, { "F##4" }, 0, 5, cMajor, 0, pc ("F##"), 4, "", noInterval(), 0, 1340,
          "Incorrect Scale Degree. The note F##4 is not a diatonic, raised or lowered scale degree in the key of " },
        { "note analysis checks no degree", notes, cMajor, { "F##4" }, 0, 5, cMajor, 0, pc ("F##"), 4, "",
          noInterval(), 0, 0, "" },
        { "lowered seventh", degrees, cMajor, { "Bb3" }, 0, 5, cMajor, 0, pc ("Bb"), 3, "", noInterval(), 113, 0, "" },
        { "leading tone in natural minor", degrees, aMinor, { "G#5" }, 0, 5, aMinor, 0, pc ("G#"), 5, "",
          noInterval(), 115, 0, "" },
        { "no key", notes, 0, { "D4" }, 0, 5, 0, 0, pc ("D"), 4, "", noInterval(), 0, 0, "" },
        { "two notes are no pitch", notes, cMajor, { "C4+E4" }, 2, 5, cMajor, 0, -1, -1, "", noInterval(), 0, 0, "" },
        { "lowest to highest", intervals, cMajor, { "C4+E4+G4" }, 0, 5, cMajor, 0, -1, -1, "", fifth, 0, 0, "" },
        { "across voices", intervals, cMajor, { "E5", "C4" }, 0, 5, cMajor, 0, -1, -1, "", tenth, 0, 0, "" },
        { "a resting voice leaves one note", intervals, cMajor, { "C5", "R" }, 2, 5, cMajor, 0, -1, -1, "",
          noInterval(), 0, 0, "" },
        { "one note is no interval", intervals, cMajor, { "C4" }, 2, 5, cMajor, 0, -1, -1, "", noInterval(), 0, 0, "" },
        { "major triad", chordal, cMajor, { "C4+E4+G4" }, 0, 5, cMajor, 1539, pc ("C"), -1, "", noInterval(), 0, 0, "" },
        { "first inversion", chordal, cMajor, { "E4+G4+C5" }, 0, 5, cMajor, 1539, pc ("C"), -1, "6", noInterval(), 0,
          0, "" },
        { "dominant seventh in voices", chordal, cMajor, { "F4", "D4", "B3", "G2" }, 0, 5, cMajor, 2595, pc ("G"), -1,
          "7", noInterval(), 0, 0, "" },
        { "no chord", chordal, cMajor, { "C4+C#4+D4" }, 0, 5, cMajor, 0, -1, -1, "", noInterval(), 0, 969,
          "Unidentified Chord. The notes C4 Cs4 D4 are not recognized as a chord." },
        { "blank", blank, cMajor, { "C4+E4" }, 0, 0, 0, 0, -1, -1, "", noInterval(), 0, 0, "" },
        { "silent chord", chordal, cMajor, { "R" }, 1, 5, cMajor, 0, -1, -1, "", noInterval(), 0, 0, "" },
        { "silent interval", intervals, cMajor, { "R" }, 1, 5, cMajor, 0, -1, -1, "", noInterval(), 0, 0, "" },
        { "silent note", degrees, cMajor, { "R" }, 1, 5, 0, 0, -1, -1, "", noInterval(), 0, 0, "" },
        { "silent blank", blank, cMajor, { "R" }, 1, 0, 0, 0, -1, -1, "", noInterval(), 0, 0, "" },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto m = oneStaff (int (c.voices.size()), c.key);
        // Voice numbers start at 1. All voices begin at 0 and last a whole note, so each case
        // forms exactly one sonority.
        for (std::size_t v = 0; v < c.voices.size(); ++v)
            line (m, std::int32_t (v + 1), 1, Ratio (0), Ratio (1), c.voices[v]);
        BuiltScore built (m.score);
        const auto entries = analyse (c.type, built.music);
        // Guards the access to entries[0]. A failure here ends the whole test, so the later cases
        // do not run.
        ASSERT_EQ (entries.size(), 1u);
        const AnalysisEntry& e = entries[0];
        EXPECT_EQ (e.getSonorityNumber(), 0);
        EXPECT_EQ (e.getInactive(), c.inactive);
        EXPECT_EQ (e.getMetricStress(), c.stress);
        EXPECT_EQ (e.keyCode(), c.entryKey);
        // Only the low twelve bits of the chord type are compared; higher bits go unchecked.
        EXPECT_EQ (e.getChordType().getBits0To11(), c.chord);
        EXPECT_EQ (e.getPitch(), c.pitch);
        EXPECT_EQ (e.getOctave(), c.octave);
        EXPECT_EQ (e.getFigbass(), c.figbass);
        EXPECT_EQ (e.interval, c.interval);
        EXPECT_EQ (e.getScaleDegree(), c.degree);
        if (c.error == 0)
            EXPECT_EQ (e.getErrorCount(), 0);
        else
        {
            ASSERT_EQ (e.getErrorCount(), 1);
            const AnalysisError error = e.getError (0);
            EXPECT_EQ (error.id, c.error);
            EXPECT_EQ (error.severity, 4);
            // The chord error's label is on one line, the others on two.
            EXPECT_EQ (error.getLabel(), getErrorLabel (c.error, c.error != 969));
            EXPECT_EQ (error.getShortCode(), getErrorShortCode (c.error));
            // Only the start is compared, because the text for error 1340 goes on to name the key.
            // The closing full stop is checked separately.
            EXPECT_TRUE (error.getExplanation().startsWith (juce::String (c.explanation))) << error.getExplanation();
            EXPECT_TRUE (error.getExplanation().endsWith ("."));
        }
    }
}

TEST (AnswerLineParsers, TwoPitchesWithoutAnIntervalGetTheirNamesInTheError)
{
    scoretest::ScoreMaker m = oneStaff();
    m.note (1, 1, Ratio (0), Ratio (1), PitchWord::parse ("C4"));
    // The wildcard accidental leaves the size of the third open, so the two pitches define no
    // interval and error 1335 is expected.
    m.chordNote (1, 1, Ratio (0), Ratio (1), PitchWord (Letter::E, Accidental::wildcard, 4));
    BuiltScore built (m.score);
    const auto entries = analyse (intervals, built.music);
    ASSERT_EQ (entries.size(), 1u);
    ASSERT_EQ (entries[0].getErrorCount(), 1);
    const AnalysisError error = entries[0].getError (0);
    EXPECT_EQ (error.id, 1335);
    EXPECT_EQ (error.getLabel(), getErrorLabel (1335, true));
    // The upper name is built by the same conversion the message is expected to use, so the test
    // does not fix how a wildcard is written.
    const juce::String high (PitchWord (Letter::E, Accidental::wildcard, 4).toString (TextStyles::symbols));
    EXPECT_EQ (error.getExplanation(),
               "Unidentified Interval. The notes C4 and " + high + " do not define an interval.");
}

TEST (AnswerLineParsers, AKeyChangeHoldsFromItsSonorityOnEvenWhenItFallsOnARest)
{
    scoretest::ScoreMaker m = oneStaff (1, cMajor);
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "C4");
    // The call takes no time position; its place between the two line() calls puts the change
    // after the first quarter. The rest is therefore the first sonority in G major.
    m.key (1, 1, gMajor);
    line (m, 1, 1, Ratio (1, 4), Ratio (1, 4), "R F#4 F4");
    BuiltScore built (m.score);
    const auto entries = analyse (degrees, built.music);
    ASSERT_EQ (entries.size(), 4u);
    // C is the diatonic first degree of C major: 1 * 16 + 2 = 18.
    EXPECT_EQ (entries[0].getScaleDegree(), 18);
    EXPECT_EQ (entries[0].keyCode(), cMajor);
    EXPECT_EQ (entries[1].getInactive(), 1);
    EXPECT_EQ (entries[1].keyCode(), 0); // a silent note entry carries no key
    // In C major the same F# would be the raised fourth, 67, so this value shows that the change
    // took effect although it fell on a rest.
    EXPECT_EQ (entries[2].getScaleDegree(), 7 * 16 + 2); // the leading tone of G major
    // The key code is 0 although the degree was reckoned in G major, so a note entry with key 0
    // may still follow a key.
    EXPECT_EQ (entries[2].keyCode(), 0);
    EXPECT_EQ (entries[3].getScaleDegree(), 7 * 16 + 1);

    const auto chords = analyse (chordal, built.music);
    ASSERT_EQ (chords.size(), 4u);
    EXPECT_EQ (chords[1].keyCode(), gMajor); // chord entries keep the key of a silent instant
}

TEST (AnswerLineParsers, ResultsCopyTheScoreInformationAndEntriesFollowTheSonorities)
{
    scoretest::ScoreMaker m = oneStaff (1, cMajor);
    // The title must be set before BuiltScore reads the score.
    m.score.info.title = "Line";
    line (m, 1, 1, Ratio (0), Ratio (1, 4), "C4~ C4 E4 G4");
    BuiltScore built (m.score);
    mtw::BlankAnalysis result;
    mtw::GraphToBlankAnalysisParser parser (built.music, result);
    // Checked before walk(), which shows that constructing the parser is enough to copy the score
    // information.
    EXPECT_EQ (result.info.title, "Line");
    parser.walk();
    result.buildEntries();
    ASSERT_EQ (result.sonorities.size(), 3u); // the tie makes one sonority
    // The two tied quarters count as one note of a half.
    EXPECT_EQ (result.sonorities[0]->note (0)->duration, Ratio (1, 2));
    ASSERT_EQ (result.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (result.entries[i].getSonorityNumber(), int (i));
        EXPECT_NE (result.sonorities[i]->island(), nullptr);
    }
    // A second call replaces the entries instead of appending, so the count stays 3 and does not
    // become 6.
    result.buildEntries();
    EXPECT_EQ (result.entries.size(), 3u);
}

TEST (AnalysisOptions, DefaultsAndArchiveKeysInStoredOrder)
{
    const AnalysisOptions defaults;
    const bool expected[] = { true, true, true, true, false, false, false };
    // The order here must match expected[]; it is not the order in which the archive stores the
    // keys.
    const bool actual[] = { defaults.allowModulation, defaults.checkUnresolvedLeadingTones,
                            defaults.classifyNonHarmonicTones, defaults.consolidateStrongAugmented,
                            defaults.allowLoweredSeventhScaleDegee, defaults.allowDominantTriadConfirmsHomeKey,
                            defaults.allowDeceptiveSecondaries };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (actual[i], expected[i]) << i;

    // Four options are flipped away from their defaults. Since loaded starts with the defaults, a
    // flipped option that was not stored or not read would make the final comparison fail.
    AnalysisOptions options;
    options.allowModulation = false;
    options.classifyNonHarmonicTones = false;
    options.allowLoweredSeventhScaleDegee = true;
    options.allowDeceptiveSecondaries = true;
    const auto saved = archive_fixtures::saveArchive (options);
    // Names and order are both compared, so renaming or reordering a stored key fails here. That
    // includes the spelling allowLoweredSeventhScaleDegee.
    EXPECT_EQ (archive_inspection::objectKeys (saved, 0),
               (std::vector<std::string> { "allowModulation", "classifyNonHarmonicTones", "checkUnresolvedLeadingTones",
                                           "consolidateStrongAugmented", "allowDominantTriadConfirmsHomeKey",
                                           "allowLoweredSeventhScaleDegee", "allowDeceptiveSecondaries" }));
    AnalysisOptions loaded;
    ASSERT_TRUE (archive_fixtures::loadArchive (saved, loaded));
    EXPECT_EQ (loaded, options);
}

} // namespace analysis_answer_line_parsers_test
