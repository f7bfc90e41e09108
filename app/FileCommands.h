#pragma once

#include "app/Commands.h"
#include "app/ui/Panels.h"
#include "document/AssignmentKeys.h"

class CloudData;
class DocumentManager;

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

// File > Upload...: what Upload sends, counted, with "Cancel" and "Upload" (disabled when it
// would send nothing); below, each attempt held back after a lasting refusal, named with
// the refusal's text and with a "Discard" button that takes it out of the queue. The
// dialog closes when the queue is empty.
class UploadFilesDialog : public AlertDialog
{
public:
    UploadFilesDialog (DocumentManager& documents, CloudData* cloud);
    ~UploadFilesDialog() override;

    // One held-back attempt: its text and its button.
    struct HeldBackRow
    {
        AssignmentFileKey key;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::TextButton> discard;
    };
    const std::vector<HeldBackRow>& getHeldBackRows() const noexcept { return rows; }
    juce::Label& getHeldBackHeading() noexcept { return heading; }
    juce::TextButton& getUploadButton() { return getButton (getNumButtons() - 1); }

    // The text of a held-back attempt: the assignment's title and the refusal's text.
    static juce::String describeHeldBack (CloudData* cloud, const AssignmentFileKey& key, int code);

    int getPreferredHeight() override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int rowHeight = 44;
    static constexpr int headingHeight = 28;

private:
    void refresh();
    int heldBackHeight() const;

    DocumentManager& documents;
    CloudData* cloud;
    juce::Label heading;
    std::vector<HeldBackRow> rows;
};

namespace Commands
{
// The upload alert's message for the number of queued documents.
juce::String makeUploadMessage (int queuedCount);
// The makers of the commands above, in the order the registry enters them.
void addFileCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
