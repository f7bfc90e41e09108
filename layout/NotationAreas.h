#pragma once

#include "document/NotationHost.h"
#include "document/PositionRecord.h"
#include "document/Vl2NotationFlow.h"
#include "layout/AreaBase.h"
#include "layout/MaxTracker.h"

#include <atomic>

//==============================================================================
// A "vl2notation" element: typesets its score on the layout thread whenever the score asks
// for it or the content width changed, and stacks one system area per typeset system. A
// score reaching the end of a page goes on in a continuation on the next page; the areas
// of one score in a row are its chain, which shares the systems out in order.
class Veltrana2NotationArea : public AreaContainerBase, public NotationHost
{
public:
    Veltrana2NotationArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
    ~Veltrana2NotationArea() override;

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 2; }
    bool isEmpty() const override { return systemCount == -1; }
    Size size() override;
    AreaBase* progressBoundary() override { return this; }
    void detach (bool restart) override;
    bool isBlock() const override { return true; }
    void prepareLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;

    //==========================================================================
    // What the score asks of the area that shows it.
    void restartLayout() override;
    void repaint() override;
    bool isTypesettingPending() const override;
    void setNotation (DocumentNotation& element) override;
    float getZoom() const override;
    bool hasTokenEditorFor (const graph::AnalysisToken* token) const override;
    void closeTokenEditors (const graph::AnalysisToken* keep) override;
    bool createTokenEditor (DocumentNotation& element, graph::AnalysisToken* token, NotationSystemArea* area,
                            float& width, float& height) override;
    void placeTokenEditor (float left, float top) override;

    //==========================================================================
    Vl2NotationFlow* getNotation() const noexcept { return notation.get(); }
    int getSystemCount() const noexcept { return systemCount; }
    bool needsTypesetting() const noexcept { return needsTypeset; }
    float getFirstSystemHeight() const noexcept { return firstSystemHeight; }

    // The first area of this area's chain.
    Veltrana2NotationArea* chainStart();

    // Typesettings done by notation areas since the program started.
    static int typesettingCount() noexcept { return typesettings.load(); }

private:
    struct ContinuationTag {};
    Veltrana2NotationArea (ContinuationTag, const Veltrana2NotationArea& other);
    Veltrana2NotationArea* nextInChain() const;
    void rebuild();
    void scoreHeight();
    float systemsWidth() const;

    bool needsTypeset = true;
    int systemCount = 0;
    MaxTracker leftTracker { 0, true };
    MaxTracker rightTracker { 1 };
    MaxTracker bottomTracker { 2 };
    Vl2NotationFlow::Ptr notation;
    float firstSystemHeight = 0.0f;
    float requestedWidth = 0.0f;

    static std::atomic<int> typesettings;
};

// One typeset system of a score.
class Veltrana2NotationSystemArea : public AreaDrawableBase, public NotationSystemArea
{
public:
    Veltrana2NotationSystemArea (LayoutEngine& engine, Vl2NotationFlow* flow, int index, float width, float height);

    int layer() const override { return 4; }
    bool isEmpty() const override { return systemIndex == -1; }
    Size size() override { return { width, height }; }
    void paint (juce::Graphics& g) override;
    bool isCaretStop() const override { return true; }
    bool reactsToHover() const override { return true; }
    bool handlesClick() const override { return true; }

    // NotationSystemArea.
    int getSystemIndex() const override { return systemIndex; }
    float getLeft() const override { return bounds.minX; }
    float getBottom() const override { return bounds.maxY; }
    NotationSystemArea* getPreviousArea() const override;
    NotationSystemArea* getNextArea() const override;
    DocumentNotation* getElement() const override { return notation.get(); }

    Vl2NotationFlow* getNotation() const noexcept { return notation.get(); }
    void setNotation (Vl2NotationFlow* flow) { notation = flow; }
    void setRegion (int index, float w, float h) noexcept
    {
        systemIndex = index;
        width = w;
        height = h;
    }
    float getWidth() const noexcept { return width; }
    float getHeight() const noexcept { return height; }

private:
    int systemIndex = -1;
    Vl2NotationFlow::Ptr notation;
    float width = 0.0f;
    float height = 0.0f;
};
