/*
 * Runs the parsers for typed answers (intervals, pitches, scale degrees, chords, keys and modes)
 * against tables of accepted and refused texts. For the answer forms, parse picks the parser,
 * which fills an AnalysisEntry or writes a message, and summary turns the written fields into a
 * short string to compare. Further tests call the helpers for interval qualities, figured
 * inversions, key names and code building directly. A final sweep over short texts checks that a
 * refusal and a message go together, and the last test covers text outside ASCII.
 */
#include "analysis/AnalysisGrammar.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
enum class Form { interval, pitch, pitchClass, degree, chordSymbol, chordType };

const char* formName (Form form)
{
    switch (form)
    {
        case Form::interval:    return "interval";
        case Form::pitch:       return "pitch";
        case Form::pitchClass:  return "pitch class";
        case Form::degree:      return "degree";
        case Form::chordSymbol: return "chord symbol";
        case Form::chordType:   return "chord type";
    }
    return "";
}

// Gives the parsers one signature so that tables and loops can treat the forms alike. Flags reach
// the interval and chord parsers; for pitches and degrees they have no effect.
bool parse (Form form, AnalysisEntry& entry, const juce::String& text, std::uint32_t flags, juce::String& error)
{
    switch (form)
    {
        case Form::interval:    return parseIntervalAnswer (entry, text, flags, error);
        // The bool decides whether an octave may follow: "F#4" is accepted as a pitch but refused
        // as a pitch class.
        case Form::pitch:       return parsePitchAnswer (entry, text, true, error);
        case Form::pitchClass:  return parsePitchAnswer (entry, text, false, error);
        case Form::degree:      return parseScaleDegreeAnswer (entry, text, error);
        // The bool asks for a root in front of the quality. With it "C" alone is accepted, leaving
        // chord 0, while "C7" is refused because the figure has no quality before it.
        case Form::chordSymbol: return parseChordSymbol (entry, text, true, flags, error);
        case Form::chordType:   return parseChordSymbol (entry, text, false, flags, error);
    }
    return false;
}

// The fields an answer form writes, in a short readable form.
std::string summary (Form form, const AnalysisEntry& e)
{
    switch (form)
    {
        case Form::interval:
        {
            // Compound sizes are split into a number and whole octaves of seven steps: 10 is 3 +
            // 7, so n3 x1. An octave stays n8, which makes 15 into 8 + 7, n8 x1, and 113 into 8 +
            // 15 * 7, n8 x15. Size 114 would need a sixteenth extra octave and is refused.
            const IntervalWord i = e.interval;
            return "q" + std::to_string (i.quality()) + " n" + std::to_string (i.number()) + " x"
                   + std::to_string (i.extraOctaves()) + (i.isUpward() ? " up" : " down");
        }
        case Form::pitch:
        case Form::pitchClass:
            // In the expected values the pitch code is eight per letter step from C, plus 2 for a
            // natural, one less for a flat and one more for a sharp. F# is 3 * 8 + 3 = 27 and Bb
            // is 6 * 8 + 1 = 49. A part that was not given reads as -1.
            return "pc" + std::to_string (e.getPitch()) + " oct" + std::to_string (e.getOctave());
        case Form::degree:
            // The degree is in the upper hex digit and the accidental in the lower: 1 lowered, 2
            // plain, 3 raised. So "+4" is 0x43 = 67 and "-7" is 0x71 = 113; a lone "+" leaves the
            // degree at 0 and gives 3.
            return "deg" + std::to_string (e.getScaleDegree());
        case Form::chordSymbol:
        case Form::chordType:
        {
            // The code's top hex digit is the chord size that parseFiguredInversion works with:
            // "Mm7" gives 2595 = 0xA23, size 10, and "M" gives 1539 = 0x603, size 6.
            const ChordCode c = e.getChordType();
            return "root" + std::to_string (e.getPitch()) + " chord" + std::to_string (c.code()) + " inv"
                   + std::to_string (c.inversion());
        }
    }
    return {};
}

