#include "app/main/ApplicationWiring.h"

namespace
{
// The registries are filled before the application object is made.
[[maybe_unused]] const bool wired = wireApplication();
} // namespace

START_JUCE_APPLICATION (Veltrana3WithImport)
