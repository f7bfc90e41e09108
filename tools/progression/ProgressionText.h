#pragma once

// The progression text: a small four-part score written as four voice lines, read into
// score data for the developer tools and the tests.
//
//     # a comment (from a "#" at the start or after a space); blank lines are skipped
//     key: C major          optional: a pitch class and "major" or "minor"
//     meter: 4/4            optional: 2/4, 3/4, 4/4, 2/2, 3/2, 6/8, 9/8 or 12/8; default 4/4
//     S: E5 D5 C5/2 |       soprano, staff 1 (treble), voice 1
//     A: G4 G4 E4/2 |       alto, staff 1, voice 2
//     T: C4 B3 G3/2 |       tenor, staff 2 (bass), voice 3
//     B: C3 G2 C3/2 |       bass, staff 2, voice 4
//
// A note is a pitch name with its octave (letter, then "#", "##", "b", "bb" or "n", then
// one digit), optionally followed by "/" and the note value (1, 2, 4, 8, 16 or 32; 4 when
// absent) and one or more "." for dots. "r" (with the same value suffix) is a rest, "|" a
// bar line. All four lines are required, each once, and they must agree in bar lines and
// length. Errors name the file and line: "name:line: message".

#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

namespace progression
{
// Reads text into score; false with error set ("name:line: message") on bad input. The
// score gets beam style 2, as the exercise generators set it.
bool read (const juce::String& text, const juce::String& name, menc::Score& score, juce::String& error);

// Reads a file; a file that cannot be read is an error naming it.
bool readFile (const juce::File& file, menc::Score& score, juce::String& error);
} // namespace progression
