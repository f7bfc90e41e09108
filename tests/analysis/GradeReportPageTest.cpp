/*
 * Fixes the HTML text of the grade report page, its escaping and the form of the written file.
 * Small builders make items and a sample report; makeText turns a report into the text compared
 * here, and writeFile puts that text with CRLF line ends into a new file in the given folder. The
 * functions for escaping and line ends are also run on long repeated texts. The last test measures
 * how the work grows when every item has a type of its own.
 */
#include "analysis/GradeReportPage.h"
#include "primitives/TextRewrite.h"
#include "support/CpuGrowth.h"

#include <gtest/gtest.h>

namespace
{
// The returned tree stays alive after the local wrapper is gone, because ValueTree handles share
// counted data. An empty list of deductions gives an item without children.
juce::ValueTree item (float possible, float achieved, std::initializer_list<const char*> deductions)
{
    GradeReportItem it;
    it.setItemType ("analysisItem");
    it.setPointsPossible (possible);
    it.setPointsAchieved (achieved);
    for (auto* text : deductions)
    {
        GradeReportItemDeduction d;
        d.setText (text);
        it.getTree().appendChild (d.getTree(), nullptr);
    }
    return it.getTree();
}

// Sets no points, since the page describes such an item by its two flags: (true, true) reads
// "Checked correct answer.", (false, true) "Unchecked correct answer." and (true, false) "Checked
// incorrect answer."
juce::ValueTree choice (bool selected, bool correct)
{
    GradeReportItem it;
    it.setItemType ("multipleChoiceItem");
    it.setSelected (selected);
    it.setCorrect (correct);
    return it.getTree();
}

// The figures agree with each other: 4 + 1 points possible, 3 + 0.5 achieved, and 3.5 of 5 is 70%.
// Keep them in step with the expected page when changing one.
GradeReport sampleReport()
{
    GradeReport report;
    report.setTitle ("Chorale <script>alert(1)</script> & \"more\"");
    report.getTree().setProperty (GradeKeys::vl2date, "12 Mar 2003 <b>", nullptr);
    report.setPointsPossible (5.0f);
    report.setPointsAchieved (3.5f);
    report.setPercentCorrect (70.0f);
    report.setLetterGrade ("C-");

    GradeReportAssessment roman;
    roman.setAssessmentName ("Roman Analysis");
    roman.setPointsPossible (4.0f);
    roman.setPointsAchieved (3.0f);
    roman.setPercentCorrect (75.0f);
    roman.getTree().appendChild (item (2.0f, 1.0f, { "Wrong root.", "Parallel fifths <S-A>." }), nullptr);
    roman.getTree().appendChild (item (2.0f, 2.0f, {}), nullptr);
    report.getTree().appendChild (roman.getTree(), nullptr);

    GradeReportAssessment question;
    question.setAssessmentName ("Multiple Choice");
    question.setPointsPossible (1.0f);
    question.setPointsAchieved (0.5f);
    question.setPercentCorrect (50.0f);
    question.getTree().appendChild (choice (true, true), nullptr);
    question.getTree().appendChild (choice (false, true), nullptr);
    question.getTree().appendChild (choice (true, false), nullptr);
    report.getTree().appendChild (question.getTree(), nullptr);

    // With neither points nor items set, this assessment still gets its heading, zeros and an
    // empty table.
    GradeReportAssessment empty;
    empty.setAssessmentName ("Figured Bass");
    report.getTree().appendChild (empty.getTree(), nullptr);
    return report;
}
} // namespace

