#pragma once

#include "analysis/GradeData.h"

// The grade report as an HTML page for the student's browser.
namespace GradeReportPage
{
// The page text of the report, with plain "\n" line breaks. Every text taken from the
// report (title, date text, letter grade, assessment names, deduction texts) is escaped,
// so a title or answer holding markup shows as text.
juce::String makeText (const GradeReport& report);

// Replaces &, <, > and " by their character references, in one pass.
juce::String escape (const juce::String& text);

// Writes the page as UTF-8 with CR LF line breaks (prim::withWindowsLineEnds) into a new file "temp_<hex>.html" of the
// folder (another random name is drawn while the file exists). The file, or an empty
// file when it could not be written.
juce::File writeFile (const GradeReport& report, const juce::File& folder);
} // namespace GradeReportPage
