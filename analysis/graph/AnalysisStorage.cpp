/*
 * Stores analysis entries on the score graph and later turns them into note texts and colours.
 * storeAnalysisOnGraph pairs entries with sonorities by index, finds or creates the analysis token
 * of each column, refills its codes and notes, and has attachErrorMarkup build the markup for the
 * entry's unflagged errors. InitializeMarkupToken picks the notes of such a markup token by error
 * id. refreshAnnotations reads the stored codes back. Storing and refreshing both rely on codes[k]
 * belonging to noteNodes[k], with the notes that have no code at the end.
 */
#include "analysis/graph/AnalysisStorage.h"

#include "analysis/ChordCode.h"
#include "analysis/Sonority.h"
#include "music/graph/NamedValues.h"

#include <algorithm>
#include <iostream>

namespace graph
{
namespace
{
bool hasToken (const Island& island)
{
    Token* token = nullptr;
    return island.findFirst (token, TokenLink, forward);
}

// The later (forward) or earlier sonority in which the voice at position holds another
// note; null when there is none.
const Sonority* otherNoteIn (const Sonority& sonority, int position, bool later)
{
    // With four voices only positions 0 to 3 reach the search. Positions often come straight from
    // error arguments, so this check is what stops a bad one.
    if (position < 0 || position >= sonority.voiceCount())
        return nullptr;
    return sonority.find (later, Sonority::otherNoteInVoice, position);
}

void addAll (std::vector<NoteNode*>& nodes, std::initializer_list<NoteNode*> list)
{
    // Dropping null here lets callers pass noteNodeAt results unchecked, and lets them tell from
    // the growth of nodes whether any note was found.
    for (NoteNode* node : list)
        if (node != nullptr)
            nodes.push_back (node);
}

bool isAmong (int id, std::initializer_list<int> ids)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}

// The rests written at the island's instant that the sonority left out (a rest in a chord
// has no voice of the sonority: only the sounding notes make one) join the token's notes
// after the sounding ones, so that the token knows every note of its instant still to be
// written.
void addRestsOfInstant (Island* island, AnalysisToken& token)
{
    Node* node = island;
    if (! Island::topIsland (node))
        return;
    VisitedNodes visited;
    std::vector<ChordToken*> chords;
    for (; node != nullptr && visited.firstVisit (node); node = node->next (InstantWiseLink, forward))
    {
        node->findAll (chords, TokenLink, forward, false);
        for (ChordToken* chord : chords)
            for (NoteNode* note : chord->noteNodes())
                if (note != nullptr && note->isRest() && ! token.noteNodes.contains (note))
                    token.noteNodes.add (note);
    }
}
} // namespace

//==============================================================================
NoteNode* noteNodeAt (const Sonority& sonority, int position) noexcept
{
    // An out-of-range position gives null just like a voice without a note, so callers need one
    // test for both.
    if (position < 0 || position >= sonority.voiceCount())
        return nullptr;
    const SonorityNote* note = sonority.note (position);
    return note != nullptr ? note->node : nullptr;
}

Island* findEmptyAnalysisIsland (Island* island)
{
    Node* node = island;
    if (! Island::topIsland (node))
        return nullptr;
    Node* const top = node;
    VisitedNodes visited;
    // The top counts as visited before the walk starts, so a column linked in a circle stops at
    // its last island instead of returning to the top.
    visited.firstVisit (node);
    for (Node* below = node->next (InstantWiseLink, forward);
         below != nullptr && visited.firstVisit (below);
         below = below->next (InstantWiseLink, forward))
        node = below;
    auto* bottom = dynamic_cast<Island*> (node);
    // Only the bottom island qualifies, and only when it holds no token. In a column of three that
    // is the third; a column of one gives null, because its bottom is also its top.
    if (bottom == nullptr || node == top || hasToken (*bottom))
        return nullptr;
    return bottom;
}

