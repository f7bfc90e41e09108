/*
 * Drives the editor of one analysis token through its text field: reading typed text, storing it
 * and showing it again. Rows of one or two tokens are built, often with the key on the first and
 * the editor on the second, because a numeral is read in the key that the row or the score
 * supplies. A teacher's text goes into overrideAnalysis, a student's into studentAnalysis. Several
 * tests commit with one editor and open a second on the same token, whose text must read back as
 * the same entry. The last test also grades what was stored.
 */
#include "AnalysisRowFixture.h"
#include "analysis/AnalysisGrammar.h"
#include "analysis/AnalysisTokenEditorLogic.h"
#include "analysis/AssessmentType.h"
#include "analysis/EntryGrading.h"
#include "analysis/PointDistribution.h"
#include "analysis/RomanNumeralGrammar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace analysistest;
using Role = AnalysisTokenEditorLogic::Role;
using Commit = AnalysisTokenEditorLogic::Commit;

namespace
{
const KeyCodeValue cMajor = keyOf (Letter::C, Mode::major);
const KeyCodeValue gMajor = keyOf (Letter::G, Mode::major);
const KeyCodeValue cMinor = keyOf (Letter::C, Mode::minor);

// Flattens the fields that make up a numeral into one string, so a table can state them in a line
// and a failure prints them whole. The usage is appended when it is not 0, which keeps the
// ordinary rows short and still exposes a lost cadential usage.
std::string romanFields (const AnalysisEntry& e)
{
    return "deg" + std::to_string (e.getScaleDegree()) + " chord" + std::to_string (e.getChordType().code()) + " inv"
           + std::to_string (e.getChordType().inversion()) + " ton" + std::to_string (e.getTonicization()) + " key"
           + std::to_string (e.keyCode()) + (e.getChordUsage() != 0 ? " usage" + std::to_string (e.getChordUsage()) : "");
}

struct Typed
{
    const char* text;
    bool accepted;
    std::string expected; // the entry's fields when accepted, else the message
};

// Parses each case on a fresh editor of the style and role, in a row whose first token is in
// the key.
void checkTable (TheoryLineDisplayStyle style, Role role, KeyCodeValue key,
                 const std::function<std::string (const AnalysisEntry&)>& fieldsOf, std::initializer_list<Typed> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("style ") + std::to_string (style) + (role == Role::student ? " student " : " teacher ")
                      + "\"" + c.text + "\"");
        // The key sits on token 0 and the editor on token 1, so the key has to be found by looking
        // back along the row. A new row for each case keeps one entry from influencing the next.
        AnalysisRow row (2);
        row.tokens[0]->automaticAnalysis = entryInKey (key);
        AnalysisTokenEditorLogic editor (*row.tokens[1], style, role, nullptr);
        juce::String error;
        EXPECT_EQ (editor.parseEntry (c.text, error), c.accepted);
        if (c.accepted)
        {
            EXPECT_EQ (fieldsOf (editor.editedEntry()), c.expected);
            EXPECT_TRUE (error.isEmpty()) << error;
        }
        else
            EXPECT_EQ (error, juce::String (c.expected));
    }
}
} // namespace

TEST (AnalysisTokenEditorLogic, RomanNumeralsInTheKeyInEffect)
{
    for (const TheoryLineDisplayStyle style : { TheoryLineDisplayStyle (1), TheoryLineDisplayStyle (10) })
    {
        // The key in effect shapes the result without being stored: III gives degree 49 in C minor
        // here and 50 in C major below, both with ton0 key0. A typed key is stored, so C:Ger65
        // ends with ton1 and the C major key, and its degree and chord codes differ from those of
        // Ger65 read in C minor.
        checkTable (style, Role::teacher, cMinor, romanFields, {
            { "V7", true, "deg82 chord2595 inv1 ton0 key0" },
            { "III", true, "deg49 chord1539 inv1 ton0 key0" },
            { "Ger65", true, "deg67 chord2325 inv2 ton0 key0" },
            { "C:Ger65", true, "deg35 chord2839 inv2 ton1 key" + std::to_string (cMajor) },
            { "ii/o6", true, "deg34 chord2593 inv0 ton0 key0" },
            { "V9", false, "Character '9' is not valid in a roman numeral." },
            { "I+", false, "Not a valid roman: 'I+'." },
        });
        // A student's flags read seventh-chord figures that mean nothing more.
        checkTable (style, Role::student, cMajor, romanFields, {
            { "III", true, "deg50 chord1539 inv1 ton0 key0" },
            { "ii/o6", true, "deg34 chord2593 inv11 ton0 key0" },
            { "Cx:V", false, "Not a valid key: 'Cx:V'." },
        });
    }
}

