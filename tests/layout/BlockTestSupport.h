/*
 * Builds small real documents for the block layout tests and lays them out on the calling thread.
 * Music starts as progression text, is parsed and walked into a note graph, and ends as a notation
 * flow that a Sheet attaches to an element of its document. A Sheet can be filled before its first
 * layout() call, which builds and attaches the area tree, or between later calls, which lay out
 * with the tree already attached. The helpers at the end read the resulting area tree back as
 * typed lists or plain text.
 */
#pragma once

#include "LayoutTestSupport.h"

#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "layout/AreaFactories.h"
#include "layout/BlockAreas.h"
#include "layout/FontSource.h"
#include "layout/NotationAreas.h"
#include "layout/PageAreas.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace blocktest
{
inline const modern::EngravingContext& engraving()
{
    // Loaded once and not deleted, so the reference stays valid until the process exits. If
    // loading throws, the static stays uninitialised and the next call tries again.
    static modern::EngravingContext* shared = []
    {
        auto* c = new modern::EngravingContext;
        if (! c->loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            throw std::runtime_error ("glyph fonts missing");
        return c;
    }();
    return *shared;
}

// Four voices of bars bars, four quarters each, from the progression reader.
inline juce::String barsOfMusic (int bars)
{
    // The same index in all four arrays is one bar, so a change to one entry has to keep its bar
    // at four quarters. Bars repeat after four: six bars use entries 0, 1, 2, 3, 0, 1.
    static const char* const soprano[] { "E5 F5 D5 E5 |", "C5 D5 B4 C5 |", "G5 F5 E5 D5 |", "E5 E5 D5 C5 |" };
    static const char* const alto[] { "G4 A4 G4 G4 |", "G4 A4 G4 G4 |", "C5 A4 G4 G4 |", "G4 A4 G4 G4 |" };
    static const char* const tenor[] { "C4 C4 B3 C4 |", "E4 F4 D4 E4 |", "E4 C4 C4 B3 |", "C4 C4 B3 E4 |" };
    static const char* const bass[] { "C3 F3 G3 C3 |", "C3 F3 G3 C3 |", "C3 F3 C3 G2 |", "C3 A2 G2 C3 |" };
    juce::String s ("S: "), a ("A: "), t ("T: "), b ("B: ");
    for (int i = 0; i < bars; ++i)
    {
        s << soprano[i % 4] << " ";
        a << alto[i % 4] << " ";
        t << tenor[i % 4] << " ";
        b << bass[i % 4] << " ";
    }
    juce::String text ("key: C major\nmeter: 4/4\n");
    text << s << "\n" << a << "\n" << t << "\n" << b << "\n";
    return text;
}

inline Vl2NotationFlow::Ptr scoreOf (const juce::String& text, Veltrana2DocumentProxy* proxy)
{
    menc::Score score;
    juce::String error;
    if (! progression::read (text, "score", score, error))
        throw std::runtime_error (error.toStdString());
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    // The walk's console output is captured and dropped. GoogleTest allows one stdout capture at a
    // time, so a caller must not be capturing already.
    testing::internal::CaptureStdout();
    const bool walked = music->walk (score, true);
    // Ends the capture before the throw below, which would otherwise leave it open for the next
    // test.
    testing::internal::GetCapturedStdout();
    if (! walked)
        throw std::runtime_error ("the voices do not line up");
    return Vl2NotationFlow::Ptr (new Vl2NotationFlow (engraving(), proxy, music.release()));
}

// A view that shows a real document.
class DocumentView : public layouttest::FakeView
{
public:
    explicit DocumentView (Document& d) : document (d) {}
    Document* getLayoutDocument() override { return &document; }

private:
    Document& document;
};

// A document with elements before its terminator, laid out on the calling thread.
struct Sheet
{
    explicit Sheet (int mode = 1)
    {
        engine.setTextResources (&shippedTextFonts());
        document.getDocumentTree().setProperty ("layout", mode, nullptr);
        buffer = document.getDocumentBuffer();
    }

    // Appends an element before the terminator (or inserts at the index) and answers its tree.
    juce::ValueTree add (const juce::ValueTree& tree, int index = -1)
    {
        // The terminator sits at size() - 1, so inserting there pushes it back: with three
        // elements and the terminator, the new element gets index 3 and the terminator 4.
        const int at = index < 0 ? buffer->size() - 1 : index;
        if (engine.isAttached())
        {
            ScopedLayoutLock lock (&engine);
            buffer->insertElement (at, makeBufferElement (tree), nullptr);
        }
        else
        {
            buffer->insertElement (at, makeBufferElement (tree), nullptr);
        }
        return buffer->getElementTree (at);
    }

    // Inserts at the front and removes nothing: "a" set on a buffer holding "b" gives "ab".
    static void setText (DocumentBuffer* b, const juce::String& text)
    {
        DocumentBuffer::ElementList glyphs;
        for (auto c : text)
            glyphs.push_back (DocumentBufferElement::makeGlyph (c, {}, 0));
        b->insertRange (0, glyphs);
    }

    // The glyphs go straight into the document's buffer, one element per character, with no text
    // box around them.
    void addText (const juce::String& text, int index = -1)
    {
        const int at = index < 0 ? buffer->size() - 1 : index;
        DocumentBuffer::ElementList glyphs;
        for (auto c : text)
            glyphs.push_back (DocumentBufferElement::makeGlyph (c, {}, 0));
        buffer->insertRange (at, glyphs);
    }

    juce::ValueTree addTextBox (const juce::String& text, int index = -1)
    {
        auto tree = add (juce::ValueTree ("vl2textBox"), index);
        setText (Element::getOrCreateTextBoxBuffer (tree, false), text);
        return tree;
    }

    juce::ValueTree addQuestion (int answers, int columnsPerLine, bool multipleCorrect = false)
    {
        auto tree = add (juce::ValueTree ("MultipleChoice"));
        tree.setProperty ("columnsPerLine", columnsPerLine, nullptr);
        tree.setProperty ("multipleCorrect", multipleCorrect, nullptr);
        MultipleChoice::setQuestionText (tree, "Which chord?");
        auto list = MultipleChoice::getAnswersTree (tree);
        for (int i = 0; i < answers; ++i)
        {
            juce::ValueTree answer ("MultipleChoiceAnswer");
            // A ValueTree is a handle to shared data, so the text set after appending still
            // reaches the answer in the list.
            list.appendChild (answer, nullptr);
            MultipleChoiceAnswer::setText (answer, "answer " + juce::String (i));
        }
        return tree;
    }

    Vl2NotationFlow::Ptr addScore (int bars)
    {
        // Built first, so music that cannot be read throws before the document is changed.
        auto flow = scoreOf (barsOfMusic (bars), &document.getDocumentProxy());
        auto tree = add (juce::ValueTree ("vl2notation"));
        document.setNotation (tree, flow.get(), nullptr);
        return flow;
    }

    void layout()
    {
        if (! engine.isAttached())
        {
            ScopedLayoutLock lock (&engine);
            engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
            lock.release();
        }
        layouttest::layoutAll (engine);
    }

    // Needs an earlier layout(), which attaches the root this dereferences.
    DocumentArea& root() const { return static_cast<DocumentArea&> (*engine.getRoot()); }

    // Declaration order matters: the view refers to the document and the engine to the view, so
    // they are built in this order and destroyed in reverse.
    Document document;
    DocumentView view { document };
    LayoutEngine engine { &view };
    DocumentBuffer* buffer = nullptr;
};

// Every area of the class below the root, in layout order.
template <typename Area>
std::vector<Area*> all (AreaBase* root)
{
    std::vector<Area*> found;
    // Visits a parent before its children and goes on below a match. The root is tested too, so a
    // lone GlyphArea finds itself.
    std::function<void (AreaBase&)> visit = [&] (AreaBase& a)
    {
        if (auto* x = dynamic_cast<Area*> (&a))
            found.push_back (x);
        if (auto* c = a.asContainer())
            for (auto& child : c->getChildren())
                visit (child);
    };
    if (root != nullptr)
        visit (*root);
    return found;
}

// The text of the glyphs below an area.
inline juce::String textOf (AreaBase& area)
{
    juce::String s;
    for (auto* g : all<GlyphArea> (&area))
        if (g->getCharacter() >= 32)
            s << juce::String::charToString (static_cast<juce::juce_wchar> (g->getCharacter()));
    return s;
}
} // namespace blocktest
