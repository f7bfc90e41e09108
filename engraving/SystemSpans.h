#pragma once

#include "music/ScoreVocabulary.h"
#include "music/graph/MusicGraph.h"
#include "primitives/Array.h"

#include <cstdint>

// What the system passes draw across islands once a system has its x: beams with their
// stems and hooks, tuplet numbers and brackets, and ties. The helpers here read beam codes
// and chord extents; the passes themselves are members of modern::Piece.
namespace modern
{
class Stamp;

// Beam codes as the graph builder writes them: the high byte is 128 plus the beam level
// (bytes below 128 count as level 0), the low byte the kind; the kind's low two bits say
// begin (1), continue (2) or end (3), and its bits 4 to 7 equal to 2 mark a hook, 0x21 one
// that starts at the chord's stem and 0x23 one that ends at it.
namespace BeamCodes
{
constexpr int hookForward = 0x21, hookBackward = 0x23;

constexpr int level (BeamCode code) noexcept
{
    const int high = (code >> 8) & 0xFF;
    return high < 128 ? 0 : high - 128;
}
constexpr int kind (BeamCode code) noexcept { return code & 0xFF; }
constexpr int step (BeamCode code) noexcept { return code & 3; }
constexpr bool isHook (BeamCode code) noexcept { return ((code >> 4) & 0xF) == 2; }
// Whether the beam runs on from the chord on some level (a begin or continue code).
bool continuesAfter (const prim::Array<BeamCode>& codes) noexcept;
// The number of beams of a chord: the deepest level plus one; 0 without codes.
int beamCount (const prim::Array<BeamCode>& codes) noexcept;
} // namespace BeamCodes

// The y extent (staff spaces) of a chord's notes, rests included, at position / 2; empty for
// a chord token without notes, which then takes no part in beam or bracket geometry.
struct ChordExtent
{
    bool empty = true;
    double lowest = 0.0;
    double highest = 0.0;
};

// The layout values the beam and tuplet pass keeps per chord token, rebuilt on every layout.
struct BeamChordLayout
{
    double middle = 0.0;           // (highest + lowest) / 2 of the pitched notes' positions
    std::int32_t beamDirection = 0; // 1 up, -1 down
    std::int32_t stemWeight = 0;    // vote for the direction of the chord's beam group
    bool tupletNumbered = false;    // the tuplet starting here got its number from a beam
    bool beamDrawn = false;         // the chord's beam group was drawn and beamY is set
    double stemX = 0.0;             // stem x in the island's coordinates
    double islandX = 0.0;           // island x in the system
    double stemBase = 0.0;          // y where the stem leaves the chord
    double naturalTip = 0.0;        // y the stem would reach on its own
    double beamY = 0.0;             // y of the outer beam at this chord
};

// One beam group or tie curve as drawn, for tools that report what a layout drew. The stamp
// is the one whose markup list received the drawing; x1 and x2 are system x.
struct DrawnSpan
{
    enum class Kind { beam, tie };

    Kind kind = Kind::beam;
    const Stamp* stamp = nullptr;
    std::int32_t row = -1;
    std::int32_t voice = 0;
    bool up = true;       // beams: the group's direction
    double slope = 0.0;   // beams
    int chords = 0;       // beams: chords in the group
    double x1 = 0.0;      // ties: the curve's ends
    double x2 = 0.0;
};

// The text of a tuplet number: "a/b", or "a" when b is 0, cut to seven characters; the last
// of the eight bytes is always cleared.
void formatTupletNumber (char (&buffer)[8], int a, int b) noexcept;

// Calls f with every direct neighbour of node over label forwards whose kind code is kind,
// cast to T, in link order: what Node::findAll gives for a class with exactly that kind code,
// without building a list. The span passes read every chord and note of a system this way.
template <class T, class F>
void forEachNeighbourOfKind (const graph::Node& node, std::int32_t label, std::int32_t kind, F&& f)
{
    for (const graph::Link* link : node.links)
        if (graph::Node* neighbour = graph::Link::follow (&node, link, label, graph::forward))
            if (neighbour->getKind() == kind)
                f (static_cast<T*> (neighbour));
}

// The voice's entry of the music's stem direction table; 0 for a voice it does not hold.
std::int32_t voiceStemDirection (const graph::MusicGraph& music, std::int32_t voice) noexcept;
} // namespace modern
