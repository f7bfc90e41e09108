/*
 * Drives the application's menu bar through its model and compares printed listings of the menus
 * with expected text for different roles, documents and dialogs. A test first calls start, which
 * builds the application without a real desktop session, and then setRole, which writes the role
 * into the user data and delivers the posted messages so that the menus are current when read.
 * Commands are then run by id, by key press or by menu choice, and the document tree shows their
 * effect. Panel and network factories are global to the process, so they are set before start and
 * reset in TearDown.
 */
#include "WindowTestSupport.h"
#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/MainComponent.h"
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "app/ui/PanelFactories.h"
#include "document/Document.h"
#include "document/DocumentServices.h"
#include "document/ViewBase.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A cloud client with two media collections: "Warm-ups" (two titles) and "Listening" (one).
struct TwoCollectionsCloud : NetworkManagerBase
{
    TwoCollectionsCloud()
    {
        juce::ValueTree first ("MediaCollection"), second ("MediaCollection");
        // The offset is the number of titles in the collections before this one: 0 for the first,
        // 2 for the second because the first holds "a" and "b".
        first.setProperty ("indexOffset", 0, nullptr);
        second.setProperty ("indexOffset", 2, nullptr);
        for (const char* id : { "a", "b" })
            first.appendChild (juce::ValueTree ("MediaData", { { "mediaID", id }, { "title", juce::String ("Title ") + id } }), nullptr);
        second.appendChild (juce::ValueTree ("MediaData", { { "mediaID", "c" }, { "title", "Title c" } }), nullptr);
        media.appendChild (first, nullptr);
        media.appendChild (second, nullptr);
        // Gives the collection of each title by its overall index. Title c has index 2, so it lies
        // in collection 1, at position 2 - 2 = 0 there.
        media.setProperty ("collectionIndex", juce::Array<juce::var> { 0, 0, 1 }, nullptr);
    }
    juce::ValueTree getUserData() override { return userData; }
    juce::ValueTree getUserMedia() override { return media; }
    void addMediaMenuItems (juce::PopupMenu& menu) const override
    {
        // Counts on across both collections and is raised before use, so sub-indexes start at 1: a
        // is 1, b is 2 and c is 3. They are one above the overall media index.
        int k = 0;
        const char* names[] = { "Warm-ups", "Listening" };
        for (int c = 0; c < media.getNumChildren(); ++c)
        {
            if (c > 0)
                menu.addSeparator();
            menu.addSectionHeader (names[c]);
            // Added as plain items without a command manager, so a choice arrives through the
            // model's menuItemSelected and listMenu prints the ids in round brackets.
            for (const auto& item : media.getChild (c))
                menu.addItem (makeCommandId (Commands::streamingAudioMedia, ++k), item["title"].toString());
        }
    }
    juce::ValueTree userData { "UserData" };
    juce::ValueTree media { "UserMedia" };
};

// One line per item: text, [command id/sub-index] for command items, (id/sub) for plain
// items, {key}, "off" when disabled, "tick" when ticked; "---" separators, "## " section
// headers, submenu items indented under their title.
juce::String listMenu (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::String text;
    // This iterator stays on one level; submenus are handled by the recursive call below, which is
    // what allows them to be indented.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            text << indent << "---\n";
            continue;
        }
        if (item.isSectionHeader)
        {
            text << indent << "## " << item.text << "\n";
            continue;
        }
        text << indent << item.text;
        // An item id packs a command id and a sub-index, and both are printed. Titles of submenus
        // have id 0 and get no number.
        if (item.itemID != 0)
            text << (item.commandManager != nullptr ? " [" : " (") << getCommandIdOf (item.itemID) << "/"
                 << getSubIndexOf (item.itemID) << (item.commandManager != nullptr ? "]" : ")");
        if (item.shortcutKeyDescription.isNotEmpty())
            text << " {" << item.shortcutKeyDescription << "}";
        if (! item.isEnabled)
            text << " off";
        if (item.isTicked)
            text << " tick";
        text << "\n";
        // A disabled submenu still has its items listed. One without items leaves just its title
        // line, as in "Streaming Audio off".
        if (item.subMenu != nullptr)
            text << listMenu (*item.subMenu, indent + "  ");
    }
    return text;
}

