#pragma once

#include "analysis/AnalysisEntry.h"
#include "analysis/AnalysisError.h"
#include "music/graph/MusicGraph.h"

namespace graph
{
class MarkupTokenContainer;
class MarkupSwitches;

// The analysis of one instant, hung from the island of the analysis row. It holds three
// entries: the checker's automatic one, the teacher's override and the student's answer.
// Deleting the token also deletes its markup container.
class AnalysisToken : public Token
{
public:
    static constexpr std::int32_t exactKind = NodeKind::AnalysisToken;
    AnalysisToken() : Token (NodeKind::AnalysisToken) {}
    ~AnalysisToken() override;
    void serialize (TwoWayArchive& archive) override;
    // Refers to its note nodes.
    void archivedReferences (std::vector<Node*>& referred, std::vector<Node*>& owned) const override;

    bool isIndependent() const noexcept { return independentStudentAnalysis; }
    bool isDependent() const noexcept { return ! independentStudentAnalysis; }
    bool isAnalysisLocked() const noexcept { return analysisLocked; }

    // The override entry unless it is empty, else the automatic entry.
    AnalysisEntry& automaticOrOverride();
    const AnalysisEntry& automaticOrOverride() const;
    // The student's entry when the token is independent, else automaticOrOverride.
    AnalysisEntry& analysisForDisplay();
    const AnalysisEntry& analysisForDisplay() const;
    // By role: 1 and 2 the displayed entry, 3 the override entry (even when empty), any
    // other role automaticOrOverride.
    AnalysisEntry& analysisForRole();
    const AnalysisEntry& analysisForRole() const;
    // The sonority number held in the automatic entry; -1 when unset.
    std::int32_t automaticAnalysisNumber() const noexcept;
    // How many of noteNodes are incomplete (rests the student has still to fill in); null
    // references, as a damaged file may leave, are not counted.
    int countIncompleteNotes() const noexcept;

    // The markup container over TokenLink; null when none.
    MarkupTokenContainer* markupContainer() const;

    // Who may change the analysis, and whether it is graded. Refused unlocks leave the flag
    // as it was and write a warning line to standard output.

    // Makes the student's entry the student's own (leaves derived mode).
    void setIndependentStudentAnalysis() noexcept { independentStudentAnalysis = true; }
    bool isSonorityLocked() const noexcept { return sonorityLocked; }
    // true when the token has notes and every one is locked; null references (left by a
    // damaged file) are skipped, so a token holding only those has no notes.
    bool areAllNotesLocked() const noexcept;
    // Unlocking is refused while every note is locked.
    void setSonorityLocked (bool locked);
    // Unlocking is refused in derived mode; locking always succeeds.
    void setLocked (bool locked);
    // Not when both the sonority and the analysis are locked, nor in derived mode.
    bool isGradable() const noexcept;

    AnalysisEntry automaticAnalysis;
    AnalysisEntry overrideAnalysis;
    AnalysisEntry studentAnalysis;
    prim::Array<NoteNode*> noteNodes;
    prim::Array<MusicCode> codes;
    bool analysisLocked = false;
    bool sonorityLocked = false;
    bool independentStudentAnalysis = true;
    std::int16_t style = 0;
    std::int32_t role = 0;
    std::int32_t flags = 0;
};

// One item of analysis markup: an error put on the score.
class MarkupToken : public Token
{
public:
    MarkupToken() : Token (NodeKind::MarkupToken) {}
    ~MarkupToken() override = default;
    void serialize (TwoWayArchive& archive) override;
    // Refers to its mirrored nodes, parents and notes.
    void archivedReferences (std::vector<Node*>& referred, std::vector<Node*>& owned) const override;

    // Appends node to mirrorSelectionNodes unless it is there already; false for null.
    bool addMirrorSelectionNode (Node* node);

    prim::Array<Node*> mirrorSelectionNodes;
    AnalysisToken* parentAnalysisToken = nullptr;
    MarkupTokenContainer* parentContainer = nullptr;
    AnalysisError annotation;
    prim::Array<NoteNode*> notes;
    prim::Array<NoteNode*> colorizedNotes;
    juce::String intervalString;
    std::int32_t analysisType = 0;
};

// The markup of one analysis token, linked from it over TokenLink. Owns its markup tokens.
class MarkupTokenContainer : public Token
{
public:
    MarkupTokenContainer() : Token (NodeKind::MarkupToken) {}
    // Unlinks itself from its parent token, then deletes its markup tokens.
    ~MarkupTokenContainer() override;
    void serialize (TwoWayArchive& archive) override;
    // Refers to its parent token; owns its markup tokens.
    void archivedReferences (std::vector<Node*>& referred, std::vector<Node*>& owned) const override;
    void releaseOwned() override { markupTokens.clear(); }

    // Moves indexToDisplay onto a valid position: -1 without valid positions; unchanged when
    // valid; else the first valid position at or after it, or the first valid position.
    void validateIndexToDisplay();
    // Validates indexToDisplay and answers the markup token there; null for -1 or a
    // position outside markupTokens.
    MarkupToken* displayedMarkupToken();

    // Joins the container to token: the links to the previous parent go, a TokenLink runs
    // from token to the container, and token becomes the parent of the container and of its
    // markup tokens. Nothing changes when token already is the parent; null only detaches.
    void setParentAnalysisToken (AnalysisToken* token);
    // Appends a copy of every markup token's annotation, in markupTokens order.
    void collectAnnotations (AnalysisErrorList& list) const;
    // Deletes every markup token; nothing is shown afterwards (validIndecies empty,
    // indexToDisplay -1).
    void clearMarkup();
    // Rebuilds validIndecies from the markup tokens whose annotation switches shows
    // (isSeverityShown in analysis/graph/AnalysisMarkup.h; null switches show nothing), then
    // validates indexToDisplay against it. Nothing for a null container.
    static void selectVisibleMarkup (MarkupTokenContainer* container, const MarkupSwitches* switches);

    prim::Array<MarkupToken*> markupTokens;
    AnalysisToken* parentAnalysisToken = nullptr;
    prim::Array<std::int32_t> validIndecies;
    std::int32_t indexToDisplay = -1;
};

// The analysis token of node's column (see columnAnalysisTokenNode); null when none.
AnalysisToken* columnAnalysisToken (Node* node);

// Makes the real analysis tokens and markup for the music layer.
class AnalysisNodes : public AnalysisNodeFactory
{
public:
    Token* makeAnalysisToken() const override { return new AnalysisToken; }
    Token* makeMarkupToken() const override { return new MarkupToken; }
    Token* makeMarkupTokenContainer() const override { return new MarkupTokenContainer; }
    // "AnalysisToken", "MarkupToken" and "MarkupTokenContainer".
    void addArchiveClasses (ArchiveClassList<Node>& classes) const override;
};

// The process-wide instance of AnalysisNodes.
const AnalysisNodeFactory& analysisNodeFactory();
} // namespace graph
