#pragma once

#include "analysis/AnalysisEntry.h"
#include "engraving/Stamp.h"
#include "primitives/GlyphFont.h"

#include <juce_core/juce_core.h>

// The analysis-row layouts besides roman numerals: figured bass, harmonic-function labels,
// chord symbols and types, intervals, pitches and scale degrees, and the pitch text that key
// labels and typed answers reuse. Each starts at the island's origin (or the given point).
namespace modern::analysisrow
{
// The rows of the entry's figured-bass text, top row first, 1.5 apart: digits and "-" as
// text, "f", "n", "s" as flat, natural and sharp glyphs; other characters are skipped. A
// one-character row under a longer one is indented by three natural-glyph widths.
void engraveFiguredBass (const AnalysisEntry& entry, float x, float y, Stamp& stamp, const FontSet& fonts);

// The boxed function label below bottom: "T", "PD", "D"; a pivot reads "<first>=<second>".
void engraveFunctionLabel (const AnalysisEntry& entry, HarmonicFunctionCode function, float bottom, Stamp& stamp,
                           const FontSet& fonts);

// Style 3: root, quality and figures; style 4: quality and figures.
void engraveChordName (const AnalysisEntry& entry, int style, Stamp& stamp, const FontSet& fonts);
// Root as pitch text, the quality ("o", "om", "+" as glyphs) and the stacked figures.
Box2 layoutChordText (const juce::String& root, const juce::String& quality, const juce::String& figures,
                      Stamp& stamp, const FontSet& fonts);

void engraveInterval (const AnalysisEntry& entry, Stamp& stamp, const FontSet& fonts);
// Quality characters ("o" and "+" as glyphs) followed by the number.
Box2 layoutIntervalText (const juce::String& quality, const juce::String& number, Stamp& stamp, const FontSet& fonts);

// The spelled pitch class, and its octave when withOctave.
void engravePitch (PitchClass pitchClass, int octave, Stamp& stamp, const FontSet& fonts, bool withOctave);
// The space between the ink of a label's letter and the ink of what follows it, as a share
// of the letter's height.
inline constexpr float inkGapPerHeight = 0.08f;

// The letter as text, then "bb", "b", "n", "#" or "##" as an accidental glyph; any other
// remainder as text after the letter, each starting its ink a small gap after the letter's
// ink. Answers the bounds.
Box2 layoutPitchText (const juce::String& text, float x, float y, Stamp& stamp, const FontSet& fonts);

// An arrow for an altered degree, then the degree digit glyph. A degree outside 1 to 7
// draws nothing.
void engraveScaleDegree (const AnalysisEntry& entry, Stamp& stamp, const FontSet& fonts);
// "↑" for sign "+", "↓" otherwise, at (x, y + 0.25) scaled 0.7; answers the bounds.
Box2 drawDegreeArrow (const juce::String& sign, float x, float y, Stamp& stamp, const FontSet& fonts);
} // namespace modern::analysisrow
