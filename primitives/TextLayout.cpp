/*
 * Lays text out in stages that share the arrays of TextLayout. setText turns the string into
 * characters and splits them into words; breakLines measures the words and assigns them to lines;
 * align turns positions within a word into positions in the block; emitGlyphs then appends the
 * outlines. The order matters: breakLines appends to arrays that splitWords cleared, and align
 * adds to positions that layoutWord set, so neither can simply be run twice. addString drives the
 * whole chain and takes text at the origin through the fonts' store.
 */
#include "primitives/TextLayout.h"

#include <algorithm>

bool isSpaceCharacter (std::int32_t c) noexcept { return c == 32; }
bool isNewlineCharacter (std::int32_t c) noexcept { return c == 10; }
bool isReturnCharacter (std::int32_t c) noexcept { return c == 13; }
bool isTabCharacter (std::int32_t c) noexcept { return c == 9; }
bool isCjkCharacter (std::int32_t c) noexcept { return c >= 11904 && c <= 40959; }
bool isCjkStop (std::int32_t c) noexcept { return c == 65292 || c == 12290; }

bool isBreakAfterCharacter (std::int32_t c) noexcept
{
    // The CJK range takes in the ideographic full stop, 12290, but not the fullwidth comma, 65292,
    // which is therefore named by itself beside the hyphen, 45, and the two dashes.
    return isTabCharacter (c) || c == 45 || c == 8211 || c == 8212 || c == 65292 || isCjkCharacter (c);
}

bool isAllSpaces (const TextWord& word) noexcept
{
    for (const TextCharacter& c : word.characters)
        if (! isSpaceCharacter (c.code))
            return false;
    return true;
}

bool beginsWithNewline (const TextWord& word) noexcept
{
    return word.characters.size() > 0 && isNewlineCharacter (word.characters[0].code);
}

bool beginsWithTab (const TextWord& word) noexcept
{
    return word.characters.size() > 0 && isTabCharacter (word.characters[0].code);
}

Box2 layoutWord (TextWord& word, const FontSet& fonts, float& lineHeight)
{
    float x = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    TextCharacter previous;
    for (std::int32_t i = 0; i < word.characters.size(); ++i)
    {
        TextCharacter& c = word.characters[i];
        c.position = Vec2 (x, 0.0f);
        std::int32_t typefaceIndex = -1;
        c.glyph = fonts.findGlyph (c.code, c.style, typefaceIndex);
        const NotationTypeface* typeface = fonts.typefaceAt (typefaceIndex);
        if (c.glyph != nullptr && typeface != nullptr)
        {
            float advance = c.glyph->advance;
            // Kerning applies between neighbours of one style and size; the first character has no
            // predecessor. It is added before scaling, so it has to be in the same units as the
            // advance.
            if (i > 0 && previous.style == c.style && exactlyEqual (previous.size, c.size))
                advance += typeface->kerning (previous.code, c.code);
            // Font metrics times this give inches: at 36 points k is 0.5, so an advance of 0.8
            // becomes 0.4.
            const float k = c.size / 72.0f;
            advance *= k;
            lineHeight = std::max (lineHeight, typeface->lineHeight * k);
            top = std::max (top, typeface->ascent * k);
            bottom = std::min (bottom, typeface->descent * k);
            c.extent = Vec2 (advance, typeface->lineHeight * k);
            x += advance;
        }
        previous = c;
    }
    return Box2 (0.0f, bottom, x, top);
}

//==========================================================================================

TextLayout::TextLayout (const FontSet& fontSet, std::int32_t styleKey, float pointSize, float wrapWidth,
                        std::int32_t justificationValue, ColourRGBA textColour, float tabStopWidth)
    : fonts (fontSet), style (styleKey), size (pointSize), lineHeight (0.0f), maxWidth (wrapWidth),
      colour (textColour), justification (justificationValue), tabWidth (tabStopWidth), totalHeight (0.0f)
{
    if (const NotationTypeface* typeface = fonts.typefaceForStyle (style))
        lineHeight = typeface->lineHeight * size / 72.0f;
    totalHeight = lineHeight;
}

