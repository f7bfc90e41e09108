#pragma once

#include "primitives/SmallBlockPool.h"

#include <juce_core/juce_core.h>

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <typeinfo>
#include <vector>

class TwoWayArchive;
template <class Base>
class ArchiveClassList;

namespace graph
{
class Node;

// The labels of the links between music-graph nodes. Every link carries one of them.
enum LinkLabel : std::int32_t
{
    PropertyLink = 2000,    // owner node to one of its property nodes
    PartWiseLink = 2001,    // island to the next island to its right in the same part (row)
    InstantWiseLink = 2002, // island to the next island below it in the same instant (column)
    NoteLink = 2003,        // chord token to each of its note nodes
    FloatLink = 2004,       // tied notes to their tie span; chord token to a mark float
    ContinuityLink = 2005,  // earlier chord token to the chord token that continues it
    TokenLink = 2006,       // island to each of its tokens
    MarkingLink = 2007,     // chord token to each of its articulation markings
    VoiceLink = 2008        // earlier chord token of a voice to its next chord token
};

// A search or follow with this label accepts a link of any label.
constexpr std::int32_t anyLabel = 100;

// Directions of a walk: forward along links that start at the node, backward along links
// that end at it.
constexpr int forward = 1;
constexpr int backward = -1;

// A directed, labelled link between two nodes. A live link stands in the link list of both
// of its ends (twice in one list for a self link); deleting it is the only way to unlink it.
// A copy of a link is a detached value to inspect: destroying it changes no node.
class Link
{
public:
    // Makes a live link and appends it to the list of from, then of to.
    Link (std::int32_t label, Node* from, Node* to);
    Link (const Link& other) noexcept;
    Link& operator= (const Link&) = delete;
    ~Link();

    // Links, as nodes, are made and freed by the hundred thousand with every score: they
    // take their memory from the small-block pool.
    static void* operator new (std::size_t size) { return small_block_pool::allocate (size); }
    static void operator delete (void* block, std::size_t size) noexcept { small_block_pool::release (block, size); }

    // The node at the other end of link seen from node, or null: null when direction is 1
    // and node is the link's to end, when direction is -1 and node is its from end, or when
    // label is neither the link's label nor the wildcard 100.
    // Defined here: every search over a node's links asks it once per link.
    static Node* follow (const Node* node, const Link* link, std::int32_t label, int direction) noexcept
    {
        if (direction == forward && node == link->to)
            return nullptr;
        if (direction != forward && node == link->from)
            return nullptr;
        if (label != anyLabel && label != link->label)
            return nullptr;
        return direction == forward ? link->to : link->from;
    }

    std::int32_t label = 0;
    Node* from = nullptr;
    Node* to = nullptr;
    bool detached = false;
    std::int32_t index = -1;

private:
    friend class Graph;
    // A live link that is not yet in its ends' lists: a graph's load puts every link into the
    // lists itself, in the saved order.
    struct Unlisted {};
    Link (std::int32_t l, Node* f, Node* t, Unlisted) noexcept : label (l), from (f), to (t) {}
};

// The links of one node in list order. Most nodes have a few links (a chord token inside a
// voice has six: its island, its note, the voice and continuity links on either side),
// which are kept inside the list itself; a longer list moves to a heap block that doubles
// as it grows. Positions are indices; adding or removing a link invalidates iterators, as
// for a vector.
class LinkList
{
public:
    using Iterator = Link**;
    using ConstIterator = Link* const*;

    LinkList() noexcept = default;
    LinkList (const LinkList&) = delete;
    LinkList& operator= (const LinkList&) = delete;
    ~LinkList() { release(); }

    std::int32_t size() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }

    // The link at i, which must lie in [0, size()).
    Link*& operator[] (std::int32_t i) noexcept
    {
        assert (i >= 0 && i < count);
        return elements[i];
    }
    Link* const& operator[] (std::int32_t i) const noexcept
    {
        assert (i >= 0 && i < count);
        return elements[i];
    }

    Link*& first() noexcept { return (*this)[0]; }
    Link* const& first() const noexcept { return (*this)[0]; }
    Link*& last() noexcept { return (*this)[count - 1]; }
    Link* const& last() const noexcept { return (*this)[count - 1]; }

    // Appends link (taken by value, so an element of this list may be passed) and returns
    // the new entry.
    Link*& add (Link* link)
    {
        if (count == capacity)
            grow();
        elements[count] = link;
        return elements[count++];
    }

    // Removes the entry at i; those after it move up by one.
    void remove (std::int32_t i) noexcept
    {
        assert (i >= 0 && i < count);
        for (std::int32_t k = i + 1; k < count; ++k)
            elements[k - 1] = elements[k];
        --count;
    }

