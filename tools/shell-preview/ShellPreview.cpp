// shell-preview: starts the application's shell with one of the fixed pages in front and
// shows the main window's content in a given state, or writes it to a PNG once the slides
// have ended.

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/Pages.h"
#include "app/ShellViewHost.h"
#include "app/Veltrana3.h"
#include "app/main/ApplicationWiring.h"
#include "musicxml/dialogs/ScoreDialogs.h"
#include "app/ui/PanelFactories.h"
#include "app/Commands.h"
#include "document/ElementTrees.h"
#include "document/DocumentBuffer.h"
#include "document/LayoutLock.h"
#include "layout/AreaBase.h"
#include "layout/DocumentView.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
const char* const usage =
    "usage: shell-preview [--page welcome|preferences|about] [--edit-panel] [--alert TITLE]...\n"
    "                     [--role N] [--key C]... [--new-document] [--menu NAME]\n"
    "                     [--dialog MusicXmlDialog|ScoreChooserDialog] [--file F]\n"
    "                     [--screenshot OUT.png]\n"
    "Shows the main window's content: the page in front (default welcome), the edit panel slid\n"
    "in, and one in-window alert per --alert, stacked in order. --role sets the user's role\n"
    "(0 signed out, 1 student, 2 assistant, 4 teacher, 8 developer; nobody is signed in);\n"
    "each --key presses ctrl and the letter C in the window, in order. With --screenshot the\n"
    "content is written as a PNG once the slides have ended, and the program exits.\n"
    "--new-document opens a new document in front. --menu prints the menu of that title on\n"
    "the bar (one item a line, \"off\" when inactive) and, with --screenshot, pictures the\n"
    "whole window with that menu open.\n"
    "--dialog shows that dialog as a teacher sees it (role 4 unless --role says otherwise);\n"
    "--file F is the file the import dialog reads.\n"
    "Settings are read from and written to a temporary folder, never the user's.\n"
    "--inspect text-box|multiple-choice|page-setup opens a new document and shows that inspector\n"
    "(the element is inserted and the caret put into its text; page-setup runs Page Setup...).\n"
    "\n"
    "Examples:\n"
    "  shell-preview --page welcome --edit-panel --screenshot welcome.png\n"
    "  shell-preview --role 4 --new-document --menu Insert --screenshot menu.png\n"
    "Exits 0 on success, 2 on bad arguments, naming the argument.\n";

// What main's argument loop collects. An empty string means that the option was not given; page
// alone starts with a usable value.
struct Options
{
    juce::String page = "welcome";
    bool editPanel = false;
    juce::StringArray alerts;
    juce::String screenshot;
    int role = 0;
    juce::StringArray keys;
    bool newDocument = false;
    juce::String menu;
    juce::String dialog;
    juce::String file;
    // Tells an explicit --role 0 from no --role, since --dialog raises the role to 4 just in the
    // second case.
    bool roleGiven = false;
    juce::String inspect;
};

// One line per item, submenu items indented, "---" for separators.
void printMenu (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    // The iterator stays on one level of the menu, and the recursion below goes into submenus, so
    // that each level can add its own two spaces of indent.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            std::cout << indent << "---\n";
        else
            std::cout << indent << item.text << (item.isEnabled ? "" : " (off)") << "\n";
        if (item.subMenu != nullptr)
            printMenu (*item.subMenu, indent + "  ");
    }
}

// Exit code 2 with the message.
int fail (const juce::String& message)
{
    std::cerr << "shell-preview: " << message << "\n" << usage;
    return 2;
}

// The application's steps with the built resources, no secret store, no audio device and
// the chosen page in front.
class PreviewSteps : public StartupSteps
{
public:
    explicit PreviewSteps (juce::String pageName) : page (std::move (pageName)) {}

    std::unique_ptr<PasswordStore> createPasswordStore() override { return nullptr; }
    std::unique_ptr<Globals> createGlobals (PasswordStore* passwords) override
    {
        return std::make_unique<Globals> (juce::File (VELTRANA_RESOURCES_DIR), passwords);
    }
    void openAudioDevice (juce::AudioDeviceManager&, const juce::XmlElement*) override {}
    void openFirstWindow (Veltrana3&, int) override
    {
        // Names other than the two tested end in the welcome page; main has already refused
        // unknown ones. The document manager takes over the view.
        std::unique_ptr<ViewBase> view;
        if (page == "preferences")
            view = std::make_unique<Preferences> (*getGlobals());
        else if (page == "about")
            view = std::make_unique<AboutComponent> (getGlobals()->isLabBuild());
        else
            view = std::make_unique<WelcomeComponent>();
        getDocumentManager().addView (std::move (view), true);
    }

private:
    juce::String page;
};

