/*
 * Builds the menu bar and its popup menus on demand, for the role the user holds at that moment. A
 * menu name is checked against the names allowed for the role and goes to one builder, which fills
 * a MenuBuilder with command ids. The texts, ticks and enabled states of command items come from
 * the command manager, so an item appears once a target such as MainWindow has registered its id.
 * A change in the watched manager or in the user's role refreshes the bar. Streaming-audio items
 * take another way: their ids return through menuItemSelected and go to the main window.
 */
#include "app/MainMenuModel.h"

#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/DeveloperCommands.h"
#include "app/Globals.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"

namespace
{
// Must be the property name MainWindow also listens for in the user data, since both react to the
// same role change.
const juce::Identifier menuRoleKey ("role");

int getMenuUserRole()
{
    auto* app = getApp();
    // Without an app the role counts as 0, signed out, so callers need no check of their own.
    return app != nullptr ? app->getUserRole() : 0;
}

MainWindow* getMenuMainWindow()
{
    // The cast gives null both for a missing main window and for one of another type, so callers
    // test a single pointer.
    return dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
}

// A main window exists, shows no dialog and can insert at the caret.
bool isMenuInsertable()
{
    auto* window = getMenuMainWindow();
    return window != nullptr && ! window->getMainComponent().hasOpenDialog() && window->canInsert();
}

// Builds a menu of command items, leaving out the ids no target has registered and the
// separators that would start or end the menu or follow another separator.
class MenuBuilder
{
public:
    explicit MenuBuilder (juce::ApplicationCommandManager* manager) : commandManager (manager) {}

    // The sub-index picks a variant of the command and must be registered together with the id, or
    // the item is silently left out. A display name given here replaces the command's own name,
    // which the recent files rely on.
    void command (Commands::Id id, int subIndex = 0, const juce::String& displayName = {})
    {
        const auto commandId = makeCommandId (id, subIndex);
        // Items of commands not in the registry yet, or that no target has registered,
        // are left out.
        if (Commands::getCommand (id) == nullptr || commandManager == nullptr
            || commandManager->getCommandForID (commandId) == nullptr)
            return;
        // Flushing comes after the early return, so a command that is left out does not use up a
        // waiting separator.
        flush();
        menu.addCommandItem (commandManager, commandId, displayName);
    }
    // Notes the wish; the line is drawn by the next entry really added. For A, separator, a
    // left-out command, separator, B the result is A, one line, B.
    void separator() { separatorPending = true; }
    // The entry is added even when its items are empty; JUCE then greys it out, whatever the
    // enabled argument says.
    void subMenu (const juce::String& name, const juce::PopupMenu& items, bool enabled = true)
    {
        flush();
        menu.addSubMenu (name, items, enabled);
    }
    // Moves the menu out, so the builder must not be used after this call. A separator still
    // pending is dropped, which keeps the menu from ending in a line.
    juce::PopupMenu take() { return std::move (menu); }

private:
    void flush()
    {
        // The count test drops a separator asked for before the first entry. The flag is cleared
        // in that case too, so the line does not turn up later.
        if (separatorPending && menu.getNumItems() > 0)
            menu.addSeparator();
        separatorPending = false;
    }

    juce::ApplicationCommandManager* commandManager;
    juce::PopupMenu menu;
    bool separatorPending = false;
};

bool hasAnyItem (const juce::PopupMenu& menu)
{
    // Looks at the top level alone; a submenu counts as an item, even an empty one.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator && ! it.getItem().isSectionHeader)
            return true;
    return false;
}
} // namespace

MainMenuModel::MainMenuModel (juce::ApplicationCommandManager& manager) : commandManager (&manager)
{
    // Watching the manager lets registrations and status changes, such as those MainWindow
    // reports, refresh the bar without a call from there.
    setApplicationCommandManagerToWatch (commandManager);
    if (auto* app = getApp())
    {
        // JUCE ties a listener to the ValueTree object, not to the data it shares, so the tree is
        // kept as a member and assigned before the listener is added. A temporary copy would take
        // the listener with it when it goes.
        userData = app->getUserData();
        userData.addListener (this);
    }
}

