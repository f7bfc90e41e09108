#pragma once

#include "music/MusicCode.h"

#include <cstdint>
#include <string>
#include <string_view>

// Theory codes besides those of MusicCode.h. All are 16-bit signed values.
using ModeCode = std::int16_t;             // 1 major ... 7 locrian, 8 wildcard, 0 none
using KeyCodeValue = std::int16_t;         // mode * 16 + tonic index; 128 wildcard, 0 none
using ChordQualityCode = std::int16_t;     // triad or seventh quality of a chord
using HarmonicFunctionCode = std::int16_t; // 1 tonic, 4 predominant, 5 dominant
using ScaleDegreeCode = std::int16_t;      // degree * 16 + alteration

namespace Mode
{
constexpr ModeCode none = 0, major = 1, dorian = 2, phrygian = 3, lydian = 4, mixolydian = 5,
                   minor = 6, locrian = 7, wildcard = 8;
}

namespace ChordQuality
{
constexpr ChordQualityCode none = 0, diminished = 1, minor = 2, major = 3, augmented = 4,
                           italian = 5, french = 6, swiss = 7, wildcard = 15;
}

namespace HarmonicFunction
{
constexpr HarmonicFunctionCode tonic = 1, predominant = 4, dominant = 5;
}

//==============================================================================
// Texts of the codes. The form is chosen by the low four bits of the style (2 symbols,
// 4 words, anything else letters); TextStyles::naturals makes a natural visible.

std::string accidentalToText (AccidentalCode code, TextStyle style);
std::string letterToText (LetterCode code);
std::string octaveToText (int octave);
std::string pitchClassToText (PitchClass pitchClass, TextStyle style);
std::string intervalQualityToText (IntervalQualityCode quality, TextStyle style);
std::string intervalNumberToText (int number, TextStyle style);
std::string modeToText (ModeCode mode, TextStyle style);
std::string chordQualityToText (ChordQualityCode quality, TextStyle style);
// "tonic", "predominant", "dominant" only when the style is exactly TextStyles::words;
// "T", "PD", "D" for every other style.
std::string harmonicFunctionToText (HarmonicFunctionCode function, TextStyle style);

//==============================================================================
// Parsers of typed names.

// ASCII letter case only: typed names are ASCII, and other bytes stay as they are.
char toLowerAscii (char c) noexcept;
bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept;

// Sharp, flat, natural, double sharp, double flat or wildcard; -1 for anything else.
// The one- and two-character forms match exactly, the words in any letter case.
AccidentalCode parseAccidental (std::string_view text);
// One character, either case, or "*"; -1 for anything else.
LetterCode parseLetter (std::string_view text);
// One of S s # F f b N n.
bool isAccidentalChar (char c) noexcept;

// Takes a pitch-class name (a letter and up to two accidental characters) off the start
// of the text, leaving the rest in it. An empty text succeeds with -1. On failure the
// text is unchanged and the result is -1.
bool parsePitchClass (std::string& text, PitchClass& pitchClass);

// Moves a trailing octave number, with a "*" right after it, from the text into the
// suffix ("E4*" leaves "E" and gives "4*"). Nothing changes when the text does not end
// in a digit (or a digit and "*"); the suffix is then left as it was.
void splitOctaveSuffix (std::string& text, std::string& suffix);

// A whole text naming a pitch class: "*" gives the wildcard 63; otherwise a letter in
// either case followed by nothing (natural) or by one accidental name (parseAccidental).
// -1 for an empty text, an unknown letter or accidental, or the wildcard accidental.
PitchClass parsePitchClassText (std::string_view text);
// "0" to "9" give 0 to 9; every other text -1.
int parseDigitText (std::string_view text);

//==============================================================================
// Scale degrees: degree (1 to 7) * 16 + alteration (1 lowered, 2 unaltered, 3 raised).

namespace ScaleDegree
{
constexpr int lowered = 1, unaltered = 2, raised = 3;
constexpr ScaleDegreeCode wildcard = 131;
} // namespace ScaleDegree

constexpr int scaleDegreeAlteration (ScaleDegreeCode code) noexcept { return code & 15; }
constexpr int scaleDegreeNumber (ScaleDegreeCode code) noexcept     { return (code >> 4) & 15; }
constexpr bool isUnalteredDegree (ScaleDegreeCode code) noexcept    { return scaleDegreeAlteration (code) == ScaleDegree::unaltered; }
constexpr bool isRaisedDegree (ScaleDegreeCode code) noexcept       { return scaleDegreeAlteration (code) == ScaleDegree::raised; }
constexpr bool isValidScaleDegree (ScaleDegreeCode code) noexcept
{
    return scaleDegreeNumber (code) >= 1 && scaleDegreeNumber (code) <= 7;
}

