/*
 * Does the work of the developer menu: changing site, role or inspector panel, clearing caches,
 * printing trees and running three sandboxes of test items. A sandbox item travels as one number,
 * the sandbox's id in the high 16 bits and the item's position, from 1, in the low 16. The build
 * functions put that number in a menu, SandboxCmd::perform packs it again, and runSandboxCommand
 * splits it to reach the handler of that sandbox. Apart from a sandbox's id the commands hold no
 * data of their own and look up the document, cloud client or player on each run.
 */
#include "app/DeveloperCommands.h"

#include "app/AccountCommands.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ServerSite.h"
#include "app/TopBar.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/DocumentView.h"
#include "primitives/ValueTreePrint.h"

#include <iostream>

namespace
{
// The place in this list fixes an item's number: "Clear Cache Directories" at index 2 is sub-index
// 3, the case that runSandboxOneItem tests. Moving a name means changing that switch as well.
const juce::StringArray& sandboxOneItemNames()
{
    static const juce::StringArray names { "Print Layout Tree", "Print Focused Components", "Clear Cache Directories",
                                           "Test Student ID Stamp", "Crash the App" };
    return names;
}

// Numbered like the first list, so "Play Video" at index 3 is sub-index 4. Both
// runSandboxThreeItem and SandboxCmd::isEnabled rely on that 4.
const juce::StringArray sandboxItemNames { "Print Document Data", "Print Document Display Data", "Sandbox #3", "Play Video",
                                           "Sandbox #5" };

// Deletes the files directly inside the folder; an unknown folder is never resolved
// against another (the working folder, say) and so deletes nothing.
int deleteFilesIn (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return 0;
    int deleted = 0;
    // A file that cannot be deleted is left out of the count and the loop goes on, so 2 for a
    // folder of three files means that one remains.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().deleteFile())
            ++deleted;
    return deleted;
}

void addSandboxItem (juce::PopupMenu& menu, juce::ApplicationCommandManager* commandManager, Commands::Id sandboxId, int subIndex,
                     const juce::String& name)
{
    // JUCE takes an item's enabled and ticked state from the command manager, so without a manager
    // nothing is added. The name given here is shown in place of the command's own, which would be
    // "Third 4" for "Play Video".
    if (commandManager != nullptr)
        menu.addCommandItem (commandManager, makeCommandId (sandboxId, subIndex), name);
}

// The first sandbox's "Test Student ID Stamp": a student-id element with the text "abcd"
// appended to the page of the front view's document, undoable.
void addTestStudentIdStamp()
{
    // The cast gives null when the front view is of another kind, and the function then ends
    // without a change.
    auto* view = dynamic_cast<DocumentView*> (getDocumentManager().getActiveView());
    auto* document = view != nullptr ? view->getDocument() : nullptr;
    if (document == nullptr)
        return;
    juce::ValueTree stamp (DocumentKeys::studentIDType);
    stamp.setProperty (DocumentKeys::y, 20, nullptr);
    // The stamp is filled before it belongs to the document, hence without an undo manager.
    // Appending it to the page is the only recorded step, so a single undo removes the stamp with
    // all four letters.
    auto* buffer = Element::getOrCreateBufferOfType (stamp, DocumentKeys::studentIDType, true);
    int index = 0;
    for (auto character : juce::String ("abcd"))
        buffer->insertElement (index++, DocumentBufferElement::makeGlyph (character, {}, DocumentBufferElement::noFont), nullptr);

    // A new transaction keeps the stamp apart from the edit before it; otherwise one undo could
    // take back both.
    auto& undo = document->getUndoManager();
    undo.beginNewTransaction();
    ScopedLayoutLock lock (view->getLayoutEngine());
    // A document that has no page settings yet gets its page tree as the view makes it
    // for fitting: without undo.
    auto tree = document->getDocumentTree();
    auto page = tree.getChildWithName (DocumentKeys::pageType);
    if (! page.isValid())
    {
        // This page is not recorded, so undoing the stamp leaves the new page in the tree.
        page = juce::ValueTree (DocumentKeys::pageType);
        tree.appendChild (page, nullptr);
    }
    page.appendChild (stamp, &undo);
}

// True prints the document tree, false the root tree. Without an active document nothing is
// printed.
void printActiveDocumentTree (bool displayData)
{
    if (auto* document = getDocumentManager().getActiveDocument())
        printValueTree (displayData ? document->getDocumentTree() : document->getRoot(), true, {}, std::cout);
}

// The third sandbox's "Play Video": a window of its own with a sample video.
void openVideoPlayerWindow()
{
    // The factory may be unset, or may answer null; in either case no window opens.
    auto& make = getPlaybackServices().makeMediaPlayer;
    if (! make)
        return;
    auto player = make();
    if (player == nullptr)
        return;
    // The dialog takes its size from its content, so the player is sized before the launch.
    player->setSize (480, 270);
    player->playVideo (juce::URL (DeveloperSandboxes::sampleVideoAddress));
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Video Player";
    options.dialogBackgroundColour = juce::Colour (50, 62, 68);
    options.useNativeTitleBar = true;
    options.resizable = true;
    // The window owns the player from here and deletes it when it goes. The local pointer is empty
    // afterwards, so every call on the player has to come before this line.
    options.content.setOwned (player.release());
    options.launchAsync();
}

void runSandboxOneItem (int subIndex)
{
    switch (subIndex)
    {
        // ClearCacheDirectoriesCmd calls the same function without asking for a signed-in user;
        // only this menu item has the condition.
        case 3:
            if (Commands::isSignedIn())
                CacheFolders::clearCacheDirectories();
            break;
        case 4: addTestStudentIdStamp(); break;
        case 5:
            // Abnormal termination on purpose: the crash handling of the platform is what is tested.
            std::abort();
        default: break; // 1 and 2 print nothing
    }
}

void runSandboxTwoItem (int subIndex)
{
    // Item 2 is the only one with work to do. The network manager is asked for only once an
    // application object is known to exist.
    if (subIndex != 2 || getApp() == nullptr)
        return;
    if (auto* network = getNetworkManager())
    {
        const auto& s = DeveloperSandboxes::testSubmission;
        network->fetchSubmittedDocument (s.courseUuid, s.setKey, s.docKey, s.instanceId);
    }
}

void runSandboxThreeItem (int subIndex)
{
    // Items 3 and 5 have a name in the menu but no work here.
    switch (subIndex)
    {
        case 1: printActiveDocumentTree (false); break;
        case 2: printActiveDocumentTree (true); break;
        case 4: openVideoPlayerWindow(); break;
        default: break;
    }
}
} // namespace