TEST (AnalysisTokenEditorLogic, OtherDisplayStylesUseTheirGrammar)
{
    // Chord types name no root, which shows as root-1. Inversions count from 1: the figure 7 gives
    // inv1 and 65 gives inv2.
    const auto chord = [] (const AnalysisEntry& e)
    {
        return "root" + std::to_string (e.getPitch()) + " chord" + std::to_string (e.getChordType().code()) + " inv"
               + std::to_string (e.getChordType().inversion());
    };
    // A trailing minus means downward; without it the interval counts as upward, so M3 reads q7 n3
    // up and m6- reads q5 n6 down.
    const auto interval = [] (const AnalysisEntry& e)
    {
        const IntervalWord i = e.interval;
        return "q" + std::to_string (i.quality()) + " n" + std::to_string (i.number()) + (i.isUpward() ? " up" : " down");
    };
    // An octave of -1 stands for no octave typed.
    const auto pitch = [] (const AnalysisEntry& e)
    {
        return "pc" + std::to_string (e.getPitch()) + " oct" + std::to_string (e.getOctave());
    };
    const auto degree = [] (const AnalysisEntry& e) { return "deg" + std::to_string (e.getScaleDegree()); };
    const std::string c = std::to_string (PitchClasses::make (Letter::C, Accidental::natural));
    const std::string fSharp = std::to_string (PitchClasses::make (Letter::F, Accidental::sharp));

    checkTable (TheoryLineDisplay::chordSymbols, Role::teacher, cMajor, chord, {
        { "CMm7", true, "root" + c + " chord2595 inv1" },
        { "CMm65", true, "root" + c + " chord2595 inv2" },
        { "H7", false, "H7 is not a valid chord symbol." },
    });
    checkTable (TheoryLineDisplay::chordTypes, Role::teacher, cMajor, chord, {
        { "Mm65", true, "root-1 chord2595 inv2" },
        { "Q", false, "Q is not a valid chord type." },
    });
    // A student's flags accept any interval quality; a teacher's do not.
    checkTable (TheoryLineDisplay::intervals, Role::student, cMajor, interval, {
        { "M3", true, "q7 n3 up" },
        { "m6-", true, "q5 n6 down" },
        { "M5", true, "q7 n5 up" },
    });
    checkTable (TheoryLineDisplay::intervals, Role::teacher, cMajor, interval, {
        { "M5", false, "The interval quality 'major' is not compatible with the interval distance '5'" },
    });
    // A pitch may leave out its octave: F# is accepted with oct-1. The pitch class style below is
    // stricter and refuses F#4 because of the octave.
    checkTable (TheoryLineDisplay::pitch, Role::student, cMajor, pitch, {
        { "F#4", true, "pc" + fSharp + " oct4" },
        { "F#", true, "pc" + fSharp + " oct-1" },
        { "H", false, "H is not a valid pitch." },
    });
    checkTable (TheoryLineDisplay::pitchClass, Role::student, cMajor, pitch, {
        { "F#", true, "pc" + fSharp + " oct-1" },
        { "F#4", false, "F#4 is not a valid pitch class (contains an octave)." },
    });
    checkTable (TheoryLineDisplay::scaleDegree, Role::teacher, cMajor, degree, {
        { "+4", true, "deg" + std::to_string (makeScaleDegreeCode (ScaleDegree::raised, 4)) },
        { "9", false, "9 is not a valid scale degree." },
    });
}

// A style without a grammar fails with an empty message, unlike an unreadable text, which sets
// one. A caller has to test the result of parseEntry, not the message.
TEST (AnalysisTokenEditorLogic, StylesWithoutGrammarAreRefusedWithoutMessage)
{
    for (const TheoryLineDisplayStyle style : { 0, 2, 6, 7, 11, 13, -1 })
        for (const Role role : { Role::student, Role::teacher })
        {
            AnalysisRow row (1);
            AnalysisTokenEditorLogic editor (*row.tokens[0], style, role, nullptr);
            juce::String error;
            EXPECT_FALSE (editor.parseEntry ("V", error)) << style;
            EXPECT_TRUE (error.isEmpty());
        }
}

