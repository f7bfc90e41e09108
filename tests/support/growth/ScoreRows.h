#pragma once

// Growth rows (support/GrowthCase.h) of scores read as the program reads them, each into its
// music graph: a progression text of n measures (as the tools and the exercises read one), a
// score file (a music graph archive) of n measures, and a MusicXML score of n measures of
// notes, imported as File > Import reads it.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "musicxml/MusicXmlImport.h"
#include "support/GrowthCase.h"
#include "support/growth/PlaybackRows.h"
#include "tools/progression/ProgressionText.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace growthrows
{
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

inline void readProgression (const growth::Bytes& bytes)
{
    menc::Score score;
    juce::String error;
    if (! progression::readBytes (bytes.data(), bytes.size(), "progression.txt", score, error))
        _exit (1);
    menc::Music music (graph::analysisNodeFactory());
    walkQuietly (score, music);
    growth::keep (music.isEmpty());
}

// The score file of the textbook progression of `measures` measures, as a score is saved.
inline growth::Bytes scoreFileOf (std::uint64_t measures)
{
    const auto text = textbookProgression (measures);
    menc::Score score;
    juce::String error;
    if (! progression::readBytes (text.data(), text.size(), "progression.txt", score, error))
        return {};
    menc::Music music (graph::analysisNodeFactory());
    walkQuietly (score, music);
    juce::MemoryOutputStream out;
    if (! writeMusicGraphArchive (out, music))
        return {};
    const auto* data = static_cast<const std::uint8_t*> (out.getData());
    return growth::Bytes (data, data + out.getDataSize());
}

// Read whole (a file refused ends the process with 2).
inline void readScoreFile (const growth::Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    menc::Music music (graph::analysisNodeFactory());
    prim::OpenContext open ("score.mgf", bytes.size());
    if (! readMusicGraphArchive (in, music, nullptr, open) || music.isEmpty())
        _exit (2);
}

// One part of `measures` measures of 4/4, each of four quarter notes.
inline growth::Bytes musicXmlOfMeasures (std::uint64_t measures)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML "
                       "3.0 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise version=\"3.0\">"
                       "<part-list><score-part id=\"P1\"><part-name>Melody</part-name></score-part></part-list><part id=\"P1\">";
    static const char* const steps[] = { "C", "D", "E", "F" };
    for (std::uint64_t m = 1; m <= measures; ++m)
    {
        text += "<measure number=\"" + std::to_string (m) + "\">";
        if (m == 1)
            text += "<attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats><beat-type>4</beat-type>"
                    "</time><clef><sign>G</sign><line>2</line></clef></attributes>";
        for (const char* step : steps)
            text += std::string ("<note><pitch><step>") + step + "</step><octave>4</octave></pitch><duration>1</duration>"
                    "<voice>1</voice><type>quarter</type></note>";
        text += "</measure>";
    }
    return growth::bytesOf (text + "</part></score-partwise>");
}

inline void importMusicXml (const growth::Bytes& bytes)
{
    const menc::ScopedXercesInitialiser xerces;
    menc::MusicXmlDocument document;
    auto score = menc::importMusicXmlText (document, juce::String::fromUTF8 ((const char*) bytes.data(), (int) bytes.size()));
    if (score == nullptr)
        _exit (2);
    menc::Music music (graph::analysisNodeFactory());
    walkQuietly (*score, music);
}

inline std::vector<growth::Case> scoreRows()
{
    return {
        // Read and walked into its music graph, a progression text grows 10-11x at these sizes
        // (8x at a hundred measures): its limit is 14x, as the harmony check's.
        { "progression_text_measures", 500, textbookProgression, readProgression, 14 },
        { "score_file_measures", 100, scoreFileOf, readScoreFile },
        { "musicxml_measures_of_notes", 300, musicXmlOfMeasures, importMusicXml },
    };
}
} // namespace growthrows
