#include "GraphFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <vector>

using namespace graph;
using graphtest::census;

namespace
{
// A graph that owns a few loose nodes made by a test; the first becomes top.
struct LooseGraph : Graph
{
    template <class T = MusicNode>
    T* make (std::int32_t kind = NodeKind::Token)
    {
        T* node;
        if constexpr (std::is_same_v<T, MusicNode>)
            node = new MusicNode (kind);
        else
            node = new T;
        if (top == nullptr)
            top = node;
        return node;
    }
};
} // namespace

TEST (GraphLink, FollowRespectsDirectionAndLabel)
{
    LooseGraph g;
    Node* a = g.make();
    Node* b = g.make();
    a->addLink (b, NoteLink, forward);
    const Link* link = a->links[0];
    struct Case
    {
        Node* from;
        std::int32_t label;
        int direction;
        Node* expected;
    };
    const Case cases[] = {
        { a, NoteLink, forward, b },  { b, NoteLink, forward, nullptr }, // the to end never goes forward
        { b, NoteLink, backward, a }, { a, NoteLink, backward, nullptr },
        { a, anyLabel, forward, b },  { b, anyLabel, backward, a },
        { a, TokenLink, forward, nullptr }, { b, TokenLink, backward, nullptr },
        { b, NoteLink, 0, a }, // any direction other than 1 is backwards
    };
    for (const Case& c : cases)
        EXPECT_EQ (Link::follow (c.from, link, c.label, c.direction), c.expected)
            << c.label << " " << c.direction;
}

TEST (GraphLink, AddLinkDirectionAndListOrder)
{
    LooseGraph g;
    Node* a = g.make();
    Node* b = g.make();
    Node* c = g.make();
    a->addLink (b, TokenLink, forward);
    a->addLink (c, NoteLink, backward); // from c to a
    ASSERT_EQ (a->links.size(), 2);
    EXPECT_EQ (a->links[1]->from, c);
    EXPECT_EQ (a->links[1]->to, a);
    EXPECT_EQ (c->links.size(), 1);
    EXPECT_EQ (a->next (anyLabel, forward), b);
    EXPECT_EQ (a->next (anyLabel, backward), c);
    EXPECT_EQ (a->next (NoteLink, forward), nullptr);
    EXPECT_EQ (a->linkIndex (a->links[1]), 1);
    EXPECT_EQ (b->linkIndex (a->links[1]), -1);
    a->addLink (nullptr, NoteLink, forward); // nothing to link to
    EXPECT_EQ (a->links.size(), 2);
}

TEST (GraphLink, SelfLinkStandsTwiceCountsOnceAndGoesWhole)
{
    LooseGraph g;
    Node* a = g.make();
    Node* b = g.make();
    a->addLink (b, TokenLink, forward);
    a->addLink (a, VoiceLink, forward);
    ASSERT_EQ (a->links.size(), 3);
    EXPECT_EQ (a->links[1], a->links[2]);

    std::vector<Node*> nodes;
    std::vector<Link*> links;
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    EXPECT_EQ (nodes.size(), 2u);
    EXPECT_EQ (links.size(), 2u);

    delete a->links[1];
    ASSERT_EQ (a->links.size(), 1);
    EXPECT_EQ (a->links[0]->to, b);
}

TEST (GraphLink, EqualLinksAreTwoAndRemoveLinksToDeletesBoth)
{
    LooseGraph g;
    Node* a = g.make();
    Node* b = g.make();
    Node* c = g.make();
    a->addLink (b, NoteLink, forward);
    a->addLink (c, NoteLink, forward);
    a->addLink (b, NoteLink, forward);
    b->addLink (a, VoiceLink, forward); // the other direction goes too
    a->addLink (a, VoiceLink, forward);
    EXPECT_EQ (a->links.size(), 6);
    EXPECT_EQ (b->links.size(), 3);

    a->removeLinksTo (b);
    EXPECT_EQ (b->links.size(), 0);
    ASSERT_EQ (a->links.size(), 3);
    EXPECT_EQ (a->links[0]->to, c);

    a->removeLinksTo (a); // the self link, listed twice, is deleted once
    ASSERT_EQ (a->links.size(), 1);
    EXPECT_EQ (c->links.size(), 1);
    delete b; // no longer reachable from top
}

