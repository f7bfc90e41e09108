/*
 * Turns clefs, key signatures, meters and barlines into graphics appended to a stamp, measured in
 * staff spaces from the middle line. The clef copies its glyph's outline, accidentals and meter
 * signs point at the shared glyph, and barlines build their outline from lines and circles;
 * placement of glyph signs sits in the graphic's transform. Staff positions count half spaces, so
 * they are halved to become y. Key signature and meter graphics carry their token as node, from
 * which painting later takes the colour, while clef and barline graphics carry none and keep the
 * colour set here.
 */
#include "engraving/Signatures.h"

#include "engraving/StaffState.h"
#include "music/Meter.h"
#include "primitives/Shapes.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

namespace modern
{
namespace
{
// Code points in the private use area, as the SMuFL music font standard assigns them.
constexpr std::int32_t gClef = 0xE050, cClef = 0xE05C, fClef = 0xE062;
constexpr std::int32_t accidentalFlat = 0xE260, accidentalSharp = 0xE262;
// The ten digits follow timeSig0 in order, so a digit's glyph is found by adding its value: 4 is
// 0xE084.
constexpr std::int32_t timeSig0 = 0xE080, timeSigCommon = 0xE08A, timeSigCutCommon = 0xE08B;

// Marks signs without a drawing of their own. It survives recolouring because the graphics that
// use it have no node.
const ColourRGBA unsupportedRed (255, 0, 0);

// The digits of a time-signature number as glyphs side by side from x = 0 at height y;
// answers the row's width.
struct DigitRow
{
    std::string digits;
    float width = 0.0f;
};

// The factor 4 must equal the scale used in drawDigitRow, or the centring of the rows drifts. A
// digit the typeface lacks adds no width.
DigitRow digitRow (const EngravingContext& context, std::int32_t number)
{
    DigitRow row;
    row.digits = std::to_string (number);
    for (char c : row.digits)
        if (const NotationGlyph* glyph = glyphForCode (context, timeSig0 + (c - '0')))
            row.width += glyph->advance * 4.0f;
    return row;
}

// Adds one graphic per digit and moves x on by the glyph's advance. A missing glyph leaves an
// empty graphic and does not move x, which agrees with the width digitRow counted.
void drawDigitRow (const EngravingContext& context, Stamp& stamp, const DigitRow& row, float x, float y,
                   const graph::MeterToken* token)
{
    for (char c : row.digits)
    {
        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = glyphForCode (context, timeSig0 + (c - '0'));
        // The right factor acts first: the glyph grows about its own origin, and x and y stay in
        // staff spaces.
        graphic.transform = Affine::translation (x, y) * Affine::scale (4.0f);
        graphic.node = const_cast<graph::MeterToken*> (token);
        if (graphic.glyph != nullptr)
            x += graphic.glyph->advance * 4.0f;
    }
}

// Starts at y = 2, the top staff line; bottom is -2 for a staff that stands alone and lower when
// the line runs on.
void addBarLine (VectorPath& path, float x, float bottom, float thickness)
{
    addThickLine (path, ThickLineSpec { Vec2 (x, 2.0f), Vec2 (x, bottom), thickness, true, false, false, 1.0f });
}
} // namespace

//==============================================================================
ClefDrawing clefDrawing (ClefCode clef) noexcept
{
    // The reference is the position of the line the clef names, in half spaces: treble's -2 is the
    // second line from below, y = -1, and tenor's 2 is y = 1.
    switch (clef)
    {
        case Clef::treble:       return { gClef, -2, true };
        case Clef::bass:         return { fClef, 2, true };
        case Clef::soprano:      return { cClef, -4, true };
        case Clef::mezzoSoprano: return { cClef, -2, true };
        case Clef::alto:         return { cClef, 0, true };
        case Clef::tenor:        return { cClef, 2, true };
        case Clef::cBaritone:    return { cClef, 4, true };
        case Clef::tenorVoice:   return { fClef, -2, false };
        case Clef::frenchViolin: return { fClef, -4, false };
        case Clef::subbass:      return { fClef, 4, false };
        default:                 return { fClef, 0, false };
    }
}

void engraveClef (const EngravingContext& context, Stamp& stamp, ClefCode clef, float size)
{
    // The check only reports. Drawing goes on, because the default case of clefDrawing answers an
    // unsupported F clef for such a code.
    if (clef < Clef::treble || clef > Clef::percussion)
        std::cout << "Warning: engraveClef: unknown clef code " << clef << "; drawn as a red F clef." << std::endl;

    const ClefDrawing drawing = clefDrawing (clef);
    Stamp::Graphic& graphic = stamp.addGraphic();
    // The cast selects the assignment that replaces the outline alone, so the glyph pointer stays
    // null and the graphic owns its copy. Without a glyph the outline stays empty.
    if (const NotationGlyph* glyph = glyphForCode (context, drawing.code))
        graphic = static_cast<const VectorPath&> (*glyph);
    graphic.transform = Affine::translation (1.0f, float (drawing.reference) / 2.0f) * Affine::scale (4.0f * size);
    if (! drawing.supported)
        graphic.colour = unsupportedRed;
}

void engraveKeySignature (const EngravingContext& context, Stamp& stamp, const graph::KeySignatureToken* token,
                          ClefCode clef)
{
    if (token == nullptr)
        return;

    const int index = token->signatureIndex();
    if (index < 1 || index > 15)
    {
        std::cout << "Error: engraveKeySignature: key signature index " << index
                  << " is outside 1 to 15; nothing drawn." << std::endl;
        return;
    }

    // Index 8 means no accidentals and leaves the loop below without a pass; 11 gives three sharps
    // and 5 gives three flats.
    const int count = index - 8;
    const NotationGlyph* glyph = glyphForCode (context, count < 0 ? accidentalFlat : accidentalSharp);
    const ClefCode geometry = clefForStaffGeometry (clef);

    for (int i = 0; i < std::abs (count); ++i)
    {
        // With a position of 4 and i = 2, the third accidental stands at x = 2, y = 2, on the top
        // line. The geometry clef replaces an unknown clef by treble, so the position lookup gets
        // a known one.
        const int position = keySignatureAccidentalPosition (geometry, index, i);
        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = glyph;
        graphic.transform = Affine::translation (float (i), float (position) / 2.0f) * Affine::scale (4.0f);
        graphic.node = const_cast<graph::KeySignatureToken*> (token);
    }
}

//==============================================================================
void Meter::Engrave (const EngravingContext& context, Stamp& stamp, const graph::MeterToken* token)
{
    if (token == nullptr)
        return;

    auto* node = const_cast<graph::MeterToken*> (token);

    // Handled before the digits, since these two kinds show one symbol at the origin instead of
    // two rows.
    if (token->meter == MeterKind::commonTime || token->meter == MeterKind::cutTime)
    {
        Stamp::Graphic& graphic = stamp.addGraphic();
        graphic.glyph = glyphForCode (context, token->meter == MeterKind::commonTime ? timeSigCommon : timeSigCutCommon);
        graphic.transform = Affine::scale (4.0f);
        graphic.node = node;
        return;
    }

    if (! MeterKind::isKnown (token->meter))
    {
        std::cout << "Error: modern::Meter::Engrave: unknown meter kind " << token->meter << "; nothing drawn."
                  << std::endl;
        return;
    }

    const std::int32_t numerator = meterNumerator (token->meter);
    const std::int32_t denominator = meterDenominator (token->meter);

    // Both messages only report; a numerator such as 12 is still drawn below.
    if (numerator > 9)
        std::cout << "modern::Meter::Engrave: failing with meter numerator larger than 9.\n";
    if (denominator > 9)
        std::cout << "modern::Meter::Engrave: failing with meter denominator larger than 9.\n";

    // Both rows are measured before either is drawn, because centring needs the wider of the two.
    const DigitRow top = digitRow (context, numerator);
    const DigitRow bottom = digitRow (context, denominator);

    // Single digits stand at x = 0; a longer number centres the two rows on each other.
    float topX = 0.0f, bottomX = 0.0f;
    if (numerator > 9 || denominator > 9)
    {
        // With rows 3.4 and 1.7 wide, the narrower one starts at (3.4 - 1.7) / 2 = 0.85 and the
        // wider one at 0.
        const float widest = std::max (top.width, bottom.width);
        topX = (widest - top.width) / 2.0f;
        bottomX = (widest - bottom.width) / 2.0f;
    }

    drawDigitRow (context, stamp, top, topX, 1.0f, token);
    drawDigitRow (context, stamp, bottom, bottomX, -1.0f, token);
}

//==============================================================================
bool barlineJoinsStaffBelow (const graph::BarlineToken* token)
{
    if (token == nullptr)
        return false;

    // Steps back from the token to its island, on to the next island of the same instant, then
    // looks for a barline among that island's tokens. A missing link at any step answers false.
    graph::Island* island = nullptr;
    if (! token->findFirst (island, graph::TokenLink, graph::backward))
        return false;

    graph::Island* below = nullptr;
    if (! island->findFirst (below, graph::InstantWiseLink, graph::forward))
        return false;

    graph::BarlineToken* barline = nullptr;
    return below->findFirst (barline, graph::TokenLink, graph::forward);
}

void engraveBarline (const EngravingContext& context, Stamp& stamp, const graph::BarlineToken* token)
{
    if (token == nullptr)
        return;

    const House& house = context.house;
    // The distance runs from middle line to middle line, and 4 of it is covered by the two staff
    // halves. With a distance of 10 the gap is 6 and the line ends at -8, the top line of the
    // staff below (2 - 10).
    const float extend = barlineJoinsStaffBelow (token) ? house.StaffDistance - 4.0f : 0.0f;
    const float bottom = -2.0f - extend;
    const float thin = house.BarlineThickness;
    const float thick = 3.0f * house.BarlineThickness;

    Stamp::Graphic& graphic = stamp.addGraphic();
    // Every kind starts with this thin line at x = 0; the cases below only add to it or colour it.
    addBarLine (graphic, 0.0f, bottom, thin);

    switch (token->barline)
    {
        case Barline::standard:
            break;
        case Barline::interiorDouble:
            addBarLine (graphic, 0.5f, bottom, thin);
            break;
        case Barline::finalDouble:
            addBarLine (graphic, 0.8f, bottom, thick);
            break;
        case Barline::endRepeat:
            addBarLine (graphic, 0.8f, bottom, thick);
            // The dots sit in the two spaces next to the middle line, left of the thin line, on
            // the side of the music being repeated.
            addCircle (graphic, Vec2 (-0.8f, 0.5f), 0.5f, true);
            addCircle (graphic, Vec2 (-0.8f, -0.5f), 0.5f, true);
            break;
        default:
            // Kinds from 1 to 14 without a case above turn red silently; only a kind outside that
            // range is reported.
            if (token->barline < 1 || token->barline > 14)
                std::cout << "Warning: engraveBarline: unknown barline kind " << token->barline
                          << "; drawn as a red standard line." << std::endl;
            graphic.colour = unsupportedRed;
            break;
    }
}
} // namespace modern
