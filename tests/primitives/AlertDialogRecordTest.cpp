/*
 * Checks the data behind an alert dialog: which button labels a record keeps, which answer a
 * button position maps to, and that the record owns its modal callback through a move.
 */
#include "primitives/AlertDialogRecord.h"

#include <gtest/gtest.h>

TEST (AlertDialogRecord, KeepsTheButtonsGiven)
{
    EXPECT_EQ (AlertDialogRecord ("t", "m", "OK").buttons.size(), 1u);
    EXPECT_EQ (AlertDialogRecord ("t", "m", "Yes", "", "Cancel").buttons, (std::vector<juce::String> { "Yes", "Cancel" }));
}

TEST (AlertDialogRecord, ButtonAnswersCountDownFromTheFirst)
{
    // In range the answer is count - 1 - position, so the first of three buttons gives 2 and the
    // last 0; a position outside the row gives -1.
    struct Case { int position, count, answer; };
    for (const Case c : { Case { 0, 1, 0 }, Case { 0, 2, 1 }, Case { 1, 2, 0 }, Case { 0, 3, 2 }, Case { 1, 3, 1 },
                          Case { 2, 3, 0 }, Case { 3, 3, -1 }, Case { -1, 2, -1 }, Case { 0, 0, -1 } })
        EXPECT_EQ (alertDialogAnswer (c.position, c.count), c.answer) << c.position << " of " << c.count;
}

TEST (AlertDialogRecord, OwnsItsModalCallbackUntilMovedOn)
{
    struct CountingCallback : juce::ModalComponentManager::Callback
    {
        explicit CountingCallback (int& d) : deaths (d) {}
        ~CountingCallback() override { ++deaths; }
        void modalStateFinished (int) override {}
        int& deaths;
    };
    int deaths = 0;
    {
        AlertDialogRecord record ("t", "m", "Ok");
        EXPECT_EQ (record.modalCallback, nullptr);
        EXPECT_FALSE (record.keepOpen);
        EXPECT_EQ (record.width, 400);
        EXPECT_EQ (record.height, 200);
        record.modalCallback = std::make_unique<CountingCallback> (deaths);
        AlertDialogRecord moved (std::move (record));
        EXPECT_NE (moved.modalCallback, nullptr);
        // Zero here shows that the move handed the callback over alive; leaving the block then
        // destroys it exactly once.
        EXPECT_EQ (deaths, 0);
    }
    EXPECT_EQ (deaths, 1);
}
