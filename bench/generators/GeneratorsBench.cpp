// The exercise generators at the speed of a click: a sixteen-bar four-part exercise built
// from a template, walked into a music graph and checked, and loading the largest built-in
// template category.

#include "analysis/HarmonyChecker.h"
#include "analysis/graph/AnalysisToken.h"
#include "generators/FourPartTemplate.h"
#include "generators/ScoreGenerator.h"
#include "generators/TemplateCollection.h"
#include "music/Music.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace
{
// I IV V I in quarters, sixteen times: sixteen bars of 4/4.
FourPartTemplate sixteenBars()
{
    juce::String s, a, t, b, r;
    // Each pass adds one bar of four quarters to the four voices and the rhythm alike, so the five
    // strings stay in step and sixteen passes give 64 chords.
    for (int bar = 0; bar < 16; ++bar)
    {
        s << "E5 F5 D5 E5 ";
        a << "C5 C5 B4 C5 ";
        t << "G4 A4 G4 G4 ";
        b << "C3 F3 G3 C3 ";
        r << "1/4 1/4 1/4 1/4 ";
    }
    FourPartTemplate result (7);
    // Transpositions are prepared only when build succeeds, since || stops at the first failure; a
    // failure is printed and the template is still returned.
    if (! result.build ("4/4", "CMajor", s, a, t, b, r) || ! result.prepareTranspositions ({ 6, 7, 8, 9, 10 }))
        std::cerr << "the sixteen bars do not read: " << result.problem << std::endl;
    return result;
}

void BM_SixteenBarExerciseBuiltWalkedAndChecked (benchmark::State& state)
{
    FourPartTemplate exercise = sixteenBars();
    std::ostringstream diagnostics;
    // Text that the walk or the checker sends to std::cout lands in this string stream and stays
    // out of the benchmark's own output.
    std::streambuf* const standardOutput = std::cout.rdbuf (diagnostics.rdbuf());
    for (auto _ : state)
    {
        auto score = exercise.generate (-1);
        menc::Music music (graph::analysisNodeFactory());
        music.walk (*score, true);
        HarmonyChecker checker;
        checker.run (music, 274);
        // Sixteen bars of four chords make 64 entries; a change to the bar count in sixteenBars
        // must change this number too.
        if (checker.getEntries().size() != 64)
            state.SkipWithError ("the checker did not analyse every chord");
        benchmark::DoNotOptimize (checker.getEntries().size());
        // Emptied on each pass, so that the captured text does not pile up over the iterations.
        diagnostics.str ({});
    }
    // Must come before diagnostics is destroyed, or std::cout would keep a pointer to a dead
    // buffer.
    std::cout.rdbuf (standardOutput);
}
BENCHMARK (BM_SixteenBarExerciseBuiltWalkedAndChecked)->Unit (benchmark::kMillisecond);

void BM_SixteenBarExerciseIntoAGraphFile (benchmark::State& state)
{
    FourPartTemplate exercise = sixteenBars();
    for (auto _ : state)
    {
        auto score = exercise.generate (-1);
        auto music = ScoreGenerator::buildMusic (*score, graph::analysisNodeFactory());
        // The archive goes to memory, so no disk access enters the time.
        juce::MemoryOutputStream out;
        writeMusicGraphArchive (out, *music);
        benchmark::DoNotOptimize (out.getDataSize());
    }
}
BENCHMARK (BM_SixteenBarExerciseIntoAGraphFile)->Unit (benchmark::kMillisecond);

void BM_LoadRomans (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Constructed inside the loop, so each pass pays for setting up the collection as well as
        // for loading the category.
        const BuiltInTemplates collection;
        juce::Array<juce::var> groups;
        collection.loadBuiltInCategory ("Romans/", groups);
        benchmark::DoNotOptimize (groups.size());
    }
}
BENCHMARK (BM_LoadRomans)->Unit (benchmark::kMillisecond);

void BM_RomansGroupsPreparedForEveryKey (benchmark::State& state)
{
    const BuiltInTemplates collection;
    juce::Array<juce::var> groups;
    collection.loadBuiltInCategory ("Romans/", groups);
    RandomSource random (3);
    const std::vector<int> signatures { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    for (auto _ : state)
    {
        int usable = 0;
        for (const auto& group : groups)
        {
            // Rows are rebuilt from the loaded groups on every pass, so their construction is
            // timed, while loading the category is not.
            TemplateGroupRow row (group);
            row.included = 1;
            // A group that yields no generator counts as zero and does not stop the run.
            usable += row.createGenerator (signatures, random) != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize (usable);
    }
}
BENCHMARK (BM_RomansGroupsPreparedForEveryKey)->Unit (benchmark::kMillisecond);
} // namespace
