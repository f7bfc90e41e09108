#pragma once

// Growth rows (support/GrowthCase.h) of grade reports: the report's page made as File > Show
// Grade Report and grade-report-html make it (the report read from its XML text, the page made
// and its line breaks written as CR LF), at n and at 8n ">" or line feeds in its title; and the
// items of a score's grade report (NotationGrading::addGradeItems) at n and at 8n graded
// answers, the composition's items, then the analysis's after them (the framework appends a
// child element by walking its list to the end, so the items are linked in by prepending).

#include "analysis/AnalysisEntry.h"
#include "analysis/GradeReportPage.h"
#include "analysis/NotationGrading.h"
#include "music/archive/ArchiveXml.h"
#include "primitives/TextRewrite.h"
#include "support/GrowthCase.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// The report's XML text with a title of `count` copies of unit (a character reference).
inline growth::Bytes reportTitled (const std::string& unit, std::uint64_t count)
{
    std::string text = "<GradeReport title=\"";
    text.reserve (text.size() + unit.size() * count + 64);
    for (std::uint64_t i = 0; i < count; ++i)
        text += unit;
    text += "\"/>";
    return growth::bytesOf (text);
}

inline growth::Bytes reportTitleOfGreaterThanSigns (std::uint64_t count) { return reportTitled ("&gt;", count); }
inline growth::Bytes reportTitleOfLineFeeds (std::uint64_t count) { return reportTitled ("&#10;", count); }

inline void makeGradeReportPage (const growth::Bytes& bytes)
{
    const OutsideXml xml = parseOutsideXml (bytes.data(), bytes.size());
    if (xml.element == nullptr)
        _exit (1);
    const GradeReport report (juce::ValueTree::fromXml (*xml.element));
    const auto page = prim::withWindowsLineEnds (GradeReportPage::makeText (report));
    growth::keep (page.getNumBytesAsUTF8());
}

// The number of graded answers, as text.
inline growth::Bytes gradedAnswers (std::uint64_t count) { return growth::bytesOf (std::to_string (count)); }

inline void addGradeItems (const growth::Bytes& bytes)
{
    const auto count = std::stoull (std::string (bytes.begin(), bytes.end()));
    std::vector<AnalysisEntry> entries (count);
    NotationGrading::Results results;
    for (auto& entry : entries)
    {
        entry.getPointsAndErrors().setValue (0, 1.0);
        results.push_back (&entry);
    }
    juce::XmlElement items ("items");
    double possible = 0.0, achieved = 0.0;
    NotationGrading::addGradeItems (results, possible, achieved, items, "Composition");
    NotationGrading::addGradeItems (results, possible, achieved, items, "Analysis");
    growth::keep (items.getNumChildElements());
}

inline std::vector<growth::Case> gradeReportRows()
{
    return {
        { "grade_report_title_greater_than_signs", 50000, reportTitleOfGreaterThanSigns, makeGradeReportPage },
        { "grade_report_title_line_feeds", 50000, reportTitleOfLineFeeds, makeGradeReportPage },
        { "grade_items_of_graded_answers", 5000, gradedAnswers, addGradeItems },
    };
}
} // namespace growthrows