// Bit 0 of the token's flags decides, and for the student role alone: 0x7 has it set and counts,
// 0x6 has the other two bits and does not, and a teacher with flags 1 does not either.
TEST (AnalysisTokenEditorLogic, IndependentStudentEntryReadsBitZeroOfTheFlags)
{
    struct Case
    {
        Role role;
        std::int32_t flags;
        bool independent;
    };
    const Case cases[] = {
        { Role::student, 0, false }, { Role::student, 1, true }, { Role::student, 0x7, true },
        { Role::student, 0x6, false }, { Role::teacher, 1, false }, { Role::teacher, 0, false },
    };
    for (const auto& c : cases)
    {
        AnalysisRow row (1);
        row.tokens[0]->flags = c.flags;
        row.tokens[0]->independentStudentAnalysis = ! c.independent; // not what decides
        const AnalysisTokenEditorLogic editor (*row.tokens[0], TheoryLineDisplay::romanNumerals, c.role, nullptr);
        EXPECT_EQ (editor.isIndependentStudentEntry(), c.independent) << c.flags;
    }
}

// An independent student's numeral typed without a key is stored as direct in the key of the
// token's own automatic analysis. The later steps vary the conditions: a typed key, the flag off,
// and an analysis without a key.
TEST (AnalysisTokenEditorLogic, IndependentStudentNumeralTakesTheAnalysisKeyAndHidesIt)
{
    AnalysisRow row (2);
    auto& token = *row.tokens[1];
    token.automaticAnalysis = entryInKey (gMajor);
    token.flags = 1;

    {
        AnalysisTokenEditorLogic editor (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr);
        EXPECT_EQ (editor.commitToken ("  V7 "), Commit::accepted);
        EXPECT_EQ (romanFields (token.studentAnalysis), "deg82 chord2595 inv1 ton1 key" + std::to_string (gMajor));
        EXPECT_EQ (token.studentAnalysis.getText(), "V7");
    }
    // Shown again without the key it was given.
    EXPECT_EQ (AnalysisTokenEditorLogic (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr).fieldText(), "V7");

    // A key of the student's own stays, and is shown.
    {
        AnalysisTokenEditorLogic editor (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr);
        // The typed D wins over the G major of the analysis. As the two keys differ, the reopened
        // field shows it.
        EXPECT_EQ (editor.commitToken ("D:V"), Commit::accepted);
        EXPECT_EQ (token.studentAnalysis.keyCode(), keyOf (Letter::D, Mode::major));
    }
    EXPECT_EQ (AnalysisTokenEditorLogic (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr).fieldText(), "D:V");

    // A dependent student's numeral stays without key.
    token.flags = 0;
    {
        AnalysisTokenEditorLogic editor (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr);
        EXPECT_EQ (editor.commitToken ("V"), Commit::accepted);
        EXPECT_EQ (romanFields (token.studentAnalysis), "deg82 chord1539 inv1 ton0 key0");
    }

    // Without a key in the analysis the numeral is not made direct.
    token.flags = 1;
    token.automaticAnalysis.clear();
    // Clearing the analysis removed the key that would have been taken, so even an independent
    // student's numeral keeps ton0 key0 and is shown as typed.
    AnalysisTokenEditorLogic editor (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr);
    EXPECT_EQ (editor.commitToken ("IV"), Commit::accepted);
    EXPECT_EQ (romanFields (token.studentAnalysis), "deg66 chord1539 inv1 ton0 key0");
    EXPECT_EQ (AnalysisTokenEditorLogic (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr).fieldText(), "IV");
}

// With no entry of their own a teacher sees a text built from the automatic analysis in the format
// of the style, while a student sees the text they typed.
TEST (AnalysisTokenEditorLogic, ShownTextByStyleAndTheTeachersFallback)
{
    AnalysisRow row (1);
    auto& token = *row.tokens[0];
    token.automaticAnalysis = entryInKey (gMajor);
    token.automaticAnalysis.setScaleDegree (82);
    // Degree 82 with chord code 2595 at inversion 2 in G major must come out as G:V65, and the
    // pitch set next as D.
    token.automaticAnalysis.setChordType (ChordCode (2595, 2, 0));
    token.automaticAnalysis.setPitch (PitchClasses::make (Letter::D, Accidental::natural));
    // None of the expected texts is this one: the teacher's view is built from the fields, and
    // under figured bass it stays empty rather than falling back on the stored text.
    token.automaticAnalysis.setText ("typed");

    struct Case
    {
        TheoryLineDisplayStyle style;
        Role role;
        const char* shown;
    };
    // The override is empty: the teacher sees the automatic analysis, the student the typed text.
    token.studentAnalysis.setText ("my answer");
    const Case cases[] = {
        { TheoryLineDisplay::romanNumerals, Role::teacher, "G:V65" },
        { 10, Role::teacher, "G:V65" },
        { TheoryLineDisplay::romanNumerals, Role::student, "my answer" },
        { TheoryLineDisplay::pitchClass, Role::teacher, "D" },
        { TheoryLineDisplay::pitchClass, Role::student, "my answer" },
        { TheoryLineDisplay::figuredBass, Role::teacher, "" },
        { TheoryLineDisplay::figuredBass, Role::student, "my answer" },
    };
    for (const auto& c : cases)
    {
        const AnalysisTokenEditorLogic editor (token, c.style, c.role, nullptr);
        EXPECT_EQ (editor.fieldText(), c.shown) << c.style;
        EXPECT_EQ (editor.keyInEffect(), gMajor);
    }

    // A teacher's own entry is shown in the key in effect.
    AnalysisRow minorRow (2);
    minorRow.tokens[0]->automaticAnalysis = entryInKey (cMinor);
    AnalysisTokenEditorLogic teacher (*minorRow.tokens[1], TheoryLineDisplay::romanNumerals, Role::teacher, nullptr);
    EXPECT_EQ (teacher.commitToken ("III6"), Commit::accepted);
    EXPECT_EQ (teacher.showEntryText(), "III6");
}

