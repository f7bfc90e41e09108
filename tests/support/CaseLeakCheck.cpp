// Compiled into every test executable of the sanitizer tree, apart from its unity batches.
//
// The cases of a test executable run a few dozen to a process (cmake/VeltranaTestShards.cmake),
// and LeakSanitizer's check at the end of a process names no case. So after each case this
// runs the check at once and, when it finds a leak, names the case that leaked (its report
// comes just before). The leaked blocks stay leaked, so the check at the end of the process
// reports them again and fails the process; the checks after each case stop at the first
// leak, which every later check would only repeat.

#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>

namespace
{
class LeakCheckAfterEachCase : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd (const ::testing::TestInfo& info) override
    {
        if (leakFound)
            return;
        if (__lsan_do_recoverable_leak_check() != 0)
        {
            leakFound = true;
            std::fprintf (stderr, "LeakSanitizer: the leak above was found after the case %s.%s\n",
                          info.test_suite_name(), info.name());
            std::fflush (stderr);
        }
    }

private:
    bool leakFound = false;
};

[[maybe_unused]] const bool leakCheckInstalled = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new LeakCheckAfterEachCase());
    return true;
}();
} // namespace
