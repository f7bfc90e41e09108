#pragma once

// Scores with checker findings, built by hand for the markup engraving tests: staff rows of
// islands with one-note chords, the analysis row below with one analysis token per column,
// and markup containers holding markup tokens as the analysis storage leaves them. Every
// island has a stamp placed where a system layout would put it.

#include "analysis/graph/AnalysisMarkup.h"
#include "engraving/House.h"
#include "engraving/HouseMarkupSwitches.h"
#include "engraving/Stamp.h"
#include "engraving/System.h"
#include "music/GraphFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace markuptest
{
struct MarkedScore
{
    // staves staff rows and the analysis row by columns instants; column k holds sonority
    // index k and lies at x = k * columnWidth.
    MarkedScore (int staves, int columns, float columnWidth = 10.0f)
    {
        graph.makeIslandGrid (staves, columns);
        graph.fillAnalysisRow (graph::analysisNodeFactory());
        rows = graphtest::gridRows (graph);
        for (std::size_t row = 0; row < rows.size(); ++row)
            for (std::size_t column = 0; column < rows[row].size(); ++column)
            {
                graph::Island* island = rows[row][column];
                auto* s = new modern::Stamp (island);
                s->part = int (row);
                s->instant = int (column);
                island->typesettingInfo.reset (s);
            }
        for (int column = 0; column < columns; ++column)
        {
            tokens.push_back (graph::columnAnalysisToken (rows.back()[std::size_t (column)]));
            tokens.back()->automaticAnalysis.setSonorityNumber (column);
            placeColumn (column, float (column) * columnWidth);
        }
    }

    // Moves every stamp of the column to x, rows house.StaffDistance apart.
    void placeColumn (int column, float x)
    {
        for (std::size_t row = 0; row < rows.size(); ++row)
            stampAt (int (row), column).transform = Affine::translation (x, -float (row) * house.StaffDistance);
    }

    // A one-note chord on the staff row at the column; the chord's staff index is the row and
    // the note joins the column's analysis token.
    graph::NoteNode* note (int staff, int column, int position, float chordOffset = 0.0f)
    {
        auto* chord = new graph::ChordToken;
        chord->staffIndexId = staff;
        chord->engravingOffset = chordOffset;
        island (staff, column)->addLink (chord, graph::TokenLink, graph::forward);
        auto* n = new graph::NoteNode;
        n->pitch = StaffPitchWord (position, Accidental::natural);
        chord->addLink (n, graph::NoteLink, graph::forward);
        tokens[std::size_t (column)]->noteNodes.add (n);
        return n;
    }

    template <class T>
    T* token (int staff, int column)
    {
        auto* t = new T;
        island (staff, column)->addLink (t, graph::TokenLink, graph::forward);
        return t;
    }

    void clef (int staff, int column, ClefCode code) { token<graph::ClefToken> (staff, column)->clef = code; }

    // The column's container, made on first use.
    graph::MarkupTokenContainer* container (int column)
    {
        graph::AnalysisToken* parent = tokens[std::size_t (column)];
        if (graph::MarkupTokenContainer* existing = parent->markupContainer())
            return existing;
        auto* made = new graph::MarkupTokenContainer;
        made->setParentAnalysisToken (parent);
        return made;
    }

    // A finding at the column naming notes, added as the analysis storage adds it; the
    // visible remarks are then chosen by the house's switches and display is shown.
    graph::MarkupToken* mark (int column, std::uint16_t id, ErrorSeverity severity,
                              std::initializer_list<graph::NoteNode*> notes, std::int32_t analysisType = 0)
    {
        auto* markup = new graph::MarkupToken;
        for (graph::NoteNode* n : notes)
            markup->notes.add (n);
        graph::MarkupTokenContainer* c = container (column);
        EXPECT_TRUE (graph::InitializeAnalysisMarkupToken (markup, c, AnalysisError (id, severity, 0, 0), analysisType));
        const modern::HouseMarkupSwitches switches (house);
        graph::MarkupTokenContainer::selectVisibleMarkup (c, &switches);
        return markup;
    }

    graph::Island* island (int row, int column) const { return rows[std::size_t (row)][std::size_t (column)]; }
    modern::Stamp& stampAt (int row, int column) const { return *modern::stamp (*island (row, column)); }
    modern::Column column (int k) const { return modern::Column::ofInstant (island (0, k), int (rows.size())); }

    // Graphics (or markup graphics) of every stamp of the staff rows.
    int staffGraphics (bool markupList = false) const
    {
        int count = 0;
        for (std::size_t row = 0; row + 1 < rows.size(); ++row)
            for (graph::Island* i : rows[row])
                count += int ((markupList ? modern::stamp (*i)->markup : modern::stamp (*i)->graphics).size());
        return count;
    }

    modern::House house;
    graph::MusicGraph graph;
    std::vector<std::vector<graph::Island*>> rows; // the staff rows, then the analysis row
    std::vector<graph::AnalysisToken*> tokens;     // per column
};
} // namespace markuptest
