#include "app/main/ApplicationWiring.h"

namespace
{
// The wiring is in place before the framework creates the application object.
[[maybe_unused]] const bool wired = [] { wireApplication(); return true; }();
} // namespace

START_JUCE_APPLICATION (Veltrana3WithImport)
