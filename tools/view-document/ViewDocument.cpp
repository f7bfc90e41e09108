// view-document: shows a document in the document view, in a window or driven by a script.

#include "tools/common/ToolCommandLine.h"
#include "tools/view-document/ViewScript.h"

#include "document/LayoutLock.h"

#include <iostream>

namespace
{
const char* const usage =
    "usage: view-document FILE.vlt [--student] [--script SCRIPT] [--width W --height H]\n"
    "                     [--fit width|page] [--keys \"KEY KEY...\"] [--screenshot OUT.png]\n"
    "\n"
    "Shows the document in the document view, laid out by its own engine. A document of the\n"
    "previous generation (\"VSt2\") is converted first, as the program opens one.\n"
    "Without --script a window opens with scroll bars; ctrl+= and ctrl+- zoom, ctrl+0 is\n"
    "actual size, ctrl+1 fits the width and ctrl+2 the page; escape closes it.\n"
    "  --student            the signed-in user is a student (else a teacher)\n"
    "  --width W --height H the size of the window's viewport (default 900 x 700)\n"
    "  --fit width|page     fits the zoom to the viewport\n"
    "  --keys \"...\"         keys pressed in the window after the layout (as in a script)\n"
    "  --screenshot OUT.png draws the window into OUT.png, prints the view's state and exits\n"
    "  --script SCRIPT      runs without a window, a command per line (\"-\" reads stdin),\n"
    "                       the layout finished after each; # starts a comment:\n"
    "    click|press|drag|release X Y [shift]   mouse at X Y (1/100 inch from the desk's corner)\n"
    "    key [shift+][ctrl+][alt+]left|right|up|down|home|end|backspace|delete|return|tab|LETTER\n"
    "    type TEXT                              types the text into the open token editor, else\n"
    "                                           at the caret; \\n a return\n"
    "    token PATH N                           clicks the N-th (from 1) analysis token drawn by\n"
    "                                           the score at PATH: its editor opens\n"
    "    answers PATH                           prints each drawn token's answer as its editor\n"
    "                                           would show it (- for none), in reading order\n"
    "    score FILE                             inserts a score read from a progression text\n"
    "                                           (next to the document) before the caret\n"
    "    cut | copy | paste                     the view's clipboard operations\n"
    "    clipboard TEXT                         another program copies the text (\\n a line feed,\n"
    "                                           \\r a carriage return)\n"
    "    undo | redo                            one step of the document's undo history\n"
    "    style PROPERTY VALUE                   sets the typing style's property (true, false,\n"
    "                                           a number or a word) as the text controls do: one\n"
    "                                           undoable step, the selected text takes it\n"
    "    set PATH PROPERTY VALUE                sets the element's property as its panel does\n"
    "    dump    prints \"INDEX TYPE\" per element of the document's buffer, with a text\n"
    "            box's text (or a glyph's character) in quotes, a newline as \\n\n"
    "    caret PATH before|after                a click there (the selection restarts)\n"
    "    zoom Z | size W H | fit width|page W H | role student|teacher\n"
    "    print   prints \"caret PATH before|after\" (or \"caret none\"), \"selection\n"
    "            PATH..PATH\" (ordered, end excluded) or \"selection none\", and \"view W H\n"
    "            zoom Z\", then the token editor's text, \"editor \\\"TEXT\\\"\", or \"editor\n"
    "            none\"; PATH: buffer indexes from the document down, such as 2/5\n"
    "    image FILE.png                         draws the whole view, children included, into FILE\n"
    "    calls   prints what the view asked of the application since the last calls\n"
    "\n"
    "Examples:\n"
    "  view-document text.vlt --fit page\n"
    "  view-document text.vlt --script caret.script\n"
    "Exits 0 on success, 2 on bad arguments or input (naming the file and line).\n";

// Reports on standard error and gives the exit code 2, which runScript and run hand upward as
// their own result.
int fail (const juce::String& message)
{
    std::cerr << "view-document: " << message << std::endl;
    return 2;
}

// The parsed command line. An empty string means that the option was not given, and run tests the
// strings that way; width and height are those of the viewport, not of the window around it.
struct Options
{
    juce::String input, script, screenshot, fit, keys;
    bool student = false;
    int width = 900, height = 700;
};

// Fills o in one pass over the words, then checks what can be judged only when all have been seen,
// since options and the document may come in any order. On false, error holds the message and o
// may be partly filled.
bool parseArguments (const juce::StringArray& args, Options& o, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        // A reference to the option's own element: value() moves i on to the next word, yet arg
        // still names the option in the messages and in the choice of the field to fill.
        const auto& arg = args[i];
        // Takes the next word whatever it looks like and steps over it, so the loop does not read
        // it again as an option or a document. This is what lets "--script -" through, although a
        // lone dash would otherwise be an unknown option.
        auto value = [&] (juce::String& into) {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };

        if (arg == "--student")
            o.student = true;
        else if (arg == "--script" || arg == "--screenshot" || arg == "--fit" || arg == "--keys")
        {
            if (! value (arg == "--script" ? o.script : arg == "--screenshot" ? o.screenshot : arg == "--fit" ? o.fit : o.keys))
                return false;
        }
        else if (arg == "--width" || arg == "--height")
        {
            juce::String v;
            if (! value (v))
                return false;
            // Allowing digits alone rules out signs and fractions. An empty value passes that test
            // but reads as 0 and fails the lower bound; 50 and 10000 themselves are accepted.
            if (! v.containsOnly ("0123456789") || v.getIntValue() < 50 || v.getIntValue() > 10000)
            {
                error = arg + " needs a whole number from 50 to 10000";
                return false;
            }
            (arg == "--width" ? o.width : o.height) = v.getIntValue();
        }
        else if (arg.startsWith ("-"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (o.input.isNotEmpty())
        {
            error = "more than one document";
            return false;
        }
        else
            o.input = arg;
    }
    if (o.input.isEmpty())
    {
        error = "no document given";
        return false;
    }
    // Checked here because run builds a script command from this word and does not look at the
    // error that command returns.
    if (o.fit.isNotEmpty() && o.fit != "width" && o.fit != "page")
    {
        error = "--fit needs width or page";
        return false;
    }
    return true;
}

// Runs the script line by line on an opened session and stops at the first error, which is
// reported as file, line and message: a bad third line of caret.script gives "caret.script:3:
// ...". What the earlier lines did stays printed.
int runScript (viewscript::Session& session, const Options& o)
{
    juce::String text;
    if (o.script == "-")
    {
        // Standard input is read to its end before the first command runs, so a script from a pipe
        // behaves like one from a file and cannot react to the output.
        std::string all, line;
        while (std::getline (std::cin, line))
            all += line + "\n";
        text = juce::String (juce::CharPointer_UTF8 (all.c_str()));
    }
    else
    {
        const auto file = toolcommon::argumentFile (o.script);
        if (! file.existsAsFile())
            return fail (o.script + ":0: cannot read the file");
        text = file.loadFileAsString();
    }

    juce::StringArray lines;
    // Blank lines are kept as entries, and the session skips them, so i + 1 stays the line number
    // in the script.
    lines.addLines (text);
    for (int i = 0; i < lines.size(); ++i)
    {
        juce::StringArray out;
        const auto error = session.run (lines[i], out);
        for (const auto& l : out)
            std::cout << l << "\n";
        if (error.isNotEmpty())
        {
            // Flushed before the error is written, so that the output of the earlier commands
            // comes first when both streams go to the same place.
            std::cout.flush();
            return fail (o.script + ":" + juce::String (i + 1) + ": " + error);
        }
    }
    std::cout.flush();
    return 0;
}

//==============================================================================
// The window: a viewport scrolling the view, with the zoom keys.
class ViewWindow : public juce::DocumentWindow
{
public:
    // The size given is the viewport's: it is set first, and the window then takes its own size
    // from its content, adding the title bar and border. The viewport does not own the view, which
    // belongs to the session. The focus is asked for last, because a component can take it only
    // once it is showing.
    ViewWindow (viewscript::Session& s, int w, int h)
        : juce::DocumentWindow ("view-document", juce::Colours::darkgrey, juce::DocumentWindow::closeButton), session (s)
    {
        setUsingNativeTitleBar (false);
        viewport.setViewedComponent (&session.getView(), false);
        viewport.setScrollBarsShown (true, true);
        viewport.setSize (w, h);
        setContentNonOwned (&viewport, true);
        setName ("view-document - " + session.getView().getViewName());
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
        session.getView().grabKeyboardFocus();
    }

    // Ends the message loop that run waits in, so run returns and destroys the window; escape
    // comes here too.
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    // Receives the keys that the focused view and the viewport did not use, since the framework
    // passes an unused key up to the parents. Returning false lets other keys travel on.
    bool keyPressed (const juce::KeyPress& key) override
    {
        auto& document = session.getDocument();
        const auto ctrl = juce::ModifierKeys::ctrlModifier;
        auto setZoom = [&] (float z) {
            ScopedLayoutLock lock;
            document.setZoom (z);
        };
        // The lock covers just the change of mode and is released before setViewBounds. That call
        // hands over the visible size of the viewport, without which the new mode would have
        // nothing to fit to.
        auto fit = [&] (int mode) {
            {
                ScopedLayoutLock lock;
                document.setZoomMode (mode);
            }
            session.getView().setViewBounds (viewport.getMaximumVisibleWidth(), viewport.getMaximumVisibleHeight());
        };
        // Each press changes the zoom by a factor of 1.1, held within the two limits: from 4.0 the
        // next step would be 4.4 and stops at 4.177248, and from 0.25 it would be about 0.227 and
        // stops at 0.2393920.
        if (key == juce::KeyPress ('=', ctrl, 0))
            setZoom (std::min (document.getZoom() * 1.1f, 4.177248f));
        else if (key == juce::KeyPress ('-', ctrl, 0))
            setZoom (std::max (document.getZoom() / 1.1f, 0.2393920f));
        else if (key == juce::KeyPress ('0', ctrl, 0))
        {
            // The fit mode is left first and the zoom set second, so the last word on the size is
            // 1.0 and not a fit that was still in force.
            fit (0);
            setZoom (1.0f);
        }
        else if (key == juce::KeyPress ('1', ctrl, 0))
            fit (1);
        else if (key == juce::KeyPress ('2', ctrl, 0))
            fit (2);
        else if (key == juce::KeyPress::escapeKey)
            closeButtonPressed();
        else
            return false;
        return true;
    }

    // Public because run reads its visible size for --fit.
    juce::Viewport viewport;

private:
    viewscript::Session& session;
};

// Prepares the session, then either runs the script or shows the window. The order of the locals
// matters: the session refers to the resources and the window to the session, and destruction in
// reverse order takes the user away before what it uses.
int run (const Options& o)
{
    viewscript::Resources resources;
    if (auto error = resources.load (juce::File (VELTRANA_RESOURCES_DIR)); error.isNotEmpty())
        return fail (error);

    viewscript::Session session (resources);
    // 1 is the student and 4 the teacher, as in the script's role command. Set before the document
    // is opened, because opening already lays it out.
    session.host.setRole (o.student ? 1 : 4);
    if (auto error = session.open (toolcommon::argumentFile (o.input), o.input); error.isNotEmpty())
        return fail (error);

    // Leaves before the test for a display and before the window is made, so scripts also run on a
    // machine without a screen.
    if (o.script.isNotEmpty())
        return runScript (session, o);

    // A window needs a screen (the framework's window code assumes one): without a display
    // the tool says so instead of crashing.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return fail ("no display is available to show the window: set DISPLAY to a running X server, or run a --script");

    ViewWindow window (session, o.width, o.height);
    session.startLayoutThread();
    if (o.fit.isNotEmpty())
    {
        juce::StringArray out;
        // Goes through the script's own command, for instance "fit width 880 680", so the option
        // and the command act alike. It has to wait for the window, whose viewport supplies the
        // two numbers.
        session.run ("fit " + o.fit + " " + juce::String (window.viewport.getMaximumVisibleWidth()) + " "
                         + juce::String (window.viewport.getMaximumVisibleHeight()),
                     out);
    }

    int keyNumber = 0;
    for (const auto& k : juce::StringArray::fromTokens (o.keys, " ", ""))
    {
        // Counted before the empty words are skipped, so doubled spaces count too: in "left
        // right" the second key is number 3. Only a malformed key ends the program; one that the
        // view does not take is passed over without a message.
        ++keyNumber;
        if (k.isEmpty())
            continue;
        juce::StringArray out;
        if (auto error = session.run ("key " + k, out); error.isNotEmpty())
            return fail ("--keys:" + juce::String (keyNumber) + ": " + error);
    }

    if (o.screenshot.isNotEmpty())
    {
        // Gives the new window time to handle its first events; settle then completes the layout,
        // so the drawing below does not show a half-finished page.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        session.settle();
        // The window decodes pictures in the background: each drawing asks for the pictures
        // it shows that are not decoded yet, and the screenshot waits for them and draws
        // again until a drawing has asked for none (the cache keeps a bounded queue of
        // requests, so a screen of many pictures may take a few rounds).
        auto& pictures = session.getDocument().getPictures();
        juce::Image image;
        for (int round = 0; round < 64; ++round)
        {
            pictures.waitUntilDecoded();
            // Read once nothing is waiting. If the count is still the same after the drawing and a
            // second wait, the drawing asked for no new picture and the image is complete. After
            // 64 rounds the last image is used as it is.
            const auto done = pictures.getDecodingsDone();
            image = window.createComponentSnapshot (window.getLocalBounds());
            pictures.waitUntilDecoded();
            if (pictures.getDecodingsDone() == done)
                break;
        }
        if (auto error = toolcommon::writePngFile (image, o.screenshot); error.isNotEmpty())
            return fail (error);
        for (const auto& l : session.describe())
            std::cout << l << "\n";
        return 0;
    }

    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    // The two callbacks share options by reference: the first fills it from the command line, the
    // second reads it, so parsing has to come first.
    return toolcommon::runCommandLine (
        argc, argv, "view-document", usage,
        [&] (const juce::StringArray& args, juce::String& error) { return parseArguments (args, options, error); },
        [&]
        {
            // The process counts as an application, so that the framework installs its X error
            // handlers (an Xvfb without a window manager lacks atoms that window creation names).
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
            // Made after createInstance is set, because the framework looks at that pointer while
            // starting. It outlives the call of run, so the window and session are gone before the
            // framework closes down.
            juce::ScopedJuceInitialiser_GUI gui;
            return run (options);
        });
}