struct MenuBarTest : ::testing::Test
{
    void SetUp() override
    {
        // A skip here prevents the test body from running but not TearDown, which therefore has to
        // cope with an application that was not created.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        // That this function is set is what marks the process as a standalone application for the
        // framework. It may return null because start makes the application object itself.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void start (bool withCloud = false)
    {
        // Has to be in place before the application is created and initialised, or the start-up
        // would not use this cloud client.
        if (withCloud)
            getApplicationFactories().makeNetworkManager = [] { return std::make_unique<TwoCollectionsCloud>(); };
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        // An assertion in a helper only leaves that helper. The wrapper makes start return as
        // well, before the model is looked up.
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        model = dynamic_cast<MainMenuModel*> (getMainMenuModel());
        ASSERT_NE (model, nullptr);
        // Sends commands to the window directly, so the tests do not depend on which component has
        // the keyboard focus.
        getCommandManager().setFirstCommandTarget (window);
    }
    void TearDown() override
    {
        // The factories are reset even when start was not reached, so that nothing leaks into the
        // next test.
        getApplicationFactories().makeNetworkManager = nullptr;
        getPanelFactories().clear();
        if (app == nullptr)
            return;
        // The order matters: dialogs are closed while the window still exists, then the
        // application is shut down, and the framework goes last because the other two need it.
        closeOpenDialogs (window);
        shutDownWindowApp (app);
        gui = nullptr;
    }
    void setRole (int role)
    {
        // The menus learn of a new role through posted messages, so these are delivered before
        // anything is read.
        app->getUserData().setProperty ("role", role, nullptr);
        EXPECT_TRUE (deliverPostedMessages());
    }
    // Margin icons attach to the document tree itself.
    CaretAtEndView& openCaretView()
    {
        auto& view = openCaretAtEndView (false, "menu caret view");
        view.marginTarget = view.document->getDocumentTree();
        // Empties the history so that the Undo item depends only on the steps a test makes itself.
        view.document->getUndoManager().clearUndoHistory();
        return view;
    }
    // The index is a dummy, since the model chooses the menu by its name. This also reaches menus
    // that have no title in the bar, such as "Developer".
    juce::String menu (const juce::String& name) { return listMenu (model->getMenuForIndex (0, name)); }
    juce::String names() { return model->getMenuBarNames().joinIntoString (","); }

    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    MainWindow* window = nullptr;
    MainMenuModel* model = nullptr;
};
} // namespace

TEST_F (MenuBarTest, TheWindowShowsTheBarOfTheRole)
{
    start();
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    EXPECT_EQ (bar->getModel(), model);
    EXPECT_GT (bar->getHeight(), 0);
    // The roles are 0 signed out, 1 student, 2 assistant, 4 teacher and 8 developer. Students and
    // assistants lose "Insert"; teachers and developers gain "Teacher".
    const struct
    {
        int role;
        const char* titles;
    } cases[] = {
        { 0, "File,Edit,Insert,View,Media,Help" },
        { 1, "File,Edit,View,Media,Help" },
        { 2, "File,Edit,View,Media,Help" },
        { 4, "File,Edit,Insert,View,Media,Teacher,Help" },
        { 8, "File,Edit,Insert,View,Media,Teacher,Help" },
    };
    for (const auto& c : cases)
    {
        setRole (c.role);
        EXPECT_EQ (names(), c.titles) << c.role;
        // No title opens the developer menu or holds its items.
        for (int i = 0; i < model->getMenuBarNames().size(); ++i)
        {
            const auto listing = listMenu (model->getMenuForIndex (i, model->getMenuBarNames()[i]));
            // These are the ids of the developer commands. The opening bracket and the slash pin
            // the match to a whole command id, so that "[63/" is not found in an id such as 163 or
            // in a sub-index.
            for (int id = 63; id <= 71; ++id)
                EXPECT_FALSE (listing.contains ("[" + juce::String (id) + "/")) << c.role << " " << i;
        }
    }
}