TEST (GraphLink, CopyIsDetachedAndChangesNothing)
{
    LooseGraph g;
    Node* a = g.make();
    Node* b = g.make();
    a->addLink (b, NoteLink, forward);
    {
        const Link copy (*a->links[0]);
        EXPECT_TRUE (copy.detached);
        EXPECT_EQ (copy.from, a);
        EXPECT_EQ (copy.to, b);
        EXPECT_EQ (copy.label, NoteLink);
    }
    EXPECT_EQ (a->links.size(), 1);
    EXPECT_EQ (b->links.size(), 1);
}

TEST (GraphNode, DeletingATokenLeavesItsNotesAliveAndUnlinked)
{
    LooseGraph g;
    auto* island = g.make<Island>();
    auto* chord = new ChordToken;
    auto* note = new NoteNode;
    island->addLink (chord, TokenLink, forward);
    chord->addLink (note, NoteLink, forward);
    delete chord;
    EXPECT_EQ (island->links.size(), 0);
    EXPECT_EQ (note->links.size(), 0);
    EXPECT_EQ (note->chordToken(), nullptr);
    delete note; // no longer reachable from top: the test deletes it
}

TEST (GraphSearch, FindFirstAndFindAllDirectNeighbours)
{
    LooseGraph g;
    auto* chord = g.make<ChordToken>();
    auto* low = new NoteNode;
    auto* high = new NoteNode;
    auto* marking = new ArticulationMarking;
    chord->addLink (marking, MarkingLink, forward);
    chord->addLink (low, NoteLink, forward);
    chord->addLink (high, NoteLink, forward);

    std::vector<NoteNode*> notes;
    chord->findAll (notes, NoteLink, forward, false);
    EXPECT_EQ (notes, (std::vector<NoteNode*> { low, high }));
    chord->findAll (notes, anyLabel, forward, false); // class filter alone
    EXPECT_EQ (notes, (std::vector<NoteNode*> { low, high }));
    chord->findAll (notes, NoteLink, backward, false);
    EXPECT_TRUE (notes.empty());
    std::vector<TieSpan*> ties;
    chord->findAll (ties, anyLabel, forward, false);
    EXPECT_TRUE (ties.empty());
    std::vector<Node*> all;
    chord->findAll (all, anyLabel, forward, false);
    EXPECT_EQ (all, (std::vector<Node*> { marking, low, high }));

    NoteNode* first = nullptr;
    EXPECT_TRUE (chord->findFirst (first, anyLabel, forward));
    EXPECT_EQ (first, low);
    ChordToken* parent = nullptr;
    EXPECT_TRUE (high->findFirst (parent, NoteLink, backward));
    EXPECT_EQ (parent, chord);
    Island notAnswer;
    Island* none = &notAnswer; // must be overwritten with null
    EXPECT_FALSE (high->findFirst (none, NoteLink, backward));
    EXPECT_EQ (none, nullptr);
}

TEST (GraphSearch, FindAllWithRepeatGivesTheWholeChain)
{
    graph::MusicGraph g;
    g.makeIslandGrid (4, 1);
    std::vector<Island*> column;
    g.getTop()->findAll (column, InstantWiseLink, forward, false);
    ASSERT_EQ (column.size(), 1u);
    Island* second = column[0];

    std::vector<Island*> chainFromTop;
    g.getTop()->findAll (chainFromTop, InstantWiseLink, forward, true);
    ASSERT_EQ (chainFromTop.size(), 4u);
    EXPECT_EQ (chainFromTop[0], g.getTop());
    EXPECT_EQ (chainFromTop[1], second);

    for (Island* start : chainFromTop)
    {
        std::vector<Island*> chain;
        start->findAll (chain, InstantWiseLink, forward, true);
        EXPECT_EQ (chain, chainFromTop);
        std::vector<Node*> untyped;
        start->findAll (untyped, InstantWiseLink, forward, true);
        EXPECT_EQ (untyped.size(), 4u);
        start->findAll (chain, InstantWiseLink, backward, true); // the chain read upwards
        EXPECT_EQ (chain, std::vector<Island*> (chainFromTop.rbegin(), chainFromTop.rend()));
    }
}