namespace DeveloperSandboxes
{
juce::String getLabel (int sandboxId)
{
    switch (sandboxId)
    {
        case Commands::firstSandbox: return "First";
        case Commands::secondSandbox: return "Second";
        case Commands::thirdSandbox: return "Third";
        default: return {};
    }
}

const juce::StringArray& getThirdSandboxItemNames() { return sandboxItemNames; }
const juce::StringArray& getFirstSandboxItemNames() { return sandboxOneItemNames(); }

// Sub-indexes start at 1, the lists at 0. JUCE's string array answers an empty text for an index
// outside its range, so sub-index 0 or 6 gives no name in the first and third sandbox. The second
// has no list and builds a name for any number, such as "Second sandbox #3".
juce::String getItemName (int sandboxId, int subIndex)
{
    switch (sandboxId)
    {
        case Commands::firstSandbox: return sandboxOneItemNames()[subIndex - 1];
        case Commands::secondSandbox: return getLabel (sandboxId) + " sandbox #" + juce::String (subIndex);
        case Commands::thirdSandbox: return sandboxItemNames[subIndex - 1];
        default: return {};
    }
}

// The menu comes in by value, so the items go into a copy and the caller has to use the returned
// menu.
juce::PopupMenu buildSandboxOneMenu (juce::PopupMenu menu, juce::ApplicationCommandManager* commandManager)
{
    for (int i = 1; i <= sandboxOneItemNames().size(); ++i)
        addSandboxItem (menu, commandManager, Commands::firstSandbox, i, sandboxOneItemNames()[i - 1]);
    return menu;
}

juce::PopupMenu buildSandboxTwoMenu (juce::PopupMenu menu, juce::ApplicationCommandManager* commandManager)
{
    // The count is fixed at five because this sandbox has no list of names to take it from.
    for (int i = 1; i <= 5; ++i)
        addSandboxItem (menu, commandManager, Commands::secondSandbox, i,
                        getItemName (Commands::secondSandbox, i));
    return menu;
}

juce::PopupMenu buildSandboxThreeMenu (juce::PopupMenu menu, juce::ApplicationCommandManager* commandManager)
{
    for (int i = 1; i <= sandboxItemNames.size(); ++i)
        addSandboxItem (menu, commandManager, Commands::thirdSandbox, i, sandboxItemNames[i - 1]);
    return menu;
}

// For "Play Video" the number is 71 * 65536 + 4 = 4653060; the shift gives back 71, the third
// sandbox, and the mask gives 4.
void runSandboxCommand (int commandId)
{
    const int sub = getSubIndexOf (commandId);
    switch (getCommandIdOf (commandId))
    {
        case Commands::firstSandbox: runSandboxOneItem (sub); break;
        case Commands::secondSandbox: runSandboxTwoItem (sub); break;
        case Commands::thirdSandbox: runSandboxThreeItem (sub); break;
        default: break;
    }
}
} // namespace DeveloperSandboxes

