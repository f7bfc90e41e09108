/*
 * Checks that a layout brought up to date after a change matches one made from nothing. The first
 * test keeps one engine alive through a chain of edits to a single document and, after each,
 * compares a text description of its area tree with that of a new engine given the same document.
 * The second moves or resizes an obstacle beside some text and compares row and glyph boxes with
 * those of a tree built with the final values. In both, the change is made under a
 * ScopedLayoutLock, which must be released before layoutAll runs the passes on the calling thread.
 */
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
// Every area of the tree in layout order: its class, its box and, for a glyph, its character.
std::vector<std::string> describeTree (const LayoutEngine& engine)
{
    std::vector<std::string> lines;
    // An engine without a root gives an empty list.
    for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
    {
        std::ostringstream s;
        const auto& b = a->getBounds();
        // Text makes NaN edges comparable, which as floats would never equal themselves. The
        // stream's default precision keeps six significant digits, so 1234.561 and 1234.564 both
        // read 1234.56.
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
        // DocumentArea is given only the tree, so this property is what links it to the buffer.
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);

        const juce::String text ("A suspension is prepared, held over the change of harmony and resolved down by step; "
                                 "an anticipation sounds a note of the next chord early. ");
        DocumentBuffer::ElementList elements;
        // Newlines fall at 699, 1399 and so on, each replacing the letter due there. With 6000
        // glyphs the last newline is at 5599, and the 400 glyphs after it have none.
        for (int i = 0; i < glyphs; ++i)
            elements.push_back (DocumentBufferElement::makeGlyph (i % 700 == 699 ? '\n' : text[i % text.length()], {}, 0));
        buffer->insertRange (0, elements);
    }

    // Lays the document out from scratch in a new engine.
    std::vector<std::string> freshLayout() const
    {
        // The view is declared first so that it outlives the engine pointing to it. The result
        // holds strings only, so it stays valid after this engine and its areas are gone.
        FakeView freshView;
        LayoutEngine fresh { &freshView };
        fresh.setTextResources (&shippedTextFonts());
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

// Each character becomes one element, so the text's length is also how far later indices shift.
// Only '|' is special; unlike in elementsOf, a '/' stays a glyph.
void insertText (DocumentBuffer& buffer, int index, const juce::String& text)
{
    DocumentBuffer::ElementList elements;
    for (auto c : text)
        elements.push_back (c == '|' ? std::make_unique<DocumentBufferElement> (juce::Identifier ("pageBreak"))
                                     : DocumentBufferElement::makeGlyph (c, {}, 0));
    buffer.insertRange (index, elements);
}

// The end is exclusive: erase (50, 51) takes back the single newline inserted at 50.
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
        // Captured by value, because the edit runs long after glyphSize has returned.
        return [index, size] (IncrementalDocument& d) {
            auto tree = d.buffer->getElement (index)->getTree();
            tree.setProperty ("fontSize", size, nullptr);
        };
    };
    // Sizes of a range of glyphs: one size, or each glyph its own (4 to 64 points).
    const auto rangeSize = [] (int first, int end, double size)
    {
        return [first, end, size] (IncrementalDocument& d) {
            for (int i = first; i < end; ++i)
            {
                auto tree = d.buffer->getElement (i)->getTree();
                // A size of 0 selects the varying sizes: glyph 2800 gets 4 + 22 = 26 points and
                // glyph 2801 gets 4 + 59 = 63, so neighbours differ strongly.
                tree.setProperty ("fontSize", size > 0 ? size : 4.0 + (i * 37) % 61, nullptr);
            }
        };
    };
    // The edits build on one another, so order matters: an index refers to the buffer as the
    // earlier entries left it. After the first one-letter insertion, for example, the newline from
    // 699 is at 700. Adding, removing or moving an entry shifts what the later ones hit.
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
        { "a larger word that no longer fits its row", rangeSize (1210, 1235, 30.0) },
        { "every glyph of a paragraph its own size", rangeSize (2800, 3500, 0.0) },
        { "the larger word back to its size", rangeSize (1210, 1235, 12.0) },
        { "a long range", [] (IncrementalDocument& d) { erase (*d.buffer, 10, 900); } },
        { "a letter at the end", [] (IncrementalDocument& d) { insertText (*d.buffer, (int) d.buffer->size() - 1, "z"); } },
    };

    IncrementalDocument d (6000);
    FakeView view;
    LayoutEngine engine { &view };
    engine.setTextResources (&shippedTextFonts());
    {
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, d.document));
    }
    layoutAll (engine);
    // Compares two layouts from scratch before any edit; a mismatch here cannot be blamed on
    // reflow.
    ASSERT_EQ (describeTree (engine), d.freshLayout());

    for (const auto& edit : edits)
    {
        {
            ScopedLayoutLock lock (&engine);
            edit.apply (d);
        }
        // Continues from the existing tree; only the engine in freshLayout starts over. It also
        // returns after 100000 passes, so a layout that never settles shows up as a mismatch, not
        // a hang.
        layoutAll (engine);
        {
            ScopedLayoutLock lock (nullptr);
            engine.destroyDetachedAreas();
        }
        const auto incremental = describeTree (engine);
        const auto fresh = d.freshLayout();
        // Equal sizes keep index i valid in both lists. ASSERT ends the test at the first
        // difference, since later edits would start from a tree that is already wrong.
        ASSERT_EQ (incremental.size(), fresh.size()) << edit.name;
        for (std::size_t i = 0; i < fresh.size(); ++i)
            ASSERT_EQ (incremental[i], fresh[i]) << edit.name << " area " << i;
    }
}

