// The grade report: grading a whole document at one click (10 score elements of 50
// measures set up as Roman Composition, their re-analysis included, and 10 questions),
// target well under 100 ms; and the page text of a report of 1,000 items, target well
// under 5 ms.

#include "bench/EngravingContexts.h"
#include "analysis/GradeReportPage.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"
#include "document/Vl2NotationFlow.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace
{
// Times two stages of the grade report separately: building it from a filled document, and turning
// a finished report into text. The first benchmark fills a document with alternating scores and
// questions, then has the timed loop rebuild the report from that same document. The second puts
// its report together by hand from nested trees, so it needs neither a document nor an analysis.
// All set-up stays outside the timed loops.
const modern::EngravingContext& context()
{
    return benchcontext::withoutFonts();
}

void gradeDocument (benchmark::State& state)
{
    // What is written to std::cout from here on, by the set-up as well as by the timed passes, is
    // collected in this string stream instead of reaching the benchmark's own output.
    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());

    Document document;
    auto* top = document.getDocumentBuffer (true);
    for (int i = 0; i < 10; ++i)
    {
        auto* music = new menc::Music (graph::analysisNodeFactory());
        music->walk (scoretest::chorale (50), true);
        Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context(), nullptr, music));
        flow->runAnalysis();
        flow->setAssessmentType (AssessmentTypes::romanComposition);
        auto score = NotationElement::make();
        document.setNotation (score, flow, nullptr);
        top->push_back (std::make_unique<DocumentBufferElement> (score, true));

        auto question = MultipleChoiceElement::make();
        MultipleChoiceElement::setPointsAllowed (question, 2.0f, nullptr);
        for (int a = 0; a < 4; ++a)
        {
            auto answer = MultipleChoiceAnswerElement::make();
            MultipleChoiceAnswerElement::setIsCorrect (answer, a == 1, nullptr);
            // Choice 1 is the correct one and choice i % 4 is selected, so the two agree only for
            // i = 1, 5 and 9: three questions of the ten.
            MultipleChoiceAnswer::setSelected (answer, a == i % 4, nullptr);
            MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
        }
        top->push_back (std::make_unique<DocumentBufferElement> (question, true));
        MultipleChoice::updateScore (question);
    }

    for (auto _ : state)
    {
        document.buildGradeReport();
        // Empties the captured text after each pass, so that it does not pile up over the
        // iterations.
        diagnostics.str ({});
    }
    // The old buffer must go back before diagnostics is destroyed at the end of the function;
    // otherwise std::cout would keep a pointer to a dead buffer.
    std::cout.rdbuf (standardOutput);

    const auto report = document.getGradeReportTree();
    state.counters["assessments"] = report.getNumChildren();
    state.counters["possible"] = (double) report["pointsPossible"];
    state.counters["percent"] = (double) report["percentCorrect"];
}

void pageTextOfThousandItems (benchmark::State& state)
{
    GradeReport report;
    report.setTitle ("Chorales <1-10>");
    for (int a = 0; a < 10; ++a)
    {
        GradeReportAssessment assessment;
        assessment.setAssessmentName ("Roman Analysis");
        for (int i = 0; i < 100; ++i)
        {
            GradeReportItem item;
            item.setItemType ("analysisItem");
            item.setPointsPossible (1.0f);
            // Items 0, 3, ... 99 get half a point, 34 of each hundred, so an assessment achieves
            // 34 × 0.5 + 66 = 83 of 100 points. The same items carry a deduction, 340 in the whole
            // report.
            item.setPointsAchieved (i % 3 == 0 ? 0.5f : 1.0f);
            if (i % 3 == 0)
            {
                GradeReportItemDeduction deduction;
                deduction.setText ("Parallel fifths between soprano & bass.");
                item.getTree().appendChild (deduction.getTree(), nullptr);
            }
            assessment.getTree().appendChild (item.getTree(), nullptr);
        }
        report.getTree().appendChild (assessment.getTree(), nullptr);
    }

    // Declared outside the loop so that the size from the last pass is still there for the
    // counter.
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        auto text = GradeReportPage::makeText (report);
        bytes = text.getNumBytesAsUTF8();
        benchmark::DoNotOptimize (text);
    }
    state.counters["bytes"] = double (bytes);
}
} // namespace

BENCHMARK (gradeDocument)->Unit (benchmark::kMillisecond);
BENCHMARK (pageTextOfThousandItems)->Unit (benchmark::kMillisecond);
