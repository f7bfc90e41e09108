/*
 * Walks a music graph instant by instant and turns each column of islands into score-data records.
 * walk() follows the top row, collects the column below each island and passes it to scanColumn,
 * which finds kind, onset and duration in the same pass that sends records to a RecordSink. The
 * static queries run that scan without a sink. The current clefs travel from column to column in a
 * vector kept by the caller, so columns have to be converted from left to right for pitches to be
 * read through the right clef.
 */
#include "analysis/GraphToScoreDataHandler.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace menc
{
namespace
{
void reportCycle (const char* what)
{
    std::cout << "Error: " << what << " of the music graph run in a circle; the walk stops there." << std::endl;
}

// Calls f with every node that a link of the label leads to from node, in link order.
template <class F>
void forEachForward (const graph::Node* node, std::int32_t label, F&& f)
{
    // The list may also hold links that arrive at the node, hence the test of from. Links to the
    // node itself or to nothing are skipped, so f never receives null.
    for (const graph::Link* link : node->links)
        if (link->label == label && link->from == node && link->to != node && link->to != nullptr)
            f (link->to);
}

bool isToken (std::int32_t kind) noexcept
{
    // The range test depends on the numeric order of NodeKind: a token kind placed outside Token
    // to MeterToken has to be named here, or the scans will pass over it.
    return (kind >= graph::NodeKind::Token && kind <= graph::NodeKind::MeterToken)
           || kind == graph::NodeKind::AnalysisToken || kind == graph::NodeKind::MarkupToken;
}

int instantKindOfToken (std::int32_t kind) noexcept
{
    switch (kind)
    {
        case graph::NodeKind::BarlineToken:      return GraphToScoreDataHandler::barlineInstant;
        case graph::NodeKind::ClefToken:         return GraphToScoreDataHandler::clefInstant;
        case graph::NodeKind::ChordToken:        return GraphToScoreDataHandler::chordInstant;
        case graph::NodeKind::MeterToken:        return GraphToScoreDataHandler::meterInstant;
        case graph::NodeKind::KeySignatureToken: return GraphToScoreDataHandler::keyInstant;
        // Analysis and markup tokens land here, so they do not decide a column's kind and the scan
        // goes on to later tokens.
        default:                                 return GraphToScoreDataHandler::noTokens;
    }
}

// The time of a tie chain from note on, and the marks of every chord token along it.
Ratio tieChain (const graph::NoteNode& first, std::vector<MarkCode>& marks)
{
    // The sum starts at 0/1 and takes in the first note too: durations 1/4 and 1/8 give 3/8.
    Ratio sum (0, 1);
    graph::VisitedNodes visited;
    for (const graph::NoteNode* note = &first; note != nullptr; note = note->nextTiedNote())
    {
        // A chain that closes on itself ends here with each note counted once.
        if (! visited.firstVisit (note))
        {
            reportCycle ("the ties");
            break;
        }
        const graph::ChordToken* chord = note->chordToken();
        // A note without a chord token ends the chain; the sum so far stands.
        if (chord == nullptr)
            break;
        sum += chord->duration;
        forEachForward (chord, graph::MarkingLink, [&marks] (graph::Node* n)
        {
            if (n->kind == graph::NodeKind::ArticulationMarking)
                marks.push_back (static_cast<const graph::ArticulationMarking*> (n)->mark);
        });
    }
    return sum;
}

// Where a column's records go. Without a pool every record is made on the heap and handed
// to the list. With one (the walk's own), note records come from the pool and are reused
// from instant to instant, the list only borrows them, and the rarer key, clef and meter
// records are owned by a second list emptied with it.
struct RecordSink
{
    explicit RecordSink (ScoreDataList& list) noexcept : out (list) {}

    // A note record with every field the walk sets still to be set; the list holds it.
    NoteData& addNote()
    {
        if (pool == nullptr)
        {
            auto* record = new NoteData();
            out.add (record);
            return *record;
        }
        // The pool grows only when all its records are in use: after an instant of four notes, one
        // of three reuses the first three. The records sit behind unique_ptr, so the addresses
        // already in the list stay valid when the vector moves its storage.
        if (used == pool->size())
            pool->push_back (std::make_unique<NoteData>());
        NoteData& record = *(*pool)[used++];
        out.add (&record);
        return record;
    }

    // Takes a record made with new. Without a second list, out is its only holder; with one, out
    // merely borrows it and the second list deletes it.
    void addOther (ScoreData* record)
    {
        out.add (record);
        if (others != nullptr)
            others->add (record);
    }

    // Empties the list before the next instant; pooled records are kept for reuse.
    void clear()
    {
        // The borrowing list is emptied first, so it never holds records that the second list has
        // already deleted.
        out.clear();
        if (others != nullptr)
            others->clear();
        used = 0;
    }

    ScoreDataList& out;
    std::vector<std::unique_ptr<NoteData>>* pool = nullptr;
    // Index of the next pooled record to hand out; the ones below it are in the list.
    std::size_t used = 0;
    ScoreDataList* others = nullptr;
    std::vector<MarkCode> marks; // the marks of the token being read
};

// Declared ahead because scanColumn calls it and its body comes later.
int chordTokenRecords (RecordSink& sink, const graph::ChordToken& token, ClefCode clef, bool follow);

// What one pass down a column finds: its kind, onset and duration, and, when asked, its
// score-data records with the clefs brought up to date.
struct ColumnScan
{
    int kind = GraphToScoreDataHandler::noTokens;
    // Keeps its default value when the column has no chord token.
    Ratio onset;
    Ratio duration { 0, 1 };
    bool durationFound = false;
};

// Either pointer may be null for a plain query, but a sink needs clefs as well, because chord
// tokens are read through the staff's entry.
ColumnScan scanColumn (const std::vector<graph::Island*>& column, std::vector<ClefCode>* clefs, RecordSink* out,
                       bool follow)
{
    ColumnScan scan;
    bool onsetFound = false;
    const Ratio zero (0, 1);
    for (std::size_t staff = 0; staff < column.size(); ++staff)
    {
        // Staves are visited from 0 up, so the list is at least staff entries long here and one
        // push is enough. A staff not met before starts with clef code 0.
        if (clefs != nullptr && staff == clefs->size())
            clefs->push_back (0);
        bool firstToken = true;
        forEachForward (column[staff], graph::TokenLink, [&] (graph::Node* node)
        {
            if (! isToken (node->kind))
                return;
            if (scan.kind == GraphToScoreDataHandler::noTokens)
                scan.kind = instantKindOfToken (node->kind);
            // Only a clef that is the island's first token changes the staff's current clef. This
            // comes before the switch so that chords further along are read through the new clef.
            // A clef behind another token still gives a record below.
            if (clefs != nullptr && firstToken && node->kind == graph::NodeKind::ClefToken)
                (*clefs)[staff] = static_cast<const graph::ClefToken*> (node)->clef;
            firstToken = false;

            switch (node->kind)
            {
                case graph::NodeKind::ChordToken:
                {
                    const auto* chord = static_cast<const graph::ChordToken*> (node);
                    if (! onsetFound)
                    {
                        onsetFound = true;
                        scan.onset = chord->beat;
                    }
                    // Goes on down the column past chords of 0/1: instant durations 0/1, 1/8 and
                    // 1/4 from the top give 1/8.
                    if (! scan.durationFound && chord->instantDuration != zero)
                    {
                        scan.durationFound = true;
                        scan.duration = chord->instantDuration;
                    }
                    if (out != nullptr)
                        chordTokenRecords (*out, *chord, (*clefs)[staff], follow);
                    break;
                }
                case graph::NodeKind::KeySignatureToken:
                    if (out != nullptr)
                        out->addOther (new KeyData (static_cast<const graph::KeySignatureToken*> (node)->key, 0, 0));
                    break;
                case graph::NodeKind::ClefToken:
                    if (out != nullptr)
                        out->addOther (new ClefData (static_cast<const graph::ClefToken*> (node)->clef, 0, 0));
                    break;
                case graph::NodeKind::MeterToken:
                    if (out != nullptr)
                        out->addOther (new MeterData (static_cast<MeterKindCode> (
                                                     static_cast<const graph::MeterToken*> (node)->meter), 0, 0));
                    break;
                default:
                    break;
            }
        });
    }
    // A chord may stand below a staff that opened with another token, such as a barline. The
    // column is then no chord instant and its duration goes back to 0/1, while the onset found
    // stays.
    if (scan.kind != GraphToScoreDataHandler::chordInstant)
        scan.duration = zero;
    return scan;
}
} // namespace

// Node must not be null, since null marks a free slot. Growing before the search keeps the table
// at most half full, so the probe below always reaches a free slot and ends. The first call makes
// 64 slots; with 32 nodes held, the next call doubles them, as 33 * 2 exceeds 64.
bool SeenNodes::firstVisit (const graph::Node* node)
{
    if ((count + 1) * 2 > slots.size())
        grow();
    const std::size_t mask = slots.size() - 1;
    // Masking replaces a modulo and needs a power of two as the size, which grow keeps by doubling
    // from 64. The shift drops low address bits that alignment tends to leave equal, and the
    // multiplication spreads the rest.
    std::size_t i = (reinterpret_cast<std::uintptr_t> (node) >> 4) * 0x9E3779B97F4A7C15ull & mask;
    while (slots[i] != nullptr)
    {
        if (slots[i] == node)
            return false;
        i = (i + 1) & mask;
    }
    slots[i] = node;
    ++count;
    return true;
}

void SeenNodes::clear()
{
    std::fill (slots.begin(), slots.end(), nullptr);
    count = 0;
}

// After the swap, old holds the previous slots. The count restarts at 0 because firstVisit counts
// each node again; the doubled table has room for them all, so these calls do not grow it further.
void SeenNodes::grow()
{
    std::vector<const graph::Node*> old (slots.empty() ? 64 : slots.size() * 2, nullptr);
    old.swap (slots);
    count = 0;
    for (const graph::Node* node : old)
        if (node != nullptr)
            firstVisit (node);
}

std::vector<graph::Island*> islandsOfColumn (const graph::Island* top)
{
    std::vector<graph::Island*> column;
    collectColumn (top, column);
    return column;
}

void collectColumn (const graph::Island* top, std::vector<graph::Island*>& column)
{
    column.clear();
    graph::VisitedNodes visited;
    // A null top gives an empty column. The cast is needed because the list holds non-const
    // islands.
    for (graph::Node* node = const_cast<graph::Island*> (top); node != nullptr;
         node = node->next (graph::InstantWiseLink, graph::forward))
    {
        if (node->kind != graph::NodeKind::Island)
            break;
        if (! visited.firstVisit (node))
        {
            reportCycle ("the islands of a column");
            break;
        }
        column.push_back (static_cast<graph::Island*> (node));
    }
}

std::vector<graph::Token*> tokensOfIsland (const graph::Island* island)
{
    std::vector<graph::Token*> tokens;
    if (island != nullptr)
        forEachForward (island, graph::TokenLink, [&tokens] (graph::Node* node)
        {
            if (isToken (node->kind))
                tokens.push_back (static_cast<graph::Token*> (node));
        });
    return tokens;
}

//==============================================================================
GraphToScoreDataHandler::GraphToScoreDataHandler (const Music& musicToWalk)
    : music (musicToWalk)
{
}

// The order matters to subclasses: the voice list is complete before begin, so begin may read it,
// and followTies is read anew for each instant, so begin may still change it.
void GraphToScoreDataHandler::walk()
{
    voices.clear();
    const auto& staves = music.orderedVoicesPerStaff;
    // Entry 0 is passed over; staves count from 1 here.
    for (int staff = 1; staff < staves.size(); ++staff)
    {
        const auto& ids = staves.getReference (staff);
        // Stored ids 1, 2, 3 are listed as 3, 2, 1.
        for (int i = ids.size(); --i >= 0;)
            voices.push_back (ids[i]);
    }

    const juce::StringArray partNames (music.scoreInfo.partNames);
    begin (music.scoreInfo.title, music.scoreInfo.number.getIntValue(), partNames.size(), partNames);

    // Lives across the whole walk, so a clef holds for its staff until another one replaces it.
    std::vector<ClefCode> clefs;
    std::vector<graph::Island*> column;
    SeenNodes visited;
    // One list for every instant, emptied after each event with its storage kept; its note
    // records come from a pool and are reused.
    ScoreDataList records;
    ScoreDataList codeRecords (true);
    std::vector<std::unique_ptr<NoteData>> notePool;
    RecordSink sink (records);
    sink.pool = &notePool;
    sink.others = &codeRecords;
    for (graph::Node* node = music.getTop(); node != nullptr; node = node->next (graph::PartWiseLink, graph::forward))
    {
        if (node->kind != graph::NodeKind::Island)
            break;
        if (! visited.firstVisit (node))
        {
            reportCycle ("the islands of the top row");
            break;
        }
        auto* island = static_cast<graph::Island*> (node);
        // Ends the life of the previous instant's records: pooled notes are about to be
        // overwritten and the others are deleted, so event must copy what it wants to keep.
        sink.clear();
        collectColumn (island, column);
        const ColumnScan scan = scanColumn (column, &clefs, &sink, followTies);
        event (scan.onset, scan.duration, records, island);
    }
    end();
}

//==============================================================================
int GraphToScoreDataHandler::instantKind (const graph::Island* top)
{
    // Each of these three queries collects and scans the column afresh. A null top gives an empty
    // column and so the default results.
    return scanColumn (islandsOfColumn (top), nullptr, nullptr, false).kind;
}

Ratio GraphToScoreDataHandler::instantOnset (const graph::Island* top)
{
    return scanColumn (islandsOfColumn (top), nullptr, nullptr, false).onset;
}

Ratio GraphToScoreDataHandler::instantDuration (const graph::Island* top)
{
    return scanColumn (islandsOfColumn (top), nullptr, nullptr, false).duration;
}

int GraphToScoreDataHandler::instantToScoreData (const graph::Island* top, std::vector<ClefCode>& clefs,
                                                 ScoreDataList& out, bool follow)
{
    // This sink has no pool, so the records are made on the heap and stay valid after the call.
    RecordSink sink (out);
    return scanColumn (islandsOfColumn (top), &clefs, &sink, follow).kind;
}

int GraphToScoreDataHandler::chordTokenToNoteData (ScoreDataList& out, const graph::ChordToken& token, ClefCode clef,
                                                   bool follow)
{
    RecordSink sink (out);
    return chordTokenRecords (sink, token, clef, follow);
}

namespace
{
// The marks are gathered once for the token and copied to each of its notes. The count covers all
// its notes, even those that get no record: with ties followed, a three-note chord with one note
// tied from before answers 3 and adds two records.
int chordTokenRecords (RecordSink& sink, const graph::ChordToken& token, ClefCode clef, bool follow)
{
    std::vector<MarkCode>& marks = sink.marks;
    marks.clear();
    forEachForward (&token, graph::MarkingLink, [&marks] (graph::Node* n)
    {
        if (n->kind == graph::NodeKind::ArticulationMarking)
            marks.push_back (static_cast<const graph::ArticulationMarking*> (n)->mark);
    });

    int count = 0;
    forEachForward (&token, graph::NoteLink, [&] (graph::Node* n)
    {
        if (n->kind != graph::NodeKind::Note)
            return;
        ++count;
        auto* note = static_cast<graph::NoteNode*> (n);
        // Its record was made where the tie began, with the whole chain's duration. The other
        // notes of the token are struck here and still count.
        if (follow && note->previousTiedNote() != nullptr)
            return;

        // A pooled record still holds values from an earlier instant, so the fields below are set
        // unconditionally; a field set only in some cases would leak its old value.
        NoteData& record = sink.addNote();
        record.beat = token.beat;
        record.setDuration (token.duration);
        record.voice = token.cachedVoiceId;
        record.setPitch (note->pitch.toPitch (clef));
        record.node = note;
        record.marks.assign (marks.begin(), marks.end());
        // Reached only by the first note of a chain, as continuing notes returned above. The
        // chain's sum replaces the token's own duration.
        if (follow && note->nextTiedNote() != nullptr)
            record.setDuration (tieChain (*note, record.marks));
    });
    return count;
}
} // namespace
} // namespace menc
