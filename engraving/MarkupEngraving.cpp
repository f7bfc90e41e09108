/*
 * Turns the findings held in markup tokens into outlines on the score's stamps and into colours on
 * tokens and notes. Two dispatchers pick the token a container displays and branch on its
 * annotation id: engraveNonSpanningMarkupTokens handles signs, colours and the row of indicators,
 * engraveSpanningMarkupTokens the lines and arrows that depend on note positions. Helpers climb
 * from note to chord to island to stamp, and sonorityNumberOf tells whether a note starts in the
 * finding's own column. Joining lines read the stamps' transforms, so the layout must have placed
 * the stamps before those are drawn.
 */
#include "engraving/MarkupEngraving.h"

#include "primitives/Shapes.h"
#include "primitives/SvgPath.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace modern
{
namespace
{
constexpr float pi = 3.14159265358979f;

// The horizontal gap a joining line keeps from each notehead centre.
constexpr float lineInset = 0.87f;
// The ring of markNoteInColumn: diameter, and the enclosure thickness of the notation font.
constexpr float ringDiameter = 1.1f;
constexpr float ringThickness = 0.16f;

// The coordinates reach nearly 1000 both ways, so a scale of 0.001 gives an arrow about one staff
// space across. The double arrow uses similar units; the curved one is only some 23 units wide and
// needs a much larger scale.
const char* const arrowData =
    "M485.136,21.9523 C494.83,11.2672,510.697,11.4143,520.391,22.0503 L985.983,533.022 "
    "C995.734,543.658,990.656,552.873,974.846,552.873 L675.896,552.873 L675.896,968.856 "
    "C675.896,982.384,662.221,994,646.295,994 L359.116,994 C343.306,994,329.689,982.384,329.689,968.856 "
    "L329.689,552.873 L30.7385,552.873 C14.8707,552.873,9.85066,543.707,19.5445,533.071 L485.136,21.9523 Z";

const char* const doubleArrowData =
    "M731.4,950 L731.4,207.8 L847.5,207.8 L655.3,15.5 L462.9,207.8 L579.1,207.8 L579.1,950 Z "
    "M655.2,950 L655.2,15.5 Z M268.6,26 L268.6,768.2 L152.5,768.2 L344.7,960.5 L537.1,768.2 "
    "L420.9,768.2 L420.9,26 Z M344.8,26 L344.8,960.5 Z";

const char* const curvedArrowData =
    "M0.222302,17.5426 C-0.28096,17.6335,7.81925,16.6021,10.0916,15.8609 "
    "C10.3353,15.7814,10.5759,15.6972,10.8139,15.6079 C12.652,14.9186,14.112,13.9489,16.2665,12.1713 "
    "C16.4642,12.0083,17.4978,11.1462,17.7933,10.9035 C18.2939,10.4924,18.5314,10.0963,18.8681,9.3287 "
    "C19.0179,8.98694,19.0654,8.88593,19.1409,8.75715 C19.49,8.16158,19.2902,7.39575,18.6946,7.04663 "
    "C18.0991,6.6975,17.3333,6.89728,16.9841,7.49285 C16.8406,7.73769,16.7705,7.88692,16.5786,8.32458 "
    "C16.3935,8.74654,16.309,8.88748,16.2067,8.97145 C15.902,9.22167,14.8654,10.0863,14.6755,10.2429 "
    "C12.7178,11.8582,11.4529,12.6983,9.9361,13.2671 C9.73226,13.3435,9.52586,13.4158,9.31636,13.4841 "
    "C7.30918,14.1388,-0.511134,15.1346,-0.222302,15.0824 C-0.901654,15.2052,-1.35285,15.8555,-1.23007,16.5348 "
    "C-1.1073,17.2142,-0.457049,17.6653,0.222302,17.5426 Z M21.7984,11.1514 "
    "C22.0734,7.46421,21.5985,3.78538,21.076,0.128961 C18.1818,2.8948,15.2804,5.68372,11.8125,8.08495";

VectorPath parsed (const char* data)
{
    VectorPath path;
    parseSvgPathData (path, data);
    return path;
}

// True means the token is null and the caller must return. Callers test this before an id in the
// same condition, so that the id of a null token is never read.
bool reportNullToken (const graph::MarkupToken* token, const char* operation)
{
    if (token != nullptr)
        return false;
    std::cout << "ERROR: " << operation << "() received an invalid MarkupToken.\n";
    return true;
}

// TokenLink runs from an island to its tokens, hence the backward search. A null token, or one
// attached to no island, gives null.
graph::Island* islandOfToken (const graph::Node* token)
{
    graph::Island* island = nullptr;
    if (token != nullptr)
        token->findFirst (island, graph::TokenLink, graph::backward);
    return island;
}

// NoteLink runs from a chord to its notes, so the chord is found backwards; null when the note is
// null or belongs to no chord.
graph::ChordToken* chordOf (const graph::NoteNode* note)
{
    graph::ChordToken* chord = nullptr;
    if (note != nullptr)
        note->findFirst (chord, graph::NoteLink, graph::backward);
    return chord;
}

// Each step of the chain from note to chord to island accepts null, so callers need to test only
// the final result.
graph::Island* islandOfNote (const graph::NoteNode* note)
{
    return islandOfToken (chordOf (note));
}

Stamp* stampOfIsland (const graph::Island* island)
{
    return island != nullptr ? stamp (*island) : nullptr;
}

Stamp* islandStampOfNote (const graph::NoteNode* note)
{
    return stampOfIsland (islandOfNote (note));
}

// Staff positions count half spaces: position 3 is 1.5 staff spaces.
float noteY (const graph::NoteNode& note)
{
    return float (note.staffPosition()) * 0.5f;
}

// A note without a chord counts as unshifted, so the result can be added to an x without a test.
float chordOffset (const graph::NoteNode& note)
{
    const graph::ChordToken* chord = chordOf (&note);
    return chord != nullptr ? chord->engravingOffset : 0.0f;
}

std::int32_t staffIndexOf (const graph::NoteNode& note)
{
    const graph::ChordToken* chord = chordOf (&note);
    return chord != nullptr ? chord->staffIndexId : 0;
}

// The x of an island's stamp origin, where the system layout placed it.
float stampX (const Stamp& s)
{
    return s.transform.apply (Vec2 (0.0f, 0.0f)).x;
}

// Lets callers treat a missing note and a null entry alike. Only the upper bound is tested, so i
// must not be negative.
graph::NoteNode* noteAt (const graph::MarkupToken& token, int i)
{
    return i < token.notes.size() ? token.notes[i] : nullptr;
}

// The first island of the row of from, along PartWiseLink in direction and not counting
// from itself, whose sonority number is number.
graph::Island* islandOfRowWithNumber (graph::Island* from, int number, int direction)
{
    // Recording the islands passed ends the walk on a circular row. Entering the start first means
    // that coming back to it ends the walk too.
    graph::VisitedNodes visited;
    visited.firstVisit (from);
    graph::Island* island = nullptr;
    for (graph::Node* at = from; at != nullptr && at->findFirst (island, graph::PartWiseLink, direction)
                                 && visited.firstVisit (island);
         at = island)
        if (sonorityNumberOf (island) == number)
            return island;
    return nullptr;
}

// The graphic has its own allocation, so the returned reference stays usable when the list grows;
// markNoteInColumn uses it to set a stroke width. The outline is copied, which lets the shared
// arrow shapes be passed in.
Stamp::Graphic& addOutline (Stamp::GraphicList& list, const VectorPath& outline, const Affine& transform,
                            graph::MusicNode* node)
{
    auto graphic = std::make_unique<Stamp::Graphic>();
    *graphic = outline;
    graphic->transform = transform;
    graphic->node = node;
    list.push_back (std::move (graphic));
    return *list.back();
}

VectorPath thickLine (Vec2 from, Vec2 to, float thickness, bool roundEnds)
{
    VectorPath path;
    ThickLineSpec line;
    line.start = from;
    line.end = to;
    line.thickness = thickness;
    line.forward = true;
    line.roundStart = roundEnds;
    line.roundEnd = roundEnds;
    line.capRatio = 1.0f;
    addThickLine (path, line);
    return path;
}

// Where a sign between two notes of one instant goes (crossing and spacing).
struct NotePair
{
    Stamp* stamp = nullptr;
    float y1 = 0.0f;
    // Measured from the staff of the chosen stamp, so it can lie far outside that staff.
    float y2 = 0.0f;
    // When set, the note at y2 belongs to another column, and callers ring its height in this one.
    bool numbersDiffer = false;
};

// The sign goes into the stamp of the note of the later sonority; y2 is the other note's
// height seen from that stamp's staff.
bool placeNotePair (const graph::NoteNode& a, const graph::NoteNode& b, const House& house, NotePair& result)
{
    const int numberA = sonorityNumberOf (&a);
    const int numberB = sonorityNumberOf (&b);
    const float staffA = float (staffIndexOf (a));
    const float staffB = float (staffIndexOf (b));
    // On equal numbers the second argument wins, so the order of the arguments decides which
    // note's stamp carries the sign.
    if (numberB < numberA)
    {
        result.stamp = islandStampOfNote (&a);
        result.y1 = noteY (a);
        // Staff indices grow downwards while y grows upwards. With a on staff 0, b on staff 1 at
        // height 2 and a StaffDistance of 12, b is at 2 - 12 = -10.
        result.y2 = noteY (b) - (staffB - staffA) * house.StaffDistance;
    }
    else
    {
        result.stamp = islandStampOfNote (&b);
        result.y1 = noteY (b);
        result.y2 = noteY (a) - (staffA - staffB) * house.StaffDistance;
    }
    result.numbersDiffer = numberA != numberB;
    // False means that the chosen note has no stamp to draw in; the other fields are filled in
    // even then.
    return result.stamp != nullptr;
}

// The line from a to its successor b: within one system straight from note to note, across
// a break one piece to a's bar line (or 3 spaces) and one entering b's system.
void joinNotes (graph::MarkupToken* token, const graph::NoteNode& a, const graph::NoteNode& b, float thickness)
{
    // Both notes need a stamp already placed by the layout, since the horizontal distance comes
    // from the stamp transforms. Without either stamp nothing is drawn.
    graph::Island* islandA = islandOfNote (&a);
    Stamp* stampA = stampOfIsland (islandA);
    Stamp* stampB = islandStampOfNote (&b);
    if (stampA == nullptr || stampB == nullptr)
        return;

    const float xA = stampX (*stampA);
    const float xB = stampX (*stampB);
    const float yA = noteY (a);
    const float yB = noteY (b);
    const float oB = chordOffset (b);

    // A successor lying to the right is taken to be in the same system; one at the same x or
    // further left is taken to follow a system break.
    if (xB > xA)
    {
        const float d = std::abs (xA - xB);
        // Coordinates are relative to a's stamp, so b lies at d + oB. With stamps at 10 and 16 and
        // no offset, the line runs from 0.87 to 5.13.
        addOutline (stampA->markup, thickLine ({ lineInset, yA }, { d + oB - lineInset, yB }, thickness, true),
                    Affine::identity(), token);
        return;
    }

    // Both pieces meet the break at the average height, so the eye reads them as one line: from 1
    // to 2, the first piece ends at 1.5 and the second starts there.
    const float mid = (yA + yB) * 0.5f;
    float e = 3.0f;
    {
        graph::VisitedNodes visited;
        visited.firstVisit (islandA);
        graph::Island* next = nullptr;
        for (graph::Node* at = islandA; at->findFirst (next, graph::PartWiseLink, graph::forward)
                                        && visited.firstVisit (next);
             at = next)
        {
            // Islands without a bar line are passed over; the first one that has it settles the
            // matter, whether or not its position can be used.
            if (next->nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::BarlineToken) == nullptr)
                continue;
            // A bar line placed in a later system lies left of a; then the line keeps its 3 spaces.
            if (const Stamp* barStamp = stampOfIsland (next))
                if (stampX (*barStamp) > xA)
                    e = stampX (*barStamp) - xA;
            break;
        }
    }
    addOutline (stampA->markup, thickLine ({ lineInset, yA }, { e, mid }, thickness, true), Affine::identity(), token);
    // This piece belongs to b's stamp and is given from right to left: it starts beside the
    // notehead and reaches 3 spaces back to the shared middle height.
    addOutline (stampB->markup, thickLine ({ oB - lineInset, yB }, { oB - lineInset - 3.0f, mid }, thickness, true),
                Affine::identity(), token);
}

// The analysis token a markup token belongs to: its parent, else its container's parent.
graph::AnalysisToken* parentAnalysisTokenOf (const graph::MarkupToken& token)
{
    if (token.parentAnalysisToken != nullptr)
        return token.parentAnalysisToken;
    return token.parentContainer != nullptr ? token.parentContainer->parentAnalysisToken : nullptr;
}

// A note of the finding's own sonority is coloured directly. A note with another number is left as
// it is; instead its height is ringed in the column of the same row that carries the number,
// searched forwards only. If there is no such column, nothing happens.
void colourNote (graph::MarkupToken& token, graph::NoteNode* note, ColourRGBA colour, int number, bool once)
{
    if (note == nullptr)
        return;
    if (sonorityNumberOf (note) == number)
    {
        note->colour = colour;
        // The flag affects only the list: with once set a note is listed a single time, otherwise
        // repeated calls add it again. The colour is assigned either way.
        if (! once || ! token.colorizedNotes.contains (note))
            token.colorizedNotes.add (note);
        return;
    }
    if (graph::Island* island = islandOfRowWithNumber (islandOfNote (note), number, graph::forward))
        markNoteInColumn (stampOfIsland (island), &token, noteY (*note), 0.7f);
}

bool inRange (int id, int first, int last)
{
    return id >= first && id <= last;
}
} // namespace

