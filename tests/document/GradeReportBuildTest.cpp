/*
 * Builds documents from multiple choice questions and score elements, grades them with
 * buildGradeReport and checks the report tree that results. Tests describe the content as Part
 * values, which addParts turns into document elements, on a document that makeStudentDocument has
 * given user data, an assignment and a manager. The checks cover totals, rounding, letter grades,
 * which elements are reported and in what order, grading again, the text dump and a document
 * loaded without a report. Fakes and ReportManager are declared before the document in each test,
 * so they outlive it, as the document is given a pointer to the manager.
 */
#include "DocumentTestSupport.h"

#include "document/MultipleChoiceScoring.h"

#include <sstream>

namespace document_grade_report_build_test
{

using namespace doctest;

namespace
{
// A score element that grades into a fixed record when it is an assessment.
class GradedFakeNotation : public FakeNotation
{
public:
    GradedFakeNotation (int typeCode, double possibleOut, double achievedOut)
        : type (typeCode), possible (possibleOut), achieved (achievedOut) {}

    // Returns false for type 0 and then leaves both root and totals untouched. Otherwise it
    // appends one record, and root must already have an "assessments" child, as the result of the
    // lookup is used at once.
    bool gradeInto (juce::XmlElement& root, double& totalPossible, double& totalAchieved) override
    {
        ++gradings;
        if (type == 0)
            return false;
        auto* record = root.getChildByName ("assessments")->createNewChildElement ("assessment");
        record->setAttribute ("type", type);
        record->setAttribute ("points-possible", possible);
        record->setAttribute ("points-achieved", achieved);
        // With nothing possible the percentage is 0 instead of a division by zero, and the record
        // gets no items. With 40 possible and 33 achieved it is 82.5, still unrounded.
        record->setAttribute ("percent-correct", possible > 0 ? achieved / possible * 100 : 0.0);
        if (possible > 0)
        {
            auto* item = record->createNewChildElement ("items")->createNewChildElement ("item");
            item->setAttribute ("points-possible", possible);
            item->setAttribute ("points-achieved", achieved);
        }
        // Adds to the totals rather than setting them, so the points of several elements sum up.
        totalPossible += possible;
        totalAchieved += achieved;
        return true;
    }

