#pragma once

#include "engraving/EngravingContext.h"
#include "engraving/Stamp.h"
#include "music/graph/MusicNodes.h"

#include <cstdint>

// Engravers of the staff signatures and barlines. Glyphs are the notation typeface's, drawn at
// four staff spaces to the em; y = 0 is the staff's middle line.
namespace modern
{
// The staff position of the line a clef names and whether the clef has its own drawing;
// clefs without one are drawn as a red F clef.
struct ClefDrawing
{
    std::int32_t code = 0;      // code point
    std::int32_t reference = 0; // staff position
    bool supported = false;
};
ClefDrawing clefDrawing (ClefCode clef) noexcept;

// One graphic holding a copy of the clef glyph's outline, at x = 1 on its reference line,
// scaled by size; no node. A code outside the clef table also writes a "Warning: " line.
void engraveClef (const EngravingContext& context, Stamp& stamp, ClefCode clef, float size);

// One sharp or flat per accidental of the token's signature index, one staff space apart,
// at the places the clef gives them; the token is their node. Nothing for a null token or
// an index without accidentals; an index outside 1 to 15 draws nothing and writes an
// "Error: " line.
void engraveKeySignature (const EngravingContext& context, Stamp& stamp, const graph::KeySignatureToken* token,
                          ClefCode clef);

struct Meter
{
    // Common and cut time draw their symbol on the middle line; every other kind its
    // numerator a space above and its denominator a space below the middle line. A number
    // above 9 is logged and drawn as its digits side by side, the two rows centred on each
    // other. A kind outside the meter table draws nothing and writes an "Error: " line.
    static void Engrave (const EngravingContext& context, Stamp& stamp, const graph::MeterToken* token);
};

// True when the island holding the barline has an island below it in the same instant that
// holds a barline too.
bool barlineJoinsStaffBelow (const graph::BarlineToken* token);

// One graphic with the barline's lines from the top staff line down to the bottom one, on
// through the gap to the next staff when that staff has a barline too. Kinds without their
// own drawing are a red standard line; a kind outside 1 to 14 also writes a "Warning: " line.
void engraveBarline (const EngravingContext& context, Stamp& stamp, const graph::BarlineToken* token);
} // namespace modern
