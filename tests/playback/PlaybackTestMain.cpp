// The test program's entry point. The web player's browser (webkit2gtk) runs in a child
// process that the framework starts as this very program with a flag of its own, as the
// application's entry point does; every other start runs the tests.

#include "playback/WebPlayer.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    if (isWebBrowserChildProcess (argc, argv))
        runWebBrowserChildProcess (argc, argv);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
