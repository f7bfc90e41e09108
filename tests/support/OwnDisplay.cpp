// Compiled into every test executable, apart from its unity batches.
//
// scripts/test.sh starts one private Xvfb display per CTest job and names them in
// VELTRANA_TEST_DISPLAYS ("90 91 92 ...") with a folder for their claims in
// VELTRANA_TEST_DISPLAY_CLAIMS. Every test process claims a display no other process holds,
// by an exclusive lock on the display's claim file that it keeps until it ends (the system
// releases it however the process ends), so no two test processes ever share a display: a
// window test that asserts keyboard focus cannot lose it to another test's window. The
// claimed display becomes the process's DISPLAY here, before main and so before the
// framework opens its connection to the X server, and VELTRANA_TEST_DISPLAY_CLAIMED tells
// the processes a test starts (they inherit DISPLAY) not to claim one of their own. Without
// the list (a test started by hand) DISPLAY stays as it is.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> displayNumbers (const char* list)
{
    // Plain display numbers only; anything else in the list is passed over.
    std::vector<std::string> numbers;
    std::istringstream in (list);
    for (std::string word; in >> word;)
        if (! word.empty() && word.size() <= 6 && word.find_first_not_of ("0123456789") == std::string::npos)
            numbers.push_back (word);
    return numbers;
}

// Locks the claim file of the first free display; the descriptor stays open (and the lock
// held) for the process's life. Empty when every display is held.
std::string claimFreeDisplay (const std::string& folder, const std::vector<std::string>& numbers)
{
    for (const auto& number : numbers)
    {
        const auto path = folder + "/display-" + number;
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return number;
        ::close (fd);
    }
    return {};
}

[[maybe_unused]] const bool ownDisplayChosen = []
{
    const char* list = std::getenv ("VELTRANA_TEST_DISPLAYS");
    const char* folder = std::getenv ("VELTRANA_TEST_DISPLAY_CLAIMS");
    if (list == nullptr || folder == nullptr || std::getenv ("VELTRANA_TEST_DISPLAY_CLAIMED") != nullptr)
        return false;
    const auto numbers = displayNumbers (list);
    if (numbers.empty())
        return false;
    // CTest runs no more test processes than there are displays; a process that still finds
    // them all held (one ending just now) waits a moment for one, at most two minutes.
    for (int attempt = 0; attempt < 2400; ++attempt)
    {
        const auto number = claimFreeDisplay (folder, numbers);
        if (! number.empty())
            return ::setenv ("DISPLAY", (":" + number).c_str(), 1) == 0
                   && ::setenv ("VELTRANA_TEST_DISPLAY_CLAIMED", number.c_str(), 1) == 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}();
} // namespace