TEST (GradeReportPage, PageOfAReportIsTheFixedTextWithUsersTextEscaped)
{
    // The report's own points appear in short form, 5 and 3.5, while assessments and items use two
    // decimals, as in 4.00. Item numbers start again at 1 in each assessment.
    const juce::String expected =
        "<!doctype html><html lang=en>\n<head>\n<meta charset=utf-8>\n<style>\nbody {font-family: sans-serif;}\n</style>\n"
        "<title>Grade Report for Chorale &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;more&quot;</title>\n</head>\n<body>\n"
        "<h2>Grade Report for Chorale &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;more&quot;</h2>\n"
        "<table style=\"width:50%\">\n"
        "<tr><td>Completion date</td><td>12 Mar 2003 &lt;b&gt;</td></tr>\n"
        "<tr><td>Points possible</td><td>5</td></tr>\n"
        "<tr><td>Points achieved</td><td>3.5</td></tr>\n"
        "<tr><td>Percentage grade</td><td>70%</td></tr>\n"
        "<tr><td>Letter grade</td><td>C-</td></tr>\n"
        "</table>\n"
        "<h3>1. Roman Analysis</h3>\n"
        "<p>Achieved 3.00 out of 4.00 possible points (75%).</p>\n"
        "<blockquote>\n<table>\n"
        "<tr><td style=\"vertical-align:top\">Item #1:</td><td>Achieved 1.00 out of 2.00 possible points."
        "<br/>Wrong root.<br/>Parallel fifths &lt;S-A&gt;.</td></tr>\n"
        "<tr><td style=\"vertical-align:top\">Item #2:</td><td>Achieved 2.00 out of 2.00 possible points.</td></tr>\n"
        "</table>\n</blockquote>\n"
        "<h3>2. Multiple Choice</h3>\n"
        "<p>Achieved 0.50 out of 1.00 possible points (50%).</p>\n"
        "<blockquote>\n<table>\n"
        "<tr><td style=\"vertical-align:top\">Item #1:</td><td>Checked correct answer.</td></tr>\n"
        "<tr><td style=\"vertical-align:top\">Item #2:</td><td>Unchecked correct answer.</td></tr>\n"
        "<tr><td style=\"vertical-align:top\">Item #3:</td><td>Checked incorrect answer.</td></tr>\n"
        "</table>\n</blockquote>\n"
        "<h3>3. Figured Bass</h3>\n"
        "<p>Achieved 0.00 out of 0.00 possible points (0%).</p>\n"
        "<blockquote>\n<table>\n</table>\n</blockquote>\n"
        "</body>\n</html>\n";

    EXPECT_EQ (GradeReportPage::makeText (sampleReport()), expected);
}

TEST (GradeReportPage, MissingValuesShowAsZeroOrEmptyAndDateWinsOverImportedText)
{
    GradeReport report;
    auto text = GradeReportPage::makeText (report);
    EXPECT_TRUE (text.contains ("<title>Grade Report for </title>"));
    EXPECT_TRUE (text.contains ("<tr><td>Completion date</td><td></td></tr>"));
    EXPECT_TRUE (text.contains ("<tr><td>Points possible</td><td>0</td></tr>"));
    EXPECT_TRUE (text.contains ("<tr><td>Percentage grade</td><td>0%</td></tr>"));

    report.getTree().setProperty (GradeKeys::vl2date, "imported text", nullptr);
    // juce::Time counts months from 0, so this is 3 March 2026, 15:04 local time.
    report.setDate (juce::Time (2026, 2, 3, 15, 4));
    text = GradeReportPage::makeText (report);
    EXPECT_FALSE (text.contains ("imported text"));
    // Compared with getDateText rather than a literal, so only the choice of date is tested here
    // and not its format.
    EXPECT_TRUE (text.contains ("<td>" + report.getDateText() + "</td>"));
    EXPECT_TRUE (report.getDateText().contains ("2026"));
}

TEST (GradeReportPage, EscapeReplacesTheFourMarkupCharacters)
{
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9"));
    EXPECT_EQ (GradeReportPage::escape ("a<b>&\"c\" " + accented), "a&lt;b&gt;&amp;&quot;c&quot; " + accented);
    // Text that already looks escaped is escaped once more, so the reader sees exactly what the
    // user typed. The ampersands that escaping itself adds must not be replaced again, or "<"
    // would end up as "&amp;lt;".
    EXPECT_EQ (GradeReportPage::escape ("&amp;"), "&amp;amp;");
}

// Escapes of every length, alone and between runs of other characters, many more than the
// text's own length: each written once.
TEST (GradeReportPage, EscapesAndLineEndsAreWrittenWhateverTheirNumber)
{
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9"));
    struct Row
    {
        // The input repeats unit; escaped and crlf are what a single unit becomes under escape and
        // withWindowsLineEnds.
        juce::String unit, escaped, crlf;
    };
    const Row rows[] = {
        { ">", "&gt;", ">" },
        { "&\"", "&amp;&quot;", "&\"" },
        { "ab<", "ab&lt;", "ab<" },
        { accented + "\n", accented + "\n", accented + "\r\n" },
        { "\n", "\n", "\r\n" },
        { "x", "x", "x" },
    };
    // Both functions can make the text longer than it was: 50,000 times ">" grows to 200,000
    // characters, and as many line feeds double in length.
    for (const Row& row : rows)
        for (const int times : { 1, 2, 50000 })
        {
            SCOPED_TRACE (row.unit + " " + juce::String (times));
            const auto text = juce::String::repeatedString (row.unit, times);
            EXPECT_EQ (GradeReportPage::escape (text), juce::String::repeatedString (row.escaped, times));
            EXPECT_EQ (prim::withWindowsLineEnds (text), juce::String::repeatedString (row.crlf, times));
            if (times < 100)
            {
                // A second opinion from JUCE's own replace, taken for the short texts only.
                EXPECT_EQ (prim::withWindowsLineEnds (text), text.replace ("\n", "\r\n"));
            }
        }
    EXPECT_EQ (prim::withWindowsLineEnds ({}), juce::String());
    EXPECT_EQ (GradeReportPage::escape ({}), juce::String());
}

