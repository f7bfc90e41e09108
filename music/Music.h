#pragma once

#include "music/ScoreWalker.h"
#include "music/graph/MusicGraph.h"
#include "primitives/Array.h"
#include "primitives/OpenContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class TwoWayArchive;

namespace menc
{
// The growable array of the score code; the same block and capacity rule as prim::Array.
template <class T>
using Array = prim::Array<T>;

// The clef each note node of a build was placed under, by the node's address: a table of
// open addressing that doubles when half full and is emptied as a whole, so that a build
// allocates nothing per note.
class PlacedClefs
{
public:
    // Forgets every node; with release, also gives the table's memory back.
    void clear (bool release);
    // Records or replaces the clef of node (not null).
    void set (const graph::NoteNode* node, ClefCode clef);
    // The clef recorded for node, or null.
    const ClefCode* find (const graph::NoteNode* node) const noexcept;
    std::size_t size() const noexcept { return used; }

private:
    struct Slot
    {
        const graph::NoteNode* node = nullptr;
        ClefCode clef = 0;
    };
    std::size_t home (const graph::NoteNode* node) const noexcept;
    void grow();

    std::vector<Slot> slots;
    std::size_t used = 0;
    int bits = 0;
};

// Turns score data into a music graph. A Music is at once the graph and the walker that
// builds it: the caller runs one deferred walk of a score over it (walk (score, true)),
// and then keeps, stores and typesets the Music as its graph.
//
// The graph holds one row of islands per staff and the analysis row below them; column 1
// holds an opening barline per staff, every further column one moment of the score, with a
// token per chord, clef, key, meter and barline, note nodes, ties, marks, the stem direction
// of every voice and the voice order of every staff.
class Music : public graph::MusicGraph, public ScoreWalker
{
public:
    // The state of one voice during the build.
    struct Info
    {
        Ratio remaining { 0 };                    // time left of the voice's current chord
        graph::ChordToken* tieFrom = nullptr;     // the chord the next chord continues from
        graph::ChordToken* previous = nullptr;    // the voice's last chord token
        graph::ChordToken* current = nullptr;     // the chord made in the moment being built
        bool tokenMade = false;                   // the voice has made a chord token
    };

    // An empty graph. The analysis row is made of the analysis layer's nodes, which
    // analysisNodes creates; it also names their classes in the archive.
    explicit Music (const graph::AnalysisNodeFactory& analysisNodes);
    ~Music() override;

    // Binds "scoreInfo" and "beamStyle", then the graph. A load that finds the graph's part
    // damaged leaves the graph empty and sets loadFailed.
    void serialize (TwoWayArchive& archive);

    // Appends a column (the first call makes the grid of staffCount rows and one column)
    // and answers its top island.
    graph::Island* nextColumn (const Score& score);
    // The island of island's column at staff n (1 to staffCount); null when there is none.
    graph::Island* islandOfStaff (graph::Node* island, int n) const;
    // The token of a note, clef, key, meter or barline item on staff index s (from 0), with
    // its notes, links, tie and marks; null for other items or a staff index out of range.
    graph::Token* makeToken (const ScoreData* item, int s, Ratio step, graph::ChordToken* tieFrom,
                             graph::ChordToken* previous);
    // The note node of a further note of a chord, with its tie; the caller links it.
    graph::NoteNode* addNoteToChord (const NoteData& note, int s, Ratio step, graph::ChordToken* tieFrom);
    // The staff offset of a rest of voice on staff, from the staff's voice order.
    std::int32_t restPosition (std::int32_t staff, std::int32_t voice) const;

    const graph::AnalysisNodeFactory& getAnalysisNodes() const noexcept { return analysisNodes; }

    graph::Island* columnTop = nullptr;
    menc::Array<ClefCode> staffClefs;
    std::int32_t firstStaff = 0;
    std::int32_t lastStaff = 0;
    std::int32_t staffCount = 0;
    ScoreInfo scoreInfo;
    std::int32_t beamStyle = 1;
    menc::Array<Info> voiceInfos;
    // Set by a load whose graph part was damaged.
    bool loadFailed = false;

protected:
    void begin (const Score& score) override;
    void prepareMoments (const Score& score, std::vector<Ratio>& steps,
                         std::vector<ScoreDataList>& itemLists) override;
    void moment (const Score& score, Ratio step, const ScoreDataList& items) override;
    void scoreWalkerFinalize (const Score& score, bool failed) override;
    // The build only reads the items and moves entries between the moments' lists, so the
    // deferred walk lends it the score's items instead of copying them.
    bool copiesDeferredItems() const override { return false; }

private:
    // The tie from a note of tieFrom to note (same letter, accidental and octave).
    void tie (graph::ChordToken* tieFrom, graph::NoteNode* noteNode, const NoteData& note, int s);
    ClefCode clefOfStaffIndex (int s) const noexcept;
    // A note node placed on staff index s: its staff pitch under the clef in force there.
    graph::NoteNode* placeNote (const NoteData& note, int s);
    // islandOfStaff (column, n) for the column of the moment being built.
    graph::Island* staffIsland (graph::Island* column, int n) const;

    const graph::AnalysisNodeFactory& analysisNodes;
    // The clef each note node of the build was placed under, so that a tie compares pitches
    // and not staff positions when the clef changes between the tied notes.
    PlacedClefs placedUnder;
    // The islands of the moment's column from the top, one per staff as far as they go.
    std::vector<graph::Island*> columnIslands;
};
} // namespace menc

// The ".mgf" score files: one archive whose root is the music graph with its score
// information and beam style.
bool writeMusicGraphArchive (juce::OutputStream& stream, menc::Music& music);
// Loads into an empty Music, charging what the load costs to the open context of the file;
// false when the archive or its graph is damaged or the context refuses a charge, in which
// case the graph is left empty (the context's getProblem names a refusal).
bool readMusicGraphArchive (juce::InputStream& stream, menc::Music& music, void* context, prim::OpenContext& open);
