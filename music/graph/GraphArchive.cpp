#include "music/archive/TwoWayArchive.h"
#include "music/graph/MusicGraph.h"

#include <algorithm>
#include <unordered_set>

namespace graph
{
//==============================================================================
// The stored fields of the node classes.

void MusicNode::serialize (TwoWayArchive& archive)
{
    // Bound as the map itself: the stored form is that of a map, empty or not.
    NodeProperties::Map entries = properties.map();
    archive.bind ("Properties", entries);
    if (archive.isLoading())
        properties = std::move (entries);
}

void Property::serialize (TwoWayArchive& archive)
{
    MusicNode::serialize (archive);
    archive.bind ("Value", value);
}

void NoteNode::serialize (TwoWayArchive& archive)
{
    MusicNode::serialize (archive);
    auto raw = std::int32_t (pitch.raw());
    if (archive.bind ("Raw", raw) && archive.isLoading())
        pitch = StaffPitchWord (MusicCode (std::uint32_t (raw)));
    archive.bind ("Locked", locked);
    archive.bind ("RestPosition", restPosition);
}

void BarlineToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("Barline", barline);
}

void ChordToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("Duration", duration);
    archive.bind ("Beat", beat);
    archive.bind ("InstantDuration", instantDuration);
    archive.bind ("CachedVoiceID", cachedVoiceId);
    archive.bind ("StaffIndexID", staffIndexId);
    archive.bind ("Measure", measure);
    archive.bind ("Beams", beams);
    archive.bind ("startTuplet", startTuplet);
    archive.bind ("endTuplet", endTuplet);
    archive.bind ("tupletNum1", tupletNum1);
    archive.bind ("tupletNum2a", tupletNum2a);
    archive.bind ("tupletNum2", tupletNum2);
}

void ClefToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("Clef", clef);
}

void KeySignatureToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("Key", key);
    archive.bind ("KeySignature", keySignature);
}

void MeterToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("Meter", meter);
}

void MarkFloat::serialize (TwoWayArchive& archive)
{
    Float::serialize (archive);
    archive.bind ("Mark", mark);
}

void ArticulationMarking::serialize (TwoWayArchive& archive)
{
    Marking::serialize (archive);
    archive.bind ("Mark", mark);
}

ArchiveClassList<Node> musicNodeClasses (const AnalysisNodeFactory& analysisNodes)
{
    ArchiveClassList<Node> classes;
    classes.add<Island> ("Island")
        .add<NoteNode> ("NoteNode")
        .add<Property> ("Property")
        .add<Token> ("Token")
        .add<BarlineToken> ("BarlineToken")
        .add<ChordToken> ("ChordToken")
        .add<ClefToken> ("ClefToken")
        .add<KeySignatureToken> ("KeySignatureToken")
        .add<MeterToken> ("MeterToken")
        .add<Float> ("Float")
        .add<TieSpan> ("TieSpan")
        .add<MarkFloat> ("MarkFloat")
        .add<Marking> ("Marking")
        .add<ArticulationMarking> ("ArticulationMarking");
    analysisNodes.addArchiveClasses (classes);
    return classes;
}