// The degree in C major with its alteration as accidental (0x71 gives B flat); -1 for a
// degree outside 1-7 or an alteration outside 1-3.
PitchClass degreePitchClassInC (ScaleDegreeCode degree) noexcept;

//==============================================================================
// Keys. The tonic index 1 to 15 runs round the circle of fifths from C flat major (seven
// flats) through C major (8) to C sharp major (seven sharps); a key of another mode
// shares the signature of the major key of its index.

namespace KeyCode
{
constexpr KeyCodeValue none = 0, wildcard = 128;
constexpr int noSignatureIndex = 8;

// The key of a tonic in a mode; 0 when the mode is not 1-7 or the key would need a
// signature of more than seven sharps or flats. The wildcard tonic in the wildcard mode
// gives the wildcard key.
KeyCodeValue fromPitchClassAndMode (PitchClass tonic, ModeCode mode) noexcept;
} // namespace KeyCode

constexpr ModeCode keyMode (KeyCodeValue key) noexcept  { return static_cast<ModeCode> (key >> 4); }
constexpr int keyTonicIndex (KeyCodeValue key) noexcept { return key & 15; }
constexpr KeyCodeValue makeKeyCode (int tonicIndex, ModeCode mode) noexcept
{
    return static_cast<KeyCodeValue> (mode * 16 + tonicIndex);
}

// Sharps (positive) or flats (negative) of a signature; takes a tonic index or a key code.
constexpr int keySignatureSharps (int indexOrKey) noexcept { return (indexOrKey & 15) - 8; }
// 1 flats, 2 none, 3 sharps.
constexpr int keySignatureKind (int tonicIndex) noexcept
{
    return tonicIndex < 8 ? 1 : (tonicIndex == 8 ? 2 : 3);
}

// The spelled tonic; 63 for the wildcard key, -1 for no key or an unknown mode.
PitchClass keyTonicPitchClass (KeyCodeValue key) noexcept;

// How a pitch class stands to the key's signature, as a scale-degree alteration:
// 2 as in the signature, 1 lower, 3 higher.
int alterationInKey (PitchClass pitchClass, KeyCodeValue key) noexcept;
// Whether a degree written relative to the major scale is lowered (1), diatonic (2) or
// raised (3) in the key's own mode.
int modeAlterationOfDegree (ScaleDegreeCode degree, KeyCodeValue key) noexcept;

// Staff position (steps from the middle line) of the i-th accidental (from 0) of the
// signature of a tonic index in a clef; 0 for a clef, index or i outside the table.
int keySignatureAccidentalPosition (ClefCode clef, int tonicIndex, int i) noexcept;

// "C-major", "Ddor", "f#", "CM"... in the style's form; empty for no tonic.
std::string keyNameOf (PitchClass tonic, ModeCode mode, TextStyle style);
std::string keyName (KeyCodeValue key, TextStyle style);

constexpr bool isMajorLikeMode (KeyCodeValue key, bool includeModal) noexcept
{
    return keyMode (key) == Mode::major || (includeModal && keyMode (key) == Mode::mixolydian);
}
constexpr bool isMinorLikeMode (KeyCodeValue key, bool includeModal) noexcept
{
    return keyMode (key) == Mode::minor || (includeModal && keyMode (key) == Mode::dorian);
}

// Major and mixolydian keys: the minor key a minor third below; every other key: the
// major key a minor third above. 0 when the key has no spelled tonic.
KeyCodeValue relativeKey (KeyCodeValue key) noexcept;
// The tonic of the relative major for minor and dorian keys, else the key's own tonic.
PitchClass majorTonicOf (KeyCodeValue key) noexcept;
// Of two keys, the one nearer the reference on the circle of fifths; on a tie the one
// sharing the reference's mode, else 0.
KeyCodeValue closerKey (KeyCodeValue reference, KeyCodeValue first, KeyCodeValue second) noexcept;
// True when the pitch class is a note of the key's signature.
bool isDiatonicInKey (PitchClass pitchClass, KeyCodeValue key) noexcept;

//==============================================================================
// Small bit helpers used with these codes.

constexpr bool hasAllBits (std::uint32_t a, std::uint32_t b) noexcept { return (a & b) == b; }
constexpr std::uint8_t highByte (std::uint16_t value) noexcept { return static_cast<std::uint8_t> (value >> 8); }
constexpr std::uint8_t lowByte (std::uint16_t value) noexcept  { return static_cast<std::uint8_t> (value & 0xFF); }

// The two assessment types that grade a composition as chords; the flag does not matter.
constexpr bool isChordCompositionType (int assessmentType, bool /*flag*/) noexcept
{
    return assessmentType == 546 || assessmentType == 562;
}
