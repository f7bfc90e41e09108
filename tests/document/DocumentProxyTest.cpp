#include "DocumentTestSupport.h"

using namespace doctest;

TEST (Veltrana2DocumentProxy, MirrorsRoleAssignmentTypeLabelsAndLetterGrade)
{
    Fakes fakes;
    fakes.userData.setProperty ("role", 1, nullptr);
    Document document (fakes.services());
    auto& proxy = document.getDocumentProxy();
    EXPECT_TRUE (proxy.isStudentRole()); // taken from the user's data at construction
    EXPECT_FALSE (proxy.isGradedStudentCopy());

    // The grade report is part of the root the proxy listens to.
    GradeReport (document.getGradeReportTree()).setLetterGrade ("B+");
    EXPECT_TRUE (proxy.hasLetterGrade());
    EXPECT_TRUE (proxy.isGradedStudentCopy());
    GradeReport (document.getGradeReportTree()).setLetterGrade ("");
    EXPECT_FALSE (proxy.hasLetterGrade());

    juce::ValueTree course ("CourseData");
    course.setProperty ("cadential64Label", 1, nullptr);
    juce::ValueTree assignment ("AssignmentData");
    assignment.setProperty ("assignmenttype", 0x402, nullptr);
    document.setAssignmentInfo (course, assignment, { "c", "s", "d" }, {}, {});
    EXPECT_EQ (proxy.getAssignmentType(), 0x402);
    EXPECT_TRUE (proxy.isIncrementalGrading());
    EXPECT_TRUE (proxy.cadential64Label());
    EXPECT_FALSE (proxy.neapolitan6Label());

    // Later changes of the records and the user's data follow.
    course.setProperty ("neapolitan6Label", true, nullptr);
    assignment.setProperty ("assignmenttype", 2, nullptr);
    fakes.userData.setProperty ("role", 4, nullptr);
    EXPECT_TRUE (proxy.neapolitan6Label());
    EXPECT_FALSE (proxy.isIncrementalGrading());
    EXPECT_FALSE (proxy.isStudentRole());

    // Other properties change nothing.
    course.setProperty ("title", "Harmony I", nullptr);
    EXPECT_EQ (proxy.getAssignmentType(), 2);
}
