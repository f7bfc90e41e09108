#pragma once

// Typeset pieces for the engraving tests: the shipped glyph fonts, pieces read from
// progression text, and islands built by hand for the island engraver.

#include "analysis/graph/AnalysisToken.h"
#include "engraving/Engraver.h"
#include "engraving/EngravingContext.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "tools/progression/ProgressionText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

namespace piecetest
{
// The engraving context with the fonts of the build's Resources folder, loaded once.
inline const modern::EngravingContext& context()
{
    static modern::EngravingContext* shared = []
    {
        auto* c = new modern::EngravingContext;
        if (! c->loadFonts (juce::File (VELTRANA_RESOURCES_DIR)))
            throw std::runtime_error ("glyph fonts missing from " VELTRANA_RESOURCES_DIR);
        return c;
    }();
    return *shared;
}

// The music graph of score data, built as the application builds it.
inline menc::Music* musicOf (const menc::Score& score)
{
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    testing::internal::CaptureStdout();
    const bool walked = music->walk (score, true);
    testing::internal::GetCapturedStdout();
    if (! walked)
        throw std::runtime_error ("the progression did not walk");
    music->assignBeams (music->beamStyle, true);
    return music.release();
}

// The music graph of a progression text.
inline menc::Music* musicOf (const juce::String& text)
{
    menc::Score score;
    juce::String error;
    if (! progression::read (text, "fixture", score, error))
        throw std::runtime_error (error.toStdString());
    return musicOf (score);
}

inline std::unique_ptr<modern::Piece> pieceOf (const juce::String& text, const modern::House& house = modern::House())
{
    return std::make_unique<modern::Piece> (musicOf (text), house, &context());
}

inline std::unique_ptr<modern::Piece> pieceOf (const menc::Score& score, const modern::House& house = modern::House())
{
    return std::make_unique<modern::Piece> (musicOf (score), house, &context());
}

// Four voice lines of the same notes in every voice, bars bars of n notes of value v.
inline juce::String repeatedBars (int bars, const char* soprano = "C5 D5 E5 F5 |")
{
    juce::String s, a, t, b;
    for (int i = 0; i < bars; ++i)
    {
        s << soprano << " ";
        a << "G4 G4 G4 G4 | ";
        t << "E4 E4 E4 E4 | ";
        b << "C3 C3 C3 C3 | ";
    }
    return "S: " + s + "\nA: " + a + "\nT: " + t + "\nB: " + b + "\n";
}

// One staff of islands built by hand, for the island engraver: a graph of one island per
// column in one row, with voice stem directions and voices per staff set as wanted.
struct HandGraph : graph::MusicGraph
{
    explicit HandGraph (int columns = 1)
    {
        for (int i = 0; i < columns; ++i)
        {
            auto* island = new graph::Island;
            if (! islands.empty())
                islands.back()->addLink (island, graph::PartWiseLink, graph::forward);
            islands.push_back (island);
        }
        top = islands.front();
        stemDirectionByVoiceIndex.addArray ({ 0, 1, -1, 1, -1 });
        orderedVoicesPerStaff.add ({});
        orderedVoicesPerStaff.add ({ 1, 2 });
        orderedVoicesPerStaff.add ({ 3, 4 });
    }

    // A chord of voice on the staff at the column: notes at the staff positions.
    graph::ChordToken* chord (int column, std::int32_t voice, std::int32_t staff, std::initializer_list<int> positions,
                              Ratio duration = Ratio (1, 4))
    {
        auto* c = new graph::ChordToken;
        c->cachedVoiceId = voice;
        c->staffIndexId = staff;
        c->duration = duration;
        islands.at (std::size_t (column))->addLink (c, graph::TokenLink, graph::forward);
        for (int p : positions)
        {
            auto* n = new graph::NoteNode;
            n->pitch = StaffPitchWord (p, Accidental::natural);
            c->addLink (n, graph::NoteLink, graph::forward);
        }
        return c;
    }

    void fermata (graph::ChordToken* chord)
    {
        auto* mark = new graph::ArticulationMarking;
        mark->mark = modern::Engraver::fermataMark;
        chord->addLink (mark, graph::MarkingLink, graph::forward);
    }

    template <class T>
    T* token (int column)
    {
        auto* t = new T;
        islands.at (std::size_t (column))->addLink (t, graph::TokenLink, graph::forward);
        return t;
    }

    std::vector<graph::Island*> islands;
};

// The stamp of an island; fails the test when there is none.
inline modern::Stamp& stampOf (const graph::Island* island)
{
    modern::Stamp* s = island != nullptr ? modern::stamp (*island) : nullptr;
    if (s == nullptr)
        throw std::runtime_error ("island without stamp");
    return *s;
}
} // namespace piecetest
