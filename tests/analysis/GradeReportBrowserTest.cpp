// The report page in a real browser and a validator: users' texts that look like markup
// arrive as text and run nothing. Skipped where chromium or tidy is not installed
// (scripts/setup.sh installs both).

#include "analysis/GradeReportPage.h"
#include "HeadlessChromium.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// A script that, if it ever ran, would leave this attribute in the page.
const char* const hostile = "<script>document.documentElement.setAttribute('data-ran', 'y'+'es')</script>";

// Puts markup into the title, the imported date, the letter grade, an assessment name and a
// deduction, so each of these ways into the page is tried. The second assessment has no items and
// produces the empty table that the validator test expects.
GradeReport hostileReport()
{
    GradeReport report;
    report.setTitle (juce::String ("Chorale ") + hostile);
    // The leading quote and bracket would close an attribute and its tag, so this text would also
    // show up if it were placed inside an attribute value.
    report.getTree().setProperty (GradeKeys::vl2date, "\"><img src=x onerror=\"document.documentElement.setAttribute('data-ran','yes')\">", nullptr);
    report.setLetterGrade ("<b>A</b>");
    GradeReportAssessment assessment;
    assessment.setAssessmentName (hostile);
    GradeReportItem item;
    item.setItemType ("analysisItem");
    GradeReportItemDeduction deduction;
    deduction.setText (juce::String ("Answer ") + hostile + " & more");
    item.getTree().appendChild (deduction.getTree(), nullptr);
    assessment.getTree().appendChild (item.getTree(), nullptr);
    report.getTree().appendChild (assessment.getTree(), nullptr);
    GradeReportAssessment empty;
    empty.setAssessmentName ("Figured Bass");
    report.getTree().appendChild (empty.getTree(), nullptr);
    return report;
}
} // namespace

TEST (GradeReportBrowser, HostileTextsArriveAsTextAndNoScriptRuns)
{
    const auto chromium = findInstalledProgram ("chromium");
    if (chromium == juce::File())
        GTEST_SKIP() << "chromium is not installed";

    juce::TemporaryFile folderHolder;
    ASSERT_TRUE (folderHolder.getFile().createDirectory());
    const auto page = GradeReportPage::writeFile (hostileReport(), folderHolder.getFile());
    ASSERT_TRUE (page.existsAsFile());

    const auto dom = dumpDomInHeadlessChromium (chromium, "file://" + page.getFullPathName());
    // The folder goes before the checks, so a failing assertion below cannot leave it behind. The
    // browser has finished with the page by then.
    folderHolder.getFile().deleteRecursively();

    // An empty dump would satisfy the three negative checks that follow, so the heading has to be
    // there first.
    ASSERT_TRUE (dom.contains ("<h2>")) << dom;
    // The script joins 'y' and 'es' at run time, so this exact text appears only if a script ran
    // and not because its source is shown on the page.
    EXPECT_FALSE (dom.contains ("data-ran=\"yes\"")) << dom;
    EXPECT_FALSE (dom.contains ("<script")) << dom;
    EXPECT_FALSE (dom.contains ("<img")) << dom;
    EXPECT_TRUE (dom.contains ("&lt;script&gt;document.documentElement.setAttribute")) << dom;
    EXPECT_TRUE (dom.contains ("&lt;b&gt;A&lt;/b&gt;")) << dom;
}

TEST (GradeReportBrowser, ValidatorOnlyNotesEmptyTablesOfAssessmentsWithoutItems)
{
    const auto tidy = findInstalledProgram ("tidy");
    if (tidy == juce::File())
        GTEST_SKIP() << "tidy is not installed";

    juce::TemporaryFile folderHolder;
    ASSERT_TRUE (folderHolder.getFile().createDirectory());
    const auto page = GradeReportPage::writeFile (hostileReport(), folderHolder.getFile());
    ASSERT_TRUE (page.existsAsFile());

    juce::ChildProcess validator;
    // Both output streams are wanted because tidy writes its messages to standard error; -e asks
    // for messages only, without the tidied page.
    ASSERT_TRUE (validator.start (juce::StringArray { tidy.getFullPathName(), "-e", "-q", page.getFullPathName() },
                                  juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    // Reading to the end comes before the wait, since a process whose output pipe is full would
    // block and not finish.
    const auto report = validator.readAllProcessOutput();
    validator.waitForProcessToFinish (60000);
    folderHolder.getFile().deleteRecursively();

    juce::StringArray lines;
    lines.addLines (report.trim());
    for (const auto& line : lines)
    {
        if (line.isNotEmpty())
        {
            // One unexpected message is enough to fail, and the line itself is printed to show
            // which.
            EXPECT_TRUE (line.contains ("trimming empty")) << line;
        }
    }
}
