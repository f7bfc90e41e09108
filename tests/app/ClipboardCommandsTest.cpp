#include "WindowTestSupport.h"
#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/EditCommands.h"
#include "app/MainComponent.h"
#include "app/MainMenuModel.h"
#include "app/MainWindow.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "layout/ApplicationClipboard.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace clipboardtest
{
// The application clipboard with a system clipboard of its own in memory, so that tests
// running beside this one on the same display cannot change what it holds.
struct InMemorySystemClipboard : ApplicationClipboard
{
    void copyTextToSystem (const juce::String& newText) override { systemText = newText; }
    juce::String getSystemText() override
    {
        ++asks;
        return systemText;
    }
    juce::String systemText;
    int asks = 0;
};

// The flow of a container: the characters of its glyphs, each element with a buffer of its
// own in braces after its type, other elements as <type>; the terminator that ends every
// buffer (an empty glyph, or a text's closing newline) is left out.
juce::String flowOf (const juce::ValueTree& container)
{
    juce::String text;
    auto* buffer = Element::getBuffer (container);
    if (buffer == nullptr)
        return text;
    for (int i = 0; i + 1 < static_cast<int> (buffer->size()); ++i)
    {
        const auto tree = buffer->getElementTree (i);
        if (Element::getBuffer (tree) != nullptr)
            text << tree.getType().toString() << "{" << flowOf (tree) << "}";
        else if (const int c = DocumentBufferElement::getCharacter (tree); c != 0)
            text << juce::String::charToString (static_cast<juce::juce_wchar> (c));
        else if (! tree.hasType ("glyph"))
            text << "<" << tree.getType().toString() << ">";
    }
    return text;
}

struct ClipboardWindowTest : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the test scripts start Xvfb)";
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        getApplicationFactories().makeDocumentView = [] (Document& d) { return makeShellDocumentView (d); };
        app = std::make_unique<Veltrana3> (std::make_unique<HeadlessWindowSteps>());
        ASSERT_NO_FATAL_FAILURE (initialiseWindowApp (*app, window));
        model = getMainMenuModel();
        ASSERT_NE (model, nullptr);
        getCommandManager().setFirstCommandTarget (window);
        globals = getGlobals();
        ASSERT_NE (globals, nullptr);
    }
    void TearDown() override
    {
        getApplicationFactories().makeDocumentView = nullptr;
        if (app == nullptr)
            return;
        shutDownWindowApp (app);
        gui = nullptr;
    }

    void setRole (int role)
    {
        app->getUserData().setProperty ("role", role, nullptr);
        EXPECT_TRUE (deliverPostedMessages());
    }
    // A new document in a real document view, laid out, in front.
    DocumentView& openView()
    {
        auto [document, viewBase] = getDocumentManager().newDocument (true);
        view = dynamic_cast<DocumentView*> (viewBase);
        EXPECT_NE (view, nullptr);
        settle();
        return *view;
    }
    void settle() { view->finishLayoutNow (layoutThread); }
    juce::ValueTree documentTree() { return view->getDocument()->getDocumentTree(); }
    juce::String flow() { return flowOf (documentTree()); }

    // The view takes the keyboard focus when it can (other windows on the same display may
    // hold it). Keys through the peer then reach the view first, else the window's key
    // mappings: either way the same clipboard and commands answer.
    void focusView()
    {
        for (int i = 0; i < 50 && ! view->hasKeyboardFocus (false); ++i)
        {
            window->toFront (true);
            view->grabKeyboardFocus();
            pumpWindowEventsFor (20);
        }
    }
    // A key through the window's peer, as the user presses it; the layout follows.
    bool press (const juce::KeyPress& key)
    {
        const bool used = window->getPeer()->handleKeyPress (key);
        settle();
        return used;
    }
    // A key to the view's own key handling (what the peer hands the focused view).
    bool viewKey (const juce::KeyPress& key)
    {
        const bool used = view->keyPressed (key);
        settle();
        return used;
    }
    void type (const juce::String& text)
    {
        for (auto c : text)
            viewKey (juce::KeyPress (static_cast<int> (c), {}, c));
    }
    void selectBackwards (int characters)
    {
        for (int i = 0; i < characters; ++i)
            viewKey (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
    }
    // The caret moves one place per arrow key, from where it stands, whatever is selected.
    void toEnd()
    {
        for (int i = 0; i < 20; ++i)
            viewKey (juce::KeyPress (juce::KeyPress::rightKey));
    }
    bool pressCommandKey (char character)
    {
        return press (juce::KeyPress (character, juce::ModifierKeys::commandModifier, 0));
    }

    juce::ApplicationCommandInfo info (Commands::Id id)
    {
        juce::ApplicationCommandInfo result (makeCommandId (id, 0));
        window->getCommandInfo (result.commandID, result);
        return result;
    }
    bool enabled (Commands::Id id) { return (info (id).flags & juce::ApplicationCommandInfo::isDisabled) == 0; }
    // "Cut", "Copy", "Paste", "Delete": '+' when active, '-' when not.
    juce::String clipboardCommandStates()
    {
        juce::String states;
        for (Commands::Id id : { Commands::editCut, Commands::editCopy, Commands::editPaste, Commands::editDelete })
            states << (enabled (id) ? "+" : "-");
        return states;
    }
    // Runs the Edit menu's item with the text as the menu does.
    bool chooseEditItem (const juce::String& text)
    {
        getCommandManager().commandStatusChanged();
        // The iterator holds a reference: the menu stays alive while it runs.
        const auto menu = model->getMenuForIndex (1, "Edit");
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text)
                return it.getItem().isEnabled && getCommandManager().invoke (juce::ApplicationCommandTarget::InvocationInfo (it.getItem().itemID), false);
        return false;
    }
    InMemorySystemClipboard& useInMemoryClipboard()
    {
        auto clipboard = std::make_unique<InMemorySystemClipboard>();
        auto& result = *clipboard;
        globals->setClipboard (std::move (clipboard));
        return result;
    }

    ScopedConfigHome config;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<Veltrana3> app;
    LayoutThread layoutThread;
    MainWindow* window = nullptr;
    juce::MenuBarModel* model = nullptr;
    Globals* globals = nullptr;
    DocumentView* view = nullptr;
};
} // namespace clipboardtest

