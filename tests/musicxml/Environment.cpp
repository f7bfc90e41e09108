#include "MusicXmlFixtures.h"

// Xerces-C is initialised once for every test of the program.
[[maybe_unused]] static ::testing::Environment* const xercesEnvironment =
    ::testing::AddGlobalTestEnvironment (new mxltest::XercesEnvironment());
