/*
 * Turns the names and time-signature texts of imported material into small integer codes by
 * searching constant tables. Two of the public functions are a single call of the case-blind
 * search; the meter lookup first compares exactly against the symbols and falls back on that
 * search for the words. The search is linear and stops at the first match. Since 0 stands for a
 * text found nowhere, no row may use 0 as its code.
 */
#include "music/ImportNameTables.h"

namespace
{
struct NamedCode
{
    // Points at a string literal, which lives for the whole run, so the rows can be constexpr and
    // nothing has to free them.
    const char* name;
    std::int16_t code;
};

// The codes leave gaps between the groups, such as 11 to 16 and 19 to 32, so a code can't serve as
// an index into this table.
constexpr NamedCode instrumentNames[] = {
    { "Soprano", 1 }, { "Mezzo-Soprano", 2 }, { "Alto", 3 }, { "Contralto", 4 }, { "Tenor", 5 },
    { "Baritone", 6 }, { "Bass", 7 }, { "Soprano Choir", 8 }, { "Alto Choir", 9 }, { "Tenor Choir", 10 },
    { "Bass Choir", 11 }, { "Violin", 16 }, { "Viola", 17 }, { "Cello", 18 }, { "Contrabass", 19 },
    { "Flute", 32 }, { "Oboe", 33 }, { "Bf Clarinet", 34 }, { "Bassoon", 35 }, { "C Trumpet", 48 },
    { "French Horn", 49 }, { "Tenor Trombone", 50 }, { "Tuba", 51 }, { "Piano", 64 },
};

// The word forms of the meters, compared without regard to case.
constexpr NamedCode meterWords[] = {
    { "common-time", MeterKind::commonTime }, { "common", MeterKind::commonTime }, { "c", MeterKind::commonTime },
    { "cut-time", MeterKind::cutTime }, { "cut", MeterKind::cutTime },
    { "two-two", MeterKind::twoTwo }, { "three-two", MeterKind::threeTwo }, { "four-two", MeterKind::fourTwo },
    { "two-four", MeterKind::twoFour }, { "three-four", MeterKind::threeFour }, { "four-four", MeterKind::fourFour },
    { "six-four", MeterKind::sixFour }, { "nine-four", MeterKind::nineFour }, { "twelve-four", MeterKind::twelveFour },
    { "six-eight", MeterKind::sixEight }, { "nine-eight", MeterKind::nineEight },
    { "twelve-eight", MeterKind::twelveEight }, { "two-eight", MeterKind::twoEight },
    { "three-eight", MeterKind::threeEight }, { "four-eight", MeterKind::fourEight },
    { "six-sixteen", MeterKind::sixSixteen }, { "nine-sixteen", MeterKind::nineSixteen },
    { "twelve-sixteen", MeterKind::twelveSixteen }, { "six-two", MeterKind::sixTwo },
    { "nine-two", MeterKind::nineTwo }, { "twelve-two", MeterKind::twelveTwo }, { "two-one", MeterKind::twoOne },
    { "three-one", MeterKind::threeOne }, { "four-one", MeterKind::fourOne },
};

// The symbol forms, compared exactly.
constexpr NamedCode meterSymbols[] = {
    { "c|", MeterKind::cutTime },
    { "2/2", MeterKind::twoTwo }, { "3/2", MeterKind::threeTwo }, { "4/2", MeterKind::fourTwo },
    { "2/4", MeterKind::twoFour }, { "3/4", MeterKind::threeFour }, { "4/4", MeterKind::fourFour },
    { "6/4", MeterKind::sixFour }, { "9/4", MeterKind::nineFour }, { "12/4", MeterKind::twelveFour },
    { "6/8", MeterKind::sixEight }, { "9/8", MeterKind::nineEight }, { "12/8", MeterKind::twelveEight },
    { "2/8", MeterKind::twoEight }, { "3/8", MeterKind::threeEight }, { "4/8", MeterKind::fourEight },
    { "6/16", MeterKind::sixSixteen }, { "9/16", MeterKind::nineSixteen }, { "12/16", MeterKind::twelveSixteen },
    { "6/2", MeterKind::sixTwo }, { "9/2", MeterKind::nineTwo }, { "12/2", MeterKind::twelveTwo },
    { "2/1", MeterKind::twoOne }, { "3/1", MeterKind::threeOne }, { "4/1", MeterKind::fourOne },
};

// Both spellings of a kind need their own row because whole texts are compared, not prefixes:
// "Roman" doesn't match "RomanAnalysis".
constexpr NamedCode analysisNames[] = {
    { "Roman", 1 }, { "RomanAnalysis", 1 }, { "Chordal", 2 }, { "ChordalAnalysis", 2 },
    { "Interval", 3 }, { "IntervalAnalysis", 3 }, { "Blank", 4 }, { "BlankAnalysis", 4 },
    { "Note", 5 }, { "NoteAnalysis", 5 }, { "Degree", 6 }, { "ScaleDegree", 6 },
};

// N is deduced from the array passed in, so the loop covers the whole table without a separate
// count or end marker.
template <std::size_t N>
std::int16_t findIgnoringCase (const NamedCode (&table)[N], const juce::String& text)
{
    for (const auto& entry : table)
        if (text.equalsIgnoreCase (entry.name))
            return entry.code;
    return 0;
}
} // namespace

std::int16_t partKindFromInstrumentName (const juce::String& name)
{
    return findIgnoringCase (instrumentNames, name);
}

MeterKindCode meterKindFromTimeSymbol (const juce::String& text)
{
    // A text missed here falls through to the words: "C" fails the exact test but gives commonTime
    // below, while "C|" matches neither table and gives 0.
    for (const auto& entry : meterSymbols)
        if (text == entry.name)
            return entry.code;
    return findIgnoringCase (meterWords, text);
}

std::int16_t analysisKindFromPartName (const juce::String& name)
{
    return findIgnoringCase (analysisNames, name);
}
