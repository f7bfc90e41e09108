#pragma once

#include "music/Meter.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The name tables through which imported scores and progression templates turn texts into
// codes: instruments by name, meters by their time-signature symbol and analysis kinds by
// part name. Every function answers 0 for a text that is not in its table.

// "Soprano" 1 ... "Bass Choir" 11, "Violin" 16 ... "Contrabass" 19, "Flute" 32 ...
// "Bassoon" 35, "C Trumpet" 48 ... "Tuba" 51, "Piano" 64; compared without regard to case.
std::int16_t partKindFromInstrumentName (const juce::String& name);

// The meter kind of a time-signature text: the word forms ("common-time", "common", "c",
// "cut-time", "cut", "three-four", ...) compared without regard to case, the numeric forms
// ("3/4", "c|", ...) exactly.
MeterKindCode meterKindFromTimeSymbol (const juce::String& text);

// "Roman"/"RomanAnalysis" 1, "Chordal"/"ChordalAnalysis" 2, "Interval"/"IntervalAnalysis" 3,
// "Blank"/"BlankAnalysis" 4, "Note"/"NoteAnalysis" 5, "Degree"/"ScaleDegree" 6; compared
// without regard to case.
std::int16_t analysisKindFromPartName (const juce::String& name);
