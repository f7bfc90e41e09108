#pragma once

// Reading the REPORT.xml argument of the grade-report tools: a grade report given as the
// framework's value-tree XML.

#include "analysis/GradeReportPage.h"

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
    if (! input.existsAsFile())
        return fail (inputName, 0, "cannot read the file");

    juce::XmlDocument parser (input.loadFileAsString());
    const auto xml = parser.getDocumentElement();
    if (xml == nullptr)
        return fail (inputName, 1, "not XML: " + parser.getLastParseError());

    tree = juce::ValueTree::fromXml (*xml);
    if (! tree.hasType (GradeKeys::gradeReportType))
        return fail (inputName, 1, "the root element is not a GradeReport");
    return 0;
}
} // namespace gradereporttool
