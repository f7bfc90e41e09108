#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace layouttest;

namespace
{
// Signals, from inside a pass, that the pass has reached an area; the test waits on it.
struct PassGate
{
    std::mutex mutex;
    std::condition_variable cv;
    bool reached = false;
    int target = 2; // the size step that signals (written only with the layout lock held)

    void signal()
    {
        {
            std::lock_guard g (mutex);
            reached = true;
        }
        cv.notify_all();
    }

    bool await()
    {
        std::unique_lock l (mutex);
        return cv.wait_for (l, std::chrono::seconds (30), [this] { return reached; });
    }
};

// A leaf whose every size step asks for another one (with a new box each time, so that
// the loop guard never stops it): a pass that never ends by itself.
void makeEndless (Leaf& leaf, PassGate& gate)
{
    leaf.onSize = [&gate] (Leaf& self)
    {
        self.height += 1.0f;
        self.getEngine().restartFrom (&self);
        if (self.sizeCalls == gate.target)
            gate.signal();
    };
}

bool queued (LayoutThread& thread, LayoutEngine* engine)
{
    const auto& q = thread.getQueue();
    return std::find (q.begin(), q.end(), engine) != q.end();
}
} // namespace

TEST (LayoutThread, IsNamedLayoutWithAnEightMebibyteStack)
{
    auto& thread = getLayoutThread();
    EXPECT_EQ (thread.getThreadName(), "layout");
    EXPECT_EQ (LayoutThread::stackBytes, 8388608u);
}

// A release before the thread first waits (a document opened right after the start) must
// not be lost.
TEST (LayoutThread, WorkQueuedBeforeTheStartIsServed)
{
    LayoutThread thread;
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10 } }); // its lock release queues the engine

    {
        std::lock_guard g (getLayoutLockShared().mutex);
        ASSERT_TRUE (queued (thread, &engine));
    }

    thread.startThread();
    ASSERT_TRUE (view.awaitMessages (1));
    EXPECT_EQ (view.getMessages(), (std::vector<int> { 0 }));
    EXPECT_TRUE (t.leaves[1]->isPlaced());
}

TEST (LayoutThread, AnEditWhileIdleGivesExactlyOneMessage)
{
    LayoutThread thread;
    thread.startThread();
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10 } });
    ASSERT_TRUE (view.awaitMessages (1));

    {
        ScopedLayoutLock lock (&engine);
        t.leaves[0]->height = 20;
        engine.newGeneration();
        engine.restartFrom (t.leaves[0]);
    }
    ASSERT_TRUE (view.awaitMessages (2));

    // Holding the lock with an empty queue, nothing more can come.
    ScopedLayoutLock lock (&engine);
    EXPECT_TRUE (thread.getQueue().empty());
    EXPECT_FALSE (engine.hasWork());
    EXPECT_EQ (view.getMessages(), (std::vector<int> { 0, 0 }));
    EXPECT_FLOAT_EQ (t.leaves[1]->getBounds().minY, 20.0f);
}

// The last queued engine is served first; one woken with nothing to do is dequeued
// without a message.
TEST (LayoutThread, LastQueuedFirstServedAndIdleEnginesDequeueSilently)
{
    LayoutThread thread;
    FakeView viewA, viewB, viewIdle;
    LayoutEngine a (&viewA), b (&viewB), idle (&viewIdle);
    auto ta = buildTree (a, { { 10 } });
    auto tb = buildTree (b, { { 10 } });

    {
        std::lock_guard g (getLayoutLockShared().mutex);
        thread.enqueue (&idle);
        thread.enqueue (&idle); // already last: not appended
        ASSERT_EQ (thread.getQueue(), (std::vector<LayoutEngine*> { &a, &b, &idle }));
    }

    // b is served before a: its leaf is laid out with sequence numbers of its own before a
    // gets its turn; the order shows in which message comes first across the two views.
    std::vector<LayoutEngine*> order;
    std::mutex orderMutex;
    ta.leaves[0]->onSize = [&] (Leaf&) { std::lock_guard g (orderMutex); order.push_back (&a); };
    tb.leaves[0]->onSize = [&] (Leaf&) { std::lock_guard g (orderMutex); order.push_back (&b); };

    thread.startThread();
    ASSERT_TRUE (viewA.awaitMessages (1));
    ASSERT_TRUE (viewB.awaitMessages (1));

    ScopedLayoutLock lock (nullptr);
    EXPECT_EQ (order, (std::vector<LayoutEngine*> { &b, &a }));
    EXPECT_TRUE (viewIdle.getMessages().empty());
    EXPECT_TRUE (thread.getQueue().empty());
}

