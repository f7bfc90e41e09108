#pragma once

// Growth rows (support/GrowthCase.h) of scores read as the program reads them, each into its
// music graph: a progression text of n measures (as the tools and the exercises read one), a
// score file (a music graph archive) of n measures, and a MusicXML score of n measures of
// notes and one of n parts, imported as File > Import reads it.

#include "analysis/graph/AnalysisToken.h"
#include "music/Music.h"
#include "support/GrowthCase.h"
#include "support/growth/StaffOrderRows.h"
#include "tools/progression/ProgressionText.h"

#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace growthrows
{
// A progression text of `measures` measures of 4/4: each voice line its measure repeated.
inline growth::Bytes progressionOf (std::uint64_t measures, const char* soprano, const char* alto, const char* tenor, const char* bass)
{
    std::string text = "key: C major\nmeter: 4/4\n";
    const std::pair<const char*, const char*> lines[] = { { "S:", soprano }, { "A:", alto }, { "T:", tenor }, { "B:", bass } };
    for (const auto& [voice, measure] : lines)
    {
        text += voice;
        for (std::uint64_t m = 0; m < measures; ++m)
            text += std::string (" ") + measure + " |";
        text += "\n";
    }
    return growth::bytesOf (text);
}

// I IV V I in quarters, the voices moving.
inline growth::Bytes textbookProgression (std::uint64_t measures)
{
    return progressionOf (measures, "E5 F5 D5 E5", "G4 A4 G4 G4", "C4 C4 B3 C4", "C3 F2 G2 C3");
}

// The progression text read and walked into music; a text that does not read ends the
// process with 1.
inline void readProgressionInto (const growth::Bytes& bytes, menc::Music& music)
{
    menc::Score score;
    juce::String error;
    if (! progression::readBytes (bytes.data(), bytes.size(), "progression.txt", score, error))
        _exit (1);
    walkQuietly (score, music);
}

inline void readProgression (const growth::Bytes& bytes)
{
    menc::Music music (graph::analysisNodeFactory());
    readProgressionInto (bytes, music);
    growth::keep (music.isEmpty());
}

// The score file of the textbook progression of `measures` measures, as a score is saved.
inline growth::Bytes scoreFileOf (std::uint64_t measures)
{
    menc::Music music (graph::analysisNodeFactory());
    readProgressionInto (textbookProgression (measures), music);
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

inline void importMusicXml (const growth::Bytes& bytes) { growth::keep (importedMusicXml (bytes)->isEmpty()); }

inline std::vector<growth::Case> scoreRows()
{
    return {
        // Read and walked into its music graph, a progression text grows 10-11x at these sizes
        // (8x at a hundred measures): its limit is 14x, as the harmony check's.
        { "progression_text_measures", 500, textbookProgression, readProgression, 14 },
        { "score_file_measures", 100, scoreFileOf, readScoreFile },
        { "musicxml_measures_of_notes", 300, musicXmlOfMeasures, importMusicXml },
        // 8n parts: the most a score may have.
        { "musicxml_parts", menc::MusicXmlDocument::maximumParts / 8, [] (std::uint64_t n) { return scoreOfStaves (n, 1); },
          importMusicXml },
    };
}
} // namespace growthrows
