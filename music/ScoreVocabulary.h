#pragma once

#include "music/Meter.h"
#include "music/MusicCode.h"

#include <cstdint>
#include <string>

// Code vocabularies carried by score-data items and graph tokens: barlines, marks, beams,
// ties and slurs, with the text names that are stored in files and shown to the user.
// Clef codes are ClefCode (music/MusicCode.h).
using BarlineCode = std::int16_t; // 1 standard ... 14 invisible
using MarkCode = std::uint16_t;   // high byte the group, low byte the mark
using BeamCode = std::uint16_t;   // high byte the level, low byte the beam kind
using TieCode = std::uint16_t;    // 17, 18 tie begin and end; 33, 34 slur begin and end

namespace Barline
{
constexpr BarlineCode standard = 1, dotted = 2, dashed = 3, ticked = 4, shortLine = 5, heavy = 6,
                      interiorDouble = 7, finalDouble = 8, heavyLight = 9, heavyHeavy = 10,
                      beginRepeat = 11, endRepeat = 12, beginAndEndRepeat = 13, invisible = 14;
}

namespace MarkGroup
{
constexpr int dynamics = 1, hairpins = 2, articulations = 3, ornaments = 4, pedal = 5;
constexpr int of (int mark) noexcept { return (mark >> 8) & 0xFF; }
} // namespace MarkGroup

namespace Beam
{
// Levels (high byte): 2 to 15 tuplet levels, then the note values from the eighth down.
constexpr int eighth = 128, sixteenth = 129, thirtySecond = 130, sixtyFourth = 131,
              hundredTwentyEighth = 132, twoHundredFiftySixth = 133;

// Kinds (low byte). The low two bits tell begin (1), continue (2) and end (3).
constexpr int begin = 17, continues = 18, end = 19, partialForward = 33, partialBackward = 35,
              tremoloBegin = 49, tremoloEnd = 51, featherBegin = 65, featherContinue = 66,
              featherEnd = 67, tupletBegin = 81, tupletContinue = 98, tupletEnd = 99;

constexpr BeamCode make (int level, int kind) noexcept
{
    return static_cast<BeamCode> (((level & 0xFF) << 8) | (kind & 0xFF));
}
constexpr int levelOf (int code) noexcept { return (code >> 8) & 0xFF; }
constexpr int kindOf (int code) noexcept  { return code & 0xFF; }
} // namespace Beam

namespace Tie
{
constexpr TieCode tieBegin = 17, tieEnd = 18, slurBegin = 33, slurEnd = 34;
}

// Names of the codes. Each answers the empty text for a code outside its table, except
// noteValueName, which answers "Empty".
std::string clefName (int clef);
std::string barlineName (int barline);
std::string markName (int mark);
std::string noteValueName (int level);
std::string beamKindName (int kind);
// Level name, "-" and kind name; empty when the level or the kind is 0.
std::string beamCodeName (int code);
std::string tieName (int tie);

namespace MeterKind
{
// Text of a meter kind: the word name ("three-four") when the style is exactly the word
// form; otherwise "C" and "C|" for common and cut time ("4/4" and "2/2" when the style's
// form is 5) and the time signature ("3/4") for the other kinds. Empty for a code
// outside the table.
std::string getName (MeterKindCode kind, TextStyle style);
} // namespace MeterKind