//==============================================================================
ColourRGBA severityColour (const House& house, int severity)
{
    // Severities run from 1, a comment, to 4, an error. Any other value gives a
    // default-constructed colour instead of failing.
    switch (severity)
    {
        case 1: return house.commentColor;
        case 2: return house.remarkColor;
        case 3: return house.warningColor;
        case 4: return house.errorColor;
        default: return ColourRGBA();
    }
}

const VectorPath& markupArrowShape()
{
    // Parsed on the first call and kept for the life of the program, so callers may hold the
    // reference. Initialisation of a local static is thread-safe in C++.
    static const VectorPath shape = parsed (arrowData);
    return shape;
}

const VectorPath& markupDoubleArrowShape()
{
    static const VectorPath shape = parsed (doubleArrowData);
    return shape;
}

const VectorPath& markupCurvedArrowShape()
{
    static const VectorPath shape = parsed (curvedArrowData);
    return shape;
}

//==============================================================================
graph::AnalysisToken* analysisTokenAtOrBelow (graph::Node* node)
{
    if (node == nullptr)
        return nullptr;
    // An analysis token is its own answer, and an island starts the descent itself. Any other node
    // starts from the island it is attached to.
    if (auto* token = graph::nodeAs<graph::AnalysisToken> (node))
        return token;
    graph::Island* island = graph::nodeAs<graph::Island> (node);
    if (island == nullptr)
        island = islandOfToken (node);

    // Guards against a column whose links form a circle. The starting island is examined before
    // any island below it.
    graph::VisitedNodes visited;
    while (island != nullptr && visited.firstVisit (island))
    {
        graph::AnalysisToken* token = nullptr;
        if (island->findFirst (token, graph::TokenLink, graph::forward))
            return token;
        // Reset on every round, so that an island with nothing below it ends the loop.
        graph::Island* below = nullptr;
        island->findFirst (below, graph::InstantWiseLink, graph::forward);
        island = below;
    }
    return nullptr;
}