void storeAnalysisOnGraph (const std::vector<AnalysisEntry>& entries, const SonorityList& sonorities,
                           const MarkupSwitches* switches)
{
    // Entry i belongs to sonority i; whatever the longer list has beyond the shorter one is
    // ignored.
    const std::size_t count = std::min (entries.size(), sonorities.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        const Sonority* sonority = sonorities[i].get();
        Island* node = sonority != nullptr ? sonority->island() : nullptr;
        // A missing sonority or island ends the whole run, while a column without room for a
        // token, further down, is merely skipped.
        if (node == nullptr)
            break;

        AnalysisToken* token = columnAnalysisToken (node);
        MarkupTokenContainer* container = nullptr;
        // May be null for a token that has no markup yet; attachErrorMarkup then creates the
        // container if there are errors to hold.
        if (token != nullptr)
            container = token->markupContainer();
        else if (Island* island = findEmptyAnalysisIsland (node))
        {
            token = new AnalysisToken;
            island->addLink (token, TokenLink, forward);
        }
        else
        {
            std::cout << "Could not find empty island to store analysis." << std::endl;
            continue;
        }

        token->automaticAnalysis.copyFields (entries[i]);

        // Both lists are emptied and refilled together. A voice without a note adds to neither, so
        // a code and its note keep the same index.
        token->codes.clear();
        token->noteNodes.clear();
        int locked = 0;
        for (int k = 0; k < sonority->voiceCount(); ++k)
            if (NoteNode* note = noteNodeAt (*sonority, k))
            {
                token->codes.add (MusicCode (sonority->role (k)));
                token->noteNodes.add (note);
                if (note->locked)
                    ++locked;
            }
        // The comparison is with all voices, not just those that have a note: three locked notes
        // in four voices do not lock the sonority. The test for more than zero keeps a sonority
        // without voices from locking. Nothing here ever unlocks it.
        if (locked > 0 && locked == sonority->voiceCount())
            token->setSonorityLocked (true);
        // Must follow the loop above: rests get no code, so placing them earlier would shift the
        // notes against their codes.
        addRestsOfInstant (node, *token);

        // Comes after the notes are complete, because some errors mirror every note of the token.
        // The returned container can be ignored, since it is linked to the token inside the call.
        attachErrorMarkup (container, switches, entries[i], *sonority, token);
    }
}

MarkupTokenContainer* attachErrorMarkup (MarkupTokenContainer* container, const MarkupSwitches* switches,
                                         const AnalysisEntry& entry, const Sonority& sonority, AnalysisToken* token)
{
    // Without a house style the existing markup is left untouched, even if the new entry has no
    // errors.
    if (switches == nullptr)
        return container;
    if (entry.getErrorCount() == 0)
    {
        // The caller's pointer is dead after this; the null returned takes its place.
        delete container;
        return nullptr;
    }

    // An existing container is reused but emptied, so errors of an earlier analysis do not mix
    // with the new ones.
    if (container != nullptr)
        container->clearMarkup();
    else
        container = new MarkupTokenContainer;
    // Has to come before the loop: addMarkupToken copies this parent to each token, and
    // InitializeMarkupToken reads the parent's notes for some ids.
    container->setParentAnalysisToken (token);

    for (int e = 0; e < entry.getErrorCount(); ++e)
    {
        const AnalysisError error = entry.getError (e);
        if (error.isFlagged())
            continue;
        auto* markup = new MarkupToken;
        // A refused token was never taken over by the container, so it is still owned here and has
        // to be deleted.
        if (! InitializeMarkupToken (markup, container, &sonority, error))
            delete markup;
    }
    // Needed after the loop, since adding tokens does not update the list of visible positions.
    MarkupTokenContainer::selectVisibleMarkup (container, switches);
    return container;
}

//==============================================================================
bool InitializeMarkupToken (MarkupToken* markupToken, MarkupTokenContainer* container, const Sonority* sonority,
                            const AnalysisError& error)
{
    if (markupToken == nullptr || container == nullptr || sonority == nullptr)
    {
        std::cout << "ERROR: InitializeMarkupToken() received invalid"
                  << " MarkupToken or MarkupTokenContainer or Sonority." << std::endl;
        return false;
    }

    markupToken->annotation = error;
    markupToken->analysisType = 0;

    const int id = error.id;
    // The branches below use the arguments as voice positions. One that is out of range yields no
    // note rather than an error.
    const int first = error.getArgument1();
    const int second = error.getArgument2();
    std::vector<NoteNode*> nodes;
    if (isAmong (id, { 357, 360, 974, 975 }))
    {
        addAll (nodes, { noteNodeAt (*sonority, first), noteNodeAt (*sonority, second) });
        addNotes (*markupToken, nodes);
        addMirrorNodes (*markupToken, nodes);
    }
    else if (id == 358)
    {
        // Notes and mirror nodes differ here: the notes take both voices before and after the
        // move, the mirror only the first voice now and the second voice before it. If the second
        // voice has no earlier note, both mirror nodes come from this sonority.
        getNodesForOverlap (nodes, *sonority, error);
        addNotes (*markupToken, nodes);
        const Sonority* previous = otherNoteIn (*sonority, second, false);
        if (previous == nullptr)
            previous = sonority;
        std::vector<NoteNode*> mirror;
        addAll (mirror, { noteNodeAt (*sonority, first), noteNodeAt (*previous, second) });
        addMirrorNodes (*markupToken, mirror);
    }
    else if (isAmong (id, { 359, 521, 527, 1333, 1334, 1335, 1337, 1338, 1339 }))
    {
        addAll (nodes, { noteNodeAt (*sonority, first) });
        addNotes (*markupToken, nodes);
        addMirrorNodes (*markupToken, nodes);
    }
    else if ((id >= 513 && id <= 518) || (id >= 524 && id <= 526))
    {
        getNodesForParallels (nodes, *sonority, error);
        addNotes (*markupToken, nodes);
        addMirrorNodes (*markupToken, nodes);
    }
    else if (id == 519 || id == 520)
    {
        getNodesForMelodicErrors (nodes, *sonority, error);
        addNotes (*markupToken, nodes);
        addMirrorNodes (*markupToken, nodes);
        // Uses the same voice and the same following sonority as the notes gathered above; it is
        // empty when there is no following note.
        markupToken->intervalString = melodicIntervalText (*sonority, first);
    }
    else if (id >= 969 && id <= 973)
    {
        // No argument is used for these ids: every note of the analysis token is mirrored, its
        // rests included, and the token's own notes stay empty.
        if (const AnalysisToken* parent = container->parentAnalysisToken)
            addMirrorNodes (*markupToken, std::vector<NoteNode*> (parent->noteNodes.begin(), parent->noteNodes.end()));
    }

    // An id that matches no branch arrives here with its annotation but without notes, and is
    // still added.
    return addMarkupToken (container, markupToken);
}

