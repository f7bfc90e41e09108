#include "analysis/graph/AnalysisToken.h"

#include "analysis/graph/AnalysisMarkup.h"

#include <iostream>

namespace graph
{
AnalysisToken::~AnalysisToken()
{
    // While a whole graph is destroyed its nodes have no links left, so a container that the
    // graph deletes itself is not found (and not deleted twice) here.
    delete markupContainer();
}

MarkupTokenContainer* AnalysisToken::markupContainer() const
{
    MarkupTokenContainer* container = nullptr;
    findFirst (container, TokenLink, forward);
    return container;
}

AnalysisEntry& AnalysisToken::automaticOrOverride()
{
    return overrideAnalysis.isEmpty() ? automaticAnalysis : overrideAnalysis;
}

const AnalysisEntry& AnalysisToken::automaticOrOverride() const
{
    return overrideAnalysis.isEmpty() ? automaticAnalysis : overrideAnalysis;
}

AnalysisEntry& AnalysisToken::analysisForDisplay()
{
    return isIndependent() ? studentAnalysis : automaticOrOverride();
}

const AnalysisEntry& AnalysisToken::analysisForDisplay() const
{
    return isIndependent() ? studentAnalysis : automaticOrOverride();
}

AnalysisEntry& AnalysisToken::analysisForRole()
{
    return const_cast<AnalysisEntry&> (static_cast<const AnalysisToken&> (*this).analysisForRole());
}

const AnalysisEntry& AnalysisToken::analysisForRole() const
{
    switch (role)
    {
        case 1:
        case 2:  return analysisForDisplay();
        case 3:  return overrideAnalysis;
        default: return automaticOrOverride();
    }
}

std::int32_t AnalysisToken::automaticAnalysisNumber() const noexcept
{
    return automaticAnalysis.getSonorityNumber();
}

bool AnalysisToken::areAllNotesLocked() const noexcept
{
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
    if (! locked && areAllNotesLocked())
    {
        std::cout << "Warning: trying to unlock sonority whose notes are all locked." << std::endl;
        return;
    }
    sonorityLocked = locked;
}

void AnalysisToken::setLocked (bool locked)
{
    if (! locked && isDependent())
    {
        std::cout << "Warning: trying to unlock an analysis in derived mode." << std::endl;
        return;
    }
    analysisLocked = locked;
}

bool AnalysisToken::isGradable() const noexcept
{
    if (sonorityLocked && analysisLocked)
        return false;
    return isIndependent();
}

//==============================================================================
bool MarkupToken::addMirrorSelectionNode (Node* node)
{
    if (node == nullptr)
        return false;
    if (! mirrorSelectionNodes.contains (node))
        mirrorSelectionNodes.add (node);
    return true;
}

//==============================================================================
MarkupTokenContainer::~MarkupTokenContainer()
{
    if (parentAnalysisToken != nullptr)
        removeLinksTo (parentAnalysisToken);
    for (MarkupToken* token : markupTokens)
        delete token;
    markupTokens.clear();
}

void MarkupTokenContainer::validateIndexToDisplay()
{
    if (validIndecies.isEmpty())
    {
        indexToDisplay = -1;
        return;
    }
    if (validIndecies.contains (indexToDisplay))
        return;
    for (const std::int32_t position : validIndecies)
        if (position >= indexToDisplay)
        {
            indexToDisplay = position;
            return;
        }
    indexToDisplay = validIndecies[0];
}

MarkupToken* MarkupTokenContainer::displayedMarkupToken()
{
    validateIndexToDisplay();
    if (indexToDisplay < 0 || indexToDisplay >= markupTokens.size())
        return nullptr;
    return markupTokens[indexToDisplay];
}

void MarkupTokenContainer::setParentAnalysisToken (AnalysisToken* token)
{
    if (token == parentAnalysisToken)
        return;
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
    for (const MarkupToken* markup : markupTokens)
        if (markup != nullptr)
            list.push_back (markup->annotation);
}

void MarkupTokenContainer::clearMarkup()
{
    for (MarkupToken* markup : markupTokens)
        delete markup;
    markupTokens.clear();
    validIndecies.clear();
    indexToDisplay = -1;
}

void MarkupTokenContainer::selectVisibleMarkup (MarkupTokenContainer* container, const MarkupSwitches* switches)
{
    if (container == nullptr)
        return;
    container->validIndecies.clear();
    for (std::int32_t position = 0; position < container->markupTokens.size(); ++position)
    {
        const MarkupToken* markup = container->markupTokens[position];
        if (markup != nullptr && isSeverityShown (markup->annotation, switches))
            container->validIndecies.add (position);
    }
    container->validateIndexToDisplay();
}

//==============================================================================
AnalysisToken* columnAnalysisToken (Node* node)
{
    return dynamic_cast<AnalysisToken*> (columnAnalysisTokenNode (node));
}

const AnalysisNodeFactory& analysisNodeFactory()
{
    static const AnalysisNodes factory;
    return factory;
}
} // namespace graph
