#pragma once

#include "document/NotationUndoActions.h"

#include <memory>
#include <vector>

namespace graph
{
class Link;
class MarkupToken;
} // namespace graph

// The undoable edits the inspector makes to a score: a note's accidental, the engraving
// switches of its house copy, its analysis display and checker switches, its theory-line
// display style and the rest symbol. Each runs under the layout lock (unless an undo or a
// perform that already holds it is in progress) and the score's object lock.

// Sets the accidental (an AccidentalCode, 0 double flat ... 4 double sharp) of a note; the
// note becomes the edit target in perform and undo.
class UndoSetNoteAccidental : public NotationUndoAction
{
public:
    UndoSetNoteAccidental (Vl2NotationFlow* element, graph::NoteNode* note, int accidental);
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;
    int newAccidental;
    std::int16_t oldAccidental = 2; // filled by perform: natural for a rest or an empty word

private:
    StaffPitchWord oldWord; // the whole word, so that undo gives back exactly what was there
};

// A switch of the notation tab: kind 1 "engraveTimeSig", 2 "engraveClef", 3 the score's
// "lockSystems". The old value is read at construction.
class ScoreButtonUndoAction : public NotationUndoAction
{
public:
    ScoreButtonUndoAction (Vl2NotationFlow* element, int kind, bool newValue);
    bool perform() override;
    bool undo() override;

    static bool read (const Vl2NotationFlow& flow, int kind);
    static void write (Vl2NotationFlow& flow, int kind, bool value);

    int kind;
    bool oldValue, newValue;

private:
    bool apply (bool value, bool performing);
};

// A switch of the analysis tab, kinds 1 to 12: 1 "showSonorityNumbers", 2 all theory-line
// positions, 3 "showErrors", 4 "showWarnings", 5 "showRemarks", 6 "showComments", 7 allow
// modulation, 8 check outer-voice resolutions, 9 "showNHTColor", 10 "showNHTLabels", 11
// "showChordMembers", 12 highlight the user-modified analysis entries. The old value is read
// at construction (kind 12: the negation of the new value).
class UndoRedoButton : public NotationUndoAction
{
public:
    UndoRedoButton (Vl2NotationFlow* element, int kind, bool newValue);
    bool perform() override;
    bool undo() override;

    // The current value of the kind's field (kind 12: whether any token is highlighted).
    static bool read (const Vl2NotationFlow& flow, int kind);

    int kind;
    bool oldValue, newValue;

private:
    bool apply (bool value, bool performing);
};

// The analysis tokens whose teacher override is not empty, one per column of the top row of
// islands (the first analysis token of each instant).
std::vector<graph::AnalysisToken*> collectUserModifiedTokens (const Vl2NotationFlow& flow);

// The theory line's display style ("TheoryLineDisplayStyle"); the old style is read at
// construction.
class UndoRedoTLDisplayStyle : public NotationUndoAction
{
public:
    UndoRedoTLDisplayStyle (Vl2NotationFlow* element, std::int16_t newStyle);
    bool perform() override;
    bool undo() override;

    std::int16_t oldStyle, newStyle;

private:
    bool apply (std::int16_t style, bool performing);
};

// The rest symbol: the chord of a note becomes a rest. The first note linked from the chord
// token stays and becomes a rest; the chord's other notes leave the graph with every link
// and every reference of analysis and markup tokens to them. The score keeps them (they
// may still be named by earlier undo actions, markup or stamps) and undo puts them back,
// links and references in their former order. A note without chord token changes nothing.
class UndoRestSymbol : public NotationUndoAction
{
public:
    UndoRestSymbol (Vl2NotationFlow* element, graph::NoteNode* note);
    ~UndoRestSymbol() override;
    bool perform() override;
    bool undo() override;

    graph::NoteNode* note;

private:
    struct RemovedLink
    {
        std::int32_t label;
        graph::Node* from;
        graph::Node* to;
        std::int32_t fromPosition, toPosition;
    };
    struct SavedReferences
    {
        graph::AnalysisToken* token = nullptr;  // its noteNodes, or
        graph::MarkupToken* markup = nullptr;   // its notes, colorizedNotes and mirror nodes
        prim::Array<graph::NoteNode*> notes, colorized;
        prim::Array<graph::Node*> mirrors;
    };

    bool change();
    void restore();

    graph::NoteNode* kept = nullptr;
    StaffPitchWord keptWord;
    std::vector<graph::Node*> removed; // the notes and the nodes only they own
    std::vector<RemovedLink> links;    // in the order they were removed
    std::vector<SavedReferences> references;
};

// One value of the score's point distribution ("PointDistribution": index 0 the points per
// item, 1 to 15 the deductions), which grading reads. The old value is read at construction.
class UndoSetPointValue : public NotationUndoAction
{
public:
    UndoSetPointValue (Vl2NotationFlow* element, int index, double newValue);
    bool perform() override;
    bool undo() override;

    int index;
    double oldValue, newValue;

private:
    bool apply (double value, bool performing);
};
