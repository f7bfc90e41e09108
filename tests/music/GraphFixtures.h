/*
 * Gives the graph tests node classes that tally their own destruction and functions that read a
 * graph back as counts, rows or islands. The tallies live in integers outside the nodes, so those
 * integers must outlive each node that refers to them. The readers walk links from the graph's
 * top, so a node not linked to it, however indirectly, is left out.
 */
#pragma once

#include "music/archive/TwoWayArchive.h"
#include "music/graph/MusicGraph.h"

#include <map>
#include <vector>

namespace graphtest
{
// Stands in for the analysis layer's analysis token: a plain token of the analysis kind
// that counts its destructions.
struct FakeAnalysisToken : graph::Token
{
    // With the default null pointer the token destroys itself uncounted.
    explicit FakeAnalysisToken (int* deletions = nullptr)
        : graph::Token (graph::NodeKind::AnalysisToken), deleted (deletions) {}
    ~FakeAnalysisToken() override
    {
        if (deleted != nullptr)
            ++*deleted;
    }
    int* deleted;
};

struct FakeAnalysisNodes : graph::AnalysisNodeFactory
{
    graph::Token* makeAnalysisToken() const override
    {
        ++made;
        return new FakeAnalysisToken (&deletions);
    }
    graph::Token* makeMarkupToken() const override { return new graph::Token (graph::NodeKind::MarkupToken); }
    graph::Token* makeMarkupTokenContainer() const override { return new graph::Token (graph::NodeKind::MarkupToken); }
    void addArchiveClasses (ArchiveClassList<graph::Node>& classes) const override
    {
        classes.add<FakeAnalysisToken> ("AnalysisToken");
    }
    // Mutable because the factory's methods are const. Tokens from makeAnalysisToken keep the
    // address of deletions, so the factory must outlive them; markup tokens change neither
    // counter.
    mutable int made = 0;
    mutable int deletions = 0;
};

// A chord token that counts its destructions.
struct CountedChord : graph::ChordToken
{
    explicit CountedChord (int& deletions) : deleted (deletions) {}
    ~CountedChord() override { ++deleted; }
    int& deleted;
};

// What numbering from the graph's top reaches: nodes per kind and links per label.
struct Census
{
    std::map<int, int> nodesOfKind;
    std::map<int, int> linksOfLabel;
    int nodes = 0;
    int links = 0;

    int islands() const { return count (nodesOfKind, graph::NodeKind::Island); }
    int partWise() const { return count (linksOfLabel, graph::PartWiseLink); }
    int instantWise() const { return count (linksOfLabel, graph::InstantWiseLink); }
    int tokenLinks() const { return count (linksOfLabel, graph::TokenLink); }

    // Uses find because operator[] is not available on a const map; a kind or label that never
    // occurred counts as 0.
    static int count (const std::map<int, int>& m, int key)
    {
        const auto it = m.find (key);
        return it == m.end() ? 0 : it->second;
    }
};

inline Census census (const graph::Graph& g)
{
    Census c;
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    // The null start means the top and -1 sets no depth limit. A self link stands twice in its
    // node's list but is collected once: two nodes joined by one link, one of them also linked to
    // itself, give nodes 2 and links 2.
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    for (const graph::Node* n : nodes)
        ++c.nodesOfKind[n->kind];
    for (const graph::Link* l : links)
        ++c.linksOfLabel[l->label];
    c.nodes = int (nodes.size());
    c.links = int (links.size());
    return c;
}

// The islands of a full grid by row and column, read back over the grid's links.
inline std::vector<std::vector<graph::Island*>> gridRows (const graph::Graph& g)
{
    std::vector<std::vector<graph::Island*>> rows;
    // An empty graph, or a top that is not an Island, gives no rows. The repeating search includes
    // its starting island, so a 4 by 1 grid gives four rows of one.
    auto* head = dynamic_cast<graph::Island*> (g.getTop());
    std::vector<graph::Island*> column;
    if (head != nullptr)
        head->findAll (column, graph::InstantWiseLink, graph::forward, true);
    for (graph::Island* first : column)
    {
        std::vector<graph::Island*> row;
        first->findAll (row, graph::PartWiseLink, graph::forward, true);
        rows.push_back (row);
    }
    return rows;
}

// Gives every island reachable from the top a plain typesetting record.
inline void attachTypesettingInfo (const graph::Graph& g)
{
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    // Selects by class, while census counts by kind code. A record already present is replaced,
    // and its part and instant are lost.
    for (graph::Node* n : nodes)
        if (auto* island = dynamic_cast<graph::Island*> (n))
            island->typesettingInfo.reset (new graph::MusicNode::TypesettingInfo);
}

// The caller owns the island until it is linked into a graph that frees it.
inline graph::Island* newIsland()
{
    auto* island = new graph::Island;
    island->typesettingInfo.reset (new graph::MusicNode::TypesettingInfo);
    return island;
}

// Needs an island that already has its typesetting record, as does instantOf.
inline int partOf (const graph::Island* island) { return island->typesettingInfo->part; }
inline int instantOf (const graph::Island* island) { return island->typesettingInfo->instant; }
} // namespace graphtest
