#pragma once

#include "analysis/AnalysisEntry.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace graph
{
class AnalysisToken;
}

// The undoable edits of a score. Each holds its element alive, runs under the layout lock
// (unless an undo or a perform through the document proxy already holds it) and the
// element's mutex, and gives back exactly the notes it found.

// What an edit may change of a note besides its pitch: the pitch word (with its rest bit),
// the rest's vertical position and the lock.
struct NoteState
{
    graph::NoteNode* note = nullptr;
    StaffPitchWord pitch;
    std::int32_t restPosition = 0;
    bool locked = false;

    static NoteState of (graph::NoteNode* note);
    void restore() const;
};

// Every note of the islands, islands in order, each once.
std::vector<NoteState> captureIslands (const std::vector<graph::Node*>& islands);
void restoreStates (const std::vector<NoteState>& states);

class NotationUndoAction : public juce::UndoableAction
{
public:
    explicit NotationUndoAction (Vl2NotationFlow* flow) : element (flow) {}
    // Tells the document proxy that the action is gone, so that it is never taken for
    // the pending action again.
    ~NotationUndoAction() override;
    Vl2NotationFlow::Ptr element;

    // True after a successful perform, false again after a successful undo.
    bool isInEffect() const noexcept { return inEffect; }

protected:
    // Runs change under the lock discipline of every edit; performing says whether the
    // change is a perform (or redo) rather than an undo.
    template <class Change>
    bool locked (bool performing, Change&& change);
    // Sets the edit target, raises the note and asks for a relayout without re-analysis.
    void finish (graph::NoteNode* note);

private:
    bool inEffect = false;
};

class UndoToggleLockNote : public NotationUndoAction
{
public:
    UndoToggleLockNote (Vl2NotationFlow* element, graph::NoteNode* note);
    UndoToggleLockNote (Vl2NotationFlow* element, graph::NoteNode* note, bool locked);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;
    bool locked; // the state that perform sets

private:
    bool recorded = false;
    bool before = false; // the state undo gives back
};

class UndoToggleLockVoice : public NotationUndoAction
{
public:
    UndoToggleLockVoice (Vl2NotationFlow* element, graph::NoteNode* note);
    UndoToggleLockVoice (Vl2NotationFlow* element, graph::NoteNode* note, bool locked);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;
    bool locked;
    std::vector<graph::NoteNode*> notes;
    std::vector<std::uint8_t> previous;

private:
    bool performed = false;
};

// The shared state of the actions that turn notes into rests and back: the notes they turned
// (notes, previous) and, for exactness, every note of the islands whose rests they placed
// again, before and after the first perform.
class RestToggleAction : public NotationUndoAction
{
public:
    RestToggleAction (Vl2NotationFlow* element, graph::NoteNode* note, bool toRest);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;
    bool toRest;
    std::vector<graph::NoteNode*> notes;
    std::vector<std::uint8_t> previous;

protected:
    // The chord tokens the first perform turns, in order.
    virtual std::vector<graph::ChordToken*> chordsToToggle() const = 0;
    virtual void finishChange();

private:
    bool performed = false;
    std::vector<NoteState> before, after;
};

class UndoToggleNoteToRest : public NotationUndoAction
{
public:
    UndoToggleNoteToRest (Vl2NotationFlow* element, graph::NoteNode* note);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;

private:
    bool change (bool redo);
    bool performed = false;
    std::vector<NoteState> before, after;
};

class UndoToggleSonorityToRest : public RestToggleAction
{
public:
    UndoToggleSonorityToRest (Vl2NotationFlow* element, graph::NoteNode* note, graph::ChordToken* chord = nullptr);
    graph::ChordToken* chord;

protected:
    std::vector<graph::ChordToken*> chordsToToggle() const override;
};

class UndoToggleVoiceToRest : public RestToggleAction
{
public:
    UndoToggleVoiceToRest (Vl2NotationFlow* element, graph::NoteNode* note);

protected:
    std::vector<graph::ChordToken*> chordsToToggle() const override;
};

class UndoToggleAllToRest : public RestToggleAction
{
public:
    UndoToggleAllToRest (Vl2NotationFlow* element, graph::NoteNode* note);
    UndoToggleAllToRest (Vl2NotationFlow* element, bool toRest);

protected:
    std::vector<graph::ChordToken*> chordsToToggle() const override;
    void finishChange() override;
};

class UndoDragRepositionRest : public NotationUndoAction
{
public:
    UndoDragRepositionRest (Vl2NotationFlow* element, graph::NoteNode* rest, std::int16_t newPosition);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* rest;
    std::int16_t oldPosition, newPosition;

private:
    bool set (std::int16_t position, bool performing);
};

class UndoDragRestOrNote : public NotationUndoAction
{
public:
    UndoDragRestOrNote (Vl2NotationFlow* element, graph::NoteNode* note, StaffPitchWord newWord,
                        std::int16_t newStaffPosition, std::int16_t newAccidental, bool reanalyse);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;
    StaffPitchWord oldWord, newWord;
    std::int16_t oldStaffPosition, newStaffPosition;
    std::int16_t oldAccidental, newAccidental;
    bool reanalyse;

private:
    bool set (StaffPitchWord word, std::int16_t position, std::int16_t accidental);
};

class UndoAnalysisEdit : public NotationUndoAction
{
public:
    UndoAnalysisEdit (Vl2NotationFlow* element, graph::AnalysisToken* token);
    bool perform() override;
    bool undo() override;

    bool firstPerform = true;
    graph::AnalysisToken* token;
    bool wasAssessment;
    AnalysisEntry* entry;
    AnalysisEntry before, after;
};

template <class Change>
bool NotationUndoAction::locked (bool performing, Change&& change)
{
    ScopedLayoutLock layout (ScopedLayoutLock::unlessUndoing);
    bool result = false;
    {
        ScopedObjectLock object (*element);
        result = change();
    }
    layout.release();

    if (result)
        inEffect = performing;

    return result;
}
