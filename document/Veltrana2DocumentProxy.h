#pragma once

#include <juce_data_structures/juce_data_structures.h>

class Document;

// The document's settings as the notation code reads them: the user's role, the assignment
// type and the course's label settings. It listens to the document's root, the user's
// data and the assignment and course records.
class Veltrana2DocumentProxy : public juce::ValueTree::Listener
{
public:
    explicit Veltrana2DocumentProxy (Document& owner) noexcept : document (owner) {}

    // Stores "role" and "assignmenttype" as ints, "cadential64Label" and "neapolitan6Label"
    // as flags, and whether "letterGrade" is a non-empty text; ignores the rest.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    Document& getDocument() const noexcept { return document; }
    int getRole() const noexcept { return role; }
    void setRole (int newRole) noexcept { role = newRole; }
    int getAssignmentType() const noexcept { return assignmentType; }

    bool isStudentRole() const noexcept { return role == 1; }
    bool cadential64Label() const noexcept { return cadential64; }
    bool neapolitan6Label() const noexcept { return neapolitan6; }
    bool hasLetterGrade() const noexcept { return letterGradePresent; }
    bool isGradedStudentCopy() const noexcept { return isStudentRole() && hasLetterGrade(); }
    // Bit 10 of the assignment type: the assignment is graded as the student goes, so
    // grading leaves answers still to be given out.
    bool isIncrementalAssignment() const noexcept { return (assignmentType & 0x400) != 0; }
    bool isIncrementalGrading() const noexcept { return isIncrementalAssignment(); }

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
    int role = 0;
    int assignmentType = 0;
    bool neapolitan6 = false;
    bool cadential64 = false;
    bool letterGradePresent = false;
    juce::UndoableAction* pending = nullptr; // not owned; cleared by its destructor
    // The undo history right after pending was performed.
    int pendingDepth = 0;
    int pendingUnits = 0;
    juce::Time pendingTime;
};
