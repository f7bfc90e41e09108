#pragma once

// Growth rows (support/GrowthCase.h) of a MusicXML score of many staves imported and typeset
// as opening it in a document does: the order of the staves (each staff a row of the island
// grid, placed from the relations "row a above row b") at n and at 8n rows, as parts of two
// staves and as parts of eight staves.

#include "analysis/graph/AnalysisToken.h"
#include "bench/EngravingContexts.h"
#include "engraving/Piece.h"
#include "music/Music.h"
#include "musicxml/MusicXmlImport.h"
#include "support/GrowthCase.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// `parts` parts of `staves` staves each, one measure of a whole note on every staff.
inline growth::Bytes scoreOfStaves (std::uint64_t parts, int staves)
{
    std::string list, body;
    for (std::uint64_t p = 1; p <= parts; ++p)
    {
        const auto id = "P" + std::to_string (p);
        list += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name></score-part>";
        body += "<part id=\"" + id + "\"><measure number=\"1\"><attributes><divisions>4</divisions><key><fifths>0</fifths></key>"
                "<time><beats>4</beats><beat-type>4</beat-type></time><staves>"
                + std::to_string (staves) + "</staves>";
        for (int s = 1; s <= staves; ++s)
            body += "<clef number=\"" + std::to_string (s) + "\"><sign>G</sign><line>2</line></clef>";
        body += "</attributes>";
        for (int s = 1; s <= staves; ++s)
            body += std::string (s > 1 ? "<backup><duration>16</duration></backup>" : "")
                    + "<note><pitch><step>C</step><octave>4</octave></pitch><duration>16</duration><voice>" + std::to_string (s)
                    + "</voice><type>whole</type><staff>" + std::to_string (s) + "</staff></note>";
        body += "</measure></part>";
    }
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML "
                              "3.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.0\">"
                              "<part-list>"
                              + list + "</part-list>" + body + "</score-partwise>";
    return growth::bytesOf (text);
}

// The music graph of a score, built quietly (the builder's lines on standard output are
// dropped); ends the process when the score's voices do not line up.
inline void walkQuietly (const menc::Score& score, menc::Music& music)
{
    std::ostringstream quiet;
    auto* const old = std::cout.rdbuf (quiet.rdbuf());
    const bool walked = music.walk (score, true);
    std::cout.rdbuf (old);
    if (! walked)
        _exit (1);
}

// The MusicXML text imported as File > Import reads it and walked into its music graph; a
// text the import refuses ends the process with 2.
inline std::unique_ptr<menc::Music> importedMusicXml (const growth::Bytes& bytes)
{
    const menc::ScopedXercesInitialiser xerces;
    menc::MusicXmlDocument document;
    auto score = menc::importMusicXmlText (document, juce::String::fromUTF8 ((const char*) bytes.data(), (int) bytes.size()));
    if (score == nullptr)
        _exit (2);
    auto music = std::make_unique<menc::Music> (graph::analysisNodeFactory());
    walkQuietly (*score, *music);
    return music;
}

inline void importAndTypeset (const growth::Bytes& bytes)
{
    auto music = importedMusicXml (bytes);
    const auto& context = benchcontext::withFonts();
    modern::Piece piece (music.release(), context.house, &context);
    piece.engraveAll = true;
    std::vector<modern::System> systems;
    modern::SystemBreaks breaks;
    std::vector<float> widths;
    piece.layoutSystemsJustified (systems, 6.5f, 6.5f, breaks, widths);
    growth::keep (systems.size());
}

inline std::vector<growth::Case> staffOrderRows()
{
    return {
        { "musicxml_staff_rows_parts_of_two_staves", 8, [] (std::uint64_t n) { return scoreOfStaves (n, 2); }, importAndTypeset },
        { "musicxml_staff_rows_parts_of_eight_staves", 2, [] (std::uint64_t n) { return scoreOfStaves (n, 8); }, importAndTypeset },
    };
}
} // namespace growthrows