//==============================================================================
namespace
{
struct StoredLink
{
    std::int32_t label = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
};

std::vector<std::int32_t> toVector (const juce::Array<std::int32_t>& values)
{
    return std::vector<std::int32_t> (values.begin(), values.end());
}

juce::Array<std::int32_t> toArray (const std::vector<std::int32_t>& values)
{
    juce::Array<std::int32_t> result;
    for (std::int32_t v : values)
        result.add (v);
    return result;
}

// Every node a load made: the graph's nodes and, found through their references, the nodes
// they own or point at. True when every reference points into the graph and every owned
// node is outside it and has one owner.
bool collectMadeNodes (const std::vector<Node*>& nodes, std::vector<Node*>& made)
{
    std::unordered_set<Node*> inGraph (nodes.begin(), nodes.end());
    inGraph.erase (nullptr);
    std::unordered_set<Node*> seen (inGraph);
    std::unordered_set<Node*> ownedOnce;
    made.assign (inGraph.begin(), inGraph.end());
    bool sound = inGraph.size() == nodes.size();
    for (std::size_t i = 0; i < made.size(); ++i)
    {
        std::vector<Node*> referred, owned;
        made[i]->archivedReferences (referred, owned);
        for (Node* r : referred)
            if (r != nullptr && ! inGraph.contains (r))
            {
                sound = false;
                if (seen.insert (r).second)
                    made.push_back (r);
            }
        for (Node* o : owned)
        {
            if (o == nullptr)
                continue;
            if (inGraph.contains (o) || ! ownedOnce.insert (o).second)
                sound = false;
            if (seen.insert (o).second)
                made.push_back (o);
        }
    }
    return sound;
}

// The loaded nodes are visited in the order of their table, and each visit waits for its
// node to come from memory unless the node was asked for a few visits ahead: a node's
// fields lie in its first two cache lines.
constexpr std::size_t prefetchDistance = 8;

// A null slot of the table (refused later by the check it reaches) asks for nothing: the
// pointer arithmetic of the second line would be undefined on it.
inline void prefetchNode (const Node* node) noexcept
{
    if (node == nullptr)
        return;
    __builtin_prefetch (node, 1);
    __builtin_prefetch (reinterpret_cast<const char*> (node) + 64, 1);
}

// Numbers the nodes of a load by their position (index) and checks what discard's
// collectMadeNodes checks, without sets: true when no node is null or repeated, every node
// referred to is in the graph, and every owned node is outside it and has one owner. Owned
// nodes are marked -2 while they are checked, then set back to -1; when the answer is false
// every number is set back to -1. Each node is visited once (its references are checked
// when every node has its number), and visit is called with each numbered node meanwhile:
// the nodes of a long score lie all over the heap, and each pass over them costs a cache
// miss per node.
template <class Visit>
bool numberLoadedNodes (const std::vector<Node*>& nodes, Visit&& visit)
{
    bool sound = true;
    std::size_t numbered = 0;
    std::vector<Node*> outside, referred, owned, referredByGraph;
    const auto checkOwned = [&]
    {
        for (Node* o : owned)
        {
            if (o == nullptr)
                continue;
            // A node of the graph (numbered already, or numbered later, which then finds it
            // marked) or one owned twice.
            if (o->index != -1)
            {
                sound = false;
                continue;
            }
            o->index = -2;
            outside.push_back (o);
        }
    };

    for (; sound && numbered < nodes.size(); ++numbered)
    {
        if (numbered + prefetchDistance < nodes.size())
            prefetchNode (nodes[numbered + prefetchDistance]);
        Node* node = nodes[numbered];
        if (node == nullptr || node->index != -1)
        {
            sound = false;
            break;
        }
        node->index = std::int32_t (numbered);
        visit (node);
        referred.clear();
        owned.clear();
        node->archivedReferences (referred, owned);
        for (Node* r : referred)
            if (r != nullptr)
                referredByGraph.push_back (r);
        checkOwned();
    }

    for (std::size_t k = 0; sound && k < outside.size(); ++k)
    {
        referred.clear();
        owned.clear();
        outside[k]->archivedReferences (referred, owned);
        for (Node* r : referred)
            if (r != nullptr)
                referredByGraph.push_back (r);
        checkOwned();
    }

    // Every node referred to is in the graph: numbered, neither unknown (-1) nor owned (-2).
    for (std::size_t k = 0; sound && k < referredByGraph.size(); ++k)
        if (referredByGraph[k]->index < 0)
            sound = false;

    for (Node* o : outside)
        o->index = -1;
    if (! sound)
        for (std::size_t i = 0; i < numbered; ++i)
            nodes[i]->index = -1;
    return sound;
}

// Frees what a failed load made: the links first, so that no destructor follows a link to
// a node that is deleted on its own, then every node once, owners having let go of what
// they own.
void discard (std::vector<Node*>& nodes, std::vector<Link*>& links)
{
    for (Link* link : links)
        delete link;
    links.clear();
    std::vector<Node*> made;
    collectMadeNodes (nodes, made);
    for (Node* node : made)
        node->releaseOwned();
    for (Node* node : made)
        delete node;
    nodes.clear();
}

// What a save writes of a graph, gathered in one walk: the nodes and links numbered as
// collectNodesAndLinks numbers them, each link as its label and the numbers of its ends,
// each node's list as link numbers (node after node) and each node's text. The fields are
// then written from these tables instead of going back to the nodes and links, which lie
// all over the heap.
struct SaveTables
{
    std::vector<Node*> nodes;
    std::vector<Link*> links;
    std::vector<std::int32_t> linkRows;    // label, from, to of each link
    std::vector<std::int32_t> listEntries; // every node's list, as link numbers
    std::vector<std::size_t> listStarts;   // where each node's list starts in listEntries
    std::vector<juce::String> texts;
};

// The walk of Graph::collect from start with no depth limit: the same numbers in the same
// order, left set in the nodes and links for the caller to set back to -1.
void numberForSave (Node* start, SaveTables& t)
{
    struct Frame
    {
        Node* node;
        std::int32_t position;   // the next entry of the node's list
        std::size_t listAt;      // where the node's list lies in listEntries
        Node* pendingTo;         // the to end of the current link, when still to be walked
        std::size_t pendingRow;  // and where that link's to end is written
    };
    std::vector<Frame> stack;
    const auto enter = [&] (Node* node)
    {
        if (node->index < 0)
        {
            node->index = std::int32_t (t.nodes.size());
            t.nodes.push_back (node);
            t.texts.push_back (node->text);
            t.listStarts.push_back (t.listEntries.size());
            t.listEntries.resize (t.listEntries.size() + std::size_t (node->links.size()));
            // The links are read one after the other below: asked for at once, their
            // cache misses overlap.
            for (const Link* link : node->links)
                __builtin_prefetch (link);
        }
        stack.push_back ({ node, 0, t.listStarts[std::size_t (node->index)], nullptr, 0 });
    };

    enter (start);
    while (! stack.empty())
    {
        Frame& frame = stack.back();
        if (Node* pending = frame.pendingTo)
        {
            const std::size_t row = frame.pendingRow;
            frame.pendingTo = nullptr;
            enter (pending); // frame is not used after this
            t.linkRows[row] = pending->index;
            continue;
        }
        Node* const node = frame.node;
        if (frame.position == node->links.size())
        {
            stack.pop_back();
            continue;
        }
        const std::int32_t position = frame.position++;
        Link* const link = node->links[position];
        if (link->index >= 0)
        {
            t.listEntries[frame.listAt + std::size_t (position)] = link->index;
            continue;
        }
        link->index = std::int32_t (t.links.size());
        t.links.push_back (link);
        t.listEntries[frame.listAt + std::size_t (position)] = link->index;
        const std::size_t row = t.linkRows.size();
        t.linkRows.push_back (link->label);
        t.linkRows.push_back (link->from == node ? node->index : -1);
        t.linkRows.push_back (link->to == node ? node->index : -1);
        if (link->from == link->to)
            continue;
        if (link->to != node)
        {
            frame.pendingTo = link->to;
            frame.pendingRow = row + 2;
        }
        if (link->from != node)
        {
            enter (link->from); // frame is not used after this
            t.linkRows[row + 1] = link->from->index;
        }
    }
}

bool saveGraph (const Graph& graph, TwoWayArchive& archive, const ArchiveClassList<Node>& classes)
{
    SaveTables t;
    if (Node* top = graph.getTop())
        numberForSave (top, t);
    // An end that the walk did not enter from the link (only in a damaged graph, whose list
    // holds a link that does not end at its node) has its number by now, or none (-1).
    for (std::size_t j = 0; j < t.links.size(); ++j)
    {
        if (t.linkRows[3 * j + 1] < 0)
            t.linkRows[3 * j + 1] = t.links[j]->from->index;
        if (t.linkRows[3 * j + 2] < 0)
            t.linkRows[3 * j + 2] = t.links[j]->to->index;
    }

    std::int32_t topIndex = graph.getTop() != nullptr ? graph.getTop()->index : -1;
    auto linksSize = std::int32_t (t.links.size());
    const auto saveTextsAndSizes = [&]
    {
        for (auto& text : t.texts)
            archive.bind ("CustomData", text);
        archive.saveOnly ("TopIndex", topIndex);
        archive.bindWithDefault ("LinksSize", linksSize, 0);
    };

    // The link table and the lists are most of the graph's bytes, known before the nodes are
    // saved: the save is told where they will stand, so that it can compress them meanwhile.
    const std::string_view linkKeys[] = { "LinkLabel", "LinkIndex1", "LinkIndex2" };
    const std::string_view listKey = "LinkID";
    const TwoWayArchive::Int32Rows rows[] { { linkKeys, 3, t.linkRows.data(), t.links.size() },
                                            { &listKey, 1, t.listEntries.data(), t.listEntries.size() } };
    archive.willSaveInt32Rows (rows, 2, TwoWayArchive::sizeOfPointerField ("Nodes", t.nodes.size())
                                            + archive.sizeOfSaves (saveTextsAndSizes));

    auto nodeBinding = polymorphicPointers (t.nodes, classes);
    archive.bind ("Nodes", nodeBinding);
    saveTextsAndSizes();
    for (const auto& table : rows)
        archive.saveInt32Rows (table.keys, table.keyCount, table.values, table.rowCount);

    for (Node* node : t.nodes)
        node->index = -1;
    for (Link* link : t.links)
        link->index = -1;

    auto stems = toVector (graph.stemDirectionByVoiceIndex);
    archive.bind ("stemDirectionByVoiceIndex", stems);
    std::vector<std::vector<std::int32_t>> ordered;
    for (const auto& voices : graph.orderedVoicesPerStaff)
        ordered.push_back (toVector (voices));
    archive.bind ("orderedVoicesPerStaff", ordered);
    return true;
}
} // namespace

