#pragma once

#include "layout/AreaBase.h"
#include "layout/MaxTracker.h"
#include "layout/TextAreas.h"

#include <juce_graphics/juce_graphics.h>

// The root of a view's area tree: the desk with its pages, placed by the layout mode.
class DocumentArea : public AreaContainerBase
{
public:
    // The document tree holds the "page" tree and the document buffer.
    DocumentArea (LayoutEngine& engine, const juce::ValueTree& documentTree);

    void elementPropertyChanged (const juce::Identifier& property) override;
    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 1; }
    Size size() override { return { bounds.width(), bounds.height() }; }
    void paint (juce::Graphics& g) override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }
    std::unique_ptr<AreaBase> createAreaForChildElement (const juce::ValueTree& child) override;

    // The header or footer line area at the index among them; null past the last.
    AreaBase* headerFooterAt (int index);
    AreaBase* getLeftMarginArea() const noexcept { return leftMarginArea; }

    // 0 one growing page, 1 pages below each other, 2 pages side by side.
    int getLayoutMode() const noexcept { return layoutMode; }
    float getGapX() const noexcept { return gapX; }
    float getGapY() const noexcept { return gapY; }

    // The layout mode of the tree the area belongs to (1 without a document root).
    static int layoutModeOf (const AreaBase* area);

private:
    void updateSize();
    // Keeps the page's bottom among the tracked ones while its box is placed (its key slot 1
    // says whether it is in).
    void trackPageBottom (AreaBase& child);

    AreaBase* leftMarginArea = nullptr;
    // The bottoms of the pages whose boxes are placed: the desk's height without a walk over
    // every page.
    MaxTracker pageBottoms { 0 };
    float gapX = 12.5f, gapY = 12.5f;
    int layoutMode = 1;
    juce::Colour backgroundColour { 0xffebfafa };
};

// One page: its margins hold the content box.
class PageArea : public AreaContainerBase
{
public:
    PageArea (LayoutEngine& engine, const juce::ValueTree& pageTree, DocumentBuffer* documentBuffer);
    ~PageArea() override;

    void elementPropertyChanged (const juce::Identifier& property) override;
    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 1; }
    bool confinesObstacles() const override { return true; }
    // The first page stays, even without content.
    bool isEmpty() const override { return getChildren().empty() && ! isFirstChild(); }
    Size size() override;
    void paint (juce::Graphics& g) override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override { setContentBottom (child->getBounds().maxY); }
    void childMoved (AreaBase* child) override { setContentBottom (child->getBounds().maxY); }
    void childUnplaced (AreaBase*) override { setContentBottom (0.0f); }
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    std::pair<AreaContainerBase*, AreaBase*> locateChild (const juce::ValueTree& child, int index) override;

    float getPageWidth() const noexcept { return pageWidth; }
    float getPageHeight() const noexcept { return pageHeight; }
    float getLeftMargin() const noexcept { return leftMargin; }
    float getTopMargin() const noexcept { return topMargin; }
    float getRightMargin() const noexcept { return rightMargin; }
    float getBottomMargin() const noexcept { return bottomMargin; }

private:
    struct ContinuationTag {};
    PageArea (ContinuationTag, const PageArea& other);
    void readAll();
    void setContentBottom (float v);

    float pageWidth = 850.0f, pageHeight = 1100.0f;
    float leftMargin = 100.0f, rightMargin = 100.0f, topMargin = 100.0f, bottomMargin = 100.0f;
    juce::Colour colour { 0xffffffff }, borderColour { 0xff000000 };
    float contentBottom = 0.0f;
    DocumentBuffer* documentBuffer = nullptr;
};

// The box inside a page's margins holding the areas of the document buffer's elements.
class PageContentArea : public AreaContainerBase, public LineBottomLimit
{
public:
    PageContentArea (LayoutEngine& engine, const juce::ValueTree& pageTree, DocumentBuffer* documentBuffer);

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 1; }
    // The first page's content box stays, even without elements.
    bool isEmpty() const override;
    Size size() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer* buffer, DocumentBufferElement* element) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    float lineBottomLimit() const override;

    float getContentHeight() const noexcept { return contentHeight; }

private:
    struct ContinuationTag {};
    PageContentArea (ContinuationTag, const PageContentArea& other);
    void updateContentHeight();

    MaxTracker childBottoms { 0 };
    float maxChildBottom = 0.0f;
    float contentHeight = 0.0f;
    DocumentBuffer* documentBuffer = nullptr;
};

// A "lineBreak" or "pageBreak" element: full width, no height, draws nothing.
class BreakArea : public AreaDrawableBase
{
public:
    using AreaDrawableBase::AreaDrawableBase;
    int layer() const override { return 2; }
    Size size() override { return { AreaBox::nan, 0.0f }; }
    void paint (juce::Graphics&) override {}
    bool isBlock() const override { return true; }
    bool isCaretStop() const override { return true; }
};

class LineBreakArea : public BreakArea
{
public:
    using BreakArea::BreakArea;
};

class PageBreakArea : public BreakArea
{
public:
    using BreakArea::BreakArea;
};
