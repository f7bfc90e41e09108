#pragma once

#include "app/Commands.h"

class DocumentView;

// The Edit menu's commands on the front document view: undo and redo of its document (a
// student working on an assignment cannot undo past the transaction that started the
// work), and cut, copy, paste and delete of its selection through the application
// clipboard of Globals. "Select All" and "Deselect All" exist in the registry only: no
// target lists them, they are never active and do nothing.

namespace EditCommandRules
{
// The document of the window's front document view; null without a window, without a
// document view in front, or when the view shows no document.
Document* getFrontViewDocument (MainWindowBase* window);
// The window's front view when it is the application's document view; null otherwise.
DocumentView* getFrontDocumentView (MainWindowBase* window);
// Whether the document's undo manager can undo a step that is not the start of the
// student's work (DocumentView::studentWorkStart).
bool canUndo (Document* document);
bool canRedo (Document* document);
// Whether Globals exists and its clipboard has something to paste.
bool hasClipboardContent();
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

// Copies the selection to the clipboard, then erases it; not in a student's view.
struct EditCutCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Cut"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

// Copies the selection to the clipboard; a student may copy too.
struct EditCopyCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Copy"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

// Replaces the selection by the clipboard's elements (or the system clipboard's text).
struct EditPasteCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Paste"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

// Erases the selection, without a key of its own (the view's delete keys do the same).
struct EditDeleteCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Delete"; }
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
void addEditCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
