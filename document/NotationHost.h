#pragma once

class DocumentNotation;
class NotationSystemArea;

namespace graph
{
class AnalysisToken;
}

// The page-layout area that shows a notation element. The element asks it to lay the view
// out again after an edit, to repaint, and learns from it whether a typesetting is still
// due; when an element is replaced (leaving student mode) the area and its system areas
// are pointed at the new one.
class NotationHost
{
public:
    virtual ~NotationHost() = default;

    // Restarts the view's layout from this area (queues the view's layout engine).
    virtual void restartLayout() = 0;
    // Repaints the area's system areas.
    virtual void repaint() = 0;
    // Whether the area will typeset its element before it is laid out next.
    virtual bool isTypesettingPending() const = 0;
    // From now on the area and its system areas show this element.
    virtual void setNotation (DocumentNotation& element) = 0;

    // The view's part in editing analysis tokens in place.
    // The view's zoom factor.
    virtual float getZoom() const = 0;
    // Whether an analysis token editor among the view's children edits token.
    virtual bool hasTokenEditorFor (const graph::AnalysisToken* token) const = 0;
    // Deletes every analysis token editor among the view's children except one editing keep
    // (none for null).
    virtual void closeTokenEditors (const graph::AnalysisToken* keep) = 0;
    // Creates the editor of token for element in area, not yet shown; answers its width
    // and height in pixels, or false when it could not be made.
    virtual bool createTokenEditor (DocumentNotation& element, graph::AnalysisToken* token, NotationSystemArea* area,
                                    float& width, float& height) = 0;
    // Shows the created editor with its top left corner at (left, top) in pixels as the
    // view's topmost child and gives it the keyboard focus.
    virtual void placeTokenEditor (float left, float top) = 0;
};
