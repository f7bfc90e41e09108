/*
 * Pins down how pitches, intervals, modes, chord qualities, scale degrees and keys are stored as
 * small integers and turned into text and back. The codes are packed: a style holds its form in
 * the low four bits with flags above them, a key code is mode * 16 + tonic index, and a scale
 * degree is degree * 16 + alteration. The tests run from the text functions and parsers up to key
 * arithmetic, which builds on pitch classes and intervals. Invalid input has a defined result,
 * such as empty text, 0 or -1, depending on the function.
 */
#include "music/TheoryVocabulary.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace music_theory_vocabulary_test
{

namespace
{
using namespace Letter;
// The values are the accidental codes 0 to 4 from the double flat up, so natural is 2. Case
// matters in the tables below: b is the flat, while B, from namespace Letter, is the letter.
constexpr AccidentalCode bb = Accidental::doubleFlat, b = Accidental::flat, n = Accidental::natural,
                         s = Accidental::sharp, ss = Accidental::doubleSharp;

constexpr PitchClass pc (LetterCode letter, AccidentalCode accidental)
{
    return PitchClasses::make (letter, accidental);
}

// One expected text per form: letters (style 1), symbols (2), words (4).
struct FormTexts
{
    int code;
    const char* letters;
    const char* symbols;
    const char* words;
};

// Runs one code through the three forms. extraFlags is or-ed into each style, so a row can be
// checked with a flag such as naturals set; the trace names the row's code when a check fails.
template <typename Function>
void expectForms (Function toText, const FormTexts& row, TextStyle extraFlags = 0)
{
    SCOPED_TRACE (row.code);
    EXPECT_EQ (toText (row.code, TextStyles::letters | extraFlags), row.letters);
    EXPECT_EQ (toText (row.code, TextStyles::symbols | extraFlags), row.symbols);
    EXPECT_EQ (toText (row.code, TextStyles::words | extraFlags), row.words);
}
} // namespace

//==============================================================================
TEST (TheoryTexts, Accidentals)
{
    // Wrapping the cast in a lambda gives the text functions one call shape, a plain int and a
    // style, which is what expectForms needs.
    const auto toText = [] (int code, TextStyle style) { return accidentalToText (AccidentalCode (code), style); };
    // Codes 5 and 6 are a gap between the double sharp and the wildcard 7, and give empty text
    // like the codes outside the range. The natural, code 2, is left out here because its text
    // depends on the flag.
    const FormTexts rows[] = {
        { 0, "ff", "bb", "DoubleFlat" }, { 1, "f", "b", "Flat" }, { 3, "s", "#", "Sharp" },
        { 4, "ss", "##", "DoubleSharp" }, { 7, "*", "*", "*" },   { 5, "", "", "" },
        { 6, "", "", "" },               { -1, "", "", "" },      { 8, "", "", "" },
    };
    for (const FormTexts& row : rows)
    {
        expectForms (toText, row);
        expectForms (toText, row, TextStyles::naturals); // the flag touches only the natural
    }

    // A natural is written only when asked for; the form still comes from bits 0-3.
    expectForms (toText, { 2, "", "", "" });
    expectForms (toText, { 2, "n", "n", "Natural" }, TextStyles::naturals);
    // 0x44 is the naturals flag 0x40 plus form 4. In 0x202 the bit 0x200 is neither part of the
    // form nor that flag and changes nothing, which leaves form 2. 0x23 has form 3, none of 1, 2
    // and 4, so it falls back to letters.
    EXPECT_EQ (accidentalToText (n, 0x44), "Natural");
    EXPECT_EQ (accidentalToText (n, 0x42), "n");
    EXPECT_EQ (accidentalToText (s, 0x202), "#");
    EXPECT_EQ (accidentalToText (s, 0), "s"); // any other form value is letters
    EXPECT_EQ (accidentalToText (b, 0x23), "f");
}

TEST (TheoryTexts, LettersOctavesAndPitchClasses)
{
    const char* letters[] = { "C", "D", "E", "F", "G", "A", "B", "*" };
    // Letters count from C = 0 to B = 6, with 7 as the wildcard.
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ (letterToText (LetterCode (code)), letters[code]);
    EXPECT_EQ (letterToText (8), "");
    EXPECT_EQ (letterToText (-1), "");

    EXPECT_EQ (octaveToText (0), "0");
    EXPECT_EQ (octaveToText (9), "9");
    // An octave is one digit, 0 to 9; the values next to that range give empty text.
    EXPECT_EQ (octaveToText (-1), "");
    EXPECT_EQ (octaveToText (10), "");

    EXPECT_EQ (pitchClassToText (pc (F, s), TextStyles::symbols), "F#");
    EXPECT_EQ (pitchClassToText (pc (B, b), TextStyles::letters), "Bf");
    EXPECT_EQ (pitchClassToText (pc (E, bb), TextStyles::words), "EDoubleFlat");
    EXPECT_EQ (pitchClassToText (pc (C, n), TextStyles::symbols), "C");
    EXPECT_EQ (pitchClassToText (pc (C, n), 0x42), "Cn");
    // The wildcard is one star for letter and accidental together, not two, and an empty class
    // stays empty even when 0x44 asks for naturals in words.
    for (TextStyle style : { 1u, 2u, 4u, 0x44u })
    {
        EXPECT_EQ (pitchClassToText (PitchClasses::wildcard, style), "*");
        EXPECT_EQ (pitchClassToText (PitchClasses::none, style), "");
    }
}

TEST (TheoryTexts, IntervalQualitiesAndNumbers)
{
    const auto toText = [] (int code, TextStyle style) { return intervalQualityToText (IntervalQualityCode (code), style); };
    // Perfect sits in the middle at 6, with minor and major at 5 and 7. Codes 4 down to 0 repeat
    // the diminished sign one to five times, and 8 up to 12 do the same for augmented.
    const FormTexts rows[] = {
        { 0, "ddddd", "ooooo", "quintuply-diminished" },
        { 1, "dddd", "oooo", "quadruply-diminished" },
        { 2, "ddd", "ooo", "triply-diminished" },
        { 3, "dd", "oo", "doubly-diminished" },
        { 4, "d", "o", "diminished" },
        { 5, "m", "m", "minor" },
        { 6, "P", "P", "perfect" },
        { 7, "M", "M", "major" },
        { 8, "A", "+", "augmented" },
        { 9, "AA", "++", "doubly-augmented" },
        { 10, "AAA", "+++", "triply-augmented" },
        { 11, "AAAA", "++++", "quadruply-augmented" },
        { 12, "AAAAA", "+++++", "quintuply-augmented" },
        { 13, "", "", "" },
        { 15, "", "", "" },
        { -1, "", "", "" },
    };
    for (const FormTexts& row : rows)
        expectForms (toText, row);

    const char* words[] = { "unison", "second", "third", "fourth", "fifth", "sixth", "seventh", "octave" };
    for (int number = 1; number <= 8; ++number)
    {
        EXPECT_EQ (intervalNumberToText (number, TextStyles::words), words[number - 1]);
        EXPECT_EQ (intervalNumberToText (number, TextStyles::letters), std::to_string (number));
    }
    EXPECT_EQ (intervalNumberToText (8, 1), "8");
    EXPECT_EQ (intervalNumberToText (8, 4), "octave");
    // Words exist for 1 to 8, so 9 has none, but the digit form goes on past the octave: 10 gives
    // "10". Zero is no interval number and is empty in both forms.
    EXPECT_EQ (intervalNumberToText (9, 4), "");
    EXPECT_EQ (intervalNumberToText (10, 2), "10");
    EXPECT_EQ (intervalNumberToText (0, 1), "");
    EXPECT_EQ (intervalNumberToText (0, 4), "");
}

TEST (TheoryTexts, ModesChordQualitiesAndFunctions)
{
    const auto mode = [] (int code, TextStyle style) { return modeToText (ModeCode (code), style); };
    // Codes 1 to 7 are the degree of the major scale on which the mode starts, so major is 1 and
    // minor is 6; 8 is the wildcard.
    const FormTexts modes[] = {
        { 1, "M", "M", "major" },   { 2, "dor", "dor", "dorian" },         { 3, "phr", "phr", "phrygian" },
        { 4, "lyd", "lyd", "lydian" }, { 5, "mix", "mix", "mixolydian" },  { 6, "m", "m", "minor" },
        { 7, "loc", "loc", "locrian" }, { 8, "*", "*", "*" },               { 0, "", "", "" },
        { 9, "", "", "" },
    };
    for (const FormTexts& row : modes)
        expectForms (mode, row);

    const auto quality = [] (int code, TextStyle style) { return chordQualityToText (ChordQualityCode (code), style); };
    // The wildcard is 15 here, not 8 as with the modes; code 8 gives empty text.
    const FormTexts qualities[] = {
        { 1, "d", "o", "diminished" }, { 2, "m", "m", "minor" },    { 3, "M", "M", "major" },
        { 4, "A", "+", "augmented" },  { 5, "L", "L", "Italian" },  { 6, "K", "K", "French" },
        { 7, "Z", "Z", "Swiss" },      { 15, "*", "*", "*" },       { 0, "", "", "" },
        { 8, "", "", "" },
    };
    for (const FormTexts& row : qualities)
        expectForms (quality, row);

    // Harmonic functions use words only for the exact style 4.
    const auto function = [] (int code, TextStyle style) { return harmonicFunctionToText (HarmonicFunctionCode (code), style); };
    const FormTexts functions[] = {
        { 1, "T", "T", "tonic" }, { 4, "PD", "PD", "predominant" }, { 5, "D", "D", "dominant" },
        { 2, "", "", "" },        { 0, "", "", "" },
    };
    for (const FormTexts& row : functions)
        expectForms (function, row);
    // A flag such as 0x40 or 0x20 beside form 4 brings the abbreviation back, unlike accidentals,
    // where 0x44 still means words.
    EXPECT_EQ (harmonicFunctionToText (4, 0x44), "PD");
    EXPECT_EQ (harmonicFunctionToText (1, 0x24), "T");
}

TEST (TheoryTexts, PitchWords)
{
    const PitchWord bFlat3 (B, b, 3);
    EXPECT_EQ (bFlat3.toString (TextStyles::symbols), "Bb3");
    EXPECT_EQ (bFlat3.toString (TextStyles::letters), "Bf3");
    EXPECT_EQ (bFlat3.toString (TextStyles::words), "BFlat3");

    const PitchWord c4 (C, n, 4);
    EXPECT_EQ (c4.toString (TextStyles::symbols), "C4");
    // The naturals flag reaches through the pitch to its accidental: 0x42 gives "Cn4" where plain
    // 2 gives "C4".
    EXPECT_EQ (c4.toString (0x42), "Cn4");
    EXPECT_EQ (c4.toString (0x44), "CNatural4");

    EXPECT_EQ (PitchWord (F, ss, -1).toString (TextStyles::symbols), "F##"); // no octave
    EXPECT_EQ (PitchWord().toString (TextStyles::symbols), "");
    EXPECT_EQ (PitchWord::rest().toString (TextStyles::words), "R");
}

TEST (TheoryTexts, IntervalDescriptions)
{
    // The arguments are quality, number, added octaves and direction, with true for up. The
    // direction is written when flag 0x20 is set, as + or - after the short form or as up or down
    // after the words.
    const IntervalWord majorThirdUp (IntervalQuality::major, 3, 0, true);
    EXPECT_EQ (majorThirdUp.describe (2), "M3");
    EXPECT_EQ (majorThirdUp.describe (0x22), "M3+");
    EXPECT_EQ (majorThirdUp.describe (0x24), "major third up");
    EXPECT_EQ (majorThirdUp.describe (1), "M3");

    const IntervalWord majorTenth (IntervalQuality::major, 3, 1, true);
    // Digits count the added octave, 3 + 7 = 10, while words keep the simple number and put
    // "compound" in front. The compound octave further down becomes 8 + 7 = 15 in the same way.
    EXPECT_EQ (majorTenth.describe (2), "M10");
    EXPECT_EQ (majorTenth.describe (4), "compound major third");

    // The code is quality * 16 + number, negative for a descending interval: 101 is 6 * 16 + 5, a
    // perfect fifth, and 132 is 8 * 16 + 4, an augmented fourth. The plus in "+4" is the sign for
    // augmented, not a direction.
    const IntervalWord fifthDown (IntervalCode (-101));
    EXPECT_EQ (fifthDown.describe (0x21), "P5-");
    EXPECT_EQ (fifthDown.describe (0x24), "perfect fifth down");
    EXPECT_EQ (IntervalWord (IntervalCode (132)).describe (2), "+4");
    EXPECT_EQ (IntervalWord (IntervalCode (132)).describe (1), "A4");
    EXPECT_EQ (IntervalWord (IntervalQuality::perfect, 8, 1, false).describe (0x24), "compound perfect octave down");
    EXPECT_EQ (IntervalWord (IntervalQuality::perfect, 8, 1, false).describe (0x22), "P15-");
}

//==============================================================================
TEST (TheoryParsers, AccidentalsAndLetters)
{
    // Signs are case-sensitive and words are not: "f" is a flat and "F" is refused, but "fLAT"
    // passes. Refusal is -1, because 0 is already the code of the double flat.
    const std::pair<const char*, int> accidentals[] = {
        { "s", s },   { "#", s },   { "Sharp", s },  { "SHARP", s },   { "sharp", s },
        { "f", b },   { "b", b },   { "Flat", b },   { "fLAT", b },
        { "n", n },   { "Natural", n }, { "NATURAL", n },
        { "ss", ss }, { "##", ss }, { "DoubleSharp", ss }, { "doublesharp", ss },
        { "ff", bb }, { "bb", bb }, { "DoubleFlat", bb },
        { "*", Accidental::wildcard },
        { "S", -1 },  { "B", -1 },  { "F", -1 },     { "N", -1 },      { "SS", -1 },
        { "#b", -1 }, { "", -1 },   { "x", -1 },     { "Sharp ", -1 },
    };
    for (const auto& [text, expected] : accidentals)
        EXPECT_EQ (parseAccidental (text), expected) << text;

    // Here "b" is the letter B, though parseAccidental reads the same text as a flat; which one
    // applies depends on the place in the name.
    const std::pair<const char*, int> letters[] = {
        { "C", C }, { "c", C }, { "D", D }, { "e", E }, { "F", F }, { "g", G }, { "A", A },
        { "b", B }, { "B", B }, { "*", Letter::wildcard },
        { "Cb", -1 }, { "H", -1 }, { "", -1 }, { "1", -1 },
    };
    for (const auto& [text, expected] : letters)
        EXPECT_EQ (parseLetter (text), expected) << text;

    // This check is wider than parseAccidental: S, F and N count as accidental characters although
    // none of them alone is an accidental. That is how "CS" comes to be refused below instead of
    // being read as C with "S" left over.
    for (char c : std::string ("Ss#FfbNn"))
        EXPECT_TRUE (isAccidentalChar (c)) << c;
    for (char c : std::string ("BxX*nN"))
        EXPECT_EQ (isAccidentalChar (c), c == 'n' || c == 'N') << c;
}

TEST (TheoryParsers, PitchClassPrefix)
{
    struct Case
    {
        const char* text;
        bool ok;
        int pitchClass;
        const char* rest;
    };
    // The parser takes a letter and up to two accidental characters, which must form one
    // accidental together. "C#b" fails since "#b" is none; it is not cut down to C sharp with "b"
    // left. "Bbbb" takes "bb" and leaves the last "b". Success removes the parsed part from the
    // text, failure leaves the text whole.
    const Case cases[] = {
        { "F#4", true, pc (F, s), "4" },
        { "bb", true, pc (B, b), "" },
        { "Cn", true, pc (C, n), "" },
        { "C", true, pc (C, n), "" },
        { "c65", true, pc (C, n), "65" },
        { "Ebb", true, pc (E, bb), "" },
        { "G##7", true, pc (G, ss), "7" },
        { "Dff3", true, pc (D, bb), "3" },
        { "Abm", true, pc (A, b), "m" }, // "m" is not an accidental character
        { "Bbbb", true, pc (B, bb), "b" }, // at most two accidental characters
        { "", true, -1, "" },
        { "C#b", false, -1, "C#b" },
        { "CS", false, -1, "CS" }, // an accidental character but not an accidental
        { "CN", false, -1, "CN" },
        { "H", false, -1, "H" },
        { "#", false, -1, "#" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::string text = c.text;
        // 99 is not an expected result, so a match proves that the parser wrote one. It writes -1
        // on refusal and also for empty text, which counts as success, so a caller that needs a
        // pitch must check the class as well as the return value.
        PitchClass result = 99;
        EXPECT_EQ (parsePitchClass (text, result), c.ok);
        EXPECT_EQ (result, c.pitchClass);
        EXPECT_EQ (text, c.rest);
    }
}

TEST (TheoryParsers, OctaveSuffix)
{
    struct Case
    {
        const char* text;
        const char* left;
        const char* suffix;
    };
    // A suffix is a run of digits at the very end, with at most one star after it. The star needs
    // a digit before it, so "E*" stays whole. The digits are not checked as an octave: "V65"
    // splits into "V" and "65".
    const Case cases[] = {
        { "C#4", "C#", "4" },  { "E4*", "E", "4*" }, { "Bb10", "Bb", "10" }, { "4", "", "4" },
        { "4*", "", "4*" },    { "E", "E", "old" },  { "E*", "E*", "old" },  { "*", "*", "old" },
        { "", "", "old" },     { "C4b", "C4b", "old" }, { "V65", "V", "65" }, { "4**", "4**", "old" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.text);
        std::string text = c.text;
        // The suffix keeps this value when there is nothing to split off, so a caller must set it
        // beforehand.
        std::string suffix = "old";
        splitOctaveSuffix (text, suffix);
        EXPECT_EQ (text, c.left);
        EXPECT_EQ (suffix, c.suffix);
    }
}

//==============================================================================
TEST (ScaleDegrees, AccessorsAndPitchClassesInC)
{
    // 0x43 is degree 4 with alteration 3. Alterations are 1 for lowered, 2 for unaltered and 3 for
    // raised; degrees run from 1 to 7, so 0x82 and 0x02 are invalid.
    EXPECT_EQ (scaleDegreeNumber (0x43), 4);
    EXPECT_EQ (scaleDegreeAlteration (0x43), 3);
    EXPECT_TRUE (isRaisedDegree (0x43));
    EXPECT_TRUE (isUnalteredDegree (0x12));
    EXPECT_TRUE (isValidScaleDegree (0x71));
    EXPECT_FALSE (isValidScaleDegree (0x82));
    EXPECT_FALSE (isValidScaleDegree (0x02));

    // The degree picks a note of the C major scale and the alteration shifts it by a semitone:
    // 0x43 is F raised to F sharp, and 0x71 is B lowered to B flat.
    EXPECT_EQ (degreePitchClassInC (0x12), pc (C, n));
    EXPECT_EQ (degreePitchClassInC (0x71), pc (B, b));
    EXPECT_EQ (degreePitchClassInC (0x43), pc (F, s));
    EXPECT_EQ (degreePitchClassInC (0x31), pc (E, b));
    // Alterations 0 and 4 are refused as well as degrees 0 and 8, and the wildcard degree has no
    // pitch class either.
    for (int bad : { 0x10, 0x14, 0x02, 0x82, 0, -1, int (ScaleDegree::wildcard) })
        EXPECT_EQ (degreePitchClassInC (ScaleDegreeCode (bad)), -1) << bad;
}

//==============================================================================
TEST (Keys, CodesAndSignatures)
{
    // 6 * 16 + 8 = 104 is A minor: the index names the signature, 8 for an empty one, and the mode
    // picks the tonic within it.
    EXPECT_EQ (makeKeyCode (8, Mode::minor), 104);
    EXPECT_EQ (keyMode (104), Mode::minor);
    EXPECT_EQ (keyTonicIndex (104), 8);
    // The count of sharps is the index less 8, so 14 gives 6, and 1 gives -7, meaning seven flats.
    // The mode plays no part in it, so index 3 in dorian is 3 - 8 = -5.
    EXPECT_EQ (keySignatureSharps (14), 6);
    EXPECT_EQ (keySignatureSharps (1), -7);
    EXPECT_EQ (keySignatureSharps (makeKeyCode (3, Mode::dorian)), -5);
    // Kind 1 stands for flats, 2 for the empty signature at index 8 and 3 for sharps.
    EXPECT_EQ (keySignatureKind (1), 1);
    EXPECT_EQ (keySignatureKind (7), 1);
    EXPECT_EQ (keySignatureKind (8), 2);
    EXPECT_EQ (keySignatureKind (15), 3);
}

TEST (Keys, TonicsFollowTheCircleOfFifths)
{
    // Index 1 is C flat major; every next index is a perfect fifth higher.
    EXPECT_EQ (keyTonicPitchClass (makeKeyCode (1, Mode::major)), pc (C, b));
    for (int index = 2; index <= 15; ++index)
    {
        const PitchClass previous = keyTonicPitchClass (makeKeyCode (index - 1, Mode::major));
        // Interval code 101 is a perfect fifth up, so each tonic is checked against the one before
        // it, and index 1 is the one value that has to be written out.
        EXPECT_EQ (keyTonicPitchClass (makeKeyCode (index, Mode::major)),
                   transposePitchClass (previous, IntervalWord (IntervalCode (101))))
            << index;
    }

    // The modes of C major's signature start on its seven degrees.
    const PitchClass modeTonics[] = { pc (C, n), pc (D, n), pc (E, n), pc (F, n), pc (G, n), pc (A, n), pc (B, n) };
    for (ModeCode mode = 1; mode <= 7; ++mode)
        EXPECT_EQ (keyTonicPitchClass (makeKeyCode (8, mode)), modeTonics[mode - 1]) << mode;

    EXPECT_EQ (keyTonicPitchClass (104), pc (A, n));
    // 40 is 2 * 16 + 8, D dorian, and 97 is 6 * 16 + 1, A flat minor with seven flats. 128 is 8 *
    // 16 + 0, the wildcard key.
    EXPECT_EQ (keyTonicPitchClass (40), pc (D, n));
    EXPECT_EQ (keyTonicPitchClass (97), pc (A, b));
    EXPECT_EQ (keyTonicPitchClass (makeKeyCode (15, Mode::locrian)), pc (B, s));
    EXPECT_EQ (keyTonicPitchClass (128), PitchClasses::wildcard);
    // The refused codes have index 0 (0 and 96), mode 0 (8), the wildcard mode together with an
    // index, a mode of 9, or a negative value.
    for (KeyCodeValue bad : { 0, 96, 8, 8 * 16 + 3, 9 * 16 + 8, -1 })
        EXPECT_EQ (keyTonicPitchClass (KeyCodeValue (bad)), -1) << bad;
}

TEST (Keys, FromTonicAndMode)
{
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (A, n), Mode::minor), 104);
    // 109 is 6 * 16 + 13, and 13 - 8 gives the five sharps of G sharp minor.
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (G, s), Mode::minor), 109);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (D, s), Mode::minor), 110);
    // F flat major would need eight flats and A sharp major ten sharps. Both fall outside the
    // indices 1 to 15, so the result is 0, no key.
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (F, b), Mode::major), 0);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (A, s), Mode::major), 0);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (C, n), 9), 0);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (C, n), Mode::none), 0);
    // The wildcard key needs a wildcard in both places; one alone gives 0.
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (PitchClasses::wildcard, Mode::wildcard), 128);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (PitchClasses::wildcard, Mode::major), 0);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (PitchClasses::none, Mode::minor), 0);
    EXPECT_EQ (KeyCode::fromPitchClassAndMode (pc (C, n), Mode::wildcard), 0);

    // Every key of the table survives the way through its tonic.
    for (ModeCode mode = 1; mode <= 7; ++mode)
        for (int index = 1; index <= 15; ++index)
        {
            const KeyCodeValue key = makeKeyCode (index, mode);
            EXPECT_EQ (KeyCode::fromPitchClassAndMode (keyTonicPitchClass (key), mode), key) << key;
        }
}

