/*
 * Checks how a token counts the notes still to be written: unlocked rests count, while notes and
 * locked rests do not. The fixture turns lists of voices into tokens, and the tests ask those
 * tokens for the count. One test changes a note afterwards and another puts null entries into the
 * note list, so the count has to follow the token's present contents.
 */
#include "analysis/graph/AnalysisToken.h"

#include "FourPartScoreFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace graph;

using analysistest::FourPartScore;
using analysistest::Voice;

TEST (IncompleteNotes, CountsTheUnlockedRestsOfTheToken)
{
    const Voice written { 4, false, false };
    const Voice lockedNote { 2, false, true };
    const Voice open { 0, true, false };
    const Voice lockedRest { -2, true, true };

    FourPartScore score ({
        { written, open, open, lockedNote },             // two still to write
        { lockedRest, open, written, lockedRest },       // locked rests do not count
        { written, written, lockedNote, lockedNote },    // complete
        { open, open, open, open },
    });

    ASSERT_EQ (score.tokens.size(), 4u);
    for (AnalysisToken* token : score.tokens)
        ASSERT_NE (token, nullptr);

    EXPECT_EQ (score.tokens[0]->countIncompleteNotes(), 2);
    EXPECT_EQ (score.tokens[1]->countIncompleteNotes(), 1);
    EXPECT_EQ (score.tokens[2]->countIncompleteNotes(), 0);
    EXPECT_EQ (score.tokens[3]->countIncompleteNotes(), 4);

    // Writing a pitch into a rest completes it.
    score.tokens[0]->noteNodes[1]->pitch.setRest (false);
    // Voice 1 was one of the two open rests, so only voice 2 is left.
    EXPECT_EQ (score.tokens[0]->countIncompleteNotes(), 1);
}

TEST (IncompleteNotes, ATokenWithoutNotesHasNone)
{
    AnalysisToken token;
    EXPECT_EQ (token.countIncompleteNotes(), 0);
}

TEST (IncompleteNotes, NullReferencesOfADamagedTokenAreSkipped)
{
    FourPartScore score ({ { { 0, true, false }, { 4, false, false } } });
    AnalysisToken* token = score.tokens.front();
    // Copied before the clear, which empties the token's own list; the notes then go back between
    // two nulls.
    const prim::Array<NoteNode*> notes = token->noteNodes;
    token->noteNodes.clear();
    token->noteNodes.add (nullptr);
    for (NoteNode* n : notes)
        token->noteNodes.add (n);
    token->noteNodes.add (nullptr);

    EXPECT_EQ (token->noteNodes.size(), 4);
    EXPECT_EQ (token->countIncompleteNotes(), 1);
}
