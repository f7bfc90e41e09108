/*
 * Checks what setAssessmentType does to a score: which answers, notes and sonorities it locks,
 * what it writes into or clears from the student entries, and which display style it picks. The
 * tests start from one prepared score whose first four tokens stand for different situations, so a
 * token's index tells which rule applies to it. State that influences the set-up, such as the
 * analysis type or the house flags, is put in place before the call. Tokens and notes are then
 * collected from the flow and compared with the expected result.
 */
#include "document/Vl2NotationFlow.h"

#include "analysis/RomanNumeralGrammar.h"
#include "analysis/graph/AnalysisMarkup.h"
#include "engraving/PieceFixtures.h"
#include "analysis/TypedRoman.h"
#include "NotationTokens.h"

#include <gtest/gtest.h>

namespace
{
using Flow = Vl2NotationFlow;

// Collects nodes and links together, then keeps the nodes that are notes. The links are gathered
// because the call fills both lists, and are then dropped. The returned pointers are borrowed from
// the flow's music, so the flow must be kept while they are used.
std::vector<graph::NoteNode*> notesOf (Flow& flow)
{
    std::vector<graph::Node*> nodes;
    std::vector<graph::Link*> links;
    flow.getMusic()->collectNodesAndLinks (nodes, links, nullptr, 0, -1);
    std::vector<graph::NoteNode*> notes;
    for (auto* node : nodes)
        if (auto* note = dynamic_cast<graph::NoteNode*> (node))
            notes.push_back (note);
    return notes;
}

// A four-chord cadence whose tokens hold the checker's answers; the second token's answer
// is inactive, the third has a teacher's override, every student entry holds a guess.
Flow::Ptr preparedScore (std::int16_t analysisType = 1)
{
    Flow::Ptr flow = new Flow (piecetest::context(), nullptr,
                               piecetest::musicOf ("S: E5 D5 E5 E5 |\nA: G4 G4 G4 G4 |\nT: C4 B3 C4 C4 |\nB: C3 G2 C3 C3 |\n"));
    // Stored before any assessment type is chosen, because the result of the set-up can depend on
    // it: with 4, tokens are locked that stay open with 1.
    flow->analysisType = analysisType;
    auto tokens = tokensOf (*flow);
    // A function that returns a value cannot use the fatal ASSERT macros, so this merely records a
    // failure; the indexing below still relies on the count.
    EXPECT_GE (tokens.size(), 4u);
    for (auto* token : tokens)
    {
        token->automaticAnalysis = roman ("C:I");
        token->automaticAnalysis.setRedundant (1);
        // The guess differs from all the answers used here (C:I, C:V and C:vi), so a leftover
        // guess cannot be mistaken for a given answer.
        token->studentAnalysis = roman ("C:IV");
        // Starts as false so that a later true must come from the set-up.
        token->independentStudentAnalysis = false;
    }
    // The inactive sonority's notes: the first two notes of the score stand for them.
    const auto notes = notesOf (*flow);
    EXPECT_GE (notes.size(), 2u);
    // The notes are replaced by a known pair, so that the check for locked notes has something to
    // look at.
    tokens[1]->noteNodes.clear();
    tokens[1]->noteNodes.add (notes[0]);
    tokens[1]->noteNodes.add (notes[1]);
    tokens[1]->automaticAnalysis = roman ("C:V");
    tokens[1]->automaticAnalysis.setInactive (true);
    tokens[2]->overrideAnalysis = roman ("C:vi");
    return flow;
}

// An empty list gives false, so a token without notes cannot pass as locked.
bool allNotesLocked (const graph::AnalysisToken& token)
{
    for (auto* note : token.noteNodes)
        if (note != nullptr && ! note->locked)
            return false;
    return ! token.noteNodes.isEmpty();
}

// Not the opposite of allNotesLocked: with one of two notes locked both return false, and for an
// empty list this one returns true.
bool noNoteLocked (const graph::AnalysisToken& token)
{
    for (auto* note : token.noteNodes)
        if (note != nullptr && note->locked)
            return false;
    return true;
}
} // namespace

