#include "analysis/GraphToScoreDataHandler.h"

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

// The time of a tie chain from note on, and the marks of every chord token along it.
Ratio tieChain (const graph::NoteNode& first, std::vector<MarkCode>& marks)
{
    Ratio sum (0, 1);
    graph::VisitedNodes visited;
    for (const graph::NoteNode* note = &first; note != nullptr; note = note->nextTiedNote())
    {
        if (! visited.firstVisit (note))
        {
            reportCycle ("the ties");
            break;
        }
        const graph::ChordToken* chord = note->chordToken();
        if (chord == nullptr)
            break;
        sum += chord->duration;
        std::vector<graph::ArticulationMarking*> markings;
        chord->findAll (markings, graph::MarkingLink, graph::forward, false);
        for (const graph::ArticulationMarking* marking : markings)
            marks.push_back (marking->mark);
    }
    return sum;
}
} // namespace

std::vector<graph::Island*> islandsOfColumn (const graph::Island* top)
{
    std::vector<graph::Island*> column;
    graph::VisitedNodes visited;
    for (graph::Node* node = const_cast<graph::Island*> (top); node != nullptr;
         node = node->next (graph::InstantWiseLink, graph::forward))
    {
        auto* island = dynamic_cast<graph::Island*> (node);
        if (island == nullptr)
            break;
        if (! visited.firstVisit (island))
        {
            reportCycle ("the islands of a column");
            break;
        }
        column.push_back (island);
    }
    return column;
}

std::vector<graph::Token*> tokensOfIsland (const graph::Island* island)
{
    std::vector<graph::Token*> tokens;
    if (island != nullptr)
        island->findAll (tokens, graph::TokenLink, graph::forward, false);
    return tokens;
}

//==============================================================================
GraphToScoreDataHandler::GraphToScoreDataHandler (const Music& musicToWalk)
    : music (musicToWalk)
{
}

void GraphToScoreDataHandler::walk()
{
    voices.clear();
    const auto& staves = music.orderedVoicesPerStaff;
    for (int staff = 1; staff < staves.size(); ++staff)
    {
        const auto& ids = staves.getReference (staff);
        for (int i = ids.size(); --i >= 0;)
            voices.push_back (ids[i]);
    }

    const juce::StringArray partNames (music.scoreInfo.partNames);
    begin (music.scoreInfo.title, music.scoreInfo.number.getIntValue(), partNames.size(), partNames);

    std::vector<ClefCode> clefs;
    graph::VisitedNodes visited;
    for (graph::Node* node = music.getTop(); node != nullptr; node = node->next (graph::PartWiseLink, graph::forward))
    {
        auto* island = dynamic_cast<graph::Island*> (node);
        if (island == nullptr)
            break;
        if (! visited.firstVisit (island))
        {
            reportCycle ("the islands of the top row");
            break;
        }
        ScoreDataList records (true);
        instantToScoreData (island, clefs, records, followTies);
        event (instantOnset (island), instantDuration (island), records, island);
    }
    end();
}

//==============================================================================
int GraphToScoreDataHandler::instantKind (const graph::Island* top)
{
    for (const graph::Island* island : islandsOfColumn (top))
        for (const graph::Token* token : tokensOfIsland (island))
        {
            switch (token->kind)
            {
                case graph::NodeKind::BarlineToken:      return barlineInstant;
                case graph::NodeKind::ClefToken:         return clefInstant;
                case graph::NodeKind::ChordToken:        return chordInstant;
                case graph::NodeKind::MeterToken:        return meterInstant;
                case graph::NodeKind::KeySignatureToken: return keyInstant;
                default:                                 break;
            }
        }
    return noTokens;
}

Ratio GraphToScoreDataHandler::instantOnset (const graph::Island* top)
{
    for (const graph::Island* island : islandsOfColumn (top))
        for (const graph::Token* token : tokensOfIsland (island))
            if (const auto* chord = dynamic_cast<const graph::ChordToken*> (token))
                return chord->beat;
    return Ratio();
}

Ratio GraphToScoreDataHandler::instantDuration (const graph::Island* top)
{
    const Ratio zero (0, 1);
    if (instantKind (top) != chordInstant)
        return zero;
    for (const graph::Island* island : islandsOfColumn (top))
        for (const graph::Token* token : tokensOfIsland (island))
            if (const auto* chord = dynamic_cast<const graph::ChordToken*> (token))
                if (chord->instantDuration != zero)
                    return chord->instantDuration;
    return zero;
}

int GraphToScoreDataHandler::instantToScoreData (const graph::Island* top, std::vector<ClefCode>& clefs,
                                                 ScoreDataList& out, bool follow)
{
    const std::vector<graph::Island*> column = islandsOfColumn (top);
    for (std::size_t staff = 0; staff < column.size(); ++staff)
    {
        if (staff == clefs.size())
            clefs.push_back (0);
        const std::vector<graph::Token*> tokens = tokensOfIsland (column[staff]);
        if (! tokens.empty())
            if (const auto* clef = dynamic_cast<const graph::ClefToken*> (tokens.front()))
                clefs[staff] = clef->clef;
    }

    const int kind = instantKind (top);
    for (std::size_t staff = 0; staff < column.size(); ++staff)
        for (const graph::Token* token : tokensOfIsland (column[staff]))
        {
            if (const auto* key = dynamic_cast<const graph::KeySignatureToken*> (token))
                out.add (new KeyData (key->key, 0, 0));
            else if (const auto* clef = dynamic_cast<const graph::ClefToken*> (token))
                out.add (new ClefData (clef->clef, 0, 0));
            else if (const auto* meter = dynamic_cast<const graph::MeterToken*> (token))
                out.add (new MeterData (static_cast<MeterKindCode> (meter->meter), 0, 0));
            else if (const auto* chord = dynamic_cast<const graph::ChordToken*> (token))
                chordTokenToNoteData (out, *chord, clefs[staff], follow);
        }
    return kind;
}

int GraphToScoreDataHandler::chordTokenToNoteData (ScoreDataList& out, const graph::ChordToken& token, ClefCode clef,
                                                   bool follow)
{
    std::vector<graph::ArticulationMarking*> markings;
    token.findAll (markings, graph::MarkingLink, graph::forward, false);
    const std::vector<graph::NoteNode*> notes = token.noteNodes();

    for (graph::NoteNode* note : notes)
    {
        // Its record was made where the tie began, with the whole chain's duration. The other
        // notes of the token are struck here and still count.
        if (follow && note->previousTiedNote() != nullptr)
            continue;

        auto record = std::make_unique<NoteData>();
        record->beat = token.beat;
        record->setDuration (token.duration);
        record->voice = token.cachedVoiceId;
        record->setPitch (note->pitch.toPitch (clef));
        record->node = note;
        for (const graph::ArticulationMarking* marking : markings)
            record->marks.push_back (marking->mark);

        if (follow && note->nextTiedNote() != nullptr)
            record->setDuration (tieChain (*note, record->marks));

        out.add (record.release());
    }
    return static_cast<int> (notes.size());
}
} // namespace menc