TEST (Keys, AlterationAgainstTheSignature)
{
    const auto inIndex = [] (PitchClass p, int index) { return alterationInKey (p, makeKeyCode (index, Mode::major)); };
    // The result is 1 for a note lower than the signature has it, 2 for one that fits and 3 for a
    // higher one. Index 14 has six sharps, F C G D A E, so F natural gives 1, and both F sharp and
    // E sharp give 2.
    EXPECT_EQ (inIndex (pc (F, n), 14), 1);
    EXPECT_EQ (inIndex (pc (E, s), 14), 2);
    EXPECT_EQ (inIndex (pc (F, s), 14), 2);
    EXPECT_EQ (inIndex (pc (G, s), 8), 3);
    EXPECT_EQ (inIndex (pc (B, b), 8), 1);
    for (int index = 1; index <= 15; ++index)
    {
        EXPECT_EQ (inIndex (pc (B, bb), index), 1);
        EXPECT_EQ (inIndex (pc (F, ss), index), 3);
        // C flat belongs to the signatures of seven and six flats, indices 1 and 2, so C natural
        // is raised there. From index 10, two sharps, C sharp belongs to the signature and C
        // natural is lowered.
        EXPECT_EQ (inIndex (pc (C, n), index), index <= 2 ? 3 : (index <= 9 ? 2 : 1)) << index;
    }
    // Without a pitch class or a real key there is nothing to compare, and the answer is the
    // neutral 2. A wildcard pitch class in a real key gives 1 instead.
    EXPECT_EQ (alterationInKey (PitchClasses::none, 104), 2);
    EXPECT_EQ (alterationInKey (pc (C, s), 0), 2);
    EXPECT_EQ (alterationInKey (pc (C, s), KeyCode::wildcard), 2);
    EXPECT_EQ (alterationInKey (PitchClasses::wildcard, 104), 1);

    // Degrees relative to the major scale, read in the key's own mode.
    EXPECT_EQ (modeAlterationOfDegree (0x31, 104), 2); // minor third is diatonic in minor
    EXPECT_EQ (modeAlterationOfDegree (0x32, 104), 3);
    EXPECT_EQ (modeAlterationOfDegree (0x31, makeKeyCode (8, Mode::major)), 1);
    // The seventh of mixolydian is already lowered, so the major scale's seventh, 0x72, counts as
    // raised. The fourth of lydian is raised, so 0x42 counts as lowered.
    EXPECT_EQ (modeAlterationOfDegree (0x72, makeKeyCode (8, Mode::mixolydian)), 3);
    EXPECT_EQ (modeAlterationOfDegree (0x42, makeKeyCode (8, Mode::lydian)), 1);
}

