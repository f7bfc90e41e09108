#pragma once

#include "layout/AreaBase.h"

#include <memory>
#include <vector>

class DocumentArea;
class GlyphArea;
class PageArea;
class PageContentArea;
class TextRowArea;
class TextRowsArea;
class Veltrana2TextBoxArea;
class Veltrana2ImageArea;
class Veltrana2MultipleChoiceArea;
class Veltrana2MCQuestionArea;
class Veltrana2MCColumnsArea;
class Veltrana2MCColumnArea;
class Veltrana2MCAnswerArea;
class Veltrana2NotationArea;
class Veltrana2NotationSystemArea;
class LineBreakArea;
class PageBreakArea;
class Vl2NotationFlow;

// Which element kind becomes which area: one creation function per constructor, each
// handing the new area to the caller, and the element-to-area tables of the containers.
namespace AreaFactory
{
std::unique_ptr<GlyphArea> glyph (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<TextRowArea> row (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<TextRowArea> row (LayoutEngine& engine, DocumentBuffer* buffer, int first, int end);
std::unique_ptr<TextRowsArea> line (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<TextRowsArea> line (LayoutEngine& engine, DocumentBuffer* buffer, int first, int end);
std::unique_ptr<Veltrana2TextBoxArea> textBox (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<Veltrana2ImageArea> image (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<Veltrana2MultipleChoiceArea> multipleChoice (LayoutEngine& engine, DocumentBuffer* buffer,
                                                             DocumentBufferElement* element);
std::unique_ptr<Veltrana2NotationArea> notation (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<LineBreakArea> lineBreak (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<PageBreakArea> pageBreak (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::unique_ptr<Veltrana2MCQuestionArea> question (LayoutEngine& engine, const juce::ValueTree& multipleChoice);
std::unique_ptr<Veltrana2MCColumnsArea> columns (LayoutEngine& engine, const juce::ValueTree& answers, DocumentBuffer* key);
std::unique_ptr<Veltrana2MCColumnArea> column (LayoutEngine& engine, const juce::ValueTree& answers);
std::unique_ptr<Veltrana2MCAnswerArea> answer (LayoutEngine& engine, const juce::ValueTree& answer);
std::unique_ptr<Veltrana2NotationSystemArea> system (LayoutEngine& engine, Vl2NotationFlow* flow, int index, float width,
                                                     float height);
std::unique_ptr<DocumentArea> document (LayoutEngine& engine, const juce::ValueTree& documentTree);
// The continuation of any container: an empty one of the same class and identity.
std::unique_ptr<AreaContainerBase> continuation (AreaContainerBase& container);

// The page content's tables: the area of one element of the document's buffer (the
// one-glyph line for a "glyph"), none for a kind the page does not show; and the areas of
// the elements from first up to end, a run of glyphs making lines.
std::unique_ptr<AreaBase> forPageElement (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
std::vector<std::unique_ptr<AreaBase>> forPageRange (LayoutEngine& engine, DocumentBuffer* buffer, int first, int end);
// The text containers' table (text box, question, answer): a line for a "glyph", else none.
std::unique_ptr<AreaBase> forTextElement (LayoutEngine& engine, DocumentBuffer* buffer, DocumentBufferElement* element);
// The lines of a whole text buffer.
std::vector<std::unique_ptr<AreaBase>> linesOfBuffer (LayoutEngine& engine, DocumentBuffer* buffer);
// Whether the page content of the document buffer takes the area as a child.
bool pageContentAccepts (const AreaBase* child, const DocumentBuffer* documentBuffer);

// Further rows of these tables (margin icons, headers and footers) join here.
} // namespace AreaFactory

// The nearest enclosing area of the class (the area itself not counted); null at the root.
template <typename Area>
Area* enclosingArea (const AreaBase* area)
{
    for (auto* a = area != nullptr ? area->getParent() : nullptr; a != nullptr; a = a->getParent())
        if (auto* found = dynamic_cast<Area*> (a))
            return found;
    return nullptr;
}

// Descends from the container through first children while each is placed; the height of
// the first area of the class met, 0 when none.
template <typename Area>
float firstPartHeight (const AreaBase* container)
{
    for (const AreaBase* a = container; a != nullptr;)
    {
        auto* c = a->asContainer();
        if (c == nullptr || c->getChildren().empty())
            return 0.0f;
        const AreaBase& first = c->getChildren().front();
        if (! first.isPlaced())
            return 0.0f;
        if (dynamic_cast<const Area*> (&first) != nullptr)
            return first.getBounds().height();
        a = &first;
    }
    return 0.0f;
}
