#include "document/Veltrana2DocumentProxy.h"

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "document/NotationUndoActions.h"

namespace
{
const juce::Identifier roleKey ("role");
const juce::Identifier assignmentTypeKey ("assignmenttype");
const juce::Identifier cadential64LabelKey ("cadential64Label");
const juce::Identifier neapolitan6LabelKey ("neapolitan6Label");
const juce::Identifier letterGradeKey ("letterGrade");
} // namespace

void Veltrana2DocumentProxy::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& value = tree[property];

    if (property == roleKey)
        role.store ((int) value, std::memory_order_relaxed);
    else if (property == assignmentTypeKey)
        assignmentType.store ((int) value, std::memory_order_relaxed);
    else if (property == cadential64LabelKey)
        cadential64.store ((int) value != 0, std::memory_order_relaxed);
    else if (property == neapolitan6LabelKey)
        neapolitan6.store ((int) value != 0, std::memory_order_relaxed);
    else if (property == letterGradeKey)
        letterGradePresent.store (value.toString().isNotEmpty(), std::memory_order_relaxed);
}

bool Veltrana2DocumentProxy::perform (juce::UndoableAction* action)
{
    if (action == nullptr)
        return false;

    auto& undoManager = document.getUndoManager();
    // Only a notation undo action tells when it is undone and when it is gone.
    pending = dynamic_cast<NotationUndoAction*> (action) != nullptr ? action : nullptr;
    ScopedUndoInProgress inside;
    undoManager.beginNewTransaction();
    const bool performed = undoManager.perform (action);

    if (! performed)
    {
        pending = nullptr; // the undo manager has deleted it
        return false;
    }

    pendingDepth = undoManager.getUndoDescriptions().size();
    pendingUnits = undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    pendingTime = undoManager.getTimeOfUndoTransaction();
    return true;
}

juce::UndoableAction* Veltrana2DocumentProxy::pendingAction() const
{
    if (pending == nullptr)
        return nullptr;

    auto* notationAction = dynamic_cast<NotationUndoAction*> (pending);

    if (notationAction == nullptr || ! notationAction->isInEffect())
        return nullptr;

    // Any newer action, in a transaction of its own or in the pending action's, changes the
    // depth of the history, the units it holds or the time of its newest transaction.
    auto& undoManager = document.getUndoManager();

    if (undoManager.canRedo()
        || undoManager.getUndoDescriptions().size() != pendingDepth
        || undoManager.getNumberOfUnitsTakenUpByStoredCommands() != pendingUnits
        || undoManager.getTimeOfUndoTransaction() != pendingTime)
        return nullptr;

    return pending;
}

void Veltrana2DocumentProxy::forgetAction (const juce::UndoableAction* action) noexcept
{
    if (action == pending)
        pending = nullptr;
}