constexpr std::uint32_t student = ParseFlags::studentEntry;
constexpr std::uint32_t teacher = ParseFlags::teacherEntry;

struct GrammarCase
{
    Form form;
    const char* input;
    // Some texts depend on this: "Mm53" is refused for a teacher but accepted for a student with
    // inversion 6, so that a wrong figure can be recorded as an answer.
    std::uint32_t flags;
    // The summary of an accepted text, or "!" followed by the exact message of a refusal.
    const char* expected;
};

// Refusals carry the whole message, so rewording one in the parser means changing its row here.
// Sizes such as 4294967299, which is 2^32 + 3, would turn into a valid 3 if the digits were read
// into 32 bits without a range check.
const GrammarCase grammarCases[] = {
    // Intervals: quality, compound size, direction.
    { Form::interval, "M3", teacher, "q7 n3 x0 up" },
    { Form::interval, "m6-", teacher, "q5 n6 x0 down" },
    { Form::interval, "P5+", teacher, "q6 n5 x0 up" },
    { Form::interval, "P8", teacher, "q6 n8 x0 up" },
    { Form::interval, "M10", teacher, "q7 n3 x1 up" },
    { Form::interval, "P15", teacher, "q6 n8 x1 up" },
    { Form::interval, "M16", teacher, "q7 n2 x2 up" },
    { Form::interval, "p4", teacher, "q6 n4 x0 up" },
    { Form::interval, "AA4", teacher, "q9 n4 x0 up" },
    { Form::interval, "oo7", teacher, "q3 n7 x0 up" },
    { Form::interval, "M", teacher, "q7 n0 x0 up" },
    { Form::interval, "", teacher, "q15 n0 x0 up" },
    { Form::interval, "dddd3", teacher, "q1 n3 x0 up" },
    { Form::interval, "AAAA3", teacher, "q11 n3 x0 up" },
    { Form::interval, "ddddd5", teacher, "q0 n5 x0 up" },
    { Form::interval, "AAAAA4", teacher, "q12 n4 x0 up" },
    { Form::interval, "ddddd4", teacher, "!The interval quality 'quintuply-diminished' is not compatible with the interval distance '4'" },
    { Form::interval, "AAAAA5", teacher, "!The interval quality 'quintuply-augmented' is not compatible with the interval distance '5'" },
    { Form::interval, "P3", teacher, "!The interval quality 'perfect' is not compatible with the interval distance '3'" },
    { Form::interval, "M12", teacher, "!The interval quality 'major' is not compatible with the interval distance '12'" },
    { Form::interval, "P3", ParseFlags::anyIntervalQuality, "q6 n3 x0 up" },
    { Form::interval, "3M", teacher, "!The interval 3M does not start with an interval quality" },
    { Form::interval, "X3", teacher, "!The interval quality X is not valid." },
    { Form::interval, "M 3", teacher, "!The interval quality M  is not valid." },
    { Form::interval, "dddddd5", teacher, "!The interval quality dddddd is not valid." },
    { Form::interval, "M0", teacher, "!The interval distance 0 is not valid" },
    { Form::interval, "M3x", teacher, "!The melodic interval direction x is invalid." },
    { Form::interval, "M3+-", teacher, "!The melodic interval direction +- is invalid." },
    // The largest size the word holds, and sizes that would wrap or overflow.
    { Form::interval, "P113", teacher, "q6 n8 x15 up" },
    { Form::interval, "M114", teacher, "!The interval distance 114 is not valid" },
    { Form::interval, "M4294967299", teacher, "!The interval distance 4294967299 is not valid" },

    // Pitches and pitch classes.
    { Form::pitch, "F#4", teacher, "pc27 oct4" },
    { Form::pitch, "F#", teacher, "pc27 oct-1" },
    { Form::pitch, " e b 3 ", teacher, "pc17 oct3" },
    { Form::pitch, "", teacher, "pc-1 oct-1" },
    { Form::pitch, "F#10", teacher, "!F#10 is not a valid pitch." },
    { Form::pitch, "F#x", teacher, "!F#x is not a valid pitch." },
    { Form::pitch, "H4", teacher, "!H4 is not a valid pitch." },
    { Form::pitchClass, "F#", teacher, "pc27 oct-1" },
    { Form::pitchClass, "Bb", teacher, "pc49 oct-1" },
    { Form::pitchClass, "F#4", teacher, "!F#4 is not a valid pitch class (contains an octave)." },
    { Form::pitchClass, "H", teacher, "!H is not a valid pitch class." },

    // Scale degrees.
    { Form::degree, "+4", teacher, "deg67" },
    { Form::degree, "-7", teacher, "deg113" },
    { Form::degree, "5", teacher, "deg82" },
    { Form::degree, "3x", teacher, "deg50" },
    { Form::degree, "+", teacher, "deg3" },
    { Form::degree, "-", teacher, "deg1" },
    { Form::degree, "8", teacher, "!8 is not a valid scale degree." },
    { Form::degree, "0", teacher, "!0 is not a valid scale degree." },
    { Form::degree, "x", teacher, "!x is not a valid scale degree." },
    { Form::degree, "--3", teacher, "!--3 is not a valid scale degree." },
    { Form::degree, "4294967299", teacher, "!4294967299 is not a valid scale degree." },
    { Form::degree, "+00000000000000000003", teacher, "deg51" },

    // Chord types.
    { Form::chordType, "Mm7", teacher, "root-1 chord2595 inv1" },
    { Form::chordType, "M7", teacher, "root-1 chord2611 inv1" },
    { Form::chordType, "m7", teacher, "root-1 chord2594 inv1" },
    { Form::chordType, "o7", teacher, "root-1 chord2577 inv1" },
    { Form::chordType, "A7", teacher, "root-1 chord2596 inv1" },
    { Form::chordType, "dm7", teacher, "root-1 chord2593 inv1" },
    { Form::chordType, "/o7", teacher, "root-1 chord2593 inv1" },
    { Form::chordType, "M", teacher, "root-1 chord1539 inv1" },
    { Form::chordType, "m6", teacher, "root-1 chord1538 inv2" },
    { Form::chordType, "M64", teacher, "root-1 chord1539 inv3" },
    { Form::chordType, "Mm42", teacher, "root-1 chord2595 inv4" },
    { Form::chordType, "M43", teacher, "root-1 chord2611 inv3" },
    { Form::chordType, "M43", student, "root-1 chord2611 inv3" },
    { Form::chordType, "Ger65", teacher, "root-1 chord2325 inv2" },
    { Form::chordType, "ger", teacher, "root-1 chord2325 inv2" },
    { Form::chordType, "It6", teacher, "root-1 chord1285 inv2" },
    { Form::chordType, "Fr43", teacher, "root-1 chord2854 inv3" },
    { Form::chordType, "M7*", teacher, "root-1 chord2611 inv15" },
    { Form::chordType, "Mm53", student, "root-1 chord2595 inv6" },
    { Form::chordType, "Mm53", teacher, "!Mm53 is not a valid chord type." },
    { Form::chordType, "M65", student, "root-1 chord2611 inv2" },
    { Form::chordType, "Mm64", teacher, "root-1 chord2595 inv0" },
    { Form::chordType, "Mm64", student, "root-1 chord2595 inv10" },
    { Form::chordType, "M8", teacher, "!M8 is not a valid chord type." },
    { Form::chordType, "x", teacher, "!x is not a valid chord type." },
    { Form::chordType, "7", teacher, "!7 is not a valid chord type." },

    // Chord symbols: a root and a spelled quality.
    { Form::chordSymbol, "CMm7", teacher, "root2 chord2595 inv1" },
    { Form::chordSymbol, "Bbo7", teacher, "root49 chord2577 inv1" },
    { Form::chordSymbol, "F# m 6", teacher, "root27 chord1538 inv2" },
    { Form::chordSymbol, "C", teacher, "root2 chord0 inv0" },
    { Form::chordSymbol, "C7", teacher, "!C7 is not a valid chord symbol." },
    { Form::chordSymbol, "HM", teacher, "!HM is not a valid chord symbol." },
    { Form::chordSymbol, "Cx", teacher, "!Cx is not a valid chord symbol." },
    // French and Swiss sixths begin with letters that also read as accidentals.
    { Form::chordSymbol, "CFr", teacher, "root2 chord2854 inv3" },
    { Form::chordSymbol, "CFr43", teacher, "root2 chord2854 inv3" },
    { Form::chordSymbol, "Cfr", teacher, "root2 chord2854 inv3" },
    { Form::chordSymbol, "CF", teacher, "root2 chord2854 inv3" },
    { Form::chordSymbol, "C#Fr", teacher, "root3 chord2854 inv3" },
    { Form::chordSymbol, "BbFr", teacher, "root49 chord2854 inv3" },
    { Form::chordSymbol, "CSw", teacher, "root2 chord2839 inv3" },
    { Form::chordSymbol, "Ebsw", teacher, "root17 chord2839 inv3" },
    { Form::chordSymbol, "AbGer65", teacher, "root41 chord2325 inv2" },
    { Form::chordSymbol, "Cs", teacher, "root3 chord0 inv0" },
    { Form::chordSymbol, "Cf", teacher, "root1 chord0 inv0" },
    { Form::chordSymbol, "Cs7", teacher, "!Cs7 is not a valid chord symbol." },
    { Form::chordSymbol, "CFx", teacher, "!CFx is not a valid chord symbol." },
};
} // namespace