TEST (Keys, DiatonicPitchClasses)
{
    // The ranges of tonic indices in which each spelled note belongs to the signature.
    struct Range
    {
        PitchClass p;
        int first, last;
    };
    // The three ranges of a letter join without gap or overlap over 1 to 15: C flat 1 to 2, C
    // natural 3 to 9, C sharp 10 to 15. So for each index exactly one of these spellings of a
    // letter is diatonic.
    const Range ranges[] = {
        { pc (C, b), 1, 2 },  { pc (C, n), 3, 9 },  { pc (C, s), 10, 15 },
        { pc (D, b), 1, 4 },  { pc (D, n), 5, 11 }, { pc (D, s), 12, 15 },
        { pc (E, b), 1, 6 },  { pc (E, n), 7, 13 }, { pc (E, s), 14, 15 },
        { pc (F, b), 1, 1 },  { pc (F, n), 2, 8 },  { pc (F, s), 9, 15 },
        { pc (G, b), 1, 3 },  { pc (G, n), 4, 10 }, { pc (G, s), 11, 15 },
        { pc (A, b), 1, 5 },  { pc (A, n), 6, 12 }, { pc (A, s), 13, 15 },
        { pc (B, b), 1, 7 },  { pc (B, n), 8, 14 }, { pc (B, s), 15, 15 },
    };
    // The inner loop also tries indices 0 and 16, just outside the table, which must come out
    // false for every note.
    for (const Range& r : ranges)
        for (int index = 0; index <= 16; ++index)
            EXPECT_EQ (isDiatonicInKey (r.p, makeKeyCode (index, Mode::minor)), index >= r.first && index <= r.last)
                << r.p << " in " << index;

    for (PitchClass other : { pc (C, bb), pc (F, ss), PitchClasses::wildcard, PitchClasses::none })
        EXPECT_FALSE (isDiatonicInKey (other, makeKeyCode (8, Mode::major)));
}

