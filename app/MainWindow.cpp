/*
 * Runs the main window: it owns the content component and the media players, and is the target
 * that registers and performs the application's commands. The command manager asks it for ids,
 * names and states, then calls perform, which hands the work to the command object. Changes in the
 * user data and settings trees, in the active view and in the active element arrive as listener
 * calls, which update panels and ask for a new command status. Menu items, dropped files and
 * commands insert through getInsertionTarget, which supplies a view and its document together. The
 * constructor's listeners are undone in the destructor, before the content goes.
 */
#include "app/AccountCommands.h"
#include "app/MainWindow.h"

#include "app/Commands.h"
#include "app/ElementInsertion.h"
#include "app/MainComponent.h"
#include "app/ui/PanelFactories.h"
#include "app/Veltrana3.h"
#include "app/ui/EditPanel.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "primitives/ValueTreePrint.h"

#include <iostream>

namespace
{
// These names are compared with the properties of the user data tree; a different spelling would
// make the sign-in and role updates stop without an error.
const juce::Identifier permissionsKey ("permissions");
const juce::Identifier roleKey ("role");

// The window's framework command ids, as (id, sub-index), in menu order; id 6 stands for
// the open-recent commands, one per recent file.
struct ListedCommand
{
    Commands::Id id;
    // 0 for a command listed without variants. For switchRoles it is a variant of its own, next to
    // 1 and 4.
    int sub;
};

// Built on the first call and then shared. The list does not depend on the registry or the recent
// files; getAllCommands applies both each time it is asked, so the list itself can stay constant.
const std::vector<ListedCommand>& getListedCommands()
{
    static const std::vector<ListedCommand> listed = []
    {
        std::vector<ListedCommand> list;
        const auto add = [&list] (std::initializer_list<Commands::Id> ids)
        {
            for (Commands::Id id : ids)
                list.push_back ({ id, 0 });
        };
        const auto addSubs = [&list] (Commands::Id id, std::initializer_list<int> subs)
        {
            for (int sub : subs)
                list.push_back ({ id, sub });
        };
        using namespace Commands;
        // A new command must be added here as well as to a menu: MenuBuilder leaves out ids that
        // have not been registered.
        add ({ signIn, signInAutomatically, signOut, openDocument, openRecent, clearOpenRecent, importMusicXml, saveDocument, saveDocumentAs, exportDocument, uploadDocuments, gradeDocument, continuePractice, showGradeReport, closeDocumentOrView, closeMainWindow, pageSetup, editUndo, editRedo, editCut, editCopy, editPaste, editDelete, chooseScore });
        addSubs (generateScore, { 1, 2, 3, 4, 5, 6 });
        add ({ insertTextBox, insertMultipleChoice, chooseImageFile, chooseAudioFile, insertStreamingVideo, insertLineBreak, insertPageBreak });
        addSubs (iconButtonStyle, { 1, 2, 3 });
        add ({ showEditPanel, hideEditPanel, showAssignmentPanel, hideAssignmentPanel });
        addSubs (assignmentPanelLocation, { 4, 1 });
        add ({ showGradingScale, showNotifications, showWelcome, zoomIn, zoomOut, zoomActualSize, zoomFitWidth, zoomFitPage, testPlayback, recordAudio, showAudioSettings, showResourceManager });
        addSubs (setUserRole, { 4, 1 });
        add ({ convertToAssessment, clearImportedScores, revealSettingsFolder, teacherDocumentation });
        addSubs (helpHowTo, { 585, 586, 590, 591, 592, 594, 587, 588, 589, 593 });
        add ({ helpVisitWebsite });
        addSubs (serverSite, { 1, 2 });
        add ({ networkDebugging, clearCacheDirectories, switchRoles });
        addSubs (switchRoles, { 1, 4 });
        addSubs (selectControlPanel, { 1, 2, 3, 4, 5, 6, 7, 8 });
        add ({ dumpGradeReport });
        for (Id id : { firstSandbox, secondSandbox, thirdSandbox })
            addSubs (id, { 1, 2, 3, 4, 5 });
        return list;
    }();
    return listed;
}

bool hasExtension (const juce::File& file, const char* extensions)
{
    // JUCE accepts several extensions in one string, separated by semicolons, and ignores case.
    return file.hasFileExtension (extensions);
}

int getCurrentUserRole()
{
    auto* app = getApp();
    return app != nullptr ? app->getUserRole() : 0;
}
} // namespace