MainMenuModel::~MainMenuModel()
{
    userData.removeListener (this);
}

void MainMenuModel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // The bar names depend on the role alone: rebuild them on every change of it, whether
    // or not the commands change with it.
    if (property == menuRoleKey)
        menuItemsChanged();
}

juce::StringArray MainMenuModel::getMenuBarNamesForRole (int role)
{
    // Role 2 shares the student's bar, which has no Insert menu. Roles caught by neither test get
    // Insert but no Teacher menu. "Developer" is in none of these lists.
    if (Commands::isStudentRole (role) || role == 2)
        return { "File", "Edit", "View", "Media", "Help" };
    if (Commands::isTeacherOrDeveloperRole (role))
        return { "File", "Edit", "Insert", "View", "Media", "Teacher", "Help" };
    return { "File", "Edit", "Insert", "View", "Media", "Help" };
}

juce::StringArray MainMenuModel::getMenuBarNames()
{
    return getMenuBarNamesForRole (getMenuUserRole());
}

juce::PopupMenu MainMenuModel::getMenuForIndex (int, const juce::String& menuName)
{
    // Chosen by name only: a stale index left from another role's bar must not pick a
    // menu the name does not ask for.
    return buildMenu (menuName, getMenuUserRole());
}

juce::PopupMenu MainMenuModel::buildMenu (const juce::String& menuName, int role)
{
    // Has to come before the test of the bar names: no role lists this menu, so that test would
    // turn it into an empty one.
    if (menuName == "Developer")
        return buildDeveloperMenu();
    // Keeps a menu from being built for a role whose bar lacks it: "Insert" asked for with role 2
    // gives an empty menu.
    if (! getMenuBarNamesForRole (role).contains (menuName))
        return {};
    if (menuName == "File")
        return buildFileMenu (role);
    if (menuName == "Edit")
        return buildEditMenu();
    if (menuName == "Insert")
        return buildInsertMenu();
    if (menuName == "View")
        return buildViewMenu();
    if (menuName == "Media")
        return buildMediaMenu();
    if (menuName == "Teacher")
        return buildTeacherMenu();
    if (menuName == "Help")
        return buildHelpMenu();
    return {};
}

void MainMenuModel::menuBarActivated (bool isActive)
{
    // Acts on closing alone; moving the focus while a menu is open would disturb the menu.
    if (isActive || getApp() == nullptr)
        return;
    if (auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow()))
        window->getMainComponent().returnKeyboardFocusToViewSoon();
}

void MainMenuModel::menuItemSelected (int menuItemID, int)
{
    // Command items are run by the command manager, so their ids are ignored here. Media
    // sub-indexes count from 1 and the window's index from 0: sub-index 3 inserts item 2.
    if (getCommandIdOf (menuItemID) != Commands::streamingAudioMedia)
        return;
    // A media title chosen after the window went away does nothing.
    if (auto* window = getMenuMainWindow())
        window->insertStreamingAudio (getSubIndexOf (menuItemID) - 1);
}