// The score's key is the last resort, and without a score there may be no key at all. A key in the
// row beats the score's, provided the entry that carries it is the one consulted.
TEST (AnalysisTokenEditorLogic, ScoreKeyIsTheFallbackKey)
{
    AnalysisRow row (1);
    menc::ScoreInfo info;
    info.key = cMinor;
    AnalysisTokenEditorLogic withScore (*row.tokens[0], TheoryLineDisplay::romanNumerals, Role::teacher, &info);
    EXPECT_EQ (withScore.keyInEffect(), cMinor);
    juce::String error;
    // This parse also writes VII into the token's override entry, which the checks at the end
    // depend on.
    EXPECT_TRUE (withScore.parseEntry ("VII", error));
    EXPECT_EQ (withScore.editedEntry().getScaleDegree(), 113);

    const AnalysisTokenEditorLogic withoutScore (*row.tokens[0], TheoryLineDisplay::romanNumerals, Role::teacher, nullptr);
    EXPECT_EQ (withoutScore.keyInEffect(), KeyCode::none);

    // A key given by the row wins over the score's; the teacher's entry, once not empty, is
    // the one consulted.
    row.tokens[0]->automaticAnalysis = entryInKey (gMajor);
    // The override still holds the VII from above, which has no key, so the automatic analysis
    // with its G major is not looked at and the score's C minor applies. Once the override is
    // cleared, G major is found.
    EXPECT_EQ (AnalysisTokenEditorLogic (*row.tokens[0], 1, Role::teacher, &info).keyInEffect(), cMinor);
    row.tokens[0]->overrideAnalysis.clear();
    EXPECT_EQ (AnalysisTokenEditorLogic (*row.tokens[0], 1, Role::teacher, &info).keyInEffect(), gMajor);
}