bool getNodesForMelodicErrors (std::vector<NoteNode*>& nodes, const Sonority& sonority, const AnalysisError& error)
{
    const int first = error.getArgument1();
    // The search goes to the next sonority where this voice has another note, so sonorities in
    // which it merely holds are passed over.
    const Sonority* next = otherNoteIn (sonority, first, true);
    if (next == nullptr)
    {
        std::cout << "getNodesForMelodicErrors: Shouldn't happen: missing a previous (next?) event " << std::endl;
        return false;
    }
    const std::size_t before = nodes.size();
    addAll (nodes, { noteNodeAt (sonority, first), noteNodeAt (*next, first) });
    return nodes.size() > before;
}

bool getNodesForOverlap (std::vector<NoteNode*>& nodes, const Sonority& sonority, const AnalysisError& error)
{
    const int first = error.getArgument1();
    const int second = error.getArgument2();
    // The second voice alone decides which sonority counts as previous, and both voices are read
    // there. Without one, this sonority stands in for it.
    const Sonority* previous = otherNoteIn (sonority, second, false);
    if (previous == nullptr)
        previous = &sonority;
    const std::size_t before = nodes.size();
    addAll (nodes, { noteNodeAt (*previous, first), noteNodeAt (sonority, first), noteNodeAt (*previous, second),
                     noteNodeAt (sonority, second) });
    return nodes.size() > before;
}

bool getNodesForParallels (std::vector<NoteNode*>& nodes, const Sonority& sonority, const AnalysisError& error)
{
    const int first = error.getArgument1();
    const int second = error.getArgument2();
    // Each voice looks for its own next note, so the two may come from different sonorities. If
    // either voice has none, nodes is left unchanged.
    const Sonority* firstNext = otherNoteIn (sonority, first, true);
    const Sonority* secondNext = otherNoteIn (sonority, second, true);
    if (firstNext == nullptr || secondNext == nullptr)
        return false;
    const std::size_t before = nodes.size();
    addAll (nodes, { noteNodeAt (sonority, first), noteNodeAt (*firstNext, first), noteNodeAt (sonority, second),
                     noteNodeAt (*secondNext, second) });
    return nodes.size() > before;
}

juce::String melodicIntervalText (const Sonority& sonority, int position)
{
    // Stays empty when the voice has no later note; the description is then that of the empty
    // interval.
    IntervalWord interval = IntervalWord::empty();
    if (const Sonority* next = otherNoteIn (sonority, position, true))
        interval = IntervalWord::between (sonority.pitch (position), next->pitch (position));
    return juce::String (interval.describe (TextStyles::symbols));
}

//==============================================================================
bool addNote (MarkupToken& token, NoteNode* node)
{
    if (node == nullptr)
        return false;
    // Unlike the mirror nodes, notes are not checked for duplicates, so a node passed twice is
    // stored twice.
    token.notes.add (node);
    return true;
}

bool addNotes (MarkupToken& token, const std::vector<NoteNode*>& nodes)
{
    // The result says only that the list was not empty; null entries are skipped without changing
    // it.
    if (nodes.empty())
        return false;
    for (NoteNode* node : nodes)
        addNote (token, node);
    return true;
}

