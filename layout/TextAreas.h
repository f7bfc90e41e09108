#pragma once

#include "layout/AreaBase.h"
#include "layout/MaxTracker.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <optional>

// Two layout lengths count as the same when they are at most this far apart.
inline constexpr float layoutTolerance = 0.01f;
// Whether two layout lengths differ by more than the tolerance (NaN differs from everything).
inline bool layoutDiffers (float a, float b) { return ! (std::abs (a - b) <= layoutTolerance); }

//==============================================================================
// One "glyph" element of a document buffer: measures its character in its font and draws it.
class GlyphArea final : public AreaDrawableBase
{
public:
    // The height of the tallest font the framework draws (juce::Font limits every height to
    // it), in layout units: the tallest a glyph is.
    static constexpr float largestFontHeight = 10000.0f;

    GlyphArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);

    void elementPropertyChanged (const juce::Identifier& property) override;
    void invalidate() override;
    bool acceptsChild (const AreaBase*) const override { return false; }
    int layer() const override { return 4; }
    Size size() override { return { advance, height }; }
    void paint (juce::Graphics& g) override;
    bool isEndOfText() const override { return character == 0; }
    bool endsLine() const override { return character == 0 || character == 10; }
    int mouseCursorType() const override { return 4; }
    bool isCaretStop() const override { return true; }
    void refresh() override;
    AreaBase* followingArea() const override;

    int getCharacter() const noexcept { return character; }
    int getFontIndex() const noexcept { return fontIndex; }
    const juce::Font& getFont() const noexcept { return font; }
    float getHeight() const noexcept { return height; }
    float getAscent() const noexcept { return ascent; }
    float getDescent() const noexcept { return height - ascent; }
    float getAdvance() const noexcept { return advance; }
    int getJustification() const noexcept { return justification; }
    // The extra space before the next glyph; an uncomputed gap counts as 0.
    float getKerningGap() const noexcept { return kerningGap < 0.0f ? 0.0f : kerningGap; }
    bool isBold() const noexcept { return bold; }
    bool isItalic() const noexcept { return italic; }
    juce::Colour getColour() const noexcept { return colour; }
    juce::Colour getBackColour() const noexcept { return backColour; }
    // The outline of the character as paint draws it, in layout units; empty for a
    // character that draws nothing.
    juce::Rectangle<float> getInkBounds() const;
    // Whether the character is a music symbol of the music text font (its private-use code
    // points), placed like a letter: on the baseline, clear of its neighbours.
    bool isMusicSymbol() const noexcept;

private:
    void applyFont (int requested);
    // The y of the baseline of the glyph's line, from the glyph's top.
    float baselineOffset() const;
    // The character laid out where paint draws it.
    juce::GlyphArrangement arrangement() const;

    // Where the outline of a music symbol of the font is drawn from the pen position on the
    // baseline, and the advance it takes (ink and bearings); nothing for a symbol of no ink.
    struct SymbolPlace
    {
        juce::Point<float> offset;
        float advance;
    };
    std::optional<SymbolPlace> symbolPlace() const;

    // (The members are in an order that leaves no padding: there is a glyph area for every
    // character of a text.)
    juce::Font font;
    int character = 0;
    float height = 0.0f;
    float ascent = 0.0f;
    juce::Colour colour { 0xff000000 };
    juce::Colour backColour { 0x00ffffff };
    float advance = 0.0f;
    float kerningGap = -1.0f;
    std::int8_t fontIndex = -1;
    std::int8_t justification = 0;
    bool bold = false;
    bool italic = false;
    juce::Rectangle<float> paintedExtent;
};

//==============================================================================
// One horizontal segment of a text line: places glyphs left to right, breaks at word starts,
// aligns them and fills the background to its ends.
class TextRowArea : public AreaContainerBase
{
public:
    TextRowArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
    // The glyphs of the element at index first and of every following "glyph" element before end.
    TextRowArea (LayoutEngine& engine, DocumentBuffer* buffer, int first, int end);

    void invalidate() override;
    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 3; }
    Size size() override { return { AreaBox::nan, height }; }
    void paint (juce::Graphics& g) override;
    void finishLayout() override;
    AreaBase* progressBoundary() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer* buffer, DocumentBufferElement* element) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;

    DocumentBuffer* getBufferKey() const noexcept { return bufferKey; }
    float getHeight() const noexcept { return height; }
    float getBaseline() const noexcept { return baseline; }
    float getMaxAscent() const noexcept { return ascentTracker.getResult(); }
    float getMaxDescent() const noexcept { return descentTracker.getResult(); }
    // A placed glyph of the row whose justification changed (its box may stay as it was).
    void glyphJustificationChanged (GlyphArea& glyph);

private:
    struct ContinuationTag {};
    TextRowArea (ContinuationTag, const TextRowArea& other);
    void trackersChanged();

    MaxTracker ascentTracker { 0 }, descentTracker { 1 };
    // The largest justification of the placed glyphs: the row's alignment, without a walk over
    // the row each time it is finished (a row of thousands of glyphs of no size is finished
    // once for each of them).
    MaxTracker justificationTracker { 2 };
    float height = 0.0f;
    float baseline = 0.0f;
    DocumentBuffer* bufferKey = nullptr;
    juce::Rectangle<float> paintedExtent;
};

//==============================================================================
// One text line: a band holding row segments side by side, each in a free span.
class TextRowsArea : public AreaContainerBase
{
public:
    TextRowsArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
    TextRowsArea (LayoutEngine& engine, DocumentBuffer* buffer, int first, int end);

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 0; }
    Size size() override { return { AreaBox::nan, height }; }
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer* buffer, DocumentBufferElement* element) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    void finishLayout() override;
    bool keepsSubtree (float& dx, float& dy) override;

    DocumentBuffer* getBufferKey() const noexcept { return bufferKey; }
    float getHeight() const noexcept { return height; }
    float getBaseline() const noexcept { return baseline; }

    // Lines of a run: one per paragraph (a newline ends one), none longer than
    // maxRunGlyphs glyphs, so that the breaking of a long run never moves its whole tail.
    static constexpr int maxRunGlyphs = 64;
    static std::vector<std::unique_ptr<AreaBase>> linesForRun (LayoutEngine& engine, DocumentBuffer* buffer,
                                                               int first, int end);

private:
    struct ContinuationTag {};
    TextRowsArea (ContinuationTag, const TextRowsArea& other);
    void trackersChanged();

    MaxTracker baselineTracker { 0 }, descentTracker { 1 };
    float baseline = 0.0f;
    float height = 0.0f;
    DocumentBuffer* bufferKey = nullptr;
    // The box the line had when its subtree was last laid out, and whether it then was one
    // segment across its whole page content (nothing narrowed it).
    AreaBox lastLaidBox;
    bool lastLaidWhole = false;
};

// Whether the area's parent asks lines not to grow past the bottom of its page content.
class LineBottomLimit
{
public:
    virtual ~LineBottomLimit() = default;
    // The bottom below which a line may not end, or NaN when lines grow freely.
    virtual float lineBottomLimit() const = 0;
};
