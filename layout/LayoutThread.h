#pragma once

#include "document/LayoutLock.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

class LayoutEngine;

// The one background thread that lays out the areas of every open document. Engines with
// work stand in its queue; it always serves the last one, and sleeps on the layout lock's
// condition (never polling) while nothing is queued, while an editing site waits for the
// mutex, or while the view of an engine that reported progress has not yet taken the lock.
//
// The constructor makes the object the target of every ScopedLayoutLock release; the
// process has one static instance (getLayoutThread), and a test may make its own, which
// stands in for the former one until it is destroyed.
class LayoutThread : public juce::Thread
{
public:
    static constexpr std::size_t stackBytes = 8388608;

    LayoutThread();
    // Stops and joins a thread still running (the framework's destructor would wait for it
    // without ever waking it).
    ~LayoutThread() override;

    void run() override;

    // Asks the thread to end at its next area boundary and wakes it.
    void stop();

    // Queue maintenance, with the layout mutex held. Queueing appends unless the engine is
    // the last entry already; dequeueing removes every entry of it.
    void enqueue (LayoutEngine* engine);
    void dequeue (LayoutEngine* engine);
    const std::vector<LayoutEngine*>& getQueue() const noexcept { return queue; }

    // Runs passes of the last queued engine until an interrupt or an empty queue, with the
    // layout mutex held: the inner loop of run, usable without the thread.
    void servePasses();

    // The object that lock releases queue engines on, or null.
    static LayoutThread* getInstalled() noexcept;

private:
    static bool releaseHook (LayoutEngine* engine, bool queueEngine);
    bool shouldRun() const;

    std::vector<LayoutEngine*> queue;
    bool progressPause = false;
    LayoutThread* previousInstalled = nullptr;
};

// The application's layout thread (named "layout"), made on first use.
LayoutThread& getLayoutThread();
