#pragma once

#include "music/Meter.h"
#include "music/MusicCode.h"
#include "music/TheoryVocabulary.h"
#include "primitives/Ratio.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace graph
{
class Node;
}

// Turning a score's music graph into a MIDI sequence in quarter-note beats, column by
// column: a song-position pointer per column, note on and note off pairs for the notes of
// chord columns, key-signature and time-signature meta events for key and meter columns.
// All channel messages are on channel 1.

// Appends the score from cursor on to sequence. cursor starts at the graph's top node and is
// null when the walk has ended; position (in beats) advances with the chord columns and
// holds the score's length afterwards. A column met again (a damaged graph whose links run in
// a circle) ends the walk with a line on standard output. A key that is still sounding when
// another note strikes it again sounds until the later of the two notes ends.
void renderScoreToMidi (juce::MidiMessageSequence& sequence, graph::Node*& cursor, double& position);
// The same, adding to steps what the rendering costs, counted apart from the machine's speed:
// one step for each column walked and each note struck, one for each event looked at to find
// the note off that a key struck again while it sounds replaces, and one for each note on
// pointed at its note off.
void renderScoreToMidi (juce::MidiMessageSequence& sequence, graph::Node*& cursor, double& position,
                        std::uint64_t& steps);

// The clef in force on each staff row of node's column, top row first (0 for a row without
// one): for every row, the first token of the nearest island at or left of the column that
// starts with a clef.
void collectInitialClefs (graph::Node* node, std::vector<ClefCode>& clefs);

// The top island of node's column, or null when node is null or no island.
graph::Node* topOfColumn (graph::Node* node);
// The top island of the next or previous column; null past either end.
graph::Node* nextColumn (graph::Node* node);
graph::Node* previousColumn (graph::Node* node);
// The number of columns before node's column.
int columnIndex (graph::Node* node);

// 0 for no mode and the wildcard, 6 for dorian, phrygian, minor and locrian, 1 for the rest.
int keyModeFamily (ModeCode mode) noexcept;
// A key-signature meta event: (key & 15) - 8 sharps (negative: flats), minor when the key's
// mode family is 6.
juce::MidiMessage makeKeySignatureEvent (KeyCodeValue key);
// A time-signature meta event of the meter kind's numerator and denominator.
juce::MidiMessage makeTimeSignatureEvent (MeterKindCode meter);

// The velocity of a note struck at beat (the onset within its measure, in whole notes):
// 127 on the downbeat, 126 at the half bar, 122 on other quarter beats, else 120.
int accentVelocity (Ratio beat) noexcept;
