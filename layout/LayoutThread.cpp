#include "layout/LayoutThread.h"

#include "layout/LayoutEngine.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<LayoutThread*> installedThread { nullptr };
}

LayoutThread::LayoutThread() : juce::Thread ("layout", stackBytes)
{
    // The shared lock state is made first, so that it outlives a static thread object.
    auto& shared = getLayoutLockShared();
    previousInstalled = installedThread.exchange (this);
    shared.setReleaseHook (&LayoutThread::releaseHook);
}

LayoutThread::~LayoutThread()
{
    if (isThreadRunning())
    {
        stop();
        waitForThreadToExit (-1);
    }

    auto* self = this;
    installedThread.compare_exchange_strong (self, previousInstalled);
}

LayoutThread* LayoutThread::getInstalled() noexcept
{
    return installedThread.load();
}

bool LayoutThread::releaseHook (LayoutEngine* engine, bool queueEngine)
{
    auto* thread = installedThread.load();

    if (thread == nullptr)
        return false;

    if (queueEngine)
    {
        if (engine == nullptr)
            engine = getLayoutLockShared().activeEngine.load();

        if (engine != nullptr && engine->hasWork())
            thread->enqueue (engine);
    }

    if (thread->queue.empty())
        return false;

    // A lock release (the view's own after a progress report among them) resumes the
    // engine that paused.
    thread->progressPause = false;
    return true;
}

void LayoutThread::enqueue (LayoutEngine* engine)
{
    if (engine != nullptr && (queue.empty() || queue.back() != engine))
        queue.push_back (engine);
}

void LayoutThread::dequeue (LayoutEngine* engine)
{
    queue.erase (std::remove (queue.begin(), queue.end(), engine), queue.end());
}

bool LayoutThread::shouldRun() const
{
    return ! queue.empty() && getLayoutLockShared().lockWaiting.load() == 0 && ! progressPause;
}

void LayoutThread::servePasses()
{
    auto& shared = getLayoutLockShared();

    while (! shared.interruptRequested.load() && ! queue.empty())
        if (queue.back()->runPass() == LayoutEngine::PassResult::progress)
            progressPause = true;
}

void LayoutThread::run()
{
    auto& shared = getLayoutLockShared();
    std::unique_lock lock (shared.mutex);

    for (;;)
    {
        // Waiting on state, not on the signal alone: work queued before the first wait (a
        // document opened right after the start) is served at once.
        shared.condition.wait (lock, [this] { return threadShouldExit() || shouldRun(); });

        if (threadShouldExit())
            break;

        shared.interruptRequested = false;

        // A site that raised its flags since the wait above gets the mutex first.
        if (shared.lockWaiting.load() > 0)
            continue;

        servePasses();
    }
}

void LayoutThread::stop()
{
    // Counted as a waiting site, so that the thread, which otherwise goes on with a queued
    // engine at once, waits and lets it have the mutex.
    auto& shared = getLayoutLockShared();
    ++shared.lockWaiting;
    shared.interruptRequested = true;
    std::unique_lock lock (shared.mutex);
    --shared.lockWaiting;
    signalThreadShouldExit();
    shared.condition.notify_all();
}

LayoutThread& getLayoutThread()
{
    static LayoutThread thread;
    return thread;
}
