#pragma once

// The view of a document laid out on the calling thread (benchmarks, fuzz targets): it waits
// for no layout message, repaints nothing and keeps no area. Made without a document, it
// shows an area tree of no document.

#include "document/LayoutLock.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"

#include <mutex>

class Document;

class QuietLayoutView : public LayoutView
{
public:
    QuietLayoutView() = default;
    explicit QuietLayoutView (Document& d) : document (&d) {}
    void postLayoutMessage (int) override {}
    void repaintLayoutBox (const AreaBox&) override {}
    void forgetArea (const AreaBase&) override {}
    Document* getLayoutDocument() override { return document; }

private:
    Document* document = nullptr;
};

// Runs layout passes on the calling thread, as the layout thread does, until the engine has
// no work left; the caller holds no lock.
inline void layOutOnThisThread (LayoutEngine& engine)
{
    auto& shared = getLayoutLockShared();
    std::lock_guard g (shared.mutex);
    while (engine.hasWork())
    {
        shared.interruptRequested = false;
        engine.runPass();
    }
}