int sonorityNumberOf (const graph::Node* node)
{
    // A note takes the number of the column it starts in, while markup and containers take that of
    // their parent token, wherever their notes lie. A null node fails all three casts and ends up
    // with 0.
    const graph::AnalysisToken* token = nullptr;
    if (const auto* note = dynamic_cast<const graph::NoteNode*> (node))
        token = analysisTokenAtOrBelow (islandOfNote (note));
    else if (const auto* markup = dynamic_cast<const graph::MarkupToken*> (node))
        token = parentAnalysisTokenOf (*markup);
    else if (const auto* container = dynamic_cast<const graph::MarkupTokenContainer*> (node))
        token = container->parentAnalysisToken;
    else
        token = analysisTokenAtOrBelow (const_cast<graph::Node*> (node));

    // 0 stands for no number, which is why indices are shifted by one: index 0 gives 1, and a
    // negative index gives 0.
    if (token == nullptr)
        return 0;
    const std::int32_t index = token->automaticAnalysisNumber();
    return index >= 0 ? index + 1 : 0;
}

graph::Island* topIslandOfToken (const graph::Token* token)
{
    // Null when the token is attached to no island or topIsland reports failure, so callers can
    // pass the result straight to stampOfIsland.
    graph::Node* node = islandOfToken (token);
    if (node == nullptr || ! graph::Island::topIsland (node))
        return nullptr;
    return dynamic_cast<graph::Island*> (node);
}

