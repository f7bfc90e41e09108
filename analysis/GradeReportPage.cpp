/*
 * Builds an HTML page from a grade report and saves it under a fresh file name. makeText walks the
 * report tree two levels down, assessments and then their items, and streams the markup as it
 * goes. writeFile calls it, converts the line breaks and writes the result. Report texts pass
 * through escape on their way into the page, while numbers are formatted and inserted directly.
 * The report's dump is also defined here and prints the tree itself instead of the page.
 */
#include "analysis/GradeReportPage.h"

#include "primitives/TextRewrite.h"
#include "primitives/ValueTreePrint.h"

#include <cstdio>

namespace GradeReportPage
{
namespace
{
// Up to six significant digits, no trailing zeros; a value that is not finite shows as 0.
juce::String plainNumber (double value)
{
    if (! std::isfinite (value))
        value = 0.0;
    char text[64];
    // "%g" drops trailing zeros, so 87.50 gives 87.5, but it turns to exponent form for large
    // values: 1234567 gives 1.23457e+06.
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

double readNumber (const juce::ValueTree& tree, const juce::Identifier& key)
{
    // A missing property reads as 0, the same as a stored value that is not finite.
    const double value = tree.getProperty (key, 0.0);
    return std::isfinite (value) ? value : 0.0;
}
} // namespace

juce::String escape (const juce::String& text)
{
    // Built on the first call and shared afterwards. Since the text is replaced in one pass, the &
    // of an inserted reference is not escaped again: "a<b & c" becomes "a&lt;b &amp; c".
    static const auto markup = prim::TextReplacements().set ('&', "&amp;").set ('<', "&lt;").set ('>', "&gt;").set ('"', "&quot;");
    return prim::replacing (text, markup);
}

juce::String makeText (const GradeReport& report)
{
    static const juce::Identifier multipleChoiceItem ("multipleChoiceItem");
    const auto tree = report.getTree();
    // Escaped once here for both the title and the h2 line; escaping it again there would show the
    // references as text.
    const auto heading = escape ("Grade Report for " + report.getTitle());

    // A stream grows its buffer geometrically; appending to a string would copy it anew
    // for every piece.
    juce::MemoryOutputStream page;
    page.preallocate (4096);
    page << "<!doctype html><html lang=en>\n<head>\n<meta charset=utf-8>\n<style>\n"
         << "body {font-family: sans-serif;}\n</style>\n<title>" << heading << "</title>\n</head>\n<body>\n"
         << "<h2>" << heading << "</h2>\n";

    page << "<table style=\"width:50%\">\n"
         << "<tr><td>Completion date</td><td>" << escape (report.getDateText()) << "</td></tr>\n"
         << "<tr><td>Points possible</td><td>" << plainNumber (readNumber (tree, GradeKeys::pointsPossible)) << "</td></tr>\n"
         << "<tr><td>Points achieved</td><td>" << plainNumber (readNumber (tree, GradeKeys::pointsAchieved)) << "</td></tr>\n"
         << "<tr><td>Percentage grade</td><td>" << plainNumber (readNumber (tree, GradeKeys::percentCorrect)) << "%</td></tr>\n"
         << "<tr><td>Letter grade</td><td>" << escape (report.getLetterGrade()) << "</td></tr>\n"
         << "</table>\n";

    int assessmentNumber = 0;
    for (const auto& assessmentTree : tree)
    {
        // The number rises only for children of the assessment type, so a skipped child leaves no
        // gap in the numbering.
        if (! assessmentTree.hasType (GradeKeys::gradeReportAssessmentType))
            continue;

        const GradeReportAssessment assessment (assessmentTree);
        page << "<h3>" << ++assessmentNumber << ". " << escape (assessment.getAssessmentName()) << "</h3>\n"
             << "<p>Achieved " << gradeNumberText (assessment.getPointsAchieved(), 2) << " out of "
             << gradeNumberText (assessment.getPointsPossible(), 2) << " possible points ("
             << gradePercentText (assessment.getPercentCorrect()) << "%).</p>\n"
             << "<blockquote>\n<table>\n";

        // Item numbers start again at 1 in each assessment.
        int itemNumber = 0;
        for (const auto& itemTree : assessmentTree)
        {
            if (! itemTree.hasType (GradeKeys::gradeReportItemType))
                continue;

            const GradeReportItem item (itemTree);
            page << "<tr><td style=\"vertical-align:top\">Item #" << ++itemNumber << ":</td>";

            // A multiple choice item shows its state instead of points. Its row is closed here, so
            // the points cell below must be skipped.
            if (item.hasItemType (multipleChoiceItem))
            {
                page << "<td>" << (item.getSelected() ? "Checked" : "Unchecked") << ' '
                     << (item.getCorrect() ? "correct" : "incorrect") << " answer.</td></tr>\n";
                continue;
            }

            page << "<td>Achieved " << gradeNumberText (item.getPointsAchieved(), 2) << " out of "
                 << gradeNumberText (item.getPointsPossible(), 2) << " possible points.";
            for (const auto& deduction : itemTree)
                if (deduction.hasType (GradeKeys::gradeReportItemDeductionType))
                    page << "<br/>" << escape (GradeReportItemDeduction (deduction).getText());
            page << "</td></tr>\n";
        }

        page << "</table>\n</blockquote>\n";
    }

    page << "</body>\n</html>\n";
    return page.toUTF8();
}

juce::File writeFile (const GradeReport& report, const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    juce::File file;
    auto& random = juce::Random::getSystemRandom();
    // The limit makes the search end even if no free name turns up.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // The mask clears the sign bit and leaves 63 random bits for the name.
        const auto candidate = folder.getChildFile ("temp_" + juce::String::toHexString (random.nextInt64() & 0x7fffffffffffffffLL) + ".html");
        if (! candidate.exists())
        {
            file = candidate;
            break;
        }
    }
    // Still the default File when all 1000 names were taken.
    if (file == juce::File())
        return {};

    // The line breaks are already converted here, so the null line ending below makes JUCE write
    // the text unchanged; the two false arguments select UTF-8 without a byte order mark.
    const auto text = prim::withWindowsLineEnds (makeText (report));
    if (! file.replaceWithText (text, false, false, nullptr))
    {
        file.deleteFile();
        return {};
    }
    return file;
}
} // namespace GradeReportPage

void GradeReport::dump (std::ostream& out) const
{
    printValueTree (tree, true, {}, out);
}
