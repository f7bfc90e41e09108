#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

class Document;

// The document's settings as the notation code reads them: the user's role, the assignment
// type and the course's label settings. It listens to the document's root, the user's
// data and the assignment and course records. The values are written on the message thread
// and read by the layout thread, so each is atomic.
class Veltrana2DocumentProxy : public juce::ValueTree::Listener
{
public:
    explicit Veltrana2DocumentProxy (Document& owner) noexcept : document (owner) {}

    // Stores "role" and "assignmenttype" as ints, "cadential64Label" and "neapolitan6Label"
    // as flags, and whether "letterGrade" is a non-empty text; ignores the rest.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    Document& getDocument() const noexcept { return document; }
    int getRole() const noexcept { return role.load (std::memory_order_relaxed); }
    void setRole (int newRole) noexcept { role.store (newRole, std::memory_order_relaxed); }
    int getAssignmentType() const noexcept { return assignmentType.load (std::memory_order_relaxed); }

    bool isStudentRole() const noexcept { return getRole() == 1; }
    bool getCadential64Label() const noexcept { return cadential64.load (std::memory_order_relaxed); }
    bool getNeapolitan6Label() const noexcept { return neapolitan6.load (std::memory_order_relaxed); }
    bool hasLetterGrade() const noexcept { return letterGradePresent.load (std::memory_order_relaxed); }
    bool isStudentWithLetterGrade() const noexcept { return isStudentRole() && hasLetterGrade(); }
    // Bit 10 of the assignment type: the assignment is graded as the student goes, so
    // grading leaves answers still to be given out.
    bool isIncrementalAssignment() const noexcept { return (getAssignmentType() & 0x400) != 0; }

    // Does nothing; the notation layout calls it.
    void noop() const noexcept {}

    // Called before each undoable edit; it has nothing to do.
    void beforeUndoableEdit() noexcept {}

    // Performs action as a transaction of its own through the document's undo manager, with
    // undoInProgress set so that the action takes no layout lock (the caller holds it), and
    // answers the undo manager's result. The undo manager owns the action afterwards.
    bool perform (juce::UndoableAction* action);
    // The action that the last perform handed over, while it is still the newest action of the
    // undo history and in effect (not undone, or redone); null otherwise. The document opens
    // a new transaction on every change broadcast, so this does not depend on the undo
    // manager's current transaction: the history must look as it did right after the perform.
    juce::UndoableAction* pendingAction() const;
    // Called by a notation undo action as it is destroyed.
    void forgetAction (const juce::UndoableAction* action) noexcept;

private:
    Document& document;
    std::atomic<std::int32_t> role { 0 };
    std::atomic<std::int32_t> assignmentType { 0 };
    std::atomic<bool> neapolitan6 { false };
    std::atomic<bool> cadential64 { false };
    std::atomic<bool> letterGradePresent { false };
    juce::UndoableAction* pending = nullptr; // not owned; cleared by its destructor
    // The undo history right after pending was performed.
    int pendingDepth = 0;
    int pendingUnits = 0;
    juce::Time pendingTime;
};
