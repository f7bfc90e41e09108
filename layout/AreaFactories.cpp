/*
 * Turns elements of a document buffer into layout areas. The create functions wrap one constructor
 * apiece and hand ownership to the caller; the later functions choose among them by the element's
 * type. Over a range or a whole buffer, neighbouring glyphs are gathered into one run and given to
 * TextRowsArea::linesForRun, while other elements are taken singly. Page content and text
 * containers differ in what they admit: a page gives blocks and breaks their own areas, a text
 * container passes over everything that is not a glyph.
 */
#include "layout/AreaFactories.h"

#include "layout/BlockAreas.h"
#include "layout/NotationAreas.h"
#include "layout/PageAreas.h"
#include "layout/TextAreas.h"

namespace
{
namespace FK
{
// Built once, because constructing an Identifier looks its text up in JUCE's string pool, while
// comparing two is a pointer comparison. The texts must match the element types exactly, since a
// type that equals none of them gets no area.
const juce::Identifier glyph ("glyph"), textBox ("vl2textBox"), image ("vl2image"), multipleChoice ("MultipleChoice"),
    notation ("vl2notation"), lineBreak ("lineBreak"), pageBreak ("pageBreak");
}

// A null element yields an invalid tree, so the break factories can evaluate this argument without
// dereferencing the element.
juce::ValueTree treeOf (DocumentBufferElement* element)
{
    return element != nullptr ? element->getTree() : juce::ValueTree();
}
} // namespace