TEST (GraphNumbering, DepthFirstOrderFollowsTheLinkLists)
{
    LooseGraph g;
    Node* a = g.make();
    Node* b = g.make();
    Node* c = g.make();
    Node* d = g.make();
    Node* e = g.make();
    a->addLink (b, NoteLink, forward);     // l0
    a->addLink (c, TokenLink, forward);    // l1
    b->addLink (d, FloatLink, forward);    // l2
    e->addLink (a, PropertyLink, forward); // l3, reached backwards
    std::vector<Link*> made = { a->links[0], a->links[1], b->links[1], a->links[2] };

    std::vector<Node*> nodes;
    std::vector<Link*> links;
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    EXPECT_EQ (nodes, (std::vector<Node*> { a, b, d, c, e }));
    EXPECT_EQ (links, (std::vector<Link*> { made[0], made[2], made[1], made[3] }));
    for (Node* n : nodes)
        EXPECT_EQ (n->index, -1);
    for (Link* l : links)
        EXPECT_EQ (l->index, -1);

    // Depth 1: b is numbered and its links are, but the walk does not go on to d.
    g.collectNodesAndLinks (nodes, links, nullptr, 0, 1);
    EXPECT_EQ (nodes, (std::vector<Node*> { a, b, c, e }));
    EXPECT_EQ (links, (std::vector<Link*> { made[0], made[2], made[1], made[3] }));

    g.collectNodesAndLinks (nodes, links, d, 0, -1); // from another start
    EXPECT_EQ (nodes, (std::vector<Node*> { d, b, a, c, e }));
}

TEST (GraphNumbering, LongChainNeedsNoDeepStack)
{
    // One hop per node: a recursive numbering would need hundreds of thousands of frames.
    constexpr int length = 300000;
    LooseGraph g;
    Node* previous = g.make();
    for (int i = 1; i < length; ++i)
    {
        Node* next = new MusicNode (NodeKind::Token);
        previous->addLink (next, VoiceLink, forward);
        previous = next;
    }
    std::vector<Node*> nodes;
    std::vector<Link*> links;
    g.collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    EXPECT_EQ (nodes.size(), std::size_t (length));
    EXPECT_EQ (links.size(), std::size_t (length - 1));
    EXPECT_EQ (nodes.back(), previous);
    // The graph's destructor frees the whole chain.
}

TEST (GraphLifetime, ClearFreesEverythingReachable)
{
    int chordsDeleted = 0;
    graph::MusicGraph g;
    g.makeIslandGrid (2, 3);
    int chordsMade = 0;
    for (const auto& row : graphtest::gridRows (g))
        for (Island* island : row)
        {
            auto* chord = new graphtest::CountedChord (chordsDeleted);
            island->addLink (chord, TokenLink, forward);
            auto* note = new NoteNode;
            chord->addLink (note, NoteLink, forward);
            note->addLink (new TieSpan, FloatLink, forward);
            ++chordsMade;
        }
    ASSERT_EQ (chordsMade, 6);
    g.clear();
    EXPECT_EQ (chordsDeleted, 6);
    EXPECT_TRUE (g.isEmpty());
    EXPECT_EQ (census (g).nodes, 0);
}

namespace
{
// The numbering written as the plain recursion it replaces, one call per hop.
void numberRecursively (Node* start, int depth, int maxDepth, std::vector<Node*>& nodes, std::vector<Link*>& links)
{
    if (start->index < 0)
    {
        start->index = std::int32_t (nodes.size());
        nodes.push_back (start);
    }
    for (std::int32_t i = 0; i < start->links.size(); ++i)
    {
        Link* link = start->links[i];
        if (link->index >= 0)
            continue;
        link->index = std::int32_t (links.size());
        links.push_back (link);
        if (link->from == link->to)
            continue;
        if (maxDepth < 0 || depth + 1 <= maxDepth)
        {
            if (link->from != start)
                numberRecursively (link->from, depth + 1, maxDepth, nodes, links);
            if (link->to != start)
                numberRecursively (link->to, depth + 1, maxDepth, nodes, links);
        }
    }
}
} // namespace

TEST (GraphNumbering, SameOrderAsTheRecursiveWalkOnRandomGraphs)
{
    for (std::uint32_t seed = 1; seed <= 200; ++seed)
    {
        std::uint32_t state = seed;
        auto random = [&state] (std::uint32_t range)
        {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % range;
        };
        LooseGraph g;
        std::vector<Node*> made;
        const int count = 2 + int (random (12));
        for (int i = 0; i < count; ++i)
            made.push_back (g.make());
        for (int i = 1; i < count; ++i) // every node reachable
            made[std::size_t (i)]->addLink (made[random (std::uint32_t (i))], NoteLink, random (2) == 0 ? forward : backward);
        for (int extra = int (random (3 * std::uint32_t (count))); extra > 0; --extra)
            made[random (std::uint32_t (count))]->addLink (made[random (std::uint32_t (count))], TokenLink, forward);

        for (const int maxDepth : { -1, 1, 2, 3 })
        {
            std::vector<Node*> expectedNodes;
            std::vector<Link*> expectedLinks;
            numberRecursively (g.getTop(), 0, maxDepth, expectedNodes, expectedLinks);
            for (Node* n : expectedNodes)
                n->index = -1;
            for (Link* l : expectedLinks)
                l->index = -1;

            std::vector<Node*> nodes;
            std::vector<Link*> links;
            g.collectNodesAndLinks (nodes, links, nullptr, 0, maxDepth);
            EXPECT_EQ (nodes, expectedNodes) << "seed " << seed << " depth " << maxDepth;
            EXPECT_EQ (links, expectedLinks) << "seed " << seed << " depth " << maxDepth;
        }
        std::vector<Node*> all;
        std::vector<Link*> allLinks;
        g.collectNodesAndLinks (all, allLinks, nullptr, 0, -1);
        EXPECT_EQ (all.size(), made.size());
    }
}