// A progress mark pauses the engine with message 1 until a lock is released; a lock with
// no engine and no active view queues nothing, yet wakes the thread for the paused one.
TEST (LayoutThread, ProgressReportsThePreviousSequenceAndResumesOnARelease)
{
    LayoutThread thread;
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10, 10 } });
    thread.startThread();
    ASSERT_TRUE (view.awaitMessages (1));

    struct Boundary : Leaf
    {
        using Leaf::Leaf;
        AreaBase* progressBoundary() override { return this; }
    };

    int previousSequence = 0;
    {
        ScopedLayoutLock lock (&engine);
        previousSequence = t.leaves[2]->getSequence();
        // A structural edit: a boundary area before leaf 2 marks it.
        auto& boundary = t.columns[0]->insertChild (t.columns[0]->iteratorTo (*t.leaves[2]),
                                                    std::make_unique<Boundary> (engine, 50.0f, 5.0f));
        boundary.markProgress();
        ASSERT_TRUE (t.leaves[2]->hasProgressMark());
        engine.newGeneration();
        engine.restartFrom (&boundary);
    }

    ASSERT_TRUE (view.awaitMessages (2));
    {
        ScopedLayoutLock lock (nullptr); // the view's handler; no active view
        EXPECT_EQ (view.getMessages(), (std::vector<int> { 0, 1 }));
        EXPECT_EQ (engine.getProgressIndex(), previousSequence);
        EXPECT_EQ (thread.getQueue(), (std::vector<LayoutEngine*> { &engine }));
        EXPECT_FALSE (t.leaves[2]->hasProgressMark());
    }

    ASSERT_TRUE (view.awaitMessages (3));
    ScopedLayoutLock lock (nullptr);
    EXPECT_EQ (view.getMessages(), (std::vector<int> { 0, 1, 0 }));
    EXPECT_EQ (engine.getProgressIndex(), -1);
    EXPECT_FLOAT_EQ (t.leaves[2]->getBounds().minY, 25.0f);
}

// An edit during a pass that never ends by itself: the site gets the mutex at the next
// area, and the engine goes on afterwards.
TEST (LayoutThread, AnEditInterruptsARunningPassAndStopEndsIt)
{
    LayoutThread thread;
    FakeView view;
    LayoutEngine engine (&view);
    auto t = buildTree (engine, { { 10, 10 } }, 1e9f);
    PassGate gate;
    makeEndless (*t.leaves[1], gate);
    thread.startThread();
    ASSERT_TRUE (gate.await());

    {
        ScopedLayoutLock lock (&engine);
        EXPECT_TRUE (engine.hasWork());
        EXPECT_EQ (thread.getQueue(), (std::vector<LayoutEngine*> { &engine }));
        // The edit: a leaf before the running one grows.
        t.leaves[0]->height = 20;
        engine.restartFrom (t.leaves[0]);
        std::lock_guard g (gate.mutex);
        gate.reached = false;
        gate.target = t.leaves[1]->sizeCalls + 2;
    }

    // The pass resumes from the edited leaf.
    ASSERT_TRUE (gate.await());
    {
        ScopedLayoutLock lock (&engine);
        EXPECT_FLOAT_EQ (t.leaves[1]->getBounds().minY, 20.0f);
    }

    thread.stop();
    thread.waitForThreadToExit (-1);
    EXPECT_FALSE (thread.isThreadRunning());
    EXPECT_TRUE (view.getMessages().empty());
    ScopedLayoutLock lock (&engine);
    EXPECT_TRUE (engine.hasWork());
}