MainWindow::MainWindow()
    : juce::DocumentWindow ("Veltrana", juce::Colours::azure.darker (0.02f), juce::DocumentWindow::allButtons,
                            false),
      ActiveViewOrDocumentListener (getDocumentManager()),
      ActiveDocumentElementListener (getDocumentManager()),
      commandManager (&getCommandManager())
{
    // The DocumentWindow base was told not to go on the desktop yet, so the steps up to
    // addToDesktop work on a frame without a native window.
    setName (title);
    setUsingNativeTitleBar (true);
    setMenuBar (getMainMenuModel());

    auto content = std::make_unique<MainComponent> (getDocumentManager(), &getIconCache());
    // The raw pointer is taken before ownership passes to the window through setContentOwned. It
    // stays valid until the base class deletes the content. The true argument there makes the
    // window take its size from the content, so setSize has to come first.
    mainComponent = content.get();
    content->setSize (defaultWidth, defaultHeight);
    setContentOwned (content.release(), true);
    // The preferences are handed over as functions, so the players read the current value when
    // they ask instead of the one at start-up. Without globals the preference is 0.
    players = std::make_unique<MediaPlayers> (
        *mainComponent, [] { auto* g = getGlobals(); return g != nullptr ? g->getVideoPlayerPref() : 0; },
        [] { auto* g = getGlobals(); return g != nullptr ? g->getAudioPlayerPref() : 0; },
        [] (const juce::URL& url) { DesktopServices::openUrl (url); });

    // Registering calls getAllCommands and getCommandInfo, which also brings in the default keys.
    // The key mappings then listen on the window, so that key presses reach the commands.
    commandManager->registerAllCommandsForTarget (this);
    addKeyListener (commandManager->getKeyMappings());

    // The window itself stays out of the focus order; the keys belong to the page view inside it.
    setWantsKeyboardFocus (false);
    setResizable (true, false);
    // The content keeps its default size; the frame adds the menu bar above it.
    centreWithSize (getWidth(), getHeight());

    // Listeners belong to the ValueTree object they are added to, so each tree is stored in a
    // member before this window listens to it.
    userData = getApp()->getUserData();
    userData.addListener (this);
    if (auto* globals = getGlobals())
    {
        guiSettings = globals->guiSettings;
        appSettings = globals->appSettings;
        guiSettings.addListener (this);
        appSettings.addListener (this);
    }

    // The listeners report later changes, not the values already stored, so these are applied once
    // by hand.
    applyGuiSettings();
    // The frame goes on the desktop once it is complete: its native title bar and its
    // resizable border each made the framework make its desktop window anew, and the last
    // time with the whole content inside it.
    addToDesktop();
    setVisible (true);
    // Has to follow setVisible: JUCE gives the keyboard focus to a component just when it is
    // showing.
    if (auto* view = dynamic_cast<ViewBase*> (mainComponent->getActiveDocumentView()))
        if (auto* component = view->getComponent(); component != nullptr && component->isShowing())
            component->grabKeyboardFocus();
}

MainWindow::~MainWindow()
{
    // Detaches from everything that may outlive the window before its members go. The players were
    // built with a reference to the main component, so they are destroyed here, while the content
    // still exists; the base class deletes that later.
    userData.removeListener (this);
    guiSettings.removeListener (this);
    appSettings.removeListener (this);
    removeKeyListener (commandManager->getKeyMappings());
    setMenuBar (nullptr);
    players.reset();
}

std::pair<int, int> MainWindow::getViewportSize()
{
    // Gives 0 by 0 while there is no content, which callers have to expect as a size.
    if (mainComponent == nullptr)
        return { 0, 0 };
    auto& viewport = mainComponent->getViewport();
    return { viewport.getWidth(), viewport.getHeight() };
}

Document* MainWindow::getActiveDocument() const
{
    // The front view is the one the main component shows.
    return getDocumentManager().getActiveDocument();
}

void MainWindow::applyGuiSettings()
{
    auto* globals = getGlobals();
    if (globals == nullptr)
        return;
    mainComponent->setAssignmentPanelLocation (globals->getAssignmentPanelLocation());
    if (auto* browser = mainComponent->getAssignmentPanel())
        mainComponent->setPanelShown (*browser, globals->isAssignmentPanelVisible());
    // Passing no view brings the top bar up to date and empties the edit panel. It can also queue
    // the start-up page, but just if a document was in front before.
    activeViewChanged (nullptr);
}

