#include "app/main/ApplicationWiring.h"
#include "app/FontFolders.h"
#include "app/Globals.h"
#include "playback/WebPlayer.h"

// The entry point. The registries are filled here, in main, once every object of static
// storage exists (the panels' identifiers among them: filling them from a static object's
// initialiser read identifiers not yet made, and the program crashed before its window
// opened), and before the application object is made, which reads them. The web browser's
// child process is this program too, started by the framework with a flag of its own: it
// runs the browser alone (leaving quietly on SIGTERM and passing on the request headers of
// the player's navigations), with nothing of the application.
int main (int argc, char* argv[])
{
    if (isWebBrowserChildProcess (argc, argv))
        runWebBrowserChildProcess (argc, argv);
    // The framework's scan of the system's fonts, which the first typeface waits for, leaves
    // out Type 1 copies of faces that it also finds as OpenType or TrueType files.
    leaveDuplicateType1FontsOutOfTheScan();
    // The text fonts, and the typefaces of the window's first page with their glyphs, are
    // read while the framework starts (the first typeface waits for the framework's scan of
    // the system's fonts); Globals and the look-and-feel take them.
    startReadingTextFonts (getResourcesFolder());
    wireApplication();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new Veltrana3WithImport(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
