// A timed attempt survives a kill of the program with the time it had used: a child process
// (this test executable, running only the child test) starts the clock of a timed assignment
// through the top bar and is killed with SIGKILL, so no destructor writes anything; the
// attempt's newest cache copy is then opened here as the download's completion opens it.

#include "WiredApplication.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TopBar.h"
#include "document/Document.h"
#include "document/DocumentManager.h"
#include "document/ElementTrees.h"
#include "document/SaveToCache.h"
#include "layout/DocumentView.h"
#include "layout/LayoutThread.h"
#include "layout/LayoutView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace timedattemptkilltest
{
const char* const childFolderVariable = "VELTRANA_TIMED_ATTEMPT_CHILD_FOLDER";
constexpr int allowedSeconds = 900;
// The key makeAnsweredAssignment gives the attempt.
const AssignmentInstanceKey attemptKey { "course", "set", "doc" };

juce::ValueTree timedAssignment (int seconds)
{
    auto assignment = AssignmentData::make();
    assignment.setProperty ("assignmenttype", 0x200 | 2, nullptr);
    assignment.setProperty ("timedassignmenttime", seconds, nullptr);
    return assignment;
}

struct TimedAttempt : WiredApplication
{
    void SetUp() override
    {
        WiredApplication::SetUp();
        if (app != nullptr)
            app->getUserData().setProperty ("role", 1, nullptr);
    }

    // Opens the document bytes as the completion of a download opens a cached copy: read,
    // attached to its assignment with the given time, brought to the front.
    DocumentView* reopen (const juce::MemoryBlock& bytes, int seconds, const juce::File& folder)
    {
        juce::MemoryInputStream stream (bytes, false);
        auto [document, view] = getDocumentManager().openFromStream (stream, "timed.vlt", false, &attemptKey);
        if (document == nullptr || view == nullptr)
            return nullptr;
        document->setAssignmentInfo (CourseData::make(), timedAssignment (seconds), attemptKey,
                                     folder.getChildFile ("cache").getFullPathName(),
                                     folder.getChildFile ("queue").getFullPathName());
        getDocumentManager().bringToFront (*view);
        return dynamic_cast<DocumentView*> (view);
    }
};

// The child: a student starts the clock of a timed attempt with the top bar's Timer button;
// its clock goes on for seven seconds (the ticks its timer posts, delivered here); the copies
// made meanwhile are written; it says how much time it has used, and then its message loop
// stands still (no tick comes any more) until the parent kills it.
TEST_F (TimedAttempt, ChildStartsTheClockAndWaitsToBeKilled)
{
    const char* folderPath = std::getenv (childFolderVariable);
    if (folderPath == nullptr)
        GTEST_SKIP() << "runs only as the child process of AKilledAttemptKeepsItsUsedTime";
    const juce::File folder (folderPath);
    const auto report = folder.getChildFile ("report.txt");

    auto [document, view] = getDocumentManager().newDocument (true);
    auto* timed = dynamic_cast<DocumentView*> (view);
    ASSERT_NE (timed, nullptr);
    LayoutThread layoutThread;
    timed->finishLayoutNow (layoutThread);
    ASSERT_TRUE (makeAnsweredAssignment (*document, *timed, folder, timedAssignment (allowedSeconds)));
    timed->finishLayoutNow (layoutThread);
    ASSERT_TRUE (timed->canStartAssignmentTimer());
    auto& bar = window->getMainComponent().getTopBar();
    ASSERT_TRUE (clickAndWaitForTheClick (bar.timerButton.getButton()));
    ASSERT_TRUE (timed->isAssignmentTimerRunning());
    for (int second = 0; second < 7; ++second)
        timed->handleCommandMessage (LayoutView::assignmentTimerTick);
    SaveToCache::finishPendingWrites();

    report.replaceWithText ("used=" + juce::String (allowedSeconds - timed->getAssignmentTimeLeft()));
    for (int wait = 0; wait < 1200; ++wait)
        juce::Thread::sleep (100);
    ADD_FAILURE() << "the parent did not kill the child";
}

TEST_F (TimedAttempt, AKilledAttemptKeepsItsUsedTime)
{
    if (std::getenv (childFolderVariable) != nullptr)
        GTEST_SKIP() << "the child runs only its own test";
    juce::TemporaryFile holder;
    const auto folder = assignmentFolderIn (holder);
    const auto report = folder.getChildFile ("report.txt");

    setenv (childFolderVariable, folder.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray {
        // (The application moved the working folder: the framework's idea of this executable,
        // made from the relative name it was started with, would miss it.)
        juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName(),
        "--gtest_filter=TimedAttempt.ChildStartsTheClockAndWaitsToBeKilled" }, 0);
    unsetenv (childFolderVariable);
    ASSERT_TRUE (started);
    const bool reported = pumpWindowEventsUntil ([&] { return report.existsAsFile() || ! child.isRunning(); }, 120000);
    ASSERT_TRUE (reported && report.existsAsFile()) << "the child ended without starting the clock";
    // SIGKILL: nothing of the child runs any more, no destructor, no closing save.
    ASSERT_TRUE (child.kill());
    ASSERT_TRUE (child.waitForProcessToFinish (30000));
    const int used = report.loadFileAsString().fromFirstOccurrenceOf ("used=", false, false).getIntValue();
    ASSERT_GE (used, 7);

    // The newest copy of the attempt in the cache.
    juce::File newest;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getChildFile ("cache"), false, "*.vlt"))
        if (newest == juce::File() || entry.getModificationTime() >= newest.getLastModificationTime())
            newest = entry.getFile();
    ASSERT_TRUE (newest.existsAsFile()) << "the running clock wrote no copy";
    juce::MemoryBlock bytes;
    ASSERT_TRUE (newest.loadFileAsData (bytes));

    // Opened again, the attempt goes on at once with less time than it had, never more; it
    // loses at most the margin the clock charges ahead.
    {
        auto* view = reopen (bytes, allowedSeconds, folder);
        ASSERT_NE (view, nullptr);
        EXPECT_TRUE (view->isAssignmentTimerRunning());
        EXPECT_EQ (view->getCoverSheetComponent(), nullptr);
        EXPECT_LE (view->getAssignmentTimeLeft(), allowedSeconds - used);
        EXPECT_GE (view->getAssignmentTimeLeft(), allowedSeconds - used - Document::assignmentTimeMarginSeconds);
        view->stopAssignmentTimer();
        getDocumentManager().closeDocument (*view->getDocument());
    }

    // With no time left (the assignment allows only what was used), the attempt is graded as
    // when the time runs out: the clock stops and the graded work goes to the upload queue.
    {
        auto* view = reopen (bytes, used, folder);
        ASSERT_NE (view, nullptr);
        auto* document = view->getDocument();
        EXPECT_TRUE (pumpWindowEventsUntil ([&] { return document->hasGradeReport(); })) << "not graded";
        EXPECT_TRUE (view->isAssignmentTimerStopped());
        EXPECT_FALSE (view->canStartAssignmentTimer());
        EXPECT_TRUE (document->isQueuedForUpload());
        getDocumentManager().closeDocument (*document);
    }

    // A copy written before the time was kept (the same copy without it) opens with its
    // cover sheet; the Timer button then starts the whole time.
    juce::MemoryBlock older;
    {
        juce::MemoryInputStream in (bytes, false);
        auto [document, view] = getDocumentManager().openFromStream (in, "timed.vlt", false, &attemptKey);
        ASSERT_NE (document, nullptr);
        EXPECT_GE (document->getAssignmentTimeUsed(), used) << "the copy charges less than was used";
        document->getRoot().removeProperty (DocumentKeys::assignmentTimeUsed, nullptr);
        juce::MemoryOutputStream out (older, false);
        ASSERT_TRUE (document->saveToStream (out).wasOk());
        getDocumentManager().closeDocument (*document);
    }
    auto* view = reopen (older, allowedSeconds, folder);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getDocument()->getAssignmentTimeUsed(), -1);
    EXPECT_NE (view->getCoverSheetComponent(), nullptr);
    EXPECT_FALSE (view->isAssignmentTimerRunning());
    ASSERT_TRUE (view->canStartAssignmentTimer());
    ASSERT_TRUE (clickAndWaitForTheClick (window->getMainComponent().getTopBar().timerButton.getButton()));
    EXPECT_TRUE (view->isAssignmentTimerRunning());
    EXPECT_GE (view->getAssignmentTimeLeft(), allowedSeconds - 1);
    view->stopAssignmentTimer();
}
} // namespace timedattemptkilltest
