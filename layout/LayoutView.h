#pragma once

#include "layout/AreaBox.h"

class AreaBase;
class Document;
class DocumentNotation;
class NotationSystemArea;

namespace graph
{
class AnalysisToken;
}

// What the layout engine needs of the view that owns it. The document view implements it;
// the engine never reaches the view in any other way.
class LayoutView
{
public:
    // The command messages of a document view: the two the engine posts from the layout
    // thread, and the assignment timer's tick (once a second, on the message thread).
    enum Message : int
    {
        layoutComplete = 0,
        layoutProgress = 1,
        assignmentTimerTick = 2
    };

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

    // The view's part in editing a score's analysis tokens in place. A view without
    // editors (a tool, a test) keeps these.
    virtual float getZoom() const { return 1.0f; }
    virtual bool hasTokenEditorFor (const graph::AnalysisToken* token) const { (void) token; return false; }
    virtual void closeTokenEditors (const graph::AnalysisToken* keep) { (void) keep; }
    // Creates an editor for the token of a score shown in a system area; false when none.
    virtual bool createTokenEditor (DocumentNotation& notation, graph::AnalysisToken* token, NotationSystemArea* systemArea,
                                    float& width, float& height)
    {
        (void) notation, (void) token, (void) systemArea, (void) width, (void) height;
        return false;
    }
    virtual void placeTokenEditor (float left, float top) { (void) left, (void) top; }
};