TEST (AssessmentSetup, RomanAnalysisLocksEveryNoteAndEmptiesStudentEntries)
{
    auto flow = preparedScore();
    // Both flags are switched on first, so finding them off afterwards shows that the set-up
    // cleared them.
    flow->house->showInScoreGraphics = flow->house->showAnalysisMarkup = true;
    flow->setAssessmentType (AssessmentTypes::romanAnalysis);

    EXPECT_EQ (flow->Type, AssessmentTypes::romanAnalysis);
    // The expected points come from the same defaults for this type, so the test checks that they
    // were applied without repeating their values.
    PointDistribution defaults;
    defaults.setDefaultPointsAndErrors (AssessmentTypes::romanAnalysis);
    EXPECT_EQ (flow->pointDistribution, defaults);
    EXPECT_EQ (flow->house->assessmentType, AssessmentTypes::romanAnalysis);
    EXPECT_FALSE (flow->house->showInScoreGraphics);
    EXPECT_FALSE (flow->house->showAnalysisMarkup);
    EXPECT_TRUE (flow->lockSystems);
    EXPECT_EQ (flow->theoryLineDisplayStyle, 1);

    const auto notes = notesOf (*flow);
    ASSERT_FALSE (notes.empty());
    for (auto* note : notes)
        EXPECT_TRUE (note->locked);

    const auto tokens = tokensOf (*flow);
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (tokens[i]->role, 2);
        EXPECT_TRUE (tokens[i]->isSonorityLocked());
        // The third token's override does not exempt it from any of these; it counts as open, like
        // the first and last.
        EXPECT_TRUE (tokens[i]->isIndependent());
        EXPECT_TRUE (tokens[i]->studentAnalysis.isEmpty());
        // Only the inactive answer is given; merely redundant ones (1) stay open.
        EXPECT_EQ (tokens[i]->isAnalysisLocked(), i == 1);
    }
}

TEST (AssessmentSetup, RomanCompositionGivesTheAnswerAndLeavesNotesEditable)
{
    auto flow = preparedScore();
    auto tokens = tokensOf (*flow);
    // Gives the source answer an error, in addition to its redundant mark of 1, so the zero counts
    // below show that the student's copy is stripped of both.
    tokens[0]->automaticAnalysis.addError (AnalysisError());
    flow->setAssessmentType (AssessmentTypes::romanComposition);

    tokens = tokensOf (*flow);
    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& answer = tokens[i]->overrideAnalysis.isEmpty() ? tokens[i]->automaticAnalysis : tokens[i]->overrideAnalysis;
        EXPECT_EQ (tokens[i]->studentAnalysis.getText(), answer.getText());
        EXPECT_EQ (tokens[i]->studentAnalysis.getErrorCount(), 0);
        EXPECT_EQ (tokens[i]->studentAnalysis.getRedundant(), 0);
        EXPECT_TRUE (tokens[i]->isAnalysisLocked());
        EXPECT_EQ (tokens[i]->role, 2);
        // The answer is locked for all tokens, but the sonority and its notes just for the
        // inactive one, since the student is to write the notes of the others.
        EXPECT_EQ (tokens[i]->isSonorityLocked(), i == 1);
        if (i == 1)
            EXPECT_TRUE (allNotesLocked (*tokens[i]));
        else
            EXPECT_TRUE (noNoteLocked (*tokens[i]));
    }
    // Compares with a fixed text, so the choice of override is also checked independently of the
    // expression in the loop.
    EXPECT_EQ (tokens[2]->studentAnalysis.getText(), "C:vi");
}

TEST (AssessmentSetup, FiguredBassKeepsTheAnswerInTheOverride)
{
    auto flow = preparedScore();
    flow->setAssessmentType (AssessmentTypes::figuredBass);
    EXPECT_EQ (flow->theoryLineDisplayStyle, 10);

    const auto tokens = tokensOf (*flow);
    // Tokens 0, 1 and 3 get their automatic answer copied into the override, while token 2 keeps
    // the override it had. The student entries are emptied, so the override is where the answer
    // can be found.
    const char* expected[] = { "C:I", "C:V", "C:vi", "C:I" };
    // Runs over the four expected texts rather than over the tokens, which may be more.
    for (std::size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (tokens[i]->overrideAnalysis.getText(), expected[i]);
        EXPECT_TRUE (tokens[i]->studentAnalysis.isEmpty());
        EXPECT_TRUE (tokens[i]->isIndependent());
        EXPECT_EQ (tokens[i]->isAnalysisLocked(), i == 1);
        EXPECT_EQ (tokens[i]->isSonorityLocked(), i == 1);
    }
}

TEST (AssessmentSetup, BlankAnalysisLocksTokensWithoutTeachersOverride)
{
    // With analysis type 4 the lock depends on the override: token 2 has one and stays open, the
    // others are locked. With the default of 1, the same assessment locks token 1 alone.
    auto flow = preparedScore (4);
    flow->setAssessmentType (AssessmentTypes::romanAnalysis);
    const auto tokens = tokensOf (*flow);
    for (std::size_t i = 0; i < tokens.size(); ++i)
        EXPECT_EQ (tokens[i]->isAnalysisLocked(), i != 2) << i;
}

