// A four-part chorale of 100, 500 and 1,000 measures (two staves, quarters and eighths,
// ties): building its music graph, assigning beams, saving it to an .mgf archive and
// loading it back, each alone and all in one round. A library score opens by a load; the
// target for the 500-measure round is well under 50 ms, and every step grows in proportion
// to the score (1,000 measures well under 2.5 times 500). The round reports the milliseconds
// of each of its steps as counters.
//
// Beams are also assigned to 2,000, 4,000 and 8,000 measures. Their steps grow in proportion
// (BeamGrouping.StepsGrowInProportionToTheScore counts them), and so do the instructions run
// (188.6 million at 4,000 measures, 7.98x those at 500, under callgrind). The graph's nodes
// and links take 18.9 KB a measure of pooled memory (21.8 KB while every node held an empty
// map of named settings), of which the walk reads about 200 cache lines (12.8 KB: callgrind's
// cache model counts 808,000 misses of a 32 MB last cache in one pass over 4,000 measures);
// the rest is the nodes' settings, colours, typesetting records and the links the walk does
// not follow. The time a measure takes is flat while that fits the processor's last cache
// and flat again once it does not, with one step between: pinned to two cores of a shared
// machine under load, medians of three runs, 3.7 us a measure at 100 and 250 measures, 3.9
// at 500, 4.2 at 1,000, 4.6 at 2,000, 4.7 and 4.8 at 4,000 and 8,000. So 500 / 4,000
// measures take 9.3 to 10.6 times (1.9 / 18.0 to 20.1 ms) and 1,000 / 8,000 8.1 to 9.4 times
// (4.3 / 39.5 ms), while 2,000 / 4,000 / 8,000 double each time. The smaller nodes changed
// no time beyond the noise: the lines the walk reads are the same. The walk already goes down
// the columns, all staff rows at once, in the order the nodes were made, and asks for each
// island's links, tokens, chords' links and notes turns before it reads them; asking earlier
// (a window twice or three times as long), asking for the nodes 2 KB further on in memory,
// or serving the pool from huge pages (no page-table walks) changed none of these figures
// beyond the noise: what remains is the memory the graph's layout makes the walk read.

#include "music/ArchiveFixtures.h"
#include "support/FileContext.h"
#include "music/GraphFixtures.h"
#include "music/Music.h"
#include "music/ScoreFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>

namespace
{

const graphtest::FakeAnalysisNodes& analysisNodes()
{
    static const graphtest::FakeAnalysisNodes nodes;
    return nodes;
}

// The chorale of the given number of measures, made once per size.
const menc::Score& score (int measures)
{
    static std::map<int, menc::Score> made;
    auto it = made.find (measures);
    if (it == made.end())
    {
        it = made.emplace (measures, scoretest::chorale (measures)).first;
        it->second.beamStyle = 3;
    }
    return it->second;
}

void build (menc::Music& music, int measures)
{
    if (! music.walk (score (measures), true))
        std::cerr << "the chorale did not build\n";
}

archive_fixtures::Bytes saved (int measures)
{
    menc::Music music (analysisNodes());
    build (music, measures);
    music.assignBeams (music.beamStyle, true);
    juce::MemoryOutputStream out;
    writeMusicGraphArchive (out, music);
    auto* p = static_cast<const std::uint8_t*> (out.getData());
    return archive_fixtures::Bytes (p, p + out.getDataSize());
}

void BM_BuildChorale (benchmark::State& state)
{
    for (auto _ : state)
    {
        menc::Music music (analysisNodes());
        build (music, int (state.range (0)));
        benchmark::DoNotOptimize (music.getTop());
    }
}
BENCHMARK (BM_BuildChorale)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (500)->Arg (1000);

void BM_AssignBeams (benchmark::State& state)
{
    menc::Music music (analysisNodes());
    build (music, int (state.range (0)));
    for (auto _ : state)
        music.assignBeams (music.beamStyle, true);
}
BENCHMARK (BM_AssignBeams)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (500)->Arg (1000)->Arg (2000)->Arg (4000)->Arg (8000);

void BM_SaveChorale (benchmark::State& state)
{
    menc::Music music (analysisNodes());
    build (music, int (state.range (0)));
    music.assignBeams (music.beamStyle, true);
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        benchmark::DoNotOptimize (writeMusicGraphArchive (out, music));
    }
}
BENCHMARK (BM_SaveChorale)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (500)->Arg (1000);

void BM_LoadChorale (benchmark::State& state)
{
    const auto bytes = saved (int (state.range (0)));
    state.counters["bytes"] = double (bytes.size());
    for (auto _ : state)
    {
        menc::Music music (analysisNodes());
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        if (! readMusicGraphArchive (in, music, nullptr, *fileContext (in)))
            state.SkipWithError ("the saved chorale did not load");
    }
}
BENCHMARK (BM_LoadChorale)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (500)->Arg (1000);

// Build, beams, save and load in one go.
void BM_ChoraleRoundTrip (benchmark::State& state)
{
    // The milliseconds of each step, as counters: where a round goes.
    enum Step { building, beaming, saving, loading, freeingLoaded, freeingBuilt, stepCount };
    const char* const names[stepCount] { "build", "beams", "save", "load", "freeLoaded", "freeBuilt" };
    double spent[stepCount] {};
    std::int64_t rounds = 0;
    auto lapStart = std::chrono::steady_clock::now();
    const auto lap = [&] (Step step)
    {
        const auto now = std::chrono::steady_clock::now();
        spent[step] += std::chrono::duration<double, std::milli> (now - lapStart).count();
        lapStart = now;
    };

    for (auto _ : state)
    {
        lapStart = std::chrono::steady_clock::now();
        {
            menc::Music music (analysisNodes());
            build (music, int (state.range (0)));
            lap (building);
            music.assignBeams (music.beamStyle, true);
            lap (beaming);
            juce::MemoryOutputStream out;
            writeMusicGraphArchive (out, music);
            lap (saving);
            {
                menc::Music loaded (analysisNodes());
                juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
                if (! readMusicGraphArchive (in, loaded, nullptr, *fileContext (in)))
                    state.SkipWithError ("the saved chorale did not load");
                lap (loading);
            }
            lap (freeingLoaded);
        }
        lap (freeingBuilt);
        ++rounds;
    }

    for (int step = 0; step < stepCount; ++step)
        state.counters[names[step]] = rounds > 0 ? spent[step] / double (rounds) : 0.0;
}
BENCHMARK (BM_ChoraleRoundTrip)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (500)->Arg (1000);
} // namespace
