/*
 * Checks the lookups that turn imported text into codes for meters, instruments and analyses,
 * where 0 means no match. Meters are tested by a round trip through their own digits and words,
 * and then, like the other names, by tables of text and expected code.
 */
#include "music/ImportNameTables.h"
#include "music/ScoreVocabulary.h"

#include <gtest/gtest.h>

TEST (ImportNameTables, EveryMeterKindIsFoundByItsDigitsAndByItsWordName)
{
    // Two kinds in this range may not share digits: both would look up to one code and the other
    // would fail here. A kind placed after last is not covered.
    for (MeterKindCode kind = MeterKind::twoTwo; kind <= MeterKind::last; ++kind)
    {
        SCOPED_TRACE (kind);
        const juce::String digits = juce::String (meterNumerator (kind)) + "/" + juce::String (meterDenominator (kind));
        EXPECT_EQ (meterKindFromTimeSymbol (digits), kind);
        const juce::String word (MeterKind::getName (kind, TextStyles::words));
        EXPECT_EQ (meterKindFromTimeSymbol (word), kind) << word;
        EXPECT_EQ (meterKindFromTimeSymbol (word.toUpperCase()), kind) << word;
    }
}

TEST (ImportNameTables, MeterSymbolsCommonCutAndRefusals)
{
    struct Row
    {
        const char* text;
        MeterKindCode kind;
    };
    // The whole text must match, so a space before or after 3/4 refuses it, and 03/4 shows that
    // the digits are not read as numbers.
    const Row rows[] = {
        { "common-time", 1 }, { "Common", 1 }, { "c", 1 }, { "C", 1 },
        { "cut-time", 2 }, { "CUT", 2 }, { "c|", 2 },
        { "C|", 0 },        // the symbol forms are compared exactly
        { "5/4", 0 }, { "8/8", 0 }, { "3/4 ", 0 }, { " 3/4", 0 }, { "03/4", 0 }, { "", 0 },
        { "three four", 0 }, { "4/4/4", 0 }, { "1/4", 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ (meterKindFromTimeSymbol (row.text), row.kind) << '"' << row.text << '"';
}

TEST (ImportNameTables, InstrumentAndAnalysisNames)
{
    struct Row
    {
        const char* text;
        std::int16_t instrument;
        std::int16_t analysis;
    };
    const Row rows[] = {
        { "Soprano", 1, 0 }, { "mezzo-soprano", 2, 0 }, { "ALTO", 3, 0 }, { "Contralto", 4, 0 }, { "Tenor", 5, 0 },
        { "Baritone", 6, 0 }, { "Bass", 7, 0 }, { "Soprano Choir", 8, 0 }, { "Alto Choir", 9, 0 },
        { "Tenor Choir", 10, 0 }, { "bass choir", 11, 0 }, { "Violin", 16, 0 }, { "Viola", 17, 0 },
        { "Cello", 18, 0 }, { "Contrabass", 19, 0 }, { "Flute", 32, 0 }, { "Oboe", 33, 0 },
        { "Bf Clarinet", 34, 0 }, { "Bassoon", 35, 0 }, { "C Trumpet", 48, 0 }, { "French Horn", 49, 0 },
        { "Tenor Trombone", 50, 0 }, { "Tuba", 51, 0 }, { "piano", 64, 0 },
        { "Violin I", 0, 0 }, { "Clarinet", 0, 0 }, { "", 0, 0 },
        { "Roman", 0, 1 }, { "romananalysis", 0, 1 }, { "Chordal", 0, 2 }, { "ChordalAnalysis", 0, 2 },
        { "interval", 0, 3 }, { "IntervalAnalysis", 0, 3 }, { "Blank", 0, 4 }, { "BLANKANALYSIS", 0, 4 },
        { "Note", 0, 5 }, { "NoteAnalysis", 0, 5 }, { "Degree", 0, 6 }, { "ScaleDegree", 0, 6 },
        { "DegreeAnalysis", 0, 0 }, { "Roman Analysis", 0, 0 },
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ (partKindFromInstrumentName (row.text), row.instrument) << row.text;
        EXPECT_EQ (analysisKindFromPartName (row.text), row.analysis) << row.text;
    }
}
