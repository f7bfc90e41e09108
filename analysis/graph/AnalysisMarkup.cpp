/*
 * Fills markup tokens with graded errors, hands them to the containers that own them, and decides
 * which ones may be displayed. A token passes through addMarkupToken once; from then on it follows
 * its container's parent analysis token and is deleted by clearMarkup. selectVisibleMarkup records
 * positions in the container's token list, so it has to run again after the tokens or the switches
 * change. Two walks along the analysis row gather its analysis tokens and reset note colours, each
 * with a visited set that ends circular links.
 */
#include "analysis/graph/AnalysisMarkup.h"

#include <iostream>

namespace graph
{
namespace
{
// Whether token may be handed to a container: a token already held by one (this or
// another) would be owned, and deleted, twice.
bool isHeldByAContainer (const MarkupToken& token, const MarkupTokenContainer& container)
{
    // The back pointer covers a token of another container; the list lookup covers one that is in
    // this list without its back pointer set. The const_cast only serves the pointer lookup.
    return token.parentContainer != nullptr || container.markupTokens.contains (const_cast<MarkupToken*> (&token));
}

void reportInvalidMarkupToken()
{
    std::cout << "ERROR: addMarkupToken() received invalid MarkupToken." << std::endl;
}

// The analysis token hung from island over TokenLink; null when none.
AnalysisToken* analysisTokenOf (const Node& island)
{
    AnalysisToken* token = nullptr;
    island.findFirst (token, TokenLink, forward);
    return token;
}
} // namespace

//==============================================================================
bool AnalysisToken::areAllNotesLocked() const noexcept
{
    // Tells a token with no notes, or only null ones, from one whose notes are all locked: both
    // get through the loop, but only the second may count as locked.
    bool anyNote = false;
    for (const NoteNode* note : noteNodes)
    {
        if (note == nullptr)
            continue;
        if (! note->locked)
            return false;
        anyNote = true;
    }
    return anyNote;
}

void AnalysisToken::setSonorityLocked (bool locked)
{
    // Only unlocking is checked. With three notes all locked the request is refused; once one of
    // them is unlocked the same call goes through.
    if (! locked && areAllNotesLocked())
    {
        std::cout << "Warning: trying to unlock sonority whose notes are all locked." << std::endl;
        return;
    }
    sonorityLocked = locked;
}

void AnalysisToken::setLocked (bool locked)
{
    // Locking is accepted in either mode; a refused unlock leaves the flag as it was.
    if (! locked && isDependent())
    {
        std::cout << "Warning: trying to unlock an analysis in derived mode." << std::endl;
        return;
    }
    analysisLocked = locked;
}

bool AnalysisToken::isGradable() const noexcept
{
    // One open half is enough: with the sonority locked and the analysis open, an independent
    // token is still gradable.
    if (sonorityLocked && analysisLocked)
        return false;
    return isIndependent();
}

//==============================================================================
bool MarkupToken::addMirrorSelectionNode (Node* node)
{
    if (node == nullptr)
        return false;
    // Keeps the list free of duplicates. A node already present still counts as success, so false
    // means a null node and nothing else.
    if (! mirrorSelectionNodes.contains (node))
        mirrorSelectionNodes.add (node);
    return true;
}

void MarkupTokenContainer::setParentAnalysisToken (AnalysisToken* token)
{
    // Without this return, a repeated call would unlink and relink the same token.
    if (token == parentAnalysisToken)
        return;
    // The old link goes before the new one is made, so the container is not left hanging from two
    // analysis tokens. A null token only detaches it.
    if (parentAnalysisToken != nullptr)
        removeLinksTo (parentAnalysisToken);
    if (token != nullptr)
        token->addLink (this, TokenLink, forward);
    parentAnalysisToken = token;
    // The markup tokens follow their container, so none keeps pointing at a token that may
    // be deleted without it.
    for (MarkupToken* markup : markupTokens)
        if (markup != nullptr)
            markup->parentAnalysisToken = token;
}

void MarkupTokenContainer::collectAnnotations (AnalysisErrorList& list) const
{
    // Appends without clearing list, so a caller can gather several containers into one.
    for (const MarkupToken* markup : markupTokens)
        if (markup != nullptr)
            list.push_back (markup->annotation);
}

void MarkupTokenContainer::clearMarkup()
{
    for (MarkupToken* markup : markupTokens)
        delete markup;
    markupTokens.clear();
    // The positions refer to the tokens just deleted, so they have to go with them; -1 matches no
    // position.
    validIndecies.clear();
    indexToDisplay = -1;
}

void MarkupTokenContainer::selectVisibleMarkup (MarkupTokenContainer* container, const MarkupSwitches* switches)
{
    if (container == nullptr)
        return;
    // Rebuilt from nothing on each call. With severities 4, 1, 3 in the list and only errors and
    // warnings switched on, the positions become 0 and 2. Null switches leave the list empty.
    container->validIndecies.clear();
    for (std::int32_t position = 0; position < container->markupTokens.size(); ++position)
    {
        const MarkupToken* markup = container->markupTokens[position];
        if (markup != nullptr && isSeverityShown (markup->annotation, switches))
            container->validIndecies.add (position);
    }
    // Comes after the loop because the index to display was chosen against the previous positions.
    container->validateIndexToDisplay();
}

//==============================================================================
bool isSeverityShown (const AnalysisError& error, const MarkupSwitches* switches)
{
    if (switches == nullptr)
        return false;
    switch (error.severity)
    {
        case ErrorSeverities::error:   return switches->showErrors();
        case ErrorSeverities::warning: return switches->showWarnings();
        case ErrorSeverities::remark:  return switches->showRemarks();
        case ErrorSeverities::comment: return switches->showComments();
        default:                       return false;
    }
}

bool addMarkupToken (MarkupTokenContainer* container, MarkupToken* token)
{
    // The held check needs a real container, so a null one passes here and gets its own message
    // below. Both checks come before the first write, which keeps a refused token unchanged.
    if (token == nullptr || (container != nullptr && isHeldByAContainer (*token, *container)))
    {
        reportInvalidMarkupToken();
        return false;
    }
    if (container == nullptr)
    {
        std::cout << "ERROR: addMarkupToken() received invalid MarkupTokenContainer." << std::endl;
        return false;
    }
    // A container without an analysis token leaves the token's own pointer as it was.
    if (container->parentAnalysisToken != nullptr)
        token->parentAnalysisToken = container->parentAnalysisToken;
    token->parentContainer = container;
    container->markupTokens.add (token);
    return true;
}

bool InitializeAnalysisMarkupToken (MarkupToken* token, MarkupTokenContainer* container,
                                    const AnalysisError& error, std::int32_t analysisType)
{
    if (token == nullptr || container == nullptr)
    {
        std::cout << "ERROR: InitializeAnalysisMarkupToken() received invalid"
                  << " MarkupToken or MarkupTokenContainer." << std::endl;
        return false;
    }
    // Refused before anything is written, so a token of another container keeps its error.
    if (isHeldByAContainer (*token, *container))
    {
        reportInvalidMarkupToken();
        return false;
    }
    token->annotation = error;
    token->analysisType = analysisType;
    // addMirrorSelectionNode turns away a null parent, and its result is ignored, so the token is
    // still added.
    token->addMirrorSelectionNode (container->parentAnalysisToken);
    return addMarkupToken (container, token);
}

void collectAnalysisTokens (Node* startNode, std::vector<AnalysisToken*>& list)
{
    if (! rewindInstantWise (startNode))
        return;
    VisitedNodes visited;
    for (Node* island = startNode; island != nullptr && visited.firstVisit (island);
         island = island->next (PartWiseLink, forward))
        if (AnalysisToken* token = columnAnalysisToken (island))
            list.push_back (token);
}

void resetMarkupNoteColours (Node* startNode)
{
    Node* row = nullptr;
    {
        // This set has its own scope because it already holds the row's first island when the
        // search stops. Sharing it with the walk below would end that walk at its first step.
        VisitedNodes visited;
        for (Node* node = startNode; node != nullptr && visited.firstVisit (node);
             node = node->next (InstantWiseLink, forward))
            if (analysisTokenOf (*node) != nullptr)
            {
                row = node;
                break;
            }
    }

    VisitedNodes visited;
    for (Node* island = row; island != nullptr && visited.firstVisit (island);
         island = island->next (PartWiseLink, forward))
    {
        const AnalysisToken* token = analysisTokenOf (*island);
        MarkupTokenContainer* container = token != nullptr ? token->markupContainer() : nullptr;
        // Only the displayed token is looked at; notes coloured by other tokens of the container
        // keep their colour.
        const MarkupToken* shown = container != nullptr ? container->displayedMarkupToken() : nullptr;
        if (shown == nullptr)
            continue;
        for (NoteNode* note : shown->colorizedNotes)
            if (note != nullptr)
                note->colour = colours::black;
    }
}
} // namespace graph
