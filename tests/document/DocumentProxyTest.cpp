/*
 * Checks that a document's proxy keeps a current copy of values that live elsewhere: the role, the
 * letter grade, the assignment type and two label switches. One test feeds it through the user's
 * data, the grade report and the course and assignment records; the other sets properties straight
 * on the root and on a node below it. Both hold one proxy reference and query it as the data
 * changes, so the order of the steps matters: an answer can depend on values set earlier.
 */
#include "DocumentTestSupport.h"

using namespace doctest;

TEST (Veltrana2DocumentProxy, MirrorsRoleAssignmentTypeLabelsAndLetterGrade)
{
    Fakes fakes;
    fakes.userData.setProperty ("role", 1, nullptr);
    Document document (fakes.services());
    auto& proxy = document.getDocumentProxy();
    EXPECT_TRUE (proxy.isStudentRole()); // taken from the user's data at construction
    // Needs both a student role and a grade: role 1 is set, but there is no letter grade yet.
    EXPECT_FALSE (proxy.isStudentWithLetterGrade());

    // The grade report is part of the root the proxy listens to.
    GradeReport (document.getGradeReportTree()).setLetterGrade ("B+");
    EXPECT_TRUE (proxy.hasLetterGrade());
    EXPECT_TRUE (proxy.isStudentWithLetterGrade());
    GradeReport (document.getGradeReportTree()).setLetterGrade ("");
    EXPECT_FALSE (proxy.hasLetterGrade());

    juce::ValueTree course ("CourseData");
    course.setProperty ("cadential64Label", 1, nullptr);
    juce::ValueTree assignment ("AssignmentData");
    // 0x402 is 1024 + 2. The incremental answer has to come from the 1024 part, because the type 2
    // set further down turns it off.
    assignment.setProperty ("assignmenttype", 0x402, nullptr);
    document.setAssignmentInfo (course, assignment, { "c", "s", "d" }, {}, {});
    EXPECT_EQ (proxy.getAssignmentType(), 0x402);
    EXPECT_TRUE (proxy.isIncrementalAssignment());
    EXPECT_TRUE (proxy.getCadential64Label());
    EXPECT_FALSE (proxy.getNeapolitan6Label());

    // Later changes of the records and the user's data follow.
    course.setProperty ("neapolitan6Label", true, nullptr);
    assignment.setProperty ("assignmenttype", 2, nullptr);
    fakes.userData.setProperty ("role", 4, nullptr);
    EXPECT_TRUE (proxy.getNeapolitan6Label());
    EXPECT_FALSE (proxy.isIncrementalAssignment());
    EXPECT_FALSE (proxy.isStudentRole());

    // Other properties change nothing.
    course.setProperty ("title", "Harmony I", nullptr);
    EXPECT_EQ (proxy.getAssignmentType(), 2);
}

// Each change of a property on the document's root or on a tree below it, and what the
// proxy answers after it. The steps run in order on one document.
TEST (Veltrana2DocumentProxy, PropertyChangesUpdateTheCache)
{
    Fakes fakes;
    Document document (fakes.services());
    auto& proxy = document.getDocumentProxy();

    struct State
    {
        int role, assignmentType;
        bool studentWithLetterGrade, incremental, cadential64, neapolitan6;
    };
    auto stateOf = [&proxy]
    {
        return State { proxy.getRole(), proxy.getAssignmentType(), proxy.isStudentWithLetterGrade(),
                       proxy.isIncrementalAssignment(), proxy.getCadential64Label(), proxy.getNeapolitan6Label() };
    };

    // A new proxy answers 0 and false for everything.
    const Veltrana2DocumentProxy fresh (document);
    EXPECT_EQ (fresh.getRole(), 0);
    EXPECT_EQ (fresh.getAssignmentType(), 0);
    EXPECT_FALSE (fresh.hasLetterGrade() || fresh.isIncrementalAssignment() || fresh.getCadential64Label()
                  || fresh.getNeapolitan6Label());

    // Attached before the steps run, since a ValueTree reports a node's changes to listeners on
    // its ancestors only while it is below them. The variable still refers to the same node
    // afterwards.
    juce::ValueTree child ("Somewhere");
    document.getRoot().appendChild (child, nullptr);

    struct Step
    {
        bool onChild;
        const char* property;
        juce::var value;
        // Holds the full set of answers, so a step also fails when it disturbs a value it did not
        // set.
        State expected;
    };
    // The proxy keeps the latest change whichever node it came from: role 4 on the child replaces
    // the root's role 1. Grade "A" arrives while the role is 4, so studentWithLetterGrade stays
    // false until the child's role becomes 1. Each step must really alter its node's property,
    // because ValueTree sends no callback for an equal value.
    const Step steps[] = {
        { false, "role", 1, { 1, 0, false, false, false, false } },
        { false, "letterGrade", "B+", { 1, 0, true, false, false, false } },
        { false, "letterGrade", "", { 1, 0, false, false, false, false } },
        { false, "assignmenttype", 1024, { 1, 1024, false, true, false, false } },
        { false, "assignmenttype", 512, { 1, 512, false, false, false, false } },
        { false, "cadential64Label", 2, { 1, 512, false, false, true, false } },
        { false, "cadential64Label", 0, { 1, 512, false, false, false, false } },
        { false, "neapolitan6Label", true, { 1, 512, false, false, false, true } },
        { true, "role", 4, { 4, 512, false, false, false, true } },
        { true, "letterGrade", "A", { 4, 512, false, false, false, true } },
        { true, "role", 1, { 1, 512, true, false, false, true } },
        { false, "title", "ignored", { 1, 512, true, false, false, true } },
    };
    for (const auto& step : steps)
    {
        (step.onChild ? child : document.getRoot()).setProperty (step.property, step.value, nullptr);
        const State s = stateOf();
        SCOPED_TRACE (testing::Message() << step.property << " = " << step.value.toString() << (step.onChild ? " on a child" : ""));
        EXPECT_EQ (s.role, step.expected.role);
        EXPECT_EQ (s.assignmentType, step.expected.assignmentType);
        EXPECT_EQ (s.studentWithLetterGrade, step.expected.studentWithLetterGrade);
        EXPECT_EQ (s.incremental, step.expected.incremental);
        EXPECT_EQ (s.cadential64, step.expected.cadential64);
        EXPECT_EQ (s.neapolitan6, step.expected.neapolitan6);
    }
}