//==============================================================================
void MainWindow::closeButtonPressed()
{
    auto* app = getApp();
    if (app == nullptr)
        return;
    // A single view that does not allow quitting is enough to keep the window open; the user gets
    // the refusal alert instead.
    if (! getDocumentManager().allViewsAllowQuit())
    {
        refuseWhileTimerRuns();
        return;
    }
    // The window does not delete itself; closing is left to the app.
    app->closeMainWindow();
}

void MainWindow::refuseWhileTimerRuns()
{
    // Pressing the close button again while the alert is up must not stack a second one.
    if (isShowingTimerRefusal())
        return;
    AlertDialogRecord record (closeRefusalTitle, closeRefusalMessage, "Ok");
    record.width = 500;
    mainComponent->showDialog (std::make_unique<AlertDialog> (std::move (record)));
}

bool MainWindow::isShowingTimerRefusal() const
{
    // Dialogs are recognised by their title and message, so the alerts have to be built from these
    // same constants. The quit refusal counts too: while it is showing, the close button adds no
    // alert of its own.
    const std::pair<juce::String, juce::String> refusals[] = { { closeRefusalTitle, closeRefusalMessage },
                                                               { quitRefusalTitle, quitRefusalMessage } };
    for (int i = 0; i < mainComponent->getNumDialogs(); ++i)
        if (auto* alert = dynamic_cast<AlertDialog*> (mainComponent->getDialog (i)))
            for (const auto& [title, message] : refusals)
                if (alert->getTitleLabel().getText() == title && alert->getMessageLabel().getText() == message)
                    return true;
    return false;
}

//==============================================================================
void MainWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    int recentCount = 0;
    if (auto* globals = getGlobals())
        recentCount = globals->recentFiles.getNumFiles();

    // Runs anew on each registration, so the ids follow the recent files of that moment.
    for (const auto& listed : getListedCommands())
    {
        // Ids whose command has not joined the registry are left out.
        if (Commands::getCommand (listed.id) == nullptr)
            continue;
        // The single entry in the list is replaced by one id per file: three files give
        // sub-indexes 1, 2 and 3, no files give none.
        if (listed.id == Commands::openRecent)
        {
            for (int i = 1; i <= recentCount; ++i)
                commands.add (makeCommandId (listed.id, i));
            continue;
        }
        commands.add (makeCommandId (listed.id, listed.sub));
    }
}

void MainWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const int sub = getSubIndexOf (commandID);
    auto* command = Commands::getCommand (getCommandIdOf (commandID));
    auto* app = getApp();
    // The result stays as it came in for an id without a command, or while there is no app.
    if (command == nullptr || app == nullptr)
        return;
    result.shortName = command->getName (sub);
    result.description = {};
    result.categoryName = {};
    // Cleared first, because setActive and setTicked below change single bits of these flags.
    result.flags = 0;
    if (const auto key = command->getDefaultKeyPress(); key.isValid())
        result.defaultKeypresses.add (key);
    // While a modal component is up, the commands are disabled whatever they would answer
    // themselves. Otherwise each decides from the active document, the role and the sub-index.
    result.setActive (! Commands::isModalComponentShowing()
                      && command->isEnabled (*app, this, getActiveDocument(), app->getUserRole(), sub));
    result.setTicked (command->isTicked (sub));
}

bool MainWindow::perform (const InvocationInfo& info)
{
    auto* command = Commands::getCommand (getCommandIdOf (info.commandID));
    auto* app = getApp();
    if (command == nullptr || app == nullptr)
        return false;
    // The views finish a token still being typed before the document is saved or graded, so the
    // command does not work on a half-entered one. This covers the open views, not just the active
    // one.
    if (command->savesOrGrades())
        for (auto* view : getDocumentManager().getViews())
            view->finishTokenEntry();
    command->perform (*app, this, getActiveDocument(), getSubIndexOf (info.commandID));
    // From a menu, a key or a button of the bar: the keys go back to the page afterwards.
    if (mainComponent != nullptr)
        mainComponent->returnKeyboardFocusToViewSoon();
    return true;
}

