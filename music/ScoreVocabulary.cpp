/*
 * Turns the numeric codes of clefs, barlines, marks, beams, ties and meters into their text names.
 * Clef, barline, mark, meter and note-value codes index tables whose order is the numbering of the
 * codes; nameFrom does the lookup and answers the empty text outside a table. Mark and beam codes
 * pack two bytes into one number, so they are split before the lookup. The functions share only
 * these constant tables and can be called in any order.
 */
#include "music/ScoreVocabulary.h"

#include <iterator>

namespace
{
// Name at table[code - first], or the empty text outside the table. The code is compared
// before anything is subtracted from it, so that no code, however far out, overflows.
template <std::size_t n>
std::string nameFrom (const char* const (&table)[n], int first, int code)
{
    if (code < first || code - first >= static_cast<int> (n))
        return {};
    return table[code - first];
}

// Entry i names clef code i + 1, so code 3 is "treble-8va-clef". An entry inserted in the middle
// would rename every code after it.
const char* const clefNames[] = {
    "treble-clef", "bass-clef", "treble-8va-clef", "bass-8va-clef", "treble-15ma-clef",
    "bass-15ma-clef", "soprano-clef", "mezzo-soprano-clef", "alto-clef", "tenor-voice-clef",
    "tenor-clef", "c-baritone-clef", "f-baritone-clef", "subbass-clef", "french-violin-clef",
    "percussion-clef"
};

// The mixed endings ("barline" and "bar-line") are stored names; keep them as they are.
const char* const barlineNames[] = {
    "standard-barline", "dotted-bar-line", "dashed-bar-line", "ticked-bar-line",
    "short-bar-line", "heavy-bar-line", "interior-double-barline", "final-double-barline",
    "heavy-light-barline", "heavy-heavy-barline", "begin-repeat-barline", "end-repeat-barline",
    "begin-and-end-repeat-barline", "invisible-barline"
};

const char* const dynamicNames[] = {
    "niente", "pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "ffff", "sfz"
};
const char* const hairpinNames[] = {
    "begin-crescendo", "end-crescendo", "begin-decrescendo", "end-decrescendo"
};
// "mezzo-stacatto" is the stored spelling.
const char* const articulationNames[] = {
    "fermata", "staccato", "staccatissimo", "marcato", "tenuto", "mezzo-stacatto", "martellato",
    "arco", "pizz", "left-pizz", "snap-pizz", "harmonic", "down-bow", "up-bow"
};
const char* const ornamentNames[] = { "trill", "mordent", "turn" };
const char* const pedalNames[] = { "pedal-down", "pedal-up" };

const char* const meterWordNames[] = {
    "common-time", "cut-time", "two-two", "three-two", "four-two", "two-four", "three-four",
    "four-four", "six-four", "nine-four", "twelve-four", "six-eight", "nine-eight",
    "twelve-eight", "two-eight", "three-eight", "four-eight", "six-sixteen", "nine-sixteen",
    "twelve-sixteen", "six-two", "nine-two", "twelve-two", "two-one", "three-one", "four-one"
};

const char* const noteValueNames[] = { "8th", "16th", "32th", "64th", "128th", "256th" };
} // namespace

std::string clefName (int clef)
{
    return nameFrom (clefNames, 1, clef);
}

std::string barlineName (int barline)
{
    return nameFrom (barlineNames, 1, barline);
}

// The high byte picks the table and the low byte, counted from 1, the entry: 0x0305 is group 3,
// articulations, entry 5, "tenuto". A low byte of 0 lies before the first entry and gives the
// empty text.
std::string markName (int mark)
{
    // MarkGroup::of masks away everything above the high byte, so without this check 0x10101 would
    // pass for 0x0101 and be named "niente".
    if (mark < 0 || mark > 0xFFFF)
        return {};
    const int index = mark & 0xFF;
    switch (MarkGroup::of (mark))
    {
        case MarkGroup::dynamics:      return nameFrom (dynamicNames, 1, index);
        case MarkGroup::hairpins:      return nameFrom (hairpinNames, 1, index);
        case MarkGroup::articulations: return nameFrom (articulationNames, 1, index);
        case MarkGroup::ornaments:     return nameFrom (ornamentNames, 1, index);
        case MarkGroup::pedal:         return nameFrom (pedalNames, 1, index);
        default:                       return {};
    }
}

// Tuplet levels are spelled from the number itself, so 3 gives "3tup". The note values start at
// 128 in the table, so 130 is read at position 2, "32th". Levels in neither range, such as 0 or
// 16, give "Empty".
std::string noteValueName (int level)
{
    if (level >= 2 && level <= 15)
        return std::to_string (level) + "tup";
    const std::string name = nameFrom (noteValueNames, Beam::eighth, level);
    return name.empty() ? std::string ("Empty") : name;
}

std::string beamKindName (int kind)
{
    switch (kind)
    {
        case Beam::begin:           return "begin";
        case Beam::continues:       return "continue";
        case Beam::end:             return "end";
        case Beam::partialForward:  return "partial-forward";
        case Beam::partialBackward: return "partial-backward";
        case Beam::tremoloBegin:    return "tremolo-begin";
        case Beam::tremoloEnd:      return "tremolo-end";
        case Beam::featherBegin:    return "feather-begin";
        case Beam::featherContinue: return "feather-continue";
        case Beam::featherEnd:      return "feather-end";
        case Beam::tupletBegin:     return "tuplet-begin";
        case Beam::tupletContinue:  return "tuplet-continue";
        case Beam::tupletEnd:       return "tuplet-end";
        default:                    return {};
    }
}

std::string beamCodeName (int code)
{
    const int level = Beam::levelOf (code), kind = Beam::kindOf (code);
    // Code 0x8011 splits into level 128 and kind 17 and gives "8th-begin". The zero test is needed
    // because noteValueName has a text even for level 0, which would otherwise come out as
    // "Empty-begin".
    if (level == 0 || kind == 0)
        return {};
    return noteValueName (level) + "-" + beamKindName (kind);
}

// An end is its begin code plus 1 here. The beam rule that the low two bits are 3 for an end does
// not carry over: tieEnd is 18, whose low two bits are 2.
std::string tieName (int tie)
{
    switch (tie)
    {
        case Tie::tieBegin:  return "tie-begin";
        case Tie::tieEnd:    return "tie-end";
        case Tie::slurBegin: return "slur-begin";
        case Tie::slurEnd:   return "slur-end";
        default:             return {};
    }
}

std::string MeterKind::getName (MeterKindCode kind, TextStyle style)
{
    if (! MeterKind::isKnown (kind))
        return {};
    // The comparison is exact: a style that adds another bit to the word form gets the symbol or
    // time signature instead of the word name.
    if (style == TextStyles::words)
        return nameFrom (meterWordNames, MeterKind::first, kind);

    // The symbols of common and cut time are spelled as fractions in form 5.
    const bool asFraction = (style & TextStyles::formMask) == 5;
    if (kind == MeterKind::commonTime)
        return asFraction ? "4/4" : "C";
    if (kind == MeterKind::cutTime)
        return asFraction ? "2/2" : "C|";
    return std::to_string (meterNumerator (kind)) + "/" + std::to_string (meterDenominator (kind));
}
