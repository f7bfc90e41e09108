#include "document/LayoutLock.h"

std::atomic<bool> undoInProgress { false };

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
    auto& shared = getLayoutLockShared();
    ++shared.lockWaiting;
    shared.interruptRequested = true;
    lock.lock();
    --shared.lockWaiting;
}

ScopedLayoutLock::~ScopedLayoutLock()
{
    release();
}

void ScopedLayoutLock::release()
{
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

    if (wake)
        shared.condition.notify_all();
}