// Walks one token through the four outcomes of a commit. Whether the commit counts as done and
// whether the entry changed are separate questions: unreadable teacher text changes the entry
// without being committed, a restored backup does neither, and refused student text is committed.
TEST (AnalysisTokenEditorLogic, CommitOutcomes)
{
    AnalysisRow row (1);
    auto& token = *row.tokens[0];

    // Teacher: a text the grammar refuses is kept alone in the entry (not the readable
    // prefix), dims the text and is not committed: the editor stays open.
    AnalysisTokenEditorLogic teacher (token, TheoryLineDisplay::romanNumerals, Role::teacher, nullptr);
    EXPECT_EQ (teacher.commitToken ("C:IV=G:I"), Commit::accepted);
    const AnalysisEntry accepted = token.overrideAnalysis;
    EXPECT_EQ (accepted.getText(), "C:IV=G:I");
    EXPECT_FALSE (teacher.isTextDimmed());
    EXPECT_EQ (teacher.commitToken ("V/V/V"), Commit::keptUnreadableText);
    EXPECT_FALSE (AnalysisTokenEditorLogic::isCommitted (Commit::keptUnreadableText));
    EXPECT_TRUE (AnalysisTokenEditorLogic::changesEntry (Commit::keptUnreadableText));
    EXPECT_TRUE (teacher.isTextDimmed());
    EXPECT_EQ (teacher.lastError(), "Improper context for secondary.");
    EXPECT_EQ (token.overrideAnalysis.dump (false), "inputText: 'V/V/V'");
    EXPECT_TRUE (token.overrideAnalysis.isEmpty());
    // A style without a grammar still brings the previous entry back.
    {
        const AnalysisEntry before = token.overrideAnalysis;
        // Style 6 has no grammar, so the text cannot be judged and the entry must be as it was
        // before, text included.
        AnalysisTokenEditorLogic unread (token, 6, Role::teacher, nullptr);
        EXPECT_EQ (unread.commitToken ("V"), Commit::restoredBackup);
        EXPECT_FALSE (AnalysisTokenEditorLogic::isCommitted (Commit::restoredBackup));
        EXPECT_FALSE (AnalysisTokenEditorLogic::changesEntry (Commit::restoredBackup));
        EXPECT_EQ (token.overrideAnalysis.dump (true), before.dump (true));
    }
    EXPECT_EQ (teacher.commitToken ("V"), Commit::accepted);
    EXPECT_FALSE (teacher.isTextDimmed());
    EXPECT_TRUE (teacher.lastError().isEmpty());

    // Student: a refused text is kept alone in the entry, and committed.
    AnalysisTokenEditorLogic student (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr);
    EXPECT_EQ (student.commitToken ("V7"), Commit::accepted);
    // The blank and the line break are trimmed, so the entry keeps V9, and the fields of the V7
    // committed before are gone.
    EXPECT_EQ (student.commitToken (" V9\n"), Commit::keptTypedText);
    EXPECT_TRUE (AnalysisTokenEditorLogic::isCommitted (Commit::keptTypedText));
    EXPECT_EQ (token.studentAnalysis.dump (false), "inputText: 'V9'");
    EXPECT_TRUE (token.studentAnalysis.isEmpty());
    // The teacher's entry is untouched by the student's editor.
    EXPECT_EQ (token.overrideAnalysis.getScaleDegree(), 82);
}

// Sets pitch and chord directly, lets the editor write the text, and commits that text. Two
// styles, three roots and thirteen chords give 78 round trips.
TEST (AnalysisTokenEditorLogic, ShownChordTextsReadBackAsTheSameChord)
{
    // What the editor shows a teacher is committed again unchanged when the field is left as
    // it is; this holds for every chord family, the augmented sixths included.
    const PitchClass roots[] = { PitchClasses::make (Letter::C, Accidental::natural),
                                 PitchClasses::make (Letter::B, Accidental::flat),
                                 PitchClasses::make (Letter::F, Accidental::sharp) };
    const ChordCode chords[] = {
        ChordCode (1539, 1, 0), ChordCode (1538, 2, 0), ChordCode (1537, 3, 0), ChordCode (1540, 1, 0),
        ChordCode (2595, 1, 0), ChordCode (2611, 2, 0), ChordCode (2594, 3, 0), ChordCode (2577, 4, 0),
        ChordCode (2593, 1, 0), ChordCode (1285, 2, 0), ChordCode (2325, 2, 0), ChordCode (2854, 3, 0),
        ChordCode (2839, 3, 0),
    };
    for (const TheoryLineDisplayStyle style : { TheoryLineDisplay::chordSymbols, TheoryLineDisplay::chordTypes })
        for (const PitchClass root : roots)
            for (const ChordCode& chord : chords)
            {
                AnalysisRow row (1);
                auto& token = *row.tokens[0];
                token.overrideAnalysis.setPitch (root);
                token.overrideAnalysis.setChordType (chord);
                AnalysisTokenEditorLogic editor (token, style, Role::teacher, nullptr);
                // No text was set on the entry, so fieldText has to build one from the chord
                // fields.
                const juce::String shown = editor.fieldText();
                SCOPED_TRACE (shown.toStdString());
                ASSERT_TRUE (shown.isNotEmpty());
                EXPECT_EQ (editor.commitToken (shown), Commit::accepted) << editor.lastError();
                EXPECT_EQ (token.overrideAnalysis.getChordType().code(), chord.code());
                EXPECT_EQ (token.overrideAnalysis.getChordType().inversion(), chord.inversion());
                // Chord types write no root, so the commit drops the one set above: C with code
                // 1539 returns with the chord intact and the pitch none.
                EXPECT_EQ (token.overrideAnalysis.getPitch(),
                           style == TheoryLineDisplay::chordSymbols ? root : PitchClasses::none);
            }
}