void MainWindow::recentFilesChanged()
{
    // A longer list needs ids not registered so far. When a fourth file joins, sub-index 4 becomes
    // known here; until then the File menu leaves it out. The status change then makes the
    // watching menu bar refresh.
    commandManager->registerAllCommandsForTarget (this);
    commandManager->commandStatusChanged();
}

//==============================================================================
void MainWindow::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // One handler serves the user data, the gui settings and the app settings, and tells the cases
    // apart by property name alone. A property of the same name in another of these trees would
    // take the same branch.
    auto* globals = getGlobals();
    if (property == permissionsKey)
    {
        // Nothing one user was shown stays up for the next.
        mainComponent->hideTip();
        mainComponent->getTopBar().update (TopBarChange::signIn);
        if (auto* browser = mainComponent->getAssignmentPanel())
            browser->refresh();
        commandManager->commandStatusChanged();
    }
    else if (property == roleKey)
    {
        mainComponent->getTopBar().update (TopBarChange::role);
        // Changes the setting rather than the panel; the editPanelVisible branch below moves the
        // panel when that property changes.
        if (UserData::isStudent (userData) && globals != nullptr)
            globals->setEditPanelVisible (false);
        // Drops the selection made under the old role, so that no element stays active across the
        // change.
        if (auto* document = getDocumentManager().getActiveDocument())
            document->setActiveElement ({}, {});
        if (auto* player = mainComponent->findFloatingPanel (panelIds::audioPlayer))
            mainComponent->removeFloatingPanel (player);
        commandManager->commandStatusChanged();
    }
    else if (property == settingsKeys::editPanelVisible)
    {
        // The new value is read from the tree that reported it, which also works when globals is
        // missing.
        mainComponent->setPanelShown (mainComponent->getEditPanel(), (bool) tree[property]);
        mainComponent->getTopBar().update (TopBarChange::editPanel);
    }
    else if (property == settingsKeys::iconButtonStyle)
    {
        mainComponent->getTopBar().update (TopBarChange::iconStyle);
    }
    else if (property == settingsKeys::assignmentPanelVisible)
    {
        if (auto* browser = mainComponent->getAssignmentPanel())
            mainComponent->setPanelShown (*browser, (bool) tree[property]);
        mainComponent->getTopBar().update (TopBarChange::assignmentPanel);
    }
    else if (property == settingsKeys::assignmentPanelLocation)
    {
        mainComponent->setAssignmentPanelLocation ((int) tree[property]);
        mainComponent->resized();
    }
    else if (property == settingsKeys::videoPlayerPref || property == settingsKeys::audioPlayerPref)
    {
        // Closes the player the new preference no longer uses: 1 closes the separate window, 2
        // closes the floating panel and 3 closes both. Other values, such as 0, leave open players
        // alone.
        const int pref = tree[property];
        const auto& id = property == settingsKeys::videoPlayerPref ? panelIds::videoPlayer : panelIds::audioPlayer;
        if (pref == 2 || pref == 3)
            if (auto* player = mainComponent->findFloatingPanel (id))
                mainComponent->removeFloatingPanel (player);
        if (pref == 1 || pref == 3)
            (property == settingsKeys::videoPlayerPref ? players->videoPlayerWindow : players->audioPlayerWindow).reset();
    }
}

//==============================================================================
bool MainWindow::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;
    // Documents may come in any number, other files just one at a time. Two vlt files are
    // accepted, a single image is accepted, but a vlt file together with an image is refused. The
    // role is not looked at here, so that a signed-out user can drop a file and be told why
    // nothing opens.
    bool allDocuments = true;
    for (const auto& path : files)
        allDocuments = allDocuments && juce::File (path).hasFileExtension ("vlt");
    if (allDocuments)
        return true;
    if (files.size() != 1)
        return false;
    const juce::File file (files[0]);
    return hasExtension (file, imageFileExtensions) || hasExtension (file, audioFileExtensions)
           || hasExtension (file, linkFileExtensions);
}

