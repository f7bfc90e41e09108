#pragma once

#include "analysis/AssessmentType.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

// Keys of the grade data kept in documents: the tree types, their properties, and the
// component identifier of the dialog that edits a document's grading scale.
namespace GradeKeys
{
extern const juce::Identifier gradeDistributionType;        // "GradeDistribution"
extern const juce::Identifier gradeReportItemDeductionType; // "GradeReportItemDeduction"
extern const juce::Identifier gradeReportItemType;          // "GradeReportItem"
extern const juce::Identifier gradeReportAssessmentType;    // "GradeReportAssessment"
extern const juce::Identifier gradeReportType;              // "GradeReport"

extern const juce::Identifier gradingSystem, gradeValues, gradeNames, gradeWeight;
extern const juce::Identifier format, title, date, vl2date, email, studentName, studentID,
    assignmentInstanceID, pointsPossible, pointsAchieved, percentCorrect, letterGrade;
extern const juce::Identifier assessmentType, assessmentName;
extern const juce::Identifier itemType, selected, correct;
extern const juce::Identifier name, text, type;

extern const juce::Identifier gradingScaleDialog;           // "GradingScaleDialog"

// The achieved score that a multiple-choice element keeps in its own tree.
extern const juce::Identifier scoreAchieved;
} // namespace GradeKeys

// Keys of the signed-in user's data tree that a grade report reads.
namespace UserDataKeys
{
extern const juce::Identifier firstName, lastName, email, uuid;
}

//==============================================================================
// A handle on a tree of grade data; copies of a handle share the tree.
class GradeTreeHandle
{
public:
    juce::ValueTree getTree() const { return tree; }

protected:
    explicit GradeTreeHandle (const juce::ValueTree& t) : tree (t) {}

    juce::ValueTree tree;
};

// Points possible and achieved, under the keys that items, assessments and reports share.
class GradePointsHandle : public GradeTreeHandle
{
public:
    float getPointsPossible() const;
    void setPointsPossible (float points);
    float getPointsAchieved() const;
    void setPointsAchieved (float points);

protected:
    using GradeTreeHandle::GradeTreeHandle;
};

// Points with their percentage, for assessments and reports.
class GradeTotalsHandle : public GradePointsHandle
{
public:
    float getPercentCorrect() const;
    void setPercentCorrect (float percent);

protected:
    using GradePointsHandle::GradePointsHandle;
};

//==============================================================================
// A grading scale: the lowest percentage of each grade, highest grade first, and the grade
// names in the same order.
class GradeDistribution : public GradeTreeHandle
{
public:
    // A new, empty scale.
    GradeDistribution();
    // A handle on an existing tree.
    explicit GradeDistribution (const juce::ValueTree& tree);

    std::vector<double> getGradeValues() const;
    // Through the undo manager when one is given.
    void setGradeValues (const std::vector<double>& values, juce::UndoManager* undoManager = nullptr);

    std::vector<juce::String> getGradeNames() const;
    void setGradeNames (const std::vector<juce::String>& names);

    juce::String getGradingSystem() const;
    void setGradingSystem (const juce::Identifier& system);

    // The name of the first grade whose threshold the percentage (limited to 0-100)
    // reaches, else the last name. A scale with fewer names than thresholds, or with no
    // names, has no grade to give: the result is then empty.
    juce::String getLetterGrade (double percentage) const;
};

//==============================================================================
// One deduction of a graded answer.
class GradeReportItemDeduction : public GradeTreeHandle
{
public:
    GradeReportItemDeduction();
    explicit GradeReportItemDeduction (const juce::ValueTree& tree);

    void setName (const juce::String& name);
    juce::String getText() const;
    void setText (const juce::String& text);
};

// One graded answer; its children are its deductions.
class GradeReportItem : public GradePointsHandle
{
public:
    GradeReportItem();
    explicit GradeReportItem (const juce::ValueTree& tree);

    // "analysisItem", "compositionItem" or "multipleChoiceItem"; a null identifier when unset
    // or of another kind.
    juce::Identifier getItemType() const;
    // Whether the item is of that type, without making an identifier of the text it holds
    // (every new one is inserted into the framework's sorted table of names).
    bool hasItemType (const juce::Identifier& itemType) const;
    void setItemType (const juce::Identifier& itemType);
    bool getSelected() const;
    void setSelected (bool selected);
    bool getCorrect() const;
    void setCorrect (bool correct);

