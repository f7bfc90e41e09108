#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/House.h"
#include "engraving/StaffState.h"
#include "engraving/Stamp.h"
#include "primitives/GlyphFont.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace modern
{
// The display styles of the analysis row (the notation element's choice, or a token's own).
namespace TheoryLineDisplayStyle
{
constexpr std::int16_t noSymbols = 0, romanNumerals = 1, figuredBass = 2, chordSymbols = 3, chordTypes = 4,
                       intervals = 5, harmonicFunction = 7, pitch = 8, pitchClass = 9,
                       figuredBassAndRomanNumerals = 10, scaleDegree = 12;
}

// What engraving one analysis token needs: the house style, the analysis row's state (key
// and function in force, the cadential and Neapolitan label switches) and the glyph fonts.
struct AnalysisTokenContext
{
    const House& house;
    StaffState& staff;
    const FontSet& fonts;
};

// Token roles.
namespace AnalysisRole
{
constexpr std::int32_t student = 2;
}

// Draws one analysis token into its island's stamp: graphic 0 is the highlight slot (a gold
// rounded box behind a "Highlighted" token), then the symbols of the token's display style
// centred on the island, or an answer box where an answer is expected and none is given.
// The token's entries are not changed; the token's display colour and the row's analysis
// key and function are.
void engraveAnalysisToken (graph::AnalysisToken& token, Stamp& stamp, const AnalysisTokenContext& context);

// Whether the entry has nothing to show in the style.
bool isEntryEmptyForStyle (const AnalysisEntry& entry, int style);

// A student's unparsed answer laid out like a parsed one: chord symbols and types with their
// root, quality and figures, a roman numeral after its bold key prefix, a pitch with its
// accidental glyph; any other style as plain text. The token engraver puts it on a box of
// refusedEntryColour(), so that an answer that grading cannot read never looks accepted.
void engraveTypedAnalysisText (const juce::String& text, int style, Stamp& stamp, const FontSet& fonts);

// Colour of the highlight box.
inline constexpr ColourRGBA highlightColour = colours::gold;
// Colour of the box behind a student's typed text that holds no answer the grammar reads:
// light salmon mixed halfway with white, the colour of the token editor's refused text.
ColourRGBA refusedEntryColour();
} // namespace modern