namespace CacheFolders
{
int clearCacheDirectories()
{
    int deleted = 0;
    // Without a cloud client no file is deleted and the answer is 0, but the document manager's
    // cache is still reset below.
    if (auto* cloud = Commands::getCloudData())
    {
        deleted += deleteFilesIn (cloud->getCachedAssignmentsFolder());
        deleted += deleteFilesIn (cloud->getUploadQueueFolder());
        deleted += deleteFilesIn (cloud->getAssignmentRecordsFolder());
    }
    // The reset comes after the deletions, so the cache states are dropped once the files have
    // been dealt with. It does not add to the answer, which counts files only.
    if (getApp() != nullptr)
        getDocumentManager().resetCache (false);
    return deleted;
}
} // namespace CacheFolders

namespace Commands
{
void addDeveloperCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers)
{
    makers.emplace_back (serverSite, [] { return std::make_unique<VeltranaSiteCmd>(); });
    makers.emplace_back (networkDebugging, [] { return std::make_unique<NetworkDebuggingCmd>(); });
    makers.emplace_back (clearCacheDirectories, [] { return std::make_unique<ClearCacheDirectoriesCmd>(); });
    makers.emplace_back (switchRoles, [] { return std::make_unique<DevSwitchRolesCmd>(); });
    makers.emplace_back (selectControlPanel, [] { return std::make_unique<SelectControlPanelCmd>(); });
    makers.emplace_back (dumpGradeReport, [] { return std::make_unique<DumpGradeReportCmd>(); });
    // One class serves all three ids. Each maker holds its own copy of the id, because the loop
    // variable no longer exists when createCommands calls the maker.
    for (Id id : { firstSandbox, secondSandbox, thirdSandbox })
        makers.emplace_back (id, [id] { return std::make_unique<SandboxCmd> (id); });
}
} // namespace Commands

//==============================================================================
juce::String VeltranaSiteCmd::getName (int subIndex)
{
    switch (subIndex)
    {
        case 0: return "Demo Site";
        case 1: return "Developer Site";
        case 2: return "Live Site";
        default: return {};
    }
}

// The sub-index is the site's own number, the same 0 to 2 that getName labels, so a new site needs
// a name there under its number.
bool VeltranaSiteCmd::isTicked (int subIndex) { return isCurrentSite (subIndex); }
void VeltranaSiteCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex) { setCurrentSite (subIndex); }

void ClearCacheDirectoriesCmd::perform (Veltrana3&, MainWindowBase*, Document*, int)
{
    CacheFolders::clearCacheDirectories();
}