void TextLayout::setText (const juce::String& text)
{
    characters.clear();
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        TextCharacter c;
        c.code = static_cast<std::int32_t> (p.getAndAdvance());
        c.style = style;
        c.size = size;
        c.colour = colour;
        characters.add (c);
    }
    splitWords();
}

TextWord& TextLayout::startWord()
{
    words.add (TextWord());
    return words.last();
}

// Runs of spaces become words of their own: "ab cd" splits into "ab", the space and "cd", while
// "a-b" splits into "a-" and "b". startNew asks for a new word at the next character; afterSpace
// remembers that the last character other than a return or newline was a space.
void TextLayout::splitWords()
{
    words.clear();
    wordLine.clear();
    wordWidths.clear();
    lineWidths.clear();
    lineHeights.clear();
    lineFirstWord.clear();
    lineLastWord.clear();
    lineMarked.clear();
    totalHeight = lineHeight;
    if (characters.isEmpty())
        return;

    bool afterSpace = isSpaceCharacter (characters[0].code);
    bool startNew = true;
    for (std::int32_t i = 0; i < characters.size(); ++i)
    {
        const TextCharacter& c = characters[i];
        if (isReturnCharacter (c.code))
            continue;
        if (isNewlineCharacter (c.code))
        {
            TextWord& word = startWord();
            word.characters.add (c);
            word.newlineIndex = i;
            startNew = true;
            continue;
        }

        // A CJK stop right after a CJK character joins that character's word, so the two cannot be
        // parted by a line break.
        if ((startNew || isTabCharacter (c.code)) && ! isCjkStop (c.code))
            startWord();
        // Before the first word is opened (a CJK stop first) there is nothing to append to.
        if (words.isEmpty())
            startWord();

        if (afterSpace)
        {
            if (isSpaceCharacter (c.code))
            {
                startNew = false;
            }
            else
            {
                startNew = isBreakAfterCharacter (c.code);
                afterSpace = false;
                if (! words.last().characters.isEmpty())
                    startWord();
            }
        }
        else if (isSpaceCharacter (c.code))
        {
            startNew = false;
            afterSpace = true;
            if (! words.last().characters.isEmpty())
                startWord();
        }
        else
        {
            startNew = isBreakAfterCharacter (c.code);
        }
        words.last().characters.add (c);
    }
}

void TextLayout::openLine (std::int32_t firstWord, std::int32_t lastWord)
{
    // A line starts at the height of the layout's own style, so that one without visible words
    // keeps its height; taller words raise it later.
    lineHeights.add (lineHeight);
    lineWidths.add (0.0f);
    lineFirstWord.add (firstWord);
    lineLastWord.add (lastWord);
    lineMarked.add (true);
}

void TextLayout::breakLines()
{
    openLine (0, -1);
    float x = 0.0f;
    std::int32_t lines = 0;
    totalHeight = 0.0f;

    for (std::int32_t q = 0; q < words.size(); ++q)
    {
        TextWord& word = words[q];
        float h = 0.0f;
        const float w = layoutWord (word, fonts, h).width();

        if (q > 0 && beginsWithNewline (words[q - 1]))
        {
            x = 0.0f;
            openLine (q, q);
            ++lines;
        }

        if (isAllSpaces (word) || beginsWithTab (word) || beginsWithNewline (word))
        {
            float width = w;
            // A tab reaches to the next stop: with stops every 0.5 and x at 1.2 it is 0.3 wide;
            // standing on a stop it takes the full 0.5.
            if (beginsWithTab (word))
                width = tabWidth - floatModulo (x, tabWidth);
            else if (beginsWithNewline (word))
                width = 0.0f;
            // Spaces and tabs advance x but leave lineWidths alone, so those at the end of a line
            // may pass maxWidth and do not disturb the alignment.
            x += width;
            wordWidths.add (width);
            wordLine.add (lines);
            lineLastWord.last() = q;
        }
        else
        {
            // The test of x keeps a word wider than maxWidth on the line it starts instead of
            // opening an empty line before it. With maxWidth 3, a word of 2, a space of 0.5 and a
            // word of 1 would reach 3.5, so the last word wraps and the first line's width stays
            // 2.
            if (x + w > maxWidth && x > 0.0f)
            {
                x = 0.0f;
                openLine (q, q);
                ++lines;
            }
            x += w;
            wordWidths.add (w);
            wordLine.add (lines);
            lineHeights.last() = std::max (lineHeights.last(), h);
            lineWidths.last() = x;
            lineLastWord.last() = q;
        }
    }

    // No word follows a final newline to open its line, so it is opened here with an empty word
    // range. wordWidths and wordLine then hold one entry more than words.
    if (! words.isEmpty() && beginsWithNewline (words.last()))
    {
        wordWidths.add (0.0f);
        ++lines;
        wordLine.add (lines);
        openLine (words.size(), words.size() - 1);
    }

    for (const float height : lineHeights)
        totalHeight += height;
}