TEST (AnalysisGrammar, AnswerTable)
{
    for (const GrammarCase& c : grammarCases)
    {
        SCOPED_TRACE (std::string (formName (c.form)) + " '" + c.input + "' flags " + std::to_string (c.flags));
        AnalysisEntry entry;
        // Declared inside the loop because several parsers append to the message; a shared string
        // would carry one row's text into the next.
        juce::String error;
        const bool accepted = parse (c.form, entry, c.input, c.flags, error);
        const std::string expected = c.expected;

        // No summary begins with "!", so the mark cannot be mistaken for one. Rows must not have
        // an empty expected text, since front needs a character.
        if (expected.front() == '!')
        {
            EXPECT_FALSE (accepted);
            EXPECT_EQ (error.toStdString(), expected.substr (1));
        }
        else
        {
            EXPECT_TRUE (accepted);
            EXPECT_TRUE (error.isEmpty()) << error;
            EXPECT_EQ (summary (c.form, entry), expected);
        }
    }
}

TEST (AnalysisGrammar, CommonStartClearsTheEntryAndMessagesAppend)
{
    // An entry full of an earlier answer is cleared by every parser but the interval parser,
    // which writes only the interval.
    AnalysisEntry filled;
    filled.setPitch (10);
    filled.setOctave (3);
    filled.setScaleDegree (0x52);
    filled.setChordType (ChordCode (ChordType::majorTriad, 1, 0));

    AnalysisEntry entry = filled;
    juce::String error;
    // Text made of white space counts as an empty answer: it is accepted, and the entry ends up
    // empty instead of keeping the earlier values.
    EXPECT_TRUE (parseScaleDegreeAnswer (entry, " \t\n", error));
    EXPECT_TRUE (entry.isEmpty());

    // The entry has to be refilled, as the call above has just cleared it.
    entry = filled;
    EXPECT_TRUE (parseIntervalAnswer (entry, "m3", 0, error));
    EXPECT_EQ (entry.getPitch(), 10);
    EXPECT_EQ (entry.getScaleDegree(), 0x52);
    EXPECT_EQ (entry.interval, IntervalWord (IntervalQuality::minor, 3, 0, true));

    // Non-interval messages are appended; interval messages replace.
    error = "Earlier. ";
    // Also shows that the caller must clear the message between calls if it wants this parser's
    // text alone.
    EXPECT_FALSE (parseScaleDegreeAnswer (entry, "9", error));
    EXPECT_EQ (error, "Earlier. 9 is not a valid scale degree.");
    EXPECT_FALSE (parseIntervalAnswer (entry, "Q3", 0, error));
    EXPECT_EQ (error, "The interval quality Q is not valid.");
}

