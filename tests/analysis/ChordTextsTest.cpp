/*
 * Pins the texts made from chord, note-role and scale-degree codes, and the harmonic function of a
 * chord on a degree. Each test walks a table of codes with expected results and streams the code
 * into the failure message, so a broken row can be told from its neighbours. The tests share
 * nothing but the two key constants, used for the numerals. Codes that stand for nothing are part
 * of the tables and must give an empty text or zero.
 */
#include "analysis/ChordTables.h"

#include <gtest/gtest.h>

#include <map>

namespace analysis_chord_texts_test
{

namespace
{
// Both modes are needed because the numerals of steps 3, 6 and 7 depend on them: degree 0x31 reads
// bIII in major but III in minor.
const KeyCodeValue cMajor = makeKeyCode (8, Mode::major);
const KeyCodeValue cMinor = makeKeyCode (5, Mode::minor);
} // namespace

TEST (ChordTexts, Figures)
{
    // Figures by inversion field for a three-note and a four-note chord.
    struct Row { int inversion; const char* threeNotes; const char* fourNotes; };
    // With three notes, fields 6 to 9 give 7, 65, 43 and 42, the figures that four notes give at 1
    // to 4. Four notes in turn give 5 and 63 at 6 and 7. Fields 0 and 12 yield no figures for
    // either count.
    const Row rows[] = {
        { 0, "", "" }, { 1, "", "7" }, { 2, "6", "65" }, { 3, "64", "43" }, { 4, "", "42" },
        { 5, "4", "" }, { 6, "7", "5" }, { 7, "65", "63" }, { 8, "43", "" }, { 9, "42", "" },
        { 10, "", "4" }, { 11, "", "6" }, { 12, "", "" }, { 15, "5*", "7*" },
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ (ChordCode (ChordType::minorTriad, row.inversion, 0).figureText (false), row.threeNotes) << row.inversion;
        EXPECT_EQ (ChordCode (ChordType::majorSeventh, row.inversion, 0).figureText (false), row.fourNotes) << row.inversion;
        // The augmented sixths follow their note count.
        EXPECT_EQ (ChordCode (ChordType::germanSixth, row.inversion, 0).figureText (false), row.fourNotes) << row.inversion;
    }

    // A root-position triad shows "53" only when forced; the Italian sixth always does.
    EXPECT_EQ (ChordCode (ChordType::majorTriad, 1, 0).figureText (true), "53");
    EXPECT_EQ (ChordCode (ChordType::italianSixth, 1, 0).figureText (false), "53");
    EXPECT_EQ (ChordCode (ChordType::italianSixth, 2, 0).figureText (false), "6");
    EXPECT_EQ (ChordCode (ChordType::dominantSeventh, 1, 0).figureText (true), "7");
    // Neither three nor four notes: no figures.
    EXPECT_EQ (ChordCode (0x203, 2, 0).figureText (true), "");
    EXPECT_EQ (ChordCode().figureText (true), "");
}

TEST (ChordTexts, RomanNumerals)
{
    const ChordCode major (ChordType::majorTriad, 1, 0);
    struct Row { ScaleDegreeCode degree; const char* inMajor; const char* inMinor; };
    // The high hex digit of a degree is the step, the low digit its alteration: 1 lowered, 2
    // plain, 3 raised. Minor counts steps 3 and 6 from their lowered form, so 0x31 is III and 0x32
    // is #III, while step 7 reads VII for both 0x71 and 0x72. The last row has no step, an
    // alteration of 4 and a step of 8, and gives empty texts.
    const Row rows[] = {
        { 0x11, "bI", "bI" }, { 0x12, "I", "I" }, { 0x13, "#I", "#I" },
        { 0x21, "N", "N" }, { 0x22, "II", "II" }, { 0x23, "#II", "#II" },
        { 0x31, "bIII", "III" }, { 0x32, "III", "#III" }, { 0x33, "#III", "#III" },
        { 0x41, "bIV", "bIV" }, { 0x42, "IV", "IV" }, { 0x43, "#IV", "#IV" },
        { 0x51, "bV", "bV" }, { 0x52, "V", "V" }, { 0x53, "#V", "#V" },
        { 0x61, "bVI", "VI" }, { 0x62, "VI", "#VI" }, { 0x63, "#VI", "#VI" },
        { 0x71, "bVII", "VII" }, { 0x72, "VII", "VII" }, { 0x73, "#VII", "#VII" },
        { 0, "", "" }, { 0x14, "", "" }, { 0x82, "", "" },
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ (major.romanNumeralText (row.degree, cMajor), row.inMajor) << row.degree;
        EXPECT_EQ (major.romanNumeralText (row.degree, cMinor), row.inMinor) << row.degree;
    }

    // Minor and diminished chords are written in lower case, signs and all.
    EXPECT_EQ (ChordCode (ChordType::minorTriad, 2, 0).romanNumeralText (0x22, cMajor), "ii");
    // The case follows the chord and not the key, so vii is expected in minor here and in major on
    // the next line.
    EXPECT_EQ (ChordCode (ChordType::diminishedSeventh, 1, 0).romanNumeralText (0x72, cMinor), "vii");
    EXPECT_EQ (ChordCode (ChordType::halfDiminishedSeventh, 1, 0).romanNumeralText (0x72, cMajor), "vii");
    EXPECT_EQ (ChordCode (ChordType::minorTriad, 1, 0).romanNumeralText (0x61, cMajor), "bvi");
    EXPECT_EQ (ChordCode (ChordType::minorTriad, 1, 0).romanNumeralText (0x21, cMajor), "n");
    EXPECT_EQ (ChordCode (ChordType::diminishedTriad, 1, 0).romanNumeralText (0x43, cMajor), "#iv");
    EXPECT_EQ (ChordCode (ChordType::augmentedTriad, 1, 0).romanNumeralText (0x31, cMajor), "bIII");

    // The augmented sixths have names of their own on their degrees.
    EXPECT_EQ (ChordCode (ChordType::italianSixth, 2, 0).romanNumeralText (0x43, cMinor), "It");
    EXPECT_EQ (ChordCode (ChordType::germanSixth, 2, 0).romanNumeralText (0x43, cMinor), "Ger");
    EXPECT_EQ (ChordCode (ChordType::frenchSixth, 3, 0).romanNumeralText (0x22, cMinor), "Fr");
    EXPECT_EQ (ChordCode (ChordType::swissSixth, 3, 0).romanNumeralText (0x23, cMinor), "Sw");
    // Fr belongs to degree 0x22; on 0x43, where It and Ger have their place, the French sixth
    // falls back to the plain numeral.
    EXPECT_EQ (ChordCode (ChordType::frenchSixth, 3, 0).romanNumeralText (0x43, cMinor), "#IV");
}

TEST (ChordTexts, Names)
{
    struct Case { int code; TextStyle style; const char* name; };
    // Style 4 gives words, 2 symbols and 1 letters, so 1537 is o or d. Adding 0x200 shortens a
    // doubled sign: 2611 goes from MM to M and 2577 from oo to o, while 2595 stays Mm because its
    // letters differ.
    const Case cases[] = {
        { 1538, 4, "minor triad" }, { 1538, 2, "m" }, { 1537, 2, "o" }, { 1537, 1, "d" }, { 1540, 2, "+" },
        { 2595, 2, "Mm" }, { 2595, 0x202, "Mm" }, { 2595, 1, "Mm" }, { 2595, 4, "major-minor seventh" },
        { 2594, 4, "minor-minor seventh" }, { 2611, 4, "major-major seventh" },
        { 2611, 2, "MM" }, { 2611, 0x202, "M" }, { 2611, 0x201, "M" },
        { 2593, 2, "om" }, { 2593, 1, "dm" }, { 2593, 4, "half-diminished seventh" },
        { 2577, 4, "fully-diminished seventh" }, { 2577, 2, "oo" }, { 2577, 0x202, "o" },
        { 2612, 2, "+M" }, { 2612, 4, "augmented-major seventh" }, { 2610, 1, "mM" },
        { 1285, 4, "Italian augmented sixth" }, { 1285, 2, "It" },
        { 2325, 4, "German augmented sixth" }, { 2325, 1, "Ger" },
        { 2854, 4, "French augmented sixth" }, { 2854, 0x202, "Fr" },
        { 2839, 4, "Swiss augmented sixth" }, { 2839, 2, "Sw" },
        { 0, 4, "" }, { 0xB00, 4, "" }, { 0x703, 2, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ (ChordCode (c.code, 1, 0).nameText (c.style), c.name) << c.code << " style " << c.style;
}

TEST (ChordTexts, HarmonicFunctions)
{
    const int T = 1, PD = 4, D = 5;
    const ChordCode major (1539, 1, 0), minor (1538, 1, 0), diminished (1537, 1, 0), augmented (1540, 1, 0),
        italian (1285, 2, 0), german (2325, 2, 0), french (2854, 3, 0), swiss (2839, 3, 0);
    struct Row { ScaleDegreeCode degree; ChordCode chord; int function; };
    // The function depends on the pair, not on the degree alone: on 0x62 a minor triad gives T but
    // a major or diminished one PD, and on 0x61 a minor triad gives 0 where a major one gives T.
    // Zero means no function.
    const Row rows[] = {
        { 0x12, major, T }, { 0x12, minor, T }, { 0x12, diminished, 0 },
        { 0x21, major, PD }, { 0x21, augmented, PD }, { 0x21, minor, 0 },
        { 0x22, minor, PD }, { 0x22, diminished, PD }, { 0x22, french, PD }, { 0x22, major, 0 },
        { 0x23, swiss, PD }, { 0x23, german, 0 },
        { 0x31, major, PD }, { 0x32, minor, PD }, { 0x42, augmented, PD }, { 0x71, major, PD },
        { 0x43, italian, PD }, { 0x43, german, PD }, { 0x43, french, 0 }, { 0x43, diminished, 0 },
        { 0x52, major, D }, { 0x52, minor, D },
        { 0x61, major, T }, { 0x61, augmented, T }, { 0x61, minor, 0 },
        { 0x62, minor, T }, { 0x62, major, PD }, { 0x62, diminished, PD },
        { 0x72, diminished, D }, { 0x72, ChordCode (2577, 1, 0), D }, { 0x72, major, 0 },
        { 0x11, major, 0 }, { 0x33, major, 0 }, { 0x73, diminished, 0 }, { 0, major, 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ (harmonicFunctionOfChord (row.chord, row.degree), row.function)
            << row.degree << " chord " << row.chord.code();
}

TEST (NoteRoleTexts, EveryRoleCode)
{
    // Where the low four bits are 9 or 10, the high four pick the pattern: 121 is 7 * 16 + 9 and
    // reads 7-6, 170 is 10 * 16 + 10 and reads R2-3. The labels NT to PED appear under three
    // codes, the second and third 80 and 96 above the first.
    const std::map<int, std::string> labels = {
        { 2, "NT" }, { 82, "NT" }, { 98, "NT" }, { 3, "PT" }, { 83, "PT" }, { 99, "PT" },
        { 4, "ET" }, { 84, "ET" }, { 100, "ET" }, { 5, "CT" }, { 85, "CT" }, { 101, "CT" },
        { 6, "APP" }, { 86, "APP" }, { 102, "APP" }, { 7, "ANT" }, { 87, "ANT" }, { 103, "ANT" },
        { 8, "PED" }, { 88, "PED" }, { 104, "PED" }, { 9, "SUS" }, { 10, "RET" }, { 11, "ORN" },
        { 12, "NHT" }, { 17, "1" }, { 33, "3" }, { 49, "5" }, { 65, "7" },
        { 121, "7-6" }, { 137, "4-3" }, { 153, "9-8" }, { 169, "2-3" }, { 170, "R2-3" },
        { 185, "2-1" }, { 202, "R7-8" },
    };
    // Walking the full byte range also catches a label given to a code that the table leaves out,
    // since a code not found must give an empty text.
    for (int code = 0; code < 256; ++code)
    {
        const auto it = labels.find (code);
        EXPECT_EQ (NoteRole (code).toText(), it == labels.end() ? "" : it->second) << code;
    }
    // A 4-3 retardation and a 7-8 suspension have no label.
    EXPECT_EQ (NoteRole (NoteRole::pattern43, NoteRole::retardation).toText(), "");
    EXPECT_EQ (NoteRole (NoteRole::pattern78, NoteRole::suspension).toText(), "");
}

TEST (ScaleDegreeTexts, WordsAndSymbols)
{
    struct Case { ScaleDegreeCode degree; TextStyle style; const char* text; };
    // The low bits of the style choose the form: 4 words, 5 plus and minus signs, 1 and 2 flats
    // and sharps. Higher bits make no difference in these rows, so 0x44 acts as 4 and 0x15 as 5.
    // The decimal codes are packed alike: 97 is 0x61, a lowered step 6, hence b6 or -6.
    const Case cases[] = {
        { 0x12, 4, "tonic" }, { 0x22, 4, "supertonic" }, { 0x32, 4, "mediant" }, { 0x42, 4, "subdominant" },
        { 0x52, 4, "dominant" }, { 0x62, 4, "submediant" }, { 0x72, 4, "leading tone" },
        { 113, 4, "subtonic" }, { 67, 4, "raised subdominant" }, { 97, 4, "lowered submediant" },
        { 0x73, 4, "raised leading tone" }, { 0x31, 0x44, "lowered mediant" }, { 0x82, 4, "" },
        { 97, 5, "-6" }, { 67, 5, "+4" }, { 97, 1, "b6" }, { 97, 2, "b6" }, { 67, 2, "#4" },
        { 82, 2, "5" }, { 82, 5, "5" }, { 113, 0x15, "-7" },
        { 0, 4, "" }, { 0, 2, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ (scaleDegreeToText (c.degree, c.style), c.text) << c.degree << " style " << c.style;
}

} // namespace analysis_chord_texts_test