void Node::archivedReferences (std::vector<Node*>&, std::vector<Node*>&) const
{
}

void Node::releaseOwned()
{
}

bool Graph::serialize (TwoWayArchive& archive, const ArchiveClassList<Node>& classes)
{
    if (archive.isWriting())
        return saveGraph (*this, archive, classes);

    clear();
    std::vector<Node*> nodes;
    std::vector<Link*> links;
    auto nodeBinding = polymorphicPointers (nodes, classes);
    archive.bind ("Nodes", nodeBinding);

    // No null or repeated node, no reference out of the graph, no node owned twice; the
    // nodes are numbered as they are checked, and take their texts meanwhile.
    bool ok = numberLoadedNodes (nodes, [&archive] (Node* node) { archive.load ("CustomData", node->text); });
    const auto nodeCount = std::int32_t (nodes.size());
    const auto inNodes = [nodeCount] (std::int32_t i) { return i >= 0 && i < nodeCount; };

    std::int32_t topIndex = -1;
    const bool hasTop = archive.loadOnly ("TopIndex", topIndex);
    if (nodeCount > 0)
        ok = ok && hasTop && inNodes (topIndex);

    std::int32_t linksSize = 0;
    archive.bindWithDefault ("LinksSize", linksSize, 0);
    ok = ok && linksSize >= 0 && (nodeCount > 0 || linksSize == 0);

    // The link table, read in full before anything is linked. The count comes from the file:
    // room is made for what a graph of this many nodes plausibly has, and no more.
    std::vector<StoredLink> stored;
    std::vector<std::int32_t> degree (nodes.size(), 0);
    if (ok)
        stored.reserve (std::min (std::size_t (linksSize), 4 * nodes.size() + 16));
    // The rows are read a step at a time, so that what a count from the file asks for is
    // never made room for at once.
    constexpr std::size_t rowsPerStep = 1024;
    std::int32_t rows[3 * rowsPerStep];
    const std::string_view linkKeys[] = { "LinkLabel", "LinkIndex1", "LinkIndex2" };
    for (std::size_t j = 0; ok && j < std::size_t (linksSize);)
    {
        const std::size_t step = std::min (rowsPerStep, std::size_t (linksSize) - j);
        ok = archive.loadInt32Rows (linkKeys, 3, rows, step);
        for (std::size_t row = 0; ok && row < step; ++row)
        {
            const StoredLink s { rows[3 * row], rows[3 * row + 1], rows[3 * row + 2] };
            ok = inNodes (s.from) && inNodes (s.to);
            if (! ok)
                break;
            stored.push_back (s);
            ++degree[std::size_t (s.from)];
            ++degree[std::size_t (s.to)];
        }
        j += step;
    }

    // Every node's list must hold exactly the links that end at it, and nothing more: each
    // entry takes one end of its link at the node, and no end is taken twice. The lists lie
    // one after the other in one array.
    std::vector<std::int32_t> listEntries;
    std::vector<std::uint8_t> endsTaken; // bit 1: the from end, bit 2: the to end
    if (ok)
    {
        listEntries.reserve (2 * stored.size());
        endsTaken.assign (stored.size(), 0);
    }
    // Every link has two ends: the lists hold twice as many entries as there are links,
    // read a step at a time as the rows above.
    const std::string_view listKey = "LinkID";
    std::size_t entriesLeft = 2 * stored.size(), buffered = 0, used = 0;
    for (std::size_t i = 0; ok && i < nodes.size(); ++i)
    {
        const auto node = std::int32_t (i);
        for (std::int32_t k = 0; ok && k < degree[i]; ++k)
        {
            if (used == buffered)
            {
                buffered = std::min (entriesLeft, 3 * rowsPerStep);
                entriesLeft -= buffered;
                used = 0;
                ok = archive.loadInt32Rows (&listKey, 1, rows, buffered);
                if (! ok)
                    break;
            }
            const std::int32_t id = rows[used++];
            ok = id >= 0 && id < linksSize;
            if (! ok)
                break;
            const StoredLink& s = stored[std::size_t (id)];
            auto& taken = endsTaken[std::size_t (id)];
            if (s.from == node && (taken & 1) == 0)
                taken |= 1;
            else if (s.to == node && (taken & 2) == 0)
                taken |= 2;
            else
                ok = false;
            listEntries.push_back (id);
        }
    }
    if (ok)
    {
        std::int32_t extra = 0;
        ok = ! archive.loadOnly ("LinkID", extra);
    }

    if (ok)
    {
        // The links are made outside their ends' lists, and every node's list is then filled
        // in the saved order, in one visit of each node (which also sets its number back).
        links.reserve (stored.size());
        for (const StoredLink& s : stored)
            links.push_back (new Link (s.label, nodes[std::size_t (s.from)], nodes[std::size_t (s.to)], Link::Unlisted {}));

        std::size_t at = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i)
        {
            if (i + prefetchDistance < nodes.size())
                prefetchNode (nodes[i + prefetchDistance]);
            Node* const node = nodes[i];
            auto& list = node->links;
            const std::int32_t count = degree[i];
            list.clear();
            for (std::int32_t k = 0; k < count; ++k)
                list.add (links[std::size_t (listEntries[at + std::size_t (k)])]);
            at += std::size_t (count);
            node->index = -1;
        }
        top = nodeCount > 0 ? nodes[std::size_t (topIndex)] : nullptr;
    }
    else
        for (Node* node : nodes)
            if (node != nullptr)
                node->index = -1;

    if (ok && nodeCount > 0)
    {
        // A node that top does not reach over links, in either direction, would never be
        // freed with the graph. The walk goes over the checked link table and lists, which
        // lie in a few arrays, rather than from node to node through the heap.
        std::vector<std::size_t> firstEntry (nodes.size() + 1, 0);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            firstEntry[i + 1] = firstEntry[i] + std::size_t (degree[i]);
        std::vector<std::uint8_t> reached (nodes.size(), 0);
        std::vector<std::int32_t> waiting;
        waiting.reserve (nodes.size());
        reached[std::size_t (topIndex)] = 1;
        waiting.push_back (topIndex);
        for (std::size_t w = 0; w < waiting.size(); ++w)
        {
            const auto node = waiting[w];
            for (std::size_t k = firstEntry[std::size_t (node)]; k < firstEntry[std::size_t (node) + 1]; ++k)
            {
                const StoredLink& s = stored[std::size_t (listEntries[k])];
                const std::int32_t other = s.from == node ? s.to : s.from;
                if (reached[std::size_t (other)] == 0)
                {
                    reached[std::size_t (other)] = 1;
                    waiting.push_back (other);
                }
            }
        }
        ok = waiting.size() == nodes.size();
    }

    if (! ok)
    {
        top = nullptr;
        discard (nodes, links);
        return false;
    }

    std::vector<std::int32_t> stems;
    if (archive.bind ("stemDirectionByVoiceIndex", stems))
        stemDirectionByVoiceIndex = toArray (stems);
    std::vector<std::vector<std::int32_t>> ordered;
    if (archive.bind ("orderedVoicesPerStaff", ordered))
    {
        orderedVoicesPerStaff.clear();
        for (const auto& voices : ordered)
            orderedVoicesPerStaff.add (toArray (voices));
    }
    return true;
}
} // namespace graph