// Case separates "m" from "M" but not the other letters. Repeats may mix case, as in "dD", but not
// signs, so "od" and "+A" fail. Diminished counts down from 5 and augmented up from 7: "ooo" is 5
// - 3 = 2 and "+++" is 7 + 3 = 10. Both an empty and an unreadable text give 15, so a caller that
// accepts the empty one must test for it separately.
TEST (AnalysisGrammar, IntervalQualities)
{
    const std::pair<const char*, int> cases[] = {
        { "p", 6 }, { "P", 6 }, { "M", 7 }, { "m", 5 }, { "o", 4 }, { "d", 4 }, { "D", 4 }, { "+", 8 },
        { "A", 8 }, { "a", 8 }, { "oo", 3 }, { "dD", 3 }, { "++", 9 }, { "aA", 9 }, { "ooo", 2 }, { "+++", 10 },
        { "oooo", 1 }, { "AAAA", 11 }, { "ooooo", 0 }, { "ddddd", 0 }, { "+++++", 12 }, { "aaaaa", 12 },
        { "", 15 }, { "mm", 15 }, { "od", 15 }, { "+A", 15 }, { "oooooo", 15 }, { "x", 15 },
    };
    for (const auto& [text, quality] : cases)
        EXPECT_EQ (parseIntervalQuality (text), quality) << text;
}

