/*
 * Answers the top bar's questions and carries out its requests by passing each to the document
 * manager, the main component or the application's global services. Nothing is kept here between
 * calls, so an answer holds only for the moment it is given. Methods that need the application
 * object test getApp() before touching the services behind it.
 */
#include "app/AccountCommands.h"
#include "app/ShellTopBarHost.h"

#include "app/Commands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/Veltrana3.h"
#include "app/ui/IconCache.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"

ViewBase* ShellTopBarHost::getActiveView() { return documents.getActiveView(); }

TopBarHost::DocumentFacts ShellTopBarHost::getDocumentFacts (ViewBase& view)
{
    DocumentFacts facts;
    if (auto* document = view.getDocument())
    {
        facts.exists = true;
        facts.modified = document->isModified();
        // Only the low byte counts as the kind: a type of 0x0102 gives 2, while 0x0100 gives 0,
        // which the top bar takes as nothing to grade.
        facts.assignmentKind = document->getAssignmentType() & 0xff;
        // Without a report the tree stays invalid, and the top bar reads that as not yet graded.
        if (document->hasGradeReport())
            facts.gradeReport = document->getGradeReportTree();
    }
    return facts;
}

std::vector<ViewBase*> ShellTopBarHost::getViews() { return documents.getViews(); }
void ShellTopBarHost::bringToFront (ViewBase& view) { documents.bringToFront (view); }
bool ShellTopBarHost::hasQueuedUploads() { return documents.hasQueuedUploads(); }
bool ShellTopBarHost::allViewsAllowQuit() { return documents.allViewsAllowQuit(); }

juce::ValueTree ShellTopBarHost::getUserData()
{
    auto* app = getApp();
    return app != nullptr ? app->getUserData() : juce::ValueTree();
}

// The cloud client's own sign-in state: a guest is signed in with the role 0.
bool ShellTopBarHost::isSignedIn() { return Commands::isSignedIn(); }

void ShellTopBarHost::setUserRole (int role)
{
    // A ValueTree is a handle to shared data, so the write reaches the tree behind the handle. The
    // null undo manager keeps the role change out of any undo history.
    auto user = getUserData();
    if (user.isValid())
        user.setProperty ("role", role, nullptr);
}

int ShellTopBarHost::getIconButtonStyle()
{
    auto* app = getApp();
    return app != nullptr && getGlobals() != nullptr ? getGlobals()->getIconButtonStyle() : 3;
}

bool ShellTopBarHost::isAssignmentPanelVisible()
{
    return getApp() != nullptr && getGlobals() != nullptr && getGlobals()->isAssignmentPanelVisible();
}

bool ShellTopBarHost::isEditPanelVisible()
{
    return getApp() != nullptr && getGlobals() != nullptr && getGlobals()->isEditPanelVisible();
}

void ShellTopBarHost::invokeCommand (CommandId command)
{
    // The false runs the command before this call returns instead of posting it.
    if (getApp() != nullptr)
        getCommandManager().invokeDirectly (command, false);
}

void ShellTopBarHost::commandStatesChanged()
{
    if (getApp() != nullptr)
        getCommandManager().commandStatusChanged();
}

juce::Component* ShellTopBarHost::getCoverSheet() { return mainComponent.getCoverSheet(); }
void ShellTopBarHost::showDialog (std::unique_ptr<Dialog> dialog) { mainComponent.showDialog (std::move (dialog)); }

const juce::Drawable* ShellTopBarHost::getIcon (int id)
{
    return getApp() != nullptr ? getIconCache().getIconDrawable (id, juce::Colours::white) : nullptr;
}

// The leading :: picks the global function; without it the name would find this method.
MidiManagerBase* ShellTopBarHost::getMidiManager() { return getApp() != nullptr ? ::getMidiManager() : nullptr; }

void ShellTopBarHost::openUrl (const juce::URL& url) { DesktopServices::openUrl (url); }

int ShellTopBarHost::getSelectedCourseIndex()
{
    auto* browser = mainComponent.getAssignmentPanel();
    // A result of -1 stands for no course, which the account menu tests for.
    return browser != nullptr && isSignedIn() ? browser->getSelectedCourseIndex() : -1;
}

juce::ValueTree ShellTopBarHost::getCourse (int index)
{
    auto* browser = mainComponent.getAssignmentPanel();
    return browser != nullptr ? browser->getCourse (index) : juce::ValueTree();
}
