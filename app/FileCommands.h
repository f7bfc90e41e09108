#pragma once

#include "app/Commands.h"

// Creating, opening, saving, exporting, uploading and closing documents, and the page set-up.
// Who may do what: students work on the assignments they receive and neither open nor save
// files; only a teacher account opens and saves files; signed-out use creates documents;
// students export graded work and upload their queue.

struct NewDocumentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override;
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct OpenDocumentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Open Document..."; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct OpenRecentCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override { return "Open Recent " + juce::String (subIndex); }
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;
};

struct ClearOpenRecentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Clear Menu"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct ImportMusicXmlCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Import MusicXml..."; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct SaveDocumentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Save"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
    bool savesOrGrades() override { return true; }
};

struct SaveDocumentAsCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Save As..."; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
    bool savesOrGrades() override { return true; }
};

struct ExportDocumentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Export..."; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document* document, int) override;
    bool savesOrGrades() override { return true; }
};

struct UploadDocumentsCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Upload..."; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
    bool savesOrGrades() override { return true; }
};

struct CloseDocumentOrViewCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Close Document"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
    bool savesOrGrades() override { return true; }
};

struct CloseMainWindowCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Close Window"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override;
    void perform (Veltrana3& application, MainWindowBase*, Document*, int) override;
    bool savesOrGrades() override { return true; }
};

struct PageSetupCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Page Setup..."; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

namespace Commands
{
// The upload alert's message for the number of queued documents.
juce::String makeUploadMessage (int queuedCount);
// The makers of the commands above, in the order the registry enters them.
void addFileCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
