// The growth table: every reader and command of the program, each with every field of its
// input that repeats, read at n and at 8n (support/GrowthCheck.h) and compared by a measure
// that does not depend on the machine's speed. Work linear in what the input holds grows
// about 8x; a search from the start inside a loop over the input grows about 64x and fails.
// The rows are the benchmarks' (support/growth/), read here at sizes that take a fraction of
// a second each.
//
// The sanitizer tree does not build the table: it checks behaviour, not growth. Its allocator
// keeps freed memory in a quarantine of a fixed size, so a reading of 8n that frees more than
// it holds pays for recycling it where the reading of n does not, and every reading runs
// several times slower: its ratios would measure the sanitizer.

#include "support/GrowthCheck.h"
#include "support/growth/DocumentRows.h"
#include "support/growth/DropRows.h"
#include "support/growth/GradeReportRows.h"
#include "support/growth/HarmonyAnalysisRows.h"
#include "support/growth/InstrumentRows.h"
#include "support/growth/LayoutDocumentRows.h"
#include "support/growth/LegacyRows.h"
#include "support/growth/MediaLinkRows.h"
#include "support/growth/PasteRows.h"
#include "support/growth/PlaybackRows.h"
#include "support/growth/ReplyRows.h"
#include "support/growth/ScoreCatalogRows.h"
#include "support/growth/ScoreRows.h"
#include "support/growth/SettingsRows.h"
#include "support/growth/StaffOrderRows.h"
#include "support/growth/StrictJsonRows.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace growth
{
// A row is named by its name in the test's output.
void PrintTo (const Case& row, std::ostream* out) { *out << row.name; }
} // namespace growth

namespace
{
std::vector<growth::Case> everyRow()
{
    std::vector<growth::Case> rows;
    for (auto table : { growthrows::documentRows(), growthrows::legacyRows(), growthrows::scoreRows(), growthrows::staffOrderRows(),
                        growthrows::scoreCatalogRows(), growthrows::playbackRows(), growthrows::harmonyAnalysisRows(),
                        growthrows::gradeReportRows(), growthrows::instrumentRows(), growthrows::settingsRows(),
                        growthrows::strictJsonRows(), growthrows::replyRows(), growthrows::dropRows(), growthrows::mediaLinkRows(),
                        growthrows::layoutDocumentRows(), growthrows::pasteRows() })
        rows.insert (rows.end(), table.begin(), table.end());
    return rows;
}

void expectLinear (const growth::Case& row)
{
    const auto outcome = growthcheck::check (row);
    std::cout << "growth " << row.name << ": " << outcome.figures << (outcome.failure.empty() ? "" : " FAILED") << std::endl;
    EXPECT_TRUE (outcome.failure.empty()) << row.name << ": " << outcome.failure << "\n" << outcome.figures;
}

class GrowthTable : public ::testing::TestWithParam<growth::Case>
{
};

TEST_P (GrowthTable, GrowsAboutEightfoldForEightfoldInput) { expectLinear (GetParam()); }

INSTANTIATE_TEST_SUITE_P (EveryReader, GrowthTable, ::testing::ValuesIn (everyRow()),
                          [] (const ::testing::TestParamInfo<growth::Case>& info) { return info.param.name; });

// The check itself: work in proportion to n passes, work in proportion to n squared fails
// (stopped at its limit, not waited for), and a reading that ends its process otherwise fails.
growth::Bytes countOf (std::uint64_t n) { return growth::bytesOf (std::to_string (n)); }

std::uint64_t readCount (const growth::Bytes& bytes) { return std::stoull (std::string (bytes.begin(), bytes.end())); }

TEST (GrowthCheck, TellsLinearWorkFromQuadraticWork)
{
    const auto steps = [] (std::uint64_t count)
    {
        volatile std::uint64_t sum = 0;
        for (std::uint64_t i = 0; i < count; ++i)
            sum = sum + i;
    };
    const growth::Case linear { "linear", 100000, countOf, [&] (const growth::Bytes& b) { steps (200 * readCount (b)); } };
    const auto linearOutcome = growthcheck::check (linear);
    EXPECT_TRUE (linearOutcome.failure.empty()) << linearOutcome.failure << "\n" << linearOutcome.figures;
    EXPECT_GT (linearOutcome.ratio, 4.0) << linearOutcome.figures;
    EXPECT_LT (linearOutcome.ratio, growthcheck::limit) << linearOutcome.figures;

    const growth::Case quadratic { "quadratic", 1000, countOf,
                                   [&] (const growth::Bytes& b)
                                   {
                                       const auto n = readCount (b);
                                       steps (n * n);
                                   } };
    const auto quadraticOutcome = growthcheck::check (quadratic);
    EXPECT_FALSE (quadraticOutcome.failure.empty()) << quadraticOutcome.figures;
    EXPECT_GT (quadraticOutcome.ratio, growthcheck::limit) << quadraticOutcome.figures;

    const growth::Case crashing { "crashing", 10, countOf, [] (const growth::Bytes&) { std::_Exit (3); } };
    EXPECT_NE (growthcheck::check (crashing).failure.find ("did not end normally"), std::string::npos);
}
} // namespace