// Runs the message loop for about the given time, in slices of 10 ms, and then returns. Timers,
// animations and posted messages go on meanwhile, which a plain sleep on this thread would
// prevent.
void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Puts the caret of the front document view before the second character of the element's
// text, once the layout thread has placed it; false when it never was.
bool putCaretIntoText (const juce::ValueTree& element)
{
    auto* view = dynamic_cast<DocumentView*> (getDocumentManager().getActiveView());
    auto* buffer = Element::getBuffer (element);
    if (view == nullptr || buffer == nullptr)
        return false;
    // Index 1 is the second element of the text's buffer; its area is what the loop below looks
    // for.
    const auto glyph = buffer->getElementTree (1);
    // Up to 250 tries 20 ms apart, so about five seconds before it gives up.
    for (int waited = 0; waited < 5000; waited += 20)
    {
        {
            // The lock covers the walk over the areas and the placing of the caret. It ends with
            // this block, before pump, so that it is not held during the wait between tries.
            ScopedLayoutLock lock (view->getLayoutEngine());
            // Value trees compare equal when they refer to the same node, so another element with
            // the same letter does not match.
            for (auto* a = view->getLayoutEngine()->getRoot(); a != nullptr; a = a->nextInLayoutOrder())
                if (a->showsBufferElement() && a->isPlaced() && a->getElementTree() == glyph)
                {
                    // The cursor is placed and updated before the selection starts at it; the
                    // other order would start the selection at the old place.
                    view->getCursor().setArea (a, Cursor::Edge::leading);
                    view->getCursor().update (true);
                    view->getSelection().startAt (view->getCursor());
                    return true;
                }
        }
        pump (20);
    }
    return false;
}
} // namespace

