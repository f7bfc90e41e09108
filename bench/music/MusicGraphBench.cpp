// A score graph of 4 parts by N instants with one chord of one note per island: building
// it, numbering it, and the island grid that engraving rebuilds after every edit.

#include "music/graph/MusicGraph.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace graph;

// The grid with its chords and notes; every island gets the typesetting record that
// engraving attaches before it builds the island grid.
void buildScore (MusicGraph& g, int parts, int instants)
{
    g.makeIslandGrid (parts, instants);
    Island* head = dynamic_cast<Island*> (g.getTop());
    for (Island* rowHead = head; rowHead != nullptr;)
    {
        Island* next = nullptr;
        rowHead->findFirst (next, InstantWiseLink, forward);
        for (Island* island = rowHead; island != nullptr;)
        {
            island->typesettingInfo.reset (new MusicNode::TypesettingInfo);
            auto* chord = new ChordToken;
            chord->duration = Ratio (1, 4);
            island->addLink (chord, TokenLink, forward);
            auto* note = new NoteNode;
            note->pitch = StaffPitchWord (2, 2);
            chord->addLink (note, NoteLink, forward);
            Island* right = nullptr;
            island->findFirst (right, PartWiseLink, forward);
            island = right;
        }
        rowHead = next;
    }
}

void BM_BuildNumberAndGrid (benchmark::State& state)
{
    const int instants = int (state.range (0));
    for (auto _ : state)
    {
        MusicGraph g;
        buildScore (g, 4, instants);
        std::vector<Node*> nodes;
        std::vector<Link*> links;
        g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        IslandGrid grid;
        grid.build (g);
        benchmark::DoNotOptimize (grid.table.data());
        benchmark::DoNotOptimize (nodes.data());
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (BM_BuildNumberAndGrid)->Arg (500)->Arg (1000)->Arg (2000)->Arg (4000)->Complexity()->Unit (benchmark::kMillisecond);

// Building and freeing the graph alone.
void BM_BuildAndFree (benchmark::State& state)
{
    for (auto _ : state)
    {
        MusicGraph g;
        buildScore (g, 4, int (state.range (0)));
        benchmark::DoNotOptimize (g.getTop());
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (BM_BuildAndFree)->Arg (500)->Arg (1000)->Arg (2000)->Arg (4000)->Complexity()->Unit (benchmark::kMillisecond);

// Numbering and the island grid alone, on a graph that is already built.
void BM_NumberAndGrid (benchmark::State& state)
{
    MusicGraph g;
    buildScore (g, 4, int (state.range (0)));
    std::vector<Node*> nodes;
    std::vector<Link*> links;
    for (auto _ : state)
    {
        g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
        IslandGrid grid;
        grid.build (g);
        benchmark::DoNotOptimize (grid.table.data());
    }
    state.SetComplexityN (state.range (0));
}
BENCHMARK (BM_NumberAndGrid)->Arg (500)->Arg (1000)->Arg (2000)->Arg (4000)->Complexity()->Unit (benchmark::kMillisecond);
} // namespace
