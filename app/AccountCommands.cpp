#include "app/AccountCommands.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ViewCommands.h"
#include "app/ui/PanelFactories.h"
#include "document/DocumentServices.h"
#include "document/ElementTrees.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

extern char** environ;

namespace
{
DesktopServices::UrlOpener& urlOpenerSlot()
{
    static DesktopServices::UrlOpener opener;
    return opener;
}

DesktopServices::FolderRevealer& folderRevealerSlot()
{
    static DesktopServices::FolderRevealer revealer;
    return revealer;
}

juce::URL makeSupportUrl (const juce::String& query)
{
    return juce::URL (juce::String (WebPages::siteRoot) + "support?" + query);
}

// The button of the sign-in dialog that signs in with what the dialog shows.
juce::Button* findSignInButton (juce::Component& component)
{
    if (auto* button = dynamic_cast<juce::Button*> (&component); button != nullptr && button->getButtonText() == "Sign In")
        return button;
    for (auto* child : component.getChildren())
        if (auto* button = findSignInButton (*child))
            return button;
    return nullptr;
}

// After a successful interactive sign-in: show the assignment browser.
void showSignedInAssignmentBrowser()
{
    if (getApp() != nullptr)
        getCommandManager().invokeDirectly (makeCommandId (Commands::showAssignmentPanel, 0), false);
}
} // namespace

namespace WebPages
{
juce::URL makeHowToUrl (int article) { return makeSupportUrl ("article=" + juce::String (article)); }
juce::URL makeTeacherDocumentationUrl() { return makeSupportUrl ("category=84"); }
juce::URL makeSiteUrl() { return juce::URL (siteRoot); }
} // namespace WebPages

namespace
{
juce::String& openerProgramSlot()
{
    static juce::String program;
    return program;
}

// Tells the user that no program took the address, and offers to copy it.
void showUnopened (const juce::String& title, const juce::String& message, const juce::String& address)
{
    auto* app = getApp();
    if (app == nullptr)
        return;
    AlertDialogRecord record (title, message, "Copy Address", "OK");
    record.height = 220;
    app->showAlert (std::move (record), [address] (int answer)
    {
        if (answer == 1) // "Copy Address" (the last button answers 0)
            juce::SystemClipboard::copyTextToClipboard (address);
    });
}

void showUnopenedAddress (const juce::String& address)
{
    // A mail address goes to the mail program, every other address to the web browser.
    if (address.startsWithIgnoreCase ("mailto:"))
    {
        const auto mailbox = address.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("?", false, false);
        showUnopened ("Email",
                      "No mail program could be started to write to this address:\n" + mailbox
                          + "\nCopy it and write from a mail program of your choice.",
                      mailbox);
        return;
    }
    showUnopened ("Web Page",
                  "No web browser could be started for this address:\n" + address
                      + "\nCopy it and open it in a browser of your choice.",
                  address);
}

// Hands one address or path to the desktop's opener program, and waits for the opener's
// exit status on a thread of its own, so that the message thread never waits. The opener
// ends with 0 once a program has taken the target; with any other end (some fail only after
// several seconds, when no program takes it) onFailure is posted to the message thread,
// however late that is. The thread reaps the opener, so none is left behind as a zombie.
// An opener that never ends keeps its thread waiting, and says nothing.
namespace DesktopOpening
{
// The opener's process, started with its output and errors going nowhere; 0 when it could
// not be started.
pid_t spawn (const juce::String& program, const juce::String& target)
{
    std::string file = program.toStdString(), argument = target.toStdString();
    char* arguments[] = { file.data(), argument.data(), nullptr };
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return 0;
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp (&pid, file.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : 0;
}

// Waits for the process to end and reaps it; whether it ended with 0. A process that some
// other code reaped first counts as a success: nothing is known against it.
bool endsWell (pid_t pid)
{
    int status = 0;
    for (;;)
    {
        if (waitpid (pid, &status, 0) == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        if (errno != EINTR)
            return true;
    }
}

void start (const juce::String& target, std::function<void()> onFailure)
{
    const auto& program = openerProgramSlot();
    const pid_t pid = spawn (program.isNotEmpty() ? program : juce::String ("xdg-open"), target);
    if (pid == 0)
    {
        if (onFailure != nullptr)
            onFailure();
        return;
    }
    try
    {
        std::thread ([pid, failure = std::move (onFailure)]() mutable
        {
            if (! endsWell (pid) && failure != nullptr)
                juce::MessageManager::callAsync (std::move (failure));
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to wait with: the opener is reaped by nobody; nothing else is lost.
    }
}
} // namespace DesktopOpening

// Tells the user that no program took the folder, and offers to copy its path.
void showUnrevealedFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    showUnopened ("Reveal Settings Folder",
                  "No file browser could be started for this folder:\n" + path
                      + "\nCopy its address and open it in a file browser of your choice.",
                  path);
}
} // namespace

namespace DesktopServices
{
void setUrlOpener (UrlOpener opener) { urlOpenerSlot() = std::move (opener); }
void setFolderRevealer (FolderRevealer revealer) { folderRevealerSlot() = std::move (revealer); }
void setOpenerProgram (const juce::String& program) { openerProgramSlot() = program; }

void openUrl (const juce::URL& url)
{
    if (auto& opener = urlOpenerSlot())
        opener (url);
    else
    {
        const auto address = url.toString (true);
        DesktopOpening::start (address, [address] { showUnopenedAddress (address); });
    }
}

void openWithDesktop (const juce::String& target, std::function<void()> onFailure)
{
    DesktopOpening::start (target, std::move (onFailure));
}

void revealFolder (const juce::File& folder)
{
    if (auto& revealer = folderRevealerSlot())
        revealer (folder);
    else
        DesktopOpening::start (folder.getFullPathName(), [folder] { showUnrevealedFolder (folder); });
}
} // namespace DesktopServices

namespace Commands
{
CloudData* getCloudData()
{
    return getApp() != nullptr ? dynamic_cast<CloudData*> (getNetworkManager()) : nullptr;
}

bool isSignedIn()
{
    auto* cloud = getCloudData();
    return cloud != nullptr && cloud->isSignedIn();
}

bool hasOpenDialog (MainWindowBase* window)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    return mainWindow != nullptr && mainWindow->getMainComponent().hasOpenDialog();
}

void addAccountCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (signIn, [] { return std::make_unique<SignInCmd> (0); });
    makers.emplace_back (signInAutomatically, [] { return std::make_unique<SignInCmd> (1); });
    makers.emplace_back (signOut, [] { return std::make_unique<SignOutCmd>(); });
    makers.emplace_back (setUserRole, [] { return std::make_unique<SetUserRoleCmd>(); });
    makers.emplace_back (teacherDocumentation, [] { return std::make_unique<TeacherDocumentationCmd>(); });
    makers.emplace_back (helpHowTo, [] { return std::make_unique<HelpHowToCmd>(); });
    makers.emplace_back (helpVisitWebsite, [] { return std::make_unique<HelpVisitWebsiteCmd>(); });
}
} // namespace Commands

//==============================================================================
bool SignInCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int)
{
    return window != nullptr && ! Commands::isSignedIn() && ! Commands::hasOpenDialog (window)
           && getPanelFactories().hasPanel (panelIds::signInDialog);
}

void SignInCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int)
{
    auto* mainWindow = dynamic_cast<MainWindow*> (window);
    if (mainWindow == nullptr)
        return;
    auto panel = getPanelFactories().makePanel (panelIds::signInDialog);
    auto* dialog = dynamic_cast<Dialog*> (panel.get());
    if (dialog == nullptr)
        return;
    panel.release();
    std::unique_ptr<Dialog> owned (dialog);

    if (automatic == 0)
        dialog->setCallback (showSignedInAssignmentBrowser);
    auto& content = mainWindow->getMainComponent();
    content.getTopBar().setSignInEnabled (false);
    content.showDialog (std::move (owned));

    if (automatic != 0)
    {
        juce::Component::SafePointer<juce::Component> safeDialog (dialog);
        juce::MessageManager::callAsync ([safeDialog] { pressSignInButton (safeDialog.getComponent()); });
    }
}

void SignInCmd::pressSignInButton (juce::Component* dialog)
{
    if (dialog == nullptr)
        return;
    if (auto* button = findSignInButton (*dialog))
        button->triggerClick();
}

//==============================================================================
bool SignOutCmd::isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int)
{
    return Commands::isSignedIn() && getApp() != nullptr && getDocumentManager().allViewsAllowQuit();
}

void SignOutCmd::perform (Veltrana3& application, MainWindowBase*, Document*, int)
{
    application.signOutClosingDocuments();
}

//==============================================================================
juce::String SetUserRoleCmd::getName (int subIndex) { return UserData::getRoleName (subIndex); }

bool SetUserRoleCmd::isTicked (int subIndex)
{
    auto* app = getApp();
    return app != nullptr && app->getUserRole() == subIndex;
}

void SetUserRoleCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int subIndex)
{
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->getMainComponent().getTopBar().pressRoleButton (subIndex == 4);
}

//==============================================================================
void TeacherDocumentationCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    DesktopServices::openUrl (WebPages::makeTeacherDocumentationUrl());
}

juce::String HelpHowToCmd::getName (int subIndex)
{
    switch (subIndex)
    {
        case 585: return "Connecting to the Veltrana Cloud";
        case 586: return "Downloading Assignments";
        case 587: return "Keyboard Shortcuts";
        case 588: return "Typing Pitches";
        case 589: return "Typing Scale Degrees";
        case 590: return "Typing Intervals";
        case 591: return "Typing Chord Symbols";
        case 592: return "Typing Roman Numerals";
        case 593: return "Theory Symbol Cheat Sheet";
        case 594: return "Grading";
        default: return {};
    }
}

void HelpHowToCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex)
{
    DesktopServices::openUrl (WebPages::makeHowToUrl (subIndex));
}

void HelpVisitWebsiteCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    DesktopServices::openUrl (WebPages::makeSiteUrl());
}
