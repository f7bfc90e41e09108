// A four-part chorale of 100, 500 and 1,000 measures (two staves, quarters and eighths,
// ties): building its music graph, assigning beams, saving it to an .mgf archive and
// loading it back, each alone and all in one round. A library score opens by a load; the
// target for the 500-measure round is well under 50 ms, and every step grows in proportion
// to the score (1,000 measures well under 2.5 times 500). The round reports the milliseconds
// of each of its steps as counters. Beams are also assigned to 4,000 and 8,000 measures: their
// steps grow in proportion (BeamGrouping.StepsGrowInProportionToTheScore counts them), and so
// do the instructions run (23.6 and 188.8 million at 500 and 4,000 measures, 7.99x, counted
// under callgrind). Past about 1,000 measures the graph (about 35 KB a measure, of which the
// walk reads some 14 KB) no longer fits the processor's last cache and each measure is read
// from memory: the walk goes down the columns, all staff rows at once, in the order the nodes
// were made, and asks for each island's links, tokens, chords' links and notes turns before
// it reads them, so that memory is waited for while other rows work. Pinned to two cores of a
// shared machine under load (7 to 10), means of three repetitions, the steadiest run beside
// the walk row by row it replaced: 500 / 4,000 measures 1.62 / 17.1 ms, 10.6x (before 1.59 /
// 30.6 ms, 19.2x); 1,000 / 8,000 measures 3.93 / 37.8 ms, 9.6x (before 4.79 / 61.4 ms, 12.8x).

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
BENCHMARK (BM_AssignBeams)->Unit (benchmark::kMillisecond)->Arg (100)->Arg (500)->Arg (1000)->Arg (4000)->Arg (8000);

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