ClefCode clefInForce (const graph::NoteNode& note)
{
    // A row's clef often stands at its very start, so this walk may cross the whole score:
    // a damaged, circular row is detected by Brent's method, which needs no visited set.
    graph::Island* island = islandOfNote (&note);
    // The marker jumps to the current island after 1, 2, 4 and so on steps. Once the stride is at
    // least as long as the circle, the walk meets the marker: a circle of three islands is caught
    // during the stride of 4.
    const graph::Island* marker = island;
    std::size_t power = 1, steps = 0;
    while (island != nullptr)
    {
        // The note's own island is examined first, so a clef standing there already applies to the
        // note.
        if (graph::Node* clef = island->nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::ClefToken))
            if (const auto* token = dynamic_cast<const graph::ClefToken*> (clef))
                return token->clef;
        graph::Island* previous = nullptr;
        island->findFirst (previous, graph::PartWiseLink, graph::backward);
        island = previous;
        if (island == marker)
            break;
        if (++steps == power)
        {
            marker = island;
            power *= 2;
            steps = 0;
        }
    }
    // No clef was found before the start of the row or the end of a circle; positionInClefOf
    // treats 0 as unknown.
    return 0;
}

int positionInClefOf (const graph::NoteNode& b, const graph::NoteNode& a)
{
    // Gives b's position as if it were written on a's staff. The pitch is read in b's clef and
    // then placed in a's; where the staves or clefs are the same, or a clef is unknown, b's own
    // position is used unchanged.
    if (staffIndexOf (a) != staffIndexOf (b) && b.pitch.isValid() && ! b.isRest())
    {
        const ClefCode clefA = clefInForce (a);
        const ClefCode clefB = clefInForce (b);
        if (clefA > 0 && clefB > 0 && clefA != clefB)
            return staffPositionOfPitch (clefA, b.pitch.toPitch (clefB));
    }
    return b.staffPosition();
}

