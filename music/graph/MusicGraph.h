#pragma once

#include "music/graph/MusicNodes.h"

#include <utility>
#include <vector>

namespace graph
{
// Makes the node classes of the analysis layer (analysis tokens and their markup), which sit
// above the music layer. The grid, the builder and the graph archive make them through it;
// the analysis layer supplies the real one (graph::analysisNodeFactory in
// analysis/graph/AnalysisToken.h).
class AnalysisNodeFactory
{
public:
    virtual ~AnalysisNodeFactory() = default;
    // A new, empty analysis token (kind NodeKind::AnalysisToken).
    virtual Token* makeAnalysisToken() const = 0;
    // A new, empty markup token or markup token container (kind NodeKind::MarkupToken).
    virtual Token* makeMarkupToken() const = 0;
    virtual Token* makeMarkupTokenContainer() const = 0;
    // Adds the analysis layer's node classes, with their stored type names, to the classes
    // the graph archive saves and loads.
    virtual void addArchiveClasses (ArchiveClassList<Node>& classes) const = 0;
};

// The node classes of the music layer with their stored type names ("Island", "NoteNode",
// ... "ArticulationMarking"), followed by those that analysisNodes adds.
ArchiveClassList<Node> musicNodeClasses (const AnalysisNodeFactory& analysisNodes);

// Moves node up its column over InstantWiseLink (any node class) as far as it goes; false
// when node is null.
bool rewindInstantWise (Node*& node);

// The analysis token of node's column: from the top of the column, the first token of kind
// NodeKind::AnalysisToken hung over TokenLink from an island below the top; null when there
// is none or the top is not a music node. The analysis layer's typed form is
// graph::columnAnalysisToken.
Token* columnAnalysisTokenNode (Node* node);

// The graph of one score: a grid of islands, one row per part and one column per instant,
// with the analysis row below the last staff row. The score builder derives from it.
class MusicGraph : public Graph
{
public:
    MusicGraph() = default;
    ~MusicGraph() override = default;

    // Clears the graph and builds a full grid of rows by columns islands; the top-left
    // island becomes top. Nothing is built for fewer than one row or column.
    void makeIslandGrid (int rows, int columns);
    // Appends a column to the right of the column whose top island is columnTop and answers
    // its top island.
    Island* addIslandColumn (Island* columnTop);
    // Completes the analysis row under the last staff row: one island with one analysis
    // token per column, joined over PartWiseLink. Running it again changes nothing.
    void fillAnalysisRow (const AnalysisNodeFactory& factory);
    // Deletes the analysis token (with its markup) of every column.
    void removeAnalysisTokens();
    // Gives every chord token its beams from the durations, beats and tuplets of its voice
    // within each measure and the meter in force (music/graph/BeamGrouping.h). Style 1 changes
    // nothing; target true writes the chord tokens' beams, false their workBeams. Answers the
    // steps taken (islands, tokens and chord visits), which grow in proportion to the score:
    // a diagnostic count for the growth checks, which nothing else reads.
    std::uint64_t assignBeams (std::int32_t beamStyle, bool target);

private:
    // Deletes each candidate with everything linked to it when top can no longer be reached
    // from it (islands cut off while the analysis row of a damaged graph is joined again).
    void deleteUnreachable (const std::vector<Node*>& candidates);
};

// Orders the parts of a grid from the relations "part a lies above part b".
class TransitiveClosure
{
public:
    enum Relation : std::int32_t
    {
        unknown = 0,
        above = 1,
        below = 2,
        conflicting = 3
    };

    explicit TransitiveClosure (int n);

    Relation Get (int a, int b) const;
    // Stores the relation of a to b (and its opposite of b to a); false, with the conflict
    // set, when a or b is out of range or the relation contradicts one already known.
    bool Set (int a, int b, Relation value);
    // Infers every relation that follows from those set (a above b above c: a above c), with
    // one pass over the parts in the order of the relations (each part's row of bits joined
    // from the rows of those right below it), so a grid of many staves closes in about the
    // time of its cells; a contradiction (a circle of relations) sets
    // the conflict.
    void Close();
    // Closes, then orders the parts from the top.
    void Order();

    bool hasConflict() const noexcept { return conflict; }
    std::int32_t orderAt (int i) const { return order[i]; }
    std::int32_t getSize() const noexcept { return size; }

    static Relation opposite (Relation r) noexcept;

private:
    Relation cell (int a, int b) const { return Relation (cells[std::size_t (b) + std::size_t (a) * std::size_t (size)]); }

    // One byte a cell: the grid of a score of many staves holds the square of their number.
    std::vector<std::uint8_t> cells;
    std::int32_t size = 0;
    bool conflict = false;
    prim::Array<std::int32_t> order;
};

// The part-by-instant index of a graph's islands. Every island needs a typesetting record
// (MusicNode::TypesettingInfo or engraving's stamp) before the grid is built: the part and
// instant numbers are written there.
class IslandGrid
{
public:
    // Numbers parts and instants and fills the index; false (with an empty index and a
    // message) when an island has no typesetting record. flag has no effect.
    bool build (const Graph& graph, bool flag = false);

    // The island at (part, instant); null where there is none or out of range.
    Island* islandAt (int part, int instant) const;
    // The island of the smallest part number at instant; null when none.
    Island* firstIslandOfInstant (int instant) const;

    prim::Array<Island*> islands;
    std::int32_t partCount = 0;
    std::int32_t instantCount = 0;
    std::vector<std::pair<Island*, Island*>> partEnds;
    std::vector<std::pair<std::int32_t, std::int32_t>> partInstantRanges;
    std::vector<std::int32_t> instantSizes;
    // partCount rows by instantCount columns, row by row (0 by 1 when either count is 0).
    std::vector<Island*> table;
    std::int32_t tableRows = 0;
    std::int32_t tableColumns = 0;
    // The places of the numbering's frontier (one island of each row) that the last build
    // looked at or moved: its work, which grows with the islands, not with their square.
    std::uint64_t frontierSteps = 0;

private:
    void reset();
    void numberInstants (const Graph& graph);
};

// Engraving keeps small lists of 32-bit codes: whether one holds a code, and adding a code
// at the end when it is not there yet.
bool containsCode (const prim::Array<std::int32_t>& codes, std::int32_t code);
void addCodeOnce (prim::Array<std::int32_t>& codes, std::int32_t code);
} // namespace graph
