#pragma once

#include "analysis/graph/AnalysisToken.h"
#include "engraving/EngravingContext.h"
#include "engraving/House.h"
#include "engraving/Stamp.h"
#include "engraving/System.h"
#include "primitives/VectorPath.h"

#include <cstdint>

// Drawing the checker's findings into the score. Each finding is a graph::MarkupToken in the
// graph::MarkupTokenContainer of an instant's analysis token, naming the notes it concerns.
// What stays at one instant (colours, signs next to the notes, the remark diamonds) goes
// into the graphics lists of island stamps while the analysis row is engraved; the lines
// that join islands go into markup lists after each system is measured. Units are staff
// spaces, y up; a note's y is its staff position / 2 in its island's stamp.
//
// Every operation draws what the graph lets it find: a missing note, island, stamp or
// analysis token leaves out the part that needs it. Nothing but colours and colorizedNotes
// is written to the graph.
namespace modern
{
// The severity colour of the house style: 1 commentColor, 2 remarkColor, 3 warningColor,
// 4 errorColor, any other value opaque black.
ColourRGBA severityColour (const House& house, int severity);

// The three sign outlines, read once from their path data, in the data's own units (y up).
// The arrow points down (its head at the bottom) and the double arrow holds an up and a
// down arrow, both about 1000 units tall; the curved arrow is about 22 units wide.
const VectorPath& markupArrowShape();
const VectorPath& markupDoubleArrowShape();
const VectorPath& markupCurvedArrowShape();

// The analysis token of node's instant at or below it: the first graph::AnalysisToken over
// TokenLink from node, or from the islands below it along InstantWiseLink (a token is
// looked up from its island). Null when there is none; a column whose links run in a circle
// ends the walk.
graph::AnalysisToken* analysisTokenAtOrBelow (graph::Node* node);

// The sonority number: 1 + the sonority index of the analysis token at or below the node
// (for a note, of its island; for a markup token, its parent analysis token's). 0 when the
// token has no sonority (index -1) or there is no token.
int sonorityNumberOf (const graph::Node* node);

// The top island of a token's instant: the token's island, then up InstantWiseLink as far
// as it goes. Null when the token hangs from no island.
graph::Island* topIslandOfToken (const graph::Token* token);

// The code of the first clef token found over TokenLink walking from the note's island back
// along PartWiseLink; 0 when none (or the note has no island).
ClefCode clefInForce (const graph::NoteNode& note);

// Staff position of b read on a's staff: when their chords sit on different staves and both
// clefs in force are known and differ, b's pitch placed in a's clef; otherwise b's own
// position.
int positionInClefOf (const graph::NoteNode& b, const graph::NoteNode& a);

// The markup token a container shows: the entry indexToDisplay names when it is one of the
// valid indices and lies inside markupTokens; null otherwise (and for a null container).
// The container is not changed.
graph::MarkupToken* displayedMarkupToken (const graph::MarkupTokenContainer* container);

// Colouring. A null token writes "ERROR: <name>() received an invalid MarkupToken." to
// standard output and does nothing else.
// The token's colour becomes the severity colour of its annotation.
void colorizeMarkupToken (graph::MarkupToken* token, const House& house);
// The token's and its parent analysis token's colours become the severity colour.
void colorizeAnalysisMarkupToken (graph::MarkupToken* token, const House& house);
// colorizeAnalysisMarkupToken when colorizeAnalysisMarkup is set and the token's
// analysisType is 1, otherwise colorizeMarkupToken when colorizeInScoreMarkup is set.
void colorizeMarkup (graph::MarkupToken* token, const House& house);
// Each note of the token's notes in the token's sonority takes the severity colour and joins
// colorizedNotes (once); a note of an earlier sonority is pointed at from the first island
// of its row, after its own, that belongs to the token's sonority.
void colorizeInvolvedNoteNodes (graph::MarkupToken* token, const House& house);
// The same over the NoteNodes of the token's parent analysis token.
void colorizeAllNoteNodesInSonority (graph::MarkupToken* token, const House& house);

// Signs at one instant, into stamps' graphics lists, each graphic showing the token.
// Voice crossing (357): a double arrow between the first two notes.
void engraveVoiceCrossingMarkup (graph::MarkupToken* token, const House& house);
// Spacing (360): two arrows and a bar spanning the gap between the first two notes.
void engraveSpacingMarkup (graph::MarkupToken* token, const House& house);
// Unresolved seventh (521): a curved arrow under the first note.
void engraveSeventhMarkup (graph::MarkupToken* token, const House& house);

// Joining lines, into stamps' markup lists.
// Parallel motion (513 to 518, 524 to 526): the note pairs (0, 1) and (2, 3), 0.4 thick.
void engraveParallelLines (graph::MarkupToken* token);
// Voice overlap (358): a dash at notes[2]'s pitch in notes[1]'s clef, and an arrow.
void engraveVoiceOverlapLines (graph::MarkupToken* token, const House& house);
// Melodic interval (519, 520): the pair (0, 1), 0.25 thick.
void engraveIntervalLine (graph::MarkupToken* token);

// Points at a note of another column: an arrow to the left of height y and a ring of
// diameter 1.1 around (0, y), both in stamp's graphics list, showing token.
void markNoteInColumn (Stamp* stamp, graph::MarkupToken* token, float y, float size);

// One diamond per valid index of the container above the top island's stamp, the displayed
// one filled; each valid markup token takes its severity colour.
void engraveMarkupIndicators (graph::MarkupTokenContainer* container, graph::Island* topIsland, const House& house,
                              const FontSet* fonts);

// The colours and signs of the container's displayed markup token, then its diamonds. A
// null container writes "ERROR: engraveNonSpanningMarkupTokens() received an invalid
// MarkupTokenContainer." to standard output.
void engraveNonSpanningMarkupTokens (graph::MarkupTokenContainer* container, const House* house,
                                     const PreparedGraphics* preparedGraphics, const FontSet* fonts);

// The lines of the displayed markup token of the column's instant. Without a house style
// writes "Warning: engraveSpanningMarkupTokens passed an invalid HouseStyle.".
void engraveSpanningMarkupTokens (const Column& column, const House* house, const FontSet* fonts);

// The sonority index + 1 above the column, in sonorityNumberColor; nothing for index -1, a
// token without top island or a missing font collection.
void engraveSonorityNumber (graph::AnalysisToken* token, const FontSet* fonts, const House& house);
} // namespace modern
