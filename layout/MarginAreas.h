#pragma once

#include "layout/AreaBase.h"
#include "layout/TextAreas.h"
#include "primitives/OpenContext.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

#include <set>

class PageArea;

//==============================================================================
// A small clickable marker for a media attachment of a document element ("marginIcon"
// tree): it sits in the left page margin beside the element, at its stored offset below
// the element's top.
class MarginIconArea : public AreaDrawableBase
{
public:
    static constexpr float iconSize = 20.0f;

    MarginIconArea (LayoutEngine& engine, const juce::ValueTree& iconTree);

    void elementPropertyChanged (const juce::Identifier& property) override;
    int layer() const override { return 4; }
    Size size() override { return { iconSize, iconSize }; }
    void paint (juce::Graphics& g) override;
    bool isBlock() const override { return true; }
    bool reactsToHover() const override { return true; }
    bool handlesClick() const override { return true; }

    const juce::Uuid& getId() const noexcept { return id; }
    const juce::String& getIdString() const noexcept { return idString; }
    // Layout units below the top of the element the icon belongs to (finite, 0 by default).
    float getYAdjustment() const noexcept { return yAdjustment; }
    // 0 audio resource, 1 embedded audio, 2 streamed audio, 3 streamed video, 4 web page,
    // 5 document link; -1 for a click target of another kind.
    int getClickKind() const noexcept { return clickKind; }
    bool isVideoLink() const noexcept { return videoLink; }

private:
    bool videoLink = false;
    juce::Uuid id;
    juce::String idString;
    float yAdjustment = 0.0f;
    int clickKind = -1;
};

//==============================================================================
// The strip of the left page margin holding the margin icons (the document's "leftMargin"
// tree). Icons follow their elements onto any page; icons that would overlap are spread
// side by side.
class LeftMarginArea : public AreaContainerBase
{
public:
    LeftMarginArea (LayoutEngine& engine, const juce::ValueTree& leftMarginTree);
    ~LeftMarginArea() override;

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 0; }
    // The strip stays while its document shows, with or without icons.
    bool isEmpty() const override { return false; }
    Size size() override { return { AreaBox::nan, AreaBox::nan }; }
    AreaBase* progressBoundary() override { return this; }
    void finishLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForChildElement (const juce::ValueTree& child) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }
    std::pair<AreaContainerBase*, AreaBase*> locateChild (const juce::ValueTree& child, int index) override;

private:
    struct IconOrder
    {
        bool operator() (AreaBase* a, AreaBase* b) const noexcept;
    };

    PageArea* firstPage() const;

    std::set<AreaBase*, IconOrder> iconOrder;
};

//==============================================================================
// One copy of a header or footer line. It keeps all its glyphs on its own line: it never
// hands glyphs on to another copy, nor takes any back from one.
class HeaderFooterRowArea : public TextRowArea
{
public:
    // The glyphs of every "glyph" element of the buffer from the first on.
    HeaderFooterRowArea (LayoutEngine& engine, DocumentBuffer* buffer);
    // A new copy showing the same glyph elements as the other row.
    HeaderFooterRowArea (LayoutEngine& engine, const HeaderFooterRowArea& other);

    bool acceptsChild (const AreaBase*) const override { return false; }
    void prepareLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }

    int getNumGlyphs() const noexcept { return static_cast<int> (getChildren().size()); }
};

//==============================================================================
// A header or footer line ("headerFooter" or "studentID" child of the "page" tree) shown on
// every page, or on the first page only for "studentID": one copy of its text row per page,
// at the page's top plus the line's "y", as wide as the page's content box.
class HeadersFootersArea : public AreaContainerBase
{
public:
    HeadersFootersArea (LayoutEngine& engine, const juce::ValueTree& lineTree);
    ~HeadersFootersArea() override;

    void elementPropertyChanged (const juce::Identifier& property) override;
    bool acceptsChild (const AreaBase*) const override { return false; }
    int layer() const override { return 0; }
    // The line stays while its tree does, even without text.
    bool isEmpty() const override { return false; }
    Size size() override { return { AreaBox::nan, AreaBox::nan }; }
    void prepareLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void detach (bool restart) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }

    float getOffset() const noexcept { return offset; }
    bool isFirstPageOnly() const noexcept { return firstPageOnly; }
    // The page a copy is shown on, or null (a surplus copy, or one not yet assigned).
    PageArea* pageOf (const AreaBase* copy) const;

    // The glyphs of a copy follow on from those of the copy before it, and never reach past
    // the last copy: a search for the next or previous glyph of the line ends in this area.
    bool ownsBuffer (const DocumentBuffer* b) const override { return b != nullptr && b == lineBuffer; }

private:
    void forgetCopy (const AreaBase* copy);
    // Charges the file of the document shown for one more copy of the template row, unless the
    // line's copies were charged as many before (by this area, by the line's area in another
    // view, or by the area the line had before it was removed and put back); false when the
    // file's allowance refuses it. Only the copies for the pages of the document as its file
    // was opened are charged (Document::getPagesAsOpened): the copy for a page a person added
    // by editing costs the file nothing and is never refused.
    bool chargeCopy (const HeaderFooterRowArea& templateRow);
    // Tells the document shown what the line's copies would cost its file opened again
    // (Document::noteLineCopies), so that a save counts it.
    void noteCopiesForSave (std::uint64_t copies, std::uint64_t bytesEach);

    float offset = 0.0f;
    bool firstPageOnly = false;
    DocumentBuffer* lineBuffer = nullptr;
    // The charge for the copies of the line, kept on the file of the document shown under the
    // line's buffer, and shared with every other area of the line: given back when the last
    // of them goes. Once refused, the pages after those shown show no line.
    std::shared_ptr<prim::KeptCharge> copiesCharge;
};
