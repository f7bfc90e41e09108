#pragma once

// Documents whose scores are read as the program reads them: the fake services of the
// document tests with the program's own maker of score elements.

#include "document/DocumentTestSupport.h"
#include "document/Vl2NotationFlow.h"
#include "engraving/PieceFixtures.h"
#include "music/Music.h"

#include <utility>
#include <vector>

namespace doctest
{
struct ScoreServices
{
    ScoreServices() { services.notations = &factory; }

    Fakes fakes;
    Vl2NotationFactory factory { piecetest::context() };
    DocumentServices services = fakes.services();
};

// The number of nodes and links of a score's graph.
inline std::pair<size_t, size_t> graphSize (const menc::Music& music)
{
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    music.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    return { nodes.size(), links.size() };
}
} // namespace doctest
