/*
 * Takes and gives back the layout mutex for editing sites. A guard checks this thread's own lock
 * counts, announces itself to the layout thread, then blocks on the mutex; its release runs the
 * hook, unlocks, and wakes waiting threads if the hook asks for it.
 */
#include "document/LayoutLock.h"

#include <juce_core/juce_core.h>

std::atomic<bool> undoInProgress { false };

namespace
{
std::atomic<int> lockOrderViolations { 0 };
thread_local int layoutLocksHeld = 0;
thread_local int objectLocksHeld = 0;
} // namespace

int getLockOrderViolations() noexcept { return lockOrderViolations.load(); }
int& objectLocksHeldByThisThread() noexcept { return objectLocksHeld; }

LayoutLockShared& getLayoutLockShared() noexcept
{
    static LayoutLockShared shared;
    return shared;
}

ScopedLayoutLock::ScopedLayoutLock (LayoutEngine* e)
    : lock (getLayoutLockShared().mutex, std::defer_lock), engine (e)
{
    acquire();
}

ScopedLayoutLock::ScopedLayoutLock (UnlessUndoing)
    : lock (getLayoutLockShared().mutex, std::defer_lock), queuesEngine (false)
{
    if (! undoInProgress.load())
        acquire();
}

void ScopedLayoutLock::acquire()
{
    if (layoutLocksHeld > 0 || objectLocksHeld > 0)
    {
        ++lockOrderViolations;
        jassertfalse; // the layout lock is asked for out of order
        if (layoutLocksHeld > 0)
            return; // taking it again would hang this thread
    }
    auto& shared = getLayoutLockShared();
    // Count and request go up before blocking, so the mutex's holder can see them while this
    // thread waits.
    ++shared.lockWaiting;
    shared.interruptRequested = true;
    lock.lock();
    --shared.lockWaiting;
    ++layoutLocksHeld;
}

ScopedLayoutLock::~ScopedLayoutLock()
{
    release();
}

void ScopedLayoutLock::release()
{
    // Nothing is owned after an early release, a refused request or a lock skipped during an undo,
    // so neither hook nor count is touched.
    if (! lock.owns_lock())
        return;

    auto& shared = getLayoutLockShared();
    bool wake = false;

    try
    {
        wake = shared.runReleaseHook (engine, queuesEngine);
    }
    catch (...)
    {
        // Queueing never stops the release.
    }

    lock.unlock();
    --layoutLocksHeld;

    if (wake)
        shared.condition.notify_all();
}
