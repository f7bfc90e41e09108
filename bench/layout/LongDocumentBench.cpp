// Long documents: nothing but page breaks or line breaks, or one line of glyphs without a
// newline. The cost of a break or a glyph should not grow with the number before it (the
// counter perItem, from the smallest to the largest case within 2x).

#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"

#include <benchmark/benchmark.h>

namespace
{
class BreaksSilentView : public LayoutView
{
public:
    void postLayoutMessage (int) override {}
    void repaintLayoutBox (const AreaBox&) override {}
    void forgetArea (const AreaBase&) override {}
    Document* getLayoutDocument() override { return nullptr; }
};

struct BreaksDocument
{
    BreaksDocument (int count, const juce::Identifier& type, const TextResources* fonts = nullptr)
    {
        engine.setTextResources (fonts);
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        DocumentBuffer::ElementList elements;
        const juce::String words ("the leading tone rises to the tonic ");
        for (int i = 0; i < count; ++i)
        {
            if (type == juce::Identifier ("glyph"))
                elements.push_back (DocumentBufferElement::makeGlyph (words[i % words.length()], {}, 0));
            else if (type == juce::Identifier ("word"))
                elements.push_back (DocumentBufferElement::makeGlyph ('m', {}, 0));
            else
                elements.push_back (std::make_unique<DocumentBufferElement> (juce::ValueTree (type), true));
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

    BreaksSilentView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};

const TextResourceSet& longDocumentFonts()
{
    static const TextResourceSet set = []
    {
        TextResourceSet s;
        s.loadFonts (juce::File (VELTRANA_RESOURCES_DIR));
        return s;
    }();
    return set;
}

void layoutMany (benchmark::State& state, const juce::Identifier& type)
{
    const auto count = static_cast<int> (state.range (0));
    int pages = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto doc = std::make_unique<BreaksDocument> (count, type, &longDocumentFonts());
        state.ResumeTiming();
        doc->layoutAll();
        state.PauseTiming();
        pages = doc->pageCount();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["perItem"] = benchmark::Counter (static_cast<double> (count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LayoutOfPageBreaks (benchmark::State& state) { layoutMany (state, PageBreakElement::make().getType()); }
void BM_LayoutOfLineBreaks (benchmark::State& state) { layoutMany (state, LineBreakElement::make().getType()); }
// One line of words without a newline, and one word without a space.
void BM_LayoutOfOneLineOfWords (benchmark::State& state) { layoutMany (state, "glyph"); }
void BM_LayoutOfOneWord (benchmark::State& state) { layoutMany (state, "word"); }
BENCHMARK (BM_LayoutOfPageBreaks)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
BENCHMARK (BM_LayoutOfLineBreaks)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
BENCHMARK (BM_LayoutOfOneLineOfWords)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (28514);
BENCHMARK (BM_LayoutOfOneWord)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (28514);
} // namespace
