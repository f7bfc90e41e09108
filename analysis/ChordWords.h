#pragma once

#include "music/MusicCode.h"

#include <string>

// Chord usages of a roman-numeral answer: how a six-four or other chord arises.
namespace ChordUsage
{
constexpr int none = 0, cadentialSixFour = 1, pedalSixFour = 2, neighbourSixFour = 3, neighbour = 4,
              incompleteNeighbour = 5, arpeggiation = 6;
}

// An inversion field value 1-4 (root position to third inversion); 0 is none.
constexpr bool isPlainInversion (int inversion) noexcept { return inversion < 5; }
// 10 and 11: an inversion given without enough figures to place it.
constexpr bool isUnderspecifiedInversion (int inversion) noexcept { return inversion == 10 || inversion == 11; }

// "first inversion" in the word form (TextStyles::words), "1st" otherwise; "illegal" for 5-9,
// "underspecified" for 10 and 11, "wild inversion" or "*" for 15, empty for 0 and 12-14.
std::string inversionWord (int inversion, TextStyle style);

// "cadential six-four" in the word form (TextStyles::words), "Cad64" otherwise; empty for no
// usage or an unknown one.
std::string chordUsageWord (int usage, TextStyle style);
