#pragma once

#include "app/Commands.h"

// The Edit menu's commands: undo and redo of the front document view's document. A student
// working on an assignment cannot undo past the transaction that started the work.
// "Select All" and "Deselect All" exist in the registry only: no target lists them, they
// are never active and do nothing.

namespace EditCommandRules
{
// The name of the transaction that starts a student's work on an assignment.
inline constexpr const char* studentWorkStart = "vlt3:sm";
// The document of the window's front document view; null without a window, without a
// document view in front, or when the view shows no document.
Document* getFrontViewDocument (MainWindowBase* window);
// Whether the document's undo manager can undo a step that is not the start of the
// student's work.
bool canUndo (Document* document);
bool canRedo (Document* document);
} // namespace EditCommandRules

struct EditUndoCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Undo"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct EditRedoCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Redo"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct EditSelectAllCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Select All"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override { return false; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override {}
};

struct EditDeselectAllCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Deselect All"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override { return false; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override {}
};

namespace Commands
{
void addEditCommandMakers (std::vector<std::pair<int, CommandMaker>>& makers);
} // namespace Commands
