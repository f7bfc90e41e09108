// The composition step over the 400 tokens of a 100-measure four-part chorale, each with a
// few errors of the voice-leading checker, as when a grade report is built.

#include "analysis/CompositionGrading.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr std::uint16_t checkerConcepts[] { 357, 358, 359, 360, 513, 514, 515, 516, 517, 518, 519, 520, 521, 522,
                                            523, 524, 525, 526, 527, 970, 971, 972, 973, 974, 975, 976, 977, 978, 979 };

// Four tokens a measure; 0 to 4 errors each, one token in fifty without a chord.
std::vector<AnalysisEntry> chorale()
{
    std::vector<AnalysisEntry> tokens (400);
    std::uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };

    for (size_t t = 0; t < tokens.size(); ++t)
    {
        const auto errorCount = int ((next() >> 16) % 5);
        for (int e = 0; e < errorCount; ++e)
        {
            const auto id = checkerConcepts[(next() >> 16) % std::size (checkerConcepts)];
            const auto severity = ErrorSeverity ((next() >> 16) % 4 == 0 ? 3 : 4);
            tokens[t].addError (AnalysisError (id, severity, getErrorLabel (id, false), "explanation",
                                               getErrorShortCode (id), 1, 2, false));
        }

        if (t % 50 == 7)
            tokens[t].addError (AnalysisError (969, 4, getErrorLabel (969, false), "explanation",
                                               getErrorShortCode (969), 0, 0, false));
    }

    return tokens;
}

PointDistribution distributionWithFreeParallels()
{
    PointDistribution distribution;
    distribution.setDefaultPointsAndErrors (AssessmentTypes::romanComposition);
    distribution.setValue (9, 0.0); // parallel motion becomes warnings: severities change each pass
    return distribution;
}

// Grades fresh copies of the checker's entries, as the grading flow meets them.
void gradeChoraleFromCheckerEntries (benchmark::State& state)
{
    const auto checked = chorale();
    const AnalysisEntry authority;
    const auto distribution = distributionWithFreeParallels();

    for (auto _ : state)
    {
        auto tokens = checked;
        for (auto& token : tokens)
        {
            token.getPointsAndErrors().clear();
            gradeRomanComposition (token, authority, distribution);
        }
        benchmark::DoNotOptimize (tokens.data());
    }
    state.SetItemsProcessed (state.iterations() * std::int64_t (checked.size()));
}
BENCHMARK (gradeChoraleFromCheckerEntries)->Unit (benchmark::kMicrosecond);

// Regrading entries in place: the severities are already settled.
void regradeChoraleInPlace (benchmark::State& state)
{
    auto tokens = chorale();
    const AnalysisEntry authority;
    const auto distribution = distributionWithFreeParallels();

    for (auto _ : state)
    {
        double total = 0.0;
        for (auto& token : tokens)
        {
            token.getPointsAndErrors().clear();
            gradeRomanComposition (token, authority, distribution);
            total += token.getPointsAndErrors().getPointsAchieved();
        }
        benchmark::DoNotOptimize (total);
    }
    state.SetItemsProcessed (state.iterations() * std::int64_t (tokens.size()));
}
BENCHMARK (regradeChoraleInPlace)->Unit (benchmark::kMicrosecond);
} // namespace