TEST (Keys, SignaturePositionsForTheClefsOfTheTable)
{
    using Row = std::array<int, 7>;
    struct ClefRows
    {
        ClefCode clef;
        Row sharps, flats;
    };
    // Positions count staff steps from the middle line at 0, upwards positive, so the outer lines
    // are at -4 and 4. The accidentals stand in signature order, sharps F C G D A E B and flats
    // the other way round. In treble the middle line is B, so the first sharp, F, is at 4 and the
    // first flat, B, at 0.
    const ClefRows rows[] = {
        { Clef::treble, { 4, 1, 5, 2, -1, 3, 0 }, { 0, 3, -1, 2, -2, 1, -3 } },
        { Clef::bass, { 2, -1, 3, 0, -3, 1, -2 }, { -2, 1, -3, 0, -4, -1, -5 } },
        { Clef::treble8va, { 4, 1, 5, 2, -1, 3, 0 }, { 0, 3, -1, 2, -2, 1, -3 } },
        { Clef::treble15ma, { 4, 1, 5, 2, -1, 3, 0 }, { 0, 3, -1, 2, -2, 1, -3 } },
        { Clef::alto, { 3, 0, 4, 1, -2, 2, -1 }, { -1, 2, -2, 1, -3, 0, -4 } },
        { Clef::tenorVoice, { 4, 1, 5, 2, -1, 3, 0 }, { 0, 3, -1, 2, -2, 1, -3 } },
        { Clef::tenor, { -2, 2, -1, 3, 0, 4, 1 }, { 1, 4, 0, 3, -1, 2, -2 } },
        // The soprano clef has C on its bottom line.
        { Clef::soprano, { -1, 3, 0, -3, 1, -2, 2 }, { 2, -2, 1, -3, 0, -4, -1 } },
    };
    for (const ClefRows& row : rows)
        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE (testing::Message() << "clef " << row.clef << " accidental " << i);
            EXPECT_EQ (keySignatureAccidentalPosition (row.clef, 15, i), row.sharps[std::size_t (i)]);
            // The index only chooses the row: 8 and 15 read the sharps, 1 and 7 the flats. Index 8
            // gives positions although its signature is empty, so the number of accidentals to
            // draw must come from elsewhere, such as keySignatureSharps.
            EXPECT_EQ (keySignatureAccidentalPosition (row.clef, 8, i), row.sharps[std::size_t (i)]);
            EXPECT_EQ (keySignatureAccidentalPosition (row.clef, 1, i), row.flats[std::size_t (i)]);
            EXPECT_EQ (keySignatureAccidentalPosition (row.clef, 7, i), row.flats[std::size_t (i)]);
        }
    // The sharps of the octave bass clefs are the bass clef's.
    for (ClefCode clef : { Clef::bass8va, Clef::bass15ma })
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (keySignatureAccidentalPosition (clef, 15, i), keySignatureAccidentalPosition (Clef::bass, 15, i));
}

