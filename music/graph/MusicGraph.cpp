#include "music/graph/MusicGraph.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

namespace graph
{
namespace
{
Island* islandNeighbour (const Node* node, std::int32_t label, int direction)
{
    Island* result = nullptr;
    node->findFirst (result, label, direction);
    return result;
}

bool holdsAnalysisToken (const Node* island)
{
    return island->nextOfKind (TokenLink, forward, NodeKind::AnalysisToken) != nullptr;
}

bool holdsAnyToken (const Node* island)
{
    return island->next (TokenLink, forward) != nullptr;
}

// Whether the row whose first island is first is an analysis row whose tokens were removed
// (removeAnalysisTokens, as before a score file is saved): it is the bottom row, none of its
// islands holds a token, and the row above it, which it hangs from, holds some token (a built
// staff row always does: its opening barline). A grid of islands that holds no tokens at all
// has no such row.
bool isEmptiedAnalysisRow (const MusicNode* above, const Island* first)
{
    if (islandNeighbour (first, InstantWiseLink, forward) != nullptr)
        return false;
    {
        VisitedNodes visited;
        for (const Node* a = first; a != nullptr && visited.firstVisit (a); a = islandNeighbour (a, PartWiseLink, forward))
            if (holdsAnyToken (a))
                return false;
    }
    VisitedNodes visited;
    for (const Node* s = above; s != nullptr && visited.firstVisit (s); s = islandNeighbour (s, PartWiseLink, forward))
        if (holdsAnyToken (s))
            return true;
    return false;
}

std::int32_t& partOf (Island* island) { return island->typesettingInfo->part; }
std::int32_t& instantOf (Island* island) { return island->typesettingInfo->instant; }
} // namespace

//==============================================================================
bool rewindInstantWise (Node*& node)
{
    if (node == nullptr)
        return false;
    VisitedNodes visited;
    visited.firstVisit (node);
    while (Node* above = node->next (InstantWiseLink, backward))
    {
        if (! visited.firstVisit (above))
            break;
        node = above;
    }
    return true;
}

Token* columnAnalysisTokenNode (Node* node)
{
    if (! rewindInstantWise (node))
        return nullptr;
    const MusicNode* current = dynamic_cast<MusicNode*> (node);
    if (current == nullptr)
        return nullptr;
    VisitedNodes visited;
    visited.firstVisit (current);
    MusicNode* below = nullptr;
    while (current->findFirst (below, InstantWiseLink, forward) && visited.firstVisit (below))
    {
        current = below;
        if (Node* token = current->nextOfKind (TokenLink, forward, NodeKind::AnalysisToken))
            return dynamic_cast<Token*> (token);
    }
    return nullptr;
}

//==============================================================================
void MusicGraph::makeIslandGrid (int rows, int columns)
{
    clear();
    if (rows < 1 || columns < 1)
        return;
    std::vector<Island*> previousRow;
    std::vector<Island*> row;
    for (int r = 0; r < rows; ++r)
    {
        row.clear();
        for (int k = 0; k < columns; ++k)
        {
            auto* island = new Island;
            if (r == 0 && k == 0)
                top = island;
            if (k > 0)
                row.back()->addLink (island, PartWiseLink, forward);
            if (r > 0)
                previousRow[std::size_t (k)]->addLink (island, InstantWiseLink, forward);
            row.push_back (island);
        }
        std::swap (previousRow, row);
    }
}

Island* MusicGraph::addIslandColumn (Island* columnTop)
{
    if (columnTop == nullptr)
        return nullptr;
    auto* first = new Island;
    columnTop->addLink (first, PartWiseLink, forward);
    Island* previousNew = first;
    VisitedNodes visited;
    visited.firstVisit (columnTop);
    for (Island* u = islandNeighbour (columnTop, InstantWiseLink, forward); u != nullptr && visited.firstVisit (u);
         u = islandNeighbour (u, InstantWiseLink, forward))
    {
        auto* island = new Island;
        u->addLink (island, PartWiseLink, forward);
        previousNew->addLink (island, InstantWiseLink, forward);
        previousNew = island;
    }
    return first;
}

void MusicGraph::fillAnalysisRow (const AnalysisNodeFactory& factory)
{
    auto* start = dynamic_cast<MusicNode*> (top);
    if (start == nullptr)
    {
        std::cout << "Error: could not get music node top." << std::flush;
        return;
    }

    // Down to the first island of the last staff row. An analysis row emptied of its tokens
    // is recognised as such and filled again, not taken for a staff row.
    MusicNode* staff = start;
    bool refillEmptiedRow = false;
    {
        VisitedNodes visited;
        visited.firstVisit (staff);
        while (Island* down = islandNeighbour (staff, InstantWiseLink, forward))
        {
            if (holdsAnalysisToken (down) || ! visited.firstVisit (down))
                break;
            if (isEmptiedAnalysisRow (staff, down))
            {
                refillEmptiedRow = true;
                break;
            }
            staff = down;
        }
    }

    // The staff row is read before anything is added, so that in a damaged graph whose
    // analysis row runs into the staff row the new islands never join the walk.
    std::vector<MusicNode*> staffRow;
    {
        VisitedNodes visited;
        for (MusicNode* s = staff; s != nullptr && visited.firstVisit (s); s = islandNeighbour (s, PartWiseLink, forward))
            staffRow.push_back (s);
    }

    Island* previous = nullptr;
    std::vector<Node*> cutOff;
    for (MusicNode* s : staffRow)
    {
        Island* analysis = islandNeighbour (s, InstantWiseLink, forward);
        if (analysis != nullptr)
        {
            if (refillEmptiedRow && ! holdsAnyToken (analysis))
                analysis->addLink (factory.makeAnalysisToken(), TokenLink, forward);
            else if (! holdsAnalysisToken (analysis))
                std::cout << "Warning: empty island without analysis token found" << std::flush;
        }
        else
        {
            analysis = new Island;
            analysis->addLink (factory.makeAnalysisToken(), TokenLink, forward);
            s->addLink (analysis, InstantWiseLink, forward);
        }

        if (previous != nullptr)
        {
            Island* right = islandNeighbour (previous, PartWiseLink, forward);
            if (right == nullptr)
                previous->addLink (analysis, PartWiseLink, forward);
            else if (right != analysis)
            {
                previous->removeLinksTo (right);
                previous->addLink (analysis, PartWiseLink, forward);
                cutOff.push_back (right);
            }
        }
        previous = analysis;
    }
    if (! cutOff.empty())
        deleteUnreachable (cutOff);
}

void MusicGraph::deleteUnreachable (const std::vector<Node*>& candidates)
{
    std::vector<Node*> nodes;
    std::vector<Link*> links;
    collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    // Nodes still in the graph, and nodes already deleted: neither is touched again.
    std::unordered_set<const Node*> settled (nodes.begin(), nodes.end());
    for (Node* candidate : candidates)
    {
        if (settled.count (candidate) != 0)
            continue;
        collectNodesAndLinks (nodes, links, candidate, 0, -1);
        settled.insert (nodes.begin(), nodes.end());
        deleteReachable (candidate);
    }
}

void MusicGraph::removeAnalysisTokens()
{
    VisitedNodes visited;
    for (Node* island = top; island != nullptr && visited.firstVisit (island);
         island = island->next (PartWiseLink, forward))
        delete columnAnalysisTokenNode (island);
}

//==============================================================================
TransitiveClosure::TransitiveClosure (int n) : size (std::max (n, 0))
{
    cells.assign (std::size_t (size) * std::size_t (size), std::uint8_t (unknown));
    order.resize (size);
    for (std::int32_t i = 0; i < size; ++i)
        order[i] = i;
}

TransitiveClosure::Relation TransitiveClosure::opposite (Relation r) noexcept
{
    switch (r)
    {
        case above: return below;
        case below: return above;
        default:    return r;
    }
}

TransitiveClosure::Relation TransitiveClosure::Get (int a, int b) const
{
    if (a < 0 || b < 0 || a >= size || b >= size)
        return unknown;
    return a >= b ? cell (a, b) : opposite (cell (b, a));
}

bool TransitiveClosure::Set (int a, int b, Relation value)
{
    if (a < 0 || b < 0 || a >= size || b >= size)
    {
        std::cout << "Error: TransitiveClosure::Set: is out of bounds" << std::flush;
        conflict = true;
        return false;
    }
    const Relation current = cell (a, b);
    if (current == conflicting || current == opposite (value))
    {
        // A contradiction stays marked: a later inference never overwrites it, so that
        // closing contradictory relations ends.
        conflict = true;
        cells[std::size_t (b) + std::size_t (a) * std::size_t (size)] = std::uint8_t (conflicting);
        cells[std::size_t (a) + std::size_t (b) * std::size_t (size)] = std::uint8_t (conflicting);
        return false;
    }
    cells[std::size_t (b) + std::size_t (a) * std::size_t (size)] = std::uint8_t (value);
    cells[std::size_t (a) + std::size_t (b) * std::size_t (size)] = std::uint8_t (opposite (value));
    return true;
}

void TransitiveClosure::Close()
{
    // The relations "a above b" as arrows a -> b, taken in an order where every arrow points
    // forward (parts with nothing above them first, then those whose parts above have all
    // been taken). A part left over lies on a circle of arrows: a contradiction.
    const auto count = std::size_t (size);
    std::vector<std::vector<std::int32_t>> lower (count);
    std::vector<std::int32_t> aboveCount (count, 0);
    for (std::int32_t a = 0; a < size; ++a)
        for (std::int32_t b = 0; b < size; ++b)
            if (a != b && cell (a, b) == above)
            {
                lower[std::size_t (a)].push_back (b);
                ++aboveCount[std::size_t (b)];
            }
    std::vector<std::int32_t> taken;
    taken.reserve (count);
    for (std::int32_t a = 0; a < size; ++a)
        if (aboveCount[std::size_t (a)] == 0)
            taken.push_back (a);
    for (std::size_t next = 0; next < taken.size(); ++next)
        for (std::int32_t b : lower[std::size_t (taken[next])])
            if (--aboveCount[std::size_t (b)] == 0)
                taken.push_back (b);
    if (taken.size() < count)
    {
        conflict = true;
        return;
    }

    // What each part lies above, as a row of bits, from the lowest parts up: a part lies
    // above each part its arrows reach and everything those lie above.
    const std::size_t words = (count + 63) / 64;
    std::vector<std::uint64_t> reach (count * words, 0);
    for (auto t = taken.rbegin(); t != taken.rend(); ++t)
    {
        std::uint64_t* row = reach.data() + std::size_t (*t) * words;
        for (std::int32_t b : lower[std::size_t (*t)])
        {
            const std::uint64_t* below = reach.data() + std::size_t (b) * words;
            for (std::size_t w = 0; w < words; ++w)
                row[w] |= below[w];
            row[std::size_t (b) / 64] |= std::uint64_t (1) << (std::size_t (b) % 64);
        }
    }
    for (std::int32_t a = 0; a < size; ++a)
    {
        const std::uint64_t* row = reach.data() + std::size_t (a) * words;
        for (std::int32_t b = 0; b < size; ++b)
            if (a != b && (row[std::size_t (b) / 64] >> (std::size_t (b) % 64) & 1) != 0)
            {
                cells[std::size_t (b) + std::size_t (a) * std::size_t (size)] = std::uint8_t (above);
                cells[std::size_t (a) + std::size_t (b) * std::size_t (size)] = std::uint8_t (below);
            }
    }
}

void TransitiveClosure::Order()
{
    Close();
    for (int i = 0; i + 1 < size; ++i)
        for (int j = i + 1; j < size; ++j)
            if (Get (order[i], order[j]) == below)
                std::swap (order[i], order[j]);
}

//==============================================================================
void IslandGrid::reset()
{
    islands.clear();
    partCount = 0;
    instantCount = 0;
    partEnds.clear();
    partInstantRanges.clear();
    instantSizes.clear();
    table.clear();
    tableRows = 0;
    tableColumns = 0;
    frontierSteps = 0;
}

bool IslandGrid::build (const Graph& graph, bool /*flag*/)
{
    reset();

    std::vector<Node*> nodes;
    std::vector<Link*> links;
    graph.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (Node* node : nodes)
        if (auto* island = nodeAs<Island> (node))
        {
            if (! island->typesettingInfo)
            {
                std::cout << "Error: an island has no typesetting information; the island grid"
                             " cannot be built." << std::flush;
                reset();
                return false;
            }
            islands.add (island);
        }
    for (Island* island : islands)
        partOf (island) = instantOf (island) = -1;

    // Parts: each row head and every island to its right.
    for (Island* head : islands)
    {
        if (islandNeighbour (head, PartWiseLink, backward) != nullptr)
            continue;
        for (Island* island = head; island != nullptr && partOf (island) < 0;
             island = islandNeighbour (island, PartWiseLink, forward))
            partOf (island) = partCount;
        ++partCount;
    }

    TransitiveClosure closure (partCount);
    for (Island* island : islands)
        if (Island* lower = islandNeighbour (island, InstantWiseLink, forward))
            if (partOf (island) >= 0 && partOf (lower) >= 0)
                closure.Set (partOf (island), partOf (lower), TransitiveClosure::above);
    closure.Order();

    if (closure.hasConflict())
    {
        std::cout << "Error: the graph has conflicting island relationships such"
                  << " as crossing staves. Aborting." << std::flush;
    }
    else
    {
        std::vector<std::int32_t> newNumber (std::size_t (partCount), -1);
        for (int i = 0; i < partCount; ++i)
            newNumber[std::size_t (closure.orderAt (i))] = i;
        for (Island* island : islands)
            if (partOf (island) >= 0)
                partOf (island) = newNumber[std::size_t (partOf (island))];

        partEnds.assign (std::size_t (partCount), { nullptr, nullptr });
        for (Island* island : islands)
        {
            if (partOf (island) < 0)
                continue;
            auto& ends = partEnds[std::size_t (partOf (island))];
            if (islandNeighbour (island, PartWiseLink, backward) == nullptr)
                ends.first = island;
            if (islandNeighbour (island, PartWiseLink, forward) == nullptr)
                ends.second = island;
        }
    }

    numberInstants (graph);

    for (const auto& ends : partEnds)
        partInstantRanges.emplace_back (ends.first != nullptr ? instantOf (ends.first) : -1,
                                        ends.second != nullptr ? instantOf (ends.second) : -1);

    if (partCount > 0 && instantCount > 0)
    {
        tableRows = partCount;
        tableColumns = instantCount;
    }
    else
    {
        tableRows = 0;
        tableColumns = 1;
    }
    table.assign (std::size_t (tableRows * tableColumns), nullptr);
    for (Island* island : islands)
    {
        const std::int32_t part = partOf (island);
        const std::int32_t instant = instantOf (island);
        if (part >= 0 && part < tableRows && instant >= 0 && instant < tableColumns)
            table[std::size_t (part * tableColumns + instant)] = island;
    }
    return true;
}

void IslandGrid::numberInstants (const Graph& graph)
{
    auto* first = dynamic_cast<Island*> (graph.getTop());
    if (first == nullptr)
        return;

    std::vector<Island*> frontier;
    first->findAll (frontier, InstantWiseLink, forward, true);
    // Where each island of the frontier stands in it (an island is numbered once, so it
    // stands there at most once): a column asks after every island to its left, and a walk of
    // the frontier for each would take the square of the staves for every column.
    std::unordered_map<Island*, std::size_t> slot;
    for (std::size_t i = 0; i < frontier.size(); ++i)
    {
        instantOf (frontier[i]) = 0;
        slot.emplace (frontier[i], i);
    }
    instantSizes.push_back (std::int32_t (frontier.size()));
    std::int32_t nextInstant = 1;

    std::vector<Island*> column;
    std::vector<Island*> lefts;
    while (! slot.empty())
    {
        // The places of the rows that ended are taken out, and the others counted again.
        frontierSteps += frontier.size();
        frontier.erase (std::remove (frontier.begin(), frontier.end(), nullptr), frontier.end());
        for (std::size_t i = 0; i < frontier.size(); ++i)
            slot[frontier[i]] = i;
        bool progressed = false;
        std::size_t position = 0;
        while (position < frontier.size())
        {
            ++frontierSteps;
            if (frontier[position] == nullptr)
            {
                ++position;
                continue;
            }
            Island* right = islandNeighbour (frontier[position], PartWiseLink, forward);
            if (right == nullptr || instantOf (right) >= 0)
            {
                // The end of a row (or, in a damaged graph, a row that runs back into
                // islands already numbered): its place is left empty, the pass goes on to
                // the next, and the next pass takes the empty places out.
                slot.erase (frontier[position]);
                frontier[position] = nullptr;
                ++position;
                progressed = true;
                continue;
            }
            right->findAll (column, InstantWiseLink, forward, true);
            lefts.clear();
            bool ready = true;
            for (Island* island : column)
            {
                Island* left = islandNeighbour (island, PartWiseLink, backward);
                ++frontierSteps;
                if (instantOf (island) >= 0 || (left != nullptr && slot.count (left) == 0))
                {
                    ready = false;
                    break;
                }
                lefts.push_back (left);
            }
            if (! ready)
            {
                ++position;
                continue;
            }
            for (std::size_t c = 0; c < column.size(); ++c)
            {
                // In a damaged graph two islands of the column may share a left neighbour:
                // the second then joins the frontier at its end.
                ++frontierSteps;
                const auto place = lefts[c] == nullptr ? slot.end() : slot.find (lefts[c]);
                if (place == slot.end())
                {
                    slot.emplace (column[c], frontier.size());
                    frontier.push_back (column[c]);
                }
                else
                {
                    const auto at = place->second;
                    slot.erase (place);
                    slot.emplace (column[c], at);
                    frontier[at] = column[c];
                }
                instantOf (column[c]) = nextInstant;
            }
            instantSizes.push_back (std::int32_t (column.size()));
            ++nextInstant;
            progressed = true;
        }
        if (! progressed)
            break; // every remaining column waits for one that can never be numbered
    }
    instantCount = nextInstant;
}

Island* IslandGrid::islandAt (int part, int instant) const
{
    if (part < 0 || instant < 0 || part >= tableRows || instant >= tableColumns)
        return nullptr;
    return table[std::size_t (part * tableColumns + instant)];
}

Island* IslandGrid::firstIslandOfInstant (int instant) const
{
    for (int part = 0; part < tableRows; ++part)
        if (Island* island = islandAt (part, instant))
            return island;
    return nullptr;
}

//==============================================================================
bool containsCode (const prim::Array<std::int32_t>& codes, std::int32_t code)
{
    return codes.contains (code);
}

void addCodeOnce (prim::Array<std::int32_t>& codes, std::int32_t code)
{
    if (! codes.contains (code))
        codes.add (code);
}
} // namespace graph
