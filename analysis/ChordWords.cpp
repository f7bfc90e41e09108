/*
 * Turns the numeric inversion and chord-usage fields of an analysis into display text, spelled out
 * in the word style and abbreviated in any other style. The two functions are independent and
 * stateless.
 */
#include "analysis/ChordWords.h"

std::string inversionWord (int inversion, TextStyle style)
{
    const bool words = style == TextStyles::words;

    switch (inversion)
    {
        case 1: return words ? "root position" : "Root";
        case 2: return words ? "first inversion" : "1st";
        case 3: return words ? "second inversion" : "2nd";
        case 4: return words ? "third inversion" : "3rd";
        case 5: case 6: case 7: case 8: case 9: return "illegal";
        case 10: case 11: return "underspecified";
        case 15: return words ? "wild inversion" : "*";
        // Values without a name give an empty string, which would leave a hole in a sentence, so
        // callers that build one test for 0 before asking.
        default: return {};
    }
}

std::string chordUsageWord (int usage, TextStyle style)
{
    const bool words = style == TextStyles::words;

    switch (usage)
    {
        case ChordUsage::cadentialSixFour:    return words ? "cadential six-four" : "Cad64";
        case ChordUsage::pedalSixFour:        return words ? "pedal six-four" : "Ped64";
        case ChordUsage::neighbourSixFour:    return words ? "neighbor six-four" : "N64";
        case ChordUsage::neighbour:           return words ? "neighbor" : "N";
        case ChordUsage::incompleteNeighbour: return words ? "incomplete neighbor" : "IN";
        case ChordUsage::arpeggiation:        return words ? "arpeggiation" : "Arp";
        default: return {};
    }
}
