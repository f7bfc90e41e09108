#include "analysis/graph/AnalysisToken.h"

#include <gtest/gtest.h>

#include <vector>

using namespace graph;

namespace
{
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
} // namespace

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
    const prim::Array<NoteNode*> notes = token->noteNodes;
    token->noteNodes.clear();
    token->noteNodes.add (nullptr);
    for (NoteNode* n : notes)
        token->noteNodes.add (n);
    token->noteNodes.add (nullptr);

    EXPECT_EQ (token->noteNodes.size(), 4);
    EXPECT_EQ (token->countIncompleteNotes(), 1);
}
