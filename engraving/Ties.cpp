#include "engraving/Piece.h"
#include "engraving/SystemSpans.h"

#include "primitives/Shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace modern
{
namespace
{
// Curvature and vertical offset of a tie: below the heads, or above them.
struct TieSide
{
    float curvature = -0.11f;
    float offset = -0.65f;
};

constexpr TieSide below {};
constexpr TieSide above { 0.11f, 0.65f };

// Where another voice shares the chord's staff at its island, the upper voice's ties go
// above the heads and the lower voice's below, so that neither runs through the other
// voice. The upper voice is the one whose stems go up; a voice without stem direction is
// the upper one when its notes lie higher than the other chords'. A voice alone on its
// staff ties away from its stems: above for a voice whose stems go down, else below.
TieSide sideOf (const graph::MusicGraph& music, const graph::ChordToken& chord)
{
    const std::int32_t direction = voiceStemDirection (music, chord.cachedVoiceId);

    bool shared = false;
    int othersHighest = std::numeric_limits<int>::min();
    if (const graph::Island* island = chord.island())
        forEachNeighbourOfKind<const graph::ChordToken> (*island, graph::TokenLink, graph::NodeKind::ChordToken,
                                                         [&] (const graph::ChordToken* other)
        {
            if (other == &chord)
                return;
            shared = true;
            othersHighest = std::max (othersHighest, other->highestNotePosition() + other->lowestNotePosition());
        });

    if (! shared)
        return direction == -1 ? above : below;
    if (direction != 0)
        return direction == 1 ? above : below;
    return chord.highestNotePosition() + chord.lowestNotePosition() > othersHighest ? above : below;
}

void addTieCurve (Stamp::Graphic& graphic, Vec2 from, Vec2 to, float curvature)
{
    CurvedBandSpec band;
    band.start = from;
    band.end = to;
    band.unit = 1.0f;
    band.curvature = curvature;
    band.shoulder = 0.5f;
    band.middleThickness = 0.2f;
    band.endThickness = 0.06f;
    band.capRatio = 2.0f;
    addCurvedBand (graphic, band);
}

double originX (const Stamp& s) noexcept
{
    return double (s.transform.apply (Vec2()).x);
}
} // namespace

void Piece::engraveTies (Column& column, double systemRight)
{
    if (music == nullptr)
        return;

    const auto record = [this] (const Stamp& s, const graph::ChordToken& chord, double x1, double x2)
    {
        if (drawnSpans == nullptr)
            return;
        DrawnSpan span;
        span.kind = DrawnSpan::Kind::tie;
        span.stamp = &s;
        span.row = s.part;
        span.voice = chord.cachedVoiceId;
        span.x1 = x1;
        span.x2 = x2;
        drawnSpans->push_back (span);
    };

    for (int row = 0; row < column.rowCount(); ++row)
    {
        Stamp* later = column.stampAt (row);
        graph::Island* island = owningIsland (later);
        if (island == nullptr)
            continue;
        forEachNeighbourOfKind<const graph::ChordToken> (*island, graph::TokenLink, graph::NodeKind::ChordToken,
                                                         [&] (const graph::ChordToken* chord)
        {
            forEachNeighbourOfKind<const graph::NoteNode> (*chord, graph::NoteLink, graph::NodeKind::Note,
                                                           [&] (const graph::NoteNode* note)
            {
                // Only a note with a float can be tied.
                if (note->next (graph::FloatLink, graph::forward) == nullptr)
                    return;
                const graph::NoteNode* tiedFrom = note->previousTiedNote();
                if (tiedFrom == nullptr)
                    return;
                // A damaged graph may leave the earlier note without chord, island or stamp.
                const graph::ChordToken* fromChord = tiedFrom->chordToken();
                const graph::Island* fromIsland = fromChord != nullptr ? fromChord->island() : nullptr;
                Stamp* earlier = fromIsland != nullptr ? stamp (*fromIsland) : nullptr;
                if (earlier == nullptr)
                    return;

                const double xm = originX (*earlier), xn = originX (*later);
                const float fromOffset = fromChord->engravingOffset, toOffset = chord->engravingOffset;
                const float fromY = float (tiedFrom->staffPosition()) / 2.0f;
                const float toY = float (note->staffPosition()) / 2.0f;

                TieSide side = sideOf (*music, *fromChord);
                const graph::ChordToken* sideChord = fromChord;
                double d = std::abs (xm - xn);
                if (xm > xn)
                {
                    // The earlier note ends the previous system: its half runs to the right
                    // end of the system, and a stub enters this one from the left.
                    const double length = std::max (systemRight - xm, 4.0);
                    addTieCurve (earlier->addMarkupGraphic(), Vec2 (fromOffset, fromY + side.offset),
                                 Vec2 (float (fromOffset + length), toY + side.offset), side.curvature);
                    record (*earlier, *fromChord, xm + fromOffset, xm + fromOffset + length);
                    d = 4.0;
                    side = sideOf (*music, *chord);
                    sideChord = chord;
                }
                Stamp::Graphic& curve = later->addMarkupGraphic();
                addTieCurve (curve, Vec2 (float (fromOffset - d), fromY + side.offset),
                             Vec2 (toOffset, toY + side.offset), side.curvature);
                curve.node = const_cast<graph::NoteNode*> (tiedFrom);
                record (*later, *sideChord, xn + fromOffset - d, xn + toOffset);
            });
        });
    }
}
} // namespace modern
