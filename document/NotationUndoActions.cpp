/*
 * Carries out the edits of a notation element so that each can be performed, undone and performed
 * again. Each action does its work inside NotationUndoAction::locked, whose flag tells performing
 * from undoing, and then has the element lay itself out again. Actions that touch many notes
 * record the states on their first perform, and later calls write those records back instead of
 * working the edit out anew. The actions refer to the graph's nodes by pointer, so those nodes
 * must exist for as long as the action may be used.
 */
#include "document/NotationUndoActions.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/LayoutLock.h"
#include "document/Veltrana2DocumentProxy.h"

#include <unordered_set>

// Copies the pitch word, the rest's place and the lock, which are the fields that turning a note
// into a rest or back may disturb. The note must not be null.
NoteState NoteState::of (graph::NoteNode* note)
{
    return { note, note->pitch, note->restPosition, note->locked };
}

void NoteState::restore() const
{
    note->pitch = pitch;
    note->restPosition = restPosition;
    note->locked = locked;
}

// Takes the state of every note in the islands' chords, including notes the edit does not aim at,
// because their rests may be placed anew along with it. The islands must not be null.
std::vector<NoteState> captureIslands (const std::vector<graph::Node*>& islands)
{
    std::vector<NoteState> states;
    std::vector<graph::ChordToken*> chords;
    for (auto* island : islands)
    {
        island->findAll (chords, graph::TokenLink, graph::forward, false);
        for (auto* chord : chords)
            for (auto* note : chord->noteNodes())
                states.push_back (NoteState::of (note));
    }
    return states;
}

void restoreStates (const std::vector<NoteState>& states)
{
    for (const auto& state : states)
        state.restore();
}

//==============================================================================
NotationUndoAction::~NotationUndoAction()
{
    // The proxy may still hold this action as its pending one, which performMove looks at on the
    // next move, so it has to be told before the action is gone. The element may have gone first,
    // hence the test.
    if (element != nullptr && element->documentProxy != nullptr)
        element->documentProxy->forgetAction (this);
}

// The common ending of most edits: selects the note, draws it in front and asks for a layout
// without a new analysis.
void NotationUndoAction::finish (graph::NoteNode* note)
{
    element->setEditTarget (note);
    element->bringToFront (note);
    element->requestRelayout (false, nullptr);
}

//==============================================================================
UndoToggleLockNote::UndoToggleLockNote (Vl2NotationFlow* flow, graph::NoteNode* n)
    : UndoToggleLockNote (flow, n, ! n->locked) {}

// Here locked is the state the note is to get, not the one it has. The member hides the base class
// function of the same name, which is why calls to that function are qualified.
UndoToggleLockNote::UndoToggleLockNote (Vl2NotationFlow* flow, graph::NoteNode* n, bool lock)
    : NotationUndoAction (flow), note (n), locked (lock) {}

bool UndoToggleLockNote::perform()
{
    return NotationUndoAction::locked (true, [this] {
        // The earlier state is read when the action is first performed, not when it is
        // constructed, and is kept for all later undos. A note that was locked already and is
        // locked again thus stays locked after undo.
        if (! recorded)
        {
            before = note->locked;
            recorded = true;
        }
        element->setNoteLocked (note, locked);
        element->setEditTarget (note);
        element->requestRelayout (false, nullptr);
        return true;
    });
}

bool UndoToggleLockNote::undo()
{
    return NotationUndoAction::locked (false, [this] {
        // Gives back the state the note had, which need not be the opposite of locked.
        element->setNoteLocked (note, before);
        element->setEditTarget (note);
        element->requestRelayout (false, nullptr);
        return true;
    });
}

//==============================================================================
UndoToggleLockVoice::UndoToggleLockVoice (Vl2NotationFlow* flow, graph::NoteNode* n)
    : UndoToggleLockVoice (flow, n, ! n->locked) {}

UndoToggleLockVoice::UndoToggleLockVoice (Vl2NotationFlow* flow, graph::NoteNode* n, bool lock)
    : NotationUndoAction (flow), note (n), locked (lock) {}

bool UndoToggleLockVoice::perform()
{
    return NotationUndoAction::locked (true, [this] {
        // The voice is walked only once. Undo and redo then work on the same notes in the same
        // order, and notes[i] always belongs to previous[i].
        if (! performed)
        {
            performed = true;
            for (auto* chord : Vl2NotationFlow::voiceChain (note->chordToken()))
                for (auto* n : chord->noteNodes())
                {
                    notes.push_back (n);
                    previous.push_back (n->locked ? 1 : 0);
                }
        }
        for (auto* n : notes)
            element->setNoteLocked (n, locked);
        finish (note);
        return true;
    });
}

bool UndoToggleLockVoice::undo()
{
    return NotationUndoAction::locked (false, [this] {
        // Each note gets back its own state: a voice with locks 1, 0, 1 that was locked as a whole
        // returns to 1, 0, 1 and not to all unlocked.
        for (std::size_t i = 0; i < notes.size(); ++i)
            element->setNoteLocked (notes[i], previous[i] != 0);
        finish (note);
        return true;
    });
}