TEST (AnalysisTokenEditorLogic, ShownIntervalsReadBackWithTheirDirection)
{
    struct Case
    {
        Role role;
        const char* typed;
        const char* shown;
    };
    // Upward is the default and is not written, so M3+ comes back as M3. In +4- the leading plus
    // belongs to the quality and the trailing minus to the direction. M without a number is
    // accepted and shown unchanged.
    const Case cases[] = {
        { Role::student, "m6-", "m6-" },
        { Role::student, "M3", "M3" },
        { Role::student, "M3+", "M3" },
        { Role::teacher, "P12-", "P12-" },
        { Role::teacher, "+4-", "+4-" },
        { Role::teacher, "M", "M" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        AnalysisRow row (1);
        auto& token = *row.tokens[0];
        AnalysisTokenEditorLogic typing (token, TheoryLineDisplay::intervals, c.role, nullptr);
        ASSERT_EQ (typing.commitToken (c.typed), Commit::accepted) << typing.lastError();
        // A copy, because the reopened editor commits into the same token and would otherwise
        // change the value it is compared with.
        const IntervalWord typed = typing.editedEntry().interval;

        // Reopening the editor and leaving the field as it is keeps the interval.
        AnalysisTokenEditorLogic reopened (token, TheoryLineDisplay::intervals, c.role, nullptr);
        EXPECT_EQ (reopened.fieldText(), c.shown);
        ASSERT_EQ (reopened.commitToken (reopened.fieldText()), Commit::accepted) << reopened.lastError();
        EXPECT_EQ (reopened.editedEntry().interval, typed);
    }

    // The teacher's fallback to the automatic analysis shows the direction too.
    AnalysisRow row (1);
    row.tokens[0]->automaticAnalysis.interval = IntervalWord (IntervalQuality::minor, 3, 0, false);
    EXPECT_EQ (AnalysisTokenEditorLogic (*row.tokens[0], TheoryLineDisplay::intervals, Role::teacher, nullptr).fieldText(), "m3-");
}

TEST (AnalysisTokenEditorLogic, ShownRomanNumeralsReadBackAsTheSameAnswer)
{
    // A numeral typed in the key in effect is shown back in its written form; leaving the field
    // as it is must keep the same answer.
    struct Case
    {
        KeyCodeValue key;
        const char* typed;
        const char* shown;
    };
    // The text may change while the answer does not. In C minor vio7 comes back as #vi/o7, in C
    // major bii6 as n6 and CV64 as Cad64, but reading the new text must give the fields that the
    // first typing gave.
    const Case cases[] = {
        { cMinor, "vio7", "#vi/o7" },
        { cMinor, "vi/o65", "#vi/o65" },
        { cMinor, "vio", "#vio" },
        { cMajor, "bii6", "n6" },
        { cMajor, "bii7", "n7" },
        { cMajor, "N6", "N6" },
        { cMinor, "V7/V", "V7/V" },
        { cMajor, "C:IV=G:I", "C:IV=G:I" },
        { cMinor, "Ger65", "Ger65" },
        { cMajor, "Fr43", "Fr43" },
        { cMajor, "It6", "It6" },
        { cMinor, "viio7", "viio7" },
        { cMajor, "vii/o42", "vii/o42" },
        // A cadential six-four keeps its usage.
        { cMajor, "Cad64", "Cad64" },
        { cMinor, "cad64", "cad64" },
        { cMajor, "CV64", "Cad64" },
        { cMajor, "G:Cad64", "G:Cad64" },
    };
    for (const Role role : { Role::student, Role::teacher })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (role == Role::student ? "student " : "teacher ") + c.typed);
            AnalysisRow row (2);
            row.tokens[0]->automaticAnalysis = entryInKey (c.key);
            AnalysisTokenEditorLogic typing (*row.tokens[1], TheoryLineDisplay::romanNumerals, role, nullptr);
            ASSERT_EQ (typing.commitToken (c.typed), Commit::accepted) << typing.lastError();
            // Taken as a string before the second editor overwrites the entry. It includes the
            // usage, so a Cad64 that came back as a plain six-four would fail.
            const std::string typedFields = romanFields (typing.editedEntry());

            AnalysisTokenEditorLogic reopened (*row.tokens[1], TheoryLineDisplay::romanNumerals, role, nullptr);
            EXPECT_EQ (reopened.fieldText(), c.shown);
            EXPECT_EQ (reopened.commitToken (reopened.fieldText()), Commit::accepted) << reopened.lastError();
            EXPECT_EQ (romanFields (reopened.editedEntry()), typedFields);
        }
}

