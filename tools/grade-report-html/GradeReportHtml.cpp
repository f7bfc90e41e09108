// grade-report-html REPORT.xml OUT.html: writes the page of a grade report given as the
// framework's value-tree XML (a "GradeReport" element with its assessments, items and
// deductions) with CR LF line breaks.

#include "analysis/GradeReportPage.h"

#include <iostream>

namespace
{
constexpr const char* usage = "usage: grade-report-html REPORT.xml OUT.html\n"
                              "Writes the HTML page of a GradeReport value tree given as XML.\n";

int fail (const juce::String& file, int line, const juce::String& message)
{
    std::cerr << file << ":" << line << ": " << message << std::endl;
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && juce::String (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 3)
    {
        std::cerr << usage;
        return 2;
    }

    const juce::String inputName (argv[1]);
    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (inputName);
    if (! input.existsAsFile())
        return fail (inputName, 0, "cannot read the file");

    juce::XmlDocument parser (input.loadFileAsString());
    const auto xml = parser.getDocumentElement();
    if (xml == nullptr)
        return fail (inputName, 1, "not XML: " + parser.getLastParseError());

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.hasType (GradeKeys::gradeReportType))
        return fail (inputName, 1, "the root element is not a GradeReport");

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2]));
    const auto page = GradeReportPage::makeText (GradeReport (tree)).replace ("\n", "\r\n");
    if (! output.replaceWithText (page, false, false, nullptr))
        return fail (argv[2], 0, "cannot write the file");
    return 0;
}