TEST (AnalysisGrammar, FiguredInversionColumns)
{
    // (figures, flags, size on entry) -> (accepted, size after, inversion after); inversion
    // starts at -1 so that "unchanged" is visible.
    struct Row { const char* figures; std::uint32_t flags; int size; bool accepted; int sizeAfter; int inversion; };
    // Size 0 stands for not yet known and is filled in from the figures: "7" gives 10, "53" gives
    // 6. Figures that clash with a known size are refused with flags 0 but accepted under 0x8000,
    // as "7" on size 6 shows. The flag does not rescue unknown figures such as "57". A star gives
    // inversion 15 whatever the figures before it.
    const Row rows[] = {
        { "7", 0, 0, true, 10, 1 },       { "753", 0, 10, true, 10, 1 },   { "7", 0, 6, false, 6, 6 },
        { "7", 0x8000, 6, true, 6, 6 },   { "53", 0, 0, true, 6, 1 },      { "5", 0, 6, true, 6, 1 },
        { "5", 0, 10, false, 10, 6 },     { "65", 0, 9, true, 9, 2 },      { "653", 0, 5, false, 5, 7 },
        { "43", 0, 0, true, 10, 3 },      { "643", 0x8000, 6, true, 6, 8 }, { "42", 0, 11, true, 11, 4 },
        { "2", 0, 6, false, 6, 9 },       { "64", 0, 6, true, 6, 3 },      { "64", 0, 10, true, 10, -1 },
        { "64", 0x8000, 10, true, 10, 10 }, { "64", 0, 0, true, 6, 3 },    { "63", 0, 10, false, 10, 7 },
        { "6", 0, 5, true, 5, 2 },        { "6", 0, 10, true, 10, -1 },    { "6", 0x8000, 10, true, 10, 11 },
        { "4", 0, 6, false, 6, 5 },       { "4", 0x8000, 9, true, 9, 10 }, { "4", 0, 0, true, 0, -1 },
        { "7*", 0, 6, true, 10, 15 },     { "5*", 0, 10, true, 6, 15 },    { "*", 0, 10, true, 10, 15 },
        { "", 0, 5, true, 5, 2 },         { "", 0, 6, true, 6, 1 },        { "", 0, 10, true, 10, 1 },
        { "", 0, 9, true, 9, 2 },         { "", 0, 11, true, 11, 3 },      { "", 0, 0, true, 6, 1 },
        { "9", 0, 6, false, 6, 5 },       { "57", 0x8000, 0, false, 0, 5 },
    };
    for (const Row& row : rows)
    {
        // Both are passed by reference and updated in place, so they are set afresh for each row.
        int size = row.size, inversion = -1;
        EXPECT_EQ (parseFiguredInversion (row.figures, row.flags, size, inversion), row.accepted)
            << "'" << row.figures << "' size " << row.size;
        // Refused rows leave the size as it was but still expect an inversion, for example 6 for
        // "7" on size 6. The output is therefore not a sign of success; the return value is.
        EXPECT_EQ (size, row.sizeAfter) << "'" << row.figures << "' size " << row.size;
        EXPECT_EQ (inversion, row.inversion) << "'" << row.figures << "' size " << row.size;
    }
}