void MainWindow::filesDropped (const juce::StringArray& files, int, int)
{
    const int role = getCurrentUserRole();
    // A signed-out user gets an explanation, while a signed-in user who is neither teacher nor
    // developer gets no reaction to the drop.
    if (Commands::isUnknownRole (role))
    {
        AlertDialogRecord record ("Drag and Drop...", "Please Sign In to your Veltrana account before opening documents.", "Ok");
        record.width = 500;
        record.height = 150;
        mainComponent->showDialog (std::make_unique<AlertDialog> (std::move (record)));
        return;
    }
    if (! Commands::isTeacherOrDeveloperRole (role))
        return;
    for (const auto& path : files)
    {
        // The first matching kind wins. A link file needs the shortcut reader to be installed;
        // without it the file is passed over.
        const juce::File file (path);
        // Each document opens on its own; one that fails to load gets its own alert.
        if (file.hasFileExtension ("vlt"))
            getDocumentManager().openWithChooser (file);
        else if (hasExtension (file, imageFileExtensions))
            insertImageFile (file);
        else if (hasExtension (file, audioFileExtensions))
            insertAudioFile (file);
        else if (hasExtension (file, linkFileExtensions))
            if (const auto& read = getPlaybackServices().readInternetShortcut)
                insertStreamingMedia (read (file));
    }
}

void MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    if (isActiveWindow() && getApp() != nullptr)
        if (auto* globals = getGlobals())
        {
            // Another program may have filled the clipboard while this window was in the
            // background, so commands that depend on it are asked for their state again on return.
            globals->systemClipboardMayHaveChanged();
            commandManager->commandStatusChanged();
        }
}

//==============================================================================
void MainWindow::activeViewChanged (ViewBase* view)
{
    mainComponent->getTopBar().update (TopBarChange::activeView);
    if (view == nullptr)
    {
        // With no view in front there is no element to edit, so the empty id leaves the edit panel
        // without a control panel.
        mainComponent->getEditPanel().showControlPanel ({});
        // The last document closed: the start-up page comes back, once the closing is over.
        // (A page closed by itself, the welcome page say, leaves the window empty.)
        const bool documentClosed = std::exchange (frontViewShowedDocument, false);
        // The flag was read and cleared in one step, so a second call without a view does not
        // queue the page again. The work waits for the message loop, by which time the window may
        // be gone; the SafePointer is then null and nothing happens.
        if (documentClosed && getDocumentManager().getViews().empty())
            juce::MessageManager::callAsync ([window = juce::Component::SafePointer<MainWindow> (this)]
            {
                if (window != nullptr)
                    if (auto* app = getApp())
                        app->showStartupPageWhenNothingIsShown();
            });
        return;
    }
    // Remembered for the next call without a view, which has to tell a closed document from a
    // closed page.
    frontViewShowedDocument = view->getDocument() != nullptr;
    if (auto* globals = getGlobals())
    {
        const bool student = UserData::isStudent (userData);
        // The edit panel follows the front view: shown for a document, hidden for a page without
        // one, and hidden for students in both cases.
        globals->setEditPanelVisible (view->getDocument() != nullptr && ! student);
    }
    commandManager->commandStatusChanged();
}

void MainWindow::activeElementChanged (Document*, const juce::ValueTree&, const juce::ValueTree& container)
{
    // Kept because activeElementDeselected is not told which container the selection was in.
    activeContainer = container;
    commandManager->commandStatusChanged();
}

void MainWindow::activeElementDeselected()
{
    // The container must be examined before it is cleared below. Leaving a notation closes its
    // assessment dialog, which would otherwise stay open without its score.
    if (activeContainer.hasType ("vl2notation"))
        if (auto* dialog = mainComponent->findDialog (panelIds::scoreAssessmentDialog))
            mainComponent->closeDialog (dialog);
    activeContainer = {};
    commandManager->commandStatusChanged();
}

//==============================================================================
std::pair<DocumentViewBase*, Document*> MainWindow::getInsertionTarget() const
{
    // The view is needed as two types: DocumentViewBase for the insertion, ViewBase for its
    // document. The pair is either complete or entirely null, so callers may test one half and use
    // both.
    auto* documentView = mainComponent->getActiveDocumentView();
    auto* view = dynamic_cast<ViewBase*> (documentView);
    auto* document = view != nullptr ? view->getDocument() : nullptr;
    if (document == nullptr)
        return { nullptr, nullptr };
    return { documentView, document };
}

bool MainWindow::canInsert()
{
    auto [view, document] = getInsertionTarget();
    // A view with a document is not enough: its caret must also be in the document's buffer.
    return view != nullptr && view->isCaretInDocumentBuffer();
}

bool MainWindow::allowsInsertion()
{
    auto* app = getApp();
    // Stricter than canInsert by three points: an app must exist, no dialog may be open and the
    // role must be an authoring one. The menu makes a similar check without the role.
    return app != nullptr && ! mainComponent->hasOpenDialog() && canInsert() && Commands::isAuthoringRole (app->getUserRole());
}

