#pragma once

// The fixture of the journeys in which a teacher works through the X server
// (tests/support/RealInput.h).

#include "JourneyHarness.h"
#include "support/RealInput.h"

#include <gtest/gtest.h>

// A teacher signed in, with the keyboard on the application's window: each case starts
// here, or is skipped when there is no display or no XTest.
class RealInputTeacher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto why = running.whyItCannotRun();
        if (why.isEmpty())
            why = input.whyItCannotRun();
        if (why.isNotEmpty())
            GTEST_SKIP() << why;
        ASSERT_TRUE (running.start() && running.signIn (journey::teacher) && input.focusWindow (running.getWindow())
                     && input.settle())
            << running.failure << input.lastError;
    }
    journey::Harness running;
    RealInput input;
};
