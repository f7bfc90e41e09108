/*
 * Gives document views their link to the application, from user data and grading to the main
 * window and its top bar. Methods that act on the window look it up again at each call and do
 * nothing when there is none or it is of another type. The host has no fields, so one object can
 * serve all the views that makeShellDocumentView() creates.
 */
#include "app/ShellViewHost.h"

#include "app/Globals.h"
#include "app/GradingCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/Panels.h"
#include "document/Document.h"

juce::ValueTree ShellViewHost::getUserData()
{
    auto* app = getApp();
    return app != nullptr ? app->getUserData() : juce::ValueTree();
}

bool ShellViewHost::isActiveView (const DocumentView& view)
{
    // The view is converted to its base so that both sides compare as ViewBase pointers.
    return getDocumentManager().getActiveView() == static_cast<const ViewBase*> (&view);
}

// The command runs before invokeDirectly() returns, and its result decides the rest: true ends the
// method, so that a document is not graded twice, while false falls through to the direct path.
void ShellViewHost::gradeDocument (Document& document)
{
    // The grade command grades the front document, as pressing Grade would.
    if (getApp() != nullptr && getDocumentManager().getActiveDocument() == &document
        && getCommandManager().invokeDirectly (makeCommandId (Commands::gradeDocument, 0), false))
        return;
    // A document behind another, or one the command refused (a dialog is up), is graded on
    // the command's locked path all the same: its time is up.
    GradingRules::gradeUnderLayoutLock (document);
}

void ShellViewHost::showStreamingControls (const juce::ValueTree& link, bool video)
{
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->showStreamingControls (video ? panelIds::streamingVideoControls : panelIds::streamingAudioControls, link);
}

void ShellViewHost::openAudioPlayer (const juce::ValueTree& link)
{
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->openAudioPlayer (link);
}

void ShellViewHost::openVideoPlayer (const juce::ValueTree& link)
{
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->openVideoPlayer (link);
}

void ShellViewHost::showTimeLeft (int seconds)
{
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->getMainComponent().getTopBar().updateTimer (seconds);
}

void ShellViewHost::updateDocumentControls()
{
    // The view added or removed its cover sheet: the main component places it.
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
    {
        // The cover sheet comes first because the top bar enables its Grade button only while the
        // main component has no cover sheet. In the other order the button would follow the old
        // state.
        window->getMainComponent().updateCoverSheet();
        window->getMainComponent().getTopBar().updateDocumentControls();
    }
}

void ShellViewHost::assignmentTimerChanged()
{
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->getMainComponent().getTopBar().update (TopBarChange::assignmentTimer);
}

std::optional<std::pair<int, int>> ShellViewHost::getViewportSize()
{
    if (auto* window = getDocumentManager().getMainWindow())
        return window->getViewportSize();
    // No window gives an empty optional, which a caller can tell from a window whose viewport has
    // size zero.
    return std::nullopt;
}

const TextResources* ShellViewHost::getTextResources()
{
    return getGlobals();
}

IconSource* ShellViewHost::getIcons()
{
    return &getIconCache();
}

ApplicationClipboard* ShellViewHost::getClipboard()
{
    auto* globals = getGlobals();
    return globals != nullptr ? &globals->getClipboard() : nullptr;
}

std::unique_ptr<ViewBase> makeShellDocumentView (Document& document)
{
    // Built at the first call and kept until the program exits, since the views go on using the
    // host after this function returns.
    static ShellViewHost host;
    return std::make_unique<DocumentView> (&document, host);
}