bool addMirrorNodes (MarkupToken& token, const std::vector<NoteNode*>& nodes)
{
    if (nodes.empty())
        return false;
    for (NoteNode* node : nodes)
        token.addMirrorSelectionNode (node);
    return true;
}

bool isMirrored (const MarkupToken& token, const Node* node)
{
    if (node == nullptr)
        return false;
    // Compares pointers, so only the very node that was added matches.
    return std::find (token.mirrorSelectionNodes.begin(), token.mirrorSelectionNodes.end(), node)
        != token.mirrorSelectionNodes.end();
}

//==============================================================================
namespace
{
void annotate (NoteNode& note, const MusicCode* word, bool labels, bool colour, bool chordMembers,
               ColourRGBA nonHarmonicColour)
{
    const ColourRGBA black;
    juce::String& annotation = lookupNamedValue (note, "Annotation");
    // Rests end here whatever the switches say. With all three switches off this branch is also
    // the clearing step that refreshAnnotations runs first.
    if (note.isRest() || ! (labels || colour || chordMembers))
    {
        annotation = {};
        note.colour = black;
        return;
    }

    const juce::String custom = lookupNamedValue2 (note, "CustomAnnotation");
    const bool hidden = custom.toLowerCase() == "none";
    const juce::String automatic = word != nullptr ? juce::String (NoteRole (*word).toText()) : juce::String();
    // A custom text wins over the automatic one, and "none" in any case hides both.
    const juce::String text = hidden ? juce::String() : custom.isEmpty() ? automatic : custom;
    // Automatic text is shown only where the annotation is still empty, so a note that was not
    // cleared first would be treated as not shown. A custom text skips that condition.
    const bool shown = ! hidden && (custom.isNotEmpty() || (annotation.isEmpty() && text.isNotEmpty()));
    if (! shown)
        note.colour = black;
    else if (text.length() > 1 || custom.isNotEmpty())
    {
        if (colour)
            note.colour = nonHarmonicColour;
        if (labels)
            annotation = text;
    }
    else
    {
        // Only an automatic text of one character gets this far; it depends on chordMembers, not
        // labels, and the note stays black.
        if (chordMembers)
            annotation = text;
        note.colour = black;
    }
}

void annotateToken (AnalysisToken& token, bool labels, bool colour, bool chordMembers, ColourRGBA nonHarmonicColour)
{
    for (int k = 0; k < token.noteNodes.size(); ++k)
        if (NoteNode* note = token.noteNodes[k])
        {
            // Notes past the end of codes, such as the appended rests, get no word.
            const MusicCode* word = k < token.codes.size() ? &token.codes[k] : nullptr;
            annotate (*note, word, labels, colour, chordMembers, nonHarmonicColour);
        }
}

void annotateRow (Island* topIsland, bool labels, bool colour, bool chordMembers, ColourRGBA nonHarmonicColour)
{
    VisitedNodes visited;
    for (Node* island = topIsland; island != nullptr && visited.firstVisit (island);
         island = island->next (PartWiseLink, forward))
        if (AnalysisToken* token = columnAnalysisToken (island))
            annotateToken (*token, labels, colour, chordMembers, nonHarmonicColour);
}
} // namespace

void refreshAnnotations (Island* topIsland, bool labels, bool colour, bool chordMembers, ColourRGBA nonHarmonicColour)
{
    // The whole row is cleared before anything is written, because annotate keeps automatic text
    // off a note that already has an annotation. Clearing token by token could erase text just
    // written to a note that two tokens share. With all switches off, the second call does the
    // clearing alone.
    if (labels || colour || chordMembers)
        annotateRow (topIsland, false, false, false, nonHarmonicColour);
    annotateRow (topIsland, labels, colour, chordMembers, nonHarmonicColour);
}

void refreshAnnotations (NoteNode* note, bool labels, bool colour, bool chordMembers, ColourRGBA nonHarmonicColour)
{
    if (note == nullptr)
        return;
    AnalysisToken* token = columnAnalysisToken (note->island());
    if (token == nullptr)
        return;
    const auto found = std::find (token->noteNodes.begin(), token->noteNodes.end(), note);
    // A note that its column's token does not list keeps its annotation and colour.
    if (found == token->noteNodes.end())
        return;
    const auto k = static_cast<std::int32_t> (found - token->noteNodes.begin());
    const MusicCode* word = k < token->codes.size() ? &token->codes[k] : nullptr;
    // The same clear-then-write order as for a row, limited to this note; without it the old
    // annotation would block the new automatic text.
    if (labels || colour || chordMembers)
        annotate (*note, word, false, false, false, nonHarmonicColour);
    annotate (*note, word, labels, colour, chordMembers, nonHarmonicColour);
}
} // namespace graph