namespace AreaFactory
{
std::unique_ptr<GlyphArea> glyph (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<GlyphArea> (e, b, be);
}

std::unique_ptr<TextRowArea> row (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<TextRowArea> (e, b, be);
}

std::unique_ptr<TextRowArea> row (LayoutEngine& e, DocumentBuffer* b, int first, int end)
{
    return std::make_unique<TextRowArea> (e, b, first, end);
}

std::unique_ptr<TextRowsArea> line (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<TextRowsArea> (e, b, be);
}

std::unique_ptr<TextRowsArea> line (LayoutEngine& e, DocumentBuffer* b, int first, int end)
{
    return std::make_unique<TextRowsArea> (e, b, first, end);
}

std::unique_ptr<Veltrana2TextBoxArea> textBox (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<Veltrana2TextBoxArea> (e, b, be);
}

std::unique_ptr<Veltrana2ImageArea> image (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<Veltrana2ImageArea> (e, b, be);
}

std::unique_ptr<Veltrana2MultipleChoiceArea> multipleChoice (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<Veltrana2MultipleChoiceArea> (e, b, be);
}

std::unique_ptr<Veltrana2NotationArea> notation (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<Veltrana2NotationArea> (e, b, be);
}

// Break areas take the element's tree as a separate argument, next to the buffer and the element
// itself.
std::unique_ptr<LineBreakArea> lineBreak (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<LineBreakArea> (e, treeOf (be), b, be);
}

std::unique_ptr<PageBreakArea> pageBreak (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    return std::make_unique<PageBreakArea> (e, treeOf (be), b, be);
}

std::unique_ptr<Veltrana2MCQuestionArea> question (LayoutEngine& e, const juce::ValueTree& multipleChoiceTree)
{
    return std::make_unique<Veltrana2MCQuestionArea> (e, multipleChoiceTree);
}

std::unique_ptr<Veltrana2MCColumnsArea> columns (LayoutEngine& e, const juce::ValueTree& answers, DocumentBuffer* key)
{
    return std::make_unique<Veltrana2MCColumnsArea> (e, answers, key);
}

std::unique_ptr<Veltrana2MCColumnArea> column (LayoutEngine& e, const juce::ValueTree& answers)
{
    return std::make_unique<Veltrana2MCColumnArea> (e, answers);
}

std::unique_ptr<Veltrana2MCAnswerArea> answer (LayoutEngine& e, const juce::ValueTree& answerTree)
{
    return std::make_unique<Veltrana2MCAnswerArea> (e, answerTree);
}

std::unique_ptr<Veltrana2NotationSystemArea> system (LayoutEngine& e, Vl2NotationFlow* flow, int index, float width, float height)
{
    return std::make_unique<Veltrana2NotationSystemArea> (e, flow, index, width, height);
}

std::unique_ptr<DocumentArea> document (LayoutEngine& e, const juce::ValueTree& documentTree)
{
    return std::make_unique<DocumentArea> (e, documentTree);
}

// The virtual call lets the container's own class decide what is built, so the caller need not
// know which kind it is splitting.
std::unique_ptr<AreaContainerBase> continuation (AreaContainerBase& container)
{
    return container.createContinuation();
}

// Picks the factory by comparing the element's type with the known kinds in turn. A null element
// and an unknown type both give a null pointer, which callers must test before adding the area to
// a container.
std::unique_ptr<AreaBase> forPageElement (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    if (be == nullptr)
        return {};

    const auto type = be->getType();

    // A single glyph is wrapped in a line rather than returned as a bare GlyphArea, because
    // pageContentAccepts recognises text by the TextRowsArea class.
    if (type == FK::glyph)
        return line (e, b, be);
    if (type == FK::textBox)
        return textBox (e, b, be);
    if (type == FK::image)
        return image (e, b, be);
    if (type == FK::multipleChoice)
        return multipleChoice (e, b, be);
    if (type == FK::notation)
        return notation (e, b, be);
    if (type == FK::lineBreak)
        return lineBreak (e, b, be);
    if (type == FK::pageBreak)
        return pageBreak (e, b, be);

    return {};
}

std::vector<std::unique_ptr<AreaBase>> forPageRange (LayoutEngine& e, DocumentBuffer* b, int first, int end)
{
    std::vector<std::unique_ptr<AreaBase>> areas;

    if (b == nullptr)
        return areas;

    // The step is left to the body, since a run of glyphs advances by its whole length. With
    // glyph, glyph, image, glyph in 0 to 4, the run 0 to 2 makes lines, the image at 2 makes one
    // area, and the run 3 to 4 makes lines again.
    for (int i = first; i < end;)
    {
        auto* element = b->getElement (i);

        if (element != nullptr && element->getType() == FK::glyph)
        {
            // The element at i is already known to be a glyph, so the run holds at least one and
            // the outer loop moves forward.
            int stop = i;
            while (stop < end && b->getElement (stop)->getType() == FK::glyph)
                ++stop;

            // One run may come back as several lines; their order is kept, so the areas follow the
            // order of the buffer.
            for (auto& l : TextRowsArea::linesForRun (e, b, i, stop))
                areas.push_back (std::move (l));
            i = stop;
            continue;
        }

        // A kind the page does not show gets no area (and no empty child).
        if (auto area = forPageElement (e, b, element))
            areas.push_back (std::move (area));
        ++i;
    }

    return areas;
}

std::unique_ptr<AreaBase> forTextElement (LayoutEngine& e, DocumentBuffer* b, DocumentBufferElement* be)
{
    if (be == nullptr || be->getType() != FK::glyph)
        return {};
    return line (e, b, be);
}

std::vector<std::unique_ptr<AreaBase>> linesOfBuffer (LayoutEngine& e, DocumentBuffer* b)
{
    std::vector<std::unique_ptr<AreaBase>> lines;

    if (b == nullptr)
        return lines;

    const int n = b->size();

    for (int i = 0; i < n;)
    {
        auto* element = b->getElement (i);

        // Other kinds get no area here, but they still end a run: glyph, image, glyph gives two
        // separate calls of linesForRun, for 0 to 1 and for 2 to 3.
        if (element == nullptr || element->getType() != FK::glyph)
        {
            ++i;
            continue;
        }

        int stop = i;
        while (stop < n && b->getElement (stop)->getType() == FK::glyph)
            ++stop;

        for (auto& l : TextRowsArea::linesForRun (e, b, i, stop))
            lines.push_back (std::move (l));
        i = stop;
    }

    return lines;
}

bool pageContentAccepts (const AreaBase* child, const DocumentBuffer* documentBuffer)
{
    // The class alone is not enough for a line: one that belongs to a text box, question or answer
    // has another buffer as its key and is refused here.
    if (auto* line = dynamic_cast<const TextRowsArea*> (child))
        return line->getBufferKey() == documentBuffer;

    if (dynamic_cast<const BreakArea*> (child) != nullptr)
        return true;

    // A question derives from the text box area, so the text box cast would let it through; it is
    // ruled out first because its place is inside a multiple-choice block. A null child fails
    // every cast and is refused.
    return dynamic_cast<const Veltrana2MCQuestionArea*> (child) == nullptr
           && (dynamic_cast<const Veltrana2TextBoxArea*> (child) != nullptr
                      || dynamic_cast<const Veltrana2ImageArea*> (child) != nullptr
                      || dynamic_cast<const Veltrana2MultipleChoiceArea*> (child) != nullptr
                      || dynamic_cast<const Veltrana2NotationArea*> (child) != nullptr);
}

//==============================================================================
// Margin icons, headers and footers: the factories of LeftMarginArea, HeadersFootersArea,
// MarginIconArea and the copy of a TextRowArea with all its glyphs join this table here.
} // namespace AreaFactory
