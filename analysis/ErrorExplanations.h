#pragma once

#include "analysis/AnalysisError.h"

#include <juce_core/juce_core.h>

class Sonority;

// The explanation of a chord-member error recorded on sonority p. An unrecognised chord
// (969) lists the pitches of every voice of p from voice 0 up in letter form. The other
// chord-member ids are not explained here yet and read "Sorry, no explanation for " label ".".
juce::String explainChordMembers (const AnalysisError& error, const Sonority& p);