TEST_F (MenuBarTest, ARoleChangeAloneRebuildsTheTitlesAndMenusGoByName)
{
    start();
    // Notes when the model announces new titles; invoked commands are of no interest here.
    struct Counter : juce::MenuBarModel::Listener
    {
        void menuBarItemsChanged (juce::MenuBarModel*) override { ++changes; }
        void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        int changes = 0;
    } counter;
    setRole (4);
    // Added after setRole has delivered its messages, so that only the change to role 0 below is
    // counted.
    model->addListener (&counter);
    // Only the role property changes: the commands are not told.
    app->getUserData().setProperty ("role", 0, nullptr);
    // The model announces changes asynchronously, so the event loop has to run for a while.
    pumpWindowEventsUntil ([&] { return counter.changes >= 1; });
    model->removeListener (&counter);
    // More than one announcement is acceptable; what matters is that the role alone causes at
    // least one.
    EXPECT_GE (counter.changes, 1);
    EXPECT_EQ (names(), "File,Edit,Insert,View,Media,Help");
    // A stale index of the teacher's bar still gets the menu its name asks for.
    EXPECT_EQ (listMenu (model->getMenuForIndex (6, "Help")), menu ("Help"));
    // In the teacher's bar "Help" stands at index 6, while the bar for role 0 has only indexes 0
    // to 5. The position must therefore not lead to another menu.
    EXPECT_NE (listMenu (model->getMenuForIndex (6, "Help")), menu ("Developer"));
    // An unknown name gives an empty menu rather than the one at the index.
    EXPECT_EQ (listMenu (model->getMenuForIndex (1, "Nonsense")), "");
    EXPECT_TRUE (menu ("Developer").contains ("Panels"));
}

TEST_F (MenuBarTest, FileMenusByRoleAndRecentFiles)
{
    start();
    auto* globals = getGlobals();
    ASSERT_NE (globals, nullptr);
    // Removes whatever the settings brought along, and the window is told because the menu is not
    // tied to the list itself.
    globals->recentFiles.clear();
    window->recentFilesChanged();
    const struct
    {
        int role;
        int recentFiles;
        const char* listing;
    } cases[] = {
        // Signed out: no "Save As...", "Open Recent" or "Import MusicXml...".
        { 0, 0, "New Document [4/0]\n---\nOpen Document... [5/0]\nClose Document [17/0]\n---\nSave [9/0] off\n---\n"
                "Grade Document [11/0] off\nContinue Practice [13/0] off\nShow Grade Report [14/0] off\n---\n"
                "Sign In... [19/0] off\nSign Out [21/0] off\n---\nPage Setup... [22/0]\n---\nAbout Veltrana [2/0]\nPreferences... [1/0]\n" },
        // No recent files: no submenu, the separator before the import stays.
        { 4, 0, "New Document [4/0]\n---\nOpen Document... [5/0]\n---\nImport MusicXml... [8/0] off\n---\n"
                "Close Document [17/0]\n---\nSave [9/0] off\nSave As... [10/0] off\n---\n"
                "Sign In... [19/0] off\nSign Out [21/0] off\n---\nPage Setup... [22/0]\n---\nAbout Veltrana [2/0]\nPreferences... [1/0]\n" },
        { 4, 2, "New Document [4/0]\n---\nOpen Document... [5/0]\nOpen Recent\n  piece 1.vlt [6/1]\n  piece 2.vlt [6/2]\n"
                "  ---\n  Clear Menu [7/0]\n---\nImport MusicXml... [8/0] off\n---\nClose Document [17/0]\n---\n"
                "Save [9/0] off\nSave As... [10/0] off\n---\n"
                "Sign In... [19/0] off\nSign Out [21/0] off\n---\nPage Setup... [22/0]\n---\nAbout Veltrana [2/0]\nPreferences... [1/0]\n" },
        // A student with a window open: no "New Window", no opening or saving.
        { 1, 0, "Close Document [17/0]\n---\nGrade Document [11/0] off\nContinue Practice [13/0] off\n"
                "Show Grade Report [14/0] off\n---\nExport... [15/0] off\nUpload... [16/0] off\n---\n"
                "Sign In... [19/0] off\nSign Out [21/0] off\n---\nAbout Veltrana [2/0]\nPreferences... [1/0]\n" },
        { 2, 0, "Close Document [17/0]\n---\nSign In... [19/0] off\nSign Out [21/0] off\n---\nAbout Veltrana [2/0]\nPreferences... [1/0]\n" },
    };
    for (const auto& c : cases)
    {
        globals->recentFiles.clear();
        // A newly added file goes to the top of the list, so they are added from the highest
        // number down. For two files, piece 2 and then piece 1 are added, which lists piece 1
        // first with sub-index 1.
        for (int i = c.recentFiles; i >= 1; --i)
            globals->recentFiles.addFile (config.folder.getChildFile ("piece " + juce::String (i) + ".vlt"));
        window->recentFilesChanged();
        // Comes after the file list was changed, so its message delivery covers that change too.
        setRole (c.role);
        EXPECT_EQ (menu ("File"), c.listing) << c.role << " with " << c.recentFiles;
    }
}

