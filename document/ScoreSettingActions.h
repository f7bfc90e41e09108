#pragma once

#include "document/NotationUndoActions.h"

#include "analysis/PointDistribution.h"
#include "engraving/House.h"
#include "primitives/Colour.h"

#include <map>
#include <memory>
#include <vector>

namespace graph
{
class AnalysisToken;
class Link;
class MarkupToken;
class MusicNode;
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

// What a direct change of a score can alter beyond its notes' pitches: the house copy, the
// assessment fields of the score, and for every node its named values and colour, every
// note's lock and every analysis token's entries, locks, role and flags. The nodes are
// referred to directly; the score keeps every node it ever held until it goes, so they stay
// valid for the score's undo history.
struct ScoreState
{
    struct NodeState
    {
        graph::MusicNode* node = nullptr;
        std::map<juce::String, juce::String> properties;
        ColourRGBA colour;
        bool noteLocked = false;
    };
    struct TokenState
    {
        graph::AnalysisToken* token = nullptr;
        AnalysisEntry overrideAnalysis, studentAnalysis;
        bool analysisLocked = false, sonorityLocked = false, independent = true;
        std::int32_t role = 0, flags = 0;
    };

    // Reads the score; the caller holds its object lock.
    static ScoreState capture (const Vl2NotationFlow& flow);
    // Writes the recorded state back (nodes the score no longer reaches are written too).
    void restore (Vl2NotationFlow& flow) const;

    std::unique_ptr<modern::House> house;
    AssessmentType type = 0;
    PointDistribution points;
    bool lockSystems = false;
    std::int16_t analysisType = 1;
    std::int16_t theoryLineDisplayStyle = 1;
    std::vector<float> systemWidths;
    std::vector<NodeState> nodes;
    std::vector<TokenState> tokens;
};

// A change an inspector made to a score directly (converting it into an assessment, the
// answer buttons of the theory line, a notation slider, a custom non-chord-tone label),
// recorded once it is made: the state before (captured by the caller before the change) and
// the state at construction. The first perform leaves the score as it is; undo and redo
// write the recorded states back, re-annotate the notes and ask for a relayout.
class UndoScoreState : public NotationUndoAction
{
public:
    UndoScoreState (Vl2NotationFlow* element, ScoreState before);
    bool perform() override;
    bool undo() override;

    ScoreState before, after;

private:
    bool apply (const ScoreState* state, bool performing);
    bool performedOnce = false;
};
