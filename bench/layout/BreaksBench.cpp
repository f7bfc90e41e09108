// Documents of nothing but page breaks or line breaks: the cost of a break should not grow
// with the number before it.

#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/PageAreas.h"

#include <benchmark/benchmark.h>

namespace
{
// Times the layout of a document with one page and a buffer of equal elements. BreaksDocument
// builds the tree, fills the buffer and attaches a DocumentArea to its engine; layoutAll then runs
// passes on the calling thread until no work is left. layoutBreaks times that call alone and
// reports the pages made and the time per break. The view ignores what the engine tells it, as
// nothing is drawn.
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
    BreaksDocument (int count, const juce::Identifier& type)
    {
        document.appendChild (juce::ValueTree ("page"), nullptr);
        buffer = new DocumentBuffer ("document", false);
        document.setProperty ("buffer", juce::var (buffer.get()), nullptr);
        DocumentBuffer::ElementList elements;
        for (int i = 0; i < count; ++i)
            elements.push_back (std::make_unique<DocumentBufferElement> (juce::ValueTree (type), true));
        // The buffer is filled before the areas are made, so the elements are there from the first
        // pass and do not arrive as later edits.
        buffer->insertRange (0, elements);
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (std::make_unique<DocumentArea> (engine, document));
    }

    void layoutAll()
    {
        auto& shared = getLayoutLockShared();
        std::lock_guard g (shared.mutex);
        // The mutex stays held across all the passes. The flag is cleared before each one, so a
        // request left set earlier does not carry over into it.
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

    // Declared before the engine, which is given its address: members are destroyed in reverse
    // order, so the view outlives the engine.
    BreaksSilentView view;
    LayoutEngine engine { &view };
    juce::ValueTree document { "document" };
    DocumentBuffer::Ptr buffer;
};

void layoutBreaks (benchmark::State& state, const juce::Identifier& type)
{
    const auto count = static_cast<int> (state.range (0));
    int pages = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto doc = std::make_unique<BreaksDocument> (count, type);
        state.ResumeTiming();
        doc->layoutAll();
        state.PauseTiming();
        pages = doc->pageCount();
        // Destroyed while the timer is paused, so tearing down thousands of elements does not
        // count as layout.
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    // The inverted rate is seconds per break: 1000 breaks in one iteration of 0.5 s give 2000 per
    // second, shown as 0.0005 s.
    state.counters["perBreak"] = benchmark::Counter (static_cast<double> (count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LayoutOfPageBreaks (benchmark::State& state) { layoutBreaks (state, PageBreakElement::make().getType()); }
void BM_LayoutOfLineBreaks (benchmark::State& state) { layoutBreaks (state, LineBreakElement::make().getType()); }
BENCHMARK (BM_LayoutOfPageBreaks)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (4000)->Arg (8000);
BENCHMARK (BM_LayoutOfLineBreaks)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (4000)->Arg (8000);
} // namespace