TEST_F (MenuBarTest, EditAndInsertMenusFollowTheCaretTheDialogsAndTheRole)
{
    start();
    // "Choose Score..." waits for a score chooser to be registered and "Add Image..." for
    // playback's file factory; the framework shows an empty "Streaming Audio" submenu greyed.
    const juce::String insertOpen = "Choose Score... [31/0] off\nScore Generators\n  Show SATB Generator [32/1]\n  Show Roman Generator [32/2]\n"
                                    "  Show Chord Generator [32/3]\n  Show Scale Generator [32/4]\n"
                                    "  Show Interval Generator [32/5]\n  Show Pitch Generator [32/6]\n---\n"
                                    "Add Text Box [33/0]\nAdd Multiple Choice [34/0]\n---\nAdd Streaming Video [38/0]\n"
                                    "Streaming Audio off\n---\nAdd Image... [35/0] off\n---\nInsert Line Break [39/0]\nInsert Page Break [40/0]\n";
    // The closed form differs from the open one only by "off" marks: the items stay visible, and
    // the submenu's title is greyed along with them.
    const juce::String insertClosed = "Choose Score... [31/0] off\nScore Generators off\n  Show SATB Generator [32/1] off\n  Show Roman Generator [32/2] off\n"
                                      "  Show Chord Generator [32/3] off\n  Show Scale Generator [32/4] off\n"
                                      "  Show Interval Generator [32/5] off\n  Show Pitch Generator [32/6] off\n---\n"
                                      "Add Text Box [33/0] off\nAdd Multiple Choice [34/0] off\n---\n"
                                      "Add Streaming Video [38/0] off\nStreaming Audio off\n---\nAdd Image... [35/0] off\n---\n"
                                      "Insert Line Break [39/0] off\nInsert Page Break [40/0] off\n";
    // The state: "welcome" no document; "caret" a document with the caret in its own
    // buffer and one step to undo (the clipboard's commands need the application's document
    // view, which these views are not); "textbox" the caret in a nested buffer; "dialog" an
    // in-window alert over the caret view.
    const struct
    {
        int role;
        const char* state;
        // Refers to one of the two listings above, which therefore have to outlive the table.
        const juce::String& insert;
        const char* edit;
    } cases[] = {
        { 0, "welcome", insertClosed, "Undo [23/0] off\nRedo [24/0] off\n---\nCut [25/0] off\nCopy [26/0] off\nPaste [27/0] off\nDelete [28/0] off\n" },
        { 0, "caret", insertOpen, "Undo [23/0]\nRedo [24/0] off\n---\nCut [25/0] off\nCopy [26/0] off\nPaste [27/0] off\nDelete [28/0] off\n" },
        { 4, "caret", insertOpen, "Undo [23/0]\nRedo [24/0] off\n---\nCut [25/0] off\nCopy [26/0] off\nPaste [27/0] off\nDelete [28/0] off\n" },
        { 8, "caret", insertOpen, "Undo [23/0]\nRedo [24/0] off\n---\nCut [25/0] off\nCopy [26/0] off\nPaste [27/0] off\nDelete [28/0] off\n" },
        { 4, "textbox", insertClosed, "Undo [23/0]\nRedo [24/0] off\n---\nCut [25/0] off\nCopy [26/0] off\nPaste [27/0] off\nDelete [28/0] off\n" },
        { 4, "dialog", insertClosed, "Undo [23/0] off\nRedo [24/0] off\n---\nCut [25/0] off\nCopy [26/0] off\nPaste [27/0] off\nDelete [28/0] off\n" },
    };
    for (const auto& c : cases)
    {
        const juce::String state (c.state);
        SCOPED_TRACE (juce::String (c.role) + " " + state);
        setRole (c.role);
        if (state != "welcome")
        {
            auto& view = openCaretView();
            // Puts the change into a transaction of its own, so that there is exactly one step to
            // undo and none to redo.
            view.document->getUndoManager().beginNewTransaction ("typing");
            view.document->getDocumentTree().setProperty ("typed", 1, &view.document->getUndoManager());
            // A caret in a nested buffer closes the Insert menu but leaves Undo active, whereas a
            // dialog turns off both.
            view.caretInDocument = state != "textbox";
            if (state == "dialog")
                window->getMainComponent().showDialog (std::make_unique<AlertDialog> (AlertDialogRecord ("Busy", "Wait.", "Ok")));
        }
        // Announces that the state behind the commands has changed, so that the listings below
        // show the new enabled states.
        getCommandManager().commandStatusChanged();
        EXPECT_EQ (menu ("Insert"), c.insert);
        EXPECT_EQ (menu ("Edit"), c.edit);
        // Dialogs and documents are both removed, so that each case begins with no document open,
        // as the "welcome" state requires.
        while (window->getMainComponent().hasOpenDialog())
            window->getMainComponent().closeDialog (nullptr);
        getDocumentManager().closeAllDocuments();
    }

    // Students and assistants have no Insert title, and the commands stay inactive for them.
    openCaretView();
    for (int role : { 1, 2 })
    {
        setRole (role);
        EXPECT_FALSE (model->getMenuBarNames().contains ("Insert"));
        EXPECT_EQ (menu ("Insert"), "");
        // The command may report that it was handled; the test fails only if the document has
        // gained a child as well.
        for (Commands::Id id : { Commands::insertTextBox, Commands::insertMultipleChoice, Commands::insertStreamingVideo, Commands::insertLineBreak, Commands::insertPageBreak })
            EXPECT_FALSE (getCommandManager().invokeDirectly (makeCommandId (id, 0), false)
                          && getDocumentManager().getActiveDocument()->getDocumentTree().getNumChildren() > 0)
                << role << " " << id;
    }
}

