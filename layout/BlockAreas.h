#pragma once

#include "layout/AreaBase.h"
#include "layout/MaxTracker.h"
#include "layout/TextAreas.h"

#include <juce_graphics/juce_graphics.h>

//==============================================================================
// A "vl2textBox" element: stacks the text lines of its own buffer as one block.
class Veltrana2TextBoxArea : public AreaContainerBase, public LineBottomLimit
{
public:
    Veltrana2TextBoxArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 2; }
    // A text box whose buffer holds nothing keeps its first part, so it can be typed into.
    bool isEmpty() const override { return getChildren().empty() && ! isFirstPart(); }
    Size size() override { return { AreaBox::nan, firstRowHeight }; }
    AreaBase* progressBoundary() override { return this; }
    bool isBlock() const override { return true; }
    void prepareLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer* buffer, DocumentBufferElement* element) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    float lineBottomLimit() const override;
    bool ownsBuffer (const DocumentBuffer* b) const override { return b != nullptr && b == bufferKey; }

    DocumentBuffer* getBufferKey() const noexcept { return bufferKey; }
    float getFirstRowHeight() const noexcept { return firstRowHeight; }

protected:
    struct ContinuationTag {};
    Veltrana2TextBoxArea (ContinuationTag, const Veltrana2TextBoxArea& other);
    // The question of a multiple choice: the same block over the question buffer.
    Veltrana2TextBoxArea (LayoutEngine& engine, const juce::ValueTree& tree, DocumentBuffer* key);
    void blockHeight();

    MaxTracker bottomTracker { 0 };
    float firstRowHeight = 0.0f;
    DocumentBuffer* bufferKey = nullptr;
};

// The question text of a "MultipleChoice" element.
class Veltrana2MCQuestionArea : public Veltrana2TextBoxArea
{
public:
    Veltrana2MCQuestionArea (LayoutEngine& engine, const juce::ValueTree& multipleChoice);

    bool isEmpty() const override { return getChildren().empty(); }

    std::unique_ptr<AreaContainerBase> createContinuation() override;

private:
    Veltrana2MCQuestionArea (ContinuationTag tag, const Veltrana2MCQuestionArea& other)
        : Veltrana2TextBoxArea (tag, other) {}
};

//==============================================================================
// A "MultipleChoice" element: its question above the band of answer columns.
class Veltrana2MultipleChoiceArea : public AreaContainerBase, public LineBottomLimit
{
public:
    Veltrana2MultipleChoiceArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);

    void elementPropertyChanged (const juce::Identifier& property) override;
    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 2; }
    Size size() override { return { AreaBox::nan, contentHeight }; }
    AreaBase* progressBoundary() override { return this; }
    bool isBlock() const override { return true; }
    void prepareLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    float lineBottomLimit() const override;

    int getColumnsPerLine() const noexcept { return columnsPerLine; }
    bool isMultipleCorrect() const noexcept { return multipleCorrect; }
    DocumentBuffer* getBufferKey() const noexcept { return bufferKey; }
    float getContentHeight() const noexcept { return contentHeight; }

private:
    struct ContinuationTag {};
    Veltrana2MultipleChoiceArea (ContinuationTag, const Veltrana2MultipleChoiceArea& other);
    void multipleChoiceHeight();
    // Whether a placed child other than the first ends below the bottom.
    bool laterChildReachesBelow (float bottom) const;

    int columnsPerLine = 1;
    MaxTracker bottomTracker { 0 };
    DocumentBuffer* bufferKey = nullptr;
    float firstRowHeight = 0.0f;
    float contentHeight = 0.0f;
    bool multipleCorrect = false;
};

// The band of a multiple choice's answers, divided into equal columns.
class Veltrana2MCColumnsArea : public AreaContainerBase
{
public:
    Veltrana2MCColumnsArea (LayoutEngine& engine, const juce::ValueTree& answers, DocumentBuffer* key);

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 3; }
    // A question without answers keeps its empty band.
    bool isEmpty() const override { return false; }
    Size size() override { return { AreaBox::nan, contentHeight }; }
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    std::pair<AreaContainerBase*, AreaBase*> locateChild (const juce::ValueTree& child, int index) override;
    // An answer added or removed: the next placement in a column counts the answers again.
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int index) override;

    int getAnswerCount() const noexcept { return answerCount; }
    DocumentBuffer* getBufferKey() const noexcept { return bufferKey; }
    // The answer areas in all the columns.
    int countAnswers() const;

private:
    friend class Veltrana2MCColumnArea;
    struct ContinuationTag {};
    Veltrana2MCColumnsArea (ContinuationTag, const Veltrana2MCColumnsArea& other);
    void bandHeight();

    int answerCount = 0;
    // Whether answers were added or removed since they were last counted: placing an answer
    // moves it between columns and leaves the count as it was, so only then is it counted
    // again (counting at each placement made a question's layout grow with the square of its
    // answers).
    bool answersChanged = false;
    MaxTracker bottomTracker { 0 };
    float contentHeight = 0.0f;
    DocumentBuffer* bufferKey = nullptr;
};

