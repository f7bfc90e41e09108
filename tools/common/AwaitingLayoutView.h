#pragma once

// A document laid out on a layout thread of its own by a tool or a benchmark, as the document
// view lays it out: its view keeps the layout thread's messages and waits for the last one,
// taking the lock at every progress message as the view's paint does, so that the thread
// goes on.

#include "document/Document.h"
#include "document/LayoutLock.h"
#include "layout/AreaFactories.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutThread.h"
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

// The document's area tree on a layout thread started for it with the given fonts; the
// thread is stopped before the engine and the view go.
struct DocumentLayoutOnThread
{
    DocumentLayoutOnThread (Document& document, const TextResources* fonts) : view (document)
    {
        engine.setTextResources (fonts);
        {
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
        }
        thread.startThread();
    }

    ~DocumentLayoutOnThread()
    {
        thread.stop();
        thread.stopThread (10000);
    }

    DocumentLayoutOnThread (const DocumentLayoutOnThread&) = delete;
    DocumentLayoutOnThread& operator= (const DocumentLayoutOnThread&) = delete;

    // Waits until the layout is complete (see AwaitingLayoutView::awaitComplete).
    bool awaitComplete (const std::function<void (LayoutEngine&)>& onProgress = {}) { return view.awaitComplete (engine, onProgress); }

    LayoutThread thread;
    AwaitingLayoutView view;
    LayoutEngine engine { &view };
};