namespace
{
// The id of the menu item with the text, searched through submenus; 0 when absent.
int findMenuItemId (const juce::PopupMenu& menu, const juce::String& text)
{
    // With true the iterator also enters submenus, and the first item with the text wins. A
    // submenu's title would give 0 as well, so callers check the result before using it.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;
    return 0;
}
} // namespace

TEST_F (MenuBarTest, InsertItemsPlaceTheirElementAtTheCaretAndTheKeysUndoAndRedo)
{
    start();
    setRole (4);
    auto& view = openCaretView();
    // A ValueTree is a handle to shared data, so this copy sees the insertions made by the
    // commands.
    auto tree = view.document->getDocumentTree();
    const struct
    {
        const char* item;
        const char* type;
    } cases[] = {
        { "Add Text Box", "vl2textBox" },
        { "Add Multiple Choice", "MultipleChoice" },
        { "Insert Page Break", "pageBreak" },
        { "Insert Line Break", "lineBreak" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        getCommandManager().commandStatusChanged();
        // Index 2 is where "Insert" stands in the teacher's bar.
        const int id = findMenuItemId (model->getMenuForIndex (2, "Insert"), c.item);
        ASSERT_NE (id, 0);
        // The element of each round stays in the tree after the redo, so this is 0, 1, 2 and 3
        // over the four cases.
        const int before = tree.getNumChildren();
        ASSERT_TRUE (getCommandManager().invokeDirectly (id, false));
        ASSERT_EQ (tree.getNumChildren(), before + 1);
        // The caret is at the end of the document, so the new element becomes the last child, at
        // the index that was the count before.
        EXPECT_EQ (tree.getChild (before).getType().toString(), c.type);

        // ctrl+Z through the window's peer takes the insertion back, ctrl+R puts it back.
        ASSERT_NE (window->getPeer(), nullptr);
        // Sent through the peer, as a real key press would be, so that the path from the key to
        // the command is tested too.
        EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_EQ (tree.getNumChildren(), before);
        EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_EQ (tree.getNumChildren(), before + 1);
    }

    // With the caret in a nested buffer nothing is inserted, even when invoked from code.
    view.caretInDocument = false;
    const int before = tree.getNumChildren();
    // The result is ignored, because only the unchanged number of children counts.
    for (Commands::Id id : { Commands::insertTextBox, Commands::insertMultipleChoice, Commands::insertStreamingVideo, Commands::insertLineBreak, Commands::insertPageBreak })
        getCommandManager().invokeDirectly (makeCommandId (id, 0), false);
    EXPECT_EQ (tree.getNumChildren(), before);
}

TEST_F (MenuBarTest, AStudentCannotUndoPastTheStartOfTheWork)
{
    start();
    auto& view = openCaretView();
    auto& undo = view.document->getUndoManager();
    auto tree = view.document->getDocumentTree();
    undo.beginNewTransaction ("authoring");
    tree.setProperty ("teacher", 1, &undo);
    // A transaction with this name marks the start of the student's work, and undo stops in front
    // of it. Here the "authoring" step lies below the mark and the "started" property belongs to
    // the mark itself.
    undo.beginNewTransaction ("vlt3:sm");
    tree.setProperty ("started", 1, &undo);
    setRole (1);
    // Asks the window for the command's flags directly, so the answer does not depend on a menu
    // having been rebuilt.
    const auto undoEnabled = [this]
    {
        juce::ApplicationCommandInfo info (makeCommandId (Commands::editUndo, 0));
        window->getCommandInfo (info.commandID, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    };
    // The history holds two steps, but the mark is the next one to undo, so a student may not go
    // further.
    EXPECT_FALSE (undoEnabled());
    getCommandManager().invokeDirectly (makeCommandId (Commands::editUndo, 0), false);
    EXPECT_TRUE (tree.hasProperty ("started"));
    // The student's own steps after it can be undone, down to the start again.
    undo.beginNewTransaction ("answer");
    tree.setProperty ("answer", 1, &undo);
    EXPECT_TRUE (undoEnabled());
    // The "answer" step lies above the mark, so this undo succeeds and brings the mark back to the
    // top of the history.
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::editUndo, 0), false));
    EXPECT_FALSE (tree.hasProperty ("answer"));
    EXPECT_TRUE (tree.hasProperty ("started"));
    EXPECT_FALSE (undoEnabled());

    // "Select All" and "Deselect All" are listed by no target and never active.
    for (Commands::Id id : { Commands::editSelectAll, Commands::editDeselectAll })
    {
        // The two commands can be looked up and have names, yet they are not registered with the
        // command manager, so no key or menu item leads to them.
        auto* command = Commands::getCommand (id);
        ASSERT_NE (command, nullptr);
        EXPECT_FALSE (command->isEnabled (*app, window, view.document, 4, 0));
        EXPECT_EQ (getCommandManager().getCommandForID (makeCommandId (id, 0)), nullptr);
    }
    EXPECT_EQ (Commands::getCommand (29)->getName (0), "Select All");
    EXPECT_EQ (Commands::getCommand (30)->getName (0), "Deselect All");
}

