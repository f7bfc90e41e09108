// A twenty-page assignment: text, twenty four-answer questions in two columns, five text
// boxes and ten scores of sixteen four-part bars, laid out with typesetting through the
// document's areas, then laid out again after one character typed into a text box.

#include "analysis/graph/AnalysisToken.h"
#include "bench/layout/LayoutBenchSupport.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "layout/AreaFactories.h"
#include "layout/FontSource.h"
#include "layout/LayoutEngine.h"
#include "layout/LayoutView.h"
#include "layout/NotationAreas.h"
#include "layout/PageAreas.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace assignmentbench
{
const modern::EngravingContext& engraving()
{
    // The lambda runs on the first call and later calls share its result. The context is never
    // deleted, so flows that refer to it cannot outlive it. If the fonts fail to load, the
    // exception leaves the static uninitialised and the next call tries again.
    static modern::EngravingContext* shared = []
    {
        auto* c = new modern::EngravingContext;
        if (! c->loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            throw std::runtime_error ("glyph fonts missing from " VELTRANA_RESOURCES_DIR);
        return c;
    }();
    return *shared;
}

// Sixteen bars of four-part cadences, from the progression reader.
const menc::Score& sixteenBars()
{
    // Parsed once and then shared as a constant; each score in the document walks this same object
    // into a graph of its own.
    static const menc::Score score = []
    {
        const char* const s[] { "E5 F5 D5 E5 |", "C5 D5 B4 C5 |", "G5 F5 E5 D5 |", "E5 E5 D5 C5 |" };
        const char* const a[] { "G4 A4 G4 G4 |", "G4 A4 G4 G4 |", "C5 A4 G4 G4 |", "G4 A4 G4 G4 |" };
        const char* const t[] { "C4 C4 B3 C4 |", "E4 F4 D4 E4 |", "E4 C4 C4 B3 |", "C4 C4 B3 E4 |" };
        const char* const b[] { "C3 F3 G3 C3 |", "C3 F3 G3 C3 |", "C3 F3 C3 G2 |", "C3 A2 G2 C3 |" };
        juce::String text ("key: C major\nmeter: 4/4\n");
        for (auto [name, voice] : { std::pair { "S: ", s }, std::pair { "A: ", a }, std::pair { "T: ", t }, std::pair { "B: ", b } })
        {
            text << name;
            // The four written bars repeat four times: bars 0, 4, 8 and 12 use the first pattern.
            // The voices share this index rule, so their bars line up.
            for (int i = 0; i < 16; ++i)
                text << voice[i % 4] << " ";
            text << "\n";
        }
        menc::Score parsed;
        juce::String error;
        if (! progression::read (text, "sixteen-bars", parsed, error))
            throw std::runtime_error (error.toStdString());
        return parsed;
    }();
    return score;
}

struct Assignment
{
    // The content is complete before the area tree is attached. Twenty rounds give twenty
    // paragraphs and questions, text boxes at rounds 0, 4, 8, 12 and 16, and a score at each even
    // round, which makes ten.
    Assignment()
    {
        engine.setTextResources (&shippedTextFonts());
        buffer = document.getDocumentBuffer();
        const juce::String sentence ("The leading tone rises to the tonic while the seventh falls by step; "
                                     "the fifth of the tonic may be left out. ");

        for (int i = 0; i < 20; ++i)
        {
            juce::String paragraph;
            for (int j = 0; j < 14; ++j)
                paragraph << sentence;
            addText (paragraph + "\n");

            if (i % 4 == 0)
                addTextBox ("Text box " + juce::String (i / 4) + ": " + sentence);

            addQuestion (i);

            if (i % 2 == 0)
                addScore();
        }

        // Held until the constructor returns, so the root is attached under the layout lock;
        // layoutAll is called later, when this lock is gone.
        ScopedLayoutLock lock (&engine);
        engine.attachRoot (AreaFactory::document (engine, document.getDocumentTree()), document.getGradeReportTree());
    }

    static void fill (DocumentBuffer* b, int at, const juce::String& text)
    {
        // The glyphs are gathered first and enter the buffer as one range, not as one insertion
        // per character.
        DocumentBuffer::ElementList glyphs;
        for (auto c : text)
            glyphs.push_back (DocumentBufferElement::makeGlyph (c, {}, 0));
        b->insertRange (at, glyphs);
    }

    juce::ValueTree add (const juce::ValueTree& tree)
    {
        // Inserting at size - 1 keeps the buffer's last element last, so successive additions
        // follow each other in document order. The buffer must not be empty, or the index would be
        // -1.
        const int at = buffer->size() - 1;
        buffer->insertElement (at, makeBufferElement (tree), nullptr);
        // Read back from the buffer, so that callers go on to fill the tree the buffer holds.
        return buffer->getElementTree (at);
    }

    void addText (const juce::String& text) { fill (buffer, buffer->size() - 1, text); }

    void addTextBox (const juce::String& text)
    {
        auto tree = add (juce::ValueTree ("vl2textBox"));
        auto* b = Element::getOrCreateTextBoxBuffer (tree, false);
        fill (b, 0, text);
        // Keeps the box from round 0, near the top of the document, as the place where the
        // relayout benchmark types.
        if (firstTextBox == nullptr)
            firstTextBox = b;
    }

    void addQuestion (int i)
    {
        auto tree = add (juce::ValueTree ("MultipleChoice"));
        tree.setProperty ("columnsPerLine", 2, nullptr);
        MultipleChoice::setQuestionText (tree, "Question " + juce::String (i + 1) + ": which chord follows the dominant?");
        auto answers = MultipleChoice::getAnswersTree (tree);
        for (const char* text : { "the tonic", "the subdominant", "the submediant", "the supertonic" })
        {
            juce::ValueTree answer ("MultipleChoiceAnswer");
            // A ValueTree is a handle to shared data, so the text set after appending still
            // reaches the answer inside the question.
            answers.appendChild (answer, nullptr);
            MultipleChoiceAnswer::setText (answer, text);
        }
    }

    void addScore()
    {
        auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
        if (! music->walk (sixteenBars(), true))
            throw std::runtime_error ("the voices do not line up");
        // The flow takes over the graph through release(), so the local pointer is empty from here
        // on.
        Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (engraving(), &document.getDocumentProxy(), music.release()));
        document.setNotation (add (juce::ValueTree ("vl2notation")), flow.get(), nullptr);
    }

    void layoutAll() { layOutOnThisThread (engine); }

    int pageCount() const { return pageCountOf (engine); }

    // The order of these members matters: the view refers to the document and the engine points to
    // the view. They are built in this order and destroyed in reverse, so the engine goes first.
    Document document;
    QuietLayoutView view { document };
    LayoutEngine engine { &view };
    DocumentBuffer* buffer = nullptr;
    DocumentBuffer* firstTextBox = nullptr;
};

void BM_AssignmentFullLayoutWithTypesetting (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto doc = std::make_unique<Assignment>();
        // The count is shared by the whole process, so it is read after the document is built and
        // the typesettings of this layout come out as a difference.
        const int before = Veltrana2NotationArea::typesettingCount();
        state.ResumeTiming();
        doc->layoutAll();
        state.PauseTiming();
        state.counters["pages"] = doc->pageCount();
        state.counters["typesettings"] = Veltrana2NotationArea::typesettingCount() - before;
        // Destroyed while the clock is paused; left to the end of the scope, the teardown would be
        // timed.
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AssignmentFullLayoutWithTypesetting)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_AssignmentRelayoutAfterTypingInATextBox (benchmark::State& state)
{
    Assignment doc;
    // The first full layout happens before the loop, so the loop times only the typing and the
    // layout that follows it.
    doc.layoutAll();
    const int before = Veltrana2NotationArea::typesettingCount();

    for (auto _ : state)
    {
        {
            // The inner block ends the lock before layoutAll runs, so only the edit is made under
            // it.
            ScopedLayoutLock lock (&doc.engine);
            DocumentBuffer::ElementList one;
            one.push_back (DocumentBufferElement::makeGlyph ('x', {}, 0));
            // The box gains one character per pass and is never reset; the fixed 20 iterations
            // limit the growth to 20 characters.
            doc.firstTextBox->insertRange (0, one);
        }
        doc.layoutAll();
    }

    state.counters["pages"] = doc.pageCount();
    state.counters["typesettings"] = Veltrana2NotationArea::typesettingCount() - before;
    // Checked once over all the passes together: a single score typeset again in any of them marks
    // the benchmark as failed.
    if (Veltrana2NotationArea::typesettingCount() != before)
        state.SkipWithError ("a score was typeset again after typing into a text box");
}
BENCHMARK (BM_AssignmentRelayoutAfterTypingInATextBox)->Unit (benchmark::kMillisecond)->Iterations (20);
} // namespace assignmentbench

namespace assignmentbench
{
// One typesetting of a sixteen-bar score at the content width, for comparison.
void BM_SixteenBarScoreTypeset (benchmark::State& state)
{
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    music->walk (sixteenBars(), true);
    // This flow has no document behind it, hence the null proxy, so no page layout enters the
    // time.
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (engraving(), nullptr, music.release()));
    flow->firstWidth = flow->width = 650.0f;
    // Analysis runs once before the loop and stays out of the measurement, which repeats typeset
    // on the same flow.
    flow->runAnalysis();

    for (auto _ : state)
        flow->typeset (true);

    state.counters["systems"] = static_cast<double> (flow->regions.size());
}
BENCHMARK (BM_SixteenBarScoreTypeset)->Unit (benchmark::kMillisecond);
} // namespace assignmentbench
