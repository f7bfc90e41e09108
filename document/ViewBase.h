#pragma once

#include <juce_data_structures/juce_data_structures.h>

class Document;
class LayoutEngine;

namespace juce
{
class Component;
}

// Everything the main viewport shows: a document view or one of the fixed pages (welcome,
// preferences, about). The document manager handles every view through this interface.
class ViewBase
{
public:
    virtual ~ViewBase() = default;

    // The document shown; null for views without one.
    virtual Document* getDocument() { return nullptr; }
    virtual juce::Component* getComponent() = 0;
    virtual juce::String getViewName() = 0;
    virtual void setDocument (Document*) {}
    virtual void reset() {}
    virtual void setViewBounds (int, int) {}
    virtual juce::ValueTree::Listener* getValueTreeListener() { return nullptr; }
    virtual bool isAssignmentTimerStopped() { return true; }
    virtual bool hasAssignmentTimer() { return false; }
    virtual bool isAssignmentTimerRunning() { return false; }
    virtual void startAssignmentTimer() {}
    virtual void stopAssignmentTimer() {}
    virtual bool canStartAssignmentTimer() { return false; }
    virtual bool isAssignmentTimerUnfinished() { return false; }
    virtual int getAssignmentTimeLeft() { return 0; }
    // Commits what was typed into an open in-place entry (a token editor) and closes it; the
    // caller holds no layout lock. Commands that save or grade call it first.
    virtual void finishTokenEntry() {}
    // The layout engine of the view; null for views without one.
    virtual LayoutEngine* getLayoutEngine() { return nullptr; }

    // Passes a new size on to setViewBounds; the same size again does nothing.
    void setViewSize (int newWidth, int newHeight)
    {
        if (newWidth == width && newHeight == height)
            return;

        width = newWidth;
        height = newHeight;
        setViewBounds (newWidth, newHeight);
    }

    int getViewWidth() const noexcept { return width; }
    int getViewHeight() const noexcept { return height; }

private:
    int width = -1, height = -1;
};

// The name of the welcome page; a document view that is added closes it.
inline const char* const welcomeViewName = "Welcome To Veltrana!";