namespace
{
// The smallest panel that can be hosted. Its name has to equal the key it is registered under,
// because the edit panel is searched by that name.
struct FakeGeneratorPanel : ControlPanel
{
    explicit FakeGeneratorPanel (EditPanel& owner) : ControlPanel ("PitchGeneratorControls", &owner) {}
};
} // namespace

TEST_F (MenuBarTest, TheGeneratorItemsShowTheirPanelsInTheEditPanel)
{
    // Registered before start, so that the factory is known by the time the window and its edit
    // panel exist.
    getPanelFactories().setControlPanel ("PitchGeneratorControls",
                                         [] (EditPanel& owner) { return std::make_unique<FakeGeneratorPanel> (owner); });
    start();
    setRole (4);
    openCaretView();
    getCommandManager().commandStatusChanged();
    auto& editPanel = window->getMainComponent().getEditPanel();
    auto* panel = editPanel.findControlPanel ("PitchGeneratorControls");
    ASSERT_NE (panel, nullptr);

    const int id = findMenuItemId (model->getMenuForIndex (2, "Insert"), "Show Pitch Generator");
    // The sub-index picks the generator, counted from 1 in menu order: SATB is 1 and Pitch is 6.
    ASSERT_EQ (id, makeCommandId (Commands::generateScore, 6));
    ASSERT_TRUE (getCommandManager().invokeDirectly (id, false));
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (editPanel.isShowingPanel());

    // A generator without a hosted panel shows none ("Nothing selected").
    ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::generateScore, 1), false));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (editPanel.isShowingPanel());

    auto* generate = Commands::getCommand (32);
    ASSERT_NE (generate, nullptr);
    // The empty entries at both ends check that sub-indexes outside 1 to 6 give an empty name.
    const char* names[] = { "", "Show SATB Generator", "Show Roman Generator", "Show Chord Generator",
                            "Show Scale Generator", "Show Interval Generator", "Show Pitch Generator", "" };
    for (int sub = 0; sub <= 7; ++sub)
        EXPECT_EQ (generate->getName (sub), names[sub]) << sub;
}

