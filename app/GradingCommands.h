#pragma once

#include "app/Commands.h"

// The assignment cycle of a student's document: grading (with a warning about unfinished
// items), continuing an incrementally graded practice and showing the graded result as a
// web page; for authoring, the grading scale and turning a score into an assessment (these
// two test no role: the menus decide who sees them).

namespace GradingRules
{
// The kind of an assignment type (its low byte: 0 read-only, 1 practice, 2 required).
constexpr int getAssignmentKind (int type) noexcept { return type & 0xff; }
constexpr bool hasAssignmentKind (int type) noexcept { return getAssignmentKind (type) > 0; }
constexpr bool isPracticeAssignment (int type) noexcept { return getAssignmentKind (type) == 1; }
constexpr bool isTimedAssignment (int type) noexcept { return (type & 0x200) != 0; }
// Signed out or a student: the roles that do assignments.
constexpr bool isGradingRole (int role) noexcept { return Commands::isUnknownRole (role) || Commands::isStudentRole (role); }
// Grades the document while holding the layout lock, so that no layout pass reads its
// scores meanwhile (the grade command's own path).
void gradeUnderLayoutLock (Document& document);
} // namespace GradingRules

struct GradeDocumentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Grade Document"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document* document, int) override;
    bool savesOrGrades() override { return true; }
};

// Named, with a key and an enabling rule, but no target lists it: it performs nothing.
struct RetakePracticeCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Retake Practice"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase*, Document*, int) override {}
};

struct ContinuePracticeCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Continue Practice"; }
    juce::KeyPress getDefaultKeyPress() override;
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document* document, int) override;
};

struct ShowGradeReportCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Show Grade Report"; }
    bool isEnabled (Veltrana3&, MainWindowBase*, Document* document, int role, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document* document, int) override;

    // Each press replaces the page of the press before: only the latest press tells that its
    // page could not be shown (an earlier one would name a page that is gone).
    std::shared_ptr<int> latestPress = std::make_shared<int> (0);
};

struct ShowGradingScaleCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Show Grading Scale"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document* document, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

struct ConvertToAssessmentCmd : Commands::AppCommandBase
{
    juce::String getName (int) override { return "Convert Score To Assessment"; }
    bool isEnabled (Veltrana3&, MainWindowBase* window, Document*, int, int) override;
    void perform (Veltrana3&, MainWindowBase* window, Document*, int) override;
};

namespace Commands
{
// The alerts "Show Grade Report" gives when the page could not be shown: it could not be
// written (the folder follows), or it was written and no web browser could be started (the
// page's file follows; "Copy Address" copies its address).
inline constexpr const char* gradeReportFailureTitle = "Grade Report";
inline constexpr const char* gradeReportNotWrittenMessage = "The grade report page could not be written to the folder:";
inline constexpr const char* gradeReportNoBrowserMessage = "No web browser could be started to show the grade report. "
                                                           "Its page was written to:";
// The program's own cache folder ("Cache" in the settings folder), where the grade report's
// page is written for the browser.
juce::File getGradeReportFolder();
// Removes the grade report pages written there (at the next press and at quit).
void removeGradeReportPages();
void addGradingCommandMakers (std::vector<std::pair<Id, CommandMaker>>& makers);
} // namespace Commands
