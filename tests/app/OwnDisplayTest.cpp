#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Under scripts/test.sh every test process claims a private display of the script's list,
// and that display, not the shared one of the script, is the one the process's windows open
// on; no other process can claim it while this one runs (tests/support/OwnDisplay.cpp).
TEST (OwnDisplay, TheClaimedDisplayIsTheOneWindowsOpenOnAndNoOtherProcessCanClaimIt)
{
    const char* claimed = std::getenv ("VELTRANA_TEST_DISPLAY_CLAIMED");
    const char* folder = std::getenv ("VELTRANA_TEST_DISPLAY_CLAIMS");
    if (claimed == nullptr || folder == nullptr)
        GTEST_SKIP() << "not started with a list of test displays (scripts/test.sh gives one)";

    const char* display = std::getenv ("DISPLAY");
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (std::string (display), ":" + std::string (claimed));

    // Another open of the claim file (as another process makes) cannot take its lock.
    const auto path = std::string (folder) + "/display-" + claimed;
    const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (fd, 0) << path;
    EXPECT_NE (::flock (fd, LOCK_EX | LOCK_NB), 0) << "the display's claim is not held";
    ::close (fd);
}
