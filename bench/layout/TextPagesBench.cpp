// Twenty pages of text: a run of 60,000 glyphs in newline-ended paragraphs, laid out through
// the document, page and text areas with the shipped fonts.

#include "document/LayoutLock.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int glyphs = 60000;

class SilentView : public LayoutView
{
public:
    void postLayoutMessage (int) override {}
    void repaintLayoutBox (const AreaBox&) override {}
    void forgetArea (const AreaBase&) override {}
    Document* getLayoutDocument() override { return nullptr; }
};

const TextResourceSet& fonts()
{
    static const TextResourceSet set = []
    {
        TextResourceSet s;
        s.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        return s;
    }();
    return set;
}

struct TextDocument
{
    TextDocument()
    {
        engine.setTextResources (&fonts());
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);

        const juce::String paragraph ("The dominant seventh resolves down by step to the third of the tonic chord, "
                                      "while the leading tone rises to the root; the fifth may be left out. ");
        DocumentBuffer::ElementList elements;
        for (int i = 0; i < glyphs; ++i)
        {
            const bool endOfParagraph = i % 600 == 599;
            elements.push_back (DocumentBufferElement::makeGlyph (endOfParagraph ? '\n' : paragraph[i % paragraph.length()], {}, 0));
        }
        buffer->insertRange (0, elements);

        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
    }

    void layoutAll()
    {
        auto& shared = getLayoutLockShared();
        std::lock_guard g (shared.mutex);
        while (engine.hasWork())
        {
            shared.interruptRequested = false;
            engine.runPass();
        }
    }

    int pageCount() const
    {
        int n = 0;
        for (auto& c : engine.getRoot()->asContainer()->getChildren())
            n += dynamic_cast<const PageArea*> (&c) != nullptr ? 1 : 0;
        return n;
    }

    SilentView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};

void BM_TwentyPagesOfTextFullLayout (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto doc = std::make_unique<TextDocument>();
        state.ResumeTiming();
        doc->layoutAll();
        state.PauseTiming();
        state.counters["pages"] = doc->pageCount();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_TwentyPagesOfTextFullLayout)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_RelayoutAfterTypingAtTheStart (benchmark::State& state)
{
    TextDocument doc;
    doc.layoutAll();

    for (auto _ : state)
    {
        {
            ScopedLayoutLock lock (&doc.engine);
            DocumentBuffer::ElementList one;
            one.push_back (DocumentBufferElement::makeGlyph ('x', {}, 0));
            doc.buffer->insertRange (0, one);
        }
        doc.layoutAll();
    }
    state.counters["pages"] = doc.pageCount();
}
BENCHMARK (BM_RelayoutAfterTypingAtTheStart)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace


