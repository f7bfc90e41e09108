#pragma once

// The view of a document laid out on the calling thread (benchmarks, fuzz targets): it waits
// for no layout message, repaints nothing and keeps no area. Made without a document, it
// shows an area tree of no document.

#include "layout/LayoutView.h"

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
