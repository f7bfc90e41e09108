#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class LayoutEngine; // the page layout's engine of one view

// The process-wide layout mutex and the flags the layout thread shares with the editing
// sites. Every site on the message thread that changes data a view shows takes the mutex
// through a ScopedLayoutLock first; the layout thread holds it while it lays out.
class LayoutLockShared
{
public:
    std::mutex mutex;
    std::condition_variable condition;
    // Set by whoever wants a running layout pass to stop at its next area boundary.
    std::atomic<bool> interruptRequested { false };
    // The number of editing sites between raising their flags and owning the mutex. A count,
    // not a flag: the first site to get the mutex must not clear the request of a second
    // one that is still waiting.
    std::atomic<int> lockWaiting { 0 };
    // The front view's engine, which a release with no engine of its own queues.
    std::atomic<LayoutEngine*> activeEngine { nullptr };

    // What a release does with the mutex still held: queue the given engine (or, for none,
    // the active view's engine) when it has work, and answer whether any engine is queued
    // so that the layout thread must be woken. The layout thread installs its own; without
    // one nothing is ever queued.
    using ReleaseHook = bool (*) (LayoutEngine* engine, bool queueEngine);
    void setReleaseHook (ReleaseHook hook) noexcept { releaseHook.store (hook); }
    bool runReleaseHook (LayoutEngine* engine, bool queueEngine) const
    {
        auto hook = releaseHook.load();
        return hook != nullptr && hook (engine, queueEngine);
    }

private:
    std::atomic<ReleaseHook> releaseHook { nullptr };
};

LayoutLockShared& getLayoutLockShared() noexcept;

// Lock order: a thread asks for the layout lock first and a score's object lock second.
// Asking for the layout lock while this thread already holds it (through a ScopedLayoutLock)
// or holds a score's object lock (through a ScopedObjectLock) could hang; each such request
// asserts and is counted here. A request while the thread holds the layout lock itself is
// refused (the lock is not recursive), so the caller goes on without it instead of hanging.
int getLockOrderViolations() noexcept;
// The ScopedObjectLocks this thread holds (kept by ScopedObjectLock).
int& objectLocksHeldByThisThread() noexcept;

// Set while an operation that already holds the layout lock performs or undoes actions
// through an undo manager; the undoable actions then take no lock of their own.
extern std::atomic<bool> undoInProgress;

// Sets undoInProgress for its lifetime and restores the former value afterwards.
class ScopedUndoInProgress
{
public:
    ScopedUndoInProgress() noexcept : previous (undoInProgress.exchange (true)) {}
    ~ScopedUndoInProgress() { undoInProgress.store (previous); }
    ScopedUndoInProgress (const ScopedUndoInProgress&) = delete;
    ScopedUndoInProgress& operator= (const ScopedUndoInProgress&) = delete;

private:
    bool previous;
};

// Scope guard of the layout mutex.
//
// ScopedLayoutLock (engine): raises the layout thread's interrupt request and takes the
// mutex; on release it queues the engine (none: the active view's engine) when it has
// work, wakes the layout thread when anything is queued and unlocks.
//
// ScopedLayoutLock (ScopedLayoutLock::unlessUndoing): takes the mutex only when no undo is
// in progress (the undo already holds it and the mutex is not recursive); its release
// never queues an engine.
class ScopedLayoutLock
{
public:
    struct UnlessUndoing {};
    static constexpr UnlessUndoing unlessUndoing {};

    explicit ScopedLayoutLock (LayoutEngine* engine = nullptr);
    explicit ScopedLayoutLock (UnlessUndoing);
    ~ScopedLayoutLock();

    // Releases early; the destructor then does nothing.
    void release();

    bool ownsLock() const noexcept { return lock.owns_lock(); }

    ScopedLayoutLock (const ScopedLayoutLock&) = delete;
    ScopedLayoutLock& operator= (const ScopedLayoutLock&) = delete;

private:
    void acquire();

    std::unique_lock<std::mutex> lock;
    LayoutEngine* engine = nullptr;
    bool queuesEngine = true;
};