TEST (AssessmentSetup, MultipleChoiceTouchesNoToken)
{
    auto flow = preparedScore();
    // Read beforehand, so the test needs no knowledge of the initial style and checks just that it
    // is unchanged. Locking the systems still happens, as it concerns the score and not its
    // tokens.
    const auto style = flow->theoryLineDisplayStyle;
    flow->setAssessmentType (AssessmentTypes::multipleChoice);
    EXPECT_EQ (flow->Type, AssessmentTypes::multipleChoice);
    EXPECT_TRUE (flow->lockSystems);
    EXPECT_EQ (flow->theoryLineDisplayStyle, style);
    for (auto* token : tokensOf (*flow))
    {
        EXPECT_EQ (token->studentAnalysis.getText(), "C:IV");
        EXPECT_FALSE (token->isIndependent());
    }
    for (auto* note : notesOf (*flow))
        EXPECT_FALSE (note->locked);
}

TEST (AssessmentSetup, DisplayStyleOfAnalysisTypes)
{
    const std::pair<AssessmentType, int> cases[] = { { 273, 1 }, { 545, 3 }, { 561, 4 }, { 849, 5 },
                                                     { 1377, 8 }, { 1393, 9 }, { 1665, 12 }, { 289, 7 } };
    for (auto [type, style] : cases)
    {
        auto flow = preparedScore();
        // The preset 7 is the style expected for type 289, so that row holds when the set-up
        // leaves the style alone. The other rows expect different values and need the 7 to be
        // replaced. A fresh score per row keeps one result from reaching the next.
        flow->theoryLineDisplayStyle = 7;
        flow->setAssessmentType (type);
        EXPECT_EQ (flow->theoryLineDisplayStyle, style) << type;
    }
}

// A strictly redundant answer (2) is given to the student unless the house style shows every
// analysis entry; a merely redundant one (1) never is.
TEST (AssessmentSetup, StrictlyRedundantAnswersAreGivenUnlessEveryEntryIsShown)
{
    // One row of the table: the assessment type and the house flag go in, the two lock states of
    // the last prepared token come out.
    struct Case
    {
        AssessmentType type;
        bool showAll;
        bool analysisLocked, sonorityLocked;
    };
    const Case cases[] = {
        { AssessmentTypes::romanAnalysis, false, true, true },
        { AssessmentTypes::romanAnalysis, true, false, true },
        { AssessmentTypes::figuredBass, false, true, true },
        { AssessmentTypes::figuredBass, true, false, false },
        // The composition set-up gives every answer and leaves redundancy to the grading.
        { AssessmentTypes::romanComposition, false, true, false },
        { AssessmentTypes::romanComposition, true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.type << (c.showAll ? " showing all" : ""));
        auto flow = preparedScore();
        // Written for each row, including the false ones, and before the set-up whose outcome it
        // changes.
        flow->house->showAllAnalysisEntries = c.showAll;
        auto tokens = tokensOf (*flow);
        const auto notes = notesOf (*flow);
        ASSERT_GE (notes.size(), 4u);
        // The token needs notes of its own. An empty list would never count as locked, and sharing
        // notes 0 and 1 with the inactive token would show them locked in the figured bass row
        // that expects them open.
        tokens[3]->noteNodes.clear();
        tokens[3]->noteNodes.add (notes[2]);
        tokens[3]->noteNodes.add (notes[3]);
        // Raises this token alone from 1 to 2, which leaves the first token at 1 for comparison
        // under the same settings.
        tokens[3]->automaticAnalysis.setRedundant (2);

        flow->setAssessmentType (c.type);
        tokens = tokensOf (*flow);
        EXPECT_EQ (tokens[3]->isAnalysisLocked(), c.analysisLocked);
        EXPECT_EQ (tokens[3]->isSonorityLocked(), c.sonorityLocked);
        // For rows expecting false this asks that at least one note is open, not that all are.
        EXPECT_EQ (allNotesLocked (*tokens[3]), c.sonorityLocked);
        // The merely redundant answer of the first token stays open to the student's analysis.
        if (c.type != AssessmentTypes::romanComposition)
        {
            // Composition is left out because it locks the answer of every token, whatever its
            // redundancy.
            EXPECT_FALSE (tokens[0]->isAnalysisLocked());
        }
    }
}
