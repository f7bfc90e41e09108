// The test program's entry point. The web player's browser (webkit2gtk) runs in a child
// process that the framework starts as this very program with a flag of its own, as the
// application's entry point does; every other start runs the tests.

#include "playback/WebPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace juce
{
int juce_gtkWebkitMain (int argc, const char* argv[]);
}

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--juce-gtkwebkitfork-child") == 0)
    {
        protectWebBrowserChildProcess();
        return juce::juce_gtkWebkitMain (argc, const_cast<const char**> (argv));
    }
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
