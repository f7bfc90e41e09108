#pragma once

// Small music graphs and typefaces for the engraving tests and benchmarks.

#include "music/graph/MusicGraph.h"
#include "primitives/GlyphFont.h"
#include "primitives/GlyphFontBytes.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace engravingtest
{
// One note of a chord: its staff position (a rest's stored position) and accidental.
struct ChordNote
{
    int position = 0;
    AccidentalCode accidental = Accidental::natural;
    bool rest = false;
};

inline ChordNote restAt (int position) { return { position, Accidental::natural, true }; }

// An island holding chord tokens; every node hangs from the graph's top and is freed with it.
struct ChordGraph : graph::MusicGraph
{
    ChordGraph()
    {
        island = new graph::Island;
        top = island;
    }

    graph::ChordToken* chord (std::initializer_list<ChordNote> notes, Ratio duration = Ratio (1, 4))
    {
        return chord (std::vector<ChordNote> (notes), duration);
    }

    graph::ChordToken* chord (const std::vector<ChordNote>& notes, Ratio duration = Ratio (1, 4))
    {
        auto* c = new graph::ChordToken;
        c->duration = duration;
        island->addLink (c, graph::TokenLink, 1);
        for (const ChordNote& wanted : notes)
        {
            auto* n = new graph::NoteNode;
            n->pitch = StaffPitchWord (wanted.position, wanted.accidental);
            n->pitch.setRest (wanted.rest);
            if (wanted.rest)
                n->restPosition = wanted.position;
            c->addLink (n, graph::NoteLink, 1);
        }
        return c;
    }

    graph::Island* island;
};

// The rest glyphs U+E4E3 (whole) to U+E4EA (128th), each a square of side 0.5 em at the
// origin, less the codes in `missing`.
inline void readRestTypeface (NotationTypeface& typeface, std::initializer_list<std::int32_t> missing = {})
{
    std::vector<std::int32_t> codes;
    for (std::int32_t code = 0xE4E3; code <= 0xE4EA; ++code)
        if (std::find (missing.begin(), missing.end(), code) == missing.end())
            codes.push_back (code);

    GlyphFontBytes bytes;
    bytes.header (std::int32_t (codes.size()));
    for (std::int32_t code : codes)
        bytes.squareGlyph (code, 0.6f);
    typeface.read (bytes.data(), bytes.size());
}
} // namespace engravingtest