//==============================================================================
juce::PopupMenu MainMenuModel::buildFileMenu (int role)
{
    MenuBuilder menu (commandManager);
    const bool authoring = Commands::isAuthoringRole (role);
    const bool student = Commands::isStudentRole (role);
    const bool teacher = Commands::isTeacherOrDeveloperRole (role);

    // A student is offered a new document just while no main window exists; authoring roles have
    // it at all times.
    if (authoring || (student && getDocumentManager().getMainWindow() == nullptr))
    {
        menu.command (Commands::newDocument);
        menu.separator();
    }
    if (authoring)
        menu.command (Commands::openDocument);
    if (teacher)
    {
        auto* globals = getGlobals();
        // A count above 0 also proves that globals exists, which the loop below relies on.
        const int recentCount = globals != nullptr ? globals->recentFiles.getNumFiles() : 0;
        if (recentCount > 0)
        {
            // Sub-index 0 is not used for files: with three recent files, sub-indexes 1, 2 and 3
            // stand for files 0, 1 and 2. MainWindow registers the same range, and an index it has
            // not registered yet is left out.
            MenuBuilder recent (commandManager);
            for (int i = 1; i <= recentCount; ++i)
                recent.command (Commands::openRecent, i, globals->recentFiles.getFile (i - 1).getFileName());
            recent.separator();
            recent.command (Commands::clearOpenRecent);
            menu.subMenu ("Open Recent", recent.take());
        }
        menu.separator();
        menu.command (Commands::importMusicXml);
        menu.separator();
    }
    menu.command (Commands::closeDocumentOrView);
    menu.separator();
    if (authoring)
    {
        menu.command (Commands::saveDocument);
        if (teacher)
            menu.command (Commands::saveDocumentAs);
        menu.separator();
    }
    // Grading and practice items go to students and to the unknown role, where the enabled state
    // is up to each command.
    if (Commands::isUnknownRole (role) || student)
    {
        for (Commands::Id id : { Commands::gradeDocument, Commands::continuePractice, Commands::showGradeReport })
            menu.command (id);
        menu.separator();
    }
    if (student)
    {
        menu.command (Commands::exportDocument);
        menu.command (Commands::uploadDocuments);
        menu.separator();
    }
    // Both items are added whatever the role; which of them can be chosen is decided by the
    // commands.
    menu.command (Commands::signIn);
    menu.command (Commands::signOut);
    if (authoring)
    {
        menu.separator();
        menu.command (Commands::pageSetup);
    }
    menu.separator();
    menu.command (Commands::showAbout);
    menu.command (Commands::showPreferences);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildEditMenu()
{
    MenuBuilder menu (commandManager);
    menu.command (Commands::editUndo);
    menu.command (Commands::editRedo);
    menu.separator();
    for (Commands::Id id : { Commands::editCut, Commands::editCopy, Commands::editPaste, Commands::editDelete })
        menu.command (id);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildInsertMenu()
{
    MenuBuilder menu (commandManager);
    // Taken once for the two submenus: a submenu is no command, so its enabled state has to be
    // worked out here.
    const bool insertable = isMenuInsertable();
    menu.command (Commands::chooseScore);
    MenuBuilder generators (commandManager);
    // The range must match the sub-indexes MainWindow lists for this command.
    for (int sub = 1; sub <= 6; ++sub)
        generators.command (Commands::generateScore, sub);
    menu.subMenu ("Score Generators", generators.take(), insertable);
    menu.separator();
    menu.command (Commands::insertTextBox);
    menu.command (Commands::insertMultipleChoice);
    menu.separator();
    menu.command (Commands::insertStreamingVideo);

    // A plain menu instead of a MenuBuilder, because the network manager adds the media items
    // itself.
    juce::PopupMenu mediaItems;
    bool mediaEnabled = insertable;
    if (insertable && Commands::isTeacher())
    {
        if (auto* network = getNetworkManager())
            network->addMediaMenuItems (mediaItems);
        // A menu holding nothing but separators or headers is greyed out. For a user who is not a
        // teacher the list stays empty, and JUCE greys the entry for that reason.
        mediaEnabled = hasAnyItem (mediaItems);
    }
    menu.subMenu ("Streaming Audio", mediaItems, mediaEnabled);
    menu.separator();
    menu.command (Commands::chooseImageFile);
    menu.separator();
    menu.command (Commands::insertLineBreak);
    menu.command (Commands::insertPageBreak);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildViewMenu()
{
    MenuBuilder menu (commandManager);
    const bool hasWindow = getDocumentManager().getMainWindow() != nullptr;
    MenuBuilder style (commandManager);
    style.command (Commands::assignmentPanelLocation, 4);
    style.command (Commands::assignmentPanelLocation, 1);
    menu.subMenu ("Content Browser Style", style.take(), hasWindow);
    menu.separator();
    auto* globals = getGlobals();
    // Show and hide are two commands sharing one place in the menu. Without globals the panel
    // counts as hidden and the show command is offered.
    menu.command (globals != nullptr && globals->isEditPanelVisible() ? Commands::hideEditPanel : Commands::showEditPanel);
    menu.command (globals != nullptr && globals->isAssignmentPanelVisible() ? Commands::hideAssignmentPanel : Commands::showAssignmentPanel);
    menu.separator();
    MenuBuilder zoom (commandManager);
    for (Commands::Id id : { Commands::zoomIn, Commands::zoomOut, Commands::zoomActualSize })
        zoom.command (id);
    zoom.separator();
    zoom.command (Commands::zoomFitWidth);
    zoom.command (Commands::zoomFitPage);
    // Zooming needs a window and at least one open document; a window showing a page without a
    // document leaves the submenu grey.
    menu.subMenu ("Zoom", zoom.take(), hasWindow && getDocumentManager().getNumDocuments() > 0);
    menu.separator();
    menu.command (Commands::showNotifications);
    menu.separator();
    menu.command (Commands::showWelcome);
    menu.separator();
    menu.command (Commands::showGradingScale);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildMediaMenu()
{
    MenuBuilder menu (commandManager);
    menu.command (Commands::testPlayback);
    menu.separator();
    menu.command (Commands::showAudioSettings);
    menu.separator();
    menu.command (Commands::showResourceManager);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildTeacherMenu()
{
    MenuBuilder menu (commandManager);
    MenuBuilder roles (commandManager);
    roles.command (Commands::setUserRole, 4);
    roles.command (Commands::setUserRole, 1);
    menu.subMenu ("User Roles", roles.take());
    menu.command (Commands::convertToAssessment);
    menu.separator();
    menu.command (Commands::clearImportedScores);
    menu.separator();
    menu.command (Commands::revealSettingsFolder);
    menu.command (Commands::teacherDocumentation);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildHelpMenu()
{
    MenuBuilder menu (commandManager);
    // The order of these sub-indexes is the order on screen, not a numeric one. Each must also be
    // in MainWindow's list, or its item disappears; a group left empty loses its separator too.
    for (int sub : { 585, 586 })
        menu.command (Commands::helpHowTo, sub);
    menu.separator();
    for (int sub : { 590, 591, 592, 588, 589 })
        menu.command (Commands::helpHowTo, sub);
    menu.separator();
    for (int sub : { 593, 587 })
        menu.command (Commands::helpHowTo, sub);
    menu.separator();
    menu.command (Commands::helpHowTo, 594);
    menu.separator();
    menu.command (Commands::helpVisitWebsite);
    return menu.take();
}

juce::PopupMenu MainMenuModel::buildDeveloperMenu()
{
    MenuBuilder menu (commandManager);
    MenuBuilder server (commandManager);
    server.command (Commands::serverSite, 1);
    server.command (Commands::serverSite, 2);
    server.separator();
    server.command (Commands::networkDebugging);
    menu.subMenu ("Server", server.take());
    menu.separator();
    menu.command (Commands::clearCacheDirectories);
    menu.separator();
    MenuBuilder roles (commandManager);
    // Sub-index 0 is a real variant here; MainWindow registers it through its list of plain
    // commands, and 1 and 4 separately.
    for (int sub : { 0, 1, 4 })
        roles.command (Commands::switchRoles, sub);
    menu.subMenu ("Roles", roles.take());
    menu.separator();
    MenuBuilder panels (commandManager);
    for (int sub = 1; sub <= 8; ++sub)
        panels.command (Commands::selectControlPanel, sub);
    menu.subMenu ("Panels", panels.take());
    menu.separator();
    menu.command (Commands::dumpGradeReport);
    // MenuBuilder has no section headers, so the rest is added to the finished menu directly. The
    // three submenus above are added unconditionally, so the separator below cannot end up first.
    auto sandboxes = menu.take();
    sandboxes.addSeparator();
    sandboxes.addSectionHeader ("Sandboxes");
    using namespace DeveloperSandboxes;
    sandboxes.addSubMenu (getLabel (69), buildSandboxOneMenu ({}, commandManager));
    sandboxes.addSubMenu (getLabel (70), buildSandboxTwoMenu ({}, commandManager));
    sandboxes.addSubMenu (getLabel (71), buildSandboxThreeMenu ({}, commandManager));
    return sandboxes;
}
