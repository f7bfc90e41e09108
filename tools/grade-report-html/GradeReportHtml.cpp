// grade-report-html REPORT.xml OUT.html: writes the page of a grade report given as the
// framework's value-tree XML (a "GradeReport" element with its assessments, items and
// deductions) with CR LF line breaks.

#include "primitives/TextRewrite.h"
#include "tools/grade-report-html/GradeReportInput.h"

#include <iostream>

namespace
{
constexpr const char* usage =
    "usage: grade-report-html REPORT.xml OUT.html\n"
    "\n"
    "Writes the HTML page of a grade report, given as the framework's value-tree XML (a\n"
    "\"GradeReport\" element with its assessments, items and deductions), into OUT.html with\n"
    "CR LF line breaks, as the application shows it in the web browser.\n"
    "\n"
    "Example:\n"
    "  grade-report-html report.xml report.html\n"
    "Exits 0 on success, 2 on bad arguments, a report that cannot be read (naming the\n"
    "file and line) or a page that cannot be written.\n";
} // namespace

int main (int argc, char** argv)
{
    juce::ValueTree tree;
    if (const int done = gradereporttool::start (argc, argv, usage, tree); done >= 0)
        return done;

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[2]));
    const auto page = prim::withWindowsLineEnds (GradeReportPage::makeText (GradeReport (tree)));
    if (! output.replaceWithText (page, false, false, nullptr))
        return gradereporttool::fail (juce::String::fromUTF8 (argv[2]), 0, "cannot write the file");
    return 0;
}