// Typed searches go by class, not by kind code alone: a plain node that carries an island's
// or a chord's kind is not taken for one, while the real classes (and base classes without
// a single kind) are found.
TEST (GraphTypedSearch, KindCodeAloneDoesNotMakeAClass)
{
    Island island;
    Node fakeChord (NodeKind::ChordToken);
    MusicNode fakeIsland (NodeKind::Island);
    ChordToken chord;
    NoteNode note;
    island.addLink (&fakeChord, TokenLink, forward);
    island.addLink (&chord, TokenLink, forward);
    island.addLink (&fakeIsland, PartWiseLink, forward);
    chord.addLink (&note, NoteLink, forward);

    ChordToken* foundChord = nullptr;
    ASSERT_TRUE (island.findFirst (foundChord, TokenLink, forward));
    EXPECT_EQ (foundChord, &chord);
    Token* foundToken = nullptr;
    ASSERT_TRUE (island.findFirst (foundToken, TokenLink, forward));
    EXPECT_EQ (foundToken, &chord);
    Island* right = nullptr;
    EXPECT_FALSE (island.findFirst (right, PartWiseLink, forward));
    EXPECT_EQ (right, nullptr);

    std::vector<MusicNode*> tokens;
    island.findAll (tokens, TokenLink, forward, false);
    EXPECT_EQ (tokens, std::vector<MusicNode*> { &chord });
    std::vector<NoteNode*> notes;
    chord.findAll (notes, NoteLink, forward, false);
    EXPECT_EQ (notes, std::vector<NoteNode*> { &note });

    EXPECT_EQ (nodeAs<Island> (&fakeIsland), nullptr);
    EXPECT_EQ (nodeAs<Island> (&island), &island);
    EXPECT_EQ (nodeAs<NoteNode> (&chord), nullptr);
    EXPECT_EQ (nodeAs<Token> (&chord), &chord);
}

TEST (GraphWalks, VisitedNodesAnswersFirstVisitsOnlyForShortAndLongWalks)
{
    // Past sixteen nodes the record moves to a table that grows several times; every node,
    // and null, is new exactly once, whenever it comes back.
    std::deque<graph::Node> nodes;
    for (int i = 0; i < 5001; ++i)
        nodes.emplace_back (i);
    for (const std::size_t count : { std::size_t (3), std::size_t (16), std::size_t (17), std::size_t (5000) })
    {
        graph::VisitedNodes visited;
        for (std::size_t i = 0; i < count; ++i)
        {
            EXPECT_TRUE (visited.firstVisit (&nodes[i])) << count << " " << i;
            EXPECT_FALSE (visited.firstVisit (&nodes[i / 2])) << count << " " << i;
            if (i == count / 2)
            {
                EXPECT_TRUE (visited.firstVisit (nullptr)) << count;
                EXPECT_FALSE (visited.firstVisit (nullptr)) << count;
            }
        }
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_FALSE (visited.firstVisit (&nodes[i])) << count << " " << i;
        EXPECT_FALSE (visited.firstVisit (nullptr)) << count;
        EXPECT_TRUE (visited.firstVisit (&nodes[count])) << count;
    }
}