using namespace clipboardtest;

TEST_F (ClipboardWindowTest, TheCommandsNamesKeysAndTheEditMenu)
{
    const struct
    {
        Commands::Id id;
        const char* name;
        int key; // 0: none
    } cases[] = {
        { Commands::editCut, "Cut", 'x' }, { Commands::editCopy, "Copy", 'c' }, { Commands::editPaste, "Paste", 'v' }, { Commands::editDelete, "Delete", 0 },
    };
    for (const auto& c : cases)
    {
        auto* command = Commands::getCommand (c.id);
        ASSERT_NE (command, nullptr) << c.name;
        EXPECT_EQ (command->getName (0), c.name);
        const auto key = command->getDefaultKeyPress();
        if (c.key == 0)
        {
            EXPECT_FALSE (key.isValid()) << c.name;
            continue;
        }
        EXPECT_EQ (key, juce::KeyPress (c.key, juce::ModifierKeys::commandModifier, 0)) << c.name;
        // The window's key mappings carry the key.
        EXPECT_TRUE (getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (makeCommandId (c.id, 0)).contains (key))
            << c.name;
    }
    openView();
    getCommandManager().commandStatusChanged();
    juce::StringArray items;
    const auto menu = model->getMenuForIndex (1, "Edit");
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.add (it.getItem().isSeparator ? "---" : it.getItem().text);
    EXPECT_EQ (items.joinIntoString ("|"), "Undo|Redo|---|Cut|Copy|Paste|Delete");
}

