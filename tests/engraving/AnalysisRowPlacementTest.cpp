// Where a system puts its analysis row: its usual distance below the last staff, and lower
// when notes on low ledger lines (with their stems and accidentals) would reach its labels.
#include "engraving/Piece.h"

#include "analysis/ChordCode.h"
#include "analysis/graph/AnalysisToken.h"
#include "engraving/AnalysisTokenEngraving.h"
#include "engraving/PieceFixtures.h"

#include <gtest/gtest.h>

namespace analysisrowplacementtest
{
using modern::Column;
using modern::System;

// "E♭:V7" under every chord: a dominant seventh with its key named directly.
AnalysisEntry eFlatV7()
{
    AnalysisEntry entry;
    entry.setChordType (ChordCode (ChordType::dominantSeventh, 1, 0));
    entry.setScaleDegree (0x52);
    entry.setTonicization (AnalysisEntry::direct);
    entry.setKeyParts (PitchClasses::make (2, Accidental::flat), Mode::major);
    return entry;
}

std::vector<System> typeset (modern::Piece& piece)
{
    std::vector<System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece.engraveAll = true;
    testing::internal::CaptureStdout();
    piece.layoutSystemsJustified (systems, 30.0f, 30.0f, breaks, widths);
    testing::internal::GetCapturedStdout();
    return systems;
}

// The piece of a four-part progression with every analysis token showing "E♭:V7".
std::vector<System> labelled (modern::Piece& piece)
{
    int tokens = 0;
    for (const System& system : typeset (piece))
        for (const Column& column : system.columns)
            if (auto* island = modern::owningIsland (column.stampAt (column.rowCount() - 1)))
                if (auto* token = dynamic_cast<graph::AnalysisToken*> (modern::firstToken (island)))
                {
                    token->automaticAnalysis = eFlatV7();
                    ++tokens;
                }
    EXPECT_GT (tokens, 0);
    return typeset (piece);
}

// Each drawn row's ink in the system, per column.
Box2 placedInk (const System& system, std::size_t column, int row)
{
    const Box2 ink = system.columns[column].inkAt (row);
    if (ink.isEmpty())
        return ink;
    const Vec2 at (system.xPositions[column], system.rowY[std::size_t (row)]);
    return Box2 (ink.a + at, ink.b + at);
}

juce::String progression (const char* bass)
{
    return juce::String ("key: Eb major\nmeter: 4/4\nS: G5 Ab5 F5 G5 |\nA: Eb5 Eb5 D5 Eb5 |\nT: Bb3 C4 Bb3 Bb3 |\nB: ")
           + bass + " |\n";
}

TEST (AnalysisRowPlacement, LabelsStandClearBelowLowLedgerLineNotes)
{
    const struct
    {
        const char* bass;
        bool lowered; // whether the row must leave its usual distance
    } cases[] = {
        { "Eb3 Ab2 Bb2 Eb3", false },  // inside the staff: the usual distance
        { "C2 Ab1 Bb1 C2", true },     // two to three ledger lines below the bass staff
        { "Eb1 F1 D1 Eb1", true },     // five and more
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bass);
        modern::House house;
        house.theoryLineDisplayStyle = modern::TheoryLineDisplayStyle::romanNumerals;
        auto piece = piecetest::pieceOf (progression (c.bass), house);
        const auto systems = labelled (*piece);
        ASSERT_EQ (systems.size(), 1u);
        const System& system = systems.front();
        const int rows = int (system.rowY.size());
        ASSERT_EQ (rows, 3); // two staves and the analysis row
        const int last = rows - 1;

        const float usual = system.rowY[std::size_t (last - 1)] - house.analysisDistance;
        if (c.lowered)
        {
            EXPECT_LT (system.rowY[std::size_t (last)], usual - 0.5f);
        }
        else
        {
            EXPECT_FLOAT_EQ (system.rowY[std::size_t (last)], usual);
        }

        // No label's ink meets a note's, a ledger line's, a stem's or an accidental's of any
        // column, and every label stands at least the gap below the staves' lowest ink.
        float lowestStaffInk = std::numeric_limits<float>::max();
        int labels = 0;
        for (std::size_t j = 0; j < system.columns.size(); ++j)
            for (int k = 0; k < last; ++k)
                if (const Box2 ink = placedInk (system, j, k); ! ink.isEmpty())
                    lowestStaffInk = std::min (lowestStaffInk, ink.bottom());
        for (std::size_t j = 0; j < system.columns.size(); ++j)
        {
            const Box2 label = placedInk (system, j, last);
            if (label.isEmpty())
                continue;
            if (system.columns[j].holdsTokenOfKind (graph::NodeKind::ChordToken))
                ++labels;
            EXPECT_GE (lowestStaffInk - label.top(), System::analysisRowGap - 1.0e-4f) << "label of column " << j;
            for (std::size_t i = 0; i < system.columns.size(); ++i)
                for (int k = 0; k < last; ++k)
                {
                    const Box2 ink = placedInk (system, i, k);
                    if (ink.isEmpty())
                        continue;
                    const bool meets = label.left() < ink.right() && ink.left() < label.right() && label.bottom() < ink.top()
                                       && ink.bottom() < label.top();
                    EXPECT_FALSE (meets) << "label of column " << j << " meets row " << k << " of column " << i;
                }
        }
        EXPECT_EQ (labels, 4);
        // The system's height takes the lowered row in.
        EXPECT_NEAR (system.height, system.bounds.height(), 1.0e-3f);
    }
}
} // namespace analysisrowplacementtest
