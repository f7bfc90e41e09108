#include "analysis/graph/AnalysisToken.h"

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

int AnalysisToken::countIncompleteNotes() const noexcept
{
    int count = 0;
    for (const NoteNode* note : noteNodes)
        if (note != nullptr && note->isIncomplete())
            ++count;
    return count;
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