    int type;
    double possible, achieved;
    int gradings = 0;
};

// Gives the same answer for every document, set by active, and keeps the refresh requests in order
// so that a test can check their number and kind.
class ReportManager : public FakeManager
{
public:
    bool isActiveViewDocument (const Document&) override { return active; }
    void refreshTopBar (TopBarChange change) override { refreshKinds.push_back (change); }
    bool active = false;
    std::vector<TopBarChange> refreshKinds;
};

class EditorView : public DocumentViewBase
{
public:
    void setDocument (Document*) override {}
    void insertCoverSheet (const juce::String&, const juce::String&, const juce::String&) override {}
    void removeCoverSheet() override {}
    void closeTokenEditor() override { ++closes; }
    int closes = 0;
};

struct Question
{
    float points;
    std::vector<std::pair<bool, bool>> answers; // selected, correct
};

struct Score
{
    // 0 stands for an element that is no assessment, see gradeInto.
    int type;
    double possible, achieved;
};

// A document element: a question, a score element, or (neither) a score element without
// its notation.
struct Part
{
    // If both are set, addParts uses the question and ignores the score.
    std::optional<Question> question;
    std::optional<Score> score;
};

// How the assignment is graded: the assignment type's incremental flag (bit 10) decides;
// the record's separate "incrementalgrading" key alone does not.
enum class Grading
{
    normal,
    incremental,
    keyWithoutFlag,
};

struct ReportCase
{
    const char* name;
    std::vector<Part> parts;
    Grading grading;
    // Expected names in document order; their number is also the expected number of assessments.
    std::vector<juce::String> assessmentNames;
    double possible, achieved;
    int percent;
    const char* letter;
};

void addParts (Document& document, const std::vector<Part>& parts)
{
    auto* top = document.getDocumentBuffer (true);
    for (const auto& part : parts)
    {
        if (part.question)
        {
            auto question = MultipleChoiceElement::make();
            MultipleChoiceElement::setPointsAllowed (question, part.question->points, nullptr);
            for (auto [selected, correct] : part.question->answers)
            {
                auto answer = MultipleChoiceAnswerElement::make();
                MultipleChoiceAnswerElement::setIsCorrect (answer, correct, nullptr);
                MultipleChoiceAnswer::setSelected (answer, selected, nullptr);
                MultipleChoice::getAnswersTree (question).appendChild (answer, nullptr);
            }
            top->push_back (std::make_unique<DocumentBufferElement> (question, true));
            // Comes after the loop, when all answers with their selected and correct marks are in
            // the tree.
            MultipleChoice::updateScore (question);
        }
        else
        {
            auto score = NotationElement::make();
            if (part.score)
                document.setNotation (score, new GradedFakeNotation (part.score->type, part.score->possible, part.score->achieved), nullptr);
            top->push_back (std::make_unique<DocumentBufferElement> (score, true));
        }
    }
}

std::unique_ptr<Document> makeStudentDocument (Fakes& fakes, ReportManager& manager, Grading grading = Grading::normal)
{
    fakes.userData.setProperty ("firstName", "Ada", nullptr);
    fakes.userData.setProperty ("lastName", "Lovelace", nullptr);
    fakes.userData.setProperty ("email", "ada@example.org", nullptr);
    fakes.userData.setProperty ("uuid", "0f6e2c1a-uuid", nullptr);
    auto services = fakes.services();
    services.manager = &manager;
    auto document = std::make_unique<Document> (services);
    juce::ValueTree assignment ("AssignmentData");
    // The angle brackets are special characters in XML, so the tests show that the title reaches
    // the report and its dump unchanged.
    assignment.setProperty ("title", "Cadences <1>", nullptr);
    // Bit 10 is 0x400, so the incremental type is 1 + 1024 = 1025. Normal grading sets neither
    // property.
    if (grading == Grading::incremental)
        assignment.setProperty ("assignmenttype", 1 | 0x400, nullptr); // practice, graded incrementally
    else if (grading == Grading::keyWithoutFlag)
        assignment.setProperty ("incrementalgrading", true, nullptr);
    // These three ids and the unique id below form the assignmentInstanceID
    // "/course/set/doc/unique" expected in the report.
    document->setAssignmentInfo (juce::ValueTree ("CourseData"), assignment, { "course", "set", "doc" }, {}, {});
    document->setInstanceIdUnique ("unique");
    return document;
}

// Each pair is selected, then correct. Right earns 2 of 2 and wrong earns 0 of 2. The last two
// can't be graded: one is worth no points, the other has no correct answer.
const Question answeredRight { 2.0f, { { true, true }, { false, false } } };
const Question answeredWrong { 2.0f, { { false, true }, { true, false } } };
const Question unanswered { 2.0f, { { false, true }, { false, false } } };
const Question noPoints { 0.0f, { { true, true } } };
const Question noCorrect { 2.0f, { { true, false } } };
} // namespace

TEST (GradeReportBuild, PropertiesAndAssessmentsOfDocuments)
{
    // Percentages are rounded to whole numbers with halves going up: 33 of 40 is 82.5 and gives
    // 83. For 23 of 40 the double nearest 0.575 lies just below it, yet 58 is expected. The mixed
    // case adds 0 + 2 + 2 of 6 points, 66.7 percent, so 67. A score of type 0 isn't listed, while
    // type 272 with no points is listed under an empty name.
    const std::vector<ReportCase> cases {
        // Nothing possible is no failure: no letter grade.
        { "nothing gradable", { { noPoints, {} }, { noCorrect, {} }, { {}, Score { 0, 5, 5 } } }, Grading::normal, {}, 0, 0, 0, "" },
        { "82.5 rounds up", { { {}, Score { 273, 40, 33 } } }, Grading::normal, { "Roman Analysis" }, 40, 33, 83, "B" },
        { "57.5 rounds up though the quotient falls a hair short", { { {}, Score { 273, 40, 23 } } }, Grading::normal,
          { "Roman Analysis" }, 40, 23, 58, "F" },
        { "89.4 rounds down", { { {}, Score { 274, 500, 447 } } }, Grading::normal, { "Roman Composition" }, 500, 447, 89, "B+" },
        { "question and score in order",
          { { answeredWrong, {} }, { {}, Score { 275, 2, 2 } }, { answeredRight, {} } }, Grading::normal,
          { "Multiple Choice", "Figured Bass", "Multiple Choice" }, 6, 4, 67, "D+" },
        { "normal grading reports unanswered", { { unanswered, {} } }, Grading::normal, { "Multiple Choice" }, 2, 0, 0, "F" },
        { "incremental grading skips unanswered", { { unanswered, {} }, { answeredRight, {} } }, Grading::incremental,
          { "Multiple Choice" }, 2, 2, 100, "A+" },
        { "the record's key without the type's flag grades normally", { { unanswered, {} } }, Grading::keyWithoutFlag,
          { "Multiple Choice" }, 2, 0, 0, "F" },
        { "type grading nothing reports no items", { { {}, Score { 272, 0, 0 } } }, Grading::normal, { "" }, 0, 0, 0, "" },
        { "score element without its notation is skipped", { { {}, {} }, { answeredRight, {} } }, Grading::normal,
          { "Multiple Choice" }, 2, 2, 100, "A+" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fakes fakes;
        ReportManager manager;
        auto document = makeStudentDocument (fakes, manager, c.grading);
        addParts (*document, c.parts);
        document->buildGradeReport();

        const auto report = document->getGradeReportTree();
        const juce::StringArray expectedKeys { "format", "title", "studentID", "studentName", "email",
                                               "assignmentInstanceID", "date", "pointsPossible", "pointsAchieved",
                                               "percentCorrect", "letterGrade" };
        // Collected by index because the order of the properties is checked too, not just their
        // presence.
        juce::StringArray keys;
        for (int i = 0; i < report.getNumProperties(); ++i)
            keys.add (report.getPropertyName (i).toString());
        EXPECT_EQ (keys, expectedKeys);

        EXPECT_EQ (report["format"].toString(), "Q3");
        EXPECT_EQ (report["title"].toString(), "Cadences <1>");
        EXPECT_EQ (report["studentID"].toString(), "0f6e2c1a-uuid");
        EXPECT_EQ (report["studentName"].toString(), "Ada Lovelace");
        EXPECT_EQ (report["email"].toString(), "ada@example.org");
        EXPECT_EQ (report["assignmentInstanceID"].toString(), "/course/set/doc/unique");
        // The date is in milliseconds, so this allows one minute between grading and the check.
        EXPECT_NEAR ((double) report["date"], (double) juce::Time::currentTimeMillis(), 60000.0);
        EXPECT_DOUBLE_EQ ((double) report["pointsPossible"], c.possible);
        EXPECT_DOUBLE_EQ ((double) report["pointsAchieved"], c.achieved);
        EXPECT_EQ ((int) report["percentCorrect"], c.percent);
        EXPECT_EQ (report["letterGrade"].toString(), c.letter);

        // Must be an ASSERT: with more children than names, the loop below would read past the end
        // of the vector.
        ASSERT_EQ (report.getNumChildren(), (int) c.assessmentNames.size());
        for (int i = 0; i < report.getNumChildren(); ++i)
            EXPECT_EQ (GradeReportAssessment (report.getChild (i)).getAssessmentName(), c.assessmentNames[(size_t) i]);
    }
}

TEST (GradeReportBuild, QuestionAssessmentHoldsItsAnswersAndUnroundedPercentage)
{
    Fakes fakes;
    ReportManager manager;
    auto document = makeStudentDocument (fakes, manager);
    // The first answer is ticked and correct, the second ticked but not correct, the third correct
    // but not ticked. The question is then switched to multiple correct before grading.
    addParts (*document, { { Question { 3.0f, { { true, true }, { true, false }, { false, true } } }, {} } });
    // Three answers, multiple correct: one of three ticks differs from its mark.
    MultipleChoiceElement::setMultipleCorrect (document->getDocumentBuffer()->begin()->get()->getTree(), true, nullptr);
    document->buildGradeReport();

    const auto assessment = document->getGradeReportTree().getChild (0);
    ASSERT_TRUE (assessment.isValid());
    EXPECT_EQ ((int) assessment["assessmentType"], 176);
    EXPECT_FLOAT_EQ ((float) assessment["pointsPossible"], 3.0f);
    const float achieved = assessment["pointsAchieved"];
    // Pins only that the credit is partial, not how it is worked out. The percentage below must
    // follow from it unrounded: 1 point of 3 would give 33.33, not 33.
    EXPECT_GT (achieved, 0.0f);
    EXPECT_LT (achieved, 3.0f);
    EXPECT_FLOAT_EQ ((float) assessment["percentCorrect"], achieved / 3.0f * 100.0f);
    ASSERT_EQ (assessment.getNumChildren(), 3);
    const bool expected[3][2] = { { true, true }, { true, false }, { false, true } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (assessment.getChild (i)["itemType"].toString(), "multipleChoiceItem");
        EXPECT_EQ ((bool) assessment.getChild (i)["selected"], expected[i][0]);
        EXPECT_EQ ((bool) assessment.getChild (i)["correct"], expected[i][1]);
    }
}

TEST (GradeReportBuild, GradingTwiceGivesTheSameReportButDateAndTellsViewsAndTopBar)
{
    Fakes fakes;
    ReportManager manager;
    auto document = makeStudentDocument (fakes, manager);
    EditorView view;
    document->addView (&view);
    addParts (*document, { { answeredWrong, {} }, { {}, Score { 273, 4, 3 } } });

    document->buildGradeReport();
    // A ValueTree is a handle to shared data, so without a copy the second grading could change
    // the tree held here.
    auto first = document->getGradeReportTree().createCopy();
    EXPECT_TRUE (manager.refreshKinds.empty());
    manager.active = true;
    // The dates count milliseconds, so without a pause both gradings could get the same one and
    // the EXPECT_NE below would fail.
    juce::Thread::sleep (3);
    document->buildGradeReport();
    auto second = document->getGradeReportTree().createCopy();

    EXPECT_NE (first["date"], second["date"]);
    first.removeProperty ("date", nullptr);
    second.removeProperty ("date", nullptr);
    EXPECT_TRUE (first.isEquivalentTo (second));
    // Two, not four: grading again replaces the assessments instead of adding to them.
    EXPECT_EQ (second.getNumChildren(), 2);
    EXPECT_EQ (view.closes, 2);
    // Only the second grading asks for a refresh, as the document wasn't the active one during the
    // first. The view was told both times.
    EXPECT_EQ (manager.refreshKinds, std::vector<TopBarChange> { TopBarChange::gradeReport });
    // The view is declared after the document and so destroyed before it; the document must not
    // keep a pointer to it.
    document->removeView (&view);
}

TEST (GradeReportBuild, DumpPrintsTheWholeReportTree)
{
    Fakes fakes;
    ReportManager manager;
    auto document = makeStudentDocument (fakes, manager);
    addParts (*document, { { {}, Score { 273, 4, 3 } } });
    document->buildGradeReport();

    std::ostringstream out;
    GradeReport (document->getGradeReportTree()).dump (out);
    const auto text = out.str();
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // these lines.
    EXPECT_EQ (text.rfind ("GradeReport\n  format: Q3\n  title: Cadences <1>\n", 0), 0u) << text;
    // Each level is indented by two more spaces: assessments by 2, their items by 4, the
    // properties of items by 6.
    EXPECT_NE (text.find ("\n  GradeReportAssessment\n    "), std::string::npos) << text;
    EXPECT_NE (text.find ("\n    GradeReportItem\n      "), std::string::npos) << text;
    // 3 of 4 points are 75 percent, a C.
    EXPECT_NE (text.find ("  letterGrade: C\n"), std::string::npos) << text;
}

TEST (GradeReportBuild, DocumentReadWithoutReportTreeStillKeepsItsGrades)
{
    Fakes fakes;
    ReportManager manager;
    auto document = makeStudentDocument (fakes, manager);

    // A file whose root holds the document tree only.
    juce::ValueTree stored ("DocumentData");
    stored.appendChild (juce::ValueTree ("document"), nullptr);
    juce::MemoryOutputStream bytes;
    DocumentStorage::writeToStorage (stored, bytes);
    // false means that the stream reads the memory of bytes without copying it, so bytes must stay
    // alive and unchanged while in is used.
    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    ASSERT_TRUE (document->loadFromStream (in, Document::makeOpenContext ("test file", in.getTotalLength())).wasOk());
    // Makes sure that loading left no report tree; otherwise the test would not show that grading
    // creates one.
    ASSERT_FALSE (document->getGradeReportTree().isValid());

    addParts (*document, { { answeredRight, {} } });
    document->buildGradeReport();

    const auto report = document->getGradeReportTree();
    ASSERT_TRUE (report.isValid());
    EXPECT_EQ (report["letterGrade"].toString(), "A+");
    EXPECT_EQ ((int) report["percentCorrect"], 100);
    EXPECT_EQ (report.getNumChildren(), 1);
    EXPECT_TRUE (document->hasGradeReport());
    EXPECT_TRUE (document->getDocumentProxy().hasLetterGrade());
}

} // namespace document_grade_report_build_test