    // The i-th child; a handle on an invalid tree (all defaults) when there is none.
    GradeReportItemDeduction getDeduction (int index) const;
};

// One graded element of a document; its children are its items.
class GradeReportAssessment : public GradeTotalsHandle
{
public:
    GradeReportAssessment();
    explicit GradeReportAssessment (const juce::ValueTree& tree);

    void setAssessmentType (AssessmentType type);
    juce::String getAssessmentName() const;
    void setAssessmentName (const juce::String& name);
};

// The report of one graded document; its children are its assessments.
class GradeReport : public GradeTotalsHandle
{
public:
    GradeReport();
    explicit GradeReport (const juce::ValueTree& tree);

    // Removes every property and every child.
    void clear();

    void setFormat (const juce::Identifier& format);
    juce::String getTitle() const;
    void setTitle (const juce::String& title);
    void setDate (juce::Time time);
    void setEmail (const juce::String& email);
    void setStudentName (const juce::String& name);
    void setStudentID (const juce::String& id);
    void setAssignmentInstanceID (const juce::String& id);
    juce::String getLetterGrade() const;
    void setLetterGrade (const juce::String& grade);

    // The grading time in local time, with date, without seconds, on a 12-hour clock; a
    // report without a grading time shows the date text it was imported with.
    juce::String getDateText() const;

    // Reads an "assessment" record (as a notation element's grading writes it, or as an
    // imported document carries it) into a new assessment tree. "type" holds the type's
    // name or its number; the record's points and its items' points keep their fractions,
    // its percentage is kept as a whole number (a fraction is dropped). A record without
    // "items" (or, for multiple choice, "choices") gives an assessment without items; missing
    // attributes read as 0, false or empty, and a point value that is not a finite number
    // reads as 0.
    static GradeReportAssessment parse (const juce::XmlElement& assessment);

    // Asked with each tree that parse makes, once its properties are set and before it joins
    // its parent: the assessment first, then each item, each followed by its deductions.
    using TreeCharge = std::function<bool (const juce::ValueTree& made)>;
    // The same, asking charge for each tree as it is made: the first false ends the parse,
    // and the result is then a handle on no tree (its getTree() is not valid).
    static GradeReportAssessment parse (const juce::XmlElement& assessment, const TreeCharge& charge);

    // Prints the whole report tree, one property per line, two blanks of indentation per
    // level (see printValueTree), to the diagnostic stream by default.
    void dump (std::ostream& out = std::cerr) const;
};

// What one tree of grade data holds in memory for itself, apart from its children, by the
// table of costs (prim::costs::gradeTreeMemory and the rest): the tree, its table of
// properties, and the text of each of its text properties.
std::uint64_t gradeTreeBytes (const juce::ValueTree& tree);

//==============================================================================
// Texts and values of the report page.

// The value with that many decimal places; 0 or fewer gives the whole number.
juce::String gradeNumberText (float value, int decimals);
// The value rounded to a whole number, an exact half upward; a value that is not a number
// shows as 0.
juce::String gradePercentText (float value);

// The percentage rounded to a whole number, an exact half upward. A quotient that should be
// an exact half but came out a hair below it (23 / 40 x 100 gives 57.49999999999999) still
// rounds upward; a value that is not a number gives 0.
double gradeWholePercent (double percentage) noexcept;

// achieved / possible x 100; 0 when nothing is possible, so a report never holds a
// percentage that is not a number.
double gradePercentage (double achieved, double possible) noexcept;

// The signed-in user's names, from the user's data tree; empty when absent.
juce::String getUserFirstName (const juce::ValueTree& userData);
juce::String getUserLastName (const juce::ValueTree& userData);

// The achieved score of a multiple-choice element, from the element's tree; 0 when absent.
double getMultipleChoiceScoreAchieved (const juce::ValueTree& element);

// The four ids that identify an assignment instance.
struct InstanceIds
{
    juce::String course, assignmentSet, document, unique;
};

// "/course/assignmentSet/document/unique".
juce::String instanceIdsToPath (const InstanceIds& ids);
