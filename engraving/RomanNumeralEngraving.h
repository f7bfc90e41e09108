#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/ChordCode.h"
#include "engraving/StaffState.h"
#include "engraving/Stamp.h"
#include "primitives/GlyphFont.h"

#include <juce_core/juce_core.h>

// Roman numerals of the analysis row: accidental, numeral, quality sign and stacked figures,
// optionally bracketed or preceded by a key label; pivots with their second reading and S
// curve, applied chords over a line, and key labels. Every layout starts at the given point
// and bakes its placement into the outlines.
namespace modern::analysisrow
{
// The numeral of an entry, with the second numeral of a pivot or applied chord and the key
// label of a direct tonicization, centred on the island's origin. A Swiss sixth is shown as
// a bracketed German sixth on the raised fourth degree.
void engraveRomanNumeral (const AnalysisEntry& entry, const StaffState& staffState, Stamp& stamp,
                          const FontSet& fonts, float x, float y, bool showPlaceholder);

// One numeral from (x, y): the key label first when showKey, then "[" when bracketed, the
// accidental glyph, the numeral text, the quality sign, the figures and "]". An empty chord
// or degree draws only the key label, and a solid answer box at (x, y) when showPlaceholder.
// Answers the bounds; halfKeyWidth receives half the key label's width (0 without one).
Box2 layoutRomanNumeral (const ChordCode& chord, ScaleDegreeCode degree, int usage, const StaffState& staffState,
                         KeyCodeValue key, bool showKey, float x, float y, Stamp& stamp, const FontSet& fonts,
                         float& halfKeyWidth, bool showPlaceholder, bool bracketed);

// Figures as one or two rows at scale 0.6: the first character on top, the rest below; a
// trailing "-" becomes an em dash after each row. Nothing for no figures. Answers the
// union of the rows.
Box2 stackFigures (const juce::String& figures, float x, float y, Stamp& stamp, const FontSet& fonts);

// "G:", "f#:", "Ddor:", "Key?:" ... at (x, y); answers the bounds.
Box2 layoutKeyLabel (KeyCodeValue key, float x, float y, Stamp& stamp, const FontSet& fonts);

// The key label placed left of everything in the stamp, with a small gap between them, at
// height y (y = -1 centres it vertically on the stamp).
void placeKeyLabelLeft (KeyCodeValue key, float y, Stamp& stamp, const FontSet& fonts);

// The S curve joining a pivot's two readings, around the stamp's bounds.
void drawPivotCurve (Stamp& stamp);

// The line under an applied chord's numeral.
void drawTonicizationLine (const Box2& bounds, Stamp& stamp);
} // namespace modern::analysisrow
