#include "app/main/ApplicationWiring.h"

// The entry point. The registries are filled here, in main, once every object of static
// storage exists (the panels' identifiers among them: filling them from a static object's
// initialiser read identifiers not yet made, and the program crashed before its window
// opened), and before the application object is made, which reads them. The web browser's
// child process is this program too, started by the framework with a flag of its own: the
// wiring makes it leave quietly on SIGTERM, and the framework's main runs it.
int main (int argc, char* argv[])
{
    wireApplication();
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new Veltrana3WithImport(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
