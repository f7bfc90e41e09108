#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Under scripts/test.sh every test process is given a private display through CTest's
// "displays" resource, and that display, not the shared one of the script, is the one the
// process's windows open on (tests/support/OwnDisplay.cpp).
TEST (OwnDisplay, TheDisplayCTestGaveIsTheOneWindowsOpenOn)
{
    const char* allocation = std::getenv ("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (allocation == nullptr)
        GTEST_SKIP() << "not started by CTest with a display resource (scripts/test.sh does that)";

    const std::string text (allocation);
    ASSERT_EQ (text.rfind ("id:", 0), 0u) << text;
    const auto id = text.substr (3, text.find (',') - 3);
    const char* display = std::getenv ("DISPLAY");
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (std::string (display), ":" + id);
}
