// grade-report-html REPORT.xml OUT.html: writes the page of a grade report given as the
// framework's value-tree XML (a "GradeReport" element with its assessments, items and
// deductions) with CR LF line breaks.

#include "tools/grade-report-html/GradeReportInput.h"

#include <iostream>

namespace
{
constexpr const char* usage = "usage: grade-report-html REPORT.xml OUT.html\n"
                              "Writes the HTML page of a GradeReport value tree given as XML.\n";
} // namespace

int main (int argc, char** argv)
{
    juce::ValueTree tree;
    if (const int done = gradereporttool::start (argc, argv, usage, tree); done >= 0)
        return done;

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));
    const auto page = GradeReportPage::makeText (GradeReport (tree)).replace ("\n", "\r\n");
    if (! output.replaceWithText (page, false, false, nullptr))
        return gradereporttool::fail (argv[2], 0, "cannot write the file");
    return 0;
}
