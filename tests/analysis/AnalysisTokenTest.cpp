/*
 * Tests how an analysis token chooses among its automatic, override and student entries, and how
 * tokens, markup containers and markup are owned and freed. The ownership tests hang counted
 * markup under a token through attachContainer(), destroy the token, the container or the whole
 * graph, and compare the count of destructor calls with the number attached. An exact count
 * catches both a leak and a second deletion. The remaining tests cover default values, the choice
 * of the markup position to show, and the classes the node factory makes.
 */
#include "analysis/graph/AnalysisToken.h"

#include <gtest/gtest.h>

namespace analysis_analysis_token_test
{

using namespace graph;

namespace
{
// A markup token that counts its destructions.
struct CountedMarkup : MarkupToken
{
    // Keeps a reference, so the counter must outlive the token. The tests declare their counter
    // before the token or graph, which is then destroyed first.
    explicit CountedMarkup (int& deletions) : deleted (deletions) {}
    ~CountedMarkup() override { ++deleted; }
    int& deleted;
};

AnalysisEntry entryOfDegree (ScaleDegreeCode degree)
{
    AnalysisEntry entry;
    entry.setScaleDegree (degree);
    return entry;
}

// A container linked to its token the way the grading flow does it, with count markup
// tokens.
MarkupTokenContainer* attachContainer (AnalysisToken& token, int count, int& deletions)
{
    // Created with plain new and never deleted by the helper: once linked, the container is freed
    // along with the token. The link and the parent pointer are separate, and both are set here.
    auto* container = new MarkupTokenContainer;
    token.addLink (container, TokenLink, forward);
    container->parentAnalysisToken = &token;
    for (int i = 0; i < count; ++i)
    {
        auto* markup = new CountedMarkup (deletions);
        markup->parentContainer = container;
        markup->parentAnalysisToken = &token;
        container->markupTokens.add (markup);
    }
    return container;
}
} // namespace

TEST (AnalysisToken, Defaults)
{
    AnalysisToken token;
    EXPECT_EQ (token.kind, NodeKind::AnalysisToken);
    EXPECT_TRUE (token.isIndependent());
    EXPECT_FALSE (token.isDependent());
    EXPECT_FALSE (token.isAnalysisLocked());
    EXPECT_TRUE (token.automaticAnalysis.isEmpty());
    // The number reads -1 until the automatic entry is given a sonority number.
    EXPECT_EQ (token.automaticAnalysisNumber(), -1);
    token.automaticAnalysis.setSonorityNumber (4);
    EXPECT_EQ (token.automaticAnalysisNumber(), 4);
    EXPECT_EQ (token.describe(), "(Token)");
    EXPECT_EQ (token.label(), "Analysis:");
    EXPECT_EQ (nodeKindName (MarkupToken().kind), "unknown node");
    // The container reports NodeKind::MarkupToken as its kind, so that value does not imply an
    // object of class MarkupToken.
    EXPECT_EQ (MarkupTokenContainer().kind, NodeKind::MarkupToken);
    EXPECT_EQ (MarkupTokenContainer().indexToDisplay, -1);
}

TEST (AnalysisToken, EntryChoiceByRoleAndMode)
{
    // The enumerators double as indexes into entries[] below, so the order of both lists must stay
    // the same.
    enum Which { automatic, override, student };
    struct Case
    {
        std::int32_t role;
        bool independent;
        bool overrideSet;
        Which forRole;
    };
    // Role 3 takes the override, empty or not. Roles 1 and 2 take the student entry, but only when
    // the token is independent. Everything else, including 7 and -1, takes the override if set and
    // the automatic entry if not: { 1, false, false } gives automatic, { 2, false, true } gives
    // override.
    const Case cases[] = {
        { 0, true, false, automatic },  { 0, true, true, override },   { 0, false, true, override },
        { 1, true, false, student },    { 2, true, true, student },    { 1, false, false, automatic },
        { 2, false, true, override },   { 3, true, false, override },  // the override even when empty
        { 3, false, true, override },   { 7, true, false, automatic }, { -1, true, true, override },
    };
    for (const Case& c : cases)
    {
        AnalysisToken token;
        token.role = c.role;
        token.independentStudentAnalysis = c.independent;
        // A scale degree alone is enough for the override to count as set.
        if (c.overrideSet)
            token.overrideAnalysis = entryOfDegree (82);
        const AnalysisEntry* entries[] = { &token.automaticAnalysis, &token.overrideAnalysis, &token.studentAnalysis };
        const AnalysisEntry* automaticOrOverride = c.overrideSet ? entries[override] : entries[automatic];
        EXPECT_EQ (&token.automaticOrOverride(), automaticOrOverride);
        // The display choice ignores the role: { 3, true, false } shows the student entry although
        // the role picks the override.
        EXPECT_EQ (&token.analysisForDisplay(), c.independent ? entries[student] : automaticOrOverride);
        EXPECT_EQ (&token.analysisForRole(), entries[c.forRole]) << c.role << " " << c.independent;
        const AnalysisToken& constant = token;
        EXPECT_EQ (&constant.analysisForRole(), entries[c.forRole]);
    }
}

TEST (MarkupTokenContainer, DisplayedMarkupToken)
{
    struct Case
    {
        std::vector<std::int32_t> valid;
        std::int32_t index;
        std::int32_t validated;
    };
    // An index that is not valid moves up to a valid one, or back to 2 when none is higher: with {
    // 2, 5 }, 3 becomes 5 and 7 becomes 2. With no valid positions it becomes -1 and nothing is
    // shown.
    const Case cases[] = {
        { { 2, 5 }, 3, 5 }, { { 2, 5 }, 7, 2 }, { { 2, 5 }, 5, 5 }, { { 2, 5 }, -1, 2 },
        { { 5, 2 }, 3, 5 }, { { 4 }, 4, 4 },    { {}, 3, -1 },      { {}, -1, -1 },
    };
    for (const Case& c : cases)
    {
        int deletions = 0;
        AnalysisToken token;
        // Six markup tokens cover positions 0 to 5, so every valid position in the table exists.
        MarkupTokenContainer* container = attachContainer (token, 6, deletions);
        for (std::int32_t position : c.valid)
            container->validIndecies.add (position);
        container->indexToDisplay = c.index;
        // The call also corrects indexToDisplay, so the index is compared only afterwards.
        MarkupToken* shown = container->displayedMarkupToken();
        EXPECT_EQ (container->indexToDisplay, c.validated);
        EXPECT_EQ (shown, c.validated < 0 ? nullptr : container->markupTokens[c.validated]);
    }
}

TEST (MarkupTokenContainer, PositionOutsideTheMarkupGivesNull)
{
    int deletions = 0;
    AnalysisToken token;
    MarkupTokenContainer* container = attachContainer (token, 2, deletions);
    // Position 4 is listed as valid but only 0 and 1 exist. The index still moves to 4, and the
    // lookup yields null.
    container->validIndecies.add (4);
    EXPECT_EQ (container->displayedMarkupToken(), nullptr);
    EXPECT_EQ (container->indexToDisplay, 4);
}

TEST (AnalysisToken, DeletingTheTokenFreesItsMarkup)
{
    int deletions = 0;
    auto* island = new Island;
    auto* token = new AnalysisToken;
    island->addLink (token, TokenLink, forward);
    attachContainer (*token, 3, deletions);
    EXPECT_NE (token->markupContainer(), nullptr);
    delete token;
    EXPECT_EQ (deletions, 3);
    EXPECT_TRUE (island->links.isEmpty());
    delete island;
}

TEST (AnalysisToken, DeletingTheContainerUnlinksIt)
{
    int deletions = 0;
    // The token outlives its container here, so a link left behind would lead its destructor to
    // freed memory.
    AnalysisToken token;
    MarkupTokenContainer* container = attachContainer (token, 2, deletions);
    delete container;
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (token.markupContainer(), nullptr);
    EXPECT_TRUE (token.links.isEmpty());
}

TEST (AnalysisToken, GraphOwnsTokensAndMarkup)
{
    int deletions = 0;
    {
        MusicGraph g;
        // Three columns with two markup tokens each account for the 6 deletions expected after
        // clear().
        g.makeIslandGrid (2, 3);
        g.fillAnalysisRow (analysisNodeFactory());
        for (Node* island = g.getTop(); island != nullptr; island = island->next (PartWiseLink, forward))
        {
            AnalysisToken* token = columnAnalysisToken (island);
            ASSERT_NE (token, nullptr);
            EXPECT_NE (token->island(), nullptr);
            attachContainer (*token, 2, deletions);
        }
        g.clear(); // everything once, the containers with the graph and not again by their tokens
        EXPECT_EQ (deletions, 6);
        // The graph is filled again after clear(), and the closing brace then runs its destructor,
        // adding one to the count.
        g.makeIslandGrid (1, 2);
        g.fillAnalysisRow (analysisNodeFactory());
        attachContainer (*columnAnalysisToken (g.getTop()), 1, deletions);
    }
    EXPECT_EQ (deletions, 7); // the destructor frees the same way
}

TEST (AnalysisToken, RemoveAnalysisTokensFreesTheirMarkup)
{
    int deletions = 0;
    MusicGraph g;
    g.makeIslandGrid (1, 4);
    g.fillAnalysisRow (analysisNodeFactory());
    Node* second = g.getTop()->next (PartWiseLink, forward);
    attachContainer (*columnAnalysisToken (second), 2, deletions);
    g.removeAnalysisTokens();
    EXPECT_EQ (deletions, 2);
    for (Node* island = g.getTop(); island != nullptr; island = island->next (PartWiseLink, forward))
        EXPECT_EQ (columnAnalysisToken (island), nullptr);
}

TEST (AnalysisToken, FactoryMakesTheRealClasses)
{
    const AnalysisNodeFactory& factory = analysisNodeFactory();
    // The factory hands back base pointers that the caller owns, hence the casts to check the real
    // class.
    std::unique_ptr<Token> token (factory.makeAnalysisToken());
    std::unique_ptr<Token> markup (factory.makeMarkupToken());
    std::unique_ptr<Token> container (factory.makeMarkupTokenContainer());
    EXPECT_NE (dynamic_cast<AnalysisToken*> (token.get()), nullptr);
    EXPECT_NE (dynamic_cast<MarkupToken*> (markup.get()), nullptr);
    EXPECT_NE (dynamic_cast<MarkupTokenContainer*> (container.get()), nullptr);
}

} // namespace analysis_analysis_token_test