graph::MarkupToken* displayedMarkupToken (const graph::MarkupTokenContainer* container)
{
    if (container == nullptr)
        return nullptr;
    const std::int32_t index = container->indexToDisplay;
    // The range is tested before the array is read, and the index must also be listed as valid.
    // The entry found may itself be null, so callers test the result.
    if (index < 0 || index >= container->markupTokens.size() || ! container->validIndecies.contains (index))
        return nullptr;
    return container->markupTokens[index];
}

//==============================================================================
void colorizeMarkupToken (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "colorizeMarkupToken"))
        return;
    token->colour = severityColour (house, token->annotation.severity);
}

void colorizeAnalysisMarkupToken (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "colorizeAnalysisMarkupToken"))
        return;
    // The parent analysis token is coloured along with the markup token, which colorizeMarkupToken
    // does not do.
    const ColourRGBA colour = severityColour (house, token->annotation.severity);
    token->colour = colour;
    if (graph::AnalysisToken* parent = parentAnalysisTokenOf (*token))
        parent->colour = colour;
}

void colorizeMarkup (graph::MarkupToken* token, const House& house)
{
    // With colorizeAnalysisMarkup off, a token of analysisType 1 still gets its own colour if
    // colorizeInScoreMarkup is on; only the parent stays uncoloured. A null token also takes the
    // second branch, where it is reported.
    if (token != nullptr && house.colorizeAnalysisMarkup && token->analysisType == 1)
        colorizeAnalysisMarkupToken (token, house);
    else if (house.colorizeInScoreMarkup)
        colorizeMarkupToken (token, house);
}

void colorizeInvolvedNoteNodes (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "colorizeInvolvedNoteNodes"))
        return;
    const ColourRGBA colour = severityColour (house, token->annotation.severity);
    const int number = sonorityNumberOf (token);
    // A copy: marking a note never changes the list, but colouring may extend colorizedNotes.
    const prim::Array<graph::NoteNode*> notes = token->notes;
    for (graph::NoteNode* note : notes)
        colourNote (*token, note, colour, number, true);
}

void colorizeAllNoteNodesInSonority (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "colorizeAllNoteNodesInSonority"))
        return;
    // The notes come from the parent, not from the token's own list, so the whole sonority is
    // coloured and not just the notes the finding names.
    const graph::AnalysisToken* parent = parentAnalysisTokenOf (*token);
    if (parent == nullptr)
        return;
    const ColourRGBA colour = severityColour (house, token->annotation.severity);
    const int number = sonorityNumberOf (token);
    for (graph::NoteNode* note : parent->noteNodes)
        colourNote (*token, note, colour, number, false);
}

//==============================================================================
void markNoteInColumn (Stamp* stamp, graph::MarkupToken* token, float y, float size)
{
    if (stamp == nullptr)
        return;
    // Transforms apply from right to left: a quarter turn, the scaling, then the move. The turn
    // makes the arrow's width its height, so adding half the size centres it on y. It starts 1.3
    // sizes left of the column, or 0.91 spaces for size 0.7.
    addOutline (stamp->graphics, markupArrowShape(),
                Affine::translation (-1.3f * size, y + size * 0.5f) * Affine::scale (0.001f * size)
                    * Affine::rotation (-pi / 2.0f),
                token);
    VectorPath ring;
    addEllipse (ring, Vec2 (0.0f, y), Vec2 (ringDiameter, ringDiameter), 0.0f, true);
    // The ring is stroked, not filled, so the notehead inside it stays visible.
    addOutline (stamp->graphics, ring, Affine::identity(), token).strokeWidth = ringThickness;
}

