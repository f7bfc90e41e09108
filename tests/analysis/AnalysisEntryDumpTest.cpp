/*
 * Pins down the one-line text that AnalysisEntry::dump makes of an entry: which items appear,
 * under which names and in which order. Entries come from parsing a Roman numeral or from direct
 * setter calls. Most expected words are built with the program's own text functions, so these
 * tests follow a changed wording there but fail on a changed item name or order.
 */
#include "analysis/AnalysisEntry.h"
#include "analysis/ChordTables.h"
#include "analysis/ChordWords.h"
#include "analysis/RomanNumeralGrammar.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const PitchClass C = PitchClasses::make (Letter::C, Accidental::natural);

AnalysisEntry parsed (const char* roman)
{
    // The numeral is parsed with KeyCode::none, so the expected key items come from keys written
    // in the numeral itself, as in "G:V65". A failed parse is reported but the entry is still
    // returned, so the caller's comparison runs too.
    AnalysisEntry entry;
    juce::String error;
    EXPECT_TRUE (parseRomanNumeral (entry, roman, 0, KeyCode::none, error)) << roman << ": " << error;
    return entry;
}

// A degree code holds the degree in its high four bits and the alteration in the low four, 2 for
// none: 82 is 0x52, the plain fifth; 18 is 0x12, the first; 66 is 0x42, the fourth.
std::string degreeWord (int degree) { return scaleDegreeToText (static_cast<ScaleDegreeCode> (degree), TextStyles::words); }
std::string quality (int q) { return chordQualityToText (static_cast<ChordQualityCode> (q), TextStyles::letters); }
std::string keyWords (const char* name) { return keyName (parseKeyName (name), TextStyles::words); }
} // namespace

TEST (AnalysisEntryDump, EmptyAndTypedText)
{
    AnalysisEntry entry;
    EXPECT_EQ (entry.dump (false), "Empty");
    EXPECT_EQ (entry.dump (true), "inputText: ''");

    entry.setText ("V7");
    EXPECT_EQ (entry.dump (false), "inputText: 'V7'");
    EXPECT_EQ (entry.dump (true), "inputText: 'V7'");
}

TEST (AnalysisEntryDump, KeysTonicsAndModes)
{
    struct Case
    {
        PitchClass tonic;
        ModeCode mode;
        std::string expected;
    };
    // A tonic and a mode together make one key item; either alone gets an item of its own.
    const Case cases[] = {
        { C, Mode::none, "tonic: C" },
        { C, Mode::major, "key: " + keyWords ("C") },
        { PitchClasses::none, Mode::minor, "mode: " + modeToText (Mode::minor, TextStyles::words) },
        { PitchClasses::none, Mode::none, "Empty" },
    };
    for (const auto& c : cases)
    {
        AnalysisEntry entry;
        entry.setKeyParts (c.tonic, c.mode);
        EXPECT_EQ (entry.dump (false), juce::String (c.expected));
    }
}

TEST (AnalysisEntryDump, ItemsInOrder)
{
    struct Case
    {
        const char* roman;
        std::string expected;
    };
    // Inversion words count from 1 for root position, so V65 expects 2 and Cad64 expects 3. Only
    // the numerals with a written key expect direct=true, and only the pivot expects a second
    // inversion.
    const Case cases[] = {
        { "G:V65", "key: " + keyWords ("G") + ", degree: " + degreeWord (82) + ", triad: " + quality (3) + ", seventh: "
                       + quality (2) + ", inversion: " + inversionWord (2, TextStyles::letters) + ", direct=true" },
        { "V7/V", "degree: " + degreeWord (82) + ", triad: " + quality (3) + ", seventh: " + quality (2)
                      + ", inversion: " + inversionWord (1, TextStyles::letters) + ", secondary=true, degree2: "
                      + degreeWord (82) + ", triad2: " + quality (3) },
        { "C:IV=G:I", "key: " + keyWords ("C") + ", degree: " + degreeWord (66) + ", triad: " + quality (3)
                          + ", inversion: " + inversionWord (1, TextStyles::letters) + ", direct=true, pivot=true, key2: "
                          + keyWords ("G") + ", degree2: " + degreeWord (18) + ", triad2: " + quality (3)
                          + ", inversion2: " + inversionWord (1, TextStyles::letters) },
        { "Cad64", "degree: " + degreeWord (18) + ", triad: " + quality (3) + ", inversion: "
                       + inversionWord (3, TextStyles::letters) + ", usage: " + chordUsageWord (1, TextStyles::letters) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parsed (c.roman).dump (false), juce::String (c.expected)) << c.roman;
}

TEST (AnalysisEntryDump, ReinterpretedPivotAndTheRemainingItems)
{
    // Both readings name a C major triad, the first in root position and the second in first
    // inversion; here the dump writes "reinterpreted" where the plain pivot above has "true".
    AnalysisEntry entry = parsed ("C:I=G:IV6");
    EXPECT_TRUE (entry.isPivotReinterpreted());
    const juce::String line = entry.dump (false);
    EXPECT_TRUE (line.contains (", pivot=reinterpreted, key2: " + juce::String (keyWords ("G")) + ", degree2: "));
    EXPECT_TRUE (line.endsWith ("inversion2: " + juce::String (inversionWord (2, TextStyles::letters))));

    // A second key without its mode, pitch, octave, function, stress and typed text.
    AnalysisEntry other;
    // The setters run in another order than the expected items, so the order must come from dump
    // itself. The second tonic has no mode and therefore shows as tonic2, not key2.
    other.addTonicization (AnalysisEntry::pivot);
    other.setSecondKey (C, Mode::none);
    other.setPitch (C);
    other.setOctave (3);
    other.setChordFunction (HarmonicFunction::dominant);
    other.setMetricStress (4);
    other.setText ("x");
    EXPECT_EQ (other.dump (true), juce::String ("pitch: C, octave: " + octaveToText (3) + ", pivot=true, tonic2: C, function: "
                                                + harmonicFunctionToText (HarmonicFunction::dominant, TextStyles::letters)
                                                + ", stress: 4, inputText: 'x'"));
}
