#include "document/Veltrana2DocumentProxy.h"

#include "document/Document.h"
#include "document/LayoutLock.h"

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
        role = (int) value;
    else if (property == assignmentTypeKey)
        assignmentType = (int) value;
    else if (property == cadential64LabelKey)
        cadential64 = (int) value != 0;
    else if (property == neapolitan6LabelKey)
        neapolitan6 = (int) value != 0;
    else if (property == letterGradeKey)
        letterGradePresent = value.isString() && value.toString().isNotEmpty();
}

bool Veltrana2DocumentProxy::perform (juce::UndoableAction* action)
{
    if (action == nullptr)
        return false;

    auto& undoManager = document.getUndoManager();
    pending = action;
    ScopedUndoInProgress inside;
    undoManager.beginNewTransaction();
    const bool performed = undoManager.perform (action);
    if (! performed)
        pending = nullptr; // the undo manager has deleted it
    return performed;
}

juce::UndoableAction* Veltrana2DocumentProxy::pendingAction() const
{
    if (pending == nullptr)
        return nullptr;

    auto& undoManager = document.getUndoManager();
    if (undoManager.canRedo())
        return nullptr;

    juce::Array<const juce::UndoableAction*> newest;
    undoManager.getActionsInCurrentTransaction (newest);
    if (newest.isEmpty() || newest.getLast() != pending)
        return nullptr;
    return pending;
}
