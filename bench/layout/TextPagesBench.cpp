// Twenty pages of text: a run of 60,000 glyphs in newline-ended paragraphs, laid out through
// the document, page and text areas with the shipped fonts.

#include "bench/layout/LayoutBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
// Twenty pages of text laid out with the shipped fonts.
struct TextDocument : BufferDocument
{
    TextDocument() : BufferDocument (twentyPagesOfTextGlyphs(), &shippedTextFonts()) {}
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