namespace incrementaltest
{
// A text column with one obstacle at a given left edge, placed before the lines.
class ObstacleColumn : public AreaContainerBase
{
public:
    explicit ObstacleColumn (LayoutEngine& e) : AreaContainerBase (e) {}

    Size size() override { return { 600.0f, 10000.0f }; }
    int layer() const override { return 1; }
    bool acceptsChild (const AreaBase*) const override { return true; }

    // Returning false reports that the child fits, so this column is never full and needs no
    // continuation.
    bool placeChild (ChildIterator child, float, float h) override
    {
        if (auto* leaf = dynamic_cast<Leaf*> (&*child))
        {
            // Uses the leaf's own fields, not the size passed in, so a changed width takes effect
            // when the leaf is next placed.
            leaf->setBounds (obstacleX, 0.0f, leaf->width, leaf->height);
            return false;
        }

        // The last line already placed decides the top. The obstacle is skipped: its bottom at
        // 1000 would otherwise push the first line below it instead of beside it.
        float top = getBounds().minY;
        for (auto it = getChildren().begin(); it != child; ++it)
            if (dynamic_cast<Leaf*> (&*it) == nullptr && it->getBounds().isIndexable())
                top = it->getBounds().maxY;

        // A line gets the full 600 width whatever the obstacle covers, so avoiding it is left to
        // the layout inside the line. An unknown (NaN) height starts as 0.
        child->setBounds (getBounds().minX, top, 600.0f, std::isnan (h) ? 0.0f : h);
        return false;
    }

    std::unique_ptr<AreaContainerBase> createContinuation() override { return {}; }

    float obstacleX = 0.0f;
};

struct ObstacleText
{
    ObstacleText (float x, float width)
    {
        engine.setTextResources (&shippedTextFonts());
        buffer = new DocumentBuffer ("vl2textBox", false);
        insertText (*buffer, 0, "Parallel fifths and octaves between the outer voices are avoided in four-part writing.");
        auto root = std::make_unique<StackRoot> (engine);
        column = &static_cast<ObstacleColumn&> (root->appendChild (std::make_unique<ObstacleColumn> (engine)));
        column->obstacleX = x;
        // Appended before the lines, so its box is set by the time they are laid out. Both raw
        // pointers stay usable because the tree, owned by the engine after attachRoot, keeps the
        // areas.
        obstacle = &static_cast<Leaf&> (column->appendChild (std::make_unique<Leaf> (engine, width, 1000.0f, "obstacle")));
        for (auto& line : TextRowsArea::linesForRun (engine, buffer.get(), 0, (int) buffer->size()))
            column->appendChild (std::move (line));
        {
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (std::move (root));
        }
        layoutAll (engine);
    }

    // Leaves out the obstacle and the column, so only the text's own boxes are compared.
    std::vector<AreaBox> rows() const
    {
        std::vector<AreaBox> boxes;
        for (auto* a = engine.getRoot(); a != nullptr; a = a->next())
            if (dynamic_cast<const TextRowArea*> (a) != nullptr || dynamic_cast<const GlyphArea*> (a) != nullptr)
                boxes.push_back (a->getBounds());
        return boxes;
    }

    FakeView view;
    LayoutEngine engine { &view };
    DocumentBuffer::Ptr buffer;
    ObstacleColumn* column = nullptr;
    Leaf* obstacle = nullptr;
};
} // namespace incrementaltest

// The text beside an obstacle follows it when it moves or changes its width.
TEST (IncrementalLayout, TextFollowsAMovedObstacle)
{
    struct Case
    {
        float x, width, newX, newWidth;
    };
    // Covers an obstacle at the left edge shrinking and growing, one moving left and right within
    // the text, and one of no width that comes to span 200 to 320.
    const std::vector<Case> cases {
        { 0.0f, 250.0f, 0.0f, 100.0f }, { 0.0f, 100.0f, 0.0f, 300.0f }, { 300.0f, 50.0f, 100.0f, 50.0f },
        { 100.0f, 50.0f, 450.0f, 50.0f }, { 0.0f, 0.0f, 200.0f, 120.0f },
    };

    for (const auto& c : cases)
    {
        ObstacleText moved (c.x, c.width);
        {
            ScopedLayoutLock lock (&moved.engine);
            moved.column->obstacleX = c.newX;
            moved.obstacle->width = c.newWidth;
            // The fields are plain floats that notify nobody, so the engine must be told to start
            // again, and from the obstacle itself, because its box has to change before the text
            // beside it.
            moved.engine.restartFrom (moved.obstacle);
        }
        layoutAll (moved.engine);
        const ObstacleText fresh (c.newX, c.newWidth);
        // EXPECT is enough here: every case builds its own engines, so a failure does not affect
        // the next.
        EXPECT_EQ (moved.rows(), fresh.rows()) << c.x << " " << c.width << " to " << c.newX << " " << c.newWidth;
    }
}
