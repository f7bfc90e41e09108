#pragma once

#include "app/Commands.h"

// Commands for testing the application: the cloud server, the local caches, the signed-in
// user's role, any inspector panel, a dump of the grade report and three developer
// sandboxes with five items each. Enabled whenever a main window exists; only the developer
// menu names them, and no role's menu bar lists that menu.


namespace DeveloperSandboxes
{
// The submenu titles of the three sandboxes.
juce::String getLabel (int sandboxId);
// The item names of the third sandbox, and of the first.
const juce::StringArray& getThirdSandboxItemNames();
const juce::StringArray& getFirstSandboxItemNames();
// The display name of a sandbox item.
juce::String getItemName (int sandboxId, int subIndex);

juce::PopupMenu buildSandboxOneMenu (juce::PopupMenu menu, juce::ApplicationCommandManager* commandManager);
juce::PopupMenu buildSandboxTwoMenu (juce::PopupMenu menu, juce::ApplicationCommandManager* commandManager);
juce::PopupMenu buildSandboxThreeMenu (juce::PopupMenu menu, juce::ApplicationCommandManager* commandManager);

// Runs the item of the framework command id (sandbox id and sub-index); other ids do nothing.
void runSandboxCommand (int commandId);

// The sample link that the third sandbox's "Play Video" plays (the video platform's own
// demonstration video).
inline constexpr const char* sampleVideoAddress = "https://vimeo.com/76979871";

// The second sandbox's item 2 fetches this submission of a development server.
struct TestSubmission
{
    const char* courseUuid;
    const char* setKey;
    const char* docKey;
    const char* instanceId;
};
inline constexpr TestSubmission testSubmission { "5c0e9a52-3f7b-4d2e-9b61-7a4d2c8e1f03", "tk27hq5", "d8r2kx41mp",
                                                 "4f9a0c3e7b215d8e6a9c0b1f2e3d4c5a" };
} // namespace DeveloperSandboxes

namespace CacheFolders
{
// Deletes the files directly inside each of the signed-in user's folders "ca", "q" and
// "ar" (subfolders and the folders themselves stay) and forgets every cache state. A folder
// that is unknown (empty, as while nobody is signed in) is left alone. Answers the number
// of files deleted.
int clearCacheDirectories();
} // namespace CacheFolders

struct VeltranaSiteCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    bool isTicked (int subIndex) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;
};

// The tracing flag is always off: enabled, never ticked, inert.
struct NetworkDebuggingCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Network Debug Tracing"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override {}
};

struct ClearCacheDirectoriesCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Clear Cache Directories"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct DevSwitchRolesCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    bool isTicked (int subIndex) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;
};

struct SelectControlPanelCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int subIndex) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int subIndex) override;

    // The inspector panel of the sub-index; the empty identifier for others.
    static juce::Identifier getPanelId (int subIndex);
};

struct DumpGradeReportCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Dump Grade Report"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document* document, int) override;
};

struct SandboxCmd : Commands::AppCommandBase
{
    explicit SandboxCmd (Commands::Id id) : sandboxId (id) {}

    juce::String getName (int subIndex) override;
    // A window; the third sandbox's "Play Video" also needs a media player.
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int subIndex) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;

    Commands::Id sandboxId;
};

namespace Commands
{
void addDeveloperCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
