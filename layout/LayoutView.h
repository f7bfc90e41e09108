#pragma once

#include "layout/AreaBox.h"

class AreaBase;
class Document;

// What the layout engine needs of the view that owns it. The document view implements it;
// the engine never reaches the view in any other way.
class LayoutView
{
public:
    // The command messages the engine posts from the layout thread.
    static constexpr int layoutComplete = 0;
    static constexpr int layoutProgress = 1;

    virtual ~LayoutView() = default;

    // Posts a command message to the view's component (called on the layout thread): 1 when
    // the areas up to the engine's progress index are laid out, 0 when all are.
    virtual void postLayoutMessage (int message) = 0;

    // Asks for the box, in layout units, to be repainted (message thread, lock held).
    virtual void repaintLayoutBox (const AreaBox& box) = 0;

    // The area is being detached or destroyed: the view drops every reference to it (caret,
    // selection, hover).
    virtual void forgetArea (const AreaBase& area) = 0;

    // The document shown, or null.
    virtual Document* getLayoutDocument() = 0;
};