    void removeLast() noexcept { remove (count - 1); }

    void clear() noexcept
    {
        release();
        elements = inlineElements;
        capacity = inlineCapacity;
        count = 0;
    }

    Iterator begin() noexcept { return elements; }
    Iterator end() noexcept { return elements + count; }
    ConstIterator begin() const noexcept { return elements; }
    ConstIterator end() const noexcept { return elements + count; }

private:
    static constexpr std::int32_t inlineCapacity = 6;

    void grow()
    {
        const std::int32_t larger = capacity * 2;
        auto* block = static_cast<Link**> (std::malloc (sizeof (Link*) * std::size_t (larger)));
        if (block == nullptr)
            throw std::bad_alloc();
        for (std::int32_t k = 0; k < count; ++k)
            block[k] = elements[k];
        release();
        elements = block;
        capacity = larger;
    }

    void release() noexcept
    {
        if (elements != inlineElements)
            std::free (elements);
    }

    Link** elements = inlineElements;
    std::int32_t count = 0;
    std::int32_t capacity = inlineCapacity;
    Link* inlineElements[inlineCapacity] = {};
};

// node as a T, or null. A class whose objects all carry one kind (a class without
// subclasses and with a fixed kind) says so with `static constexpr std::int32_t exactKind`;
// nodes of any other kind are then turned away without asking the class hierarchy.
template <class T>
T* nodeAs (Node* node) noexcept;

// The untyped node of a graph: a kind code, the list of links that start or end here, a
// free text and the number given by a depth-first numbering. Nodes are made on the heap and
// deleted through the virtual destructor, which deletes the node's links (its neighbours stay
// alive, merely unlinked).
class Node
{
public:
    // The archive identifies every node by its address as a Node.
    using ArchiveRoot = Node;

    explicit Node (std::int32_t kind);
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    virtual ~Node();

    // Every node, of any class, takes its memory from the small-block pool: a score makes
    // and frees nodes by the hundred thousand. The virtual destructor hands delete the size
    // of the node's own class. A class aligned beyond 16 bytes takes the ordinary allocator's.
    static void* operator new (std::size_t size) { return small_block_pool::allocate (size); }
    static void operator delete (void* block, std::size_t size) noexcept { small_block_pool::release (block, size); }
    static void* operator new (std::size_t size, std::align_val_t alignment) { return ::operator new (size, alignment); }
    // The global delete called is the unsized one: clang leaves sized deallocation off by
    // default, and the aligned allocator needs only the alignment back.
    static void operator delete (void* block, std::size_t, std::align_val_t alignment) noexcept
    {
        ::operator delete (block, alignment);
    }

    // Whether a node of kind owns a neighbour of neighbourKind; a plain node owns nothing.
    virtual bool ownsNeighbour (std::int32_t kind, std::int32_t neighbourKind) const;

    // The nodes this node points at outside its links: those it only refers to (they must
    // belong to the same graph) and those it owns and deletes with itself. A loading graph
    // checks them; a plain node has none.
    virtual void archivedReferences (std::vector<Node*>& referred, std::vector<Node*>& owned) const;
    // Forgets the owned nodes without deleting them, so that a failed load can delete every
    // node it made exactly once.
    virtual void releaseOwned();

    // Makes one new link: from this node to other for direction 1, from other to this node
    // for any other direction. No duplicate check: two calls make two links. Nothing for a
    // null other.
    void addLink (Node* other, std::int32_t label, int direction);
    // Deletes every link between this node and other, in either direction.
    void removeLinksTo (const Node* other);
    // Position of link in this node's list, -1 when absent.
    std::int32_t linkIndex (const Link* link) const;
    // The first neighbour in list order reached over label and direction; null when none.
    Node* next (std::int32_t label, int direction) const;
    // The first neighbour in list order over label and direction whose kind is kind.
    Node* nextOfKind (std::int32_t label, int direction, std::int32_t kind) const;

    // Sets result to the first neighbour in list order over label and direction that is of
    // class T, or null; true when one was found.
    template <class T>
    bool findFirst (T*& result, std::int32_t label, int direction) const
    {
        result = nullptr;
        for (const Link* link : links)
            if (Node* neighbour = Link::follow (this, link, label, direction))
                if (T* typed = nodeAs<T> (neighbour))
                {
                    result = typed;
                    return true;
                }
        return false;
    }

    // Without repeat: the direct neighbours of class T over label and direction, in list
    // order. With repeat: the whole chain over label that passes through this node, from its
    // first node (rewound backwards over neighbours of class T) to its last (forwards over
    // neighbours of any class), keeping the nodes of class T. A chain that runs into itself
    // (only in a damaged graph) ends before its first repeated node.
    template <class T>
    void findAll (std::vector<T*>& result, std::int32_t label, int direction, bool repeat) const;

