#pragma once

#include "analysis/graph/AnalysisToken.h"

#include <vector>

namespace analysistest
{
using namespace graph;

struct Voice
{
    int position;
    bool rest;
    bool locked;
};

// Two staves of two-voice chords over an analysis row, one column per entry of columns
// (soprano and alto on the upper staff, tenor and bass on the lower). Each column's
// analysis token refers to the notes of its instant, as the checker leaves them.
struct FourPartScore : MusicGraph
{
    explicit FourPartScore (const std::vector<std::vector<Voice>>& columns)
    {
        makeIslandGrid (2, int (columns.size()));
        fillAnalysisRow (analysisNodeFactory());

        auto* column = dynamic_cast<Island*> (top);
        for (const auto& voices : columns)
        {
            AnalysisToken* token = columnAnalysisToken (column);
            Island* staff = column;
            for (size_t v = 0; v < voices.size(); v += 2)
            {
                auto* chord = new ChordToken;
                chord->duration = Ratio (1, 4);
                staff->addLink (chord, TokenLink, forward);
                for (size_t i = v; i < v + 2 && i < voices.size(); ++i)
                    token->noteNodes.add (note (chord, voices[i]));
                staff = dynamic_cast<Island*> (staff->next (InstantWiseLink, forward));
            }
            tokens.push_back (token);
            column = dynamic_cast<Island*> (column->next (PartWiseLink, forward));
        }
    }

    static NoteNode* note (ChordToken* chord, const Voice& voice)
    {
        auto* n = new NoteNode;
        n->pitch = StaffPitchWord (voice.position, Accidental::natural);
        n->pitch.setRest (voice.rest);
        n->locked = voice.locked;
        chord->addLink (n, NoteLink, forward);
        return n;
    }

    std::vector<AnalysisToken*> tokens;
};
} // namespace analysistest
