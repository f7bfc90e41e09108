#pragma once

#include "engraving/Stamp.h"
#include "primitives/GlyphFont.h"
#include "primitives/Geometry.h"
#include "primitives/VectorPath.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Drawing helpers of the analysis row. Every graphic they add carries its placement baked
// into its outline (its own transform stays identity), so that moving a group of graphics
// means moving outlines. Coordinates are staff spaces, y up, from the analysis island's
// origin.
namespace modern::analysisrow
{
// Point size of analysis text: one em is three staff spaces.
inline constexpr float textSize = 216.0f;
// Font-set style keys: regular text, bold text, the text-size symbols, notation glyphs.
inline constexpr std::int32_t regularStyle = 0;
inline constexpr std::int32_t boldStyle = 2;
inline constexpr std::int32_t symbolTextStyle = 256;
inline constexpr std::int32_t notationStyle = 512;
// Notation glyphs are drawn at four staff spaces per em unless a layout says otherwise.
inline constexpr float glyphScale = 4.0f;

// The SMuFL code points the analysis layouts draw.
namespace glyphs
{
inline constexpr std::int32_t doubleFlat = 0xE264, flat = 0xE260, natural = 0xE261, sharp = 0xE262,
                              doubleSharp = 0xE263;
inline constexpr std::int32_t diminished = 0xE870, halfDiminished = 0xE871, augmented = 0xE872;
// The scale-degree digits 0 to 9 of the custom font.
inline constexpr std::int32_t firstDegreeDigit = 0xF800;
} // namespace glyphs

// The outline of a single-line text laid out with the font set at the origin (baseline at
// y = 0), at a point size in a font-set style. Characters no font has take no space.
VectorPath layoutText (const juce::String& text, const FontSet& fonts, float size = textSize,
                       std::int32_t style = regularStyle);

// Appends a graphic holding outline placed by translation (x, y) and scale; answers the
// placed outline's bounds (empty for an empty outline).
Box2 addOutlineGraphic (Stamp& stamp, const VectorPath& outline, float x, float y, float scale);

// The text laid out at the analysis text size, placed at (x, y) and scaled; answers its
// bounds.
Box2 addTextGraphic (const juce::String& text, float x, float y, float scale, Stamp& stamp,
                     const FontSet& fonts);

// The notation typeface's glyph of a code point; null when the set has no such typeface or
// the typeface lacks the glyph.
const NotationGlyph* notationGlyph (const FontSet& fonts, std::int32_t code);

// Appends a graphic holding the glyph's outline placed at (x, y) and scaled; answers its
// bounds. A missing glyph still appends a graphic, with an empty outline and empty bounds.
Box2 addGlyphGraphic (Stamp& stamp, const NotationGlyph* glyph, float x, float y, float scale);

// The union of the bounds of the graphics first ... end (identity transform); empty when
// there are none.
Box2 graphicsBounds (const Stamp& stamp, std::size_t first);

// Moves the outlines of the graphics first ... end by offset.
void moveGraphics (Stamp& stamp, std::size_t first, Vec2 offset);

// w = width of the union of the bounds of graphics first ... end; each of them moves by
// (-w / 2, 0). Answers the graphic count.
std::size_t centreGraphicsFrom (Stamp& stamp, std::size_t first);

// w = width of the stamp's bounds; every graphic except the first (the highlight slot) moves
// by (-w / 2, 0).
void centreAnalysisGraphics (Stamp& stamp);

// Colour of the answer box.
inline constexpr ColourRGBA placeholderColour = colours::darkgray;   // (169, 169, 169)

// A box 2 wide and 3 high with its lower left corner at (x, y), where an answer is expected:
// a frame of line width 0.1, solid or dashed (dashes 0.15, gaps 0.2), in dark grey.
void engraveAnswerPlaceholder (Stamp& stamp, float x, float y, bool solid);
} // namespace modern::analysisrow