TEST (GradeReportPage, WritesANewTempFileWithCrLf)
{
    // TemporaryFile only supplies an unused path, at which the test makes a folder. Its destructor
    // cannot delete a folder that still has files in it, hence the recursive delete at the end.
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    const auto report = sampleReport();
    const auto written = GradeReportPage::writeFile (report, folder);
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_EQ (written.getParentDirectory(), folder);
    const auto name = written.getFileName();
    EXPECT_TRUE (name.startsWith ("temp_") && name.endsWith (".html"));
    // What remains between the fixed beginning and ending may hold lower case hexadecimal digits
    // only.
    EXPECT_TRUE (name.fromFirstOccurrenceOf ("temp_", false, false).upToLastOccurrenceOf (".html", false, false)
                     .containsOnly ("0123456789abcdef"));

    // Loaded as raw bytes, so that no conversion of line ends can hide a missing carriage return.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), GradeReportPage::makeText (report).replace ("\n", "\r\n"));
    // A second page never replaces the first.
    const auto second = GradeReportPage::writeFile (report, folder);
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_NE (second, written);
    folder.deleteRecursively();
}

TEST (GradeReportPage, UnwritableFolderGivesNoFile)
{
    // A regular file cannot have a folder below it, so creating "sub" fails even for a user with
    // full rights, which taking away write permission would not ensure. The failure shows as an
    // empty File.
    juce::TemporaryFile blocker;
    ASSERT_TRUE (blocker.getFile().replaceWithText ("a file, not a folder"));
    EXPECT_EQ (GradeReportPage::writeFile (sampleReport(), blocker.getFile().getChildFile ("sub")), juce::File());
}

namespace
{
// A report of one assessment holding count items, each of an item type of its own that no
// report before it named (types a later version might write).
GradeReport reportOfItemTypes (std::int64_t count)
{
    // Keeps counting across calls, so a first report of 4,000 items uses the numbers 0 to 3999 and
    // the next begins at 4000. Repeated names would already be in the framework's table and make
    // later runs look cheaper.
    static std::int64_t made = 0;
    GradeReport report;
    GradeReportAssessment assessment;
    for (std::int64_t i = 0; i < count; ++i)
    {
        GradeReportItem it;
        // The type is stored as a string value, so building the report does not itself add the
        // name to that table.
        it.getTree().setProperty (GradeKeys::itemType, "itemOfType" + juce::String (made++), nullptr);
        it.setPointsPossible (1.0f);
        assessment.getTree().appendChild (it.getTree(), nullptr);
    }
    report.getTree().appendChild (assessment.getTree(), nullptr);
    return report;
}
} // namespace

// The page tells a multiple choice item from the others by the text of its type: the many
// types of a report cost no more each than the few of a usual one (the framework keeps every
// name made in one sorted table, each new one inserted into it).
TEST (GradeReportPage, ItemsOfManyTypesAreWrittenInLinearWork)
{
    // Building the report and writing its page are handed over as separate functions; the second
    // also checks that text came out.
    const auto growth = cpugrowth::measure (
        4000, [] (std::int64_t count) { return reportOfItemTypes (count); },
        [] (GradeReport& report) { EXPECT_GT (GradeReportPage::makeText (report).length(), 0); });
    EXPECT_LE (growth.ratio(), cpugrowth::growthLimit)
        << "4,000 items against 32,000: " << growth.describe();

    // A multiple choice item reads as one whatever the other types are.
    GradeReportItem other, unset;
    // This name begins with the known type and is one letter longer, so a comparison of beginnings
    // would wrongly accept it.
    other.getTree().setProperty (GradeKeys::itemType, "multipleChoiceItems", nullptr);
    EXPECT_TRUE (GradeReportItem (choice (true, true)).hasItemType ("multipleChoiceItem"));
    EXPECT_FALSE (other.hasItemType ("multipleChoiceItem"));
    EXPECT_FALSE (unset.hasItemType ("multipleChoiceItem"));
}