//==============================================================================
juce::String DevSwitchRolesCmd::getName (int subIndex) { return UserData::getRoleName (subIndex); }

// The sub-index is the role's value and not a position in a list: the teacher entry is 4. The tick
// therefore follows the application's current role without a table between them.
bool DevSwitchRolesCmd::isTicked (int subIndex)
{
    auto* app = getApp();
    return app != nullptr && app->getUserRole() == subIndex;
}

void DevSwitchRolesCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex)
{
    // Passing true tells every listener of the user data, the main window included, so that the
    // change of role shows.
    if (getApp() != nullptr)
        if (auto* network = getNetworkManager())
            network->setUserRole (subIndex, true);
}

//==============================================================================
juce::Identifier SelectControlPanelCmd::getPanelId (int subIndex)
{
    // The numbers have to match those in getName below, or an item would open another panel than
    // the one it names.
    switch (subIndex)
    {
        case 1: return panelIds::textControls;
        case 2: return panelIds::imageControls;
        case 3: return panelIds::musicControls;
        case 4: return panelIds::multipleChoiceControls;
        case 5: return panelIds::pageSetupControls;
        case 6: return panelIds::applicationControls;
        case 7: return panelIds::streamingVideoControls;
        case 8: return panelIds::streamingAudioControls;
        default: return {};
    }
}

juce::String SelectControlPanelCmd::getName (int subIndex)
{
    switch (subIndex)
    {
        case 1: return "Text Controls";
        case 2: return "Image Controls";
        case 3: return "Music Controls";
        case 4: return "Multiple Choice Controls";
        case 5: return "Document Controls";
        case 6: return "Application Controls";
        case 7: return "Streaming Video Controls";
        case 8: return "Streaming Audio Controls";
        default: return {};
    }
}

bool SelectControlPanelCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int subIndex)
{
    // Sub-index 6 stays disabled although it has both a name and a panel; 0 and numbers above 8
    // are disabled too.
    return window != nullptr && ((subIndex >= 1 && subIndex <= 5) || subIndex == 7 || subIndex == 8);
}

void SelectControlPanelCmd::perform (Veltrana3&, MainWindowBase* window, Document*, int subIndex)
{
    // The edit panel is reached through MainWindow, so a null window, or one of another class,
    // leaves the command without effect.
    if (auto* mainWindow = dynamic_cast<MainWindow*> (window))
        mainWindow->getMainComponent().getEditPanel().showControlPanel (getPanelId (subIndex));
}

//==============================================================================
bool DumpGradeReportCmd::isEnabled (Veltrana3&, MainWindowBase*, Document* document, int, int)
{
    // The report is asked for only when there is a document, so a null document simply disables
    // the command.
    return document != nullptr && document->hasGradeReport();
}

void DumpGradeReportCmd::perform (Veltrana3&, MainWindowBase*, Document* document, int)
{
    // The null test is repeated because perform does not rely on isEnabled having been asked
    // first.
    if (document != nullptr)
        printValueTree (document->getGradeReportTree(), true, {}, std::cout);
}

//==============================================================================
juce::String SandboxCmd::getName (int subIndex)
{
    return DeveloperSandboxes::getLabel (sandboxId) + " " + juce::String (subIndex);
}

// Items without any work stay enabled as long as there is a window. Only item 4 of the third
// sandbox has a further condition, the same factory that openVideoPlayerWindow tests again before
// it makes a player.
bool SandboxCmd::isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int subIndex)
{
    if (window == nullptr)
        return false;
    // "Play Video" needs a player to play in.
    if (sandboxId == Commands::thirdSandbox && subIndex == 4)
        return static_cast<bool> (getPlaybackServices().makeMediaPlayer);
    return true;
}

void SandboxCmd::perform (Veltrana3&, MainWindowBase*, Document*, int subIndex)
{
    // The packed id converts by itself to the plain number that runSandboxCommand takes. Only the
    // low 16 bits of the sub-index survive the packing.
    DeveloperSandboxes::runSandboxCommand (makeCommandId (sandboxId, subIndex));
}
