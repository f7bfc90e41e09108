#include "app/Veltrana3.h"

START_JUCE_APPLICATION (Veltrana3)
