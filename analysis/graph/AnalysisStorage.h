#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/SonorityBuilder.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "primitives/Colour.h"

#include <vector>

class Sonority;

namespace graph
{
// Writes the results of an analysis run into the graph. Entries and sonorities are parallel
// lists; the shorter one decides how far the walk goes. For each entry: the analysis token
// of its sonority's instant (a new one on the instant's bottom island when the analysis row
// holds none, else "Could not find empty island to store analysis." and the next entry)
// takes a copy of the entry as its automatic analysis, the sonority's note nodes with their
// per-note words, "SonorityLocked" when every note of the sonority is a locked note node,
// and its error markup (attachErrorMarkup). A sonority without island ends the walk.
// switches null: no house style, so no markup is made or changed.
void storeAnalysisOnGraph (const std::vector<AnalysisEntry>& entries, const SonorityList& sonorities,
                           const MarkupSwitches* switches);

// From the top of island's instant down InstantWiseLink to its bottom island; that island
// when it holds no token, else null. The top island itself is never answered; a column
// whose links run in a circle ends before the first island met twice.
Island* findEmptyAnalysisIsland (Island* island);

// The error markup of one entry under token. Without switches nothing happens. An entry
// without errors deletes container (with its links). Otherwise container (emptied) or a
// new one is linked to token, every error whose flag is clear becomes a markup token, and
// the visible markup is chosen under the switches. Answers the container in use afterwards
// (null when there is none).
MarkupTokenContainer* attachErrorMarkup (MarkupTokenContainer* container, const MarkupSwitches* switches,
                                         const AnalysisEntry& entry, const Sonority& sonority, AnalysisToken* token);

// Fills markupToken from one error of sonority (annotation, analysis type 0, the notes it
// marks by the error's concept) and hands it to container. With a null pointer it writes an
// error line to standard output and does nothing; false then, and whenever the container
// refused the token (the caller keeps it).
bool InitializeMarkupToken (MarkupToken* markupToken, MarkupTokenContainer* container, const Sonority* sonority,
                            const AnalysisError& error);

// The note node of the note at position (an index into the sonority's notes); null outside
// them and for a filled-in rest.
NoteNode* noteNodeAt (const Sonority& sonority, int position) noexcept;

// Note collection for the markup of one error; each answers whether it collected nodes.
// Melodic errors: the first-position note and its next different note in that voice.
bool getNodesForMelodicErrors (std::vector<NoteNode*>& nodes, const Sonority& sonority, const AnalysisError& error);
// Overlap: the previous and this note of the first position, then of the second; the
// previous sonority is the nearest earlier one whose second-position note differs.
bool getNodesForOverlap (std::vector<NoteNode*>& nodes, const Sonority& sonority, const AnalysisError& error);
// Parallels: first-this, first-next, second-this, second-next; nothing when either voice
// has no later different note.
bool getNodesForParallels (std::vector<NoteNode*>& nodes, const Sonority& sonority, const AnalysisError& error);
// The melodic interval from the note at position to its next different note in that voice,
// in symbol style; the empty interval's text when either is missing.
juce::String melodicIntervalText (const Sonority& sonority, int position);

// Markup token node lists. addNote: false for null. addNotes: false for an empty list
// (null entries are skipped). addMirrorNodes: false for an empty list. isMirrored: false for
// null.
bool addNote (MarkupToken& token, NoteNode* node);
bool addNotes (MarkupToken& token, const std::vector<NoteNode*>& nodes);
bool addMirrorNodes (MarkupToken& token, const std::vector<NoteNode*>& nodes);
bool isMirrored (const MarkupToken& token, const Node* node);

// The annotation texts ("Annotation") and colours of every note of the score, from the
// analysis tokens of the instants along the row of topIsland: non-harmonic labels and
// colour and chord-member labels by the three switches; a "CustomAnnotation" replaces the
// automatic label, "none" in any letter case hides it. A note whose per-note word is
// missing (a loaded graph keeps "NoteNodes" but not the words) gets no automatic label.
// Callers pass the house style's "showNHTLabels", "showNHTColor", "showChordMembers" and
// "nonHarmonicColor".
void refreshAnnotations (Island* topIsland, bool labels, bool colour, bool chordMembers, ColourRGBA nonHarmonicColour);
// The same for one note node: its instant's analysis token and its place in "NoteNodes";
// nothing for a note that no token lists.
void refreshAnnotations (NoteNode* note, bool labels, bool colour, bool chordMembers, ColourRGBA nonHarmonicColour);
} // namespace graph