// Without a mode name the case of the letter decides: "Bb" is major and "bb" minor, the second b
// being the flat. Names after a hyphen are spelled out in the accepted rows, and "C-mix" is
// refused although "mix" is a mode name by itself. Refusal is reported as 0.
TEST (AnalysisGrammar, KeyAndModeNames)
{
    const auto key = [] (PitchClass tonic, ModeCode mode) { return KeyCode::fromPitchClassAndMode (tonic, mode); };
    const std::pair<const char*, KeyCodeValue> keys[] = {
        { "Bb", key (49, Mode::major) },          { "c#", key (3, Mode::minor) },
        { "F#m", key (27, Mode::minor) },         { "Ebmaj", key (17, Mode::major) },
        { "Ddor", key (10, Mode::dorian) },       { "G-Mixolydian", key (34, Mode::mixolydian) },
        { "e", key (18, Mode::minor) },           { "bb", key (49, Mode::minor) },
        { "A-aeolian", key (42, Mode::minor) },   { "F-IONIAN", key (26, Mode::major) },
        { "Elo", key (18, Mode::locrian) },       { "CM", key (2, Mode::major) },
        { "H", 0 }, { "Cx", 0 }, { "C-", 0 }, { "C-mix", 0 }, { "", 0 }, { "C##", 0 }, { "Cmajors", 0 },
    };
    for (const auto& [text, expected] : keys)
        EXPECT_EQ (parseKeyName (text), expected) << text;
    // Keeps a real key apart from the refusal value. If the key builder gave 0 for Bb, the table
    // row would still pass.
    EXPECT_NE (parseKeyName ("Bb"), 0);

    // Single letters "M" and "m" depend on case, longer names do not. Short forms can overlap, so
    // the longer match matters: "l" is 4 but "lo" is 7, and "mi" is 6 but "mix" is 5. "ionian"
    // gives 0 here even though parseKeyName accepts "F-IONIAN".
    const std::pair<const char*, ModeCode> modes[] = {
        { "M", 1 }, { "m", 6 }, { "", 0 }, { "maj", 1 }, { "mi", 6 }, { "MINOR", 6 }, { "l", 4 },
        { "lo", 7 }, { "mix", 5 }, { "d", 2 }, { "Phr", 3 }, { "ionian", 0 }, { "majorx", 0 }, { "x", 0 },
    };
    for (const auto& [text, expected] : modes)
        EXPECT_EQ (parseModeName (text), expected) << text;

    // Runs one step beyond the modes 1 to 7 at both ends, where all three questions must answer
    // false.
    for (int mode = 0; mode <= 8; ++mode)
    {
        EXPECT_EQ (modeHasMinorThird (mode), mode == 2 || mode == 3 || mode == 6 || mode == 7) << mode;
        EXPECT_EQ (modeHasMinorSixth (mode), mode == 3 || mode == 6 || mode == 7) << mode;
        EXPECT_EQ (modeHasMinorSeventh (mode), mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 7) << mode;
    }
}

