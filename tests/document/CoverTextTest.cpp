/*
 * Checks the wording of a cover, the rule for when it is due and the positions of its parts, all
 * without a document or a window. The wording tests fill an assignment and a course record from a
 * table row, let CoverSheetText::make turn them into title, body and note, and compare the
 * strings. Dates are written in local time, so each row also sets the time zone of the process for
 * as long as it runs. The layout test gives CoverSheetLayout::place plain sizes and compares
 * rectangles worked out by hand.
 */
#include "document/CoverSheetLayout.h"
#include "document/CoverText.h"
#include "document/ElementTrees.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace document_cover_text_test
{

namespace
{
// Sets the process's time zone for one test and restores the former one.
class ScopedTimeZone
{
public:
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. TZ belongs to the whole process, so no other thread should be converting times
    // while one of these objects lives.
    explicit ScopedTimeZone (const char* zone)
    {
        if (const char* old = std::getenv ("TZ"))
            former = old;

        setenv ("TZ", zone, 1);
        // Makes the C library read TZ again; changing the variable alone need not affect later
        // conversions.
        tzset();
    }

    // An unset TZ is removed again rather than set to an empty text, which is a different setting.
    // The optional keeps these two cases apart.
    ~ScopedTimeZone()
    {
        if (former)
            setenv ("TZ", former->c_str(), 1);
        else
            unsetenv ("TZ");

        tzset();
    }

private:
    std::optional<std::string> former;
};

// Dates are milliseconds since 1970 in UTC, as their names say.
constexpr juce::int64 sep1At1400Utc = 1788271200000;
constexpr juce::int64 sep15At2359Utc = 1789516740000;
constexpr juce::int64 jan5At0005Utc = 1799107500000;

const juce::String timedNote ("This is a timed assignment.  Click on the timer button located in the top bar to start.");
const juce::String manyTimes ("You may take this assignment as many times as you want.");
const juce::String oneTime ("You may take this assignment only one time.");

// One row: the properties to put into the two records and the body and note expected from them.
struct TextCase
{
    const char* name;
    const char* zone;
    juce::var type;            // "assignmenttype"; void leaves it out
    const char* title;         // the assignment's "title"; null leaves it out
    // A void value leaves the property out, while a 0 is stored. The row "due date only" shows
    // that a stored 0 gives no "Assigned:" line.
    juce::var assigned, due;   // "assigndate", "duedate"
    const char* courseTitle;   // null leaves it out
    const char* instructors;   // JSON of "instructors"; null leaves it out
    juce::String body, note;
};

juce::var json (const char* text) { return juce::JSON::parse (juce::String::fromUTF8 (text)); }

// The type combines a low part with flags. 770 is 512 + 256 + 2: 512 brings the timer note, as in
// 513, and 256 the single attempt, as in 258. In the low part 0 reads as ungraded and 1 as
// practice, while 2 and 3 add no sentence. 1024 changes the practice sentence only, as 1 and 1025
// show. The zone EST5 has no summer time, so both dates move by five hours: 00:05 on 5 January
// becomes 7:05pm on the 4th.
const TextCase textCases[] {
    { "graded, single submission, timed, bare course", "UTC", 770, "Quiz 1", {}, {}, nullptr, nullptr,
      oneTime, timedNote },
    { "ungraded, incremental, titled course", "UTC", 1024, "Warm-up", {}, {}, "Theory I", nullptr,
      "Course: Theory I\n\nThis assignment is ungraded.  " + manyTimes, {} },
    { "practice, incremental, titled course", "UTC", 1025, "Drill", {}, {}, "Theory I", "[]",
      "Course: Theory I\n\nThis assignment is in PRACTICE MODE and can be incrementally graded as you work on it.  "
          + manyTimes, {} },
    { "practice without the incremental flag", "UTC", 1, nullptr, {}, {}, "", nullptr,
      "This assignment is in PRACTICE MODE.  " + manyTimes, {} },
    { "practice, timed", "UTC", 513, "Timed drill", {}, {}, nullptr, nullptr,
      "This assignment is in PRACTICE MODE.  " + manyTimes, timedNote },
    { "graded with every line", "UTC", 2, "Chorale 3", sep1At1400Utc, sep15At2359Utc, "Harmony II",
      R"([{"name":"Ada Lovelace"},{"name":"Second"}])",
      "Course: Harmony II\nInstructor: Ada Lovelace\nAssigned: 1 Sep 2026 2:00pm\nDue: 15 Sep 2026 11:59pm\n\n"
          + manyTimes, {} },
    { "dates in local time", "EST5", 2, "Chorale 3", sep1At1400Utc, jan5At0005Utc, nullptr, nullptr,
      "Assigned: 1 Sep 2026 9:00am\nDue: 4 Jan 2027 7:05pm\n\n" + manyTimes, {} },
    { "due date only, single submission", "UTC", 258, "Exam", 0, jan5At0005Utc, nullptr, nullptr,
      "Due: 5 Jan 2027 12:05am\n\n" + oneTime, {} },
    { "instructor only", "UTC", 3, "Exam", {}, {}, nullptr, R"([{"name":"B. Moore"}])",
      "Instructor: B. Moore\n\n" + manyTimes, {} },
    { "instructors not a list", "UTC", 2, "x", {}, {}, "Harmony II", R"("Ada Lovelace")",
      "Course: Harmony II\n\n" + manyTimes, {} },
    { "first instructor without a name", "UTC", 2, "x", {}, {}, nullptr, R"([{"nom":"Ada"},{"name":"B"}])",
      manyTimes, {} },
    { "first instructor not an object", "UTC", 2, "x", {}, {}, nullptr, R"([5,{"name":"B"}])", manyTimes, {} },
    { "instructor name not a text", "UTC", 2, "x", {}, {}, nullptr, R"([{"name":7}])", manyTimes, {} },
    { "negative and impossible dates", "UTC", 2, "x", juce::int64 (-5), juce::int64 (4000000000000000000),
      nullptr, nullptr, manyTimes, {} },
    { "no type at all", "UTC", {}, nullptr, {}, {}, nullptr, nullptr,
      "This assignment is ungraded.  " + manyTimes, {} },
};
} // namespace

TEST (CoverText, BodyAndNoteOfEveryKindOfAssignment)
{
    for (const auto& c : textCases)
    {
        SCOPED_TRACE (c.name);
        // In force before make formats the dates, and undone at the end of each pass, so no row
        // sees the zone of another.
        ScopedTimeZone zone (c.zone);
        auto assignment = AssignmentData::make();
        auto course = CourseData::make();

        // Leaving a property out differs from storing a default value; these conditions let a row
        // test the absent case.
        if (! c.type.isVoid()) assignment.setProperty ("assignmenttype", c.type, nullptr);
        if (c.title != nullptr) assignment.setProperty ("title", c.title, nullptr);
        if (! c.assigned.isVoid()) assignment.setProperty ("assigndate", c.assigned, nullptr);
        if (! c.due.isVoid()) assignment.setProperty ("duedate", c.due, nullptr);
        if (c.courseTitle != nullptr) course.setProperty ("title", c.courseTitle, nullptr);
        if (c.instructors != nullptr) course.setProperty ("instructors", json (c.instructors), nullptr);

        const auto text = CoverSheetText::make (assignment, course);
        EXPECT_EQ (text.title, juce::String (c.title == nullptr ? "" : c.title));
        EXPECT_EQ (text.body, c.body);
        EXPECT_EQ (text.note, c.note);
        // The blank line belongs between the header lines and the sentences. With no header lines
        // it has to disappear too.
        EXPECT_FALSE (text.body.startsWith ("\n"));
    }
}

TEST (CoverText, MissingRecordsGiveTheBareSentences)
{
    // Two invalid trees read like records without properties: type 0, no title, no dates.
    const auto text = CoverSheetText::make ({}, {});
    EXPECT_EQ (text, (CoverText { {}, "This assignment is ungraded.  " + manyTimes, {} }));
}

TEST (CoverText, WhenTheCoverIsDue)
{
    struct Case
    {
        int type;
        // A false needsCacheSave is the state of a document queued for upload.
        bool dismissed, needsCacheSave, isAssignment, hasGradeReport, due;
    };

    // Being queued, being graded or having no assignment each rules the cover out. A dismissal
    // does so only without the timer flag, and the row with 512 alone shows that this flag
    // decides, not the whole value 770.
    const Case cases[] {
        { 2, false, true, true, false, true },    // work to do
        { 2, true, true, true, false, false },    // dismissed
        { 770, true, true, true, false, true },   // timed: returns every time
        { 512, true, true, true, false, true },
        { 2, false, false, true, false, false },  // queued for upload
        { 770, false, false, true, false, false },
        { 2, false, true, true, true, false },    // graded
        { 1026, false, true, true, true, false }, // graded, incremental
        { 0, false, true, false, false, false },  // no assignment
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        EXPECT_EQ (CoverSheetText::isDue (c.type, c.dismissed, c.needsCacheSave, c.isAssignment, c.hasGradeReport), c.due);
    }
}

TEST (CoverSheetLayout, BlocksOnSheetsOfSeveralSizes)
{
    using P = juce::Point<float>;
    using R = juce::Rectangle<float>;

    // Parts that a sheet does not have are expected as empty rectangles, and an absent button as
    // an empty optional.
    struct Case
    {
        const char* name;
        CoverSheetLayout::Sizes sizes;
        P block;
        R title, icon, note, body;
        std::optional<juce::Point<int>> button;
    };

    // In the first row the block is 30 + 8 + 100 + 16 + 25 = 179 high. It is centred across, (800
    // - 300) / 2 = 250, but starts at 0.4 of the free height, (600 - 179) * 0.4 = 168.4. The
    // button's top, 206.4 + 100 + 16 = 322.4, becomes 322; in the fourth row 134.6 becomes 134, so
    // fractions are dropped. A block wider than its sheet gets a negative x, (200 - 300) / 2 =
    // -50.
    const Case cases[] {
        { "title, body and button", { { 800, 600 }, { 200, 30 }, std::nullopt, { 32, 32 }, P (300, 100), { 50, 25 } },
          { 300, 179 }, { 250, 168.4f, 200, 30 }, {}, {}, { 250, 206.4f, 300, 100 }, juce::Point<int> (375, 322) },
        { "timed: note beside the icon, no button", { { 1000, 700 }, { 280, 25 }, P (260, 45), { 32, 32 }, P (300, 20), { 50, 25 } },
          { 300, 106 }, { 350, 237.6f, 280, 25 }, { 350, 270.6f, 32, 32 }, { 390, 270.6f, 260, 45 },
          { 350, 323.6f, 300, 20 }, std::nullopt },
        { "icon taller than the note, no body", { { 500, 400 }, { 100, 25 }, P (100, 20), { 32, 32 }, std::nullopt, { 50, 25 } },
          { 140, 65 }, { 180, 134, 100, 25 }, { 180, 167, 32, 32 }, { 220, 167, 100, 20 }, {}, std::nullopt },
        { "empty body: title and button", { { 400, 300 }, { 120, 25 }, std::nullopt, { 32, 32 }, std::nullopt, { 50, 25 } },
          { 120, 66 }, { 140, 93.6f, 120, 25 }, {}, {}, {}, juce::Point<int> (175, 134) },
        { "sheet smaller than the block", { { 200, 100 }, { 300, 25 }, std::nullopt, { 32, 32 }, std::nullopt, { 50, 25 } },
          { 300, 66 }, { -50, 13.6f, 300, 25 }, {}, {}, {}, juce::Point<int> (75, 54) },
    };

    // Positions go through the factor 0.4 and get a small tolerance; widths and heights are passed
    // on and have to match more closely.
    auto expectNear = [] (const R& actual, const R& expected)
    {
        EXPECT_NEAR (actual.getX(), expected.getX(), 1e-3f);
        EXPECT_NEAR (actual.getY(), expected.getY(), 1e-3f);
        EXPECT_FLOAT_EQ (actual.getWidth(), expected.getWidth());
        EXPECT_FLOAT_EQ (actual.getHeight(), expected.getHeight());
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto placed = CoverSheetLayout::place (c.sizes);
        EXPECT_FLOAT_EQ (placed.blockSize.x, c.block.x);
        EXPECT_FLOAT_EQ (placed.blockSize.y, c.block.y);
        expectNear (placed.title, c.title);
        expectNear (placed.icon, c.icon);
        expectNear (placed.note, c.note);
        expectNear (placed.body, c.body);
        EXPECT_EQ (placed.buttonTopLeft, c.button);
    }
}

} // namespace document_cover_text_test
