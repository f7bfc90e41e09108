/*
 * Tests the scoped layout lock against its shared state: taking the mutex, raising the interrupt
 * flag, calling the release hook and waking a waiting thread. The fixture clears HookLog and
 * installs its hook before a test and removes it afterwards, so a test reads from the log what a
 * release did.
 */
#include "document/LayoutLock.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct HookLog
{
    static inline std::vector<std::pair<LayoutEngine*, bool>> calls;
    static inline bool queueNonEmpty = false;

    static bool hook (LayoutEngine* engine, bool queue)
    {
        calls.emplace_back (engine, queue);
        return queueNonEmpty;
    }
};

class LayoutLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HookLog::calls.clear();
        HookLog::queueNonEmpty = false;
        getLayoutLockShared().setReleaseHook (&HookLog::hook);
    }

    void TearDown() override { getLayoutLockShared().setReleaseHook (nullptr); }
};

// Turns a number into an address that serves for comparison alone; nothing stands behind it, so a
// hook must not dereference it.
LayoutEngine* fakeEngine (uintptr_t n) { return reinterpret_cast<LayoutEngine*> (n); }
} // namespace

TEST_F (LayoutLockTest, TakesTheMutexRaisesTheInterruptAndQueuesItsEngineOnRelease)
{
    auto& shared = getLayoutLockShared();
    shared.interruptRequested = false;
    {
        ScopedLayoutLock lock (fakeEngine (8));
        EXPECT_TRUE (lock.ownsLock());
        EXPECT_TRUE (shared.interruptRequested);
        EXPECT_FALSE (shared.lockWaiting);
        EXPECT_FALSE (shared.mutex.try_lock());
    }
    ASSERT_EQ (HookLog::calls.size(), 1u);
    EXPECT_EQ (HookLog::calls[0].first, fakeEngine (8));
    EXPECT_TRUE (HookLog::calls[0].second);
    ASSERT_TRUE (shared.mutex.try_lock());
    shared.mutex.unlock();
}

TEST_F (LayoutLockTest, UnlessUndoingTakesNothingWhileAnUndoHoldsTheLock)
{
    ScopedLayoutLock outer;
    {
        ScopedUndoInProgress undoing;
        ScopedLayoutLock inner (ScopedLayoutLock::unlessUndoing); // would deadlock if it locked
        EXPECT_FALSE (inner.ownsLock());
    }
    EXPECT_FALSE (undoInProgress);
    EXPECT_TRUE (HookLog::calls.empty());
    // Logs the first hook call, so the inner lock's call below is calls[1] and the size becomes 2.
    outer.release();

    {
        ScopedLayoutLock inner (ScopedLayoutLock::unlessUndoing);
        EXPECT_TRUE (inner.ownsLock());
    }
    ASSERT_EQ (HookLog::calls.size(), 2u);
    EXPECT_FALSE (HookLog::calls[1].second); // never queues an engine
}

TEST_F (LayoutLockTest, ReleaseWakesAWaitingLayoutThreadWhenEnginesAreQueued)
{
    auto& shared = getLayoutLockShared();
    HookLog::queueNonEmpty = true;
    std::atomic<bool> woke { false };
    std::atomic<bool> waiting { false };

    std::thread layout ([&] {
        std::unique_lock lock (shared.mutex);
        waiting = true;
        shared.condition.wait (lock, [&] { return ! HookLog::calls.empty(); });
        woke = true;
    });

    // The flag is set with the mutex held, so once it reads true the lock below cannot get the
    // mutex before wait has let go of it. Without this the release could come before the thread
    // waits.
    while (! waiting)
        std::this_thread::yield();

    {
        ScopedLayoutLock lock (fakeEngine (4)); // gets the mutex once the thread waits
    }
    layout.join();
    EXPECT_TRUE (woke);
}