juce::ValueTree MainWindow::insertAtCaret (const juce::ValueTree& element)
{
    auto [view, document] = getInsertionTarget();
    if (view == nullptr)
        return {};
    // Starts a new undo step, so that one undo takes back this insertion and not the edit before
    // it. Without a target the caller gets an invalid tree and no step is begun.
    document->getUndoManager().beginNewTransaction();
    return view->insertElementAtCaret (element);
}

juce::ValueTree MainWindow::insertScore (std::unique_ptr<menc::Music> owned)
{
    auto [view, document] = getInsertionTarget();
    auto* globals = getGlobals();
    // Tested before the music is released to the flow: on this early return the unique pointer
    // still owns it and deletes it.
    if (view == nullptr || globals == nullptr)
        return {};
    DocumentNotation::Ptr flow (new Vl2NotationFlow (globals->fontSet, &document->getDocumentProxy(), owned.release()));
    auto element = NotationElement::make();
    // The element gets its notation before it enters the document, so the view does not meet a
    // notation element that has none.
    document->setNotation (element, flow, nullptr);
    return insertAtCaret (element);
}

void MainWindow::insertPageBreak() { insertAtCaret (PageBreakElement::make()); }
void MainWindow::updateNotationPanels (graph::Node* editTarget)
{
    if (mainComponent == nullptr)
        return;
    // The controls are told about the new target just while they are visible; a panel that does
    // not follow edit targets is skipped by the cast.
    if (auto* panel = mainComponent->getEditPanel().findControlPanel (panelIds::musicControls); panel != nullptr && panel->isVisible())
        if (auto* follower = dynamic_cast<EditTargetFollower*> (panel))
            follower->editTargetChanged (editTarget);
    // Students have a notation panel of their own besides the edit panel. The cast of a missing
    // panel gives null, so no separate test is needed.
    if (Commands::isStudent())
        if (auto* follower = dynamic_cast<EditTargetFollower*> (mainComponent->findContextualPanel (panelIds::notationPanel)))
            follower->editTargetChanged (editTarget);
}

void MainWindow::insertLineBreak() { insertAtCaret (LineBreakElement::make()); }
void MainWindow::insertTextBox() { insertAtCaret (ElementInsertion::makeTextBox()); }
void MainWindow::insertMultipleChoice() { insertAtCaret (ElementInsertion::makeMultipleChoice()); }

void MainWindow::insertImageFile (const juce::File& file)
{
    auto [view, document] = getInsertionTarget();
    // An empty function means that no factory is installed; the drop then does nothing.
    const auto& factory = getPlaybackServices().createElementFromDroppedFile;
    if (view == nullptr || ! factory)
        return;
    // The factory receives the document's resource tree; anything other than an image resource
    // ends the insertion before an element is made.
    const auto resource = factory (document->getResourceManagerTree(), file, *document);
    if (! resource.hasType (DocumentKeys::imageResourceType))
        return;
    // The new element is outside the document until the last line, so its properties are set
    // without an undo manager. The insertion is the step that can be undone.
    auto image = ImageElement::make();
    ImageElement::setResourceHash (image, Resource::getId (resource), nullptr);
    // The page is needed for the scale, which is worked out from the page setup and the image's
    // own width and height.
    const auto page = document->getDocumentTree().getOrCreateChildWithName (DocumentKeys::pageType, nullptr);
    ImageElement::setScaleFactor (image,
                                  PageSetup::getFitScale (page, (float) ImageResourceElement::getImageWidth (resource),
                                                          (float) ImageResourceElement::getImageHeight (resource), 1.0f),
                                  nullptr);
    ImageElement::setJustification (image, 2, nullptr);
    insertAtCaret (image);
}

void MainWindow::insertAudioFile (const juce::File& file)
{
    auto [view, document] = getInsertionTarget();
    const auto& factory = getPlaybackServices().createElementFromDroppedFile;
    if (view == nullptr || ! factory)
        return;
    // An audio file is handed to the factory with the resource tree, and no element goes in at the
    // caret. This still needs a view with a document, as that document owns the tree.
    factory (document->getResourceManagerTree(), file, *document);
}