// Two sites contend for the lock: while the first holds it the second is still counted as
// waiting, so that the layout thread lets it in before any layout runs.
TEST (LayoutThread, TwoWaitingSitesAreBothCounted)
{
    auto& shared = getLayoutLockShared();
    std::atomic<int> seenInside[2] { -1, -1 };
    std::atomic<int> order { 0 };
    std::vector<std::thread> sites;

    {
        ScopedLayoutLock first (nullptr);

        for (int i = 0; i < 2; ++i)
            sites.emplace_back ([&, i]
            {
                ScopedLayoutLock lock (nullptr);
                seenInside[order++] = shared.lockWaiting.load();
                (void) i;
            });

        while (shared.lockWaiting.load() < 2)
            std::this_thread::yield();
    }

    for (auto& s : sites)
        s.join();

    EXPECT_EQ (seenInside[0].load(), 1); // the other site still waits
    EXPECT_EQ (seenInside[1].load(), 0);
    EXPECT_EQ (shared.lockWaiting.load(), 0);
}

TEST (LayoutThread, ContendingSitesAndTheThreadFinishTheLayout)
{
    LayoutThread thread;
    thread.startThread();
    FakeView view;
    LayoutEngine engine (&view);
    std::vector<std::vector<float>> columns (20, std::vector<float> (50, 2.0f));
    auto t = buildTree (engine, columns);

    auto edit = [&] (int site)
    {
        for (int i = 0; i < 50; ++i)
        {
            ScopedLayoutLock lock (&engine);
            auto* leaf = t.leaves[(std::size_t) (site * 97 + i * 13) % t.leaves.size()];
            leaf->height = leaf->height == 2.0f ? 1.0f : 2.0f;
            engine.newGeneration();
            engine.restartFrom (leaf);
        }
    };

    std::thread other (edit, 1);
    edit (0);
    other.join();

    // Wait for the last pass: the message count stops changing once the queue is empty.
    for (;;)
    {
        const auto count = view.getMessages().size();
        ScopedLayoutLock lock (nullptr);
        if (! engine.hasWork() && thread.getQueue().empty())
            break;
        lock.release();
        ASSERT_TRUE (view.awaitMessages (count + 1));
    }

    ScopedLayoutLock lock (nullptr);
    EXPECT_EQ (getLayoutLockShared().lockWaiting.load(), 0);
    std::size_t laidOut = 0;
    for (auto& column : t.root->getChildren())
    {
        const AreaBase* above = nullptr;
        for (auto& leaf : column.asContainer()->getChildren())
        {
            ASSERT_TRUE (leaf.isPlaced());
            if (above != nullptr)
            {
                EXPECT_FLOAT_EQ (leaf.getBounds().minY, above->getBounds().maxY);
            }
            above = &leaf;
            ++laidOut;
        }
    }
    EXPECT_EQ (laidOut, t.leaves.size());
}

// An engine destroyed while queued (and active) leaves neither the queue nor the active
// engine pointing at it; the thread goes on with the others.
TEST (LayoutThread, AnEngineDestroyedWhileQueuedIsForgotten)
{
    LayoutThread thread;
    FakeView doomedView, otherView;
    auto doomed = std::make_unique<LayoutEngine> (&doomedView);
    auto t = buildTree (*doomed, { { 10, 10 } }, 1e9f);
    PassGate gate;
    makeEndless (*t.leaves[1], gate);
    getLayoutLockShared().activeEngine = doomed.get();
    thread.startThread();
    ASSERT_TRUE (gate.await());

    auto* address = doomed.get();
    doomed.reset();
    EXPECT_EQ (getLayoutLockShared().activeEngine.load(), nullptr);

    LayoutEngine other (&otherView);
    buildTree (other, { { 10 } });
    ASSERT_TRUE (otherView.awaitMessages (1));

    ScopedLayoutLock lock (nullptr);
    EXPECT_FALSE (queued (thread, address));
    EXPECT_TRUE (thread.getQueue().empty());
}

// A thread still running when its object goes (an exit after a fatal start-up error) is
// stopped and joined instead of hanging.
TEST (LayoutThread, DestroyingARunningThreadJoinsIt)
{
    FakeView view;
    LayoutEngine engine (&view);
    PassGate gate;

    {
        LayoutThread thread;
        auto t = buildTree (engine, { { 10 } }, 1e9f);
        makeEndless (*t.leaves[0], gate);
        thread.startThread();
        ASSERT_TRUE (gate.await());
    }

    ScopedLayoutLock lock (&engine);
    EXPECT_TRUE (engine.hasWork());
}