//==============================================================================
UndoToggleNoteToRest::UndoToggleNoteToRest (Vl2NotationFlow* flow, graph::NoteNode* n)
    : NotationUndoAction (flow), note (n) {}

// Serves both directions. The first call toggles the note and records its island before and after;
// later calls write back one of the two records.
bool UndoToggleNoteToRest::change (bool redo)
{
    return NotationUndoAction::locked (redo, [this, redo] {
        if (! performed)
        {
            // The island's rests are placed again: remember every note of it, so that undo
            // gives back the rests' places as well as the note.
            const std::vector<graph::Node*> islands { note->island() };
            // A note without an island leaves both records empty. Undo and redo then have nothing
            // to restore and toggle the note once more instead.
            if (islands.front() != nullptr)
                before = captureIslands (islands);
            element->toggleRest (note, true);
            if (islands.front() != nullptr)
                after = captureIslands (islands);
            performed = true;
        }
        else if (before.empty())
            element->toggleRest (note, true);
        else
            restoreStates (redo ? after : before);
        finish (note);
        return true;
    });
}

bool UndoToggleNoteToRest::perform() { return change (true); }
bool UndoToggleNoteToRest::undo() { return change (false); }

//==============================================================================
RestToggleAction::RestToggleAction (Vl2NotationFlow* flow, graph::NoteNode* n, bool rest)
    : NotationUndoAction (flow), note (n), toRest (rest) {}

// On the first perform the chords come from chordsToToggle, which each subclass answers in its own
// way. A redo does not ask again but restores the recorded result.
bool RestToggleAction::perform()
{
    return NotationUndoAction::locked (true, [this] {
        if (! performed)
        {
            performed = true;
            std::vector<graph::ChordToken*> chords;
            std::vector<graph::Node*> islands;
            std::unordered_set<const graph::Node*> seenChords, seenIslands;
            // Null chords are dropped and repeated ones taken once, so subclasses need not sort
            // them out. The islands are collected once each too, because several chords may share
            // one and its notes would be captured twice.
            for (auto* chord : chordsToToggle())
                if (chord != nullptr && seenChords.insert (chord).second)
                {
                    chords.push_back (chord);
                    if (auto* island = chord->island(); island != nullptr && seenIslands.insert (island).second)
                        islands.push_back (island);
                }

            // Has to come before the first chord is toggled, since toggling one chord may already
            // move rests of others in the same island.
            before = captureIslands (islands);
            for (auto* chord : chords)
                element->toggleChord (chord, toRest, notes, previous);
            after = captureIslands (islands);
        }
        else
            restoreStates (after);
        finishChange();
        return true;
    });
}

bool RestToggleAction::undo()
{
    return NotationUndoAction::locked (false, [this] {
        restoreStates (before);
        finishChange();
        return true;
    });
}

// Subclasses that can exist without a note must replace this, because finish selects the note and
// brings it to the front.
void RestToggleAction::finishChange() { finish (note); }

//==============================================================================
UndoToggleSonorityToRest::UndoToggleSonorityToRest (Vl2NotationFlow* flow, graph::NoteNode* n, graph::ChordToken* c)
    : RestToggleAction (flow, n, ! n->isRest()), chord (c) {}

// A chord given at construction is toggled alone; without one, all chords of the note's instant
// are. The direction was fixed from the one note: if it sounded, all of them become rests,
// whatever each was before.
std::vector<graph::ChordToken*> UndoToggleSonorityToRest::chordsToToggle() const
{
    if (chord != nullptr)
        return { chord };
    return Vl2NotationFlow::instantChords (note->island());
}

UndoToggleVoiceToRest::UndoToggleVoiceToRest (Vl2NotationFlow* flow, graph::NoteNode* n)
    : RestToggleAction (flow, n, ! n->isRest()) {}

std::vector<graph::ChordToken*> UndoToggleVoiceToRest::chordsToToggle() const
{
    return Vl2NotationFlow::voiceChain (note->chordToken());
}

UndoToggleAllToRest::UndoToggleAllToRest (Vl2NotationFlow* flow, graph::NoteNode* n)
    : RestToggleAction (flow, n, ! n->isRest()) {}

// Without a note there is nothing to read the direction from, so the caller states it.
UndoToggleAllToRest::UndoToggleAllToRest (Vl2NotationFlow* flow, bool rest)
    : RestToggleAction (flow, nullptr, rest) {}