// A long walk along memory, as over a graph's nodes in the order they were made (many nodes
// to a page, side by side), then meets a node it has seen (the walk's first, middle or last),
// or one below all of them: each is told apart exactly, walking up or down.
TEST (GraphWalks, VisitedNodesOfAWalkAlongMemory)
{
    std::deque<graph::Node> made;
    for (int i = 0; i < 3001; ++i)
        made.emplace_back (i);
    std::vector<const graph::Node*> nodes;
    for (const graph::Node& node : made)
        nodes.push_back (&node);
    std::sort (nodes.begin(), nodes.end(), std::less<const graph::Node*>());
    const graph::Node* lowest = nodes.front();
    nodes.erase (nodes.begin());
    const std::size_t count = nodes.size();
    for (const std::size_t again : { std::size_t (0), count / 2, count - 1 })
    {
        graph::VisitedNodes visited;
        for (const graph::Node* node : nodes)
            ASSERT_TRUE (visited.firstVisit (node)) << again;
        EXPECT_FALSE (visited.firstVisit (nodes[again])) << again;
        EXPECT_TRUE (visited.firstVisit (lowest)) << again;
        EXPECT_FALSE (visited.firstVisit (lowest)) << again;
        for (const graph::Node* node : nodes)
            EXPECT_FALSE (visited.firstVisit (node)) << again;
    }
    graph::VisitedNodes falling;
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        ASSERT_TRUE (falling.firstVisit (*node));
    for (const graph::Node* node : nodes)
        EXPECT_FALSE (falling.firstVisit (node));
    EXPECT_TRUE (falling.firstVisit (lowest));
}

namespace
{
// Nodes of classes the small-block pool does not serve: one larger than its largest block
// and one aligned beyond 16 bytes. Each counts its deletions.
struct LargeNode : MusicNode
{
    explicit LargeNode (int& deleted) : MusicNode (NodeKind::Float), deletedCount (deleted) { payload.fill (7); }
    ~LargeNode() override { ++deletedCount; }
    int& deletedCount;
    std::array<std::uint8_t, 2000> payload {};
};

struct alignas (64) AlignedNode : MusicNode
{
    explicit AlignedNode (int& deleted) : MusicNode (NodeKind::Float), deletedCount (deleted) {}
    ~AlignedNode() override { ++deletedCount; }
    int& deletedCount;
    double lane[8] = {};
};
} // namespace

// A graph of nodes of every size, pooled or not, and of an over-aligned class: each node
// keeps its fields while the others are made, lies on its class's alignment, and is freed
// once with the graph, whichever order its nodes and links lie in memory.
TEST (GraphLifetime, NodesOfEverySizeAndAlignmentAreFreedOnceWithTheGraph)
{
    int largeDeleted = 0, alignedDeleted = 0, chordsDeleted = 0;
    {
        LooseGraph g;
        Island* island = g.make<Island>();
        std::vector<LargeNode*> large;
        std::vector<AlignedNode*> aligned;
        for (int i = 0; i < 40; ++i)
        {
            auto* chord = new graphtest::CountedChord (chordsDeleted);
            island->addLink (chord, TokenLink, forward);
            large.push_back (new LargeNode (largeDeleted));
            chord->addLink (large.back(), FloatLink, forward);
            aligned.push_back (new AlignedNode (alignedDeleted));
            aligned.back()->lane[7] = i;
            // Later nodes link to earlier ones, so the walk meets them out of creation order.
            aligned.back()->addLink (aligned.front(), FloatLink, forward);
            large.back()->addLink (aligned.back(), FloatLink, forward);
        }
        for (std::size_t i = 0; i < aligned.size(); ++i)
        {
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (aligned[i]) % 64, 0u);
            EXPECT_EQ (aligned[i]->lane[7], double (i));
            EXPECT_EQ (large[i]->payload[1999], 7);
        }
        EXPECT_EQ (census (g).nodes, 1 + 3 * 40);
    }
    EXPECT_EQ (chordsDeleted, 40);
    EXPECT_EQ (largeDeleted, 40);
    EXPECT_EQ (alignedDeleted, 40);
}

// Freeing reaches every node over links in either direction, self links and links in a
// list they do not end at (a damaged list) included, and deletes each node and link once.
TEST (GraphLifetime, FreeingReachesBothEndsOfEveryListedLink)
{
    int deleted = 0;
    {
        LooseGraph g;
        Island* top = g.make<Island>();
        auto* a = new graphtest::CountedChord (deleted);
        auto* b = new graphtest::CountedChord (deleted);
        auto* c = new graphtest::CountedChord (deleted);
        auto* d = new graphtest::CountedChord (deleted);
        a->addLink (top, TokenLink, backward); // reached backwards from top's list
        a->addLink (a, NoteLink, forward);     // a self link
        b->addLink (c, VoiceLink, forward);    // b and c only through the link below
        top->links.add (b->links.first());     // top lists a link that ends at b and c
        c->addLink (d, ContinuityLink, forward);
        d->addLink (a, ContinuityLink, forward); // a cycle back
    }
    EXPECT_EQ (deleted, 4);
}
