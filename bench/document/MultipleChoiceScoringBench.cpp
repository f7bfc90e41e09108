// Scoring every question of a document with 200 multiple-choice questions, as grading
// does; the target is well under 1 ms per pass.

#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/MultipleChoiceScoring.h"

#include <benchmark/benchmark.h>

namespace
{
// Builds a buffer of questions separated by runs of glyphs, then times a walk over the whole
// buffer that picks out the questions, rescores each and adds up the results. The buffer is built
// once, and every pass scores the same elements again.
constexpr int numQuestions = 200;
constexpr int answersPerQuestion = 4;

DocumentBuffer::Ptr makeDocumentOfQuestions()
{
    namespace K = DocumentKeys;
    DocumentBuffer::Ptr buffer = new DocumentBuffer (K::documentType, true);

    for (int q = 0; q < numQuestions; ++q)
    {
        auto question = MultipleChoiceElement::make();
        question.setProperty (K::multipleCorrect, q % 2 == 0, nullptr);
        // Points run from 1 to 5 and start over: question 7 allows 1 + 7 % 5 = 3.
        question.setProperty (K::pointsAllowed, 1.0 + q % 5, nullptr);
        auto answers = MultipleChoice::getAnswersTree (question);

        for (int a = 0; a < answersPerQuestion; ++a)
        {
            auto answer = MultipleChoiceAnswerElement::make();
            answer.setProperty (K::isCorrect, (q + a) % 3 == 0, nullptr);
            // Exactly one of the four answers is selected, whatever q is. For q = 1 that is a = 1,
            // since 7 + 1 divides by 4, while the correct answer is a = 2.
            answer.setProperty (K::isSelected, (q * 7 + a) % 4 == 0, nullptr);
            answers.appendChild (answer, nullptr);
        }

        // Inserting before end() - 1 keeps the buffer's last element last and needs the buffer to
        // hold one already.
        buffer->insert (buffer->end() - 1, makeBufferElement (question));
        // Text between the questions, as in a real assignment.
        for (int i = 0; i < 20; ++i)
            buffer->insert (buffer->end() - 1, DocumentBufferElement::makeGlyph ('a', {}, 0));
    }

    return buffer;
}

void scoreEveryQuestion (benchmark::State& state)
{
    auto buffer = makeDocumentOfQuestions();
    const juce::Identifier& questionType = DocumentKeys::multipleChoiceType;

    for (auto _ : state)
    {
        double total = 0;
        int gradable = 0;

        for (auto& element : *buffer)
        {
            // Passes over the 4,000 glyphs, whose cost is part of the measured time.
            if (element->getType() != questionType)
                continue;

            auto question = element->getTree();
            MultipleChoice::updateScore (question);
            total += MultipleChoice::getScoreAchieved (question);
            gradable += MultipleChoice::isGradable (question) ? 1 : 0;
        }

        benchmark::DoNotOptimize (total);
        benchmark::DoNotOptimize (gradable);
    }

    // Counts questions, not buffer elements, so the rate is in questions per second.
    state.SetItemsProcessed (state.iterations() * numQuestions);
}
BENCHMARK (scoreEveryQuestion)->Unit (benchmark::kMicrosecond);
} // namespace