std::vector<graph::ChordToken*> UndoToggleAllToRest::chordsToToggle() const
{
    std::vector<graph::ChordToken*> result;
    auto* music = element->getMusic();
    graph::Node* island = music != nullptr ? music->getTop() : nullptr;

    // The first column along the top row that holds chords. (The first island with any
    // token holds the clefs, whose column has no chord, so stopping there would turn nothing.)
    graph::VisitedNodes visited;
    std::vector<graph::ChordToken*> column;
    // The visited set ends the walk on a row linked in a circle. If no column holds a chord, or
    // the element has no music, the result is empty and nothing is toggled.
    for (; island != nullptr && visited.firstVisit (island); island = island->next (graph::PartWiseLink, graph::forward))
    {
        column = Vl2NotationFlow::columnChords (island);
        if (! column.empty())
            break;
    }

    // From each chord of that column the whole voice is followed. Chords reached from two starting
    // points may come up twice here; perform keeps one of each.
    for (auto* chord : column)
        for (auto* voiceChord : Vl2NotationFlow::voiceChain (chord))
            result.push_back (voiceChord);
    return result;
}

void UndoToggleAllToRest::finishChange()
{
    if (note != nullptr)
        finish (note);
    else
        element->requestRelayout (false, nullptr);
}

//==============================================================================
UndoDragRepositionRest::UndoDragRepositionRest (Vl2NotationFlow* flow, graph::NoteNode* r, std::int16_t position)
    : NotationUndoAction (flow), rest (r), oldPosition (static_cast<std::int16_t> (r->restPosition)),
      newPosition (position) {}

// Sets the place and asks for a layout around the rest, without a new analysis. A move gathered
// into this action changes newPosition and performs it again, while oldPosition keeps the place
// from before the first move.
bool UndoDragRepositionRest::set (std::int16_t position, bool performing)
{
    return NotationUndoAction::locked (performing, [this, position] {
        rest->restPosition = position;
        element->setEditTarget (rest);
        element->bringToFront (rest);
        element->requestRelayout (false, rest);
        return true;
    });
}

bool UndoDragRepositionRest::perform() { return set (newPosition, true); }
bool UndoDragRepositionRest::undo() { return set (oldPosition, false); }

//==============================================================================
UndoDragRestOrNote::UndoDragRestOrNote (Vl2NotationFlow* flow, graph::NoteNode* n, StaffPitchWord word,
                                        std::int16_t position, std::int16_t accidental, bool analyse)
    : NotationUndoAction (flow), note (n), oldWord (n->pitch), newWord (word),
      oldStaffPosition (static_cast<std::int16_t> (n->staffPosition())), newStaffPosition (position),
      oldAccidental (static_cast<std::int16_t> (n->isRest() || ! n->pitch.isValid() ? Accidental::natural : n->accidental())),
      newAccidental (accidental), reanalyse (analyse) {}

bool UndoDragRestOrNote::perform()
{
    return NotationUndoAction::locked (true, [this] {
        // The word must be written first, as it would overwrite the two fields. For a moved note
        // it is a copy of the pitch the note had and still holds the old position and accidental,
        // so both are set after it.
        note->pitch = newWord;
        // Positions run below zero as well, down to -18, so this field is written as signed,
        // unlike the accidental.
        note->pitch.setSignedField (6, 8, newStaffPosition);
        note->pitch.setField (1, 5, static_cast<std::uint32_t> (newAccidental));
        element->setEditTarget (note);
        element->bringToFront (note);
        element->requestRelayout (reanalyse, note);
        return true;
    });
}

bool UndoDragRestOrNote::undo()
{
    return NotationUndoAction::locked (false, [this] {
        // The old word already holds the old position and accidental; writing the fields
        // into it again would give a rest or an unset word an accidental it never had.
        note->pitch = oldWord;
        element->setEditTarget (note);
        element->bringToFront (note);
        element->requestRelayout (reanalyse, note);
        return true;
    });
}

//==============================================================================
UndoAnalysisEdit::UndoAnalysisEdit (Vl2NotationFlow* flow, graph::AnalysisToken* t)
    : NotationUndoAction (flow), token (t), wasAssessment (flow->isAssessment()),
      entry (wasAssessment ? &t->studentAnalysis : &t->overrideAnalysis), before (*entry), after (*entry) {}

// The first perform leaves the entry alone, because the action is recorded as the editor opens and
// there is no edit to apply yet. Later performs write the after copy into the entry.
bool UndoAnalysisEdit::perform()
{
    return NotationUndoAction::locked (true, [this] {
        // The entry was chosen at construction: the student's analysis in an assessment and the
        // override otherwise. If the element has changed between the two since, the action refuses
        // rather than write to an entry that is no longer the one in use.
        if (element->isAssessment() != wasAssessment)
            return false;
        if (firstPerform)
            firstPerform = false;
        else
        {
            *entry = after;
            element->requestRelayout (false, nullptr);
        }
        return true;
    });
}

bool UndoAnalysisEdit::undo()
{
    return NotationUndoAction::locked (false, [this] {
        // The same test as in perform: after a change of mode undo answers false and leaves the
        // entry untouched.
        if (element->isAssessment() != wasAssessment)
            return false;
        *entry = before;
        element->requestRelayout (false, nullptr);
        return true;
    });
}
