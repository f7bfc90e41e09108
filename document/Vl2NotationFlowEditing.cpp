/*
 * Walks the score's chord tokens, switches notes to rests and back, and turns editing commands
 * into undoable actions. The toggle and set commands only build an action and give it to
 * performUndoable, which passes it to the document proxy. The direct changes, from setRest to
 * toggleChord, alter the graph at once and record no undo step themselves. An in-place analysis
 * edit takes another path: its action is already pending at the proxy and is completed here.
 */
#include "document/LayoutLock.h"
#include "document/NotationUndoActions.h"
#include "document/RestPlacement.h"
#include "document/Veltrana2DocumentProxy.h"
#include "document/Vl2NotationFlow.h"

#include <memory>

//==============================================================================
std::vector<graph::ChordToken*> Vl2NotationFlow::voiceChain (graph::ChordToken* chord)
{
    std::vector<graph::ChordToken*> chain;
    if (chord != nullptr)
        chord->findAll (chain, graph::VoiceLink, graph::forward, true);
    return chain;
}

std::vector<graph::ChordToken*> Vl2NotationFlow::columnChords (graph::Node* island)
{
    std::vector<graph::ChordToken*> result, chords;
    graph::VisitedNodes visited;
    for (; island != nullptr && visited.firstVisit (island); island = island->next (graph::InstantWiseLink, graph::forward))
    {
        island->findAll (chords, graph::TokenLink, graph::forward, false);
        result.insert (result.end(), chords.begin(), chords.end());
    }
    return result;
}

std::vector<graph::ChordToken*> Vl2NotationFlow::instantChords (graph::Node* island)
{
    if (island == nullptr)
        return {};
    // columnChords only walks forward, so starting at a lower island would miss the chords of the
    // islands above it.
    graph::rewindInstantWise (island);
    return columnChords (island);
}

//==============================================================================
void Vl2NotationFlow::setRest (graph::NoteNode* note)
{
    note->pitch.setRest (true);
}

void Vl2NotationFlow::setNote (graph::NoteNode* note)
{
    note->pitch.setRest (false);
}

void Vl2NotationFlow::toggleRest (graph::NoteNode* note, bool respace)
{
    if (note->isRest())
        setNote (note);
    else
        setRest (note);

    // Passing false lets a caller change several notes and place the rests once at the end.
    if (respace)
        spaceRestsAmongNotes (note->chordToken());
}

void Vl2NotationFlow::toggleChord (graph::ChordToken* chord, bool toRest, std::vector<graph::NoteNode*>& notes,
                                   std::vector<std::uint8_t>& previous)
{
    for (auto* note : chord->noteNodes())
    {
        notes.push_back (note);
        // The state is read before the change, and previous stays parallel to notes. For a chord
        // of one note and one rest with toRest true, 0 and 1 are appended and both end as rests,
        // so the list still tells which one was a rest before.
        previous.push_back (note->isRest() ? 1 : 0);
        if (toRest)
            setRest (note);
        else
            setNote (note);
    }
    // Placed once after the loop, when every note of the chord has its final state.
    spaceRestsAmongNotes (chord);
}

void Vl2NotationFlow::spaceRestsAmongNotes (graph::Node* node)
{
    static const juce::Array<juce::Array<std::int32_t>> none;
    auto* m = getMusic();
    restplacement::spaceRestsAmongNotes (node, m != nullptr ? m->orderedVoicesPerStaff : none);
}

//==============================================================================
bool Vl2NotationFlow::performUndoable (juce::UndoableAction* action)
{
    // Takes ownership first, so the early return below deletes the action.
    std::unique_ptr<juce::UndoableAction> owned (action);
    if (documentProxy == nullptr || owned == nullptr)
        return false;
    return documentProxy->perform (owned.release());
}

bool Vl2NotationFlow::toggleNoteLock (graph::NoteNode* note)
{
    // A null note ends the expression before the action is created, so nothing is allocated or
    // recorded.
    return note != nullptr && performUndoable (new UndoToggleLockNote (this, note));
}

bool Vl2NotationFlow::setNoteLockUndoable (graph::NoteNode* note, bool locked)
{
    return note != nullptr && performUndoable (new UndoToggleLockNote (this, note, locked));
}

bool Vl2NotationFlow::toggleVoiceLock (graph::NoteNode* note)
{
    return note != nullptr && performUndoable (new UndoToggleLockVoice (this, note));
}

bool Vl2NotationFlow::setVoiceLockUndoable (graph::NoteNode* note, bool locked)
{
    return note != nullptr && performUndoable (new UndoToggleLockVoice (this, note, locked));
}

bool Vl2NotationFlow::toggleNoteToRest (graph::NoteNode* note)
{
    return note != nullptr && performUndoable (new UndoToggleNoteToRest (this, note));
}

bool Vl2NotationFlow::toggleSonorityToRest (graph::NoteNode* note)
{
    return note != nullptr && performUndoable (new UndoToggleSonorityToRest (this, note));
}

bool Vl2NotationFlow::toggleChordToRest (graph::NoteNode* note, graph::ChordToken* chord)
{
    return note != nullptr && performUndoable (new UndoToggleSonorityToRest (this, note, chord));
}

bool Vl2NotationFlow::toggleVoiceToRest (graph::NoteNode* note)
{
    return note != nullptr && performUndoable (new UndoToggleVoiceToRest (this, note));
}

bool Vl2NotationFlow::toggleAllToRest (graph::NoteNode* note)
{
    return note != nullptr && performUndoable (new UndoToggleAllToRest (this, note));
}

bool Vl2NotationFlow::setAllToRest (bool toRest)
{
    return performUndoable (new UndoToggleAllToRest (this, toRest));
}

void Vl2NotationFlow::finishAnalysisEdit()
{
    if (documentProxy == nullptr)
        return;
    auto* edit = dynamic_cast<UndoAnalysisEdit*> (documentProxy->pendingAction());
    if (edit == nullptr || edit->element.get() != this)
        return;

    // The redo state must be taken before perform runs. The action is run in place, as it is
    // already the proxy's pending one and needs no second hand-over through performUndoable.
    edit->after = *edit->entry;
    edit->firstPerform = true;
    ScopedUndoInProgress inside;
    edit->perform();
}
