/*
 * Builds the texts of a cover sheet from the assignment and course records and decides whether the
 * sheet is due. The body grows from top to bottom: labelled lines, a blank line, a sentence on
 * grading, then one on how often the assignment may be taken. Each helper looks at what the body
 * already holds to choose the separator.
 */
#include "document/CoverText.h"

#include "document/ElementTrees.h"

namespace K = DocumentKeys;

namespace
{
const juce::Identifier assignmentTypeKey ("assignmenttype");
const juce::Identifier dueDateKey ("duedate");

const juce::String timedNote ("This is a timed assignment.  Click on the timer button located in the top bar to start.");

// Dates after the year 9999 are not dates a course sets; the calendar arithmetic of the
// framework is not made for them either.
constexpr juce::int64 latestDateMs = 253402300799999;

juce::int64 getDate (const juce::ValueTree& assignment, const juce::Identifier& key)
{
    const auto& value = assignment.getProperty (key);
    return value.isVoid() ? 0 : static_cast<juce::int64> (value);
}

void addLine (juce::String& body, const juce::String& label, const juce::String& value)
{
    if (value.isEmpty())
        return;

    if (body.isNotEmpty())
        body << "\n";

    body << label << ": " << value;
}

juce::String formatDate (juce::int64 milliseconds)
{
    // A missing date arrives here as 0 from getDate and gives an empty text, which makes addLine
    // leave out the whole line.
    if (milliseconds <= 0 || milliseconds > latestDateMs)
        return {};

    return juce::Time (milliseconds).toString (true, true, false, false);
}
} // namespace

namespace CoverSheetText
{
int getAssignmentType (const juce::ValueTree& assignment)
{
    return static_cast<int> (assignment.getProperty (assignmentTypeKey, 0));
}

bool isDue (int assignmentType, bool coverSheetDismissed, bool needsCacheSave, bool isAssignment,
            bool hasGradeReport)
{
    // Dismissal counts only for untimed assignments; the other three conditions apply to both
    // sorts.
    const bool dismissed = ! AssignmentType::isTimed (assignmentType) && coverSheetDismissed;
    return ! dismissed && needsCacheSave && isAssignment && ! hasGradeReport;
}

CoverText make (const juce::ValueTree& assignment, const juce::ValueTree& course)
{
    CoverText text;
    const int type = getAssignmentType (assignment);
    text.title = assignment.getProperty (K::title).toString();

    auto& body = text.body;
    addLine (body, "Course", course.getProperty (K::title).toString());
    addLine (body, "Instructor", CourseData::getFirstInstructorName (course));
    addLine (body, "Assigned", formatDate (getDate (assignment, K::assignDate)));
    addLine (body, "Due", formatDate (getDate (assignment, dueDateKey)));

    if (body.isNotEmpty())
        body << "\n\n";

    // A type of 1025 is practice (1) with the incremental flag (1024). Graded kinds add no
    // sentence here.
    if (AssignmentType::getKind (type) == AssignmentType::ungraded)
    {
        body << "This assignment is ungraded.";
    }
    else if (AssignmentType::getKind (type) == AssignmentType::practice)
    {
        body << "This assignment is in PRACTICE MODE";

        if (AssignmentType::isIncremental (type))
            body << " " << "and can be incrementally graded as you work on it";

        body << ".";
    }

    // Only a grading sentence ends in a full stop at this point; otherwise the body is empty or
    // ends in the blank line and needs no spaces.
    if (body.endsWithChar ('.'))
        body << "  ";

    body << "You may take this assignment" << " "
         << (AssignmentType::isSingleSubmission (type) ? "only one time" : "as many times as you want") << ".";

    if (AssignmentType::isTimed (type))
        text.note = timedNote;

    return text;
}
} // namespace CoverSheetText
