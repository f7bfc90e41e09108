// ctrl+G through the command manager on a 20-page assignment: a score of 10 four-part
// measures set up as Roman Composition and a question on each page (200 measures and 20
// questions in all, nothing incomplete), graded, stored and saved for upload. Target: well
// under 100 ms.

#include "app/AppTestSupport.h"
#include "bench/app/AppBenchSupport.h"
#include "analysis/graph/AnalysisToken.h"
#include "app/GradingCommands.h"
#include "app/MainWindow.h"
#include "app/Veltrana3.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"
#include "document/Vl2NotationFlow.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace
{
juce::ValueTree makeGradeBenchQuestion (int page)
{
    auto question = MultipleChoiceElement::make();
    MultipleChoiceElement::setPointsAllowed (question, 2.0f, nullptr);
    for (int a = 0; a < 4; ++a)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        MultipleChoiceAnswerElement::setIsCorrect (answer, a == 1, nullptr);
        MultipleChoiceAnswer::setSelected (answer, a == page % 4, nullptr);
        MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
    }
    MultipleChoice::updateScore (question);
    return question;
}

void gradeTwentyPageAssignment (benchmark::State& state)
{
    if (! readyWindowBench (state))
        return;
    ScopedConfigHome config;
    juce::TemporaryFile tempFolder;
    const auto folder = tempFolder.getFile();
    folder.getChildFile ("cache").createDirectory();
    folder.getChildFile ("queue").createDirectory();

    std::ostringstream diagnostics;
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    {
        Veltrana3 app (std::make_unique<HeadlessWindowSteps>());
        app.initialise ({});
        auto* window = dynamic_cast<MainWindow*> (getDocumentManager().getMainWindow());
        auto [document, view] = getDocumentManager().newDocument (true);
        if (window == nullptr || document == nullptr || getGlobals() == nullptr)
        {
            std::cout.rdbuf (standardOutput);
            state.SkipWithError ("the application did not start");
            app.shutdown();
            return;
        }
        getCommandManager().setFirstCommandTarget (window);

        auto* buffer = document->getDocumentBuffer();
        for (int page = 19; page >= 0; --page)
        {
            if (page > 0)
                buffer->insertElement (0, makeBufferElement (PageBreakElement::make()), nullptr);
            buffer->insertElement (0, makeBufferElement (makeGradeBenchQuestion (page)), nullptr);
            auto* music = new menc::Music (graph::analysisNodeFactory());
            music->walk (scoretest::chorale (10), true);
            Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (getGlobals()->fontSet, &document->getDocumentProxy(), music));
            flow->runAnalysis();
            flow->setAssessmentType (AssessmentTypes::romanComposition);
            auto score = NotationElement::make();
            document->setNotation (score, flow, nullptr);
            buffer->insertElement (0, makeBufferElement (score), nullptr);
        }
        auto record = AssignmentData::make();
        record.setProperty ("assignmenttype", 2, nullptr);
        document->setAssignmentInfo (CourseData::make(), record, { "course", "set", "doc" },
                                     folder.getChildFile ("cache").getFullPathName(),
                                     folder.getChildFile ("queue").getFullPathName());

        const auto gradeCommand = makeCommandId (Commands::gradeDocument, 0);
        bool graded = true;
        for (auto _ : state)
        {
            graded = getCommandManager().invokeDirectly (gradeCommand, false) && document->hasGradeReport() && graded;
            state.PauseTiming();
            document->clearGradeReport();
            // A new attempt is saved for upload when graded; the same attempt graded again
            // (already queued) is not.
            if (state.range (0) != 0)
                document->startNewAttempt();
            diagnostics.str ({});
            state.ResumeTiming();
        }
        std::cout.rdbuf (standardOutput);
        if (! graded)
            state.SkipWithError ("ctrl+G did not grade");
        state.counters["elements"] = (double) buffer->size();
        getCommandManager().setFirstCommandTarget (nullptr);
        document->setModified (false);
        app.shutdown();
    }
    folder.deleteRecursively();
}
// Argument 1: every attempt new, so grading also makes the upload copy (the trees and the
// scores' archive bodies walked on the message thread; compressing and writing are the job
// thread's); 0: grading alone.
BENCHMARK (gradeTwentyPageAssignment)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
} // namespace
