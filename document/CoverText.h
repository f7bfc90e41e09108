#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The assignment type of a cloud assignment record ("assignmenttype"): the low 8 bits are
// the kind (0 ungraded, 1 practice, other values graded kinds), the next 8 bits flags.
namespace AssignmentType
{
constexpr int ungraded = 0;
constexpr int practice = 1;
constexpr int singleSubmissionFlag = 1 << 8;
constexpr int timedFlag = 2 << 8;
constexpr int incrementalFlag = 4 << 8;

constexpr int getKind (int type) noexcept { return type & 0xff; }
constexpr bool isSingleSubmission (int type) noexcept { return (type & singleSubmissionFlag) != 0; }
constexpr bool isTimed (int type) noexcept { return (type & timedFlag) != 0; }
constexpr bool isIncremental (int type) noexcept { return (type & incrementalFlag) != 0; }
} // namespace AssignmentType

// The three texts of an assignment's cover sheet.
struct CoverText
{
    juce::String title; // the assignment's title
    juce::String body;  // course, instructor and dates, how it is graded and how often it may be taken
    juce::String note;  // the timer note of a timed assignment, else empty

    bool operator== (const CoverText&) const = default;
};

namespace CoverSheetText
{
// Whether an assignment opens behind its cover sheet: an assignment with work still to do
// (a cache copy is pending and it has no grade report) whose cover was not dismissed; a
// timed assignment's cover returns every time.
bool isDue (int assignmentType, bool coverSheetDismissed, bool needsCacheSave, bool isAssignment,
            bool hasGradeReport);

// The texts from the assignment record ("AssignmentData": "title", "assigndate", "duedate",
// "assignmenttype") and the course record ("CourseData": "title", "instructors"); either
// may be invalid. Missing or unusable values leave their lines out. Dates are shown in
// local time.
CoverText make (const juce::ValueTree& assignment, const juce::ValueTree& course);

// "assignmenttype" of an assignment record; 0 when absent.
int getAssignmentType (const juce::ValueTree& assignment);
} // namespace CoverSheetText