    std::int32_t getKind() const noexcept { return kind; }

    std::int32_t magic = 12345;
    const std::int32_t kind;
    // Beside the kind and the list, so that a walk that numbers or marks nodes reads one
    // cache line of each node it meets.
    std::int32_t index = -1;
    LinkList links;
    juce::String text;
};

// Remembers the nodes a walk has visited, so that a walk over a damaged graph whose links
// run in a circle ends. Short walks are checked by a linear scan, long ones by a hash set of
// the memory pages their nodes lie in, with a bit per place in the page: a walk whose nodes
// lie side by side (as a graph's nodes do, in the order they were made) looks in the set only
// when it moves to another page.
class VisitedNodes
{
public:
    VisitedNodes();
    ~VisitedNodes();
    VisitedNodes (const VisitedNodes&) = delete;
    VisitedNodes& operator= (const VisitedNodes&) = delete;

    // true the first time node is offered, false afterwards.
    bool firstVisit (const Node* node);

private:
    static constexpr std::size_t scanLimit = 16;
    const Node* recent[scanLimit];
    std::size_t recentCount = 0;
    struct Large;
    Large* large = nullptr;
    bool largeSawNull = false;
};

template <class T>
void Node::findAll (std::vector<T*>& result, std::int32_t label, int direction, bool repeat) const
{
    result.clear();
    if (! repeat)
    {
        for (const Link* link : links)
            if (Node* neighbour = Link::follow (this, link, label, direction))
                if (T* typed = nodeAs<T> (neighbour))
                    result.push_back (typed);
        return;
    }

    const int reverse = direction == backward ? forward : backward;
    const Node* first = this;
    {
        VisitedNodes visited;
        visited.firstVisit (first);
        T* previous = nullptr;
        while (first->findFirst (previous, label, reverse) && visited.firstVisit (previous))
            first = previous;
    }
    VisitedNodes visited;
    for (const Node* node = first; node != nullptr && visited.firstVisit (node);
         node = node->next (label, direction))
        if (T* typed = nodeAs<T> (const_cast<Node*> (node)))
            result.push_back (typed);
}

template <class T>
T* nodeAs (Node* node) noexcept
{
    if constexpr (requires { T::exactKind; })
    {
        if (node->kind != T::exactKind)
            return nullptr;
        // A node whose class is exactly T needs no walk through the class hierarchy.
        if (typeid (*node) == typeid (T))
            return static_cast<T*> (node);
    }
    return dynamic_cast<T*> (node);
}

// The owner of a graph: every node reachable from top over links in either direction, and
// every link between them, is deleted with the graph.
class Graph
{
public:
    Graph();
    Graph (const Graph&) = delete;
    Graph& operator= (const Graph&) = delete;
    virtual ~Graph();

    Node* getTop() const noexcept { return top; }
    // Plain access: neither deletes nor links anything.
    void setTop (Node* node) noexcept { top = node; }
    bool isEmpty() const noexcept { return top == nullptr; }

    // Deletes every node reachable from top (the islands with their tokens, notes, floats and
    // markings) and every link between them; top becomes null.
    void clear();

    // Depth-first numbering of the nodes and links reachable from start (top when start is
    // null and depth is 0) over links in either direction. A node's number is its position
    // in nodes, a link's its position in links. depth is 0 for a top-level call, which clears
    // both vectors first and sets every index back to -1 at the end; maxDepth -1 means no
    // limit. Runs without recursion, so the length of a score does not reach the stack.
    void collectNodesAndLinks (std::vector<Node*>& nodes, std::vector<Link*>& links, Node* start,
                               int depth, int maxDepth) const;

    // Stores or loads the nodes in numbering order, their texts, top, the links with the
    // order of every node's link list, and the two voice arrays; classes names the node
    // classes. A load runs on an empty graph; when what it reads is damaged (a null or
    // repeated node, a number outside the node or link table, a link list that does not
    // hold exactly the links ending at its node, a node that top does not reach) it frees
    // everything it made, leaves the graph empty and answers false.
    bool serialize (TwoWayArchive& archive, const ArchiveClassList<Node>& classes);

    juce::Array<std::int32_t> stemDirectionByVoiceIndex;
    juce::Array<juce::Array<std::int32_t>> orderedVoicesPerStaff;

protected:
    // The numbering without setting the numbers back to -1.
    void collect (std::vector<Node*>& nodes, std::vector<Link*>& links, Node* start, int depth, int maxDepth) const;
    // Deletes every node and link reachable from start, each once.
    void deleteReachable (Node* start);

    Node* top = nullptr;
};
} // namespace graph
