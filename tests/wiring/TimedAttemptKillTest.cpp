// A timed attempt's clock runs on while the program does not: a child process (this test
// executable, running only the child test) starts the clock of a timed assignment through the
// top bar and is killed with SIGKILL, so no destructor writes anything; the attempt's newest
// cache copy is then opened here as the download's completion opens it, some time later.
// Both processes run by a wall clock the test sets.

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
// The wall clock's reading when the child starts the attempt's clock, and the seconds it
// lets pass before it is killed.
constexpr juce::int64 startMillis = 1'900'000'000'000;
constexpr int secondsBeforeKill = 7;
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
        AttemptClock::set ([this] { return now; });
    }

    void TearDown() override
    {
        WiredApplication::TearDown();
        AttemptClock::set (nullptr);
    }

    // Opens the copy at the given reading of the wall clock.
    DocumentView* reopenAt (juce::int64 millis, const juce::MemoryBlock& bytes, const juce::File& folder)
    {
        now = millis;
        return reopen (bytes, allowedSeconds, folder);
    }

    void close (DocumentView& view)
    {
        view.stopAssignmentTimer();
        getDocumentManager().closeDocument (*view.getDocument());
    }

    juce::int64 now = startMillis;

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
// its clock goes on for some seconds of the wall clock (a tick each); the copies made
// meanwhile are written; it says how much time it has left, and then its message loop stands
// still (no tick comes any more) until the parent kills it.
TEST_F (TimedAttempt, ChildStartsTheClockAndWaitsToBeKilled)
{
    const char* folderPath = std::getenv (childFolderVariable);
    if (folderPath == nullptr)
        GTEST_SKIP() << "runs only as the child process of AKilledAttemptsClockRunsOn";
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
    now = startMillis;
    ASSERT_TRUE (clickAndWaitForTheClick (bar.timerButton.getButton()));
    ASSERT_TRUE (timed->isAssignmentTimerRunning());
    for (int second = 0; second < secondsBeforeKill; ++second)
    {
        now += 1000;
        timed->handleCommandMessage (LayoutView::assignmentTimerTick);
    }
    SaveToCache::finishPendingWrites();

    report.replaceWithText ("left=" + juce::String (timed->getAssignmentTimeLeft()));
    for (int wait = 0; wait < 1200; ++wait)
        juce::Thread::sleep (100);
    ADD_FAILURE() << "the parent did not kill the child";
}

TEST_F (TimedAttempt, AKilledAttemptsClockRunsOn)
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
    const int left = report.loadFileAsString().fromFirstOccurrenceOf ("left=", false, false).getIntValue();
    ASSERT_EQ (left, allowedSeconds - secondsBeforeKill);
    const juce::int64 killedAt = startMillis + 1000 * secondsBeforeKill;

    // The newest copy of the attempt in the cache.
    juce::File newest;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getChildFile ("cache"), false, "*.vlt"))
        if (newest == juce::File() || entry.getModificationTime() >= newest.getLastModificationTime())
            newest = entry.getFile();
    ASSERT_TRUE (newest.existsAsFile()) << "the running clock wrote no copy";
    juce::MemoryBlock bytes;
    ASSERT_TRUE (newest.loadFileAsData (bytes));

    // Opened again M seconds after the kill, the attempt goes on at once with N - M seconds
    // (N the seconds it had at the kill); with none left it is graded as when the time runs
    // out: the clock stops and the graded work goes to the upload queue. A wall clock set
    // back gives no more than the whole time.
    const struct
    {
        int secondsLater;
        int expectedLeft; // 0: graded
    } cases[] = {
        { 80, left - 80 }, { 1, left - 1 }, { left - 1, 1 }, { left, 0 }, { left + 3600, 0 }, { -3600, allowedSeconds },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("opened " + juce::String (c.secondsLater) + " s after the kill");
        auto* view = reopenAt (killedAt + 1000 * (juce::int64) c.secondsLater, bytes, folder);
        ASSERT_NE (view, nullptr);
        auto* document = view->getDocument();
        EXPECT_EQ (view->getCoverSheetComponent(), nullptr);
        if (c.expectedLeft > 0)
        {
            EXPECT_TRUE (view->isAssignmentTimerRunning());
            EXPECT_EQ (view->getAssignmentTimeLeft(), c.expectedLeft);
            // Its clock goes on from there, by the wall clock.
            now += 1000;
            view->handleCommandMessage (LayoutView::assignmentTimerTick);
            EXPECT_EQ (view->getAssignmentTimeLeft(), c.expectedLeft - 1);
            close (*view);
            continue;
        }
        EXPECT_TRUE (pumpWindowEventsUntil ([&] { return document->hasGradeReport(); })) << "not graded";
        EXPECT_TRUE (view->isAssignmentTimerStopped());
        EXPECT_FALSE (view->canStartAssignmentTimer());
        EXPECT_TRUE (document->isQueuedForUpload());
        getDocumentManager().closeDocument (*document);
    }

    // A copy written before the deadline was kept carries the seconds used: it goes on with
    // the rest, and from then on by the wall clock. A copy with neither never ran the clock:
    // it opens with its cover sheet, and the Timer button starts the whole time.
    const auto rewritten = [&] (int secondsUsed)
    {
        juce::MemoryBlock older;
        juce::MemoryInputStream in (bytes, false);
        auto [document, view] = getDocumentManager().openFromStream (in, "timed.vlt", false, &attemptKey);
        EXPECT_NE (document, nullptr);
        if (document == nullptr)
            return older;
        EXPECT_TRUE (document->hasAttemptClock());
        document->getRoot().removeProperty (DocumentKeys::assignmentDeadline, nullptr);
        if (secondsUsed >= 0)
            document->getRoot().setProperty (DocumentKeys::assignmentTimeUsed, secondsUsed, nullptr);
        juce::MemoryOutputStream out (older, false);
        EXPECT_TRUE (document->saveToStream (out).wasOk());
        getDocumentManager().closeDocument (*document);
        return older;
    };
    {
        auto* view = reopenAt (killedAt, rewritten (40), folder);
        ASSERT_NE (view, nullptr);
        EXPECT_TRUE (view->isAssignmentTimerRunning());
        EXPECT_EQ (view->getAssignmentTimeLeft(), allowedSeconds - 40);
        now += 30'000;
        EXPECT_EQ (view->getDocument()->getAttemptSecondsLeft (allowedSeconds), allowedSeconds - 70);
        close (*view);
    }
    auto* view = reopenAt (killedAt, rewritten (-1), folder);
    ASSERT_NE (view, nullptr);
    EXPECT_FALSE (view->getDocument()->hasAttemptClock());
    EXPECT_NE (view->getCoverSheetComponent(), nullptr);
    EXPECT_FALSE (view->isAssignmentTimerRunning());
    ASSERT_TRUE (view->canStartAssignmentTimer());
    ASSERT_TRUE (clickAndWaitForTheClick (window->getMainComponent().getTopBar().timerButton.getButton()));
    EXPECT_TRUE (view->isAssignmentTimerRunning());
    EXPECT_EQ (view->getAssignmentTimeLeft(), allowedSeconds);
    view->stopAssignmentTimer();
}
} // namespace timedattemptkilltest