TEST_F (ClipboardWindowTest, TypeSelectCopyPasteCutAndUndoOnTheRealWindow)
{
    setRole (4);
    openView();
    focusView();
    globals->getClipboard().clear();

    type ("Hello");
    EXPECT_EQ (flow(), "vl2textBox{Hello}");
    EXPECT_EQ (clipboardCommandStates().substring (0, 2), "--"); // nothing selected yet

    // Select "llo" with the keys and copy it with ctrl+C: the Copy command puts the elements
    // on the application clipboard and their text on the system clipboard.
    selectBackwards (3);
    EXPECT_EQ (clipboardCommandStates().substring (0, 2), "++");
    EXPECT_TRUE (enabled (Commands::editDelete));
    EXPECT_TRUE (pressCommandKey ('c'));
    EXPECT_EQ (globals->getClipboard().getNumElements(), 3u);
    EXPECT_EQ (globals->getClipboard().getText(), "llo");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "llo");
    EXPECT_TRUE (globals->hasClipboardContent());
    EXPECT_EQ (flow(), "vl2textBox{Hello}");

    // To the end and paste with ctrl+V, then once more through the Edit menu.
    toEnd();
    EXPECT_TRUE (enabled (Commands::editPaste));
    EXPECT_TRUE (pressCommandKey ('v'));
    EXPECT_EQ (flow(), "vl2textBox{Hellollo}");
    ASSERT_TRUE (chooseEditItem ("Paste"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{Hellollollo}");

    // Cut the first "He" through the Edit menu; ctrl+Z through the peer brings it back.
    for (int i = 0; i < 20; ++i)
        viewKey (juce::KeyPress (juce::KeyPress::leftKey));
    for (int i = 0; i < 2; ++i)
        viewKey (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_TRUE (chooseEditItem ("Cut"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{llollollo}");
    EXPECT_EQ (globals->getClipboard().getText(), "He");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "He");
    EXPECT_TRUE (pressCommandKey ('z'));
    EXPECT_EQ (flow(), "vl2textBox{Hellollollo}");
    // ctrl+R puts the cut back.
    EXPECT_TRUE (pressCommandKey ('r'));
    EXPECT_EQ (flow(), "vl2textBox{llollollo}");
}

TEST_F (ClipboardWindowTest, EnablingFollowsSelectionClipboardAndRole)
{
    auto& memory = useInMemoryClipboard();
    setRole (4);
    openView();
    focusView();
    // Two page breaks, then a text box of typed text.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE (getCommandManager().invokeDirectly (makeCommandId (Commands::insertPageBreak, 0), false));
    settle();
    type ("abcd");
    EXPECT_EQ (flow(), "<pageBreak><pageBreak>vl2textBox{abcd}");

    // Cut, Copy, Paste, Delete.
    EXPECT_EQ (clipboardCommandStates(), "----");
    // Text from another program alone makes Paste active.
    memory.systemText = "xy";
    globals->systemClipboardMayHaveChanged(); // as when the window comes back to the front
    EXPECT_EQ (clipboardCommandStates(), "--+-");
    selectBackwards (2);
    EXPECT_EQ (clipboardCommandStates(), "++++");
    memory.systemText.clear();
    globals->systemClipboardMayHaveChanged();
    EXPECT_EQ (clipboardCommandStates(), "++-+");

    // A student: the view is in student mode (the role change clears the selection, and the
    // caret steps over whole blocks); only Copy is offered, with a selection.
    setRole (1);
    memory.systemText = "xy";
    globals->systemClipboardMayHaveChanged();
    EXPECT_EQ (clipboardCommandStates(), "----");
    selectBackwards (2);
    EXPECT_EQ (clipboardCommandStates(), "-+--");
    // Invoked from code nothing changes; the keys change nothing either.
    for (Commands::Id id : { Commands::editCut, Commands::editPaste, Commands::editDelete })
        getCommandManager().invokeDirectly (makeCommandId (id, 0), false);
    pressCommandKey ('x');
    pressCommandKey ('v');
    viewKey (juce::KeyPress (juce::KeyPress::deleteKey));
    viewKey (juce::KeyPress ('x', juce::ModifierKeys::commandModifier, 0));
    viewKey (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (flow(), "<pageBreak><pageBreak>vl2textBox{abcd}");
    // Copy works for the student: the page break it selected (a text box is copied only
    // from inside).
    globals->getClipboard().clear();
    ASSERT_TRUE (chooseEditItem ("Copy"));
    EXPECT_GE (globals->getClipboard().getNumElements(), 1u);
    EXPECT_TRUE (globals->hasClipboardContent());

    // Back to the teacher (the role change clears the selection): Paste is offered again.
    setRole (4);
    EXPECT_EQ (clipboardCommandStates(), "--+-");

    // Without a window every edit command is inactive, and performing one does nothing.
    for (int id = 23; id <= 30; ++id)
    {
        auto* command = Commands::getCommand (id);
        ASSERT_NE (command, nullptr) << id;
        EXPECT_FALSE (command->isEnabled (*app, nullptr, nullptr, 4, 0)) << id;
        command->perform (*app, nullptr, nullptr, 0);
    }
    EXPECT_EQ (flow(), "<pageBreak><pageBreak>vl2textBox{abcd}");
}

TEST_F (ClipboardWindowTest, PasteTakesOursOrTheSystemsTextAndDeleteErases)
{
    auto& memory = useInMemoryClipboard();
    setRole (4);
    openView();
    focusView();
    type ("abc");

    // The clipboard's content: copied elements, or else text of another program.
    const struct
    {
        int elements;
        const char* systemText;
        bool content;
    } contents[] = { { 0, "", false }, { 0, "q", true }, { 1, "", true }, { 1, "q", true } };
    for (const auto& c : contents)
    {
        globals->getClipboard().clear();
        if (c.elements > 0)
            globals->getClipboard().addElement (juce::ValueTree ("glyph", { { "character", 'z' } }));
        memory.systemText = c.systemText;
        globals->systemClipboardMayHaveChanged(); // as when the window comes back to the front
        EXPECT_EQ (globals->hasClipboardContent(), c.content) << c.elements << " '" << c.systemText << "'";
    }

    // Copy "bc"; another program then puts its own text on the system clipboard: paste
    // types that text, not our elements.
    selectBackwards (2);
    ASSERT_TRUE (chooseEditItem ("Copy"));
    EXPECT_EQ (memory.systemText, "bc");
    toEnd();
    memory.systemText = "XY";
    ASSERT_TRUE (chooseEditItem ("Paste"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{abcXY}");
    // With our text back on it, our elements go in.
    memory.systemText = "bc";
    ASSERT_TRUE (chooseEditItem ("Paste"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{abcXYbc}");

    // Paste over a selection replaces it; Delete erases one and undo takes it back.
    selectBackwards (4);
    ASSERT_TRUE (chooseEditItem ("Paste"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{abcbc}");
    selectBackwards (3);
    ASSERT_TRUE (chooseEditItem ("Delete"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{ab}");
    EXPECT_FALSE (enabled (Commands::editDelete));
    ASSERT_TRUE (chooseEditItem ("Undo"));
    settle();
    EXPECT_EQ (flow(), "vl2textBox{abcbc}");
}

// Paste's enabled state asks the system clipboard (another program's X selection, which may
// keep us waiting) once, not at every refresh of the menus; again only after the window has
// been left and comes back, when another program may have put text there.
TEST_F (ClipboardWindowTest, PastesEnablingAsksTheSystemClipboardOnceUntilTheWindowIsLeft)
{
    auto& memory = useInMemoryClipboard();
    setRole (4);
    openView();
    focusView();
    globals->getClipboard().clear();
    memory.systemText = "q";
    memory.asks = 0;
    for (int refresh = 0; refresh < 5; ++refresh)
    {
        getCommandManager().commandStatusChanged();
        EXPECT_TRUE (enabled (Commands::editPaste));
        model->getMenuForIndex (1, "Edit");
    }
    EXPECT_EQ (memory.asks, 1);
    memory.systemText = "";
    globals->systemClipboardMayHaveChanged();
    EXPECT_FALSE (enabled (Commands::editPaste));
    EXPECT_FALSE (enabled (Commands::editPaste));
    EXPECT_EQ (memory.asks, 2);
}

TEST_F (ClipboardWindowTest, ViewKeysCannotUndoPastTheStartOfAStudentsWork)
{
    setRole (4);
    openView();
    focusView();
    type ("ab");
    auto& undo = view->getDocument()->getUndoManager();
    undo.beginNewTransaction (DocumentView::studentWorkStart);
    documentTree().setProperty ("started", 1, &undo);
    EXPECT_FALSE (view->canUndo());
    EXPECT_FALSE (enabled (Commands::editUndo));
    // Neither the view's ctrl+Z nor the view's undo goes past it.
    pressCommandKey ('z');
    EXPECT_FALSE (view->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE (view->undo());
    EXPECT_TRUE (documentTree().hasProperty ("started"));
    EXPECT_EQ (flow(), "vl2textBox{ab}");
}

namespace clipboardtest
{
// The commands the command manager invokes, by id.
struct InvokedCommands : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
    {
        ids.push_back (info.commandID);
    }
    void applicationCommandListChanged() override {}
    std::vector<juce::CommandID> ids;
};

enum class Route
{
    inserted, // the view types it
    passedOn, // the view leaves it to the application's key mappings
    refused,  // the view cannot type it and leaves it alone
    kept      // the view keeps the key and types nothing (Tab: the keyboard focus stays on the page)
};

struct KeyRouteCase
{
    const char* name;
    juce::KeyPress key;
    int role;
    const char* place; // "text": at the end of a box of typed text "abc"; "selection": its
                       // last two characters selected; "undone": at its end after one undo;
                       // "page": on the page of a new document, which holds no text box yet
    Route route;
    int command;       // the command the key runs; 0 for none
    const char* flow;  // the document afterwards
    const char* clipboard;
};
} // namespace clipboardtest

// Each key pressed on the real view of the real window, as the window's peer hands it on:
// first to the view's key handling, then, when the view does not use it, to the window's key
// mappings, which invoke the application's commands through the command manager.
TEST_F (ClipboardWindowTest, TheViewTypesTextKeepsTabAndLeavesShortcutsAndRefusedKeysToTheCommands)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    const auto typed = [] (juce::juce_wchar c) { return juce::KeyPress (static_cast<int> (c), {}, c); };
    const KeyRouteCase cases[] = {
        { "letter", typed ('q'), 4, "text", Route::inserted, 0, "vl2textBox{abcq}", "" },
        { "letter on an empty page", typed ('q'), 4, "page", Route::inserted, 0, "vl2textBox{q}", "" },
        { "return", juce::KeyPress (juce::KeyPress::returnKey, {}, '\r'), 4, "text", Route::inserted, 0, "vl2textBox{abc\n}", "" },
        { "student's letter", typed ('q'), 1, "text", Route::refused, 0, "vl2textBox{abc}", "" },
        { "tab", juce::KeyPress (juce::KeyPress::tabKey, {}, '\t'), 4, "text", Route::kept, 0, "vl2textBox{abc}", "" },
        { "alt+letter", juce::KeyPress ('q', juce::ModifierKeys::altModifier, 'q'), 4, "text", Route::passedOn, 0, "vl2textBox{abc}", "" },
        { "ctrl+Z", juce::KeyPress ('z', ctrl, 0), 4, "text", Route::passedOn, Commands::editUndo, "vl2textBox{ab}", "" },
        { "ctrl+R", juce::KeyPress ('r', ctrl, 0), 4, "undone", Route::passedOn, Commands::editRedo, "vl2textBox{abc}", "" },
        { "ctrl+Y", juce::KeyPress ('y', ctrl, 0), 4, "undone", Route::passedOn, 0, "vl2textBox{ab}", "" },
        { "ctrl+C", juce::KeyPress ('c', ctrl, 0), 4, "selection", Route::passedOn, Commands::editCopy, "vl2textBox{abc}", "bc" },
        { "ctrl+X", juce::KeyPress ('x', ctrl, 0), 4, "selection", Route::passedOn, Commands::editCut, "vl2textBox{a}", "bc" },
        { "ctrl+V", juce::KeyPress ('v', ctrl, 0), 4, "text", Route::passedOn, Commands::editPaste, "vl2textBox{abczz}", "zz" },
        // The command's own rule: a student may not paste.
        { "student's ctrl+V", juce::KeyPress ('v', ctrl, 0), 1, "text", Route::passedOn, 0, "vl2textBox{abc}", "zz" },
    };

    auto& memory = useInMemoryClipboard();
    InvokedCommands invoked;
    getCommandManager().addListener (&invoked);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRole (4);
        openView();
        const juce::String place (c.place);
        if (place != "page")
            type ("abc");
        if (place == "selection")
        {
            selectBackwards (2);
        }
        else if (place == "undone")
        {
            ASSERT_TRUE (chooseEditItem ("Undo"));
        }
        setRole (c.role);
        settle();
        globals->getClipboard().clear();
        memory.systemText = "zz";
        globals->systemClipboardMayHaveChanged();
        getCommandManager().commandStatusChanged();
        invoked.ids.clear();

        const bool used = view->keyPressed (c.key);
        EXPECT_EQ (used, c.route == Route::inserted || c.route == Route::kept);
        if (! used)
            getCommandManager().getKeyMappings()->keyPressed (c.key, window);
        settle();

        if (c.command != 0)
        {
            EXPECT_EQ (invoked.ids, std::vector<juce::CommandID> { makeCommandId (static_cast<Commands::Id> (c.command), 0) });
        }
        else
        {
            EXPECT_TRUE (invoked.ids.empty());
        }
        EXPECT_EQ (flow(), juce::String (c.flow));
        EXPECT_EQ (memory.systemText, juce::String (c.clipboard).isEmpty() ? juce::String ("zz") : juce::String (c.clipboard));
    }
    getCommandManager().removeListener (&invoked);
}