TEST (AnalysisGrammar, CodeBuilders)
{
    // The second argument lands in the lowest digit and the third in the middle one: 10, 3, 2
    // gives 0xA23, the code of "Mm7" in the answer table.
    EXPECT_EQ (makeChordCodeValue (10, 3, 2), ChordType::dominantSeventh);
    EXPECT_EQ (makeChordCodeValue (9, 5, 1), ChordType::germanSixth);
    // The accidental comes first in the call but sits in the low digit of the result. In the
    // masked case below, 7 is cut to 3 and 9 to 1, giving 0x13.
    EXPECT_EQ (makeScaleDegreeCode (3, 4), 0x43);
    // Out-of-range parts are masked, never spill into the other field.
    EXPECT_EQ (makeScaleDegreeCode (7, 9), 0x13);
}

TEST (AnalysisGrammar, EveryShortTextIsAcceptedSilentlyOrRefusedWithAMessage)
{
    // All texts of up to three characters over the grammar's own alphabet: no parser may
    // refuse without a message or accept with one.
    const std::string alphabet = "MmPdoA+-#b*C73 4x/";
    std::vector<std::string> texts { "" };
    // Lengthens the texts of the previous round by one character. With 18 characters this makes 1
    // + 18 + 324 + 5832 = 6175 texts, and one more round would multiply the work by about 18.
    for (std::size_t length = 1, first = 0; length <= 3; ++length)
    {
        // Taken before the inner loops because texts grows while they run; testing against the
        // live size would never end the round.
        const std::size_t end = texts.size();
        for (std::size_t i = first; i < end; ++i)
            for (const char c : alphabet)
                texts.push_back (texts[i] + c);
        first = end;
    }

    for (const Form form : { Form::interval, Form::pitch, Form::pitchClass, Form::degree, Form::chordSymbol, Form::chordType })
        for (const std::uint32_t flags : { teacher, student })
            for (const std::string& text : texts)
            {
                AnalysisEntry entry;
                juce::String error;
                const bool accepted = parse (form, entry, juce::String (text), flags, error);
                // One comparison covers both directions: an accepted text with a message fails
                // just like a refused text without one.
                EXPECT_EQ (accepted, error.isEmpty()) << formName (form) << " '" << text << "': " << error;
            }
}

TEST (AnalysisGrammar, MessagesQuoteNonAsciiTextUnchanged)
{
    AnalysisEntry entry;
    juce::String error;
    // The literal is split before the 3, which would otherwise be read as a further digit of the
    // hex escape.
    EXPECT_FALSE (parseIntervalAnswer (entry, juce::String::fromUTF8 ("M\xe2\x99\xaf" "3"), 0, error));
    EXPECT_EQ (error, juce::String::fromUTF8 ("The interval quality M\xe2\x99\xaf is not valid."));

    // Needed because the pitch parser appends its message, so the interval text from above would
    // stay in front of it.
    error.clear();
    EXPECT_FALSE (parsePitchAnswer (entry, juce::String::fromUTF8 ("F\xe2\x99\xaf 4"), true, error));
    // The quoted text has lost the space that was typed before the 4, since pitches are read with
    // spaces removed. The interval parser keeps them, as the "M 3" row shows.
    EXPECT_EQ (error, juce::String::fromUTF8 ("F\xe2\x99\xaf" "4 is not a valid pitch."));
}
