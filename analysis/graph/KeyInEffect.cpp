/*
 * Finds the key that holds at a token by walking left through the analysis row until some entry
 * states one. The key search asks for one earlier token at a time, and each request steps across
 * islands until it meets a suitable token.
 */
#include "analysis/graph/KeyInEffect.h"

#include <iostream>

namespace
{
const AnalysisEntry& consultedEntry (const graph::AnalysisToken& token, int which)
{
    if (which == KeySource::forRole)
        return token.analysisForRole();
    if (which == KeySource::automaticOrOverride)
        return token.automaticOrOverride();
    return token.automaticAnalysis;
}

KeyCodeValue keyOf (const graph::AnalysisToken& token, PitchClass tonic, ModeCode mode, const char* kind)
{
    // Only the returned key gets the default; the entry keeps its empty mode. The printed number
    // counts from one, so stored sonority 4 is reported as 5.
    if (mode == Mode::none)
    {
        mode = Mode::major;
        std::cout << "Sonority " << (token.automaticAnalysisNumber() + 1) << ": empty " << kind
                  << " mode defaulted to major:" << pitchClassToText (tonic, TextStyles::symbols) << "-MAJOR"
                  << std::endl;
    }
    return KeyCode::fromPitchClassAndMode (tonic, mode);
}
} // namespace

graph::AnalysisToken* findPreviousAnalysisToken (const graph::AnalysisToken* token, bool skipLocked)
{
    if (token == nullptr)
        return nullptr;
    const graph::Node* island = token->island();
    if (island == nullptr)
        return nullptr;

    graph::VisitedNodes visited;
    // Marking the starting island first ends a circular row when the walk returns to it.
    visited.firstVisit (island);
    for (;;)
    {
        graph::Island* left = nullptr;
        if (! island->findFirst (left, graph::PartWiseLink, graph::backward) || ! visited.firstVisit (left))
            return nullptr;
        island = left;

        auto* candidate = dynamic_cast<graph::AnalysisToken*> (
            island->nextOfKind (graph::TokenLink, graph::forward, graph::NodeKind::AnalysisToken));
        if (candidate != nullptr && ! (skipLocked && candidate->isAnalysisLocked()))
            return candidate;
    }
}

KeyCodeValue keyInEffectAt (const graph::AnalysisToken* token, int which)
{
    graph::VisitedNodes visited;
    bool first = true;
    // Each step back starts with a fresh island set, so this token set is what stops a circle:
    // from A to B and back to A, the second A ends the loop.
    for (; token != nullptr && visited.firstVisit (token); token = findPreviousAnalysisToken (token, false))
    {
        const AnalysisEntry& entry = consultedEntry (*token, which);
        // A pivot's second key applies only after the pivot. If a direct C major entry pivots to G
        // major, its own token answers C major and the next one G major.
        if (! first && entry.isPivot() && entry.getKeyTonic2() != PitchClasses::none)
            return keyOf (*token, entry.getKeyTonic2(), entry.getKeyMode2(), "pivot");
        if (entry.isDirect() && entry.getKeyTonic() != PitchClasses::none)
            return keyOf (*token, entry.getKeyTonic(), entry.getKeyMode(), "direct");
        first = false;
    }
    return KeyCode::none;
}