TEST (AnalysisTokenEditorLogic, ShownSeventhChordsKeepTheirSeventh)
{
    // A compact name leaves out a seventh equal to the triad; it is written out where the
    // figures or the augmented triad would not bring the seventh back.
    struct Case
    {
        Role role;
        TheoryLineDisplayStyle style;
        const char* typed;
        const char* shown;
    };
    // Cmm6 must not shrink to Cm6, since the figure 6 alone would be read as a triad's and the
    // seventh lost. With CMM7 the figure itself says seventh, so CM7 is enough. CMM53 shows that
    // the figures can be shortened, to CMM5, while both quality letters stay.
    const Case cases[] = {
        { Role::student, TheoryLineDisplay::chordSymbols, "Cmm6", "Cmm6" },
        { Role::student, TheoryLineDisplay::chordSymbols, "CMM53", "CMM5" },
        { Role::student, TheoryLineDisplay::chordTypes, "oo64", "oo4" },
        { Role::student, TheoryLineDisplay::chordTypes, "oo63", "oo63" },
        { Role::teacher, TheoryLineDisplay::chordTypes, "AA7", "++7" },
        { Role::teacher, TheoryLineDisplay::chordSymbols, "EbAA43", "Eb++43" },
        // Seventh figures carry the seventh: the compact name stays.
        { Role::teacher, TheoryLineDisplay::chordSymbols, "CMM7", "CM7" },
        { Role::student, TheoryLineDisplay::chordTypes, "mm65", "m65" },
        { Role::teacher, TheoryLineDisplay::chordTypes, "oo7*", "o7*" },
        { Role::teacher, TheoryLineDisplay::chordTypes, "Mm7", "Mm7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        AnalysisRow row (1);
        auto& token = *row.tokens[0];
        AnalysisTokenEditorLogic typing (token, c.style, c.role, nullptr);
        ASSERT_EQ (typing.commitToken (c.typed), Commit::accepted) << typing.lastError();
        const ChordCode typed = typing.editedEntry().getChordType();
        const PitchClass root = typing.editedEntry().getPitch();

        AnalysisTokenEditorLogic reopened (token, c.style, c.role, nullptr);
        EXPECT_EQ (reopened.fieldText(), c.shown);
        ASSERT_EQ (reopened.commitToken (reopened.fieldText()), Commit::accepted) << reopened.lastError();
        EXPECT_EQ (reopened.editedEntry().getChordType().code(), typed.code());
        EXPECT_EQ (reopened.editedEntry().getChordType().inversion(), typed.inversion());
        EXPECT_EQ (reopened.editedEntry().getPitch(), root);
    }
}

// Every spelling of a quality mark, typed as the teacher's answer or as the student's, reads
// as the canonical spelling and grades equal to it; the editor shows it back canonical. Texts
// with two marks, a mark without numeral or a mark inside the figures are refused.
TEST (AnalysisTokenEditorLogic, QualityMarksOfEverySpellingGradeAsTheCanonicalOne)
{
    struct Spellings
    {
        const char* canonical;
        std::vector<const char*> others;
    };
    const std::vector<Spellings> table = {
        { "ii/o42", { "ii\u00f842", "ii\u00d842", "ii|42" } },
        { "vii/o7", { "vii\u00f87", "vii\u00d87", "vii|7" } },
        { "vii/o7/V", { "vii\u00f87/V" } },
        { "viio7", { "vii\u00b07", "vii\u00ba7" } },
        { "viio6", { "vii\u00b06" } },
        { "iio", { "ii\u00b0" } },
    };
    PointDistribution distribution;
    distribution.setDefaultPointsAndErrors (AssessmentTypes::romanAnalysis);
    // Taken as the points for a flawless answer. It must be above 0, or full marks could not be
    // told from the 0 that refused texts get.
    const double full = distribution.getValue (0);
    ASSERT_GT (full, 0.0);

    // The entry that the editor of the role leaves on a fresh token for the typed text.
    const auto typedEntry = [] (const juce::String& typed, Role role, juce::String& shownBack)
    {
        AnalysisRow row (2);
        row.tokens[0]->automaticAnalysis = entryInKey (cMajor);
        graph::AnalysisToken& token = *row.tokens[1];
        {
            AnalysisTokenEditorLogic editor (token, TheoryLineDisplay::romanNumerals, role, nullptr);
            EXPECT_EQ (editor.commitToken (typed), Commit::accepted) << editor.lastError();
        }
        // Asked from a new editor, so the text comes from what is on the token and not from the
        // state of the editor that committed.
        shownBack = AnalysisTokenEditorLogic (token, TheoryLineDisplay::romanNumerals, role, nullptr).fieldText();
        // The entry is returned by value, which is needed because the row and its token end with
        // this call.
        return role == Role::student ? token.studentAnalysis : token.overrideAnalysis;
    };
    const auto grade = [&distribution] (const AnalysisEntry& student, const AnalysisEntry& teacher)
    {
        // Grading writes points and errors into the entry it grades, so a copy is graded and one
        // student entry can be used for several comparisons.
        AnalysisEntry gradee (student);
        gradeRomanNumeral (gradee, teacher, distribution, false);
        return gradee.getPointsAndErrors().getPointsAchieved();
    };

    for (const auto& row : table)
    {
        juce::String shown;
        const AnalysisEntry teacherCanonical = typedEntry (row.canonical, Role::teacher, shown);
        const AnalysisEntry studentCanonical = typedEntry (row.canonical, Role::student, shown);
        // The baseline: if the canonical pair did not earn full points, the comparisons below
        // would prove nothing about the spellings.
        ASSERT_DOUBLE_EQ (grade (studentCanonical, teacherCanonical), full) << row.canonical;
        for (const char* other : row.others)
        {
            // The literal holds UTF-8 bytes. Passing them to juce::String as a plain char pointer
            // would not decode them, so the encoding is stated.
            const juce::String typed = juce::String (juce::CharPointer_UTF8 (other));
            SCOPED_TRACE (typed.toStdString() + " for " + row.canonical);
            for (const Role role : { Role::teacher, Role::student })
            {
                const AnalysisEntry entry = typedEntry (typed, role, shown);
                // Compared within one role, because student flags can read the same text
                // differently, as ii/o6 showed with inv0 for the teacher and inv11 for the
                // student.
                EXPECT_EQ (romanFields (entry), romanFields (role == Role::teacher ? teacherCanonical : studentCanonical));
                EXPECT_EQ (shown, juce::String (row.canonical));
            }
            // Graded crosswise: the other spelling on the teacher's side against the canonical
            // answer, then on the student's side.
            EXPECT_DOUBLE_EQ (grade (studentCanonical, typedEntry (typed, Role::teacher, shown)), full);
            EXPECT_DOUBLE_EQ (grade (typedEntry (typed, Role::student, shown), teacherCanonical), full);
        }
    }

    // Nonsense with quality marks is refused as other nonsense is: the teacher's entry and
    // the student's keep only the text (drawn marked), which grading charges in full.
    const char* const refused[] = {
        "ii\u00f8o7", "ii\u00f8\u00f87", "vii\u00b0\u00b07", "ii\u00f8\u00b07", "ii/o\u00f87", // two marks
        "\u00f8", "\u00f87", "\u00b0", "\u00d842", "C:\u00f8", "V/\u00f87",                    // no numeral
        "ii4\u00f82", "vii6\u00b0", "ii42\u00f8", "V6\u00b04",                                 // inside figures
    };
    for (const char* text : refused)
    {
        const juce::String typed = juce::String (juce::CharPointer_UTF8 (text));
        SCOPED_TRACE (typed.toStdString());
        AnalysisRow row (2);
        row.tokens[0]->automaticAnalysis = entryInKey (cMajor);
        graph::AnalysisToken& token = *row.tokens[1];
        AnalysisEntry parsed;
        juce::String error;
        // Calls the grammar directly with the student flags, which accept some interval texts that
        // the teacher's refuse. The refusal thus comes from the grammar and not from the editor.
        EXPECT_FALSE (parseRomanNumeral (parsed, typed, ParseFlags::studentEntry, cMajor, error));
        EXPECT_TRUE (error.isNotEmpty());
        {
            AnalysisTokenEditorLogic teacher (token, TheoryLineDisplay::romanNumerals, Role::teacher, nullptr);
            // A readable V goes in first, so that the empty entry after the refusal shows that its
            // fields were removed.
            EXPECT_EQ (teacher.commitToken ("V"), Commit::accepted);
            EXPECT_EQ (teacher.commitToken (typed), Commit::keptUnreadableText);
            EXPECT_TRUE (token.overrideAnalysis.isEmpty());
            EXPECT_EQ (token.overrideAnalysis.getText(), typed);
            // Makes way for a readable teacher's answer, because the grading at the end compares
            // the student's entry with it.
            token.overrideAnalysis.clear();
            EXPECT_EQ (teacher.commitToken ("V"), Commit::accepted);
        }
        AnalysisTokenEditorLogic student (token, TheoryLineDisplay::romanNumerals, Role::student, nullptr);
        EXPECT_EQ (student.commitToken (typed), Commit::keptTypedText);
        EXPECT_EQ (token.studentAnalysis.getText(), typed);
        EXPECT_DOUBLE_EQ (grade (token.studentAnalysis, token.overrideAnalysis), 0.0);
    }
}
