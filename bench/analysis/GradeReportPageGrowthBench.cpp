// The grade report's page of a report whose title holds 50,000 ">" or line feeds, made as
// File > Show Grade Report and grade-report-html make it (support/growth/GradeReportRows.h).
// Within 1 s and 200 MB (support/HostileFileBench.h), and at n and at 8n characters, with the
// items of a score's grade report at n and at 8n graded answers (support/GrowthBench.h).

#include "support/GrowthBench.h"
#include "support/HostileFileBench.h"
#include "support/growth/GradeReportRows.h"

namespace gradereportpagebench
{
using namespace growthrows;

const bool registered = hostilebench::registerCases ({
    { "grade_report_page_of_a_title_of_50000_greater_than_signs", [] { return reportTitleOfGreaterThanSigns (50000); },
      makeGradeReportPage },
    { "grade_report_page_of_a_title_of_50000_line_feeds", [] { return reportTitleOfLineFeeds (50000); }, makeGradeReportPage },
});

const bool growthRegistered = growthbench::registerCases (gradeReportRows());
} // namespace gradereportpagebench
