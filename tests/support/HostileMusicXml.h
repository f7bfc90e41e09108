#pragma once

// Small MusicXML files whose cost lies where no count of elements sees it: attributes that
// the grammar lets every element carry, and a score member in UTF-16 that must be converted
// before it is read. Built in a few milliseconds for the tests and the benchmarks
// (support/HostileSmallFiles.h makes the compressed file of a text).

#include "support/HostileSmallFiles.h"

#include <string>

namespace hostilefiles
{
// A one-part score of `sounds` sound elements, each with the sixteen attributes the grammar
// gives a sound besides its tempo (so none is a tempo mark), 14,000 to a measure, then a
// whole note.
inline std::string attributeLadenScore (int sounds)
{
    const std::string sound = "<sound dynamics=\"1\" dacapo=\"no\" segno=\"1\" dalsegno=\"1\" coda=\"1\" tocoda=\"1\" divisions=\"1\""
                              " forward-repeat=\"no\" fine=\"1\" time-only=\"1\" pizzicato=\"no\" pan=\"1\" elevation=\"1\""
                              " damper-pedal=\"no\" soft-pedal=\"no\" sostenuto-pedal=\"no\"/>";
    std::string text = scoreHead (1) + "<part id=\"P1\">";
    int measure = 1;
    for (int left = sounds; left > 0 || measure == 1; ++measure)
    {
        text += "<measure number=\"" + std::to_string (measure) + "\">";
        if (measure == 1)
            text += openingAttributes();
        const int here = std::min (left, 14000);
        text.reserve (text.size() + sound.size() * std::size_t (here));
        for (int k = 0; k < here; ++k)
            text += sound;
        left -= here;
        if (measure == 1)
            text += "<note><pitch><step>C</step><octave>4</octave></pitch><duration>4</duration><type>whole</type></note>";
        text += "</measure>";
    }
    return text + "</part></score-partwise>\n";
}

// The text in UTF-16, little-endian (ASCII only), without a byte order mark.
inline std::string utf16Of (const std::string& ascii)
{
    std::string bytes;
    bytes.reserve (2 * ascii.size());
    for (const char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A compressed score in UTF-16 (after its byte order mark) whose text holds `count` copies
// of unit right before its part list, as paddedScoreMxl makes it in UTF-8.
inline Bytes paddedUtf16ScoreMxl (const std::string& unit, std::uint64_t count)
{
    // (its declaration names UTF-8: the text is read as it is converted)
    const std::string score = restScore (1, 4);
    const auto partList = score.find ("<part-list>");
    return zipOf ({ { "META-INF/container.xml", deflatedText (containerNaming ("score.xml")) },
                    { "score.xml", deflatedRepeat ("\xFF\xFE" + utf16Of (score.substr (0, partList)), utf16Of (unit), count,
                                                   utf16Of (score.substr (partList))) } });
}
} // namespace hostilefiles