// One column of answers.
class Veltrana2MCColumnArea : public AreaContainerBase
{
public:
    Veltrana2MCColumnArea (LayoutEngine& engine, const juce::ValueTree& answers);

    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 3; }
    // The band's first column stays, even without answers.
    bool isEmpty() const override { return getChildren().empty() && ! isFirstChild(); }
    Size size() override { return { AreaBox::nan, contentHeight }; }
    void prepareLayout() override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForChildElement (const juce::ValueTree& tree) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;

    int getColumnIndex() const noexcept { return columnIndex; }
    void setColumnIndex (int i) noexcept { columnIndex = i; }

private:
    struct ContinuationTag {};
    Veltrana2MCColumnArea (ContinuationTag, const Veltrana2MCColumnArea& other);
    void bandHeight();
    void recountAnswers();

    int columnIndex = 0;
    MaxTracker bottomTracker { 0 };
    float contentHeight = 0.0f;
};

// One answer: a marker in the left strip and the answer's text lines beside it.
class Veltrana2MCAnswerArea : public AreaContainerBase
{
public:
    // The strip on the left that holds the marker; the text starts at its right.
    static constexpr float markerStrip = 24.0f;
    static constexpr float markerSide = 14.0f;

    Veltrana2MCAnswerArea (LayoutEngine& engine, const juce::ValueTree& answer);

    void elementPropertyChanged (const juce::Identifier& property) override;
    bool acceptsChild (const AreaBase* child) const override;
    int layer() const override { return 2; }
    // An answer stays while its tree does, even with no text.
    bool isEmpty() const override { return false; }
    Size size() override { return { AreaBox::nan, firstLineHeight }; }
    void paint (juce::Graphics& g) override;
    bool isBlock() const override { return true; }
    bool reactsToHover() const override { return true; }
    void prepareLayout() override;
    void gradeDisplayChanged (bool showing) override;
    bool placeChild (ChildIterator child, float width, float height) override;
    void childPlaced (AreaBase* child) override;
    void childUnplaced (AreaBase* child) override;
    void childMoved (AreaBase* child) override;
    std::unique_ptr<AreaBase> createAreaForBufferElement (DocumentBuffer* buffer, DocumentBufferElement* element) override;
    std::unique_ptr<AreaContainerBase> createContinuation() override;
    bool ownsBuffer (const DocumentBuffer* b) const override { return b != nullptr && b == bufferKey; }

    int getAnswerIndex() const noexcept { return answerIndex; }
    void setAnswerIndex (int i) noexcept { answerIndex = i; }
    bool isSelected() const noexcept { return selected; }
    bool isCorrect() const noexcept { return correct; }
    DocumentBuffer* getBufferKey() const noexcept { return bufferKey; }

    // What the marker looks like now: its square, its colour and whether it is filled.
    struct Marker
    {
        juce::Rectangle<float> square;
        juce::Colour colour;
        bool filled = false;
        bool wrong = false;
    };
    Marker marker() const;

private:
    struct ContinuationTag {};
    Veltrana2MCAnswerArea (ContinuationTag, const Veltrana2MCAnswerArea& other);
    void answerHeight();

    int answerIndex = 0;
    MaxTracker bottomTracker { 0 };
    float firstLineHeight = 0.0f;
    DocumentBuffer* bufferKey = nullptr;
    bool selected = false;
    bool correct = false;
};

//==============================================================================
// A "vl2image" element: the document's picture of its hash, full width, as high as the
// picture's stored height times the scale factor, drawn at the element's alignment.
class Veltrana2ImageArea : public AreaDrawableBase
{
public:
    Veltrana2ImageArea (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);

    void elementPropertyChanged (const juce::Identifier& property) override;
    int layer() const override { return 2; }
    Size size() override { return { AreaBox::nan, height }; }
    void paint (juce::Graphics& g) override;
    bool isBlock() const override { return true; }
    bool isCaretStop() const override { return true; }

    const juce::String& getResourceHash() const noexcept { return resourceHash; }
    float getHeight() const noexcept { return height; }
    float getScaleFactor() const noexcept { return scaleFactor; }
    int getJustification() const noexcept { return justification; }
    const juce::ValueTree& getResource() const noexcept { return resource; }

    // The document's picture of the hash at full size (an empty image when there is none).
    juce::Image picture() const;
    // The size in pixels the document's picture claims (empty when it cannot be shown).
    juce::Rectangle<int> pictureSize() const;
    // Where the picture goes inside the area: (x, top, w, height), for a picture of that
    // width in pixels.
    juce::Rectangle<float> pictureBox (const juce::Image& image) const { return pictureBox (image.getWidth()); }
    juce::Rectangle<float> pictureBox (int pictureWidth) const;

    // What is drawn in the place of a picture that cannot be shown: "Picture not shown: ",
    // the reason (what limit it reached), and what a teacher can do about it.
    static juce::String refusalText (const juce::String& problem);
    // refusalText for the area's picture when it cannot be shown; empty otherwise.
    juce::String getRefusal() const;
    // The framed box drawn in the place of a picture that cannot be shown: the picture's
    // place at its stored width, as its box would be.
    juce::Rectangle<float> refusalBox() const;

private:
    void findResource();
    void computeHeight();
    // In the picture's place: a framed box with refusalText.
    void paintRefusal (juce::Graphics& g, const juce::String& problem) const;

    juce::String resourceHash;
    float height = 0.0f;
    float scaleFactor = 1.0f;
    int justification = 0;
    juce::ValueTree resource;
};