TEST (Keys, SignatureAccidentalsSitOnTheirLettersInEveryClef)
{
    const LetterCode sharpLetters[] = { F, C, G, D, A, E, B };
    const LetterCode flatLetters[] = { B, E, A, D, G, C, F };
    // The check goes back from position to letter, so it holds the signature positions and
    // letterAtStaffPosition to each other; a change to one of them alone fails here.
    for (ClefCode clef = Clef::treble; clef <= Clef::frenchViolin; ++clef)
    {
        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE (testing::Message() << "clef " << clef << " accidental " << i);
            const int sharp = keySignatureAccidentalPosition (clef, 15, i);
            const int flat = keySignatureAccidentalPosition (clef, 1, i);
            EXPECT_EQ (letterAtStaffPosition (clef, sharp), sharpLetters[i]);
            EXPECT_EQ (letterAtStaffPosition (clef, flat), flatLetters[i]);
            // On the staff or in the space just above or below it.
            EXPECT_LE (std::abs (sharp), 5);
            EXPECT_LE (std::abs (flat), 5);
            if (i > 0)
            {
                // Neighbours are a fourth or a fifth apart, never a step or an octave.
                const int sharpMove = std::abs (sharp - keySignatureAccidentalPosition (clef, 15, i - 1));
                const int flatMove = std::abs (flat - keySignatureAccidentalPosition (clef, 1, i - 1));
                // A fourth is 3 staff steps and a fifth is 4: in treble the sharps start at 4, 1,
                // 5, which are moves of 3 and 4.
                EXPECT_TRUE (sharpMove == 3 || sharpMove == 4) << sharpMove;
                EXPECT_TRUE (flatMove == 3 || flatMove == 4) << flatMove;
            }
        }
    }
}

