#include "LayoutTestSupport.h"

#include "layout/FontSource.h"
#include "layout/PageAreas.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <typeinfo>

using namespace layouttest;

namespace incrementaltest
{
const TextResourceSet& incrementalTestFonts()
{
    static const TextResourceSet set = []
    {
        TextResourceSet s;
        s.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        return s;
    }();
    return set;
}

// Every area of the tree in layout order: its class, its box and, for a glyph, its character.
std::vector<std::string> describeTree (const LayoutEngine& engine)
{
    std::vector<std::string> lines;
    for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
    {
        std::ostringstream s;
        const auto& b = a->getBounds();
        s << typeid (*a).name() << " " << b.minX << " " << b.minY << " " << b.maxX << " " << b.maxY;
        if (auto* g = dynamic_cast<const GlyphArea*> (a))
            s << " " << g->getCharacter();
        lines.push_back (s.str());
    }
    return lines;
}

// A document of several pages of newline-ended paragraphs, laid out by one engine.
struct IncrementalDocument
{
    explicit IncrementalDocument (int glyphs)
    {
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);

        const juce::String text ("A suspension is prepared, held over the change of harmony and resolved down by step; "
                                 "an anticipation sounds a note of the next chord early. ");
        DocumentBuffer::ElementList elements;
        for (int i = 0; i < glyphs; ++i)
            elements.push_back (DocumentBufferElement::makeGlyph (i % 700 == 699 ? '\n' : text[i % text.length()], {}, 0));
        buffer->insertRange (0, elements);
    }

    // Lays the document out from scratch in a new engine.
    std::vector<std::string> freshLayout() const
    {
        FakeView freshView;
        LayoutEngine fresh { &freshView };
        fresh.setTextResources (&incrementalTestFonts());
        {
            ScopedLayoutLock lock (&fresh);
            fresh.attachRoot (std::make_unique<DocumentArea> (fresh, document));
        }
        layoutAll (fresh);
        return describeTree (fresh);
    }

    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};

void insertText (DocumentBuffer& buffer, int index, const juce::String& text)
{
    DocumentBuffer::ElementList elements;
    for (auto c : text)
        elements.push_back (c == '|' ? std::make_unique<DocumentBufferElement> (juce::Identifier ("pageBreak"))
                                     : DocumentBufferElement::makeGlyph (c, {}, 0));
    buffer.insertRange (index, elements);
}

void erase (DocumentBuffer& buffer, int first, int end)
{
    DocumentBuffer::ElementList removed;
    buffer.eraseRange (first, end, removed);
}
} // namespace incrementaltest

using namespace incrementaltest;

// Edits reflow only from the change on, moving lines that did not change as a whole; the
// boxes must be those a layout from scratch gives.
TEST (IncrementalLayout, EditsGiveTheBoxesOfALayoutFromScratch)
{
    struct Edit
    {
        const char* name;
        std::function<void (IncrementalDocument&)> apply;
    };
    const auto glyphSize = [] (int index, double size)
    {
        return [index, size] (IncrementalDocument& d) {
            auto tree = d.buffer->getElement (index)->getTree();
            tree.setProperty ("fontSize", size, nullptr);
        };
    };
    const std::vector<Edit> edits {
        { "a letter at the start", [] (IncrementalDocument& d) { insertText (*d.buffer, 0, "x"); } },
        { "a long word at the start", [] (IncrementalDocument& d) { insertText (*d.buffer, 0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx "); } },
        { "a space mid-paragraph", [] (IncrementalDocument& d) { insertText (*d.buffer, 1500, " "); } },
        { "a word in the second paragraph", [] (IncrementalDocument& d) { insertText (*d.buffer, 760, "tonic "); } },
        { "a newline", [] (IncrementalDocument& d) { insertText (*d.buffer, 50, "\n"); } },
        { "the new newline again", [] (IncrementalDocument& d) { erase (*d.buffer, 50, 51); } },
        { "a paragraph's end", [] (IncrementalDocument& d) { erase (*d.buffer, 699 + 33, 700 + 33); } },
        { "a page break", [] (IncrementalDocument& d) { insertText (*d.buffer, 3000, "|"); } },
        { "a large glyph", glyphSize (2200, 30.0) },
        { "the glyph back to its size", glyphSize (2200, 12.0) },
        { "a long range", [] (IncrementalDocument& d) { erase (*d.buffer, 10, 900); } },
        { "a letter at the end", [] (IncrementalDocument& d) { insertText (*d.buffer, (int) d.buffer->size() - 1, "z"); } },
    };

    IncrementalDocument d (6000);
    FakeView view;
    LayoutEngine engine { &view };
    engine.setTextResources (&incrementalTestFonts());
    {
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, d.document));
    }
    layoutAll (engine);
    ASSERT_EQ (describeTree (engine), d.freshLayout());

    for (const auto& edit : edits)
    {
        {
            ScopedLayoutLock lock (&engine);
            edit.apply (d);
        }
        layoutAll (engine);
        {
            ScopedLayoutLock lock (nullptr);
            engine.destroyDetachedAreas();
        }
        const auto incremental = describeTree (engine);
        const auto fresh = d.freshLayout();
        ASSERT_EQ (incremental.size(), fresh.size()) << edit.name;
        for (std::size_t i = 0; i < fresh.size(); ++i)
            ASSERT_EQ (incremental[i], fresh[i]) << edit.name << " area " << i;
    }
}
