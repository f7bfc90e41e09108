#pragma once

class DocumentNotation;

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
};