void engraveVoiceCrossingMarkup (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "engraveVoiceCrossingMarkup") || token->annotation.id != 357)
        return;
    const graph::NoteNode* first = noteAt (*token, 0);
    const graph::NoteNode* second = noteAt (*token, 1);
    NotePair place;
    // With this argument order the second note's stamp takes the sign when both notes share a
    // sonority.
    if (first == nullptr || second == nullptr || ! placeNotePair (*first, *second, house, place))
        return;
    // The double arrow is about 1.7 spaces high at this scale, and the origin is set 1 space below
    // the midpoint. For heights 2 and -10 the midpoint is -4 and the origin -5.
    const float mid = place.y1 + (place.y2 - place.y1) * 0.5f - 1.0f;
    addOutline (place.stamp->graphics, markupDoubleArrowShape(),
                Affine::translation (-3.0f, mid) * Affine::scale (0.0018f), token);
    if (place.numbersDiffer)
        markNoteInColumn (place.stamp, token, place.y2, 0.7f);
}

void engraveSpacingMarkup (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "engraveSpacingMarkup") || token->annotation.id != 360)
        return;
    const graph::NoteNode* first = noteAt (*token, 0);
    const graph::NoteNode* second = noteAt (*token, 1);
    NotePair place;
    // The notes are passed in reverse, unlike in the voice-crossing sign, so that the first note's
    // stamp is used when both share a sonority.
    if (first == nullptr || second == nullptr || ! placeNotePair (*second, *first, house, place))
        return;
    // The arrows start 0.7 beyond the outer notes: heights 2 and -10 give 2.7 and -10.7. The line
    // between them extends 0.95 further at both ends, into the arrows.
    const float hi = std::max (place.y1, place.y2) + 0.7f;
    const float lo = std::min (place.y1, place.y2) - 0.7f;
    // About 1.36 * 0.367 = 0.5 with the default notehead, half the arrow's width, which centres
    // the arrow on the line at x = 0.
    const float w = house.NoteheadWidthPrecise * 0.367f;
    Stamp::GraphicList& list = place.stamp->graphics;
    addOutline (list, markupArrowShape(), Affine::translation (-w, hi) * Affine::scale (0.001f), token);
    // The rightmost scale flips the arrow before it is moved, so it faces the opposite way to the
    // first one while keeping its x.
    addOutline (list, markupArrowShape(),
                Affine::translation (-w, lo) * Affine::scale (0.001f) * Affine::scale (1.0f, -1.0f), token);
    addOutline (list, thickLine ({ 0.0f, hi + 0.95f }, { 0.0f, lo - 0.95f }, 0.35f, false), Affine::identity(),
                token);
    if (place.numbersDiffer)
        markNoteInColumn (place.stamp, token, place.y2, 0.7f);
}

void engraveSeventhMarkup (graph::MarkupToken* token, const House&)
{
    if (reportNullToken (token, "engraveSeventhMarkup") || token->annotation.id != 521)
        return;
    const graph::NoteNode* note = noteAt (*token, 0);
    if (note == nullptr)
        return;
    graph::Island* island = islandOfNote (note);
    const int number = sonorityNumberOf (token);
    Stamp* target = nullptr;
    // A note that starts in the finding's sonority needs no ring. Otherwise the column is looked
    // for later in the row first and then earlier, and the note's height is ringed there.
    if (sonorityNumberOf (note) == number)
        target = stampOfIsland (island);
    else
    {
        graph::Island* other = islandOfRowWithNumber (island, number, graph::forward);
        if (other == nullptr)
            other = islandOfRowWithNumber (island, number, graph::backward);
        target = stampOfIsland (other);
        if (target == nullptr)
            return;
        markNoteInColumn (target, token, noteY (*note), 0.7f);
    }
    if (target == nullptr)
        return;
    // The curved arrow's small units make 0.06 the right order of scale: about 1.4 spaces wide and
    // 1 high.
    addOutline (target->graphics, markupCurvedArrowShape(),
                Affine::translation (chordOffset (*note), noteY (*note) - 1.5f) * Affine::scale (0.06f), token);
}

//==============================================================================
void engraveParallelLines (graph::MarkupToken* token)
{
    if (reportNullToken (token, "engraveParallelLines"))
        return;
    // Notes 0 and 1 form the first line, 2 and 3 the second. A missing note ends the drawing, so a
    // token with only two notes gets one line.
    for (int pair = 0; pair < 2; ++pair)
    {
        const graph::NoteNode* a = noteAt (*token, 2 * pair);
        const graph::NoteNode* b = noteAt (*token, 2 * pair + 1);
        if (a == nullptr || b == nullptr)
            return;
        joinNotes (token, *a, *b, 0.4f);
    }
}

void engraveIntervalLine (graph::MarkupToken* token)
{
    if (reportNullToken (token, "engraveIntervalLine"))
        return;
    const graph::NoteNode* a = noteAt (*token, 0);
    const graph::NoteNode* b = noteAt (*token, 1);
    if (a != nullptr && b != nullptr)
        joinNotes (token, *a, *b, 0.25f);
}

