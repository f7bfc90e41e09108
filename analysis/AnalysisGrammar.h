#pragma once

#include "analysis/AnalysisEntry.h"
#include "music/MusicCode.h"
#include "music/TheoryVocabulary.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <string_view>

// The grammar of typed analysis answers other than roman numerals: intervals, pitches and
// pitch classes, scale degrees, chord symbols and chord types, with the small text parsers
// (keys, modes, figures, chord qualities) that the roman-numeral grammar reuses.
//
// The entry parsers answer true when the text is accepted. A refused text leaves its message
// in error: interval messages replace the error text, every other message is appended to it.
// No parser throws.

// Flags passed to every parser; bits not listed are carried along and not read.
namespace ParseFlags
{
constexpr std::uint32_t wildcard = 0x1;              // "*" allowed in roman numerals
constexpr std::uint32_t inSecondary = 0x400;         // parsing a secondary part: no further "/"
constexpr std::uint32_t inPivot = 0x800;             // parsing a pivot part: no further "="
constexpr std::uint32_t unspecifiedInversion = 0x4000; // no figures give inversion 0
constexpr std::uint32_t crossSizeFigures = 0x8000;   // triad figures on a seventh chord and back
constexpr std::uint32_t anyIntervalQuality = 0x10000; // quality and number need not fit
constexpr std::uint32_t studentEntry = 0x438000;     // what the token editor passes for a student
constexpr std::uint32_t teacherEntry = 0;
} // namespace ParseFlags

// size * 256 + seventh * 16 + triad: the 12-bit chord code of its three fields.
constexpr int makeChordCodeValue (int size, int triad, int seventh) noexcept
{
    return size * 256 + seventh * 16 + triad;
}

// (degree & 7) * 16 + (alteration & 3).
constexpr ScaleDegreeCode makeScaleDegreeCode (int alteration, int degree) noexcept
{
    return static_cast<ScaleDegreeCode> ((degree & 7) * 16 + (alteration & 3));
}

constexpr bool isThreeNoteSize (int size) noexcept { return (size & 4) != 0; }
constexpr bool isFourNoteSize (int size) noexcept  { return (size & 8) != 0; }

//==============================================================================
// The quality marks as the engraving draws them or a keyboard gives them, in the grammar's
// own spelling: the half-diminished "\u00f8" and "\u00d8" become "/o", the diminished
// "\u00b0" and "\u00ba" become "o". Every other character stays. The roman-numeral, chord
// and interval parsers read their text through it, so that each spelling reads as the
// canonical one; the answers are written back in the canonical spelling.
juce::String spellQualityMarks (const juce::String& text);

//==============================================================================
// The common start of the entry parsers: clears the entry and answers the text without its
// blanks, tabs and newlines. An empty answer means the (cleared) entry is accepted as it is.
std::string startEntryText (AnalysisEntry& entry, const juce::String& text);

//==============================================================================
// Entry parsers.

// Chord symbols (withRoot) or chord types: "CMm7", "Bbo7", "Mm65", "Ger65", "M"...
bool parseChordSymbol (AnalysisEntry& entry, const juce::String& text, bool withRoot,
                       std::uint32_t flags, juce::String& error);
// Intervals: "M3", "m6-", "P15", "ddddd5". Blanks are not removed; only the interval is written.
bool parseIntervalAnswer (AnalysisEntry& entry, const juce::String& text, std::uint32_t flags,
                          juce::String& error);
// Pitches ("F#4", octave optional) or, without octave, pitch classes ("F#").
bool parsePitchAnswer (AnalysisEntry& entry, const juce::String& text, bool withOctave,
                       juce::String& error);
// Scale degrees: an optional "+" or "-" and a degree 1-7.
bool parseScaleDegreeAnswer (AnalysisEntry& entry, const juce::String& text, juce::String& error);

//==============================================================================
// Text parsers.

// "M", "m", "P", "d", "A", "oo", "++", ... "ddddd", "AAAAA"; 15 when not recognised.
IntervalQualityCode parseIntervalQuality (std::string_view text);

// An interval text: a quality, an optional size (a compound size up to 113, the most the
// word can hold) and an optional direction "+" or "-". Outputs: the quality (15 none), the
// simple number (0 none), the extra octaves and the direction (-1, 0 or +1). On refusal the
// message replaces error.
bool parseInterval (std::string_view text, IntervalQualityCode& quality, int& number, int& extraOctaves,
                    int& direction, std::string& error);

// The largest compound interval size an interval word can hold (15 extra octaves).
constexpr int maxIntervalSize = 113;

// A mode name: "M" major and "m" minor exactly, else any leading part of a mode name in any
// case ("maj", "mi", "l", "lo", "mix"). 0 when nothing matches or the text is empty.
ModeCode parseModeName (std::string_view text);
constexpr bool modeHasMinorThird (int mode) noexcept   { return mode == 2 || mode == 3 || mode == 6 || mode == 7; }
constexpr bool modeHasMinorSixth (int mode) noexcept   { return mode == 3 || mode == 6 || mode == 7; }
constexpr bool modeHasMinorSeventh (int mode) noexcept { return modeHasMinorThird (mode) || mode == 5; }

// A key name: a letter (upper case major, lower case minor), an optional "#" or "b", and
// optionally a mode ("F#m", "Ebmaj", "Ddor", "G-Mixolydian"). 0 when it names no key.
KeyCodeValue parseKeyName (std::string_view text);

// Figures: decides the inversion, and the size when it is 0 on entry. False for figures that
// are unknown, or that belong to the other chord size without ParseFlags::crossSizeFigures.
bool parseFiguredInversion (std::string_view figures, std::uint32_t flags, int& size, int& inversion);

// A chord quality text with its figures: size class, triad quality, seventh quality and
// inversion. A single quality letter with seventh figures ("M7", "o7") is a seventh chord
// whose seventh has the triad's quality (an augmented triad takes a minor seventh).
bool parseChordQualityPair (std::string_view quality, std::string_view figures, std::uint32_t flags,
                            int& size, int& triad, int& seventh, int& inversion);
