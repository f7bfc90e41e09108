#pragma once

#include "music/Music.h"
#include "music/ScoreData.h"
#include "primitives/Ratio.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace menc
{
// Reads a music graph back as score data, one instant at a time: every analysis reads a
// score through this walk. The walk goes from the graph's top island to the right along the
// top row; at each instant it goes down the column and turns the tokens of every staff into
// key, clef and meter records and one NoteData per note, and hands them with the instant's
// onset and duration to event(). The graph is only read.
//
// A damaged graph may hold links that run in a circle; every walk along loaded links stops
// at a node it has already seen, with a line "Error: ..." on standard output, so it ends.
class GraphToScoreDataHandler
{
public:
    explicit GraphToScoreDataHandler (const Music& music);
    virtual ~GraphToScoreDataHandler() = default;
    GraphToScoreDataHandler (const GraphToScoreDataHandler&) = delete;
    GraphToScoreDataHandler& operator= (const GraphToScoreDataHandler&) = delete;

    // The whole walk: fills the voice list, calls begin, event per instant, end.
    void walk();

    // The voice ids of the graph, filled at the start of every walk: staff by staff, the
    // voices of each staff in the reverse of the graph's stored order.
    const std::vector<std::int32_t>& voiceList() const noexcept { return voices; }
    // On by default: a tied note becomes one record lasting its whole tie chain.
    bool followsTies() const noexcept { return followTies; }
    void setFollowTies (bool follow) noexcept { followTies = follow; }

    // Instant kinds: the first barline, chord, clef, key or meter token met going down the
    // column decides.
    enum InstantKind
    {
        noTokens = 0,
        barlineInstant = 1,
        chordInstant = 2,
        clefInstant = 3,
        keyInstant = 4,
        meterInstant = 5
    };

    static int instantKind (const graph::Island* top);
    // The onset of the column's first chord token; 0/0 when there is none or top is null.
    static Ratio instantOnset (const graph::Island* top);
    // 0/1 unless the column is a chord instant; then the instant duration of the first chord
    // token whose instant duration is not 0/1 (an empty one counts), else 0/1.
    static Ratio instantDuration (const graph::Island* top);
    // Converts one column; clefs holds the current clef of every staff (from 0) and is
    // extended and updated here. Answers the instant's kind.
    static int instantToScoreData (const graph::Island* top, std::vector<ClefCode>& clefs, ScoreDataList& out,
                                   bool followTies);
    // Appends a NoteData per note of the token, read through the clef. With followTies a
    // note that continues a tie is left out (the record of its first note holds it) and a
    // note tied on lasts its whole chain, with the marks of every token along it. Answers
    // the number of notes of the token.
    static int chordTokenToNoteData (ScoreDataList& out, const graph::ChordToken& token, ClefCode clef,
                                     bool followTies);

protected:
    virtual void begin (const juce::String& title, int number, int partCount, const juce::StringArray& partNames) = 0;
    // The records live only during the call; island is the instant's top island.
    virtual void event (Ratio onset, Ratio duration, const ScoreDataList& records, graph::Island* island) = 0;
    virtual void end() = 0;

    const Music& music;
    bool followTies = true;
    std::vector<std::int32_t> voices;
};

// The nodes a walk along loaded links has met, so that it can stop at one met again: an
// open-addressing set of addresses that allocates only as it grows, so a long row costs
// a few allocations in all.
class SeenNodes
{
public:
    // true the first time the node is offered, false afterwards.
    bool firstVisit (const graph::Node* node);
    // Forgets every node and keeps the storage.
    void clear();

private:
    void grow();

    std::vector<const graph::Node*> slots;
    std::size_t count = 0;
};

// The islands of a column from top down, stopping (with a diagnostic) at an island already
// met. Only islands are kept; the walk stops at the first neighbour that is not one.
std::vector<graph::Island*> islandsOfColumn (const graph::Island* top);
// The same into a list the caller keeps, emptied first.
void collectColumn (const graph::Island* top, std::vector<graph::Island*>& column);
// The tokens of an island, in link order.
std::vector<graph::Token*> tokensOfIsland (const graph::Island* island);
} // namespace menc
