#include "primitives/AlertDialogRecord.h"

#include <gtest/gtest.h>

TEST (AlertDialogRecord, KeepsTheButtonsGiven)
{
    EXPECT_EQ (AlertDialogRecord ("t", "m", "OK").buttons.size(), 1u);
    EXPECT_EQ (AlertDialogRecord ("t", "m", "Yes", "", "Cancel").buttons, (std::vector<juce::String> { "Yes", "Cancel" }));
}

TEST (AlertDialogRecord, ButtonAnswersCountDownFromTheFirst)
{
    struct Case { int position, count, answer; };
    for (const Case c : { Case { 0, 1, 0 }, Case { 0, 2, 1 }, Case { 1, 2, 0 }, Case { 0, 3, 2 }, Case { 1, 3, 1 },
                          Case { 2, 3, 0 }, Case { 3, 3, -1 }, Case { -1, 2, -1 }, Case { 0, 0, -1 } })
        EXPECT_EQ (alertDialogAnswer (c.position, c.count), c.answer) << c.position << " of " << c.count;
}
