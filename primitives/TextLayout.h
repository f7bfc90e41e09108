#pragma once

#include "primitives/Array.h"
#include "primitives/Colour.h"
#include "primitives/Geometry.h"
#include "primitives/GlyphFont.h"
#include "primitives/VectorPath.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// Text laid out with the glyph fonts into positioned characters and then into glyph outlines.
// Lengths are inches (point size / 72) with y up; the last line's baseline is at y = 0 and
// earlier lines lie above it.

struct TextCharacter
{
    std::int32_t code = 0;
    std::int32_t style = 0;
    float size = 12.0f;                     // points
    ColourRGBA colour;                      // carried along; outlines take no colour
    const NotationGlyph* glyph = nullptr;   // not owned; null when no font has the code
    Vec2 position;                          // pen position of the glyph's origin
    Vec2 extent;                            // (advance, line height) in inches
};

// A run of characters laid out as a unit; a newline forms a word of its own and remembers
// its index in the text.
struct TextWord
{
    prim::Array<TextCharacter> characters;
    std::int32_t newlineIndex = -1;
};

bool isSpaceCharacter (std::int32_t c) noexcept;
bool isNewlineCharacter (std::int32_t c) noexcept;
bool isReturnCharacter (std::int32_t c) noexcept;
bool isTabCharacter (std::int32_t c) noexcept;
bool isCjkCharacter (std::int32_t c) noexcept;
bool isCjkStop (std::int32_t c) noexcept;
bool isBreakAfterCharacter (std::int32_t c) noexcept;

bool isAllSpaces (const TextWord& word) noexcept;      // true for an empty word
bool beginsWithNewline (const TextWord& word) noexcept;
bool beginsWithTab (const TextWord& word) noexcept;

// Positions the characters of one word from x = 0 on the baseline, looking up their glyphs,
// and answers the word's box; lineHeight grows to the tallest typeface line of the word.
// Characters without a glyph take no space.
Box2 layoutWord (TextWord& word, const FontSet& fonts, float& lineHeight);

class TextLayout
{
public:
    enum Justification : std::int32_t
    {
        left = 0,
        centre = 1,
        right = 2,
        full = 3
    };

    TextLayout (const FontSet& fonts, std::int32_t style, float size, float maxWidth,
                std::int32_t justification, ColourRGBA colour, float tabWidth);

    // Characters from the text's code points, then split into words.
    void setText (const juce::String& text);

    void splitWords();

    // Lays out every word and fills the word and line arrays and the total height.
    void breakLines();

    // Moves every character to its final position; answers (maxWidth, total height).
    Vec2 align();

    // Appends the outline of every character that has a glyph, placed at origin.
    void emitGlyphs (VectorPath& path, Vec2 origin) const;

    const FontSet& fonts;
    std::int32_t style;
    float size;
    float lineHeight;
    float maxWidth;
    ColourRGBA colour;
    std::int32_t justification;
    float tabWidth;
    float totalHeight;

    prim::Array<TextCharacter> characters;
    prim::Array<TextWord> words;
    prim::Array<std::int32_t> wordLine;
    prim::Array<float> wordWidths;
    prim::Array<float> lineWidths;
    prim::Array<float> lineHeights;
    prim::Array<std::int32_t> lineFirstWord;
    prim::Array<std::int32_t> lineLastWord;
    prim::Array<bool> lineMarked;

private:
    void openLine (std::int32_t firstWord, std::int32_t lastWord);
    TextWord& startWord();
};

// Lays the text out at a point size in a style (0 regular, 2 bold, ...) and justification,
// wrapping at maxWidth inches (0 means 10), and appends the glyph outlines at origin.
void addString (VectorPath& path, const juce::String& text, const FontSet& fonts, float size,
                std::int32_t style, std::int32_t justification, float maxWidth, Vec2 origin);
