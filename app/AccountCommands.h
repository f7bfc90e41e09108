#pragma once

#include "app/Commands.h"

#include <functional>

class CloudData;

// Signing in (interactively, or automatically with the stored credentials) and out,
// switching a teacher's view between teacher and student, and opening the product's web
// pages in the system's browser. The sign-in dialog belongs to the cloud client: the sign-in
// commands make it through the panel factories ("SignInDialog") and stay inactive while none
// is registered.


// The product's addresses, each declared once: the web site (one host for every page), its
// page on the social network, and the support mail address.
namespace WebPages
{
inline constexpr const char* siteRoot = "https://www.veltrana.com/";
inline constexpr const char* socialPage = "https://www.facebook.com/veltrana";
inline constexpr const char* supportMail = "support@veltrana.com";
// The support page of the article ("/support?article=" and the number).
juce::URL makeHowToUrl (int article);
juce::URL makeTeacherDocumentationUrl();
juce::URL makeSiteUrl();
} // namespace WebPages

// What the commands ask of the desktop; tests replace them, null puts the defaults back.
namespace DesktopServices
{
using UrlOpener = std::function<void (const juce::URL&)>;
using FolderRevealer = std::function<void (const juce::File&)>;
void setUrlOpener (UrlOpener opener);
void setFolderRevealer (FolderRevealer revealer);
// Opens the address in the system's browser (a "mailto:" address in the mail program),
// through the desktop's opener program ("xdg-open"). When the opener cannot be started, or
// ends with a failure, however late, an alert titled "Web Page" (for a mail address "Email")
// shows the address, with a button that copies it.
void openUrl (const juce::URL& url);
// The opener program; an empty text puts "xdg-open" back. Tests name another program.
void setOpenerProgram (const juce::String& program);
// Hands an address or a path to the desktop's opener program; onFailure runs on the message
// thread when the opener cannot be started or ends with a failure, whenever that end comes.
// The opener's end is waited for (and the opener reaped) on a thread of its own, never on
// the message thread.
void openWithDesktop (const juce::String& target, std::function<void()> onFailure);
// Shows the folder in the system's file browser, through the desktop's opener; when none
// takes it, an alert titled "Reveal Settings Folder" shows the path with "Copy Address".
void revealFolder (const juce::File& folder);
} // namespace DesktopServices

namespace Commands
{
// The cloud client as the commands reach it; null without one.
CloudData* getCloudData();
// Whether a user is signed in; never without a cloud client.
bool isSignedIn();
// Whether the window's main component has an in-window dialog open; false without window.
bool hasOpenDialog (MainWindowBase* window);
} // namespace Commands

struct SignInCmd : Commands::AppCommandBase
{
    explicit SignInCmd (int automaticSignIn) : automatic (automaticSignIn) {}

    juce::String getName (int) override { return automatic != 0 ? "Sign In Automatically" : "Sign In..."; }
    // A window, nobody signed in, no dialog open and a sign-in dialog to make.
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;

    // The automatic sign-in's posted press: clicks the dialog's "Sign In" button when the
    // dialog still exists.
    static void pressSignInButton (juce::Component* dialog);

    int automatic;
};

struct SignOutCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Sign Out"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct SetUserRoleCmd : Commands::AppCommandBase
{
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    bool isTicked (int subIndex) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int subIndex) override;
};

struct TeacherDocumentationCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Teacher Documentation"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

struct HelpHowToCmd : Commands::AppCommandBase
{
    // The article's title for sub-indexes 585 to 594; empty for others.
    juce::String getName (int subIndex) override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) override;
};

struct HelpVisitWebsiteCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Visit Veltrana Website"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override { return window != nullptr; }
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override;
};

namespace Commands
{
void addAccountCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
