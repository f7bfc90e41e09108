#pragma once

// Partwise MusicXML texts of many parts whose first part alone gives many tempo marks: every
// other part of the score receives a copy of each, at the mark's measure and position. Built
// in a millisecond for the tests and the benchmarks (support/HostileSmallFiles.h makes the
// compressed file of a text).

#include "support/HostileSmallFiles.h"

#include <string>

namespace hostilefiles
{
// `parts` parts of `measures` measures of 4/4. In each measure of the first part a whole note,
// then, after a backup to the measure's start, `marksPerMeasure` tempo marks (up to 4,000),
// one at each of as many positions (a forward of one division after each); every other part
// holds a whole note in each measure and no mark. With notes (marksPerMeasure a multiple of
// 4), every part holds instead a note at each mark's position, so that the marks line up.
inline std::string tempoMarksScore (int parts, int measures, int marksPerMeasure, bool notesAtMarks = false)
{
    const int divisions = std::max (1, marksPerMeasure / 4);
    const std::string whole = std::to_string (4 * divisions);
    auto pitched = [] (const char* step, const std::string& duration)
    {
        std::string note = "<note><pitch><step>";
        note.append (step).append ("</step><octave>4</octave></pitch><duration>").append (duration);
        note.append ("</duration><voice>1</voice></note>");
        return note;
    };
    std::string text = scoreHead (parts);
    for (int p = 1; p <= parts; ++p)
    {
        text += "<part id=\"P" + std::to_string (p) + "\">";
        for (int m = 1; m <= measures; ++m)
        {
            text += "<measure number=\"" + std::to_string (m) + "\">";
            if (m == 1)
                text += "<attributes><divisions>" + std::to_string (divisions) + "</divisions><key><fifths>0</fifths><mode>major</mode>"
                        "</key><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
            if (notesAtMarks)
            {
                for (int k = 0; k < marksPerMeasure; ++k)
                {
                    if (p == 1)
                        text += "<direction><direction-type><words>m" + std::to_string (k) + "</words></direction-type><sound tempo=\""
                                + std::to_string (60 + k % 100) + "\"/></direction>";
                    text += pitched (p == 1 ? "E" : "C", "1");
                }
            }
            else
            {
                text += pitched (p == 1 ? "E" : "C", whole);
                if (p == 1)
                {
                    text += "<backup><duration>" + whole + "</duration></backup>";
                    for (int k = 0; k < marksPerMeasure; ++k)
                        text += "<sound tempo=\"" + std::to_string (60 + k % 100) + "\"/><forward><duration>1</duration></forward>";
                }
            }
            text += "</measure>";
        }
        text += "</part>";
    }
    return text + "</score-partwise>\n";
}
} // namespace hostilefiles
