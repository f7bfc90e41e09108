#include "engraving/HouseMarkupSwitches.h"
#include "engraving/MarkupEngraving.h"

#include "engraving/PieceFixtures.h"

#include <gtest/gtest.h>

using modern::Stamp;

namespace
{
graph::NoteNode* firstNoteOf (graph::Island* island)
{
    graph::ChordToken* chord = nullptr;
    if (island == nullptr || ! island->findFirst (chord, graph::TokenLink, graph::forward))
        return nullptr;
    const auto notes = chord->noteNodes();
    return notes.empty() ? nullptr : notes.front();
}

int graphicsShowing (const Stamp::GraphicList& list, const graph::MusicNode* node)
{
    int count = 0;
    for (const auto& g : list)
        count += g->node == node ? 1 : 0;
    return count;
}

// A typeset chorale whose analysis tokens carry their column numbers, with a melodic
// interval marked between the top notes of two neighbouring chords.
TEST (MarkupInPiece, IslandEngravingAndSystemLayoutDrawTheMarkup)
{
    modern::House house;
    house.showSonorityNumbers = true;
    house.showInScoreGraphics = true;
    auto piece = piecetest::pieceOf (piecetest::repeatedBars (4), house);

    std::vector<graph::AnalysisToken*> tokens;
    graph::collectAnalysisTokens (piece->music->getTop(), tokens);
    ASSERT_GT (tokens.size(), 4u);
    std::vector<graph::NoteNode*> topNotes;
    for (std::size_t j = 0; j < tokens.size(); ++j)
    {
        tokens[j]->automaticAnalysis.setSonorityNumber (int (j));
        topNotes.push_back (firstNoteOf (modern::topIslandOfToken (tokens[j])));
    }
    std::size_t second = 1;
    while (second < tokens.size() && (topNotes[second - 1] == nullptr || topNotes[second] == nullptr))
        ++second;
    ASSERT_LT (second, tokens.size());

    auto* container = new graph::MarkupTokenContainer;
    container->setParentAnalysisToken (tokens[second]);
    auto* markup = new graph::MarkupToken;
    markup->notes.add (topNotes[second - 1]);
    markup->notes.add (topNotes[second]);
    ASSERT_TRUE (graph::InitializeAnalysisMarkupToken (markup, container, AnalysisError (520, 4, 0, 0), 0));
    const modern::HouseMarkupSwitches switches (*piece->house);
    graph::MarkupTokenContainer::selectVisibleMarkup (container, &switches);
    ASSERT_EQ (container->indexToDisplay, 0);

    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece->engraveAll = true;
    testing::internal::CaptureStdout();
    piece->layoutSystemsJustified (systems, 6.0f, 6.0f, breaks, widths);
    piece->relayoutSystems (systems, widths, false);
    testing::internal::GetCapturedStdout();

    // Every column's number sits on its top island, in the number colour, also on the clef
    // column whose top island the second layout engraved again.
    for (graph::AnalysisToken* token : tokens)
    {
        const Stamp* top = modern::stamp (*modern::topIslandOfToken (token));
        ASSERT_NE (top, nullptr);
        int numbers = 0;
        for (const auto& g : top->graphics)
            numbers += g->node == nullptr && g->colour == piece->house->sonorityNumberColor ? 1 : 0;
        EXPECT_EQ (numbers, 1) << "column " << token->automaticAnalysisNumber();
    }
    // The diamond over the marked column, and one line from the first note, kept once
    // through the second layout.
    const Stamp& from = *modern::stamp (*modern::topIslandOfToken (tokens[second - 1]));
    const Stamp& to = *modern::stamp (*modern::topIslandOfToken (tokens[second]));
    EXPECT_EQ (graphicsShowing (to.graphics, markup), 1);
    EXPECT_EQ (graphicsShowing (from.markup, markup), 1);
    EXPECT_EQ (markup->colour, piece->house->errorColor);
}
} // namespace