TEST (Keys, SignaturePositionsOutsideTheTable)
{
    // An unknown clef or an accidental index outside 0 to 6 gives 0. That is also the middle line,
    // where treble has its seventh sharp, so callers cannot tell bad input from the result.
    EXPECT_EQ (keySignatureAccidentalPosition (0, 15, 0), 0);
    EXPECT_EQ (keySignatureAccidentalPosition (17, 15, 0), 0);
    EXPECT_EQ (keySignatureAccidentalPosition (-1, 1, 0), 0);
    EXPECT_EQ (keySignatureAccidentalPosition (Clef::treble, 15, 7), 0);
    EXPECT_EQ (keySignatureAccidentalPosition (Clef::treble, 15, -1), 0);
    // The percussion staff places its signature as the alto staff does.
    EXPECT_EQ (keySignatureAccidentalPosition (Clef::percussion, 15, 2), keySignatureAccidentalPosition (Clef::alto, 15, 2));
}

TEST (Keys, Names)
{
    struct Case
    {
        PitchClass tonic;
        ModeCode mode;
        TextStyle style;
        const char* name;
    };
    // Style 2 shows minor by a lower-case tonic and major by an upper-case one, with no mode text,
    // and appends other modes. Style 1 keeps the capital and appends the mode's short text; style
    // 4 joins the mode's word with a hyphen. A missing mode shows as "?", but a missing tonic
    // empties the whole name.
    const Case cases[] = {
        { pc (F, s), Mode::minor, 2, "f#" },
        { pc (B, b), Mode::minor, 2, "bb" },
        { pc (C, n), Mode::major, 2, "C" },
        { pc (E, b), Mode::major, 2, "Eb" },
        { pc (D, n), Mode::dorian, 2, "Ddor" },
        { pc (C, n), Mode::major, 1, "CM" },
        { pc (A, n), Mode::minor, 1, "Am" },
        { pc (B, b), Mode::major, 1, "BbM" }, // the tonic is always in symbols
        { pc (G, n), Mode::mixolydian, 1, "Gmix" },
        { pc (C, n), Mode::major, 4, "C-major" },
        { pc (F, s), Mode::minor, 4, "F#-minor" },
        { pc (E, n), Mode::phrygian, 0x44, "E-phrygian" },
        { pc (C, n), Mode::none, 4, "C-?" },
        { pc (C, n), Mode::none, 2, "C?" },
        { pc (C, n), Mode::none, 1, "C?" },
        { PitchClasses::wildcard, Mode::wildcard, 1, "**" },
        { PitchClasses::none, Mode::major, 4, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ (keyNameOf (c.tonic, c.mode, c.style), c.name) << c.name;

    EXPECT_EQ (keyName (104, 4), "A-minor");
    EXPECT_EQ (keyName (110, 2), "d#");
    // Index 6 has 6 - 8 = -2, two flats, so its major tonic is B flat.
    EXPECT_EQ (keyName (makeKeyCode (6, Mode::major), 1), "BbM");
    EXPECT_EQ (keyName (0, 4), "");
}

TEST (Keys, RelativesAndNearness)
{
    // Every major key and the minor key a minor third below share a signature.
    for (int index = 1; index <= 15; ++index)
    {
        const KeyCodeValue major = makeKeyCode (index, Mode::major);
        const KeyCodeValue minor = makeKeyCode (index, Mode::minor);
        EXPECT_EQ (relativeKey (major), minor) << index;
        EXPECT_EQ (relativeKey (minor), major) << index;
        EXPECT_EQ (majorTonicOf (minor), keyTonicPitchClass (major)) << index;
        EXPECT_EQ (majorTonicOf (major), keyTonicPitchClass (major)) << index;
    }
    // Mixolydian counts as major-like, dorian as minor-like.
    EXPECT_EQ (relativeKey (makeKeyCode (8, Mode::mixolydian)), KeyCode::fromPitchClassAndMode (pc (E, n), Mode::minor));
    EXPECT_EQ (relativeKey (makeKeyCode (8, Mode::dorian)), KeyCode::fromPitchClassAndMode (pc (F, n), Mode::major));
    EXPECT_EQ (majorTonicOf (makeKeyCode (8, Mode::dorian)), pc (F, n));
    // Phrygian is not counted as minor-like here, so the key's own tonic comes back.
    EXPECT_EQ (majorTonicOf (makeKeyCode (8, Mode::phrygian)), pc (E, n));
    EXPECT_EQ (relativeKey (0), 0);
    EXPECT_EQ (relativeKey (KeyCode::wildcard), 0);

    // True as the second argument widens the check to related modes, here mixolydian for major and
    // dorian for minor; false leaves them out.
    EXPECT_TRUE (isMajorLikeMode (makeKeyCode (8, Mode::mixolydian), true));
    EXPECT_FALSE (isMajorLikeMode (makeKeyCode (8, Mode::mixolydian), false));
    EXPECT_TRUE (isMinorLikeMode (makeKeyCode (8, Mode::dorian), true));
    EXPECT_FALSE (isMinorLikeMode (makeKeyCode (8, Mode::dorian), false));
    EXPECT_TRUE (isMinorLikeMode (104, false));

    const KeyCodeValue cMajor = makeKeyCode (8, 1), gMajor = makeKeyCode (9, 1), dMajor = makeKeyCode (10, 1),
                       fMajor = makeKeyCode (7, 1), aMinor = 104, eMinor = makeKeyCode (9, 6);
    // Nearness is the distance between tonic indices: G at 9 is one away from C at 8, and D at 10
    // is two away. F at 7 and G at 9 tie, and as both share the mode of C major, the first one
    // given wins.
    EXPECT_EQ (closerKey (cMajor, gMajor, dMajor), gMajor);
    EXPECT_EQ (closerKey (cMajor, dMajor, gMajor), gMajor);
    EXPECT_EQ (closerKey (cMajor, fMajor, gMajor), fMajor);
    EXPECT_EQ (closerKey (cMajor, eMinor, fMajor), fMajor); // tie: the second shares the mode
    EXPECT_EQ (closerKey (aMinor, gMajor, fMajor), 0);      // tie, neither shares the mode
    // A minor has index 8 like C major, so its distance is 0 and it wins although its mode
    // differs; the mode matters just for ties.
    EXPECT_EQ (closerKey (cMajor, aMinor, gMajor), aMinor);
}

TEST (TheoryHelpers, BitsAndBytes)
{
    EXPECT_TRUE (hasAllBits (0x2F, 0x0A));
    // 0x25 & 0x0A is 0, so the mask is not met, while 0x2F contains both of its bits. An empty
    // mask asks for nothing and is met even by 0.
    EXPECT_FALSE (hasAllBits (0x25, 0x0A));
    EXPECT_TRUE (hasAllBits (0, 0));
    EXPECT_EQ (highByte (0x1234), 0x12);
    EXPECT_EQ (lowByte (0x1234), 0x34);
    // -2 becomes 0xFFFE in 16 bits, so its high byte is 0xFF.
    EXPECT_EQ (highByte (static_cast<std::uint16_t> (-2)), 0xFF);
    EXPECT_TRUE (isChordCompositionType (546, false));
    EXPECT_TRUE (isChordCompositionType (562, true));
    EXPECT_FALSE (isChordCompositionType (545, true));
}

TEST (TheoryVocabulary, PitchClassTextIsAWholeName)
{
    // Unlike parsePitchClass, this function accepts nothing left over, so "C#4" is refused, and it
    // has no separate success flag: empty and refused text both give none. Accidental words are
    // accepted too, as in "Dsharp", and "*#" is a wildcard letter with a real sharp.
    const struct { const char* text; PitchClass expected; } cases[] = {
        { "*", PitchClasses::wildcard }, { "", PitchClasses::none }, { "C", pc (C, n) },
        { "c", pc (C, n) },              { "F#", pc (F, s) },       { "Bb", pc (B, b) },
        { "Ebb", pc (E, bb) },           { "gx", PitchClasses::none }, { "Gss", pc (G, ss) },
        { "Dsharp", pc (D, s) },         { "C*", PitchClasses::none }, { "H", PitchClasses::none },
        { "C#4", PitchClasses::none },   { "*#", pc (Letter::wildcard, s) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parsePitchClassText (c.text), c.expected) << c.text;
}

TEST (TheoryVocabulary, DigitTextIsOneDecimalDigit)
{
    EXPECT_EQ (parseDigitText ("0"), 0);
    EXPECT_EQ (parseDigitText ("9"), 9);
    // Signs, spaces and a second digit are refused with -1, a value that no digit can give.
    for (const char* text : { "", "10", "a", "-1", " 1", "1 " })
        EXPECT_EQ (parseDigitText (text), -1) << text;
}

TEST (TheoryVocabulary, NoteNamesReadIntoPitches)
{
    // A name without an octave gets octave 4, so "D#" is D sharp 4. The octave is a single digit
    // at the end, which rules out "D10" and "D4x". A rest is the single letter r in either case,
    // so "Rest" is refused.
    const struct { const char* text; PitchWord expected; } cases[] = {
        { "D#", PitchWord (D, s, 4) }, { "Bb3", PitchWord (B, b, 3) }, { "c0", PitchWord (C, n, 0) },
        { "G9", PitchWord (G, n, 9) }, { "r", PitchWord::rest() },    { "R", PitchWord::rest() },
        { "4D", PitchWord() },         { "D10", PitchWord() },        { "X2", PitchWord() },
        { "", PitchWord() },           { "D4x", PitchWord() },        { "Rest", PitchWord() },
    };
    for (const auto& c : cases)
    {
        const PitchWord parsed = PitchWord::parse (c.text);
        EXPECT_EQ (parsed.toString (TextStyles::letters), c.expected.toString (TextStyles::letters)) << c.text;
        EXPECT_EQ (parsed.isEmpty(), c.expected.isEmpty()) << c.text;
        EXPECT_EQ (parsed.isRest(), c.expected.isRest()) << c.text;
        // An unset octave does not show in the text, so it has to be compared separately.
        EXPECT_EQ (parsed.octave(), c.expected.octave()) << c.text;
    }

    PitchWord reused (C, n, 5);
    reused.fromText ("X2");
    EXPECT_TRUE (reused.isEmpty()) << "a refused name leaves no trace of the old pitch";
}

} // namespace music_theory_vocabulary_test
