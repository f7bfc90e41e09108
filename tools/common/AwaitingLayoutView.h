#pragma once

// The view of a document laid out on the layout thread by a tool or a benchmark: it keeps the
// layout thread's messages and waits for its last one, taking the lock at every progress
// message as the view's paint does, so that the thread goes on.

#include "document/LayoutLock.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class AwaitingLayoutView : public LayoutView
{
public:
    explicit AwaitingLayoutView (Document& d) : document (d) {}

    void postLayoutMessage (int message) override
    {
        {
            std::lock_guard g (mutex);
            messages.push_back (message);
        }
        changed.notify_all();
    }

    void repaintLayoutBox (const AreaBox&) override {}
    void forgetArea (const AreaBase&) override {}
    Document* getLayoutDocument() override { return &document; }

    // Waits until the engine reports a complete layout; false when no message came for a
    // minute. At each progress message the lock is taken once and onProgress, when given,
    // runs under it (what a paint would do with the engine).
    bool awaitComplete (LayoutEngine& engine, const std::function<void (LayoutEngine&)>& onProgress = {})
    {
        for (;;)
        {
            std::vector<int> seen;
            {
                std::unique_lock l (mutex);
                if (! changed.wait_for (l, std::chrono::seconds (60), [&] { return ! messages.empty(); }))
                    return false;
                seen.swap (messages);
            }

            for (int m : seen)
            {
                if (m == LayoutView::layoutComplete)
                    return true;
            }

            ScopedLayoutLock lock (&engine);
            if (onProgress)
                onProgress (engine);
        }
    }

private:
    Document& document;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> messages;
};
