#pragma once

// Reading the REPORT.xml argument of the grade-report tools: a grade report given as the
// framework's value-tree XML.

#include "analysis/GradeReportPage.h"
#include "music/archive/ArchiveXml.h"

#include <iostream>

namespace gradereporttool
{
// Writes "file:line: message" to standard error and gives the bad-input exit code 2.
inline int fail (const juce::String& file, int line, const juce::String& message)
{
    std::cerr << file << ":" << line << ": " << message << std::endl;
    return 2;
}

// Reads the report named inputName (relative to the working folder) into tree: 0, or 2
// after a message naming the file.
inline int readReport (const juce::String& inputName, juce::ValueTree& tree)
{
    const auto input = juce::File::getCurrentWorkingDirectory().getChildFile (inputName);
    const OutsideXml xml = parseOutsideXmlFile (input);
    if (xml.element == nullptr)
        return fail (inputName, xml.line, xml.error);

    tree = juce::ValueTree::fromXml (*xml.element);
    if (! tree.hasType (GradeKeys::gradeReportType))
        return fail (inputName, 1, "the root element is not a GradeReport");
    return 0;
}

// The start both tools share: "--help" prints the usage and gives 0; any other argument list
// than REPORT.xml OUT gives the usage on standard error and 2; else the report is read into
// tree (0, or 2 after a message naming the file). -1: go on.
inline int start (int argc, char** argv, const char* usage, juce::ValueTree& tree)
{
    if (argc == 2 && juce::String::fromUTF8 (argv[1]) == "--help")
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 3)
    {
        std::cerr << usage;
        return 2;
    }
    if (const int failed = readReport (juce::String::fromUTF8 (argv[1]), tree))
        return failed;
    return -1;
}
} // namespace gradereporttool