TEST_F (MenuBarTest, ATeachersStreamingAudioListsTheMediaAndInsertsTheChosenOne)
{
    start (true);
    setRole (4);
    auto& view = openCaretView();
    getCommandManager().commandStatusChanged();
    // Kept in a variable because the id of "Title c" is looked up in it again below.
    auto insert = model->getMenuForIndex (2, "Insert");
    const auto listing = listMenu (insert);
    // The round brackets show plain items, and the numbers run on from 2 to 3 across the separator
    // between the collections.
    EXPECT_TRUE (listing.contains ("Streaming Audio\n  ## Warm-ups\n  Title a (37/1)\n  Title b (37/2)\n  ---\n"
                                   "  ## Listening\n  Title c (37/3)\n"))
        << listing;

    // The third title inserts media index 2: the second collection's only item.
    auto margin = view.document->getDocumentTree();
    // The item carries sub-index 3, which is one more than the media index. The second argument is
    // the position of "Insert" in the bar.
    model->menuItemSelected (findMenuItemId (insert, "Title c"), 2);
    const auto printed = margin.toXmlString();
    // The quotes make this match a whole attribute value, so a letter inside another word does not
    // count.
    EXPECT_TRUE (printed.contains ("\"c\"")) << printed;
    EXPECT_FALSE (printed.contains ("\"a\""));

    // A developer's submenu stays empty.
    setRole (8);
    EXPECT_TRUE (listMenu (model->getMenuForIndex (2, "Insert")).contains ("Streaming Audio off\n---"));
    // Chosen after the window went away: nothing happens.
    setRole (4);
    // Clears the modified marks so that closing everything does not wait for an answer about
    // unsaved changes.
    for (auto* document : getDocumentManager().getDocuments())
        document->setModified (false);
    getDocumentManager().closeAll();
    // The window goes away through posted messages, so these have to be delivered before it can be
    // expected to be gone.
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_EQ (getDocumentManager().getMainWindow(), nullptr);
    // Sub-index 1 is a valid title, so the missing window is the only reason for nothing to
    // happen.
    model->menuItemSelected (makeCommandId (Commands::streamingAudioMedia, 1), 2);
    EXPECT_EQ (getDocumentManager().getMainWindow(), nullptr);
}
