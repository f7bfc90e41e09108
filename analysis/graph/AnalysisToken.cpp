/*
 * Decides which of an analysis token's three entries a reader gets, keeps a container's displayed
 * index on a markup token that may be shown, and archives the three node classes. The entry choice
 * is layered: the role picks a branch, which may ask whether the student works independently,
 * which may fall back to override or automatic. Ownership runs one way, since a token deletes its
 * container and the container deletes its markup tokens. What each class passes to serialize and
 * to archivedReferences has to stay in step with that ownership.
 */
#include "analysis/graph/AnalysisToken.h"

#include "music/archive/TwoWayArchive.h"

namespace graph
{
// The container's destructor removes its links to this token, which still works here because the
// Token base is destroyed only after this body has run.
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

// The reference is writable, so with an empty override any change made through it lands in the
// automatic analysis. To begin an override, write to overrideAnalysis itself.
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
    // The cast is sound because this object is not const. It keeps the role switch in one place,
    // so both overloads always agree.
    return const_cast<AnalysisEntry&> (static_cast<const AnalysisToken&> (*this).analysisForRole());
}

const AnalysisEntry& AnalysisToken::analysisForRole() const
{
    switch (role)
    {
        // For example, role 1 on an independent token gives the student entry. On a dependent
        // token with an empty override it gives the automatic one.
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
    // After releaseOwned the list is empty and nothing is deleted here, which leaves the markup
    // tokens to whoever called it.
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
    // The search follows list order, so it finds the nearest later position only while
    // validIndecies ascends. With positions 1 and 4, an index of 2 moves to 4, while 5 matches
    // nothing and wraps to 1.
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
    // Validation compares with validIndecies alone, not with the number of markup tokens. A list
    // holding just 3 beside two markup tokens gives index 3, which this check turns into null.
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

//==============================================================================
namespace graph
{
void AnalysisToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("Style", style);
    archive.bind ("Role", role);
    archive.bind ("AnalysisLocked", analysisLocked);
    archive.bind ("SonorityLocked", sonorityLocked);
    // The archive also receives the flag that makes studentAnalysis the displayed entry, so a
    // reloaded token shows the same one. The per-note codes are not bound here.
    archive.bind ("IndependentStudentAnalysis", independentStudentAnalysis);
    archive.bind ("AutomaticAnalysis", automaticAnalysis);
    archive.bind ("OverrideAnalysis", overrideAnalysis);
    archive.bind ("StudentAnalysis", studentAnalysis);
    archive.bind ("NoteNodes", noteNodes);
    archive.bind ("Flags", flags);
}

void MarkupToken::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    // The mirrored nodes may be of any node class, so their references carry the class.
    static const auto classes = musicNodeClasses (analysisNodeFactory());
    // The binding works on a vector, so the nodes pass through this copy. When saving, the copy is
    // simply dropped.
    std::vector<Node*> mirrored (mirrorSelectionNodes.begin(), mirrorSelectionNodes.end());
    auto mirroredBinding = polymorphicPointers (mirrored, classes);
    // The member list is replaced only when a load has bound the name; otherwise it keeps what it
    // held.
    if (archive.bind ("mirrorSelectionNodes", mirroredBinding) && archive.isLoading())
    {
        mirrorSelectionNodes.clear();
        for (Node* node : mirrored)
            mirrorSelectionNodes.add (node);
    }
    archive.bind ("parentAnalysisToken", parentAnalysisToken);
    archive.bind ("parentContainer", parentContainer);
    archive.bind ("annotation", annotation);
    archive.bind ("notes", archiveList (notes));
    archive.bind ("colorizedNotes", archiveList (colorizedNotes));
    archive.bind ("intervalString", intervalString);
    archive.bind ("analysisType", analysisType);
}

void MarkupTokenContainer::serialize (TwoWayArchive& archive)
{
    Token::serialize (archive);
    archive.bind ("markupTokens", archiveList (markupTokens));
    archive.bind ("parentAnalysisToken", parentAnalysisToken);
    // The spelling inside the quotes is the archived name, so correcting it would stop existing
    // archives from matching.
    archive.bind ("validIndecies", validIndecies);
    archive.bind ("indexToDisplay", indexToDisplay);
}

void AnalysisToken::archivedReferences (std::vector<Node*>& referred, std::vector<Node*>&) const
{
    referred.insert (referred.end(), noteNodes.begin(), noteNodes.end());
}

// Null parents and null list entries are passed on as they are, so the receiver must cope with
// them.
void MarkupToken::archivedReferences (std::vector<Node*>& referred, std::vector<Node*>&) const
{
    referred.insert (referred.end(), mirrorSelectionNodes.begin(), mirrorSelectionNodes.end());
    referred.push_back (parentAnalysisToken);
    referred.push_back (parentContainer);
    referred.insert (referred.end(), notes.begin(), notes.end());
    referred.insert (referred.end(), colorizedNotes.begin(), colorizedNotes.end());
}

void MarkupTokenContainer::archivedReferences (std::vector<Node*>& referred, std::vector<Node*>& owned) const
{
    referred.push_back (parentAnalysisToken);
    // These are the nodes the destructor deletes, hence owned; the parent token is merely referred
    // to.
    owned.insert (owned.end(), markupTokens.begin(), markupTokens.end());
}

void AnalysisNodes::addArchiveClasses (ArchiveClassList<Node>& classes) const
{
    classes.add<AnalysisToken> ("AnalysisToken")
        .add<MarkupToken> ("MarkupToken")
        .add<MarkupTokenContainer> ("MarkupTokenContainer");
}
} // namespace graph
