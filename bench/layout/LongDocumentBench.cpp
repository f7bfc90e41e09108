// Long documents: nothing but page breaks or line breaks, one line of glyphs without a
// newline, glyphs taller than the page (a page each), text of mixed sizes, or one
// multiple-choice question of many answers (taller than its page). The cost of a break or a glyph should not grow with the number before it (the
// counter perItem, from the smallest to the largest case within 2x). The counter faultsPerItem
// counts the memory pages the layout touched for the first time, per item: on a machine whose
// first touch of memory is slow it tells that cost apart from the layout's own work.

#include "bench/layout/LayoutBenchSupport.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
// Page faults of the calling thread so far (the first touches of memory pages).
long pageFaultsSoFar()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// count elements of the type: "glyph" the words of a line without a newline, "word" one
// letter again and again, "tall" a letter of 600 points again and again (taller than the page
// and wider than its rows), "mixed" those words with each glyph of its own size (2 to 72
// points), font and style, "alternating" words of 26 letters at 10 and 30 points in turn,
// any other type an element of that type.
DocumentBuffer::ElementList elementsOf (int count, const juce::Identifier& type)
{
    DocumentBuffer::ElementList elements;
    const juce::String words ("the leading tone rises to the tonic ");
    for (int i = 0; i < count; ++i)
    {
        if (type == juce::Identifier ("glyph"))
            elements.push_back (DocumentBufferElement::makeGlyph (words[i % words.length()], {}, 0));
        else if (type == juce::Identifier ("word"))
            elements.push_back (DocumentBufferElement::makeGlyph ('m', {}, 0));
        else if (type == juce::Identifier ("tall"))
        {
            elements.push_back (DocumentBufferElement::makeGlyph ('M', {}, 0));
            GlyphElement::setFontSize (elements.back()->getTree(), 600.0f, nullptr);
        }
        else if (type == juce::Identifier ("mixed") || type == juce::Identifier ("alternating"))
        {
            const bool mixed = type == juce::Identifier ("mixed");
            juce::ValueTree style ("style");
            style.setProperty ("fontSize", mixed ? 2 + (i * 37) % 71 : (i / 27) % 2 == 0 ? 10 : 30, nullptr);
            style.setProperty ("bold", mixed && i % 3 == 0, nullptr);
            style.setProperty ("italic", mixed && i % 5 == 0, nullptr);
            const auto character = mixed ? words[i % words.length()] : i % 27 == 26 ? ' ' : 'a' + i % 27;
            elements.push_back (DocumentBufferElement::makeGlyph (character, style, mixed ? i % 4 : 0));
        }
        else
            elements.push_back (std::make_unique<DocumentBufferElement> (juce::ValueTree (type), true));
    }
    return elements;
}

// One multiple-choice question whose answers ("answer 0", "answer 1", ...) fill `columns`
// columns.
DocumentBuffer::ElementList questionOf (int answers, int columns)
{
    auto question = MultipleChoiceElement::make();
    MultipleChoiceElement::setColumnsPerLine (question, columns, nullptr);
    MultipleChoice::setQuestionText (question, "Which chord?");
    auto list = MultipleChoice::getAnswersTree (question);
    for (int i = 0; i < answers; ++i)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        list.appendChild (answer, nullptr);
        MultipleChoiceAnswer::setText (answer, "answer " + juce::String (i));
    }
    DocumentBuffer::ElementList elements;
    elements.push_back (std::make_unique<DocumentBufferElement> (question, true));
    return elements;
}

void layoutMany (benchmark::State& state, const juce::Identifier& type)
{
    const auto count = static_cast<int> (state.range (0));
    int pages = 0;
    long faults = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto doc = std::make_unique<BufferDocument> (type == juce::Identifier ("answers")   ? questionOf (count, 1)
                                                     : type == juce::Identifier ("columns") ? questionOf (count, 3)
                                                                                            : elementsOf (count, type),
                                                     &shippedTextFonts());
        const auto faultsBefore = pageFaultsSoFar();
        state.ResumeTiming();
        doc->layoutAll();
        state.PauseTiming();
        faults = pageFaultsSoFar() - faultsBefore;
        pages = doc->pageCount();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["faultsPerItem"] = static_cast<double> (faults) / count;
    state.counters["perItem"] = benchmark::Counter (static_cast<double> (count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LayoutOfPageBreaks (benchmark::State& state) { layoutMany (state, PageBreakElement::make().getType()); }
void BM_LayoutOfLineBreaks (benchmark::State& state) { layoutMany (state, LineBreakElement::make().getType()); }
// One line of words without a newline, and one word without a space.
void BM_LayoutOfOneLineOfWords (benchmark::State& state) { layoutMany (state, "glyph"); }
void BM_LayoutOfOneWord (benchmark::State& state) { layoutMany (state, "word"); }
void BM_LayoutOfGlyphsTallerThanThePage (benchmark::State& state) { layoutMany (state, "tall"); }
BENCHMARK (BM_LayoutOfPageBreaks)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
BENCHMARK (BM_LayoutOfLineBreaks)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
BENCHMARK (BM_LayoutOfOneLineOfWords)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (28514);
BENCHMARK (BM_LayoutOfOneWord)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (28514);
BENCHMARK (BM_LayoutOfGlyphsTallerThanThePage)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
// Text of mixed sizes: every glyph of its own size and style, and words of two sizes in turn.
void BM_LayoutOfGlyphsOfMixedSizes (benchmark::State& state) { layoutMany (state, "mixed"); }
void BM_LayoutOfWordsOfTwoSizes (benchmark::State& state) { layoutMany (state, "alternating"); }
BENCHMARK (BM_LayoutOfGlyphsOfMixedSizes)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
BENCHMARK (BM_LayoutOfWordsOfTwoSizes)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (50000);
// One question of many answers, in one column and in three: the question is taller than its
// page, and its answers are laid out in one pass.
void BM_LayoutOfMultipleChoiceAnswers (benchmark::State& state) { layoutMany (state, "answers"); }
void BM_LayoutOfMultipleChoiceAnswersInColumns (benchmark::State& state) { layoutMany (state, "columns"); }
BENCHMARK (BM_LayoutOfMultipleChoiceAnswers)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (20000);
BENCHMARK (BM_LayoutOfMultipleChoiceAnswersInColumns)->Unit (benchmark::kMillisecond)->Iterations (1)->Arg (1000)->Arg (10000)->Arg (20000);
} // namespace
