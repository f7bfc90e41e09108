#include "music/graph/Graph.h"
#include "primitives/HeapPolicy.h"

#include <algorithm>
#include <utility>

namespace graph
{
//==============================================================================
Link::Link (std::int32_t l, Node* f, Node* t) : label (l), from (f), to (t)
{
    from->links.add (this);
    to->links.add (this);
}

Link::Link (const Link& other) noexcept
    : label (other.label), from (other.from), to (other.to), detached (true)
{
}

Link::~Link()
{
    if (detached)
        return;
    // Searched from the back: a node being deleted drops its links from the last one, and
    // every entry of this link in a list is the same pointer, so any one may go.
    for (Node* end : { from, to })
        for (std::int32_t position = end->links.size() - 1; position >= 0; --position)
            if (end->links[position] == this)
            {
                end->links.remove (position);
                break;
            }
}

//==============================================================================
Node::Node (std::int32_t k) : kind (k) {}

Node::~Node()
{
    // Neighbours are never deleted here: a node under destruction answers ownsNeighbour as
    // a plain node, which owns nothing.
    while (! links.isEmpty())
        delete links.last();
}

bool Node::ownsNeighbour (std::int32_t, std::int32_t) const
{
    return false;
}

void Node::addLink (Node* other, std::int32_t label, int direction)
{
    if (other == nullptr)
        return;
    if (direction == forward)
        new Link (label, this, other);
    else
        new Link (label, other, this);
}

void Node::removeLinksTo (const Node* other)
{
    for (std::int32_t i = links.size() - 1; i >= 0; --i)
    {
        if (i >= links.size())
            continue; // a self link took two entries at once
        Link* link = links[i];
        if ((link->from == this && link->to == other) || (link->from == other && link->to == this))
            delete link;
    }
}

std::int32_t Node::linkIndex (const Link* link) const
{
    std::int32_t i = 0;
    for (const Link* l : links)
    {
        if (l == link)
            return i;
        ++i;
    }
    return -1;
}

Node* Node::next (std::int32_t label, int direction) const
{
    for (const Link* link : links)
        if (Node* neighbour = Link::follow (this, link, label, direction))
            return neighbour;
    return nullptr;
}

Node* Node::nextOfKind (std::int32_t label, int direction, std::int32_t wantedKind) const
{
    for (const Link* link : links)
        if (Node* neighbour = Link::follow (this, link, label, direction))
            if (neighbour->kind == wantedKind)
                return neighbour;
    return nullptr;
}

//==============================================================================
// The nodes of a long walk, by the 4 KB page they lie in: a table of open addressing of the
// pages met (doubling when half full), each with one bit per 8-byte place (nodes are at least
// 8-byte aligned). A walk that goes along memory, as a walk over a graph's nodes in the order
// they were made does, meets a page many times in a row: only a change of page looks in the
// table, and the table holds a page rather than each node.
struct VisitedNodes::Large
{
    static constexpr int pageBits = 12, placeBits = 3;
    static constexpr std::size_t wordsPerPage = (std::size_t (1) << (pageBits - placeBits)) / 64;

    struct Page
    {
        std::uintptr_t number = 0; // 0 marks a free slot: no node lies in the first page
        std::uint64_t places[wordsPerPage] {};
    };

    std::vector<Page> slots;
    std::size_t used = 0;
    int bits = 0;
    std::size_t lastSlot = 0;
    bool hasLast = false;

