// make-sample-course: writes the documents of the local classroom service's sample course,
// made by the exercise generators and saved by the document's own writer.

#include "analysis/AssessmentType.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "analysis/graph/AnalysisToken.h"
#include "document/Document.h"
#include "document/DocumentBuffer.h"
#include "document/ElementTrees.h"
#include "document/LayoutLock.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/EngravingContext.h"
#include "generators/FourPartTemplate.h"
#include "generators/RandomChoice.h"
#include "generators/ScoreGenerator.h"
#include "generators/TemplateCollection.h"
#include "music/Music.h"

#include <iostream>

namespace
{
// One text serves two cases: --help sends it to standard output with exit code 0, wrong arguments
// send it to standard error with exit code 2.
const char* const usage =
    "usage: make-sample-course OUT-FOLDER\n"
    "\n"
    "Writes the sample course's assignments into OUT-FOLDER (made when missing):\n"
    "  roman-analysis.vlt      a four-part progression to analyse in roman numerals\n"
    "  four-part-practice.vlt  a four-part progression whose analysis is given, to write\n"
    "  quiz.vlt                multiple-choice questions\n"
    "The progressions come from a built-in template group of the generators with a fixed\n"
    "seed: the same program writes the same course.\n"
    "\n"
    "Example:\n"
    "  make-sample-course build/classroom/sample-course\n"
    "  vlt-dump build/classroom/sample-course/quiz.vlt     (prints what was written)\n"
    "Exits 0 on success, 2 on a bad argument or a file that cannot be written, naming it.\n";

// Has to equal the "gengroup" property of a built-in group exactly. If findGroup meets no such
// group, main stops with exit code 2 before it makes the folder.
constexpr const char* templateGroup = "EPM1";
constexpr juce::int64 seed = 7;

// Returns the exit code along with printing, so that main can report and record a failure in one
// step: result = fail (...).
int fail (const juce::String& message)
{
    std::cerr << "make-sample-course: " << message << std::endl;
    return 2;
}

// The built-in template group by its name; void when there is none.
juce::var findGroup (const juce::String& name)
{
    // Searches category by category and stops at the first group with the name, so a later group
    // of the same name is not reached.
    const BuiltInTemplates collection;
    for (const auto& category : collection.categoryEntries())
    {
        juce::Array<juce::var> groups;
        collection.loadBuiltInCategory (category, groups);
        for (const auto& g : groups)
            if (g["gengroup"].toString() == name)
                return g;
    }
    return {};
}

// The text goes into the box's own inner buffer first, and the finished box is then put into the
// document. If there is no inner buffer, the box is still added, without text.
void appendText (Document& document, const juce::String& text)
{
    auto box = TextBoxElement::make();
    auto* inner = Element::getOrCreateTextBoxBuffer (box, false);
    if (inner != nullptr)
        inner->insertText (text, {}, 0, document.getUndoManager());
    auto* buffer = document.getDocumentBuffer();
    const juce::ValueTree* position = &box;
    // A pointer and the pointer after it form a range of one element. The index is the element
    // count less one, so the new element goes in front of the last one, which stays last: with 3
    // elements the index is 2. Successive calls therefore keep their order.
    buffer->insertElements (position, position + 1, (int) buffer->size() - 1, nullptr);
}

// Places a ready element by the same rule as appendText, in front of the document's last element,
// so the two can be mixed and the result reads in call order.
void appendElement (Document& document, const juce::ValueTree& element)
{
    auto* buffer = document.getDocumentBuffer();
    const juce::ValueTree* position = &element;
    buffer->insertElements (position, position + 1, (int) buffer->size() - 1, nullptr);
}

// Turns a score into a notation flow whose analysis has already run; null when no music can be
// built from the score. The flow is given the address of the document's proxy, so the document has
// to outlive the flow.
Vl2NotationFlow::Ptr analysedFlow (Document& document, const modern::EngravingContext& context, const menc::Score& score)
{
    auto music = ScoreGenerator::buildMusic (score, graph::analysisNodeFactory());
    if (music == nullptr)
        return nullptr;
    Vl2NotationFlow::Ptr flow (new Vl2NotationFlow (context, &document.getDocumentProxy(), music.release()));
    // The layout lock is taken before the object lock, here and in appendExercise. Keep that
    // order, since taking two locks in opposite orders can deadlock.
    ScopedLayoutLock layout;
    ScopedObjectLock object (*flow);
    flow->firstWidth = flow->width = 650.0f;
    flow->clearNeedsAnalysis();
    flow->runAnalysis();
    return flow;
}

// Gives plain pointers into the flow's music, valid while the flow lives. appendExercise pairs two
// such lists by position, so it relies on the order being the same for both flows.
std::vector<graph::AnalysisToken*> tokensOf (Vl2NotationFlow& flow)
{
    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (flow.getMusic()->getTop(), tokens);
    return tokens;
}

// The upper three voices after their first chord become rests: the bass and the opening
// chord are given, the rest is the student's to write.
void leaveUpperVoicesToWrite (menc::Score& score)
{
    for (auto* voice : score.voices())
    {
        // Voice 4 is the bass and stays as generated; empty voice slots are passed over too.
        if (voice == nullptr || voice->voiceNumber == 4)
            continue;
        // Starts again for each voice, so each upper voice keeps its own first note. Items that
        // are not notes do not use it up: of three notes, the first stays and the other two become
        // rests.
        bool first = true;
        for (auto* item : voice->items)
            if (auto* note = dynamic_cast<menc::NoteData*> (item))
            {
                if (first)
                {
                    first = false;
                    continue;
                }
                // Works on a copy of the pitch, so the change reaches the note only through
                // setPitch. Bit 0 is what marks the rest; the other bits are left as they were.
                auto pitch = note->pitch();
                pitch.setBit (0, true);
                note->setPitch (pitch);
            }
    }
}

// A score of the generated progression set up as the exercise of the type. A composition
// keeps the analysis of the whole progression as the teacher's answer and leaves the upper
// voices to write.
juce::String appendExercise (Document& document, const modern::EngravingContext& context, menc::Score& score,
                             AssessmentType type)
{
    // Stays empty for types other than the composition, which is how the later step knows that
    // there are no answers to carry over.
    std::vector<AnalysisEntry> answers;
    if (type == AssessmentTypes::romanComposition)
    {
        // The full progression is analysed in a throwaway document, so nothing of it lands in the
        // exercise. It is declared before the flow that refers to it and is therefore destroyed
        // after it.
        Document scratch;
        auto whole = analysedFlow (scratch, context, score);
        if (whole == nullptr)
            return "the generated progression does not make a score";
        for (auto* token : tokensOf (*whole))
            answers.push_back (token->automaticAnalysis);
        // Changes the caller's score in place, so it has to come after the answers are collected;
        // otherwise the analysis would see the rests instead of the chords.
        leaveUpperVoicesToWrite (score);
    }
    auto flow = analysedFlow (document, context, score);
    if (flow == nullptr)
        return "the generated progression does not make a score";
    {
        ScopedLayoutLock layout;
        ScopedObjectLock object (*flow);
        if (! answers.empty())
        {
            // Answers are matched to tokens by index, so the counts have to agree. With 8 answers
            // and 7 tokens the pairing would be meaningless, and the exercise is refused.
            const auto tokens = tokensOf (*flow);
            if (tokens.size() != answers.size())
                return "the progression without its upper voices has other sonorities";
            for (std::size_t i = 0; i < tokens.size(); ++i)
                tokens[i]->overrideAnalysis = answers[i];
        }
        flow->setAssessmentType (type);
    }
    auto element = NotationElement::make();
    // The document gets a second counted pointer to the same flow, so the flow lives on when the
    // local pointer goes. The locks were released at the end of the block above.
    document.setNotation (element, DocumentNotation::Ptr (flow.get()), nullptr);
    appendElement (document, element);
    return {};
}

// The correct answer is given by its position counted from 0. The column count equals the number
// of answers, which leaves room for them side by side.
juce::ValueTree makeQuestion (const juce::String& text, std::initializer_list<const char*> answers, int correct)
{
    auto question = MultipleChoiceElement::make();
    MultipleChoiceElement::setPointsAllowed (question, 1.0f, nullptr);
    MultipleChoiceElement::setColumnsPerLine (question, (int) answers.size(), nullptr);
    MultipleChoice::setQuestionText (question, text);
    auto list = MultipleChoice::getAnswersTree (question);
    int number = 0;
    for (const auto* answerText : answers)
    {
        auto answer = MultipleChoiceAnswerElement::make();
        MultipleChoiceAnswer::setText (answer, answerText);
        // Compares first and counts up afterwards: with correct = 2 the comparisons are 0, 1 and
        // 2, so the third answer is marked.
        MultipleChoiceAnswerElement::setIsCorrect (answer, number++ == correct, nullptr);
        list.appendChild (answer, nullptr);
    }
    return question;
}

// An empty string means success, as in appendExercise, so the callers can pass on either result in
// the same way.
juce::String save (Document& document, const juce::File& file)
{
    const auto result = document.saveToFile (file);
    return result.wasOk() ? juce::String() : file.getFullPathName() + ": " + result.getErrorMessage();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String::fromUTF8 (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    // A leading "-" is refused so that a mistyped option does not become the name of a new folder.
    if (argc != 2 || juce::String::fromUTF8 (argv[1]).startsWith ("-"))
    {
        std::cerr << usage;
        return 2;
    }
    juce::MessageManager::getInstance();
    int result = 0;
    {
        // The analysis and engraving code write diagnostic lines to standard output.
        struct Restore
        {
            std::streambuf* buffer;
            // Puts the original buffer back when the block ends, whichever branch was taken. The
            // initialiser works because rdbuf returns the old buffer while it installs the new
            // one.
            ~Restore() { std::cout.rdbuf (buffer); }
        } restore { std::cout.rdbuf (std::cerr.rdbuf()) };

        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
        modern::EngravingContext context;
        const auto group = findGroup (templateGroup);
        RandomSource random (seed);
        std::unique_ptr<FourPartTemplateGroup> generator;
        // The order of the conditions matters: the lambda runs only when the group was found, and
        // the folder is not created until there is a generator.
        if (group.isVoid() || (generator = [&] {
                TemplateGroupRow row (group);
                row.included = 1;
                return row.createGenerator ({ 8 }, random); // C major or A minor
            }()) == nullptr)
            result = fail (juce::String ("no usable built-in template group ") + templateGroup);
        else if (! folder.createDirectory())
            result = fail (folder.getFullPathName() + ": cannot make the folder");
        else if (! context.loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            result = fail ("glyph fonts missing from " VELTRANA_RESOURCES_DIR);
        else
        {
            // An exercise document: its instruction, then a generated progression set up
            // as the exercise of the type.
            const auto writeExercise = [&] (const char* fileName, const char* instruction, AssessmentType type)
            {
                Document exercise;
                appendText (exercise, instruction);
                // Both exercises draw from the same generator, one after the other, so swapping
                // the calls below can change which progression each file gets.
                auto score = generator->generate();
                auto problem = score == nullptr ? juce::String ("no progression was generated")
                                                : appendExercise (exercise, context, *score, type);
                return problem.isNotEmpty() ? problem : save (exercise, folder.getChildFile (fileName));
            };
            auto problem = writeExercise ("roman-analysis.vlt", "Write the roman numeral of every chord under the score.\n",
                                          AssessmentTypes::romanAnalysis);
            // Each later file is tried only while there is no problem. Files saved before a
            // failure stay in the folder.
            if (problem.isEmpty())
                problem = writeExercise ("four-part-practice.vlt",
                                         "Write the soprano, alto and tenor over the given bass, as the analysis asks.\n",
                                         AssessmentTypes::romanComposition);
            if (problem.isEmpty())
            {
                Document quiz;
                appendText (quiz, "Choose one answer for each question.\n");
                appendElement (quiz, makeQuestion ("Which chord is built on the fifth degree of the scale?",
                                                   { "Tonic", "Subdominant", "Dominant" }, 2));
                appendElement (quiz, makeQuestion ("How many sharps has the key signature of D major?",
                                                   { "One", "Two", "Three" }, 1));
                appendElement (quiz, makeQuestion ("Which interval lies between C and G above it?",
                                                   { "Perfect fourth", "Perfect fifth", "Major sixth" }, 1));
                problem = save (quiz, folder.getChildFile ("quiz.vlt"));
            }
            if (problem.isNotEmpty())
                result = fail (problem);
        }
    }
    // The documents, the engraving context and the generator belong to the block above and are
    // gone by now, before JUCE's own shared objects are taken down.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return result;
}
