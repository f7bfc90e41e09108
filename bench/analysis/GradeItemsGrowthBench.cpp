// The items of a score's grade report (NotationGrading::addGradeItems), at n and at 8n graded
// answers (support/GrowthBench.h): the composition's items, then the analysis's after them.
// The framework appends a child element by walking its list to the end, so the items are
// linked in by prepending and the report grows in proportion to the answers.

#include "analysis/AnalysisEntry.h"
#include "analysis/NotationGrading.h"
#include "support/GrowthBench.h"

#include <string>

namespace gradeitemsgrowthbench
{
using Bytes = std::vector<std::uint8_t>;

// The number of graded answers, as text.
Bytes answers (std::uint64_t count)
{
    const auto text = std::to_string (count);
    return Bytes (text.begin(), text.end());
}

void addItems (const Bytes& bytes)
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
    benchmark::DoNotOptimize (items.getNumChildElements());
}

const bool growthRegistered = growthbench::registerCases ({
    { "grade_items_of_graded_answers", 5000, answers, addItems },
});
} // namespace gradeitemsgrowthbench
