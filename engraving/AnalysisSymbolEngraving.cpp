/*
 * Draws figured bass, function labels, chord names, intervals, pitches and scale degrees from
 * analysis data. The engrave functions turn an entry into short strings, and the layout functions
 * place the pieces from left to right, each starting from the bounds of what was drawn before it,
 * and answer the union of those bounds. layoutChordText leaves the root to layoutPitchText and the
 * figures to stackFigures, so a change to pitch spacing also moves chord names.
 */
#include "engraving/AnalysisSymbolEngraving.h"

#include "engraving/AnalysisGraphics.h"
#include "engraving/RomanNumeralEngraving.h"
#include "primitives/Shapes.h"

namespace modern::analysisrow
{
namespace
{
constexpr float figuredBassScale = 0.7f;
constexpr float figuredBassRowStep = 1.5f;
constexpr float qualityScale = glyphScale * 0.45f;
constexpr float qualityRaise = 1.2f;
constexpr float functionLabelSize = textSize * 0.8f;

// An empty box counts as width 0, so a piece that left no ink does not move the pen.
float widthOf (const Box2& box)
{
    return box.isEmpty() ? 0.0f : box.width();
}

// The accidental glyph of a figured-bass letter; 0 for any other character.
std::int32_t figuredBassGlyph (juce::juce_wchar c)
{
    switch (c)
    {
        case 'f': return glyphs::flat;
        case 'n': return glyphs::natural;
        case 's': return glyphs::sharp;
        default:  return 0;
    }
}

// The accidental glyph of a pitch text's remainder; 0 when it names none.
std::int32_t pitchAccidentalGlyph (const juce::String& rest)
{
    if (rest == "bb") return glyphs::doubleFlat;
    if (rest == "b")  return glyphs::flat;
    if (rest == "n")  return glyphs::natural;
    if (rest == "#")  return glyphs::sharp;
    if (rest == "##") return glyphs::doubleSharp;
    return 0;
}

// The glyph of a chord or interval quality sign; 0 for other texts.
std::int32_t qualityGlyph (const juce::String& quality)
{
    if (quality == "om") return glyphs::halfDiminished;
    if (quality == "o")  return glyphs::diminished;
    if (quality == "+")  return glyphs::augmented;
    return 0;
}
} // namespace

void engraveFiguredBass (const AnalysisEntry& entry, float x, float y, Stamp& stamp, const FontSet& fonts)
{
    const juce::String text = entry.getFigbass();
    if (text.isEmpty())
        return;

    juce::StringArray rows;
    rows.addLines (text);
    // With false, only rows of no characters go; a row of blanks stays, draws nothing and still
    // takes up one row step.
    rows.removeEmptyStrings (false);
    int longest = 0;
    for (const juce::String& row : rows)
        longest = std::max (longest, row.length());

    const NotationGlyph* natural = notationGlyph (fonts, glyphs::natural);
    // The bounds are those of the unscaled glyph, which is drawn below at 4 * 0.7 = 2.8, so three
    // times its width is slightly more than one drawn natural.
    const float indent = natural != nullptr && ! natural->bounds().isEmpty() ? 3.0f * natural->bounds().width() : 0.0f;

    // The first row's baseline is y + 0.9, the second's y - 0.6, and so on downwards.
    float rowY = y + 2.4f - figuredBassRowStep;
    for (const juce::String& row : rows)
    {
        // Lines up single figures with the second column of longer rows: in "n6" over "4", the 4
        // starts one indent to the right, about under the 6. When all rows have one character,
        // none is indented.
        float penX = x + (longest > 1 && row.length() == 1 ? indent : 0.0f);
        for (const juce::juce_wchar c : row)
        {
            Box2 drawn;
            // Characters other than digits, the minus sign and the three accidental letters add no
            // graphic and take no room, though they still count in the row length above.
            if (juce::CharacterFunctions::isDigit (c) || c == '-')
                drawn = addTextGraphic (juce::String::charToString (c), penX, rowY, figuredBassScale, stamp, fonts);
            else if (const std::int32_t code = figuredBassGlyph (c); code != 0)
                drawn = addGlyphGraphic (stamp, notationGlyph (fonts, code), penX, rowY + 0.5f,
                                         glyphScale * figuredBassScale);
            else
                continue;
            penX += widthOf (drawn);
        }
        rowY -= figuredBassRowStep;
    }
}

void engraveFunctionLabel (const AnalysisEntry& entry, HarmonicFunctionCode function, float bottom, Stamp& stamp,
                           const FontSet& fonts)
{
    juce::String text;
    float y = bottom - 3.0f;
    // A pivot chord shows two functions joined by "=", first the one derived from its chord type
    // and scale degree, then the one passed in. Its label stands 2.5 higher than the others.
    if (entry.isPivot())
    {
        const HarmonicFunctionCode first = harmonicFunctionOfChord (entry.getChordType(), entry.getScaleDegree());
        text = harmonicFunctionToText (first, TextStyles::letters);
        // Without a text for the first function the sign is dropped too, so the label never begins
        // with "=".
        if (text.isNotEmpty())
            text << "=";
        y = bottom - 0.5f;
    }
    text << harmonicFunctionToText (function, TextStyles::letters);

    Box2 box = addOutlineGraphic (stamp, layoutText (text, fonts, functionLabelSize, boldStyle), 0.0f, y, 1.0f);
    // Without ink there is nothing to frame; the empty text graphic stays in the stamp.
    if (box.isEmpty())
        return;
    // The frame is built from the placed text's ink, so it fits labels of any length; widening the
    // box first keeps the line off the letters.
    box.inflate (0.25f);
    VectorPath frame;
    addBoxFrame (frame, box, 0.12f);
    stamp.addGraphic() = std::move (frame);
}

Box2 layoutChordText (const juce::String& root, const juce::String& quality, const juce::String& figures,
                      Stamp& stamp, const FontSet& fonts)
{
    // Starting from a point at the origin makes right() 0 when there is no root, so the quality
    // then begins at x = 0.
    Box2 bounds = Box2 (0.0f, 0.0f, 0.0f, 0.0f);
    if (root.isNotEmpty())
        bounds.unionWith (layoutPitchText (root, 0.0f, 0.0f, stamp, fonts));
    const float penX = bounds.right();

    if (const std::int32_t code = qualityGlyph (quality); code != 0)
        bounds.unionWith (addGlyphGraphic (stamp, notationGlyph (fonts, code), penX, qualityRaise, qualityScale));
    else if (quality.isNotEmpty())
        bounds.unionWith (addTextGraphic (quality, penX, 0.0f, root.isNotEmpty() ? 0.8f : 1.0f, stamp, fonts));

    // Taken from the union, so the figures follow the quality, or the root directly when there is
    // no quality.
    if (figures.isNotEmpty())
        bounds.unionWith (stackFigures (figures, bounds.right(), 0.0f, stamp, fonts));
    return bounds;
}

void engraveChordName (const AnalysisEntry& entry, int style, Stamp& stamp, const FontSet& fonts)
{
    const ChordCode chord = entry.getChordType();
    const juce::String quality (chord.nameText (TextStyles::symbols | TextStyles::compactChordNames));
    const juce::String figures (chord.figureText (false));
    // Only style 3 names the root. With any other style it is empty, and layoutChordText then
    // draws the quality from x = 0 at its larger size.
    const juce::String root = style == 3 ? juce::String (pitchClassToText (entry.getPitch(), TextStyles::symbols))
                                         : juce::String();
    layoutChordText (root, quality, figures, stamp, fonts);
}

Box2 layoutIntervalText (const juce::String& quality, const juce::String& number, Stamp& stamp, const FontSet& fonts)
{
    Box2 bounds;
    float penX = 0.0f;
    for (const juce::juce_wchar c : quality)
    {
        // Each character is looked up alone, so a doubled sign such as "++" gives two glyphs side
        // by side.
        const juce::String piece = juce::String::charToString (c);
        Box2 drawn;
        if (const std::int32_t code = qualityGlyph (piece); code != 0 && code != glyphs::halfDiminished)
            drawn = addGlyphGraphic (stamp, notationGlyph (fonts, code), penX, qualityRaise, qualityScale);
        else
            drawn = addTextGraphic (piece, penX, 0.0f, 1.0f, stamp, fonts);
        bounds.unionWith (drawn);
        penX += widthOf (drawn);
    }
    if (number.isNotEmpty())
        bounds.unionWith (addTextGraphic (number, penX, 0.0f, 1.0f, stamp, fonts));
    return bounds;
}

void engraveInterval (const AnalysisEntry& entry, Stamp& stamp, const FontSet& fonts)
{
    const IntervalWord interval = entry.getInterval();
    const juce::String quality (intervalQualityToText (interval.quality(), TextStyles::symbols));
    const int steps = interval.steps();
    // A step count of 0 becomes an empty text, so no "0" is drawn after the quality.
    layoutIntervalText (quality, steps != 0 ? juce::String (steps) : juce::String(), stamp, fonts);
}

Box2 layoutPitchText (const juce::String& text, float x, float y, Stamp& stamp, const FontSet& fonts)
{
    Box2 bounds;
    if (text.isEmpty())
        return bounds;

    const Box2 letter = addTextGraphic (text.substring (0, 1), x, y, 1.0f, stamp, fonts);
    bounds.unionWith (letter);
    // What follows the letter starts its ink a small gap after the letter's ink ends: the
    // letter's ink begins right of the pen, so its width alone would end short of its right.
    const float penX = letter.isEmpty() ? x : letter.right() + letter.height() * inkGapPerHeight;

    const juce::String rest = text.substring (1);
    if (rest.isEmpty())
        return bounds;

    // The whole remainder must match: in "Bbb" the rest "bb" is one double flat, not two flats,
    // while a rest such as "#5" is no accidental and is drawn as text.
    if (const std::int32_t code = pitchAccidentalGlyph (rest); code != 0)
    {
        const NotationGlyph* glyph = notationGlyph (fonts, code);
        const bool inked = glyph != nullptr && ! glyph->bounds().isEmpty();
        const float h = inked ? glyph->bounds().height() : 0.0f;
        // Cancels the empty space left of the glyph's ink, scaled as the glyph is: a left bound of
        // 0.05 gives 0.2, and placing the glyph at penX - 0.2 starts its ink exactly at penX.
        const float inkLeft = inked ? glyph->bounds().left() * glyphScale : 0.0f;
        bounds.unionWith (addGlyphGraphic (stamp, glyph, penX - inkLeft, y + 1.5f - h, glyphScale));
    }
    else
    {
        // Not an accidental: the rest of the name is text after the letter.
        const VectorPath restText = layoutText (rest, fonts);
        // The same correction for text, which is placed at scale 1 and so needs no factor.
        const float inkLeft = restText.bounds().isEmpty() ? 0.0f : restText.bounds().left();
        bounds.unionWith (addOutlineGraphic (stamp, restText, penX - inkLeft, y, 1.0f));
    }
    return bounds;
}

void engravePitch (PitchClass pitchClass, int octave, Stamp& stamp, const FontSet& fonts, bool withOctave)
{
    const Box2 pitch = layoutPitchText (juce::String (pitchClassToText (pitchClass, TextStyles::symbols)), 0.0f, 0.0f,
                                        stamp, fonts);
    const juce::String octaveText (octaveToText (octave));
    // The octave starts right at the end of the pitch's ink, or at 0 when the pitch drew nothing.
    if (withOctave && octaveText.isNotEmpty())
        addTextGraphic (octaveText, pitch.isEmpty() ? 0.0f : pitch.right(), 0.0f, 1.0f, stamp, fonts);
}

Box2 drawDegreeArrow (const juce::String& sign, float x, float y, Stamp& stamp, const FontSet& fonts)
{
    // Any sign other than "+" gives the downward arrow.
    const juce::juce_wchar arrow = sign == "+" ? 0x2191 : 0x2193;
    return addTextGraphic (juce::String::charToString (arrow), x, y + 0.25f, 0.7f, stamp, fonts);
}

void engraveScaleDegree (const AnalysisEntry& entry, Stamp& stamp, const FontSet& fonts)
{
    const ScaleDegreeCode code = entry.getScaleDegree();
    if (! isValidScaleDegree (code))
        return;

    // A point at the origin again, so that without an arrow the digit is placed at x = 0 and y =
    // 0.1.
    Box2 bounds (0.0f, 0.0f, 0.0f, 0.0f);
    if (scaleDegreeAlteration (code) != ScaleDegree::unaltered)
        bounds.unionWith (drawDegreeArrow (scaleDegreeAlteration (code) == ScaleDegree::raised ? "+" : "-", 0.0f, 0.0f,
                                           stamp, fonts));

    std::int32_t typefaceIndex = -1;
    // The digits lie in a row in the font, so degree 5 is code 0xF805. If the font lacks it,
    // addGlyphGraphic still appends an empty graphic.
    const NotationGlyph* digit = fonts.findGlyph (glyphs::firstDegreeDigit + scaleDegreeNumber (code), symbolTextStyle,
                                                  typefaceIndex);
    addGlyphGraphic (stamp, digit, bounds.right(), bounds.bottom() + 0.1f, glyphScale * 0.7f);
}
} // namespace modern::analysisrow