Vec2 TextLayout::align()
{
    float y = 0.0f;
    for (std::int32_t n = lineHeights.size() - 1; n >= 0; --n)
    {
        const std::int32_t first = lineFirstWord[n];
        const std::int32_t last = lineLastWord[n];
        if (last >= 0 && last < words.size())
        {
            // Negative when a single word is wider than maxWidth; right justification then lets it
            // stick out to the left, and centring on both sides equally.
            const float free = maxWidth - lineWidths[n];
            float offset = 0.0f;
            float gap = 0.0f;
            if (justification == right)
                offset = free;
            else if (justification == centre)
                offset = free / 2.0f;
            else if (justification == full && ! lineMarked[n] && first < last)
                gap = free / float (last - first);

            for (std::int32_t q = std::max (first, 0); q <= last; ++q)
            {
                for (TextCharacter& c : words[q].characters)
                    c.position.add (offset, y);
                offset += wordWidths[q] + gap;
            }
        }
        y += lineHeights[n];
    }
    return Vec2 (maxWidth, y);
}

void TextLayout::emitGlyphs (VectorPath& path, Vec2 origin) const
{
    for (const TextWord& word : words)
        for (const TextCharacter& c : word.characters)
            if (c.glyph != nullptr)
                path.appendPath (*c.glyph, Affine::translation (origin + c.position) * Affine::scale (c.size / 72.0f));
}

namespace
{
void layOutString (VectorPath& path, const juce::String& text, const FontSet& fonts, float size, std::int32_t style,
                   std::int32_t justification, float maxWidth, Vec2 origin)
{
    TextLayout layout (fonts, style, size, maxWidth, justification, ColourRGBA(), 0.5f);
    layout.setText (text);
    for (TextWord& word : layout.words)
    {
        for (TextCharacter& c : word.characters)
        {
            c.size = size;
            c.style = style;
        }
    }
    layout.breakLines();
    layout.align();
    layout.emitGlyphs (path, origin);
}
} // namespace

void addString (VectorPath& path, const juce::String& text, const FontSet& fonts, float size,
                std::int32_t style, std::int32_t justification, float maxWidth, Vec2 origin)
{
    // Replaced before the text is looked up, so that widths of 0 and 10 share one stored layout.
    if (isZero (maxWidth))
        maxWidth = 10.0f;
    // Laid out at the origin, a text is kept by the fonts and shared; elsewhere it is placed
    // afresh, so that its points are rounded exactly as when laid out in place.
    if (origin.x != 0.0f || origin.y != 0.0f)
    {
        layOutString (path, text, fonts, size, style, justification, maxWidth, origin);
        return;
    }
    // The key holds what shapes the outline apart from the fonts; a new setting that changes the
    // outline has to join it, or a layout stored for other settings could be returned. The lambda
    // captures by reference and so has to run before addString returns.
    const VectorPath laidOut = fonts.laidOutText ({ text, size, style, justification, maxWidth },
                                                  [&]
                                                  {
                                                      VectorPath made;
                                                      layOutString (made, text, fonts, size, style, justification,
                                                                    maxWidth, Vec2 (0.0f, 0.0f));
                                                      return made;
                                                  });
    path.appendPath (laidOut);
}
