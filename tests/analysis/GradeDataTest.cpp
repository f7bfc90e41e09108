/*
 * Checks the grade scale, the grade report with its assessments, items and deductions, and the
 * functions that turn points and percentages into text. The data classes keep their values in a
 * juce::ValueTree, and a report is nested by appending the tree of one object to that of another.
 * Values are therefore read back both through getters and straight from the tree, which fixes
 * property names and stored types as well. Handles to one ValueTree share its data, so an object
 * built on an existing tree sees the same values.
 */
#include "analysis/GradeData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace
{
// The two lists may differ in length. A complete scale has one name more than it has thresholds,
// the last name being for percentages that reach none of them.
GradeDistribution scaleOf (std::vector<double> values, std::vector<juce::String> names)
{
    GradeDistribution scale;
    scale.setGradeValues (values);
    scale.setGradeNames (names);
    return scale;
}

// Sets the time zone for the life of the object and puts the previous one back.
class ScopedTimeZone
{
public:
    // TZ belongs to the whole process, so while such an object lives, other local time conversions
    // in the process are affected too.
    explicit ScopedTimeZone (const char* zone)
    {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid after the variable changes.
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        // Makes the C library take up the changed variable; the destructor needs the same call
        // after restoring it.
        tzset();
    }

    ~ScopedTimeZone()
    {
        // A variable that was not set before is removed again, since an empty TZ does not mean the
        // same as a missing one.
        if (previous)
            setenv ("TZ", previous->c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

private:
    // Holds no value when TZ was not set at construction.
    std::optional<std::string> previous;
};

// 2021-03-04 18:07:09 UTC.
constexpr juce::int64 gradingTime = 1614881229000;
} // namespace

TEST (GradeDistribution, StoresItsArraysAndSystemInTheTree)
{
    GradeDistribution scale;
    EXPECT_EQ (scale.getTree().getType().toString(), "GradeDistribution");
    // A new scale stores no properties, so the empty results below are defaults of the getters and
    // not stored values.
    EXPECT_EQ (scale.getTree().getNumProperties(), 0);
    EXPECT_TRUE (scale.getGradeValues().empty());
    EXPECT_TRUE (scale.getGradeNames().empty());
    EXPECT_EQ (scale.getGradingSystem(), "");

    scale.setGradeValues ({ 50.5, 0 });
    scale.setGradeNames ({ "Pass", "Fail" });
    scale.setGradingSystem ("PassFail");

    const auto* values = scale.getTree().getProperty ("gradeValues").getArray();
    // getArray gives a null pointer when the property holds no array, so this has to stop the test
    // before values is used.
    ASSERT_NE (values, nullptr);
    ASSERT_EQ (values->size(), 2);
    EXPECT_TRUE (values->getReference (0).isDouble());
    EXPECT_EQ (scale.getTree().getProperty ("gradeNames")[1].toString(), "Fail");
    EXPECT_EQ (scale.getTree().getProperty ("gradingSystem").toString(), "PassFail");

    // A second handle on the same tree sees the same scale.
    GradeDistribution same (scale.getTree());
    EXPECT_EQ (same.getGradeValues(), (std::vector<double> { 50.5, 0 }));
    EXPECT_EQ (same.getGradeNames(), (std::vector<juce::String> { "Pass", "Fail" }));
}

TEST (GradeDistribution, LetterGradeTakesTheFirstThresholdReached)
{
    // Thresholds run from high to low and the first one reached decides. 89.999 misses 90 but
    // reaches 80 and gives "good"; 49.9 misses all three and takes the fourth name.
    const auto scale = scaleOf ({ 90, 80, 50 }, { "top", "good", "pass", "fail" });

    const std::pair<double, const char*> rows[] = {
        { 100, "top" }, { 1e9, "top" }, { 90, "top" }, { 89.999, "good" }, { 80, "good" },
        { 50, "pass" }, { 49.9, "fail" }, { 0, "fail" }, { -5, "fail" },
        { std::numeric_limits<double>::infinity(), "top" },
        { -std::numeric_limits<double>::infinity(), "fail" },
        { std::numeric_limits<double>::quiet_NaN(), "fail" }, // reaches no threshold
    };

    for (const auto& [percentage, grade] : rows)
        EXPECT_EQ (scale.getLetterGrade (percentage), grade) << percentage;
}

// A scale with fewer names than thresholds is rejected as a whole: 95 reaches the threshold 90,
// whose name "A" is there, and still gets an empty text.
TEST (GradeDistribution, ScalesWithTooFewNamesGiveNoGrade)
{
    // Two thresholds, one name: no grade rather than a name read past the list.
    EXPECT_EQ (scaleOf ({ 90, 0 }, { "A" }).getLetterGrade (95), "");
    // 10 misses 90 and reaches the threshold 0 at index 1, where the list of names has already
    // ended.
    EXPECT_EQ (scaleOf ({ 90, 0 }, { "A" }).getLetterGrade (10), "");
    EXPECT_EQ (scaleOf ({ 90 }, {}).getLetterGrade (95), "");
    EXPECT_EQ (scaleOf ({}, {}).getLetterGrade (95), "");
    EXPECT_EQ (GradeDistribution().getLetterGrade (50), "");

    // Names without thresholds: everything falls through to the last name.
    EXPECT_EQ (scaleOf ({}, { "X", "Y" }).getLetterGrade (100), "Y");
}

TEST (GradeReport, GettersGiveDefaultsAndSettersStoreTypedValues)
{
    GradeReport report;
    EXPECT_EQ (report.getTree().getType().toString(), "GradeReport");
    EXPECT_EQ (report.getTitle(), "");
    EXPECT_EQ (report.getPointsPossible(), 0.0f);
    EXPECT_EQ (report.getPointsAchieved(), 0.0f);
    EXPECT_EQ (report.getPercentCorrect(), 0.0f);
    EXPECT_EQ (report.getLetterGrade(), "");
    EXPECT_EQ (report.getDateText(), "");

    report.setFormat ("Q3");
    report.setTitle ("Chorale");
    report.setEmail ("s@example.invalid");
    report.setStudentName ("Ada Lovelace");
    report.setStudentID ("u-1");
    report.setAssignmentInstanceID ("/c/s/d/u");
    // A float widened to double and narrowed again keeps its value, so the comparisons further
    // down need no tolerance.
    report.setPointsPossible (12.5f);
    report.setPointsAchieved (10.25f);
    report.setPercentCorrect (82.0f);
    report.setLetterGrade ("B-");
    report.setDate (juce::Time (gradingTime));

    // Reading by literal names catches a renamed property even when setter and getter still agree
    // with each other.
    const auto tree = report.getTree();
    EXPECT_EQ (tree.getProperty ("format").toString(), "Q3");
    EXPECT_EQ (tree.getProperty ("email").toString(), "s@example.invalid");
    EXPECT_EQ (tree.getProperty ("studentName").toString(), "Ada Lovelace");
    EXPECT_EQ (tree.getProperty ("studentID").toString(), "u-1");
    EXPECT_EQ (tree.getProperty ("assignmentInstanceID").toString(), "/c/s/d/u");
    EXPECT_TRUE (tree.getProperty ("pointsPossible").isDouble());
    // The date is a count of milliseconds, and 1614881229000 is too large for a 32-bit integer.
    EXPECT_TRUE (tree.getProperty ("date").isInt64());
    EXPECT_EQ (static_cast<juce::int64> (tree.getProperty ("date")), gradingTime);

    EXPECT_EQ (report.getTitle(), "Chorale");
    EXPECT_EQ (report.getPointsPossible(), 12.5f);
    EXPECT_EQ (report.getPointsAchieved(), 10.25f);
    EXPECT_EQ (report.getPercentCorrect(), 82.0f);
    EXPECT_EQ (report.getLetterGrade(), "B-");
}

TEST (GradeReport, ClearRemovesPropertiesAndAssessments)
{
    GradeReport report;
    report.setTitle ("T");
    report.setPointsPossible (3.0f);
    report.setLetterGrade ("A");
    GradeReportAssessment assessment;
    assessment.setAssessmentName ("Roman Analysis");
    // Gives the report a child tree as well, because removing properties alone would leave the
    // assessments in place.
    report.getTree().appendChild (assessment.getTree(), nullptr);

    report.clear();

    EXPECT_EQ (report.getTree().getNumProperties(), 0);
    EXPECT_EQ (report.getTree().getNumChildren(), 0);
    EXPECT_EQ (report.getTitle(), "");
    EXPECT_EQ (report.getPointsPossible(), 0.0f);
    EXPECT_EQ (report.getLetterGrade(), "");
}

TEST (GradeReport, DateTextIsLocalTimeOnATwelveHourClock)
{
    // EST5 is five hours behind UTC and has no daylight saving rule, so 18:07 UTC becomes 1:07pm
    // whatever zone the machine is set to. The object must exist before the first date text is
    // made.
    ScopedTimeZone zone ("EST5");

    GradeReport report;
    report.setDate (juce::Time (gradingTime));
    EXPECT_EQ (report.getDateText(), "4 Mar 2021 1:07pm");

    // With both present, the stored grading time wins over the imported text.
    report.getTree().setProperty (GradeKeys::vl2date, "March 1, 2009", nullptr);
    EXPECT_EQ (report.getDateText(), "4 Mar 2021 1:07pm");

    // Without a grading time the imported date text is shown.
    report.getTree().setProperty (GradeKeys::date, 0, nullptr);
    EXPECT_EQ (report.getDateText(), "March 1, 2009");
    // A negative time counts as no grading time, just as 0 does.
    report.getTree().setProperty (GradeKeys::date, -5, nullptr);
    EXPECT_EQ (report.getDateText(), "March 1, 2009");

    // A damaged stored time is no grading time.
    for (double damaged : { std::nan (""), 1.0e30, HUGE_VAL })
    {
        // The value goes straight into the tree because setDate takes a juce::Time. NaN, 1.0e30
        // and infinity do not fit a 64-bit integer, and converting them without a range check
        // would be undefined behaviour.
        report.getTree().setProperty (GradeKeys::date, damaged, nullptr);
        EXPECT_EQ (report.getDateText(), "March 1, 2009") << damaged;
    }
    // A time stored as a double is still accepted. This one is far below 2 to the power of 53, so
    // the double holds it exactly.
    report.getTree().setProperty (GradeKeys::date, static_cast<double> (gradingTime), nullptr);
    EXPECT_EQ (report.getDateText(), "4 Mar 2021 1:07pm");
}

TEST (GradeReport, AssessmentsItemsAndDeductions)
{
    GradeReportAssessment assessment;
    EXPECT_EQ (assessment.getTree().getType().toString(), "GradeReportAssessment");
    EXPECT_EQ (assessment.getAssessmentName(), "");
    EXPECT_EQ (assessment.getPercentCorrect(), 0.0f);
    assessment.setAssessmentType (AssessmentTypes::figuredBass);
    assessment.setAssessmentName ("Figured Bass");
    assessment.setPointsPossible (4.0f);
    assessment.setPointsAchieved (3.0f);
    assessment.setPercentCorrect (75.0f);
    EXPECT_TRUE (assessment.getTree().getProperty ("assessmentType").isInt());
    // The type is stored as a plain number, so the literal 275 catches a renumbering of the
    // constant that a comparison with the constant itself would let through.
    EXPECT_EQ (static_cast<int> (assessment.getTree().getProperty ("assessmentType")), 275);
    EXPECT_EQ (assessment.getAssessmentName(), "Figured Bass");
    EXPECT_EQ (assessment.getPointsPossible(), 4.0f);
    EXPECT_EQ (assessment.getPointsAchieved(), 3.0f);
    EXPECT_EQ (assessment.getPercentCorrect(), 75.0f);

    GradeReportItem item;
    EXPECT_EQ (item.getTree().getType().toString(), "GradeReportItem");
    // An item without a type answers with the null Identifier, the same result as for an unknown
    // type below.
    EXPECT_TRUE (item.getItemType().isNull());
    EXPECT_FALSE (item.getSelected());
    EXPECT_FALSE (item.getCorrect());
    EXPECT_EQ (item.getPointsPossible(), 0.0f);
    item.setItemType ("multipleChoiceItem");
    item.setSelected (true);
    item.setCorrect (true);
    item.setPointsPossible (1.0f);
    item.setPointsAchieved (0.5f);
    EXPECT_EQ (item.getItemType().toString(), "multipleChoiceItem");
    // A kind the program does not know, as a file may store it, is none.
    item.getTree().setProperty ("itemType", "essayItem", nullptr);
    EXPECT_TRUE (item.getItemType().isNull());
    item.setItemType ("multipleChoiceItem");
    EXPECT_TRUE (item.getTree().getProperty ("selected").isBool());
    EXPECT_TRUE (item.getSelected());
    EXPECT_TRUE (item.getCorrect());
    EXPECT_EQ (item.getPointsAchieved(), 0.5f);

    GradeReportItemDeduction deduction;
    EXPECT_EQ (deduction.getTree().getType().toString(), "GradeReportItemDeduction");
    EXPECT_EQ (deduction.getText(), "");
    deduction.setName ("Incorrect Key");
    deduction.setText ("Expected D major.");
    item.getTree().appendChild (deduction.getTree(), nullptr);

    EXPECT_EQ (item.getDeduction (0).getText(), "Expected D major.");
    EXPECT_EQ (item.getDeduction (0).getTree().getProperty ("name").toString(), "Incorrect Key");
    // Callers may ask for a deduction that does not exist: index 1, one past the end, reads as
    // empty text, and index -1 gives an object with an invalid tree.
    EXPECT_EQ (item.getDeduction (1).getText(), "");
    EXPECT_FALSE (item.getDeduction (-1).getTree().isValid());
}

TEST (GradeReportTexts, NumbersAndPercentages)
{
    struct NumberRow
    {
        float value;
        int decimals;
        const char* text;
    };

    // One value at several precisions: 10/3 gives 3.33, 3.3 and 3 for 2, 1 and 0 decimals. With 0
    // decimals 2.75 rounds up to 3, a million is written in full without an exponent, and -1
    // decimals acts like 0.
    const NumberRow numbers[] = {
        { 2.5f, 2, "2.50" }, { 0.0f, 2, "0.00" }, { 10.0f / 3.0f, 2, "3.33" }, { 10.0f / 3.0f, 1, "3.3" },
        // No decimal places: the whole number, never the shortest form of the value.
        { 10.0f / 3.0f, 0, "3" }, { 2.75f, 0, "3" }, { 12.25f, 0, "12" }, { 1.0e6f, 0, "1000000" },
        { 2.75f, -1, "3" },
    };
    for (const auto& n : numbers)
        EXPECT_EQ (gradeNumberText (n.value, n.decimals), n.text) << n.value << " " << n.decimals;

    // Halves go up: 2.5 gives 3, where rounding to the even neighbour would give 2. A value of
    // -0.4 must not show as "-0", and NaN shows as 0.
    const std::pair<float, const char*> percents[] = {
        { 82.5f, "83" }, { 82.4f, "82" }, { 2.5f, "3" }, { 3.5f, "4" }, { 0.0f, "0" }, { 100.0f, "100" },
        { -0.4f, "0" }, { std::numeric_limits<float>::quiet_NaN(), "0" },
    };
    for (const auto& [value, text] : percents)
        EXPECT_EQ (gradePercentText (value), text) << value;

    // The largest float is far outside the range of an int, so a conversion through one would be
    // undefined. Only the presence of some text is asked for.
    EXPECT_FALSE (gradePercentText (std::numeric_limits<float>::max()).isEmpty());

    // 23 of 40 and 29 of 200 are 57.5 and 14.5 percent on paper, but the double results can fall
    // just below the half. They must still round up to 58 and 15, while 82.49 has to go down, so
    // an allowance for that error must stay below 0.01.
    const std::pair<double, double> wholePercents[] = {
        { 82.5, 83.0 }, { 82.49, 82.0 }, { 23.0 / 40.0 * 100.0, 58.0 }, { 29.0 / 200.0 * 100.0, 15.0 },
        { 0.0, 0.0 }, { 100.0, 100.0 }, { std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };
    for (const auto& [value, whole] : wholePercents)
        EXPECT_EQ (gradeWholePercent (value), whole) << value;

    EXPECT_EQ (gradePercentage (3.0, 4.0), 75.0);
    // Without a positive number of possible points the percentage is 0, whatever was achieved, so
    // no infinity or NaN comes out of the division.
    EXPECT_EQ (gradePercentage (0.0, 0.0), 0.0);
    EXPECT_EQ (gradePercentage (2.0, 0.0), 0.0);
    EXPECT_EQ (gradePercentage (2.0, -1.0), 0.0);
}

TEST (GradeReportValues, UserNamesScoresAndInstancePath)
{
    juce::ValueTree user ("UserData");
    EXPECT_EQ (getUserFirstName (user), "");
    EXPECT_EQ (getUserLastName (user), "");
    // An invalid tree gives an empty name too, so callers need no check of their own.
    EXPECT_EQ (getUserFirstName (juce::ValueTree()), "");
    user.setProperty ("firstName", "Ada", nullptr);
    user.setProperty ("lastName", "Lovelace", nullptr);
    EXPECT_EQ (getUserFirstName (user), "Ada");
    EXPECT_EQ (getUserLastName (user), "Lovelace");

    juce::ValueTree choice ("MultipleChoice");
    EXPECT_EQ (getMultipleChoiceScoreAchieved (choice), 0.0);
    choice.setProperty ("scoreAchieved", 2.5, nullptr);
    EXPECT_EQ (getMultipleChoiceScoreAchieved (choice), 2.5);

    EXPECT_EQ (instanceIdsToPath ({ "17", "4", "doc9", "u-5" }), "/17/4/doc9/u-5");
    // Each of the four parts is written behind its own slash even when empty, so a part keeps its
    // position in the path if others are missing.
    EXPECT_EQ (instanceIdsToPath ({}), "////");
}
