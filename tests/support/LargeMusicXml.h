#pragma once

// Large MusicXML scores as a person imports them: a four-part chorale in eighths, one part a
// staff, repeated to any number of measures (32 notes a measure, about 80 bytes a note), for
// the tests and benchmarks that import, beam and engrave a real score of 100,000 notes.

#include "support/HostileSmallFiles.h"

#include <string>

namespace hostilefiles
{
// A four-part chorale of `measures` measures of 4/4, each part eight eighths a measure on
// its own staff (treble, treble, treble, bass), walking up and down its range.
inline std::string eighthsChorale (int measures)
{
    static const char* const steps = "CDEFGAB";
    static const int lowest[] = { 4 * 7 + 0, 3 * 7 + 4, 3 * 7 + 0, 2 * 7 + 1 }; // C5, G4, C4, D3 as step numbers
    static const char* const clefs[] = { "<sign>G</sign><line>2</line>", "<sign>G</sign><line>2</line>",
                                         "<sign>G</sign><line>2</line>", "<sign>F</sign><line>4</line>" };
    std::string text = scoreHead (4);
    text.reserve (text.size() + std::size_t (measures) * 4 * (8 * 80 + 40) + 1000);
    for (int part = 0; part < 4; ++part)
    {
        text += "<part id=\"P" + std::to_string (part + 1) + "\">";
        for (int m = 1; m <= measures; ++m)
        {
            text += "<measure number=\"" + std::to_string (m) + "\">";
            if (m == 1)
                text += std::string ("<attributes><divisions>2</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                                     "<time><beats>4</beats><beat-type>4</beat-type></time><clef>")
                        + clefs[part] + "</clef></attributes>";
            for (int e = 0; e < 8; ++e)
            {
                const int turn = (m * 8 + e) % 10;
                const int step = lowest[part] + (turn < 5 ? turn : 10 - turn);
                text += "<note><pitch><step>";
                text += steps[step % 7];
                text += "</step><octave>";
                text += char ('0' + step / 7);
                text += "</octave></pitch><duration>1</duration><type>eighth</type></note>";
            }
            text += "</measure>";
        }
        text += "</part>";
    }
    return text + "</score-partwise>";
}
} // namespace hostilefiles