void engraveVoiceOverlapLines (graph::MarkupToken* token, const House& house)
{
    if (reportNullToken (token, "engraveVoiceOverlapLines"))
        return;
    // Entry 0 plays no part here. The drawing goes into the stamp of note 1, and note 2 supplies
    // only a height, so it needs no stamp of its own.
    const graph::NoteNode* a = noteAt (*token, 1);
    const graph::NoteNode* b = noteAt (*token, 2);
    if (a == nullptr || b == nullptr)
        return;
    Stamp* target = islandStampOfNote (a);
    if (target == nullptr)
        return;
    const float oA = chordOffset (*a);
    const float yB = float (positionInClefOf (*b, *a)) * 0.5f;

    VectorPath dash;
    // The dash shows b's height just left of a's chord, expressed on a's staff so that the two can
    // be compared.
    addDashedLine (dash, Vec2 (oA - 2.0f, yB), Vec2 (oA - 0.5f, yB), 0.3f, 0.3f, 0.3f, true, false, false, 1.0f);
    addOutline (target->markup, dash, Affine::identity(), token);

    // The arrow is redrawn with the dash on every layout, so it lives in the markup list too.
    const float x = oA - house.NoteheadWidthPrecise * 0.84f - 0.75f;
    // The arrow is about 1.4 wide at this scale, and with the default notehead x is about 1.89
    // left of the chord, so it sits roughly centred on the dash. It is flipped when b is not
    // higher than a, equal heights included.
    const Affine place = yB > noteY (*a)
                             ? Affine::translation (x, yB + 0.35f) * Affine::scale (0.0014f)
                             : Affine::translation (x, yB - 0.35f) * Affine::scale (0.0014f) * Affine::scale (1.0f, -1.0f);
    addOutline (target->markup, markupArrowShape(), place, token);
}

//==============================================================================
void engraveMarkupIndicators (graph::MarkupTokenContainer* container, graph::Island* topIsland, const House& house,
                              const FontSet*)
{
    Stamp* target = stampOfIsland (topIsland);
    if (container == nullptr || target == nullptr)
        return;
    // With the default padding of 8 the row is at 6 when sonority numbers are shown and at 7
    // otherwise. The numbers stand at 7, so the indicators have to give way.
    const float y = house.systemTopPadding - (house.showSonorityNumbers ? 2.0f : 1.0f);
    const int n = container->validIndecies.size();
    const float h = 1.25f * 0.46f;
    for (int i = 0; i < n; ++i)
    {
        const std::int32_t index = container->validIndecies[i];
        // A skipped entry still takes up its place in the row, because positions are computed from
        // i and n.
        if (index < 0 || index >= container->markupTokens.size())
            continue;
        graph::MarkupToken* markup = container->markupTokens[index];
        if (markup == nullptr)
            continue;

        // Centres the row: three indicators get -1.25, 0 and 1.25, a single one 0.
        const float x = (float (i) - float (n - 1) * 0.5f) * 1.25f;
        // The centre is (x, x), on the diagonal, because the later turn by 45 degrees carries it
        // onto the horizontal, about 1.41 times as far out. The squares become diamonds about 1.63
        // wide, spaced 1.77 apart.
        const Box2 square (x - h, x - h, x + h, x + h);
        VectorPath outline;
        // The displayed finding is shown filled, the others as frames.
        if (index == container->indexToDisplay)
            addRectangle (outline, square, true);
        else
            addBoxFrame (outline, square, 0.15f);
        addOutline (target->graphics, outline, Affine::translation (0.0f, y) * Affine::rotation (-pi / 4.0f), markup);
        // Applies to every finding that has an indicator, whatever the colour switches say.
        markup->colour = severityColour (house, markup->annotation.severity);
    }
}

