/*
 * Checks the parser that turns a typed roman numeral into the fields of an analysis entry, from
 * whole texts down to its helper steps. Accepted texts are compared through one string that lists
 * the written fields, refused ones through their message. The later tests call the steps
 * separately: compacting chord names to single letters, cutting off a key prefix, classifying
 * characters and looking up the degree. A seeded random run then checks that success and an empty
 * error text go together.
 */
#include "analysis/RomanNumeralGrammar.h"

#include <gtest/gtest.h>

#include <string>

namespace analysis_roman_numeral_grammar_test
{

namespace
{
// The empty name is handled here and never reaches parseKeyName, so a table row can write "" for
// no key.
KeyCodeValue key (const char* name) { return *name == 0 ? KeyCode::none : parseKeyName (name); }

// The fields a roman numeral writes, in a short readable form.
std::string summary (const AnalysisEntry& e)
{
    std::string s = "deg" + std::to_string (e.getScaleDegree()) + " chord" + std::to_string (e.getChordType().code())
                    + " inv" + std::to_string (e.getChordType().inversion()) + " ton" + std::to_string (e.getTonicization())
                    + " key" + std::to_string (e.keyCode());
    // The second chord is listed only for a pivot or secondary entry, so a row without that part
    // also checks that the entry is neither.
    if (e.isPivot() || e.isSecondary())
        s += " deg2:" + std::to_string (e.getScaleDegree2()) + " chord2:" + std::to_string (e.getChordType2().code())
             + " key2:" + std::to_string (e.secondKeyCode());
    if (e.getChordUsage() != 0)
        s += " usage" + std::to_string (e.getChordUsage());
    return s;
}

// Builds the expected text in the same order and spacing as summary; a change to one has to be
// made in the other.
std::string fields (int degree, int chord, int inversion, int tonicization, const char* entryKey)
{
    return "deg" + std::to_string (degree) + " chord" + std::to_string (chord) + " inv" + std::to_string (inversion)
           + " ton" + std::to_string (tonicization) + " key" + std::to_string (key (entryKey));
}

struct Accepted
{
    const char* text;
    const char* keyInEffect;
    std::uint32_t flags;
    // A std::string and not a pointer, because the expected text is put together at run time from
    // fields and its suffixes.
    std::string expected;
};
} // namespace

TEST (RomanNumeralGrammar, AcceptedNumeralsWriteTheirFields)
{
    // Appends the second chord as summary prints it. No inversion of that chord is listed, so a
    // row such as "C:I=G:IV6" does not check the second figures through this part.
    const auto withSecond = [] (std::string first, int degree2, int chord2, const char* key2)
    {
        return first + " deg2:" + std::to_string (degree2) + " chord2:" + std::to_string (chord2) + " key2:"
               + std::to_string (key (key2));
    };
    const std::uint32_t student = ParseFlags::studentEntry;

    // Inversion counts from 1 for root position: "V7" gives 1, "V65" 2 and "I64" 3, while 0 means
    // unspecified. Tonicization is 1 with a key prefix, 2 with a secondary chord and 3 with both,
    // as in "G:V7/V". The pivot rows give 5 where both sides have the same figures and 13 where
    // they differ, as in "C:I=G:IV6". The second chord is 3 or 2 after a slash, but a full code
    // such as 1539 in a pivot.
    const Accepted cases[] = {
        { "V", "", 0, fields (82, 1539, 1, 0, "") },
        { " V 7 ", "", 0, fields (82, 2595, 1, 0, "") },
        { "V65", "", 0, fields (82, 2595, 2, 0, "") },
        { "I64", "", 0, fields (18, 1539, 3, 0, "") },
        { "ii7", "", 0, fields (34, 2594, 1, 0, "") },
        { "bVI", "", 0, fields (97, 1539, 1, 0, "") },
        { "N6", "", 0, fields (33, 1539, 2, 0, "") },
        { "III", "C", 0, fields (50, 1539, 1, 0, "") },
        { "III", "c", 0, fields (49, 1539, 1, 0, "") },
        { "VII", "c", 0, fields (113, 1539, 1, 0, "") },
        { "VI", "a", 0, fields (97, 1539, 1, 0, "") },
        // Augmented sixths: the German sixth is the Swiss form in a major key.
        { "Ger65", "C", 0, fields (35, 2839, 2, 0, "") },
        { "Ger65", "c", 0, fields (67, 2325, 2, 0, "") },
        { "It6", "", 0, fields (67, 1285, 2, 0, "") },
        { "Fr43", "", 0, fields (34, 2854, 3, 0, "") },
        { "F", "", 0, fields (34, 2854, 3, 0, "") },
        { "Sw", "", 0, fields (35, 2839, 3, 0, "") },
        // Half-diminished and diminished sevenths; "/o" never splits a secondary chord.
        { "vii/o7", "", 0, fields (114, 2593, 1, 0, "") },
        { "ii/o", "", 0, fields (34, 2593, 1, 0, "") },
        { "vi/o", "", 0, fields (98, 1537, 1, 0, "") },
        { "vio", "", 0, fields (98, 1537, 1, 0, "") },
        { "vi/o7", "", 0, fields (98, 2593, 1, 0, "") },
        { "vio7", "", 0, fields (98, 2593, 1, 0, "") },
        { "viio7", "", 0, fields (114, 2577, 1, 0, "") },
        // The spellings the numerals are written back in: the raised sixth of a minor key and
        // the Neapolitan's minor form.
        { "#vi/o7", "c", 0, fields (98, 2593, 1, 0, "") },
        { "#vi/o43", "c", 0, fields (98, 2593, 3, 0, "") },
        { "#vi/o", "", 0, fields (98, 1537, 1, 0, "") },
        { "n6", "", 0, fields (33, 1538, 2, 0, "") },
        { "n7", "", 0, fields (33, 2610, 1, 0, "") },
        // Cadential six-four.
        { "Cad64", "", 0, fields (18, 1539, 3, 0, "") + " usage1" },
        { "cad64", "", 0, fields (18, 1538, 3, 0, "") + " usage1" },
        { "CV64", "", 0, fields (18, 1539, 3, 0, "") + " usage1" },
        // Key prefixes.
        { "C", "", 0, fields (0, 0, 0, 1, "C") },
        { "Dm", "", 0, fields (0, 0, 0, 1, "d") },
        { "C:V", "", 0, fields (82, 1539, 1, 1, "C") },
        { "c:i", "", 0, fields (18, 1538, 1, 1, "c") },
        { "Bb:IV", "", 0, fields (66, 1539, 1, 1, "Bb") },
        { "F#m:iv", "", 0, fields (66, 1538, 1, 1, "f#") },
        { "Ebmajor:V", "", 0, fields (82, 1539, 1, 1, "Eb") },
        { ":V", "", 0, fields (82, 1539, 1, 0, "") },
        // A key prefix replaces the key in effect for the numeral.
        { "c:III", "C", 0, fields (49, 1539, 1, 1, "c") },
        // Accepted with nothing set.
        { "b", "", 0, fields (0, 0, 0, 0, "") },
        { "b6", "", 0, fields (0, 0, 0, 0, "") },
        { "", "", 0, fields (0, 0, 0, 0, "") },
        // Flags: the wildcard numeral, no figures meaning no inversion, seventh figures on a triad.
        { "*", "", ParseFlags::wildcard, fields (131, 1551, 1, 0, "") },
        { "V", "", ParseFlags::unspecifiedInversion, fields (82, 1539, 0, 0, "") },
        { "ii/o6", "", 0, fields (34, 2593, 0, 0, "") },
        { "ii/o6", "", student, fields (34, 2593, 11, 0, "") },
        // Secondary and pivot chords.
        { "V7/V", "", 0, withSecond (fields (82, 2595, 1, 2, ""), 82, 3, "") },
        { "G:V7/V", "", 0, withSecond (fields (82, 2595, 1, 3, "G"), 82, 3, "") },
        { "viio7/ii", "", 0, withSecond (fields (114, 2577, 1, 2, ""), 34, 2, "") },
        { "vii/o7/V", "", 0, withSecond (fields (114, 2593, 1, 2, ""), 82, 3, "") },
        { "C:IV=G:I", "", 0, withSecond (fields (66, 1539, 1, 5, "C"), 18, 1539, "G") },
        { "C:ii6=G:vi6", "", 0, withSecond (fields (34, 1538, 2, 5, "C"), 98, 1538, "G") },
        { "C:I=G:IV6", "", 0, withSecond (fields (18, 1539, 1, 13, "C"), 66, 1539, "G") },
        { "C:vi=e:iv7", "", 0, withSecond (fields (98, 1538, 1, 13, "C"), 66, 2594, "e") },
        // A pivot whose second reading names no key keeps only the first reading.
        { "C:IV=I", "", 0, fields (66, 1539, 1, 1, "C") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.text + "\" in " + c.keyInEffect);
        AnalysisEntry entry;
        // Rows that set no degree, such as "C" and "b", expect 0, so a leftover 99 would fail
        // them.
        entry.setScaleDegree (99); // cleared by the parser
        juce::String error;
        EXPECT_TRUE (parseRomanNumeral (entry, c.text, c.flags, key (c.keyInEffect), error)) << error;
        EXPECT_EQ (summary (entry), c.expected);
        // The error starts empty and has to stay so: a text that is accepted must not leave a
        // message behind.
        EXPECT_TRUE (error.isEmpty()) << error;
    }
}

TEST (RomanNumeralGrammar, RefusedTextsCarryTheirMessage)
{
    struct Refused
    {
        const char* text;
        std::uint32_t flags;
        const char* message;
        bool replaces; // else appended to what the error held
    };
    // Messages quote the text after it has been compacted and expanded again, which is why "Ger3"
    // is reported as 'Gr3'. Context and character errors replace the old text, while invalid keys
    // and romans are appended. For "X=IO" this gives two messages in a row with nothing between
    // them.
    const Refused cases[] = {
        { "V/V/V", 0, "Improper context for secondary.", true },
        { "V/V=I", 0, "Improper context for secondary.", true },
        { "I=IV=V", 0, "Improper context for pivot.", true },
        { "V9", 0, "Character '9' is not valid in a roman numeral.", true },
        { "V1", 0, "Character '1' is not valid in a roman numeral.", true },
        { "Q", 0, "Character 'Q' is not valid in a roman numeral.", true },
        { "*", 0, "Character '*' is not valid in a roman numeral.", true },
        { "I\xc3\xa9", 0, "Character '\xc3\xa9' is not valid in a roman numeral.", true },
        { "Cx:V", 0, "Not a valid key: 'Cx:V'.", false },
        { "Cad:V", 0, "Not a valid key: 'Cad:V'.", false },
        { "I+", 0, "Not a valid roman: 'I+'.", false },
        { "X:V", 0, "Not a valid roman: 'X:V'.", false },
        { "76", 0, "Not a valid roman: '76'.", false },
        { "Ger3", 0, "Not a valid roman: 'Gr3'.", false },
        { "viio/V", ParseFlags::inSecondary, "Improper context for secondary.", true },
        { "C:I=G:I", ParseFlags::inPivot, "Improper context for pivot.", true },
        // Both sides of a pivot are read; their messages stay.
        { "X=IO", 0, "Not a valid roman: 'X'.Not a valid roman: 'IO'.", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        AnalysisEntry entry;
        // The error starts with some text so that replacing and appending can be told apart.
        juce::String error ("before. ");
        // fromUTF8 reads the bytes C3 A9 as one character, so the message must quote that whole
        // character and not half of it.
        EXPECT_FALSE (parseRomanNumeral (entry, juce::String::fromUTF8 (c.text), c.flags, KeyCode::none, error));
        const juce::String message = juce::String::fromUTF8 (c.message);
        EXPECT_EQ (error, c.replaces ? message : "before. " + message);
    }
}

TEST (RomanNumeralGrammar, CompactAndExpand)
{
    struct Case
    {
        const char* typed;
        const char* compacted;
        const char* expanded;
    };
    // Chord names are matched in either case and with two or three letters: "GE" and "Ger65" both
    // start with J once compacted. Expanding is therefore not an exact inverse, as "Ger65" comes
    // back as "Gr65". Only a lower-case "/o" becomes the bar; "V/O" stays as typed, and in
    // "ii/o/V" the second slash remains to separate the secondary chord.
    const Case cases[] = {
        { "Ger65", "J65", "Gr65" },       { "GE", "J", "Gr" },           { "gR6", "J6", "Gr6" },
        { "Fr43", "K43", "Fr43" },        { "iT6", "L6", "It6" },        { "Sw", "Z", "Sw" },
        { "vii/o7", "vii|7", "vii/o7" }, { "V/O", "V/O", "V/O" },       { "ii/o/V", "ii|/V", "ii/o/V" },
    };
    for (const auto& c : cases)
    {
        std::string text = c.typed;
        // Compacting changes the string in place, so the next two checks both work on the
        // compacted form.
        compactRomanText (text);
        EXPECT_EQ (text, c.compacted) << c.typed;
        EXPECT_EQ (expandRomanText (text), c.expanded) << c.typed;
    }
    // The optional second argument is put in front of the expanded name.
    EXPECT_EQ (expandRomanText ("J6", 'b'), "bGr6");
}

TEST (RomanNumeralGrammar, KeyPrefix)
{
    struct Case
    {
        const char* text;
        bool accepted;
        const char* key;
        const char* rest;
    };
    // A bare "C", "a" or "Eb" is taken as a key, but "F", "g" and "b" stay in the text, since
    // those letters can also begin a numeral. "X:V" is accepted with its colon still in place and
    // only fails later as a roman, whereas "Cx:V" begins with a key letter and is refused at once.
    const Case cases[] = {
        { "C:V", true, "C", "V" },       { "c:i", true, "c", "i" },      { "Bb:IV", true, "Bb", "IV" },
        { "F#m:iv", true, "f#", "iv" }, { "Ebmajor:V", true, "Eb", "V" }, { "Dm", true, "d", "" },
        { "Eb", true, "Eb", "" },        { "C", true, "C", "" },         { "a", true, "a", "" },
        { "F", true, "", "F" },          { "g", true, "", "g" },         { "b", true, "", "b" },
        { "V", true, "", "V" },          { "bVII", true, "", "bVII" },   { "Cad", true, "", "Cad" },
        { "CI", true, "", "CI" },        { ":V", true, "", "V" },        { "", true, "", "" },
        { "X:V", true, "", "X:V" },      { "Cx:V", false, "", "" },      { "Cdor:ii", true, "", "ii" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::string text = c.text;
        // For a text without a key the result is still compared, with KeyCode::none, so the call
        // has to write it and cannot leave the 99.
        KeyCodeValue found = 99;
        EXPECT_EQ (parseRomanKeyPrefix (text, found), c.accepted);
        // After a refusal neither the key nor the remaining text is checked, so callers should not
        // rely on them.
        if (! c.accepted)
            continue;
        // The row leaves its key empty because the dorian code is built here from pitch class and
        // mode instead of a key name.
        if (std::string (c.text) == "Cdor:ii")
            EXPECT_EQ (found, KeyCode::fromPitchClassAndMode (PitchClasses::make (Letter::C, Accidental::natural), Mode::dorian));
        else
            EXPECT_EQ (found, key (c.key));
        EXPECT_EQ (text, c.rest);
    }
}

TEST (RomanNumeralGrammar, CharacterClasses)
{
    for (const char c : std::string ("CcDdEeFfGgAaBb#:OoRrIiJjNnPpHhYyLlMmXxbIiVvNnGgFfSsJKLZCcad+o|-765432/="))
        EXPECT_TRUE (isRomanNumeralChar (c, false)) << c;
    // The space is refused here although " V 7 " parses, so blanks have to be handled apart from
    // this check. The star is refused only while the wildcard argument is false.
    for (const char c : std::string ("QqWwTtUuk019&*.? "))
        EXPECT_FALSE (isRomanNumeralChar (c, false)) << c;
    EXPECT_TRUE (isRomanNumeralChar ('*', true));
    EXPECT_TRUE (isFigureChar ('*', true));
    // The wildcard argument admits the star and does not loosen the digits.
    EXPECT_FALSE (isFigureChar ('8', true));
    // Only the low eight bits are compared.
    EXPECT_TRUE (isQualityChar (0x12B, false)); // low byte '+'
    // The low byte is zero here. A search with strchr would find the terminator and wrongly report
    // a match.
    EXPECT_FALSE (isKeyPrefixChar (0x100, false));
}

TEST (RomanNumeralGrammar, DegreeTableFollowsTheMode)
{
    struct Case
    {
        const char* roman;
        const char* key;
        // These parts agree with the chord codes in the first test: "G" in C gives size 11, triad
        // 7 and seventh 1, and 11 * 256 + 1 * 16 + 7 = 2839, the code expected for "Ger65" in C.
        int degree, size, triad, seventh, usage;
    };
    // Before the figures: size 0 becomes a triad and a three-note size drops the seventh.
    const Case cases[] = {
        { "III", "C", 50, 6, 3, 0, 0 },  { "iii", "c", 49, 6, 2, 0, 0 }, { "VII", "C", 114, 6, 3, 0, 0 },
        { "VII", "d", 113, 6, 3, 0, 0 }, { "VI", "C", 98, 6, 3, 0, 0 },  { "G", "C", 35, 11, 7, 1, 0 },
        { "G", "a", 67, 9, 5, 1, 0 },    { "G", "", 67, 9, 5, 1, 0 },    { "CI", "", 18, 6, 3, 0, 1 },
        { "ci", "", 18, 6, 2, 0, 1 },    { "iii|", "c", 49, 10, 1, 2, 0 }, { "#vio", "", 98, 6, 1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.roman) + " in " + c.key);
        // Starting from -1, a value no row expects, shows whether the call wrote each checked
        // output. The inversion is passed along but not compared.
        int degree = -1, size = -1, triad = -1, seventh = -1, inversion = -1, function = -1, usage = -1;
        EXPECT_TRUE (parseRomanDegree (c.roman, "", 0, key (c.key), degree, size, triad, seventh, inversion, function, usage));
        EXPECT_EQ (degree, c.degree);
        EXPECT_EQ (size, c.size);
        EXPECT_EQ (triad, c.triad);
        EXPECT_EQ (seventh, c.seventh);
        EXPECT_EQ (usage, c.usage);
        EXPECT_EQ (function, 0);
    }

    int degree = -1, size = -1, triad = -1, seventh = -1, inversion = -1, function = -1, usage = -1;
    EXPECT_TRUE (parseRomanDegree ("#", "7", 0, 0, degree, size, triad, seventh, inversion, function, usage));
    // An accidental alone is accepted and sets nothing, even with a figure. Seven untouched
    // outputs would add up to -7, so one sum covers them together.
    EXPECT_EQ (degree + size + triad + seventh + inversion + function + usage, 0);
    // Degree and figures are looked up separately, and an unknown text in either one is enough to
    // refuse.
    EXPECT_FALSE (parseRomanDegree ("VV", "", 0, 0, degree, size, triad, seventh, inversion, function, usage));
    EXPECT_FALSE (parseRomanDegree ("V", "8", 0, 0, degree, size, triad, seventh, inversion, function, usage));
}

TEST (RomanNumeralGrammar, RandomTextsAreAcceptedSilentlyOrRefusedWithAMessage)
{
    // Characters of every class, separators, digits the grammar refuses and a non-ASCII one.
    const juce::String alphabet = juce::String::fromUTF8 ("IiVvbB#:CcDdEeFfGgAaMmrtwSsNnoO|+-/=765432190*Q \xc3\xa9");
    // The fixed seed makes each run produce the same texts, so a failure can be repeated. Adding
    // or reordering calls to random changes the texts that follow.
    juce::Random random (17);
    const std::uint32_t flagChoices[] = { 0, ParseFlags::studentEntry, ParseFlags::wildcard, ParseFlags::unspecifiedInversion };
    int accepted = 0;
    for (int n = 0; n < 20000; ++n)
    {
        juce::String text;
        // Lengths run from 0 to 11, so the empty text is tried as well.
        const int length = random.nextInt (12);
        // The alphabet is indexed by character and not by byte, so the two-byte letter is drawn
        // whole.
        for (int i = 0; i < length; ++i)
            text += juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);

        AnalysisEntry entry;
        // A fresh error for each text is needed, because some refusals append, and an old message
        // would spoil the check below.
        juce::String error;
        const bool ok = parseRomanNumeral (entry, text, flagChoices[random.nextInt (4)], parseKeyName ("e"), error);
        // The result and the error text must agree in both directions: no refusal without a
        // message and no message on success. ASSERT ends the test at the first text that breaks
        // this, instead of reporting thousands.
        ASSERT_EQ (ok, error.isEmpty()) << text << " -> " << error;
        accepted += ok ? 1 : 0;
    }
    EXPECT_GT (accepted, 100); // the alphabet reaches accepted texts too
}

} // namespace analysis_roman_numeral_grammar_test
