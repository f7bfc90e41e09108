#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisGrammar.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// The grammar of typed roman numerals: an optional key prefix ("C:", "F#m:", "Ebmajor:"), the
// numeral with its quality and figures ("V65", "viio7", "ii/o", "Ger65", "Cad64"), an applied
// chord after "/" ("V7/V") or a pivot into a second key after "=" ("C:IV=G:I").
//
// Multi-letter chord names are compacted to single markers before parsing: "J" German,
// "K" French, "L" Italian, "Z" Swiss and "|" for the half-diminished mark "/o".

// Character classes of roman numerals; each also admits "*" when allowStar is set. Only the
// character's low eight bits are compared.
bool isKeyPrefixChar (juce::juce_wchar c, bool allowStar) noexcept;
bool isRomanBodyChar (juce::juce_wchar c, bool allowStar) noexcept;
bool isQualityChar (juce::juce_wchar c, bool allowStar) noexcept;
bool isFigureChar (juce::juce_wchar c, bool allowStar) noexcept;
// "/" and "=", and every character of the four classes.
bool isRomanNumeralChar (juce::juce_wchar c, bool allowStar) noexcept;

// Replaces "ger", "ge", "gr" (in that order) by "J", "fr" by "K", "it" by "L" and "sw" by
// "Z", each in any case, then every "/o" by "|".
void compactRomanText (std::string& text);
// The display form of a compacted text: firstCharacter (when not 0) goes first, and the
// markers are written "Gr", "Fr", "It", "Sw" and "/o".
std::string expandRomanText (const std::string& text, char firstCharacter = 0);

// Takes a key prefix off a compacted roman-numeral text. key is 0 when the text has none.
// False when the text starts with something that looks like a key but names none.
bool parseRomanKeyPrefix (std::string& text, KeyCodeValue& key);

// Reads a bare numeral (no key prefix, figures apart) in the key in effect (its mode decides
// the third, sixth and seventh degrees). False for a numeral outside the table or figures that
// do not fit it. function is never set.
bool parseRomanDegree (const std::string& roman, const std::string& figures, std::uint32_t flags,
                       KeyCodeValue key, int& degree, int& size, int& triad, int& seventh,
                       int& inversion, int& function, int& usage);

// Parses a typed roman numeral into the entry. key is the key in effect at the token (0 when
// none). A refused text leaves its message in error (the invalid-character and context
// messages replace it, the others are appended) and the entry as far as parsing got.
bool parseRomanNumeral (AnalysisEntry& entry, const juce::String& text, std::uint32_t flags,
                        KeyCodeValue key, juce::String& error);