void engraveNonSpanningMarkupTokens (graph::MarkupTokenContainer* container, const House* house,
                                     const PreparedGraphics*, const FontSet* fonts)
{
    if (container == nullptr)
    {
        std::cout << "ERROR: engraveNonSpanningMarkupTokens() received an invalid MarkupTokenContainer.\n";
        return;
    }
    // Either switch lets the work go on; the branches below then test the ones they need.
    if (house == nullptr || ! (house->showInScoreGraphics || house->showAnalysisMarkup))
        return;
    graph::MarkupToken* token = displayedMarkupToken (container);
    if (token == nullptr)
        return;

    const bool graphics = house->showInScoreGraphics;
    const bool colours = house->colorizeInScoreMarkup;
    const int id = token->annotation.id;
    // These findings get a sign of their own. Drawing and colouring follow separate switches, so
    // either can happen without the other.
    if (id == 357 || id == 360 || id == 521)
    {
        if (graphics)
        {
            if (id == 357)
                engraveVoiceCrossingMarkup (token, *house);
            else if (id == 360)
                engraveSpacingMarkup (token, *house);
            else
                engraveSeventhMarkup (token, *house);
        }
        if (colours)
            colorizeMarkupToken (token, *house);
    }
    else if (id == 358 || inRange (id, 513, 520) || inRange (id, 524, 526) || inRange (id, 970, 973))
    {
        // Only the colour is set here. The lines and arrows for 358, 513 to 520 and 524 to 526 are
        // drawn by engraveSpanningMarkupTokens.
        if (colours)
            colorizeMarkupToken (token, *house);
    }
    else if (id == 359 || id == 522 || id == 523 || id == 527 || inRange (id, 974, 979) || inRange (id, 1333, 1335)
             || id == 1337 || id == 1340)
    {
        // Colouring notes can also draw rings in other columns, so it requires the graphics switch
        // as well as the colour switch.
        if (graphics && colours)
        {
            colorizeInvolvedNoteNodes (token, *house);
            colorizeMarkup (token, *house);
        }
    }
    else if (id == 969 || id == 1338 || id == 1339)
    {
        if (graphics && colours)
        {
            colorizeAllNoteNodesInSonority (token, *house);
            colorizeMarkup (token, *house);
        }
    }
    else if (inRange (id, 1325, 1332) || id == 1336)
        colorizeMarkup (token, *house);

    // Reached for every id, including those without a branch above, so the indicators appear even
    // when the finding has no drawing.
    if (graph::Island* top = topIslandOfToken (parentAnalysisTokenOf (*token)))
        engraveMarkupIndicators (container, top, *house, fonts);
}

void engraveSpanningMarkupTokens (const Column& column, const House* house, const FontSet*)
{
    if (house == nullptr)
    {
        std::cout << "Warning: engraveSpanningMarkupTokens passed an invalid HouseStyle.\n";
        return;
    }
    if (! house->showInScoreGraphics)
        return;

    // Some rows may have no stamp with an owner; the first island found is enough, since the
    // analysis token is looked for further down its column.
    graph::Island* owner = nullptr;
    for (int row = 0; row < column.rowCount() && owner == nullptr; ++row)
        owner = owningIsland (column.stampAt (row));
    graph::AnalysisToken* analysis = analysisTokenAtOrBelow (owner);
    graph::MarkupToken* token = displayedMarkupToken (analysis != nullptr ? analysis->markupContainer() : nullptr);
    if (token == nullptr)
        return;

    // An id not listed here draws nothing and is not an error. No colour is set either; that is
    // left to engraveNonSpanningMarkupTokens.
    const int id = token->annotation.id;
    if (id == 358)
        engraveVoiceOverlapLines (token, *house);
    else if (inRange (id, 513, 518) || inRange (id, 524, 526))
        engraveParallelLines (token);
    else if (id == 519 || id == 520)
        engraveIntervalLine (token);
}

void engraveSonorityNumber (graph::AnalysisToken* token, const FontSet* fonts, const House& house)
{
    if (token == nullptr || fonts == nullptr)
        return;
    const std::int32_t index = token->automaticAnalysisNumber();
    Stamp* target = stampOfIsland (topIslandOfToken (token));
    // A negative index means that the sonority has no number, so nothing is drawn. Otherwise the
    // figure shown is index + 1, the same value sonorityNumberOf returns.
    if (index < 0 || target == nullptr)
        return;

    VectorPath outline;
    addString (outline, juce::String (index + 1), *fonts, house.sonorityNumberTextSize, 0, TextLayout::left, 0.25f,
               Vec2 (0.0f, 0.0f));

    // Measured before scaling. An outline without any shape counts as zero wide, so an empty box
    // never enters the placement.
    const float w = outline.bounds().isEmpty() ? 0.0f : outline.bounds().width();
    auto graphic = std::make_unique<Stamp::Graphic>();
    *graphic = std::move (outline);
    // The move applies after the scaling, so half the width must be multiplied by 15 too: a width
    // of 0.1 moves the text 0.75 to the left, centring it on the column.
    graphic->transform = Affine::translation (-0.5f * 15.0f * w, house.systemTopPadding - 1.0f) * Affine::scale (15.0f);
    // The colour is set on the graphic itself, since no node is attached to it.
    graphic->colour = house.sonorityNumberColor;
    target->graphics.push_back (std::move (graphic));
}
} // namespace modern