    std::size_t home (std::uintptr_t number) const noexcept
    {
        // Fibonacci hashing of the page number.
        return std::size_t ((std::uint64_t (number) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }

    std::size_t place (const Page& page) noexcept
    {
        const std::size_t mask = slots.size() - 1;
        std::size_t i = home (page.number);
        while (slots[i].number != 0)
            i = (i + 1) & mask;
        slots[i] = page;
        return i;
    }

    void grow()
    {
        std::vector<Page> old;
        old.swap (slots);
        bits = std::max (bits + 1, 4);
        slots.assign (std::size_t (1) << bits, Page {});
        for (const Page& page : old)
            if (page.number != 0)
                place (page);
        hasLast = false;
    }

    // The slot of the page numbered number, added when it is not in the table.
    std::size_t slotOf (std::uintptr_t number)
    {
        if (hasLast && slots[lastSlot].number == number)
            return lastSlot;
        if (slots.empty())
            grow();
        const std::size_t mask = slots.size() - 1;
        std::size_t i = home (number);
        for (; slots[i].number != 0; i = (i + 1) & mask)
            if (slots[i].number == number)
                break;
        if (slots[i].number == 0)
        {
            if (2 * (used + 1) > slots.size())
                grow();
            Page page;
            page.number = number;
            i = place (page);
            ++used;
        }
        lastSlot = i;
        hasLast = true;
        return i;
    }

    // true when node was not in the set and is now; null is never stored.
    bool insert (const Node* node)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (node);
        Page& page = slots[slotOf (address >> pageBits)];
        const std::size_t at = (address & ((std::uintptr_t (1) << pageBits) - 1)) >> placeBits;
        const std::uint64_t bit = std::uint64_t (1) << (at % 64);
        std::uint64_t& word = page.places[at / 64];
        if ((word & bit) != 0)
            return false;
        word |= bit;
        return true;
    }
};

VisitedNodes::VisitedNodes() = default;

VisitedNodes::~VisitedNodes()
{
    delete large;
}

bool VisitedNodes::firstVisit (const Node* node)
{
    if (large != nullptr)
        return node == nullptr ? ! std::exchange (largeSawNull, true) : large->insert (node);
    for (std::size_t i = 0; i < recentCount; ++i)
        if (recent[i] == node)
            return false;
    if (recentCount < scanLimit)
    {
        recent[recentCount++] = node;
        return true;
    }
    large = new Large;
    for (std::size_t i = 0; i < recentCount; ++i)
        if (recent[i] == nullptr)
            largeSawNull = true;
        else
            large->insert (recent[i]);
    return node == nullptr ? ! std::exchange (largeSawNull, true) : large->insert (node);
}

//==============================================================================
// A graph is many small blocks, and scores are built, loaded and freed again and again: the
// first graph made sets the process to keep freed heap for the next one.
Graph::Graph()
{
    keepFreedHeapForReuse();
}

Graph::~Graph()
{
    deleteReachable (top);
    top = nullptr;
}

void Graph::clear()
{
    deleteReachable (top);
    top = nullptr;
}

namespace
{
// Sorts blocks by address, lowest first, in passes of 11 bits over the bits in which the
// addresses differ (blocks lie at multiples of 16 bytes): two or three passes for a graph.
template <class Block>
void sortByAddress (std::vector<Block*>& blocks, std::vector<Block*>& spare)
{
    if (blocks.size() < 2)
        return;
    const auto address = [] (const Block* b) { return reinterpret_cast<std::uintptr_t> (b); };
    std::uintptr_t low = address (blocks[0]), high = low;
    for (const Block* b : blocks)
    {
        low = std::min (low, address (b));
        high = std::max (high, address (b));
    }
    constexpr int digitBits = 11;
    constexpr std::size_t digits = std::size_t (1) << digitBits;
    spare.resize (blocks.size());
    std::vector<std::size_t> counts (digits);
    for (int shift = 4; shift < 64 && ((high - low) >> shift) != 0; shift += digitBits)
    {
        std::fill (counts.begin(), counts.end(), 0);
        for (const Block* b : blocks)
            ++counts[((address (b) - low) >> shift) & (digits - 1)];
        std::size_t at = 0;
        for (auto& count : counts)
            at += std::exchange (count, at);
        for (Block* b : blocks)
            spare[counts[((address (b) - low) >> shift) & (digits - 1)]++] = b;
        blocks.swap (spare);
    }
}
} // namespace

void Graph::deleteReachable (Node* start)
{
    if (start == nullptr)
        return;
    // Every node and link reachable from start, each once, marked by a number of 0 (no
    // number is set back: all of them are deleted below). The walk goes breadth first so
    // that it can ask for nodes and links well before it reads them: a node is queued, and
    // asked for, once per link that reaches it, and marked when its turn comes; the links of
    // the node a few turns ahead are asked for meanwhile. The cache misses of a graph that
    // lies all over the heap then overlap instead of following one another.
    std::vector<Node*> queue, nodes;
    std::vector<Link*> links;
    constexpr std::size_t lookAhead = 4;
    queue.push_back (start);
    for (std::size_t i = 0; i < queue.size(); ++i)
    {
        if (i + lookAhead < queue.size())
            for (const Link* link : queue[i + lookAhead]->links)
                __builtin_prefetch (link);
        Node* const node = queue[i];
        if (node->index >= 0)
            continue;
        node->index = 0;
        nodes.push_back (node);
        for (Link* link : node->links)
        {
            if (link->index >= 0)
                continue;
            link->index = 0;
            links.push_back (link);
            for (Node* end : { link->from, link->to })
                if (end != node)
                {
                    __builtin_prefetch (end);
                    queue.push_back (end);
                }
        }
    }
    // Each node is deleted with an empty list, so that no destructor follows a link, and
    // each link detached, so that its destructor does not reach its ends. Both are freed
    // from the highest address down: the small-block pool hands freed blocks of a size out
    // again last first, so the next graph gets each size's blocks from the lowest address
    // up, side by side in the order it makes them.
    sortByAddress (nodes, queue);
    std::vector<Link*> spareLinks;
    sortByAddress (links, spareLinks);
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
    {
        (*node)->links.clear();
        delete *node;
    }
    for (auto link = links.rbegin(); link != links.rend(); ++link)
    {
        (*link)->detached = true;
        delete *link;
    }
}

void Graph::collectNodesAndLinks (std::vector<Node*>& nodes, std::vector<Link*>& links, Node* start,
                                  int depth, int maxDepth) const
{
    collect (nodes, links, start, depth, maxDepth);
    if (depth == 0)
    {
        for (Node* node : nodes)
            node->index = -1;
        for (Link* link : links)
            link->index = -1;
    }
}

void Graph::collect (std::vector<Node*>& nodes, std::vector<Link*>& links, Node* start, int depth,
                     int maxDepth) const
{
    if (depth == 0)
    {
        nodes.clear();
        links.clear();
        if (start == nullptr)
            start = top;
    }
    if (start == nullptr)
        return;

    // One frame per node being walked, as the recursive walk would have on its stack: the
    // node, the next entry of its link list, its depth, and the to end of the current link
    // when that is still to be walked after the from end. The lists do not change meanwhile.
    struct Frame
    {
        Node* node;
        LinkList::Iterator position;
        int depth;
        Node* pendingTo;
    };
    std::vector<Frame> stack;
    auto enter = [&] (Node* node, int nodeDepth)
    {
        if (node->index < 0)
        {
            node->index = std::int32_t (nodes.size());
            nodes.push_back (node);
        }
        stack.push_back ({ node, node->links.begin(), nodeDepth, nullptr });
    };

    enter (start, depth);
    while (! stack.empty())
    {
        Frame& frame = stack.back();
        if (Node* pending = frame.pendingTo)
        {
            frame.pendingTo = nullptr;
            enter (pending, frame.depth + 1); // frame is not used after this
            continue;
        }
        Node* const node = frame.node;
        if (frame.position == node->links.end())
        {
            stack.pop_back();
            continue;
        }
        Link* const link = *frame.position++;
        if (link->index >= 0)
            continue;
        link->index = std::int32_t (links.size());
        links.push_back (link);
        if (link->from == link->to)
            continue;
        const int childDepth = frame.depth + 1;
        if (maxDepth >= 0 && childDepth > maxDepth)
            continue;
        if (link->to != node)
            frame.pendingTo = link->to;
        if (link->from != node)
            enter (link->from, childDepth);
    }
}
} // namespace graph
