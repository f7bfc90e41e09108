// The grade report's page of a report whose title holds 50,000 ">" or line feeds, made as
// File > Show Grade Report and grade-report-html make it: the report read from its XML text,
// the page made and its line breaks written as CR LF. Within 1 s and 200 MB
// (support/HostileFileBench.h), and at n and at 8n characters (support/GrowthBench.h).

#include "analysis/GradeReportPage.h"
#include "primitives/TextRewrite.h"
#include "music/archive/ArchiveXml.h"
#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"

#include <string>

namespace gradereportpagebench
{
using Bytes = std::vector<std::uint8_t>;

// The report's XML text with a title of `count` copies of unit (a character reference).
Bytes reportTitled (const std::string& unit, std::uint64_t count)
{
    std::string text = "<GradeReport title=\"";
    text.reserve (text.size() + unit.size() * count + 64);
    for (std::uint64_t i = 0; i < count; ++i)
        text += unit;
    text += "\"/>";
    return Bytes (text.begin(), text.end());
}

Bytes titleOfGreaterThanSigns (std::uint64_t count) { return reportTitled ("&gt;", count); }
Bytes titleOfLineFeeds (std::uint64_t count) { return reportTitled ("&#10;", count); }

void makePage (const Bytes& bytes)
{
    const OutsideXml xml = parseOutsideXml (bytes.data(), bytes.size());
    if (xml.element == nullptr)
        _exit (1);
    const GradeReport report (juce::ValueTree::fromXml (*xml.element));
    const auto page = prim::withWindowsLineEnds (GradeReportPage::makeText (report));
    benchmark::DoNotOptimize (page.getNumBytesAsUTF8());
}

const bool registered = hostilebench::registerCases ({
    { "grade_report_page_of_a_title_of_50000_greater_than_signs", [] { return titleOfGreaterThanSigns (50000); }, makePage },
    { "grade_report_page_of_a_title_of_50000_line_feeds", [] { return titleOfLineFeeds (50000); }, makePage },
});

const bool growthRegistered = growthbench::registerCases ({
    { "grade_report_title_greater_than_signs", 50000, titleOfGreaterThanSigns, makePage },
    { "grade_report_title_line_feeds", 50000, titleOfLineFeeds, makePage },
});
} // namespace gradereportpagebench
