#include "engraving/RomanNumeralEngraving.h"

#include "engraving/AnalysisGraphics.h"
#include "engraving/AnalysisSymbolEngraving.h"
#include "primitives/Shapes.h"

namespace modern::analysisrow
{
namespace
{
constexpr float figureScale = 0.6f;
constexpr float qualityScale = glyphScale * 0.45f;
constexpr float accidentalRaise = 0.6f;
constexpr float qualityRaise = 1.2f;
constexpr float secondNumeralDrop = 3.0f;
// Space between a key label placed in front of a numeral and the numeral's ink.
constexpr float keyLabelGap = 0.5f;

// The Swiss sixth is drawn as a German sixth on the raised fourth degree, in brackets.
constexpr ScaleDegreeCode raisedFourth = 67;

Box2 zeroBoxAt (float x, float y)
{
    return Box2 (x, y, x, y);
}
} // namespace

Box2 stackFigures (const juce::String& figuresIn, float x, float y, Stamp& stamp, const FontSet& fonts)
{
    juce::String figures = figuresIn;
    juce::String suffix;
    if (figures.endsWithChar ('-'))
    {
        suffix = juce::String::charToString (juce::juce_wchar (0x2014));
        figures = figures.dropLastCharacters (1);
    }

    Box2 bounds;
    // Figures that were only the dash leave no row to stack.
    if (figures.isEmpty())
        return bounds;

    const VectorPath top = layoutText (figures.substring (0, 1) + suffix, fonts);
    const float topY = y + 2.4f - figureScale * top.bounds().height();
    bounds.unionWith (addOutlineGraphic (stamp, top, x, topY, figureScale));

    if (figures.length() > 1)
    {
        const VectorPath second = layoutText (figures.substring (1) + suffix, fonts);
        bounds.unionWith (addOutlineGraphic (stamp, second, x, topY - figureScale * second.bounds().height(),
                                             figureScale));
    }
    return bounds;
}

Box2 layoutKeyLabel (KeyCodeValue key, float x, float y, Stamp& stamp, const FontSet& fonts)
{
    juce::String name (pitchClassToText (keyTonicPitchClass (key), TextStyles::symbols));
    if (name.isEmpty())
        name = "Key";

    juce::String suffix;
    switch (keyMode (key))
    {
        case Mode::major: suffix = ":"; break;
        case Mode::minor: name = name.toLowerCase(); suffix = ":"; break;
        case Mode::none:  suffix = "?:"; break;
        default:          suffix = juce::String (modeToText (keyMode (key), TextStyles::letters)) + ":"; break;
    }

    Box2 bounds = layoutPitchText (name, x, y, stamp, fonts);
    const float size = suffix.length() == 1 ? textSize : textSize * 0.6f;
    // The suffix's ink starts a small gap after the name's ink, which may end in an accidental.
    const VectorPath suffixText = layoutText (suffix, fonts, size);
    const float inkLeft = suffixText.bounds().isEmpty() ? 0.0f : suffixText.bounds().left();
    const float penX = bounds.isEmpty() ? x : bounds.right() + bounds.height() * inkGapPerHeight * 0.5f;
    bounds.unionWith (addOutlineGraphic (stamp, suffixText, penX - inkLeft, y, 1.0f));
    return bounds;
}

void placeKeyLabelLeft (KeyCodeValue key, float y, Stamp& stamp, const FontSet& fonts)
{
    const std::size_t first = stamp.graphics.size();
    const Box2 label = layoutKeyLabel (key, 0.0f, 0.0f, stamp, fonts);
    if (label.isEmpty())
        return;

    // The label is laid out from x = 0, so its right edge is where its ink ends measured from
    // its pen origin. Moving it by that (rather than by its ink width, which leaves out the
    // space before its first letter) and a small gap keeps it clear of the numeral.
    const Box2 all = stamp.boundsUnder (Affine::identity());
    const float dx = all.left() - keyLabelGap - label.right();
    const float dy = y == -1.0f ? -(all.height() - label.height()) / 2.0f : y;
    moveGraphics (stamp, first, Vec2 (dx, dy));
}

void drawPivotCurve (Stamp& stamp)
{
    const Box2 b = stamp.boundsUnder (Affine::identity());
    if (b.isEmpty())
        return;
    const float mid = (b.bottom() + b.top()) / 2.0f;

    VectorPath curve;
    curve.append (PathInstruction (Vec2 (b.left() - 0.3f, b.bottom()), true));
    curve.append (PathInstruction (Vec2 (b.left() - 1.8f, mid + 4.2f), Vec2 (b.right() + 1.8f, mid - 4.2f),
                                   Vec2 (b.right() + 0.3f, b.top())));
    Stamp::Graphic& graphic = stamp.addGraphic();
    graphic = std::move (curve);
    graphic.strokeWidth = 0.1f;
}

void drawTonicizationLine (const Box2& bounds, Stamp& stamp)
{
    ThickLineSpec line;
    line.start = Vec2 (bounds.left() - 0.1f, bounds.bottom() - 0.6f);
    line.end = Vec2 (bounds.right() + 0.1f, bounds.bottom() - 0.6f);
    line.thickness = 0.12f;
    line.forward = true;
    line.roundStart = true;
    line.roundEnd = true;
    line.capRatio = 1.0f;

    VectorPath path;
    addThickLine (path, line);
    Stamp::Graphic& graphic = stamp.addGraphic();
    graphic = std::move (path);
}

Box2 layoutRomanNumeral (const ChordCode& chord, ScaleDegreeCode degree, int usage, const StaffState& staffState,
                         KeyCodeValue key, bool showKey, float x, float y, Stamp& stamp, const FontSet& fonts,
                         float& halfKeyWidth, bool showPlaceholder, bool bracketed)
{
    Box2 bounds = zeroBoxAt (x, y);
    halfKeyWidth = 0.0f;

    if (showKey)
    {
        const Box2 label = layoutKeyLabel (key, bounds.right(), y, stamp, fonts);
        bounds.unionWith (label);
        halfKeyWidth = label.isEmpty() ? 0.0f : label.width() / 2.0f;
    }

    if (degree == 0 || chord.code() == 0)
    {
        if (showPlaceholder)
            engraveAnswerPlaceholder (stamp, x, y, true);
        return bounds;
    }

    float penX = bounds.right();
    juce::String text (chord.romanNumeralText (degree, key));
    if (usage == 1 && staffState.cadential64Label)
        text = "V";
    else if (! staffState.neapolitan6Label && text == "N")
        text = "bII";

    // The bracket goes before the accidental of the numeral it encloses.
    if (bracketed)
    {
        bounds.unionWith (addTextGraphic ("[", penX, y, 1.0f, stamp, fonts));
        penX = bounds.right();
    }

    if (text.startsWithChar ('b') || text.startsWithChar ('#'))
    {
        const auto* glyph = notationGlyph (fonts, text.startsWithChar ('b') ? glyphs::flat : glyphs::sharp);
        const Box2 sign = addGlyphGraphic (stamp, glyph, penX, y + accidentalRaise, glyphScale);
        bounds.unionWith (sign);
        if (! sign.isEmpty())
            penX += sign.width();
        text = text.substring (1);
    }

    bounds.unionWith (addTextGraphic (text, penX, y, 1.0f, stamp, fonts));
    penX = bounds.right();

    std::int32_t quality = 0;
    if (chord.code() == ChordType::halfDiminishedSeventh)
        quality = glyphs::halfDiminished;
    else if (chord.hasDiminishedQuality())
        quality = glyphs::diminished;
    else if (chord.hasAugmentedQuality())
        quality = glyphs::augmented;
    if (quality != 0)
    {
        bounds.unionWith (addGlyphGraphic (stamp, notationGlyph (fonts, quality), penX, y + qualityRaise, qualityScale));
        penX = bounds.right();
    }

    juce::String figures (chord.figureText (false));
    if (usage == 1)
        figures << "-";
    if (figures.isNotEmpty())
        bounds.unionWith (stackFigures (figures, penX, y, stamp, fonts));

    if (bracketed)
        bounds.unionWith (addTextGraphic ("]", bounds.right(), y, 1.0f, stamp, fonts));

    return bounds;
}

void engraveRomanNumeral (const AnalysisEntry& entry, const StaffState& staffState, Stamp& stamp,
                          const FontSet& fonts, float x, float y, bool showPlaceholder)
{
    ChordCode chord = entry.getChordType();
    ScaleDegreeCode degree = entry.getScaleDegree();
    const int usage = entry.getChordUsage();
    const KeyCodeValue key = staffState.analysisKey;
    bool bracketed = false;

    if (chord.code() == ChordType::swissSixth)
    {
        chord = ChordCode (ChordType::germanSixth, chord.inversion(), chord.missingMembers());
        degree = raisedFourth;
        bracketed = true;
    }

    float halfKeyWidth = 0.0f;
    std::size_t first = stamp.graphics.size();
    const Box2 numeral = layoutRomanNumeral (chord, degree, usage, staffState, key, false, x, y, stamp, fonts,
                                             halfKeyWidth, showPlaceholder, bracketed);
    centreGraphicsFrom (stamp, first);

    if (entry.isPivot())
    {
        const float y2 = numeral.bottom() - secondNumeralDrop;
        if (entry.getScaleDegree2() != 0 || entry.secondKeyCode() != KeyCode::none)
        {
            const ChordCode chord2 = entry.getChordType2().code() != 0 ? entry.getChordType2() : entry.getChordType();
            first = stamp.graphics.size();
            layoutRomanNumeral (chord2, entry.getScaleDegree2(), 0, staffState, entry.secondKeyCode(), true, x, y2,
                                stamp, fonts, halfKeyWidth, false, false);
            centreGraphicsFrom (stamp, first);
            drawPivotCurve (stamp);
        }
    }
    else if (entry.isSecondary())
    {
        const float y2 = numeral.bottom() - secondNumeralDrop;
        first = stamp.graphics.size();
        drawTonicizationLine (numeral, stamp);
        layoutRomanNumeral (entry.getChordType2(), entry.getScaleDegree2(), 0, staffState, key, false, x, y2, stamp,
                            fonts, halfKeyWidth, false, false);
        centreGraphicsFrom (stamp, first);
    }

    if (entry.isDirect())
        placeKeyLabelLeft (key, entry.isSecondary() ? y - 1.0f : y, stamp, fonts);
}
} // namespace modern::analysisrow
