#pragma once

#include "analysis/graph/AnalysisToken.h"

#include <vector>

namespace analysistest
{
// A row of islands joined over PartWiseLink, owned by a plain graph; each island marked in
// withToken holds an analysis token over TokenLink, whose automatic analysis carries its
// column number as sonority number.
struct AnalysisRow
{
    explicit AnalysisRow (const std::vector<bool>& withToken)
    {
        for (std::size_t i = 0; i < withToken.size(); ++i)
        {
            auto* island = new graph::Island;
            if (! islands.empty())
                islands.back()->addLink (island, graph::PartWiseLink, graph::forward);
            islands.push_back (island);

            graph::AnalysisToken* token = nullptr;
            if (withToken[i])
            {
                token = new graph::AnalysisToken;
                island->addLink (token, graph::TokenLink, graph::forward);
                token->automaticAnalysis.setSonorityNumber (static_cast<int> (i));
            }
            tokens.push_back (token);
        }
        if (! islands.empty())
            graph.setTop (islands.front());
    }

    explicit AnalysisRow (int length) : AnalysisRow (std::vector<bool> (static_cast<std::size_t> (length), true)) {}

    graph::Graph graph;
    std::vector<graph::Island*> islands;
    std::vector<graph::AnalysisToken*> tokens; // null where an island has none
};

inline KeyCodeValue keyOf (LetterCode letter, ModeCode mode, AccidentalCode accidental = Accidental::natural)
{
    return KeyCode::fromPitchClassAndMode (PitchClasses::make (letter, accidental), mode);
}

// A direct entry in the key.
inline AnalysisEntry entryInKey (KeyCodeValue key)
{
    AnalysisEntry entry;
    entry.setKey (key);
    entry.addTonicization (AnalysisEntry::direct);
    return entry;
}
} // namespace analysistest
