// Compiled into every test executable, apart from its unity batches.
//
// scripts/test.sh starts one private Xvfb display per CTest job and hands them out as a CTest
// resource ("displays", one slot each): every test of a GoogleTest executable asks for one,
// so no two test processes ever share a display. A window test that asserts keyboard focus
// cannot lose it to another test's window then. CTest names the display it gave in
// CTEST_RESOURCE_GROUP_0_DISPLAYS ("id:93,slots:1"); it is made the process's DISPLAY here,
// before main and so before the framework opens its connection to the X server. Without
// CTest's resources (a test started by hand) DISPLAY stays as it is.

#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
std::string displayOfResourceGroup (std::string_view allocation)
{
    // "id:<digits>,slots:<n>": only the id is read, and only a plain display number is taken.
    constexpr std::string_view idKey = "id:";
    if (! allocation.starts_with (idKey))
        return {};
    const auto id = allocation.substr (idKey.size(), allocation.find (',') - idKey.size());
    if (id.empty() || id.size() > 6 || id.find_first_not_of ("0123456789") != std::string_view::npos)
        return {};
    return ":" + std::string (id);
}

[[maybe_unused]] const bool ownDisplayChosen = []
{
    const char* allocation = std::getenv ("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (allocation == nullptr)
        return false;
    const auto display = displayOfResourceGroup (allocation);
    if (display.empty())
        return false;
    return ::setenv ("DISPLAY", display.c_str(), 1) == 0;
}();
} // namespace