void MainWindow::insertStreamingAudio (int mediaIndex)
{
    auto* network = getNetworkManager();
    if (network == nullptr)
        return;
    // The index comes from a menu that may be older than the media list, so an item that is not
    // found ends the call quietly.
    const auto item = ElementInsertion::findUserMediaItem (network->getUserMedia(), mediaIndex);
    if (! item.isValid())
        return;
    printValueTree (item, true, {}, std::cout);
    const auto link = ElementInsertion::makeStreamingAudioLink (item);
    insertMarginIcon (link);
    showStreamingControls (panelIds::streamingAudioControls, link);
}

void MainWindow::insertMarginIcon (const juce::ValueTree& clickData)
{
    auto [view, document] = getInsertionTarget();
    if (view == nullptr)
        return;
    auto icon = MarginIconElement::make();
    MarginIconElement::setClickData (icon, clickData);
    // The step begins before the lock and before the target is known. If there is no target,
    // nothing is recorded and the undo history stays as it was.
    auto& undo = document->getUndoManager();
    undo.beginNewTransaction();
    // The layout thread never sees the element's icons half changed.
    ScopedLayoutLock lock (dynamic_cast<ViewBase*> (view)->getLayoutEngine());
    // The lock above is held until the function ends, so it covers the whole attachment. Its cast
    // cannot give null here, because getInsertionTarget found the document through the same cast.
    if (auto target = view->getMarginIconTarget(); target.isValid())
        ElementInsertion::attachMarginIcon (target, document->getDocumentTree(), icon, &undo);
}

void MainWindow::insertStreamingMedia (const juce::URL& url)
{
    // Checked here as well as in insertMarginIcon, which returns without a word; otherwise the
    // controls would open for a link that no document holds.
    if (getInsertionTarget().second == nullptr)
        return;
    auto link = StreamingLinkElement::makeVideoLink();
    StreamingLinkElement::setUrl (link, url);
    insertMarginIcon (link);
    showStreamingControls (panelIds::streamingVideoControls, link);
}

void MainWindow::showStreamingControls (const juce::Identifier& panelId, const juce::ValueTree& element)
{
    // Just the two streaming panels are accepted, as this also brings the panel to the front of
    // the edit panel.
    if (panelId != panelIds::streamingVideoControls && panelId != panelIds::streamingAudioControls)
        return;
    if (auto* panel = dynamic_cast<ElementControlPanel*> (mainComponent->getEditPanel().showControlPanel (panelId)))
        panel->setElement (element);
}

void MainWindow::ensureDialogFits (int top, int bottom)
{
    // Panels starting above the alert's lower edge plus 30 pixels are moved down to that line.
    // With bottom at 200, a panel at 150 moves to 230 and one at 230 stays. The loop ends at the
    // first index without a panel.
    for (int i = 0; auto* panel = mainComponent->getFloatingPanel (i); ++i)
        if (panel->getY() < bottom + 30)
            panel->setTopLeftPosition (panel->getX(), bottom + 30);

    // The video player's own window leaves the band of the screen where the alerts slide in;
    // the audio player's window stays.
    if (auto* video = players->videoPlayerWindow.get())
    {
        // Top and bottom are relative to this window, the player's position is on the screen. With
        // y0 100, top 50 and bottom 200 the band runs from 120 to 330.
        const int y0 = getScreenY();
        const int bandTop = y0 + top - 30, bandBottom = y0 + bottom + 30;
        // Moves the player just when it overlaps the band, and by the difference in screen
        // positions: at 250 with the band ending at 330, it goes down by 80.
        if (video->getScreenY() < bandBottom && video->getScreenBounds().getBottom() > bandTop)
            video->setTopLeftPosition (video->getX(), video->getY() + bandBottom - video->getScreenY());
    }
}

// The reference is valid from the constructor until the destructor resets the players, so it must
// not be kept beyond the window.
MediaPlayers& MainWindow::getMediaPlayers() noexcept { return *players; }

void MainWindow::openVideoPlayer (const juce::ValueTree& element) { players->openVideoPlayer (element); }

void MainWindow::openAudioPlayer (const juce::ValueTree& element)
{
    // Unlike the video player, the audio player is also given the active document, which is null
    // when none is open.
    players->openAudioPlayer (element, getDocumentManager().getActiveDocument());
}

void MainWindow::openVideoInBrowser (const juce::URL& url) { players->openVideoInBrowser (url); }
