#pragma once

// The progression text: a small four-part score written as four voice lines, read into
// score data for the developer tools and the tests.
//
//     # a comment (from a "#" at the start or after a space); blank lines are skipped
//     key: C major          optional: a pitch class and "major" or "minor" (a minor, f# minor)
//     meter: 4/4            optional: a meter of the meter table (2/4, 3/4, 6/8, 2/1...); default 4/4
//     pickup: 1/4           optional: the length of an incomplete first measure (measure 0)
//     S: E5 D5 C5/2 |       soprano, staff 1 (treble), voice 1
//     A: G4 G4 E4/2 |       alto, staff 1, voice 2
//     T: C4 B3 G3/2 |       tenor, staff 2 (bass), voice 3
//     B: C3 G2 C3/2 |       bass, staff 2, voice 4
//
// A note is a pitch name with its octave (an upper-case letter, then "#", "##", "x", "b",
// "bb" or "n", then one digit; spelt as it sounds, the key changes no letter), optionally
// followed by "/" and the note value (1, 2, 4, 8, 16 or 32) and one or more "." for dots,
// or by ":" and a length in whole notes ("E5:1/4", "C5:3/8"), which is kept for the
// following notes of the line until changed. A note without either takes the line's current
// length (a quarter until a ":" changes it). "r" (with the same suffixes) is a rest; a
// trailing "~" ties the note to the voice's next note, which must have the same pitch; "|"
// is a bar line. All four lines are required, each once, and must last equally long. Every
// bar line must end a measure of the meter (after the pick-up, if any); by default the bar
// lines are those written, with barlinesByMeter every measure ends with one and the last
// bar line is a final one. Errors name the file and line: "name:line: message".

#include "music/ScoreData.h"

#include <juce_core/juce_core.h>

namespace progression
{
// Reads text into score; false with error set ("name:line: message") on bad input. The
// score gets beam style 2, as the exercise generators set it.
struct Options
{
    // Bar lines at every measure end as an imported score has them; "|" is only checked.
    bool barlinesByMeter = false;
};

bool read (const juce::String& text, const juce::String& name, menc::Score& score, juce::String& error,
           const Options& options = {});

// Reads the bytes of a file or a server: they must be UTF-8 text (prim::textFromUtf8), else
// the error names the line of the first bad byte ("name:line: not UTF-8 text: ...").
bool readBytes (const void* data, size_t size, const juce::String& name, menc::Score& score, juce::String& error,
                const Options& options = {});

// Reads a file through readBytes, named by its full path; a file that cannot be read is an
// error naming it.
bool readFile (const juce::File& file, menc::Score& score, juce::String& error, const Options& options = {});
} // namespace progression