// Reads and checks the arguments, then starts the application with its settings in a temporary
// folder and applies the options in a fixed order: panel, alerts, role, dialog, document,
// inspector, keys, menu. It ends with a picture or with the running message loop. Bad arguments
// return at once; once the application is being started, failures are kept in code so that the
// clean-up at the end still runs.
int main (int argc, char** argv)
{
    Options options;
    // Paths are taken from the folder the tool started in (starting the shell moves it).
    const auto startFolder = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        // A value is taken as it stands, even if it looks like an option: in "--page --edit-panel"
        // the page is named "--edit-panel", which the check after the loop refuses.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--edit-panel")
            options.editPanel = true;
        else if (arg == "--new-document")
            options.newDocument = true;
        else if (arg == "--menu" && hasValue)
            options.menu = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--page" && hasValue)
            options.page = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--alert" && hasValue)
            options.alerts.add (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--screenshot" && hasValue)
            options.screenshot = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--role" && hasValue)
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            // The digit test comes first because getIntValue would read "4x" as 4. As i has
            // already moved on, the message gives the position of the value: for "--role 3" alone
            // it says argument 2.
            if (! value.containsOnly ("0123456789") || ! juce::Array<int> { 0, 1, 2, 4, 8 }.contains (value.getIntValue()))
                return fail ("argument " + juce::String (i) + ": --role: unknown role '" + value + "' (0, 1, 2, 4 or 8)");
            options.role = value.getIntValue();
            options.roleGiven = true;
        }
        else if (arg == "--key" && hasValue)
        {
            const auto value = juce::String::fromUTF8 (argv[++i]);
            if (value.length() != 1 || ! juce::CharacterFunctions::isLetter (value[0]))
                return fail ("argument " + juce::String (i) + ": --key: '" + value + "' is not one letter");
            // Lower case makes C and c the same key press.
            options.keys.add (value.toLowerCase());
        }
        else if (arg == "--dialog" && hasValue)
            options.dialog = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--file" && hasValue)
            options.file = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--inspect" && hasValue)
        {
            options.inspect = juce::String::fromUTF8 (argv[++i]);
            if (! juce::StringArray { "text-box", "multiple-choice", "page-setup" }.contains (options.inspect))
                return fail ("argument " + juce::String (i) + ": --inspect: unknown inspector '" + options.inspect + "'");
            // The inspector appears in the edit panel and needs a document to insert into, so both
            // options are switched on with it.
            options.newDocument = options.editPanel = true;
        }
        else if (! hasValue && (arg == "--page" || arg == "--alert" || arg == "--screenshot" || arg == "--role" || arg == "--key"
                              || arg == "--menu" || arg == "--dialog" || arg == "--file" || arg == "--inspect"))
            return fail ("argument " + juce::String (i) + ": " + arg + " needs a value");
        else
            return fail ("argument " + juce::String (i) + ": unknown option '" + arg + "'");
    }
    // Checked after the loop, so if --page is repeated the last one counts.
    if (options.page != "welcome" && options.page != "preferences" && options.page != "about")
        return fail ("--page: unknown page '" + options.page + "' (welcome, preferences or about)");
    if (options.dialog.isNotEmpty() && options.dialog != "MusicXmlDialog" && options.dialog != "ScoreChooserDialog")
        return fail ("--dialog: unknown dialog '" + options.dialog + "' (MusicXmlDialog or ScoreChooserDialog)");
    if (options.dialog.isNotEmpty() && ! options.roleGiven)
        options.role = 4;
    // Tested before JUCE's GUI starts below, so that a missing display ends in a message and exit
    // code 2.
    if (std::getenv ("DISPLAY") == nullptr)
        return fail ("no display: set DISPLAY (or run under xvfb-run)");

    // Settings in a folder of our own, removed at the end.
    juce::TemporaryFile configFolder;
    // TemporaryFile just picks a name, so the folder has to be made.
    configFolder.getFile().createDirectory();
    // This must come before the application is made, so that it finds the temporary folder when it
    // looks up its settings. The 1 replaces a value the user has already set.
    setenv ("XDG_CONFIG_HOME", configFolder.getFile().getFullPathName().toRawUTF8(), 1);

    // The block below bounds the life of the GUI and the application. Both are gone before the
    // settings folder is deleted, and app, declared after gui, is destroyed first.
    int code = 0;
    {
        // JUCE regards a process as a standalone application when this function is set, so it is
        // set before the GUI initialiser. The instance in use is the one made below.
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Veltrana3(); };
        juce::ScopedJuceInitialiser_GUI gui;
        // The application wired and made as the program's main does.
        wireApplication();
        Veltrana3WithImport app (std::make_unique<PreviewSteps> (options.page));
        app.initialise ({});
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        // Both are tested because everything after this works through the main window.
        if (! app.isInitialised() || window == nullptr)
            code = fail ("the application did not start");
        else
        {
            auto& content = window->getMainComponent();
            if (options.editPanel)
                content.setPanelShown (content.getEditPanel(), true);
            for (const auto& title : options.alerts)
                app.showAlert (AlertDialogRecord (title, "Shown by shell-preview.", "Ok"), nullptr);
            // Set before the dialog, the new document and the menu are made, so that they find the
            // role in place.
            app.getUserData().setProperty ("role", options.role, nullptr);
            if (options.dialog.isNotEmpty())
            {
                auto panel = getPanelFactories().makePanel (options.dialog);
                // Ownership moves in two steps: the panel is released once the cast has shown that
                // it is a dialog, and then goes to showDialog. A panel of another type stays with
                // its pointer and is deleted. The dialog is used again for the import, so it has
                // to outlive the call to showDialog.
                if (auto* dialog = dynamic_cast<Dialog*> (panel.get()))
                {
                    panel.release();
                    content.showDialog (std::unique_ptr<Dialog> (dialog));
                    std::cout << options.dialog << " shown\n";
                    if (options.file.isNotEmpty())
                    {
                        const auto file = startFolder.getChildFile (options.file);
                        std::cout << file.getFileName() << (importIntoDialog (*dialog, file) ? ": read\n" : ": not read\n");
                    }
                }
                else
                {
                    // Reported on standard output without touching code, so the run goes on and
                    // can still exit with 0.
                    std::cout << options.dialog << ": not available\n";
                }
            }
            if (options.newDocument)
            {
                getDocumentManager().newDocument (true);
                // The caret has a place once the layout thread has laid the page out.
                for (int waited = 0; waited < 5000 && ! window->canInsert(); waited += 20)
                    pump (20);
            }
            // The false makes the command run inside this call and not later from the message
            // loop.
            if (options.inspect == "page-setup")
                getCommandManager().invokeDirectly (makeCommandId (Commands::pageSetup, 0), false);
            else if (options.inspect.isNotEmpty())
            {
                auto* document = getDocumentManager().getActiveDocument();
                if (options.inspect == "text-box")
                    window->insertTextBox();
                else
                    window->insertMultipleChoice();
                auto* buffer = document != nullptr ? Element::getBuffer (document->getDocumentTree()) : nullptr;
                // The document is new, so its first element is taken to be the box just inserted.
                const auto element = buffer != nullptr ? buffer->getElementTree (0) : juce::ValueTree();
                // A failure here does not stop the keys and the menu below, but it does rule out
                // the picture and the message loop, which need code to be 0.
                if (! putCaretIntoText (element))
                    code = fail ("--inspect: the caret found no place in the " + options.inspect);
            }
            if (options.inspect.isNotEmpty())
                std::cout << "edit panel: " << (content.getEditPanel().getTitle().isEmpty() ? juce::String ("Nothing selected")
                                                                                          : content.getEditPanel().getTitle())
                          << "\n";
            // Other programs on the display, or the view a key opened, may hold the focus:
            // the window is named as the commands' target, so that each key reaches the
            // window's commands whatever has the focus.
            if (! options.keys.isEmpty())
                getCommandManager().setFirstCommandTarget (window);
            for (const auto& key : options.keys)
            {
                // The key goes straight to the window's peer, without passing through the display
                // server. JUCE's command modifier is ctrl on Linux.
                if (! window->getPeer()->handleKeyPress (juce::KeyPress (key[0], juce::ModifierKeys::commandModifier, 0)))
                    std::cout << "ctrl+" << key << ": no active command\n";
                // Lets the work that one key has posted run before the next key arrives.
                pump (50);
            }

            auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
            // Stays at -1 unless --menu names a menu on the bar; the screenshot step uses it to
            // choose between the content and the whole window.
            int menuIndex = -1;
            if (options.menu.isNotEmpty())
            {
                // Other programs on the display may hold the focus: the window is named as
                // the commands' target so that the items show the window's states.
                getCommandManager().setFirstCommandTarget (window);
                pump (50);
                auto* model = getMainMenuModel();
                menuIndex = model != nullptr ? model->getMenuBarNames().indexOf (options.menu) : -1;
                // Setting code here also protects the picture step: it calls showMenu on bar
                // without a test, which holds because a missing bar has already made code nonzero.
                if (menuIndex < 0 || bar == nullptr)
                    code = fail ("--menu: no menu '" + options.menu + "' on the bar");
                else
                    printMenu (model->getMenuForIndex (menuIndex, options.menu));
            }

            if (code == 0 && options.screenshot.isNotEmpty())
            {
                // The slides started above need their full time; the extra 300 ms leaves room for
                // the last repaint.
                pump (MainComponent::slideMilliseconds + 300);
                auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
                if (menuIndex >= 0)
                {
                    // The window with its bar, and the open menu's own window drawn over it.
                    bar->showMenu (menuIndex);
                    // The menu opens in a window of its own, which needs the message loop to
                    // appear and be laid out.
                    pump (300);
                    image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
                    juce::Graphics g (image);
                    auto& desktop = juce::Desktop::getInstance();
                    // Visits the desktop's top-level components and draws the visible ones other
                    // than the main window, as a snapshot of the window does not include them.
                    for (int i = 0; i < desktop.getNumComponents(); ++i)
                        if (auto* popup = desktop.getComponent (i); popup != nullptr && popup != window && popup->isVisible())
                        {
                            // Turns screen positions into positions in the image: with the window
                            // at (100, 50), a menu at (140, 80) is drawn at (40, 30).
                            const auto at = popup->getScreenPosition() - window->getScreenPosition();
                            g.drawImageAt (popup->createComponentSnapshot (popup->getLocalBounds(), true, 1.0f), at.x, at.y);
                        }
                    // The menu is closed and given time to go before the application shuts down.
                    juce::PopupMenu::dismissAllActiveMenus();
                    pump (50);
                }
                const juce::File out = startFolder.getChildFile (options.screenshot);
                // FileOutputStream appends to an existing file, so an old picture has to go first.
                out.deleteFile();
                juce::FileOutputStream stream (out);
                juce::PNGImageFormat png;
                if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
                    code = fail (options.screenshot + ": cannot write the picture");
                else
                    std::cout << "wrote " << options.screenshot << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
            }
            else if (code == 0)
            {
                // Until the window's close button ends the message loop.
                juce::MessageManager::getInstance()->runDispatchLoop();
            }
        }
        // The command manager holds a plain pointer to the window, so it is cleared before
        // shutdown takes the window away.
        getCommandManager().setFirstCommandTarget (nullptr);
        // Ends the modal components still open, such as alerts nobody answered, from the front one
        // back. Each one ended brings the next to index 0, until none is left.
        while (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            modal->exitModalState (0);
        app.shutdown();
    }
    // Comes after the block so that settings written during shutdown still find their folder and
    // are removed with it.
    configFolder.getFile().deleteRecursively();
    return code;
}
